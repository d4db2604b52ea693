#!/usr/bin/env bash
# Builds the door and starts it in LOCAL mode on a demo board in demo/ (made on first use by
# the board stand-in). You are the caller: the sysop on the local console; Q at the menu ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

if [ ! -f demo/YARNLOOM.CFG ]; then
  build/release/yarnloom-board init demo
fi

# As a board's batch file does: run from the board's directory, where the story files live.
cd demo
exec ../build/release/yarnloom YARNLOOM.CFG "$PWD" LOCAL
