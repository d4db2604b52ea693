#!/usr/bin/env bash
# Builds everything and runs every test: unit tests and end-to-end dialogues under the
# sanitizers, then a short run of each fuzz target, then the format check. Says how long each
# stage took.
set -euo pipefail
cd "$(dirname "$0")/.."
cores=$(nproc)
presets=(release debug fuzz)

stage_times=()
print_stage_times() {
  [ ${#stage_times[@]} -gt 0 ] || return 0
  echo "stage times:"
  printf '  %s\n' "${stage_times[@]}"
}
trap print_stage_times EXIT

# stage NAME COMMAND...: runs the command as one stage and notes how long it took.
stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  stage_times+=("$(printf '%-24s %5ds' "$name" $((SECONDS - start)))")
  echo "-- $name: $((SECONDS - start))s"
}

configure_presets() {
  local preset
  for preset in "${presets[@]}"; do cmake --preset "$preset" >/dev/null; done
}

# The three builds side by side: one alone leaves cores idle while it links its programs. Each
# may use every core, but ninja starts no job while the load is above their number.
build_presets() {
  local pids=() preset index failed=0
  for preset in "${presets[@]}"; do
    cmake --build --preset "$preset" --parallel "$cores" -- -l "$cores" \
      >"build/$preset-build.log" 2>&1 &
    pids+=($!)
  done
  for index in "${!presets[@]}"; do
    if ! wait "${pids[$index]}"; then
      echo "the ${presets[$index]} build failed (build/${presets[$index]}-build.log):"
      tail -n 60 "build/${presets[$index]}-build.log"
      failed=1
    fi
  done
  return $failed
}

# Two runs of each target, every target at once, under a long TMPDIR: each run must keep to
# its own short scratch directory, or they would trip over each other's files or have their
# names cut. Not beside the dialogues, whose timing a loaded machine would upset.
fuzz_smokes() {
  local long_tmp="$PWD/build/fuzz/tmp/a-temporary-directory-whose-name-alone-is-longer-than-any-dos-name"
  mkdir -p "$long_tmp"
  local pids=() logs=() f run index failed=0
  for f in build/fuzz/*_fuzz; do
    [ -x "$f" ] || continue
    for run in 1 2; do
      logs+=("build/fuzz/$(basename "$f").$run.log")
      # From the kept corpus, with the target's dictionary, its old crashes replayed first.
      TMPDIR="$long_tmp" scripts/fuzz-run.sh "$(basename "$f")" 10 >/dev/null 2>"${logs[-1]}" &
      pids+=($!)
    done
  done
  echo "fuzz smokes: ${#pids[@]} runs side by side"
  for index in "${!pids[@]}"; do
    if ! wait "${pids[$index]}"; then
      echo "fuzz smoke failed: ${logs[$index]}"
      cat "${logs[$index]}"
      failed=1
    fi
  done
  return $failed
}

stage "dependencies" scripts/install-deps.sh
# The order of layers first: it takes well under a second.
stage "order of layers" python3 scripts/check_layers.py
stage "configure" configure_presets
stage "build (3 presets)" build_presets
stage "unit and e2e tests" ctest --preset debug
stage "fuzz smokes" fuzz_smokes
stage "format" scripts/check_format.sh
echo "all tests passed"
