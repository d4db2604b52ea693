#!/usr/bin/env bash
# Builds the door and starts it in LOCAL mode on a demo board in demo/ (made on first use).
# You are the caller: the sysop "SYSOP" on the local console. Q at the menu ends the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

board_tool=build/release/yarnloom-board
if [ ! -f demo/YARNLOOM.CFG ]; then
  if [ -x "$board_tool" ]; then
    "$board_tool" init demo
  else
    # No board tool in this build yet: the door configuration file alone runs a LOCAL call.
    mkdir -p demo
    printf 'BIOS\r\nSTORIES.DAT\r\n50\r\n20\r\n' >demo/YARNLOOM.CFG
  fi
fi

# The story list path in the configuration is relative, so the door runs inside the board.
cd demo
exec ../build/release/yarnloom YARNLOOM.CFG . LOCAL
