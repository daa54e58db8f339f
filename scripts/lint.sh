#!/usr/bin/env bash
# Checks the C++ sources in src/: clang-format (.clang-format) and
# clang-tidy (.clang-tidy) over the release build's compile_commands.json.
#   bash scripts/lint.sh          both
#   bash scripts/lint.sh format   formatting only
#   bash scripts/lint.sh tidy     clang-tidy only
# Exits non-zero when either part finds something.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$TAVREL_ROOT"

what="${1:-all}"
pick() { command -v "$1-14" >/dev/null 2>&1 && echo "$1-14" || echo "$1"; }
status=0

if [ "$what" = all ] || [ "$what" = format ]; then
  fmt="$(pick clang-format)"
  echo "== $fmt" >&2
  find src -name '*.h' -o -name '*.cpp' | sort | xargs "$fmt" --dry-run --Werror || status=1
fi

if [ "$what" = all ] || [ "$what" = tidy ]; then
  tidy="$(pick clang-tidy)"
  build="$TAVREL_ROOT/build/release"
  [ -f "$build/compile_commands.json" ] || tavrel_configure "$build"
  echo "== $tidy" >&2
  # clang 14 does not report __atomic_load through __has_builtin, which
  # CPython 3.13's pyatomic.h asks before it picks the GCC builtins. The build
  # is g++'s, whose -Wno-restrict clang does not know.
  find src -name '*.cpp' | sort |
    xargs -P"$(nproc)" -n4 "$tidy" -p "$build" --quiet --extra-arg=-D_Py_USE_GCC_BUILTIN_ATOMICS=1 --extra-arg=-Wno-unknown-warning-option || status=1
fi

exit "$status"
