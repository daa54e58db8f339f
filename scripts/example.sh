#!/usr/bin/env bash
# Builds the extension module and runs the example session.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
tavrel_install_deps
build="$TAVREL_ROOT/build/release"
tavrel_configure "$build"
cmake --build "$build" --target tavrel_module
py="$(tavrel_find_python)"
for f in "$TAVREL_ROOT"/examples/*.py; do
  echo "== $(basename "$f")"
  PYTHONPATH="$build/python" "$py" "$f"
done
