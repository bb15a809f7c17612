// Runs a program as a user would from a shell: arguments quoted, no input, standard output
// and error kept apart. Header-only so that tests which do not load the plug-in can use it.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H
#define TESTS_SUPPORT_RUN_PROGRAM_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace run_program {

struct Outcome {
  int status = -1;  // the exit code, or 128 + the signal that ended it
  std::string out, err;
};

inline std::string Quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string Slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A time limit in seconds guards against a hang (0: none).
inline Outcome Run(const std::string &program, const std::vector<std::string> &args, int timeLimit = 20) {
  namespace fs = std::filesystem;
  static int serial = 0;
  const std::string base = (fs::temp_directory_path() /
                            ("run-program-" + std::to_string(getpid()) + "-" + std::to_string(++serial)))
                               .string();
  std::string command = timeLimit > 0 ? "timeout " + std::to_string(timeLimit) + " " : "";
  command += Quoted(program);
  for (const std::string &a : args) command += " " + Quoted(a);
  command += " >" + Quoted(base + ".out") + " 2>" + Quoted(base + ".err") + " </dev/null";
  Outcome r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = Slurp(base + ".out");
  r.err = Slurp(base + ".err");
  fs::remove(base + ".out");
  fs::remove(base + ".err");
  return r;
}

}  // namespace run_program

#endif
