// The CurrencyFormatter object: construction, destruction and its ten properties, driven
// through the registered methods of the loaded module.
#include "CurrencyFormatter/CurrencyFormatterClass.h"
#include "CurrencyFormatter/CurrencyFormatterObject.h"
#include "MacPlatform/Settings.h"
#include "Registration.h"
#include "currency_fixture.h"

namespace {

class PropertiesTest : public CurrencyTest {
 protected:
  // Reaches the record behind an instance, so that a test can compare the fields with what the
  // methods return. The pointer is borrowed: the tests use it only while the instance is alive,
  // before Release.
  CurrencyFormatterData *Data(REALobject instance) {
    return static_cast<CurrencyFormatterData *>(
        Module().ClassData(instance, *Module().FindClass("CurrencyFormatter")));
  }
};

TEST_F(PropertiesTest, ClassIsRegisteredWithItsTwelveMethodsInOrder) {
  const char *const declarations[] = {
      "PositiveCurrencyFormat() as String",
      "NegativeCurrencyFormat() as String",
      "CurrencyCode() as String",
      "CurrencySymbol() as String",
      "PositiveCurrencySymbolLeads() as Boolean",
      "NegativeCurrencySymbolLeads() as Boolean",
      "NegativeSign() as String",
      "PositiveSign() as String",
      "DecimalPoint() as String",
      "ThousandsSeparator() as String",
      "Format(value as Double) as String",
      "Format(value as Double, positiveFormat as String,negativeFormat as String) as String",
  };
  const host::RegisteredClass *cls = Module().FindClass("CurrencyFormatter");
  ASSERT_NE(cls, nullptr);
  // Fatal on purpose. The loop below indexes the registered methods by the position of each
  // expected declaration, so a shorter list would be read past its end.
  ASSERT_EQ(cls->methods.size(), std::size(declarations));
  for (size_t i = 0; i < std::size(declarations); i++)
    EXPECT_EQ(cls->methods[i].declaration.text, declarations[i]);

  // The record itself, as the units linked in hold it.
  EXPECT_EQ(CurrencyFormater.version, 6u);
  EXPECT_STREQ(CurrencyFormater.name, "CurrencyFormatter");
  EXPECT_EQ(CurrencyFormater.dataSize, sizeof(CurrencyFormatterData));
  EXPECT_EQ(CurrencyFormater.constructor, &DefaultConstructor);
  EXPECT_EQ(CurrencyFormater.destructor, &Destructor);
  EXPECT_EQ(CurrencyFormater.superName, nullptr);
  EXPECT_EQ(CurrencyFormater.methodCount, 12u);
  // One declaration string each for the two separators, shared with LocaleInfo.
  EXPECT_EQ(CurrencyFormater.methods[8].declaration, kDecimalPointDeclaration);
  // The name above is compared as text, but these two declarations are compared as pointers, so a
  // separate copy with the same characters would fail.
  EXPECT_EQ(CurrencyFormater.methods[9].declaration, kThousandsSeparatorDeclaration);
}

TEST_F(PropertiesTest, CachedFormatIsOneStringWithOneLockPerCaller) {
  REALobject f = NewFormatter(Module());
  host::Value first = Call(Module(), f, "PositiveCurrencyFormat");
  ASSERT_NE(first.string, nullptr);
  EXPECT_EQ(host::ToUtf8(first.string), "$#,##0.00");
  EXPECT_EQ(Data(f)->positiveFormat, first.string);
  // One reference sits in the instance's positiveFormat and one in `first`. The second call hands
  // out the same string with one more lock, which makes three.
  EXPECT_EQ(host::RefCount(first.string), 2) << "the instance's reference and the caller's";
  host::Value second = Call(Module(), f, "PositiveCurrencyFormat");
  EXPECT_EQ(second.string, first.string);
  EXPECT_EQ(host::RefCount(first.string), 3);
  // A bare pointer that takes no lock. It can still be inspected after both values are cleared
  // only because the instance holds the last reference, so the count goes from 3 to 1.
  REALstring kept = first.string;
  first = host::Value();
  second = host::Value();
  EXPECT_EQ(host::RefCount(kept), 1) << "lives on in the instance until its destructor";
}

// The format properties return the mask as stored, with "$" standing for the symbol and "," and
// "." in their mask roles. That is why the mask still shows "$" while CurrencySymbol gives the
// euro sign and DecimalPoint gives a comma.
TEST_F(PropertiesTest, PropertiesReportTheUserSettings) {
  SetDefaults(EuroDefaults());
  REALobject f = NewFormatter(Module());
  struct {
    const char *method;
    const char *expected;
  } cases[] = {
      {"PositiveCurrencyFormat", "#,##0.00 $"},
      {"NegativeCurrencyFormat", "-#,##0.00 $"},
      {"CurrencyCode", "EUR"},
      {"CurrencySymbol", "\u20ac"},
      {"DecimalPoint", ","},
      {"ThousandsSeparator", "."},
      {"NegativeSign", "-"},
  };
  for (const auto &c : cases) EXPECT_EQ(CallText(Module(), f, c.method), c.expected) << c.method;
}

TEST_F(PropertiesTest, SignsDoNotFollowTheSettings) {
  Defaults defaults = UsDefaults();
  // The mask carries U+2212 instead of the ASCII hyphen, so a NegativeSign taken from the settings
  // would differ from the expected "-".
  defaults["NSNegativeCurrencyFormatString"] = "\u2212$#,##0.00";
  SetDefaults(defaults);
  REALobject f = NewFormatter(Module());
  // The other properties and the one-argument Format run first, so a sign filled in as a side
  // effect of one of them would show up in the checks below.
  for (const char *method : {"PositiveCurrencyFormat", "NegativeCurrencyFormat", "CurrencyCode",
                             "CurrencySymbol", "PositiveCurrencySymbolLeads", "NegativeCurrencySymbolLeads",
                             "NegativeSign", "DecimalPoint", "ThousandsSeparator", "Format"}) {
    std::vector<host::Value> args;
    // A negative amount, so that Format works with the negative mask and its U+2212.
    if (std::string(method) == "Format") args.push_back(host::Value::OfDouble(-1));
    Call(Module(), f, method, std::move(args));
  }
  for (int round = 0; round < 2; round++) {
    host::Value positive = Call(Module(), f, "PositiveSign");
    EXPECT_EQ(positive.type, host::ValueType::kString);
    EXPECT_EQ(positive.string, nullptr) << "PositiveSign is always nil";
    host::Value negative = Call(Module(), f, "NegativeSign");
    EXPECT_EQ(host::ToUtf8(negative.string), "-");
    EXPECT_EQ(host::Encoding(negative.string), uint32_t(kREALEncodingASCII));
  }
  EXPECT_EQ(Data(f)->positiveSign, nullptr);
}

// The expected values fit a comparison of 1-based positions in which a missing character counts as
// 0. "$#,##0.00" gives 1 < 6, true; "#,##0.00" gives 0 < 5, true; "$abc" gives 1 < 0, false; "abc"
// gives 0 < 0, false; "0$0" gives 2 < 1, false.
TEST_F(PropertiesTest, SymbolLeadsWhenTheFirstDollarPrecedesTheFirstZero) {
  struct {
    const char *format;  // nullptr: the key is absent
    bool leads;
  } cases[] = {
      {"$#,##0.00", true}, {"#,##0.00 $", false}, {"#,##0.00", true},    // "0" without "$"
      {"abc", false},      {"$abc", false},       {"#$#,##0.00", true},  // "#" plays no part
      {"0$0", false},      {"($#,##0.00)", true}, {nullptr, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format ? c.format : "(absent)");
    Defaults defaults = UsDefaults();
    // Both keys are removed first, so the nullptr case really runs without them. The other cases
    // put the same mask under both keys, which lets one expected value serve the positive and the
    // negative method.
    defaults.erase("NSPositiveCurrencyFormatString");
    defaults.erase("NSNegativeCurrencyFormatString");
    if (c.format) {
      defaults["NSPositiveCurrencyFormatString"] = c.format;
      defaults["NSNegativeCurrencyFormatString"] = c.format;
    }
    SetDefaults(defaults);
    // A new instance for each case, because an instance keeps the format it has read and would
    // answer with the previous case's mask.
    REALobject f = NewFormatter(Module());
    host::Value p = Call(Module(), f, "PositiveCurrencySymbolLeads");
    host::Value n = Call(Module(), f, "NegativeCurrencySymbolLeads");
    EXPECT_EQ(p.type, host::ValueType::kBoolean);
    EXPECT_EQ(p.boolean, c.leads ? 1 : 0);
    EXPECT_EQ(n.boolean, c.leads ? 1 : 0);
  }
}

TEST_F(PropertiesTest, CurrencyCodeIsReadEveryTimeTheSymbolOnce) {
  REALobject f = NewFormatter(Module());
  MPEventLogEnable(1);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(CallText(Module(), f, "CurrencyCode"), "USD");
    EXPECT_EQ(CallText(Module(), f, "CurrencySymbol"), "$");
  }
  // Three rounds cause three reads of the code. The symbol is read in the first round and answered
  // from the instance in the other two.
  EXPECT_EQ(EventCount("objc stringForKey: NSInternationalCurrencyString"), 3);
  EXPECT_EQ(EventCount("objc stringForKey: NSCurrencySymbol"), 1);
}

