#!/usr/bin/env bash
# Renews the story-file fuzz target's seeds (fuzz/seeds/storyfile) after a
# change to the story file's layout: builds the seed writer in the release
# build folder (configured as test.sh does) and runs it. Review the changed
# seeds with git before committing them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DRT_WERROR=ON -DRT_TESTS=ON -DRT_BENCH=ON \
  -DRT_SANITIZE=OFF -DRT_FUZZ=OFF >/dev/null
cmake --build build/release --target story_seed_writer
build/release/tests/story/story_seed_writer fuzz/seeds/storyfile
