#!/usr/bin/env bash
# Builds everything (Release) and runs the sample host, the way a game loads
# and drives the libraries. Its outputs go to ./out.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRT_TESTS=OFF -DRT_BENCH=OFF >/dev/null
cmake --build build/release -j "$jobs"
mkdir -p out
./build/release/host/samplehost --bin build/release --data host/data --out out