// What the reference says an instance keeps: a change of the settings after the first read is
// not seen by that instance (but for the currency code), while LocaleInfo and a new instance see it.
TEST_F(PropertiesTest, InstanceKeepsWhatItReadANewInstanceReadsAfresh) {
  // Arguments for the Format overload that brings its own masks; `amount` below serves the
  // overload that uses the masks from the settings.
  auto format2 = [](double value) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(value));
    args.push_back(host::Value::OfUtf8("$#,##0.00"));
    args.push_back(host::Value::OfUtf8("-$#,##0.00"));
    return args;
  };
  auto amount = [](double value) {
    std::vector<host::Value> args;
    args.push_back(host::Value::OfDouble(value));
    return args;
  };
  auto localeDecimalPoint = [this] {
    host::Value result;
    std::string error;
    EXPECT_TRUE(Module().Call("LocaleInfo", "DecimalPoint", {}, &result, &error)) << error;
    return host::ToUtf8(result.string);
  };
  REALobject kept = NewFormatter(Module());
  const char *const properties[] = {"PositiveCurrencyFormat", "NegativeCurrencyFormat", "CurrencySymbol",
                                    "DecimalPoint",           "ThousandsSeparator",     "CurrencyCode"};
  // These first reads must come before the settings change. Values are fetched on first use, so an
  // instance that had not been asked yet would pick up the euro settings.
  for (const char *p : properties) Call(Module(), kept, p);
  // Has the kept instance format a negative amount under the US settings, so the same call after
  // the change can be expected to give the same text.
  EXPECT_EQ(CallText(Module(), kept, "Format", amount(-1234.5)), "($1,234.50)");

  SetDefaults(EuroDefaults());

  struct {
    const char *method;
    const char *kept, *fresh;
  } cases[] = {
      {"PositiveCurrencyFormat", "$#,##0.00", "#,##0.00 $"},
      {"NegativeCurrencyFormat", "($#,##0.00)", "-#,##0.00 $"},
      {"CurrencySymbol", "$", "\u20ac"},
      {"DecimalPoint", ".", ","},
      {"ThousandsSeparator", ",", "."},
      {"CurrencyCode", "EUR", "EUR"},  // read on every call
  };
  REALobject fresh = NewFormatter(Module());
  for (const auto &c : cases) {
    EXPECT_EQ(CallText(Module(), kept, c.method), c.kept) << c.method;
    EXPECT_EQ(CallText(Module(), fresh, c.method), c.fresh) << c.method;
  }
  EXPECT_EQ(CallText(Module(), kept, "Format", amount(-1234.5)), "($1,234.50)");
  EXPECT_EQ(CallText(Module(), kept, "Format", format2(1234.5)), "$1,234.50")
      << "the kept symbol and separators";
  EXPECT_EQ(CallText(Module(), fresh, "Format", amount(-1234.5)), "-1.234,50 \u20ac");
  // The mask's "," and "." only mark grouping and the decimal place; the characters written come
  // from the instance. The same mask and amount therefore give "$1,234.50" on the kept instance
  // and a euro sign with "1.234,50" on this one.
  EXPECT_EQ(CallText(Module(), fresh, "Format", format2(1234.5)), "\u20ac1.234,50");
  EXPECT_EQ(localeDecimalPoint(), ",") << "LocaleInfo keeps nothing";
}

