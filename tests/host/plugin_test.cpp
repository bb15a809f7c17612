// Loading a plug-in, what it registers, instances, and calls by declaration.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <thread>

#include "host/detail/module_file.h"
#include "host_test_util.h"
#include "test_files.h"

namespace host_test {
namespace {

// Loads prebuilt fixture modules through host::LoadPlugin and checks what comes back:
// registrations, calls, instances, mapping and unmapping, refusals, and the declaration parser.
// Tests on this fixture use the inherited `plugin` and go through two helpers, one expecting a
// call to succeed and returning its value, the other expecting it to fail and returning the
// message. The load tests call LoadPlugin themselves, since they vary the path, the copy flag or
// the thread. Counts kept inside the plug-in are read back by calls such as Constructed and
// MainRuns, so many expected numbers depend on the order of calls within a test.
class PluginTest : public FixturePluginTest {
 protected:
  // An empty cls means a global method. A failed call is reported but does not stop the test: the
  // caller then gets whatever `result` holds, so its own comparison may fail as well.
  host::Value Call(std::string_view cls, std::string_view name, std::vector<host::Value> args = {}) {
    host::Value result;
    std::string error;
    EXPECT_TRUE(plugin->Call(cls, name, args, &result, &error)) << error;
    return result;
  }
  std::string Error(std::string_view cls, std::string_view name, std::vector<host::Value> args = {}) {
    host::Value result;
    std::string error;
    EXPECT_FALSE(plugin->Call(cls, name, args, &result, &error));
    return error;
  }
};

// Pushes the values one at a time because a braced list would have to copy them. The std::move
// applies to named variables too, so a Value passed by name is left moved-from.
std::vector<host::Value> Args(auto &&...values) {
  std::vector<host::Value> v;
  (v.push_back(std::move(values)), ...);
  return v;
}

TEST_F(PluginTest, RegistrationsAreKeptInOrderWithParsedDeclarations) {
  // Fatal on purpose: the fixed indexes below would read past the end of a shorter list.
  ASSERT_EQ(plugin->Globals().size(), 16u);
  EXPECT_EQ(plugin->Globals()[0].declaration.text, "Add(a as Integer, b as Integer) as Integer");
  // Index 6 is a place in registration order, so a method added to the fixture ahead of it shifts
  // this test. The alternating types show that parameters keep their places and are not grouped by
  // type.
  const host::Declaration &mixed = plugin->Globals()[6].declaration;
  EXPECT_EQ(mixed.name, "Mixed");
  EXPECT_EQ(mixed.parameters,
            (std::vector<host::ValueType>{host::ValueType::kDouble, host::ValueType::kInteger,
                                          host::ValueType::kDouble, host::ValueType::kInteger}));
  EXPECT_EQ(mixed.result, host::ValueType::kDouble);
  EXPECT_EQ(plugin->Globals()[4].declaration.parameters.size(), 0u);  // "Red as Color"
  EXPECT_EQ(plugin->PluginVersion(), 6);
  ASSERT_EQ(plugin->Classes().size(), 1u);
  // Lower case here, "Counter" in the other tests: the lookup ignores case.
  const host::RegisteredClass *counter = plugin->FindClass("counter");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->methods.size(), 3u);
  EXPECT_NE(counter->record->forSystemUse, 0u);  // the host wrote the data offset
  EXPECT_TRUE(plugin->RegistrationErrors().empty());
}

TEST_F(PluginTest, CallsEveryTypeThroughItsDeclaration) {
  EXPECT_EQ(Call("", "Add", Args(host::Value::OfInteger(-7), host::Value::OfInteger(3))).integer, -4);
  EXPECT_EQ(Call("", "Half", Args(host::Value::OfDouble(5))).real, 2.5);
  EXPECT_EQ(Call("", "Half", Args(host::Value::OfInteger(5))).real, 2.5);  // an Integer where a Double is
  EXPECT_EQ(Call("", "Negate", Args(host::Value::OfBoolean(0))).boolean, 1);
  // A Boolean result is the low byte just as the plug-in left it: 0x1FE comes back as 0xFE,
  // neither cut to 0 or 1 nor widened to the whole integer.
  EXPECT_EQ(Call("", "RawBoolean", Args(host::Value::OfInteger(0x1FE))).boolean, 0xFE);
  host::Value red = Call("", "Red");
  EXPECT_EQ(red.type, host::ValueType::kColor);
  EXPECT_EQ(red.color, 0xFF0000u);
  EXPECT_EQ(
      Call("", "Mix", Args(host::Value::OfInteger(1), host::Value::OfInteger(2), host::Value::OfInteger(3)))
          .color,
      0x010203u);
  // Each argument ends up as one decimal digit, 1, 2, 3, 4 giving 1234, so an Integer and a Double
  // that changed places on the way would show in the result.
  EXPECT_EQ(Call("", "Mixed",
                 Args(host::Value::OfDouble(1), host::Value::OfInteger(2), host::Value::OfDouble(3),
                      host::Value::OfInteger(4)))
                .real,
            1234.0);
  EXPECT_EQ(host::ToUtf8(Call("", "Greeting", Args(host::Value::OfUtf8("Ann"))).string), "Hello, Ann");
  host::Value text = Call("", "Utf16Text");
  EXPECT_EQ(host::Encoding(text.string), kREALEncodingUTF16);
  // One character each of one, two and four UTF-8 bytes. The last lies outside the 16-bit range,
  // so the UTF-16 text holds it as a surrogate pair that the conversion must join.
  EXPECT_EQ(host::ToUtf8(text.string), "A\xC3\xA9\xF0\x9F\x98\x80");
  // A nil string stays a null pointer; it is not turned into an empty string.
  EXPECT_EQ(Call("", "NilString").string, nullptr);
}

TEST_F(PluginTest, BorrowedArgumentsKeepTheirReferences) {
  host::Value arg = host::Value::OfUtf8("same");
  // Taken before the move below, so the string can still be recognised once `arg` has given it up
  // to the vector.
  REALstring s = arg.string;
  std::vector<host::Value> args;
  args.push_back(std::move(arg));
  host::Value result;
  std::string error;
  ASSERT_TRUE(plugin->Call("", "Echo", args, &result, &error)) << error;
  EXPECT_EQ(result.string, s);
  // A count of 1 would mean the call used up the caller's reference, 3 that it left one behind.
  // `args` has to be alive here for the sum to hold.
  EXPECT_EQ(host::RefCount(s), 2);  // the argument's and the result's
}

TEST_F(PluginTest, OverloadsAreChosenByArgumentCount) {
  EXPECT_EQ(Call("", "Pick", Args(host::Value::OfInteger(6))).integer, 6);
  // Two arguments reach the other overload, which gives 6 * 7 = 42; the lower-case name finds the
  // same pair.
  EXPECT_EQ(Call("", "pick", Args(host::Value::OfInteger(6), host::Value::OfInteger(7))).integer, 42);
}

TEST_F(PluginTest, ErrorsNameTheProblem) {
  EXPECT_EQ(Error("", "Nope"), "unknown method Nope");
  EXPECT_EQ(Error("Nope", "Increment"), "unknown class Nope");
  EXPECT_EQ(Error("Counter", "Nope"), "unknown method Counter.Nope");
  // With several overloads the message lists every accepted count, while a method with a single
  // form names just its own, as for Half below.
  EXPECT_EQ(Error("", "Pick"), "Pick takes 1 or 2 arguments, not 0");
  EXPECT_EQ(Error("", "Half", Args(host::Value::OfInteger(1), host::Value::OfInteger(2))),
            "Half takes 1 argument, not 2");
  // Arguments are numbered from 1 in the message. An Integer may stand for a Double, but a String
  // is not converted to an Integer.
  EXPECT_EQ(Error("", "Add", Args(host::Value::OfUtf8("x"), host::Value::OfInteger(2))),
            "argument 1 of Add must be Integer, not String");
}

TEST_F(PluginTest, SharedInstanceLivesForTheRunAndSeesItsClassData) {
  // Loading makes no instance; the first call on the class by name does, which is why the count
  // reads 1 further down and stays there after several calls.
  EXPECT_EQ(Call("", "Constructed").integer, 0);
  EXPECT_EQ(Call("Counter", "Increment").integer, 101);  // the constructor set 100
  EXPECT_EQ(Call("Counter", "Increment").integer, 102);
  EXPECT_EQ(Call("", "Constructed").integer, 1);
  EXPECT_EQ(host::ToUtf8(Call("Counter", "Label", Args(host::Value::OfUtf8("n="))).string), "n=102,000");
  const host::RegisteredClass &cls = *plugin->FindClass("Counter");
  // The plug-in reports the offset it sees, which must be the one the host wrote into its record.
  EXPECT_EQ(static_cast<uintptr_t>(Call("Counter", "Offset").integer), cls.record->forSystemUse);
  REALobject shared = plugin->SharedInstance("Counter");
  // Reads the counter straight from the instance's memory, past the plug-in's code. It finds the
  // 102 left by the two Increment calls, so calls by name and SharedInstance reach the same
  // object.
  EXPECT_EQ(*static_cast<int32_t *>(plugin->ClassData(shared, cls)), 102);
}

TEST_F(PluginTest, OwnInstancesRunConstructorAndDestructor) {
  const host::RegisteredClass &cls = *plugin->FindClass("Counter");
  REALobject a = plugin->NewInstance(cls);
  REALobject b = plugin->NewInstance(cls);
  EXPECT_EQ(Call("", "Constructed").integer, 2);
  host::Value r;
  std::string error;
  // Calls on a given instance with a method taken by position, skipping the lookup by name; the
  // first method registered is the one that counts up.
  ASSERT_TRUE(plugin->Call(a, cls, cls.methods[0], {}, &r, &error)) << error;
  // 101 again, as for a first call: the instance starts from its own 100.
  EXPECT_EQ(r.integer, 101);
  plugin->ReleaseInstance(a);
  plugin->ReleaseInstance(b);
  // Read after both releases: giving up an instance's reference runs its destructor at once, not
  // when the plug-in goes.
  EXPECT_EQ(Call("", "Destroyed").integer, 2);
}

// Threads asking for the shared instance at once get one instance, made once.
TEST_F(PluginTest, SharedInstanceAskedFromManyThreadsIsMadeOnce) {
  std::vector<REALobject> seen(8);
  std::vector<std::thread> threads;
  threads.reserve(seen.size());
  // Capturing `s` by reference is sound although the loop moves on, because `s` is itself a
  // reference to a vector element. Each thread writes its own element, so no lock is needed, but
  // `seen` must not be resized.
  for (REALobject &s : seen) threads.emplace_back([&] { s = plugin->SharedInstance("Counter"); });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), seen[0]), 8);
  EXPECT_EQ(Call("", "Constructed").integer, 1);
}

