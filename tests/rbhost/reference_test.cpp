// docs/reference.md against the plug-in: every example and every row of the mask table is run by
// the built and the installed rbhost; the page has one entry for each registered method, in
// order, each with its declaration as registered and at least one example; and the summary
// lines of `list --describe` are the page's.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "doc_examples.h"
#include "method_summaries.h"
#include "rbhost_cli.h"

namespace {

namespace fs = std::filesystem;
using doc_examples::Example;
using run_program::Outcome;

const char kReference[] = PROJECT_SOURCE_DIR "/docs/reference.md";

struct Entry {
  std::string where, className, declaration, summary;
  bool hasExample = false;
};

// "### Class.Name" (or "### Name" for a global method), a blank line, the declaration indented
// as code, a blank line and the summary on one line.
std::vector<Entry> ReferenceEntries() {
  const std::vector<std::string> lines = doc_examples::FileLines(kReference);
  std::vector<Entry> entries;
  bool inMethods = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &line = lines[i];
    if (line.rfind("## ", 0) == 0) {
      const std::string section = line.substr(3);
      inMethods = section == "Global methods" || section == "LocaleInfo" || section == "CurrencyFormatter";
      continue;
    }
    if (!inMethods) continue;
    if (line.rfind("### ", 0) == 0) {
      Entry e;
      e.where = "reference.md:" + std::to_string(i + 1);
      const std::string name = line.substr(4);
      const size_t dot = name.find('.'), paren = name.find('(');
      if (dot != std::string::npos && dot < paren) e.className = name.substr(0, dot);
      if (i + 4 < lines.size() && lines[i + 1].empty() && lines[i + 2].rfind("    ", 0) == 0 &&
          lines[i + 3].empty() && !lines[i + 4].empty() && lines[i + 4][0] != ' ' &&
          (i + 5 == lines.size() || lines[i + 5].empty())) {
        e.declaration = lines[i + 2].substr(4);
        e.summary = lines[i + 4];
      }
      entries.push_back(e);
    } else if (!entries.empty() && line.rfind("    $ ", 0) == 0) {
      entries.back().hasExample = true;
    }
  }
  return entries;
}

// The rows of the mask language's example table: the arguments of Format and what it gives.
std::vector<std::pair<std::string, std::string>> MaskTableRows() {
  static const std::regex kRow(R"(^\| `(.+)` \| `(.*)` \| .*\|$)");
  std::vector<std::pair<std::string, std::string>> rows;
  bool inMasks = false;
  for (const std::string &line : doc_examples::FileLines(kReference)) {
    if (line.rfind("## ", 0) == 0) inMasks = line == "## The mask language";
    std::smatch m;
    if (inMasks && std::regex_match(line, m, kRow)) rows.emplace_back(m[1], m[2]);
  }
  return rows;
}

