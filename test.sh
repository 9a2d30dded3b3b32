#!/usr/bin/env bash
# Builds and runs every test: first a Release build, then again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then a short smoke run of each
# fuzz target when clang with libFuzzer is there.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== Release build and tests"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRT_WERROR=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --timeout 300 | tee build/release/ctest.log

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_WERROR=ON \
  -DRT_SANITIZE=ON -DRT_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --timeout 600 | tee build/asan/ctest.log

fuzz_secs=${FUZZ_SECONDS:-20}
if command -v clang++ >/dev/null && \
   ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "== Fuzz smoke runs (${fuzz_secs} s each)"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build/fuzz -j "$jobs" --target fuzz_all
  for f in build/fuzz/fuzz/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=fuzz/seeds/${name#fuzz_}
    args=("$corpus")
    [ -d "$seeds" ] && args+=("$seeds")
    echo "-- $name"
    "$f" -max_total_time="$fuzz_secs" -timeout=30 -rss_limit_mb=2048 -print_final_stats=0 "${args[@]}" 2>"build/fuzz/$name.log" \
      || { tail -n 60 "build/fuzz/$name.log"; echo "fuzz target $name failed"; exit 1; }
  done
else
  echo "== Fuzz smoke runs skipped: clang with libFuzzer is not installed"
fi
# One closing line over both runs (each run stopped the script on a failure).
total=0
for log in build/release/ctest.log build/asan/ctest.log; do
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  total=$((total + ${n:-0}))
done
echo "tests: $total passed, 0 failed"
