#!/usr/bin/env bash
# Builds the deliverables (Release) and runs the sample host, the way a game
# loads and drives the libraries. Its outputs go to ./out. The build folder
# is its own (build/run), configured with every option it relies on, so it
# neither takes nor leaves settings that ./test.sh's builds would inherit.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DRT_WERROR=OFF -DRT_TESTS=OFF -DRT_BENCH=OFF \
  -DRT_SANITIZE=OFF -DRT_FUZZ=OFF >/dev/null
cmake --build build/run -j "$jobs"
mkdir -p out
./build/run/host/samplehost --bin build/run --data host/data --out out
