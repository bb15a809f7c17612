#!/usr/bin/env bash
# clang-tidy (rules in .clang-tidy) over every source, tests, benchmarks and fuzzers included;
# cppcheck over the components; the committed .clang-format over everything. clang-tidy reads
# the compile commands of a clang configuration with benchmarks and fuzzers on, which this
# script keeps (configured, never built) in BUILD/static-checks (default BUILD: build).
# JOBS: how many files are checked at once (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-$(nproc)}
database=$build/static-checks
# The tree's files, from a checkout or an unpacked source tarball alike (no git needed): build
# folders and hidden folders left out. Arguments: find's tests, e.g. -name '*.cpp'.
tree_files() {
  find . \( -path './build*' -o -path './.*' \) -prune -o -type f \( "$@" \) -print | sed 's|^\./||' | LC_ALL=C sort
}
cmake -S . -B "$database" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DRBHOST_BUILD_BENCHMARKS=ON -DRBHOST_BUILD_FUZZERS=ON >/dev/null
mapfile -t sources < <(tree_files -name '*.cpp')
echo "clang-tidy: ${#sources[@]} files, $jobs at once"
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -n 2 clang-tidy -p "$database" --quiet 2>/dev/null
mapfile -t components < <(printf '%s\n' "${sources[@]}" | grep -E '^(Sources|host|platform)/' | grep -v '/fixtures/')
echo "cppcheck"
cppcheck --quiet --error-exitcode=1 --enable=warning,performance,portability --inline-suppr \
  --std=c++20 --suppress=missingIncludeSystem --suppress=unknownMacro \
  -I sdk -I host/include -I host/internal -I platform/include -I platform/internal -I platform/linux/include -I Sources "${components[@]}"
echo "clang-format"
tree_files -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror
echo "static checks clean"
