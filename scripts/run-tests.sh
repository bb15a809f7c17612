#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the whole suite again under
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, then under ThreadSanitizer with
# the stress test at full size, the fuzzers briefly, clang-tidy and cppcheck, and valgrind over a
# real report and a read with no pool. Any failure or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-20}

step() { printf '\n== %s\n' "$*"; }

# Folders of its own: the product build the README's first command makes in build/ is never
# reconfigured here with other options, so neither run compiles the other's objects again.
tests=build-tests
step "build"
cmake -S . -B "$tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DBUILD_TESTING=ON -DRBHOST_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$tests" -j "$jobs"
step "tests"
ctest --test-dir "$tests" --output-on-failure -j "$jobs"

step "static checks"
scripts/static-checks.sh "$tests"

step "valgrind rbhost report, and a read with no pool across a change of locale"
valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect \
  "$tests/bin/rbhost" report >/dev/null
valgrind -q --error-exitcode=1 "$tests/bin/platform_tests" \
  --gtest_filter='Foundation.AValueReadWithNoPoolStaysValidAfterTheLocaleChanges' >/dev/null

if command -v clang++ >/dev/null; then
  step "sanitizer build"
  cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DRBHOST_SANITIZE=ON \
    -DRBHOST_BUILD_FUZZERS=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-sanitize -j "$jobs"
  step "tests under sanitizers"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
  step "ThreadSanitizer build"
  cmake -S . -B build-tsan -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DRBHOST_TSAN=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-tsan -j "$jobs"
  step "tests under ThreadSanitizer, the stress test at 16 threads x 100000 calls"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -LE threads
  if ! RBHOST_STRESS_CALLS=100000 ctest --test-dir build-tsan -V -L threads >build-tsan/stress.log 2>&1; then
    cat build-tsan/stress.log
    exit 1
  fi
  grep -E 'stress:' build-tsan/stress.log
  if [[ -x scripts/run-fuzzers.sh ]]; then
    step "fuzzers, ${fuzz_seconds}s each, side by side"
    scripts/run-fuzzers.sh build-sanitize "$fuzz_seconds"
  fi
else
  echo "clang++ not found: sanitizer build and fuzzers skipped (scripts/install-deps.sh --test installs it)" >&2
  exit 1
fi
step "all passed"
