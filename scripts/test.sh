#!/usr/bin/env bash
# Builds everything and runs every test (C++ engine tests and Python module tests).
# TAVREL_SANITIZE=1 builds and runs the same suite under ASan and UBSan.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
tavrel_install_deps
if [ "${TAVREL_SANITIZE:-0}" = 1 ]; then
  build="$TAVREL_ROOT/build/asan"
  TAVREL_BUILD_TYPE=Debug tavrel_configure "$build" -DTAVREL_SANITIZE=ON
else
  build="$TAVREL_ROOT/build/release"
  tavrel_configure "$build"
fi
cmake --build "$build"
cd "$build"
ctest --output-on-failure -j"$(nproc)"
