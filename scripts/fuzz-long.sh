#!/usr/bin/env bash
# Every fuzz target at once, ten minutes each (or SECONDS), from the kept corpora with the
# dictionaries; what they find is merged back into fuzz/corpus/, minimised.
#   scripts/fuzz-long.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/logs
names=()
pids=()
for f in build/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  scripts/fuzz-run.sh "$name" "$seconds" --learn >"build/fuzz/logs/$name.log" 2>&1 &
  names+=("$name")
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz-long: ${names[$i]}: clean, $(ls "fuzz/corpus/${names[$i]}" | wc -l) inputs kept"
  else
    echo "fuzz-long: ${names[$i]}: FAILED; see build/fuzz/logs/${names[$i]}.log and build/fuzz/crashes/"
    failed=1
  fi
done
du -sh fuzz/corpus
exit $failed
