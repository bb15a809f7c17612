// rbhost's two streams. Standard output is written in blocks, and before anything goes to
// standard error; its first failure is kept, so that output that never arrived ends the run
// with status 1. Every line on standard error is one line, control bytes shown as \xHH.
#ifndef RBHOST_OUTPUT_H
#define RBHOST_OUTPUT_H

#include <string>
#include <string_view>

namespace rbhost {

void WriteOut(std::string_view text);
// Writes what standard output holds now.
void FlushOut();
// What is held written first; then 0 while everything arrived, else the errno of the first
// failure. Called at the end of every run.
int OutputError();

// "rbhost: MESSAGE" on standard error.
void Message(std::string_view message);
// A line on standard error as it is (trace lines), made printable.
void ErrorLine(std::string_view line);

// From here on an allocation that fails ends the run with "rbhost: out of memory" and status
// 1, where it fails: a std::bad_alloc thrown instead would cross the C frames of the plug-in,
// libffi and the platform, which cannot pass it, and abort.
void EndRunsOutOfMemory();
// The same before the program's own objects exist (its pre-initialisation): nothing to flush.
void EndRunsOutOfMemoryBeforeMain();

}  // namespace rbhost

#endif