// A heading's anchor as Markdown viewers make it: lower case, spaces to "-", and only letters,
// digits, "-" and "_" kept.
std::string Anchor(const std::string &heading) {
  std::string out;
  for (char c : heading) {
    if (c == ' ') {
      out += '-';
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

TEST(ReferencePageTest, EveryLinkWithinThePageFindsItsHeading) {
  std::set<std::string> anchors;
  const std::vector<std::string> lines = doc_examples::FileLines(kReference);
  for (const std::string &line : lines) {
    const size_t hashes = line.find_first_not_of('#');
    if (hashes > 0 && hashes != std::string::npos && line[hashes] == ' ')
      anchors.insert(Anchor(line.substr(hashes + 1)));
  }
  static const std::regex kLink(R"(\]\(#([^)]*)\))");
  size_t links = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    for (std::sregex_iterator m(lines[i].begin(), lines[i].end(), kLink), end; m != end; ++m, ++links)
      EXPECT_TRUE(anchors.contains((*m)[1])) << "reference.md:" << i + 1 << ": #" << (*m)[1];
  }
  EXPECT_GT(links, 0u);
}

RBHOST_CLI_SUITE(ReferenceTest);

// In one folder, in page order, so that a line that makes a fixture serves the lines after it.
TEST_P(ReferenceTest, EveryExampleGivesWhatItShows) {
  test_files::TempFolder dir;
  fs::create_directories(dir.Path() + "/bin");
  fs::create_symlink(GetParam().path, dir.Path() + "/bin/rbhost");
  const std::vector<Example> examples = doc_examples::MarkdownExamples(kReference);
  ASSERT_FALSE(examples.empty());
  for (const Example &e : examples) {
    SCOPED_TRACE(e.where + ": " + e.command);
    Outcome r = doc_examples::RunExample(dir.Path(), dir.Path() + "/bin", e.command);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "an example shows no warning";
    EXPECT_EQ(r.out, e.output);
  }
  const auto rows = MaskTableRows();
  ASSERT_FALSE(rows.empty());
  for (const auto &[arguments, gives] : rows) {
    const std::string call = "CurrencyFormatter.Format(" + arguments + ")";
    SCOPED_TRACE(call);
    Outcome r = Locale({"--locale", "en_US.UTF-8", "eval", call}, {"-i"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, gives + "\n");
  }
  std::printf("%zu examples and %zu rows of the mask table run\n", examples.size(), rows.size());
}

// The label table's rows 0 to 7, each name and colour as the plug-in gives them.
TEST_P(ReferenceTest, LabelTableIsWhatThePluginGives) {
  static const std::regex kRow(R"(^\| ([0-9]) \| (\w+) \| `(&c[0-9A-F]{6})` \|$)");
  bool inLabels = false;
  std::vector<std::string> calls;
  std::string expected;
  for (const std::string &line : doc_examples::FileLines(kReference)) {
    if (line.rfind("## ", 0) == 0) inLabels = line == "## Labels";
    std::smatch m;
    if (!inLabels || !std::regex_match(line, m, kRow)) continue;
    calls.push_back("GetLabelString(" + m[1].str() + ")");
    calls.push_back("GetLabelColor(" + m[1].str() + ")");
    expected += m[2].str() + "\n" + m[3].str() + "\n";
  }
  ASSERT_EQ(calls.size(), 16u) << "a row for each of the labels 0 to 7";
  calls.insert(calls.begin(), "eval");
  Outcome r = Locale(calls, {"-i"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
}

TEST_P(ReferenceTest, HasAnEntryForEachRegisteredMethodInOrder) {
  Outcome r = Locale({"--json", "list"}, {"-i"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json listed = nlohmann::json::parse(r.out);
  std::vector<std::pair<std::string, std::string>> registered;
  for (const auto &d : listed["globals"]) registered.emplace_back("", d.get<std::string>());
  for (const auto &c : listed["classes"]) {
    for (const auto &d : c["methods"])
      registered.emplace_back(c["name"].get<std::string>(), d.get<std::string>());
  }

  const std::vector<Entry> entries = ReferenceEntries();
  ASSERT_EQ(entries.size(), registered.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry &e = entries[i];
    SCOPED_TRACE(e.where);
    EXPECT_EQ(e.className, registered[i].first);
    EXPECT_EQ(e.declaration, registered[i].second);
    EXPECT_FALSE(e.summary.empty()) << "the declaration and a one-line summary follow the heading";
    EXPECT_TRUE(e.hasExample);
  }
}

// rbhost's table holds exactly the page's summaries, and list prints them under the declarations.
TEST_P(ReferenceTest, ListDescribePrintsThePageSummaries) {
  const std::vector<Entry> entries = ReferenceEntries();
  ASSERT_EQ(rbhost::MethodSummaries().size(), entries.size()) << "a summary for a method the page lacks";
  std::string expected;
  std::string className;
  for (const Entry &e : entries) {
    SCOPED_TRACE(e.where);
    const char *summary = rbhost::SummaryOf(e.className, e.declaration);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary, e.summary);
    if (e.className != className) expected += "class " + e.className + "\n";
    className = e.className;
    const std::string indent = className.empty() ? "" : "  ";
    expected.append(indent).append(e.declaration).append("\n");
    expected.append(indent).append("    ").append(e.summary).append("\n");
    // Counted in code points: no summary holds a character a terminal shows wide.
    size_t columns = indent.size() + 4;
    for (unsigned char c : e.summary) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << "the summary line fits a terminal";
  }
  Outcome r = Locale({"list", "--describe"}, {"-i"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);

  r = Locale({"--json", "list", "--describe"}, {"-i"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json listed = nlohmann::json::parse(r.out);
  std::vector<std::string> summaries;
  for (const auto &m : listed["globals"]) summaries.push_back(m["summary"]);
  for (const auto &c : listed["classes"]) {
    for (const auto &m : c["methods"]) summaries.push_back(m["summary"]);
  }
  ASSERT_EQ(summaries.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(summaries[i], entries[i].summary) << entries[i].where;
}

// Another plug-in's methods have no summary: the plain list is unchanged, and JSON says null.
TEST_P(ReferenceTest, ListDescribeOfAnotherPluginHasNoSummaries) {
  Outcome plain = Rbhost({"list"});
  Outcome described = Rbhost({"list", "--describe"});
  ASSERT_EQ(described.status, 0) << described.err;
  EXPECT_FALSE(described.out.empty());
  EXPECT_EQ(described.out, plain.out);
  Outcome json = Rbhost({"--json", "list", "--describe"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json listed = nlohmann::json::parse(json.out);
  ASSERT_FALSE(listed["globals"].empty());
  for (const auto &m : listed["globals"]) {
    EXPECT_TRUE(m["declaration"].is_string());
    EXPECT_TRUE(m["summary"].is_null());
  }
}

}  // namespace
