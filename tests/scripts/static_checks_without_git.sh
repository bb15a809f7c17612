#!/usr/bin/env bash
# static-checks.sh in an unpacked source tarball: no .git, and a git that fails if it is asked.
# The checkers are stand-ins that log the files they are given, so the run shows that every
# source reaches each of them and that nothing of a build folder does.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir "$tree"
tar -C "$source_dir" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$tree" -xf -
mkdir -p "$tree/build-copy/x" && touch "$tree/build-copy/x/stray.cpp"  # a build folder's file
bin=$work/bin
mkdir "$bin"
printf '#!/bin/sh\necho "git was run: $*" >&2\nexit 128\n' >"$bin/git"
printf '#!/bin/sh\nexit 0\n' >"$bin/cmake"
for checker in clang-tidy cppcheck clang-format; do
  printf '#!/bin/sh\nfor a in "$@"; do case $a in *.cpp|*.h) echo "$a" >>"%s/%s.log";; esac; done\n' \
    "$work" "$checker" >"$bin/$checker"
done
chmod +x "$bin"/*
(cd "$tree" && PATH=$bin:$PATH JOBS=2 scripts/static-checks.sh >/dev/null)

expected_cpp=$(cd "$tree" && find . -path './build*' -prune -o -name '*.cpp' -print | wc -l)
[[ $expected_cpp -gt 100 ]] || { echo "only $expected_cpp sources in the copy"; exit 1; }
[[ $(sort -u "$work/clang-tidy.log" | wc -l) -eq $expected_cpp ]] ||
  { echo "clang-tidy saw $(sort -u "$work/clang-tidy.log" | wc -l) of $expected_cpp sources"; exit 1; }
grep -q '^Sources/Entry.cpp$' "$work/cppcheck.log" || { echo "cppcheck missed Sources/Entry.cpp"; exit 1; }
if grep -q '^tests/' "$work/cppcheck.log"; then echo "cppcheck was given tests"; exit 1; fi
grep -q '^sdk/host_interface.h$' "$work/clang-format.log" || { echo "clang-format missed a header"; exit 1; }
if cat "$work"/*.log | grep -q 'build-copy'; then echo "a build folder's file was checked"; exit 1; fi
