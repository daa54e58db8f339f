#!/usr/bin/env bash
# Runs the CPython 3.13 that the build uses, with the built module on the
# path: bash scripts/py.sh bench/regex_bench.py, or -m unittest ... from
# tests/python. Build first (scripts/example.sh or scripts/test.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
py="$(tavrel_find_python)"
module_dir="$TAVREL_ROOT/build/release/python"
if ! ls "$module_dir"/tavrel.*.so >/dev/null 2>&1; then
  echo "error: no built module in $module_dir; run bash scripts/example.sh first" >&2
  exit 1
fi
PYTHONPATH="$module_dir${PYTHONPATH:+:$PYTHONPATH}" exec "$py" "$@"
