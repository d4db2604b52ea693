#!/usr/bin/env bash
# What the door was proven against, in one table: the real clients and terminals, the faults at
# every write, the soak and the long fuzzing, each in its long form. Exits 1 when anything
# failed. Takes the debug build (built here if needed), as the tests do.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset debug >/dev/null && cmake --build --preset debug >/dev/null || exit 1
export YARNLOOM_BIN=${YARNLOOM_BIN:-$PWD/build/debug/yarnloom}
export YARNLOOM_BOARD_BIN=${YARNLOOM_BOARD_BIN:-$PWD/build/debug/yarnloom-board}
logs=build/proof
mkdir -p "$logs"
rows=()
failed=0

# One row: test, what was tried, held/failed/skipped/not present, figure.
row() { rows+=("$(printf '%-42s | %-52s | %-11s | %s' "$1" "$2" "$3" "$4")"); }

# Each real client on its own, so that each has its own verdict and time.
clients=(
  "TelnetClientsTest.test_putty_plink_in_telnet_mode|plink -telnet through serve"
  "TelnetClientsTest.test_a_telnet_client_that_refuses_every_option|telnetlib refusing every option"
  "TelnetClientsTest.test_nc_as_a_raw_client|nc, raw, through serve"
  "PicocomTest.test_picocom_on_a_socat_pty_pair|picocom on a socat pty pair as COM1"
  "TmuxTest.test_tmux_with_term_screen|local console in tmux, TERM=screen"
  "TmuxTest.test_tmux_with_term_tmux_256color|local console in tmux, TERM=tmux-256color"
  "XtermTest.test_xterm_with_its_default_settings|xterm (Xvfb, xdotool keys), defaults"
  "XtermTest.test_xterm_with_meta_sends_escape|xterm (Xvfb, xdotool keys), metaSendsEscape"
)
for entry in "${clients[@]}"; do
  name=${entry%%|*}
  what=${entry#*|}
  log="$logs/${name##*.}.log"
  start=$SECONDS
  (cd tests/e2e && REAL_CLIENTS_LONG=1 /usr/bin/python3 -m unittest -v "test_real_clients.$name") \
    >"$log" 2>&1
  code=$?
  took="$((SECONDS - start)) s"
  if grep -q "skipped" "$log"; then
    row "${name##*.test_}" "$what" "skipped" "$(grep -o "skipped '.*'" "$log" | head -1)"
  elif [ $code -eq 0 ]; then
    row "${name##*.test_}" "$what" "held" "$took"
  else
    row "${name##*.test_}" "$what" "FAILED" "$took, see $log"
    failed=1
  fi
done

# A long-form script: its last line is its figure.
long_form() {
  local name=$1 what=$2 file=$3 log="$logs/$1.log"
  shift 3
  if [ ! -e "$file" ]; then
    row "$name" "$what" "not present" "$file is not in this tree"
    return
  fi
  local start=$SECONDS
  "$@" >"$log" 2>&1
  local code=$?
  local figure
  figure="$(grep -v '^\s*$' "$log" | tail -1 | cut -c1-60), $((SECONDS - start)) s"
  if [ $code -eq 0 ]; then
    row "$name" "$what" "held" "$figure"
  else
    row "$name" "$what" "FAILED" "$figure, see $log"
    failed=1
  fi
}

long_form save_faults "each write/commit/rename/cut: kill, tear, full, eio" \
  tests/e2e/save_faults.py /usr/bin/python3 tests/e2e/save_faults.py --long
long_form soak "the long soak" tests/e2e/soak.py /usr/bin/python3 tests/e2e/soak.py --long
long_form fuzz "every fuzz target, long" scripts/fuzz-long.sh scripts/fuzz-long.sh

echo
printf '%-42s | %-52s | %-11s | %s\n' "test" "what was tried" "result" "figure"
printf '%s\n' "$(printf '%.0s-' {1..128})"
printf '%s\n' "${rows[@]}"
exit $failed
