// Compiled bindings: a C++ signature checked once against a registered declaration, then
// native calls through the registered pointer that make the same host calls as the invoker.
#include <host/binding.h>

#include <functional>
#include <vector>

#include "host_test_util.h"

namespace host_test {
namespace {

// Binds C++ signatures to the fixture plugin's registered methods through host::Bind, then calls
// the result directly or checks why binding was refused. Bound is the path for bindings that must
// succeed, and the refusal tests call host::Bind themselves because they need its failure text or
// fault code. The successful cases check values, reference counts, overload choice and instance
// state. One test compares the host call log of a compiled call with that of the same call made
// through plugin->Call.
class BindingTest : public FixturePluginTest {
 protected:
  // Returns the binding by value, so it has nothing to hand back when Bind refuses. The refusal
  // text is reported first through EXPECT_TRUE, and then the process aborts rather than
  // dereference an empty optional. Use it only for signatures that must fit; a refusal here ends
  // the whole run, not just one test.
  template <class Signature>
  host::CompiledMethod<Signature> Bound(std::string_view cls, std::string_view method) {
    std::string error;
    auto bound = host::Bind<Signature>(*plugin, cls, method, &error);
    EXPECT_TRUE(bound.has_value()) << error;
    if (!bound) std::abort();
    return *bound;
  }
};

TEST_F(BindingTest, EveryTypeCallsThroughTheRegisteredPointer) {
  EXPECT_EQ((Bound<int32_t(int32_t, int32_t)>("", "Add"))(-7, 3), -4);
  // The lower-case "half" finds the method registered as Half, so the case of a bare method name
  // does not matter.
  EXPECT_EQ((Bound<double(double)>("", "half"))(5), 2.5);
  EXPECT_EQ((Bound<uint8_t(uint8_t)>("", "Negate"))(0), 1);
  // 0x1FE cut to its low eight bits is 0xFE. A conversion to bool on the way would have given 1
  // instead.
  EXPECT_EQ((Bound<uint8_t(int32_t)>("", "RawBoolean"))(0x1FE), 0xFE);  // the raw byte, not a bool
  EXPECT_EQ((Bound<uint32_t()>("", "Red"))(), 0xFF0000u);
  EXPECT_EQ((Bound<uint32_t(int32_t, int32_t, int32_t)>("", "Mix"))(1, 2, 3), 0x010203u);
  // Doubles and integers interleaved: each goes in the register its type takes.
  EXPECT_EQ((Bound<double(double, int32_t, double, int32_t)>("", "Mixed"))(1, 2, 3, 4), 1234.0);
  // A String result comes back in a StringRef, which releases it, while the argument is passed as
  // a plain REALstring that ann goes on holding.
  auto greeting = Bound<REALstring(REALstring)>("", "Greeting");
  host::StringRef ann(host::NewUtf8String("Ann"));
  host::StringRef hello = greeting(ann.Get());
  EXPECT_EQ(host::ToUtf8(hello.Get()), "Hello, Ann");
  EXPECT_EQ(host::RefCount(hello.Get()), 1);  // the method's reference, now the holder's
  EXPECT_EQ((Bound<REALstring()>("", "NilString"))().Get(), nullptr);
  // Function() is the registered pointer itself with the signature's type, not a wrapper around
  // it.
  EXPECT_EQ(greeting.Function(), reinterpret_cast<REALstring (*)(REALstring)>(greeting.Method().function));
}

TEST_F(BindingTest, OverloadsAreChosenByCountOrByDeclaration) {
  // A bare name leaves the choice to the number of arguments in the signature: with one, Pick
  // gives back its 6, and with two it gives 6 * 7 = 42.
  EXPECT_EQ((Bound<int32_t(int32_t)>("", "Pick"))(6), 6);
  EXPECT_EQ((Bound<int32_t(int32_t, int32_t)>("", "Pick"))(6, 7), 42);
  // Parameter names, spacing and the case of words do not take part.
  EXPECT_EQ((Bound<int32_t(int32_t, int32_t)>("", "pick(x AS integer,  y as Integer) as INTEGER"))(6, 7), 42);
  // A full declaration names the overload itself, and the signature must then fit that one.
  EXPECT_EQ((Bound<int32_t(int32_t)>("", "Pick(a as Integer) as Integer"))(9), 9);
}

TEST_F(BindingTest, InstanceMethodsTakeTheInstanceFirst) {
  const host::RegisteredClass &cls = *plugin->FindClass("Counter");
  REALobject counter = plugin->NewInstance(cls);
  // The class is found as "counter" though it is registered as Counter. Its signature carries the
  // instance as an explicit first parameter, which the declaration used for Label below does not
  // list.
  auto increment = Bound<int32_t(REALobject)>("counter", "Increment");
  EXPECT_EQ(increment(counter), 101);
  // The second result is one higher because the count lives in the instance. The label below shows
  // this 102, so adding or moving an Increment call changes its expected text.
  EXPECT_EQ(increment(counter), 102);
  auto label = Bound<REALstring(REALobject, REALstring)>("Counter", "Label(prefix as String) as String");
  host::StringRef prefix(host::NewUtf8String("n="));
  EXPECT_EQ(host::ToUtf8(label(counter, prefix.Get()).Get()), "n=102,000");
  // Released last, since each call above works on this instance.
  plugin->ReleaseInstance(counter);
}

TEST_F(BindingTest, CompiledAndInterpretedCallsMakeTheSameHostCalls) {
  // The binding and the argument are made outside logOf, so that only the call itself can add
  // lines to the compiled log.
  auto greeting = Bound<REALstring(REALstring)>("", "Greeting");
  host::StringRef name(host::NewUtf8String("Bo"));
  host::EnableCallLog(true);
  // Empties the log, runs one call and returns the lines by value, so the second run's clearing
  // cannot touch the first run's result.
  auto logOf = [](auto &&call) -> std::vector<std::string> {
    host::ClearCallLog();
    call();
    return host::CallLog();
  };
  host::StringRef compiled;
  std::vector<std::string> compiledLog = logOf([&] { compiled = greeting(name.Get()); });
  host::Value interpreted;
  std::vector<std::string> interpretedLog = logOf([&] {
    std::vector<host::Value> args;
    // The Value gets a reference of its own while name keeps the one it holds. This goes straight
    // to the host and not through a plugin entry, so it adds no REALLockString line to the log.
    host::LockString(name.Get());
    args.push_back(host::Value::OfString(name.Get()));
    std::string error;
    EXPECT_TRUE(plugin->Call("", "Greeting", args, &interpreted, &error)) << error;
  });
  EXPECT_EQ(interpretedLog, compiledLog);
  // Equal logs alone would also pass if both were empty, so the exact calls are pinned too. The
  // single unlock is for the piece built on the way; the joined string is returned with its
  // reference.
  EXPECT_EQ(compiledLog, (std::vector<std::string>{"call REALBuildString", "call RuntimeAddString",
                                                   "call REALUnlockString"}));
  EXPECT_EQ(host::ToUtf8(compiled.Get()), host::ToUtf8(interpreted.string));
}

// Each row binds a signature that does not fit, and must be refused with the reason.
TEST_F(BindingTest, MismatchesAreRefusedAtBindingTime) {
  // Each row binds a different signature and so gets a different CompiledMethod type. The
  // std::function hides that type and lets all rows share one array.
  struct Case {
    const char *what;
    std::function<std::optional<std::string>(const host::LoadedPlugin &)> bind;
    std::string error;
  };
  // Gives no value when the binding succeeded, which the loop below reports as a failure. The
  // error must stay a reference: the order in which Bind and the other argument are evaluated is
  // not fixed, and a copy could be taken before Bind has written the text.
  auto refusal = [](auto bound, const std::string &error) -> std::optional<std::string> {
    if (bound) return std::nullopt;
    return error;
  };
// A macro, because the signature is a template argument. The commas inside a signature such as
// int32_t(double, int32_t) are guarded by its own parentheses, so it still arrives as one macro
// argument.
#define BIND_ROW(what, Signature, cls, method, expected)                        \
  Case {                                                                        \
    what,                                                                       \
        [&](const host::LoadedPlugin &p) {                                      \
          std::string error;                                                    \
          return refusal(host::Bind<Signature>(p, cls, method, &error), error); \
        },                                                                      \
        expected                                                                \
  }
  // Parameter numbers in the messages count from 1 on the binding's side, the instance included:
  // in "a second instance" the extra REALobject is number 3, after the instance and prefix. Types
  // are compared by their declared kind and not by size, so uint32_t, which stands for Color, is
  // refused where int32_t is wanted.
  const Case cases[] = {
      BIND_ROW("unknown class", int32_t(REALobject), "Nope", "Increment",
               "cannot bind Increment: unknown class Nope"),
      BIND_ROW("unknown method", int32_t(), "", "Nope", "cannot bind Nope: unknown method"),
      BIND_ROW("unknown class method", int32_t(REALobject), "Counter", "Nope",
               "cannot bind Counter.Nope: unknown method"),
      BIND_ROW("parameter count", int32_t(int32_t, int32_t, int32_t), "", "Pick",
               "cannot bind Pick: it takes 1 or 2 arguments, the binding 3"),
      BIND_ROW("Double for Integer", int32_t(double, int32_t), "", "Add",
               "cannot bind Add(a as Integer, b as Integer) as Integer: parameter 1 (a) is Integer, the "
               "binding's is Double"),
      BIND_ROW(
          "Integer for Double", double(int32_t), "", "Half",
          "cannot bind Half(x as Double) as Double: parameter 1 (x) is Double, the binding's is Integer"),
      BIND_ROW("Integer for Boolean", uint8_t(int32_t), "", "Negate",
               "cannot bind Negate(b as Boolean) as Boolean: parameter 1 (b) is Boolean, the binding's is "
               "Integer"),
      BIND_ROW("String for Integer", int32_t(int32_t, REALstring), "", "Add",
               "cannot bind Add(a as Integer, b as Integer) as Integer: parameter 2 (b) is Integer, the "
               "binding's is String"),
      BIND_ROW(
          "Color for Integer", uint32_t(int32_t, int32_t, uint32_t), "", "Mix",
          "cannot bind Mix(r as Integer, g as Integer, b as Integer) as Color: parameter 3 (b) is Integer, "
          "the binding's is Color"),
      BIND_ROW("Integer result for Color", int32_t(), "", "Red",
               "cannot bind Red as Color: it returns Color, the binding Integer"),
      BIND_ROW(
          "Boolean result for Integer", uint8_t(int32_t, int32_t), "", "Add",
          "cannot bind Add(a as Integer, b as Integer) as Integer: it returns Integer, the binding Boolean"),
      BIND_ROW(
          "no result for one", void(int32_t, int32_t), "", "Add",
          "cannot bind Add(a as Integer, b as Integer) as Integer: it returns Integer, the binding nothing"),
      BIND_ROW("Integer result for String", int32_t(REALstring), "", "Greeting",
               "cannot bind Greeting(name as String) as String: it returns String, the binding Integer"),
      BIND_ROW("class method without the instance", int32_t(), "Counter", "Increment",
               "cannot bind Counter.Increment() as Integer: it is called on an instance: the binding's first "
               "parameter must be REALobject"),
      BIND_ROW("global method with an instance", uint32_t(REALobject), "", "Red",
               "cannot bind Red as Color: it is a global method: the binding takes no REALobject"),
      BIND_ROW("a second instance", REALstring(REALobject, REALstring, REALobject), "Counter", "Label",
               "cannot bind Counter.Label(prefix as String) as String: the binding's parameter 3 is a "
               "REALobject; only the first may be"),
      BIND_ROW("declaration not registered", int32_t(double), "", "Half(x as Double) as Integer",
               "cannot bind Half(x as Double) as Integer: no such method is registered"),
      BIND_ROW("declaration of another count", int32_t(int32_t), "", "Add(a as Integer) as Integer",
               "cannot bind Add(a as Integer) as Integer: no such method is registered"),
      BIND_ROW("declaration fits, signature does not", int32_t(int32_t), "",
               "Add(a as Integer, b as Integer) as Integer",
               "cannot bind Add(a as Integer, b as Integer) as Integer: it takes 2 arguments, the binding 1"),
      BIND_ROW("bad declaration", int32_t(), "", "Add(a as Number)",
               "cannot bind: bad declaration \"Add(a as Number)\": unknown type Number"),
  };
#undef BIND_ROW
  // SCOPED_TRACE names the row in a failure. The ASSERT guards the dereference after it, and it
  // ends the test, so rows after one that wrongly binds are not tried.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> error = c.bind(*plugin);
    ASSERT_TRUE(error.has_value()) << "bound";
    EXPECT_EQ(*error, c.error);
  }
}

// Beside its text, a refusal carries what a program can branch on.
TEST_F(BindingTest, RefusalsCarryAFaultCode) {
  using host::BindFault;
// Starts f at -1, so a Bind that never writes the code yields a value equal to none of those
// expected. It also yields -1 when the two answers disagree, for example a refusal that reports
// kNone. The null error pointer shows that the text is optional.
#define FAULT_OF(Signature, cls, method)                                                     \
  [&] {                                                                                      \
    BindFault f = static_cast<BindFault>(-1);                                                \
    const bool bound = host::Bind<Signature>(*plugin, cls, method, nullptr, &f).has_value(); \
    return bound == (f == BindFault::kNone) ? f : static_cast<BindFault>(-1);                \
  }()
  EXPECT_EQ(FAULT_OF(int32_t(REALobject), "Nope", "Increment"), BindFault::kUnknownClass);
  EXPECT_EQ(FAULT_OF(int32_t(), "", "Nope"), BindFault::kUnknownMethod);
  // With a bare name, a count that no overload takes is reported as an unknown method. The wrong
  // types for Add and the missing instance for Increment below are mismatches, since there a
  // method was found.
  EXPECT_EQ(FAULT_OF(int32_t(int32_t, int32_t, int32_t), "", "Pick"), BindFault::kUnknownMethod);
  EXPECT_EQ(FAULT_OF(int32_t(double), "", "Half(x as Double) as Integer"), BindFault::kUnknownMethod);
  EXPECT_EQ(FAULT_OF(int32_t(double, int32_t), "", "Add"), BindFault::kMismatch);
  EXPECT_EQ(FAULT_OF(int32_t(), "Counter", "Increment"), BindFault::kMismatch);
  // A successful binding writes kNone as well, replacing the -1 that f started with.
  EXPECT_EQ(FAULT_OF(int32_t(int32_t, int32_t), "", "Add"), BindFault::kNone);
#undef FAULT_OF
}

}  // namespace
}  // namespace host_test