// Loads on several threads at once: each plug-in keeps exactly what its own entry registered.
TEST(LoadTest, LoadsOnManyThreadsEachKeepTheirOwnRegistrations) {
  std::vector<std::unique_ptr<host::LoadedPlugin>> plugins(6);
  std::vector<std::thread> threads;
  threads.reserve(plugins.size());
  for (size_t i = 0; i < plugins.size(); ++i) {
    // `i` is captured by value, since the loop changes it while earlier threads are still running.
    threads.emplace_back([&plugins, i] {
      std::string error;
      // Even indexes load fresh copies, odd ones the file itself, so both ways of loading run
      // against each other.
      plugins[i] = host::LoadPlugin(FIXTURE_PLUGIN_PATH, i % 2 == 0, &error);
    });
  }
  for (std::thread &t : threads) t.join();
  for (const auto &p : plugins) {
    ASSERT_TRUE(p);
    // A registration that strayed in from a load on another thread would push this past 16, and
    // leave some other plug-in short.
    EXPECT_EQ(p->Globals().size(), 16u);
    EXPECT_EQ(p->Classes().size(), 1u);
    EXPECT_EQ(p->PluginVersion(), 6);
  }
}

TEST(LoadTest, FreshCopiesStartWithEmptySlots) {
  std::string error;
  auto first = host::LoadPlugin(FIXTURE_PLUGIN_PATH, true, &error);
  auto second = host::LoadPlugin(FIXTURE_PLUGIN_PATH, true, &error);
  ASSERT_TRUE(first && second) << error;
  host::Value r;
  ASSERT_TRUE(first->Call("", "MainRuns", {}, &r, &error));
  // The count lives in the module's own data, so 1 in both plug-ins shows that the second load did
  // not reuse the first one's variables.
  EXPECT_EQ(r.integer, 1);
  ASSERT_TRUE(second->Call("", "MainRuns", {}, &r, &error));
  EXPECT_EQ(r.integer, 1);

  // The same file loaded twice without a copy is one module: its entry ran twice.
  auto shared1 = host::LoadPlugin(FIXTURE_PLUGIN_PATH, false, &error);
  auto shared2 = host::LoadPlugin(FIXTURE_PLUGIN_PATH, false, &error);
  ASSERT_TRUE(shared1 && shared2) << error;
  ASSERT_TRUE(shared2->Call("", "MainRuns", {}, &r, &error));
  // A lower bound, not an exact count: other tests in the same process may have loaded this file
  // in place too, and their entry runs can add to the count.
  EXPECT_GE(r.integer, 2);
}

