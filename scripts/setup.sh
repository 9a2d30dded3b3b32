#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests and the
# benchmarks' instruction counts need and the machine does not have yet, and
# generates the decimal-comma locale that the locale tests run under. Safe to
# run again: it installs only what is missing. Optional tools (clang with
# libFuzzer, for the fuzz smoke runs) are tried last; when they cannot be
# installed the set-up says so and succeeds.
set -euo pipefail

# valgrind: callgrind gives the benchmarks' instruction counts, and its header
# (valgrind/callgrind.h) must be there when the benchmarks are compiled for
# them to hold the switches that collect their measured loops alone.
required=(cmake ninja-build g++ bison flex libgtest-dev libgmock-dev libbenchmark-dev libpng-dev locales valgrind)
# A locale whose decimal separator is a comma: the story engine must print and
# read numbers the same way under it.
comma_locale=de_DE.UTF-8

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
updated=0

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# Installs the packages that are missing; returns non-zero when apt fails.
install_missing() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  ((${#missing[@]})) || return 0
  echo "setup: installing ${missing[*]}"
  if ((!updated)); then
    "${sudo_cmd[@]}" apt-get update -qq || return 1
    updated=1
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
}

install_missing "${required[@]}"

# locale -a lists "de_DE.utf8" for de_DE.UTF-8.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "setup: generating the locale $comma_locale"
  "${sudo_cmd[@]}" localedef -i de_DE -c -f UTF-8 "$comma_locale"
fi

# Optional: clang, and the compiler runtime (libFuzzer, sanitizers) of the
# clang that is installed, whatever its version.
optional_failed() { echo "setup: optional $1 not installed: the fuzz smoke runs will be skipped"; }
if install_missing clang; then
  major=$(clang -dumpversion 2>/dev/null | cut -d. -f1)
  if [ -n "$major" ]; then
    # Debian splits the runtime into its own package from clang 14 on; older
    # releases ship it in the common package.
    runtime=libclang-rt-$major-dev
    if ! installed "$runtime"; then
      if ((!updated)) && "${sudo_cmd[@]}" apt-get update -qq; then updated=1; fi
      apt-cache show "$runtime" >/dev/null 2>&1 || runtime=libclang-common-$major-dev
    fi
    install_missing "$runtime" || optional_failed "$runtime"
  else
    optional_failed "clang (no version reported)"
  fi
else
  optional_failed clang
fi