TEST_F(PropertiesTest, NegativeSignTheHostCouldNotBuildIsBuiltOnTheNextCall) {
  REALobject f = NewFormatter(Module());
  // Makes the next string allocation fail, which is the one that builds the sign. The field must
  // stay nil afterwards, or the failure would be kept as the answer; passing 0 below ends the
  // forced failure before the retry.
  host::FailStringAllocationAt(1);
  EXPECT_EQ(Call(Module(), f, "NegativeSign").string, nullptr);
  host::FailStringAllocationAt(0);
  EXPECT_EQ(Data(f)->negativeSign, nullptr);
  EXPECT_EQ(CallText(Module(), f, "NegativeSign"), "-");
  EXPECT_NE(Data(f)->negativeSign, nullptr);
}

TEST_F(PropertiesTest, MissingOrEmptyValueIsReadAgainUntilFound) {
  Defaults defaults = UsDefaults();
  defaults.erase("NSCurrencySymbol");
  // An empty separator is treated like a missing one: the method returns nil and the instance
  // keeps nothing.
  defaults["NSDecimalSeparator"] = "";
  SetDefaults(defaults);
  REALobject f = NewFormatter(Module());
  MPEventLogEnable(1);
  EXPECT_EQ(Call(Module(), f, "CurrencySymbol").string, nullptr);
  EXPECT_EQ(Call(Module(), f, "DecimalPoint").string, nullptr);
  EXPECT_EQ(Call(Module(), f, "CurrencySymbol").string, nullptr);
  EXPECT_EQ(EventCount("objc stringForKey: NSCurrencySymbol"), 2);
  SetDefaults(UsDefaults());
  EXPECT_EQ(CallText(Module(), f, "CurrencySymbol"), "$");
  EXPECT_EQ(CallText(Module(), f, "DecimalPoint"), ".");
  EXPECT_EQ(CallText(Module(), f, "CurrencySymbol"), "$");
  // The two nil answers cost one read each, and the first call after the settings are restored
  // makes the third. That one finds "$", so the last call adds no read.
  EXPECT_EQ(EventCount("objc stringForKey: NSCurrencySymbol"), 3);
}

