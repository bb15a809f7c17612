#!/usr/bin/env bash
# clang-tidy (rules in .clang-tidy), cppcheck and the committed .clang-format over the
# project's own sources. Needs a configured build folder for its compile_commands.json
# (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -f $build/compile_commands.json ]] || cmake -S . -B "$build" >/dev/null
mapfile -t sources < <(git ls-files 'Sources/*.cpp' 'host/*.cpp' 'platform/*.cpp' | grep -v '/fixtures/')
echo "clang-tidy: ${#sources[@]} files"
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null
echo "cppcheck"
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --inline-suppr \
  --std=c++20 --suppress=missingIncludeSystem --suppress=unknownMacro \
  -I sdk -I host/include -I host/internal -I platform/include -I platform/internal -I platform/linux/include -I Sources "${sources[@]}"
echo "clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
echo "static checks clean"
