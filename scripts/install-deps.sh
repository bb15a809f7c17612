#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping what is present.
# --test adds what the full test run needs (clang for fuzzers and sanitizers, valgrind).
set -euo pipefail
packages=(g++ cmake make pkg-config libicu-dev libexpat1-dev libffi-dev libgtest-dev libbenchmark-dev tzdata locales)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(clang libclang-rt-14-dev valgrind clang-tidy cppcheck clang-format)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
