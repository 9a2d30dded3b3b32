#!/usr/bin/env bash
# Builds and runs every test. Each kind of build has a folder of its own and
# is configured with every option it relies on, so no earlier configuration
# (./run.sh's, a developer's) can switch its tests off:
#   build/release  Release, -Werror, the tests, and every benchmark run once
#                  briefly as a test (no figure is checked)
#   build/asan     AddressSanitizer + UndefinedBehaviorSanitizer, the tests
#   build/fuzz     clang + libFuzzer: a smoke run of every fuzz_* target
# It ends with one line per run (passed, failed, skipped, not run) and a
# closing line over all of them, and fails when a build failed, a test failed
# or could not be started, or a run executed no test at all.
set -uo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh || { echo "test.sh: set-up failed"; exit 1; }
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# Each fuzz target is smoke-run briefly (the seeds and a few seconds of new
# inputs); longer runs are for FUZZ_SECONDS=... by hand.
fuzz_secs=${FUZZ_SECONDS:-10}

status=0
total_passed=0 total_failed=0 total_skipped=0
report=()

# record NAME PASSED FAILED SKIPPED NOTRUN: one run's counts.
record() {
  local name=$1 passed=$2 failed=$3 skipped=$4 notrun=$5 note=""
  if ((passed + failed == 0)); then
    note=" (no test executed)"
    status=1
  fi
  ((failed > 0)) && status=1
  report+=("$name: $passed passed, $failed failed, $skipped skipped, $notrun not run$note")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
}

