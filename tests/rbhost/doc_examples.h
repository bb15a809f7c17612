// The examples of a Markdown page: an indented "$ command" line and the lines under it, as a
// reader sees them and as the tests run them.
#ifndef TESTS_RBHOST_DOC_EXAMPLES_H
#define TESTS_RBHOST_DOC_EXAMPLES_H

#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "test_files.h"

namespace doc_examples {

struct Example {
  std::string where;  // file:line
  std::string command, output;
};

inline std::vector<std::string> FileLines(const std::string &path) {
  std::istringstream in(test_files::ReadFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// An indented "$ " line, then the lines indented as much (blank lines included) up to the next
// command or the end of the block.
inline std::vector<Example> MarkdownExamples(const std::string &path) {
  std::vector<std::string> lines = FileLines(path);
  std::vector<Example> examples;
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t indent = lines[i].find_first_not_of(' ');
    if (indent < 4 || indent == std::string::npos || lines[i].compare(indent, 2, "$ ") != 0) continue;
    Example e{path.substr(path.rfind('/') + 1) + ":" + std::to_string(i + 1), lines[i].substr(indent + 2),
              ""};
    size_t j = i + 1;
    for (; j < lines.size(); ++j) {
      const std::string &l = lines[j];
      size_t at = l.find_first_not_of(' ');
      if (at == std::string::npos) {
        e.output += "\n";
        continue;
      }
      if (at < indent || l.compare(indent, 2, "$ ") == 0) break;
      e.output += l.substr(indent) + "\n";
    }
    while (e.output.ends_with("\n\n")) e.output.pop_back();
    examples.push_back(e);
    i = j - 1;
  }
  return examples;
}

// A command as a reader types it in folder, with nothing of the caller's environment and the
// rbhost to try first on PATH.
inline run_program::Outcome RunExample(const std::string &folder, const std::string &binFolder,
                                       const std::string &command) {
  return run_program::Run("env", {"-i", "PATH=" + binFolder + ":/usr/bin:/bin", "HOME=" + folder, "sh", "-c",
                                  "cd " + run_program::Quoted(folder) + " && " + command});
}

}  // namespace doc_examples

#endif
