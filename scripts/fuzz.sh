#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang-14 under ASan and UBSan
# and runs each for SECONDS (default 60), starting from the seed corpora in
# fuzz/corpus/. Exits non-zero when any target finds something; the input
# that did it is kept in build/fuzz/findings/<target>/ and replays with
#   build/fuzz/fuzz_<target> FILE
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]    targets: pattern grammar type_text synth
#   FUZZ_JOBS=4 bash scripts/fuzz.sh 600          that many targets at once
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-60}"
shift || true
targets=("$@")
((${#targets[@]})) || targets=(pattern grammar type_text synth)
jobs="${FUZZ_JOBS:-1}"

fuzz_install_clang() {
  tavrel_install_packages clang-14 libclang-rt-14-dev llvm-14 cmake ninja-build libicu-dev || exit 2
  local rt
  rt="$(clang++-14 -print-file-name=libclang_rt.fuzzer-x86_64.a 2>/dev/null || true)"
  if ! command -v clang++-14 >/dev/null || [ ! -f "$rt" ]; then
    echo "error: clang++-14 with its libFuzzer runtime (libclang-rt-14-dev) is required" >&2
    exit 2
  fi
}

fuzz_install_clang
build="$TAVREL_ROOT/build/fuzz"
CXX=clang++-14 cmake -S "$TAVREL_ROOT/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -- $(printf 'fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# run_one TARGET: fuzzes one target; the log goes to build/fuzz/logs/.
run_one() {
  local t="$1"
  local seeds="$TAVREL_ROOT/fuzz/corpus/$t" work="$build/corpus/$t" found="$build/findings/$t"
  mkdir -p "$work" "$found" "$build/logs"
  local status=0
  nice "$build/fuzz_$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 -max_len=2048 \
    -print_final_stats=1 -artifact_prefix="$found/" "$work" "$seeds" >"$build/logs/$t.log" 2>&1 || status=$?
  local execs
  execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$' || echo '?')"
  if ((status)); then
    echo "$t: FINDING (exit $status) after ${execs} executions; see $build/logs/$t.log and $found/" >&2
    grep -m1 -E 'check failed|ERROR: AddressSanitizer|runtime error|ERROR: libFuzzer' "$build/logs/$t.log" >&2 || true
  else
    echo "$t: ${execs} executions in ${seconds} s, nothing found"
  fi
  echo "$status" >"$build/logs/$t.status"
}

for t in "${targets[@]}"; do
  [ -f "$TAVREL_ROOT/fuzz/${t}_target.cpp" ] || { echo "error: no fuzz target '$t'" >&2; exit 2; }
  rm -f "$build/logs/$t.status"
done
for t in "${targets[@]}"; do
  run_one "$t" &
  while (($(jobs -rp | wc -l) >= jobs)); do sleep 1; done
done
wait
failed=0
for t in "${targets[@]}"; do
  [ "$(cat "$build/logs/$t.status" 2>/dev/null || echo 1)" = 0 ] || failed=1
done
exit "$failed"
