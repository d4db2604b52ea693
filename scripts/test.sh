#!/usr/bin/env bash
# Builds everything and runs every test: unit tests and end-to-end dialogues under the
# sanitizers, then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The order of layers first: it takes well under a second.
python3 scripts/check_layers.py
cmake --preset release >/dev/null
cmake --build --preset release
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
# Two runs of each target side by side under a long TMPDIR: each must keep to its own short
# scratch directory, or they would trip over each other's files or have their names cut.
long_tmp="$PWD/build/fuzz/tmp/a-temporary-directory-whose-name-alone-is-longer-than-any-dos-name"
mkdir -p "$long_tmp"
for f in build/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  echo "fuzz smoke: $f"
  log=build/fuzz/$(basename "$f")
  pids=()
  for run in 1 2; do
    # From the kept corpus, with the target's dictionary, its old crashes replayed first.
    TMPDIR="$long_tmp" scripts/fuzz-run.sh "$(basename "$f")" 10 >/dev/null 2>"$log.$run.log" &
    pids+=($!)
  done
  for run in 1 2; do
    wait "${pids[$((run - 1))]}" || { cat "$log.$run.log"; exit 1; }
  done
done
echo "all tests passed"