# ctest_run NAME DIR TIMEOUT: runs the folder's tests and records the counts
# from CTest's JUnit file: a skip is a test that reported itself skipped; a
# disabled test, or one that could not be started, is "not run" (the latter
# also fails CTest, and so the run).
ctest_run() {
  local name=$1 dir=$2 timeout=$3 junit
  junit=$(pwd)/$dir/ctest-junit.xml
  rm -f "$junit"
  ctest --test-dir "$dir" -j "$jobs" --timeout "$timeout" --no-tests=error --output-junit "$junit" \
    | tee "$dir/ctest.log"
  local rc=${PIPESTATUS[0]}
  if ((rc != 0)); then
    echo "test.sh: ctest in $dir ended with status $rc"
    status=1
  fi
  if [ ! -s "$junit" ]; then
    record "$name" 0 0 0 0
    return
  fi
  local counts
  counts=$(awk '
    /<testcase / {
      if (pending) notrun++
      pending = 0
      if ($0 ~ /status="run"/) passed++
      else if ($0 ~ /status="fail"/) failed++
      else if ($0 ~ /status="disabled"/) notrun++
      else pending = 1
    }
    /<skipped / && pending {
      if ($0 ~ /message="SKIP_/) skipped++; else notrun++
      pending = 0
    }
    END { if (pending) notrun++; printf "%d %d %d %d\n", passed, failed, skipped, notrun }' "$junit")
  # shellcheck disable=SC2086
  record "$name" $counts
}

# build NAME DIR CMAKE-OPTIONS... [-- TARGETS...]: configures and builds;
# false (and the run recorded as executing nothing) when either fails.
build() {
  local name=$1 dir=$2
  shift 2
  local options=() targets=()
  while (($#)) && [ "$1" != "--" ]; do options+=("$1"); shift; done
  (($#)) && shift
  targets=("$@")
  local target_args=()
  ((${#targets[@]})) && target_args=(--target "${targets[@]}")
  if cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null &&
     cmake --build "$dir" -j "$jobs" "${target_args[@]}"; then
    return 0
  fi
  echo "test.sh: the $name build failed"
  record "$name (build failed)" 0 0 0 0
  return 1
}

echo "== Release build and tests (benchmarks run once, briefly)"
if build release build/release -DCMAKE_BUILD_TYPE=Release -DRT_WERROR=ON -DRT_TESTS=ON -DRT_BENCH=ON \
     -DRT_SANITIZE=OFF -DRT_FUZZ=OFF; then
  ctest_run release build/release 300
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
# -O1 with line tables keeps the sanitizer build at about half the compile
# time of -O2 -g; at -O1 GCC's object-size warnings misfire on inlined
# standard-library code, so those two are off in this build only.
sanitizer_flags="-O1 -g1 -DNDEBUG -Wno-stringop-overflow -Wno-array-bounds"
if build asan build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_WERROR=ON -DRT_TESTS=ON -DRT_BENCH=OFF \
     -DRT_SANITIZE=ON -DRT_FUZZ=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$sanitizer_flags" \
     "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$sanitizer_flags"; then
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest_run asan build/asan 600
fi

# fuzz_one TARGET: one smoke run of build/fuzz/fuzz/fuzz_<name>; its log
# goes to build/fuzz/fuzz_<name>.log and a failing input, named by libFuzzer
# (crash-<hash>, timeout-<hash>, ...), to build/fuzz/fuzz_<name>-<that name>.
fuzz_one() {
  local f=$1 name corpus seeds log
  name=$(basename "$f")
  log=build/fuzz/$name.log
  # Relative on purpose, as a developer gives them: a target that leaves its
  # working directory changed between inputs reads none of them and fails.
  corpus=build/fuzz/corpus/$name
  seeds=fuzz/seeds/${name#fuzz_}
  mkdir -p "$corpus"
  local args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  # Extra libFuzzer flags of a target (such as -max_len), one a line.
  local extra=()
  [ -f "fuzz/options/$name" ] && mapfile -t extra < <(grep -v '^#' "fuzz/options/$name" | grep .)
  # Absolute: a failing input is written while the target may be in a
  # scratch folder of its own.
  "$f" -max_total_time="$fuzz_secs" -timeout=30 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$(pwd)/build/fuzz/$name-" "${extra[@]}" "${args[@]}" >"$log" 2>&1
}

if command -v clang++ >/dev/null && \
   ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  echo "== Fuzz smoke runs (${fuzz_secs} s each, $jobs at a time)"
  if build fuzz build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRT_FUZZ=ON -DRT_WERROR=ON -DRT_TESTS=OFF \
       -DRT_BENCH=OFF -DRT_SANITIZE=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -- fuzz_all; then
    # The targets that save replace a file on every input: their scratch
    # folders (under TMPDIR) go in memory where the machine has it, or each
    # input waits for the disk (the sync, and the flush of a file renamed
    # over another): up to tens of times fewer inputs.
    if [ -d /dev/shm ] && [ -w /dev/shm ] && fuzz_tmp=$(mktemp -d /dev/shm/rt-fuzz.XXXXXX); then
      export TMPDIR=$fuzz_tmp
      trap 'rm -rf "$fuzz_tmp"' EXIT
    fi
    targets=()
    for f in build/fuzz/fuzz/fuzz_*; do
      [ -f "$f" ] && [ -x "$f" ] && targets+=("$f")
    done
    fuzz_passed=0 fuzz_failed=0
    for ((i = 0; i < ${#targets[@]}; i += jobs)); do
      pids=()
      for f in "${targets[@]:i:jobs}"; do
        fuzz_one "$f" &
        pids+=($!)
      done
      for ((k = 0; k < ${#pids[@]}; ++k)); do
        f=${targets[i + k]}
        if wait "${pids[k]}"; then
          echo "-- $(basename "$f") passed"
          fuzz_passed=$((fuzz_passed + 1))
        else
          tail -n 60 "build/fuzz/$(basename "$f").log"
          echo "-- $(basename "$f") failed"
          fuzz_failed=$((fuzz_failed + 1))
        fi
      done
    done
    record fuzz "$fuzz_passed" "$fuzz_failed" 0 0
  fi
else
  echo "== Fuzz smoke runs skipped: clang with libFuzzer is not installed"
  report+=("fuzz: skipped, clang with libFuzzer is not installed")
fi

echo "== Summary"
for line in "${report[@]}"; do echo "$line"; done
echo "tests: $total_passed passed, $total_failed failed, $total_skipped skipped"
exit "$status"
