// The one check of a compiled binding: the registered method it names, and whether the C++
// signature agrees with that method's declaration type for type.
#include <host/ascii.h>
#include <host/binding.h>

#include <string>

namespace host::binding_detail {

namespace {

// A bare name ("Format") rather than a declaration ("Format(value as Double) as String").
bool IsName(std::string_view text) {
  // Needed before text[0] is read at the end.
  if (text.empty()) return false;
  for (char c : text) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!word) return false;
  }
  // A leading digit rules a name out: "2D" is then treated as a declaration, and the parser
  // refuses it for having no method name.
  return !(text[0] >= '0' && text[0] <= '9');
}

std::string Arguments(size_t n) {
  return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

// Lower case, to read as a word in a sentence, where TypeName would give "Nothing".
std::string ResultName(ValueType t) {
  return t == ValueType::kNothing ? "nothing" : TypeName(t);
}

// Why the signature does not fit the method; empty when it does.
std::string Mismatch(const RegisteredMethod &m, bool classMethod, const Shape &shape) {
  // Only the first disagreement is reported, so the order counts: the instance, the number of
  // parameters, their types, then the result.
  const Declaration &d = m.declaration;
  if (classMethod && !shape.instance) {
    return "it is called on an instance: the binding's first parameter must be REALobject";
  }
  if (!classMethod && shape.instance) return "it is a global method: the binding takes no REALobject";
  // Zero means that no REALobject is out of place; any other value is printed as the parameter's
  // position.
  if (shape.misplacedInstance != 0) {
    return "the binding's parameter " + std::to_string(shape.misplacedInstance) +
           " is a REALobject; only the first may be";
  }
  // Must come before the loop, which indexes both lists by the declaration's size. The instance is
  // not part of shape.parameters, or each class method would seem one parameter off.
  if (d.parameters.size() != shape.parameters.size()) {
    return "it takes " + Arguments(d.parameters.size()) + ", the binding " +
           std::to_string(shape.parameters.size());
  }
  for (size_t i = 0; i < d.parameters.size(); ++i) {
    if (d.parameters[i] == shape.parameters[i]) continue;
    return "parameter " + std::to_string(i + 1) + " (" + d.parameterNames[i] + ") is " +
           TypeName(d.parameters[i]) + ", the binding's is " + TypeName(shape.parameters[i]);
  }
  if (d.result != shape.result)
    return "it returns " + ResultName(d.result) + ", the binding " + ResultName(shape.result);
  return {};
}

}  // namespace

// A bare name picks the first method with the binding's number of parameters; a declaration must
// agree in name, parameter types and result. Mismatch then decides in both cases. The result
// points into the plug-in's own method list and lives no longer than that. The fault is always
// written, the error text only on failure, so neither pointer may be null.
const RegisteredMethod *Find(const LoadedPlugin &plugin, std::string_view className,
                             std::string_view declarationOrName, const Shape &shape, std::string *error,
                             BindFault *fault) {
  *fault = BindFault::kUnknownMethod;
  const std::vector<RegisteredMethod> *methods = &plugin.Globals();
  std::string owner;
  if (!className.empty()) {
    const RegisteredClass *cls = plugin.FindClass(className);
    if (!cls) {
      *error = "cannot bind " + std::string(declarationOrName) + ": unknown class " + std::string(className);
      *fault = BindFault::kUnknownClass;
      return nullptr;
    }
    methods = &cls->methods;
    owner = cls->name + ".";
  }
  const RegisteredMethod *found = nullptr;
  if (IsName(declarationOrName)) {
    bool named = false;
    // Gathers the parameter counts of all methods of this name for the message: with methods of 1
    // and 3 parameters and a binding of 2, it reads "it takes 1 or 3 arguments, the binding 2".
    std::string counts;
    for (const RegisteredMethod &m : *methods) {
      if (!EqualIgnoringAsciiCase(m.declaration.name, declarationOrName)) continue;
      named = true;
      if (!counts.empty()) counts += " or ";
      counts += std::to_string(m.declaration.parameters.size());
      // Types are not looked at here. Of two methods with the same name and count the first
      // registered is taken, and the other can be reached only by its full declaration.
      if (!found && m.declaration.parameters.size() == shape.parameters.size()) found = &m;
    }
    std::string shown = owner + std::string(declarationOrName);
    if (!named) {
      *error = "cannot bind " + shown + ": unknown method";
      return nullptr;
    }
    if (!found) {
      *error = "cannot bind " + shown + ": it takes " + counts +
               (counts == "1" ? " argument" : " arguments") + ", the binding " +
               std::to_string(shape.parameters.size());
      return nullptr;
    }
  } else {
    Declaration asked;
    std::string why;
    // Text that cannot be parsed is reported as a mismatch, not as an unknown method.
    if (!ParseDeclaration(declarationOrName, &asked, &why)) {
      *error = "cannot bind: " + why;
      *fault = BindFault::kMismatch;
      return nullptr;
    }
    for (const RegisteredMethod &m : *methods) {
      const Declaration &d = m.declaration;
      // Parameter names are left out of the comparison, so a binding may spell them differently.
      if (EqualIgnoringAsciiCase(d.name, asked.name) && d.parameters == asked.parameters &&
          d.result == asked.result) {
        found = &m;
        break;
      }
    }
    if (!found) {
      *error = "cannot bind " + owner + std::string(declarationOrName) + ": no such method is registered";
      return nullptr;
    }
  }
  // Needed even after a declaration has matched: that compared the text with the method, not the
  // C++ signature with it.
  std::string why = Mismatch(*found, !className.empty(), shape);
  if (!why.empty()) {
    *error = "cannot bind " + owner + found->declaration.text + ": " + why;
    *fault = BindFault::kMismatch;
    return nullptr;
  }
  *fault = BindFault::kNone;
  return found;
}

}  // namespace host::binding_detail
