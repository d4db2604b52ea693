#!/usr/bin/env bash
# One run of one fuzz target from its kept corpus, with its dictionary, after replaying the
# crashes it once had.
#   scripts/fuzz-run.sh TARGET SECONDS [--learn]
# --learn merges what the run found back into the kept corpus, minimised; without it the
# tree is left as it was (new inputs go to a scratch directory that is removed).
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
seconds=$2
learn=${3:-}
bin=build/fuzz/$target
kept=fuzz/corpus/$target
regress=fuzz/regress/$target
dict=fuzz/dict/$target.dict
[ -x "$bin" ] || { echo "fuzz-run: $bin is not built (cmake --build --preset fuzz)" >&2; exit 2; }
mkdir -p "$kept" build/fuzz/learned build/fuzz/crashes
learned=$(mktemp -d "build/fuzz/learned/$target.XXXXXX")
trap 'rm -rf "$learned"' EXIT
# Inputs about as long as the thing parsed needs, so that the kept corpora stay small.
case $target in
  pcboard_files_fuzz) max_len=4096 ;;  # PCBOARD.DAT's lines and a USERS record
  key_decoder_fuzz | logon_dialogue_fuzz | telnet_line_fuzz) max_len=512 ;;
  *) max_len=1024 ;;
esac
# An input that runs 30 s is a hang: it fails the run at once rather than after libFuzzer's
# default of 20 minutes.
options=(-max_total_time="$seconds" -max_len="$max_len" -print_final_stats=0 -timeout=30
         -artifact_prefix="build/fuzz/crashes/$target-")
[ -f "$dict" ] && options+=(-dict="$dict")
inputs=("$kept")
[ -d "$regress" ] && inputs+=("$regress")
# New inputs go to the first directory only; the kept ones are read at the start, so a
# crash kept as a regression input fails the run before any fuzzing.
"$bin" "${options[@]}" "$learned" "${inputs[@]}"
if [ "$learn" = "--learn" ]; then
  merged=$(mktemp -d "build/fuzz/learned/$target.merged.XXXXXX")
  # Edges alone, not their hit counts: the tree keeps a few inputs per target, the fuzzer
  # finds the counts again in seconds.
  "$bin" -merge=1 -use_counters=0 -max_len="$max_len" "$merged" "$kept" "$learned" 2>/dev/null
  rm -rf "$kept"
  mv "$merged" "$kept"
fi
