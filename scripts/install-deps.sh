#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping what is present, and checks that
# CMake is new enough. --test adds what the full test run needs (clang for fuzzers and
# sanitizers, valgrind, the static checkers).
set -euo pipefail
cmake_needed=3.25
packages=(g++ cmake make pkg-config libicu-dev libexpat1-dev libffi-dev libgtest-dev nlohmann-json3-dev
          libbenchmark-dev tzdata locales)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(clang libclang-rt-14-dev valgrind clang-tidy cppcheck clang-format)
fi

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  echo "install-deps.sh: no apt-get here; install these Debian packages or your system's equivalents" \
       "(CMake $cmake_needed or newer): ${packages[*]}" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then
    # No sudo (Debian's default when root has a password), or a sudo that would ask for a
    # password with no terminal to ask on: say in one line what root has to run.
    if ! command -v sudo >/dev/null || { ! sudo -n true 2>/dev/null && [[ ! -t 0 ]]; }; then
      echo "install-deps.sh: missing packages need root; as root run:" \
           "apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

have=$(cmake --version | sed -n 's/^cmake version \([0-9][0-9.]*\).*/\1/p')
if [[ $(printf '%s\n' "$cmake_needed" "$have" | sort -V | head -1) != "$cmake_needed" ]]; then
  echo "install-deps.sh: CMake $have is too old; the build needs $cmake_needed or newer" >&2
  exit 1
fi