// Objects the dynamic loader has mapped in this process now.
int LoadedObjectCount() {
  int count = 0;
  // The comma expression adds one and then yields 0, which tells dl_iterate_phdr to go on; any
  // other value would end the walk after the first object.
  dl_iterate_phdr([](dl_phdr_info *, size_t, void *data) { return ++*static_cast<int *>(data), 0; }, &count);
  return count;
}

// Copies left mapped made every later load slower: each goes with its plug-in, unless an
// instance of it is still alive to run its code.
TEST(LoadTest, FreshCopyGoesWithItsPluginUnlessAnInstanceLives) {
  std::string error;
  const int before = LoadedObjectCount();
  REALproc entry = nullptr;
  // A mapping left behind by each round would add up to 20 extra objects by the check after the
  // loop.
  for (int k = 0; k < 20; ++k) {
    auto plugin = host::LoadPlugin(FIXTURE_PLUGIN_PATH, true, &error);
    ASSERT_TRUE(plugin) << error;
    host::Value r;
    ASSERT_TRUE(plugin->Call("", "MainRuns", {}, &r, &error)) << error;
    EXPECT_EQ(r.integer, 1);
    // Makes the shared instance on purpose: the plug-in owns it, so it must not keep the copy
    // mapped the way an instance held by a caller does.
    plugin->SharedInstance("Counter");
    // Kept only as an address to ask about once the copy is gone; it must not be called after this
    // round.
    entry = plugin->Globals().front().function;
  }
  EXPECT_EQ(LoadedObjectCount(), before);
  Dl_info where{};
  // dladdr returns 0 when no mapped object contains the address, so the code of the last copy has
  // really been unmapped.
  EXPECT_EQ(dladdr(reinterpret_cast<void *>(entry), &where), 0);

  auto plugin = host::LoadPlugin(FIXTURE_PLUGIN_PATH, true, &error);
  ASSERT_TRUE(plugin) << error;
  static REALobject kept = plugin->NewInstance(*plugin->FindClass("Counter"));  // reachable for good
  plugin.reset();
  // Exactly one object more than at the start: the copy whose instance is still held.
  EXPECT_EQ(LoadedObjectCount(), before + 1);
  EXPECT_NE(kept, nullptr);
}

