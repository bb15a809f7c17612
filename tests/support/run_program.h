// Runs a program as a user would from a shell, without one: the arguments passed as they are,
// no input, standard output and error kept apart. Header-only so that tests which do not load
// the plug-in can use it.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H
#define TESTS_SUPPORT_RUN_PROGRAM_H

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "test_files.h"

extern char **environ;

namespace run_program {

struct Outcome {
  int status = -1;  // the exit code, or 128 + the signal that ended it
  std::string out, err;
};

// For a line that a test hands to a shell on purpose.
inline std::string Quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Standard output goes to outputPath; standard error is kept. A time limit in seconds guards
// against a hang (0: none). The program is looked up on PATH when it names no folder; one that
// cannot be started ends with 127, as a shell has it.
inline Outcome RunWithOutputTo(const std::string &program, const std::vector<std::string> &args,
                               const std::string &outputPath, int timeLimit = 20) {
  const test_files::TempFolder scratch;
  const std::string errPath = scratch.Path() + "/err";
  std::vector<std::string> words;
  if (timeLimit > 0) words = {"timeout", std::to_string(timeLimit)};
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);

  Outcome r;
  if (spawned != 0) {
    r.status = 127;
    r.err = program + ": " + strerror(spawned) + "\n";
    return r;
  }
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.err = test_files::ReadFile(errPath);
  return r;
}

inline Outcome Run(const std::string &program, const std::vector<std::string> &args, int timeLimit = 20) {
  const test_files::TempFolder scratch;
  const std::string outPath = scratch.Path() + "/out";
  Outcome r = RunWithOutputTo(program, args, outPath, timeLimit);
  r.out = test_files::ReadFile(outPath);
  return r;
}

}  // namespace run_program

#endif