TEST_F(PropertiesTest, NewInstanceIsClearAndItsDestructorTouchesNothing) {
  REALobject f = NewFormatter(Module());
  CurrencyFormatterData *data = Data(f);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data);
  // Checks the raw bytes and not field by field, so padding and the fields of both masks are
  // covered too. Clear `compiled` flags are what make the destructor pass over masks that were
  // never used.
  for (size_t i = 0; i < sizeof(CurrencyFormatterData); i++) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  // Counted after the instance exists, so any string the destructor wrongly gave up would change
  // the number.
  long live = host::LiveStringCount();
  Release(Module(), f);
  EXPECT_EQ(host::LiveStringCount(), live);
  EXPECT_EQ(host::CheckLedger().unlocksOfDead, 0);
}

TEST_F(PropertiesTest, DestructorDisposesOnlyCompiledMasks) {
  REALobject f = NewFormatter(Module());
  std::vector<host::Value> args;
  args.push_back(host::Value::OfDouble(5));
  EXPECT_EQ(CallText(Module(), f, "Format", std::move(args)), "$5.00");
  CurrencyFormatterData *data = Data(f);
  ASSERT_EQ(data->positiveMask.compiled, 1);
  // Formatting 5 compiles the positive mask alone, which leaves one mask of each kind for the
  // destructor to meet.
  ASSERT_EQ(data->negativeMask.compiled, 0);
  REALstring prefix = data->positiveMask.prefix;
  // An extra lock keeps the prefix alive past the destructor, so its count can still be read. The
  // 1 expected below is this lock, given back at the end.
  host::LockString(prefix);
  // An uncompiled mask's fields are not the record's: the destructor must leave them be.
  host::StringRef bystander(host::NewUtf8String("bystander"));
  // No lock is taken for these three fields. The string's single reference belongs to `bystander`,
  // so even one unlock by the destructor would take it below 1.
  data->negativeMask.prefix = data->negativeMask.suffix = data->negativeMask.fractionFormat = bystander.Get();
  Release(Module(), f);
  EXPECT_EQ(host::RefCount(bystander.Get()), 1);
  EXPECT_EQ(host::RefCount(prefix), 1) << "the compiled mask gave up its reference";
  host::UnlockString(prefix);
}

}  // namespace