TEST(LoadTest, FreshCopyLeavesNoTemporaryFile) {
  const test_files::TempFolder dir;
  const char *tmpdir = getenv("TMPDIR");
  // Copied into a string because setenv may invalidate the pointer from getenv. The optional tells
  // an unset variable, to be unset again, from one set to empty text.
  const std::optional<std::string> saved = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
  setenv("TMPDIR", dir.Path().c_str(), 1);
  std::string error;
  auto plugin = host::LoadPlugin(FIXTURE_PLUGIN_PATH, true, &error);
  // Restored before the checks, so that later loads in this process do not look to this test's
  // folder.
  if (saved) {
    setenv("TMPDIR", saved->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_NE(plugin, nullptr) << error;
  // Checked while the plug-in is still loaded, so the folder has to be empty during its use and
  // not just after unloading.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(LoadTest, FailuresGiveOneLineErrors) {
  const test_files::TempFolder folder;
  const std::string text = folder.Write("not-a-module.so", "plain text\n");
  using host::LoadFault;
  struct Case {
    std::string path;
    std::string starts;
    LoadFault fault;  // what a program branches on
  } cases[] = {
      {"/nonexistent/LocalePlugin.so", "plug-in not found: /nonexistent/LocalePlugin.so",
       LoadFault::kNotFound},
      {text, text + ": not a loadable module (not an ELF file)", LoadFault::kNotAPlugin},
      {folder.Path(), "not a plug-in file: ", LoadFault::kNotAPlugin},
      {FIXTURE_NO_ENTRY_PATH, std::string("not a plug-in (no REALPluginMain): ") + FIXTURE_NO_ENTRY_PATH,
       LoadFault::kNotAPlugin},
      // refused before the call, which would jump into data
      {FIXTURE_DATA_ENTRY_PATH,
       std::string("not a plug-in (REALPluginMain is not a function): ") + FIXTURE_DATA_ENTRY_PATH,
       LoadFault::kNotAPlugin},
  };
  for (const Case &c : cases) {
    for (bool fresh : {false, true}) {
      std::string error;
      // Starts as kNone so that the expected fault can only come from LoadPlugin.
      LoadFault fault = LoadFault::kNone;
      EXPECT_EQ(host::LoadPlugin(c.path, fresh, &error, &fault), nullptr);
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(error.rfind(c.starts, 0), 0u) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      EXPECT_EQ(fault, c.fault) << error;
    }
  }
  // Starts as a fault to show that a successful load resets it; the null error pointer shows that
  // a caller may leave the message out.
  LoadFault fault = LoadFault::kNotFound;
  EXPECT_NE(host::LoadPlugin(FIXTURE_PLUGIN_PATH, true, nullptr, &fault), nullptr);
  EXPECT_EQ(fault, LoadFault::kNone);
}

// A module file that is cut short or made for another machine is refused before dlopen maps
// it (a truncated one would fault inside dlopen), with the reason; the whole file still loads.
TEST(LoadTest, ModulesCutShortOrForeignAreRefusedWithTheReason) {
  if (sizeof(void *) != 8) GTEST_SKIP() << "the cases are laid out for 64-bit ELF";
  const std::string module = test_files::ReadFile(FIXTURE_PLUGIN_PATH);
  ASSERT_GT(module.size(), 4096u);
  Elf64_Ehdr header;
  // Copied out rather than cast, as the bytes of a string need not be aligned for an ELF header.
  std::memcpy(&header, module.data(), sizeof header);
  // Overwrites n bytes in a copy of the module. The length stays the same, so every other offset
  // in the file still holds.
  auto patched = [&](size_t offset, const void *bytes, size_t n) {
    std::string m = module;
    m.replace(offset, n, static_cast<const char *>(bytes), n);
    return m;
  };
  const uint8_t class32 = ELFCLASS32, bigEndian = ELFDATA2MSB;
  const uint16_t arm = EM_AARCH64 == header.e_machine ? EM_X86_64 : EM_AARCH64, executable = ET_EXEC;
  // A section header offset of zero declares that there is no such table. That lets the cut file
  // get past the section check and reach the one on segments.
  const uint64_t noSections = 0;
  size_t loadedEnd = 0;  // where the last byte the loader maps lies
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr p;
    std::memcpy(&p, module.data() + header.e_phoff + i * sizeof p, sizeof p);
    // Takes the furthest end in the file, not the last one listed. A segment at offset 0x1000 with
    // 0x200 bytes in the file ends at 0x1200, so cutting to loadedEnd - 1 leaves it one byte
    // short. p_filesz is used because zero-filled memory beyond it takes no room in the file.
    if (p.p_type == PT_LOAD) loadedEnd = std::max(loadedEnd, static_cast<size_t>(p.p_offset + p.p_filesz));
  }
  // The read-count check further down picks rows 4 and 5 by index, so new rows belong at the end.
  struct Case {
    const char *what;
    std::string bytes;
    const char *reason;
  } cases[] = {
      {"empty", "", "not an ELF file"},
      {"the magic alone", module.substr(0, 4), "shorter than an ELF header"},
      {"the ELF header alone", module.substr(0, sizeof header),
       "section header table past the end of the file"},
      {"the first 5000 bytes", module.substr(0, 5000), "section header table past the end of the file"},
      {"all but the last byte", module.substr(0, module.size() - 1),
       "section header table past the end of the file"},
      {"no section headers, cut inside the last segment",
       patched(offsetof(Elf64_Ehdr, e_shoff), &noSections, sizeof noSections).substr(0, loadedEnd - 1),
       "a segment past the end of the file"},
      {"32-bit", patched(EI_CLASS, &class32, 1), "not a 64-bit ELF object"},
      {"big-endian", patched(EI_DATA, &bigEndian, 1), "ELF object of the other byte order"},
      {"another machine", patched(offsetof(Elf64_Ehdr, e_machine), &arm, sizeof arm),
       "ELF object for another machine"},
      {"an executable", patched(offsetof(Elf64_Ehdr, e_type), &executable, sizeof executable),
       "not a shared object"},
  };
  const test_files::TempFolder folder;
  const std::string file = folder.Path() + "/cut-module.so";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    test_files::WriteFile(file, c.bytes);
    std::string error;
    EXPECT_EQ(host::LoadPlugin(file, true, &error), nullptr);
    // The closing parenthesis is left out of the expected text, so a message may add detail after
    // the reason.
    EXPECT_EQ(error.rfind(file + ": not a loadable module (" + c.reason, 0), 0u) << error;
    // The same bytes checked in memory must give the reason in the message. The substring runs
    // from after the first '(' to before the final ')': in "f: x (ab)", of size 9 with '(' at 5,
    // it takes 9 - 5 - 2 = 2 characters, "ab". A folder path containing '(' would break this.
    EXPECT_EQ(host::detail::ModuleProblem(
                  std::span(reinterpret_cast<const unsigned char *>(c.bytes.data()), c.bytes.size()))
                  .value_or(""),
              error.substr(error.find('(') + 1, error.size() - error.find('(') - 2));
  }
  EXPECT_EQ(host::detail::ModuleFileProblem(FIXTURE_PLUGIN_PATH), std::nullopt);

  // Checked as the loader checks it: the whole file in one read, each cut one in at most two.
  for (const std::string *bytes : {&module, static_cast<const std::string *>(&cases[4].bytes),
                                   static_cast<const std::string *>(&cases[5].bytes)}) {
    test_files::WriteFile(file, *bytes);
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    unsigned reads = 0;
    // The answer is dropped, since the reasons were checked above; only the number of reads
    // matters here.
    host::detail::ModuleFileProblem(fd, &reads);
    close(fd);
    EXPECT_GE(reads, 1u);
    // Compares addresses, not contents, to tell whether this round is the whole module.
    EXPECT_LE(reads, bytes == &module ? 1u : 2u);
  }
}

