#!/usr/bin/env bash
# Builds everything and runs every test: unit tests and end-to-end dialogues under the
# sanitizers, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for f in build/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  echo "fuzz smoke: $f"
  "$f" -max_total_time=10 -max_len=4096 -print_final_stats=0 >/dev/null 2>build/fuzz/$(basename "$f").log ||
    { cat build/fuzz/$(basename "$f").log; exit 1; }
done
echo "all tests passed"
