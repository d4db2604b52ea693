#!/usr/bin/env bash
# Lists every tracked .h and .cpp file whose text differs from what clang-format makes of it
# under the repository's .clang-format, and fails when there is one. It changes nothing:
# `clang-format-14 -i FILE` formats a file. Usage: scripts/check_format.sh [REPOSITORY]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check_format: clang-format-14 is not installed (scripts/install-deps.sh)" >&2
  exit 2
fi
# One file a process, as many side by side as there are cores; names with spaces stay whole.
unformatted=$(git ls-files -z -- '*.h' '*.cpp' |
  xargs -0 -r -P "$(nproc)" -I{} sh -c '"$0" --style=file "$1" | cmp -s - "$1" || echo "$1"' \
    "$format" {} | sort)
if [ -n "$unformatted" ]; then
  echo "$unformatted"
  echo "$(echo "$unformatted" | wc -l) file(s) differ from clang-format's output" >&2
  exit 1
fi