TEST(DeclarationTest, ParsesAndRejects) {
  // In rows with ok false the last three fields are fillers, since the loop leaves before
  // comparing them. A declaration without "as" at the end gives kNothing as its result.
  struct Case {
    const char *text;
    bool ok;
    const char *name;
    size_t parameters;
    host::ValueType result;
  } cases[] = {
      {"GetSystemEncoding as Integer", true, "GetSystemEncoding", 0, host::ValueType::kInteger},
      {"ComputerName() as String", true, "ComputerName", 0, host::ValueType::kString},
      {"Format(value as Double, positiveFormat as String,negativeFormat as String) as String", true, "Format",
       3, host::ValueType::kString},
      {"DoIt(x as Integer)", true, "DoIt", 1, host::ValueType::kNothing},
      {"Go", true, "Go", 0, host::ValueType::kNothing},
      {"F(ByVal x As integer) AS color", true, "F", 1, host::ValueType::kColor},
      {"", false, "", 0, host::ValueType::kNothing},
      {"F(x) as Integer", false, "", 0, host::ValueType::kNothing},
      {"F(x as Widget)", false, "", 0, host::ValueType::kNothing},
      {"F(x as Integer", false, "", 0, host::ValueType::kNothing},
      {"F as", false, "", 0, host::ValueType::kNothing},
      {"F() as Integer extra", false, "", 0, host::ValueType::kNothing},
  };
  for (const Case &c : cases) {
    host::Declaration d;
    std::string error;
    EXPECT_EQ(host::ParseDeclaration(c.text, &d, &error), c.ok) << c.text << ": " << error;
    // A rejected text has to give some message, but its wording is not fixed here, and `d` is not
    // looked at.
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(d.name, c.name);
    EXPECT_EQ(d.parameters.size(), c.parameters);
    EXPECT_EQ(d.result, c.result);
  }
}

}  // namespace
}  // namespace host_test
