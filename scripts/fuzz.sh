#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a build folder of their own (./build-fuzz or
# $FUZZ_BUILD_DIR) and runs each for SECONDS (default 60) on its corpus in fuzz/corpus/<target>.
# The committed corpus is only read: inputs found on the way go to a temporary folder, and a
# crashing input is kept in $FUZZ_ARTIFACTS (default build-fuzz/artifacts). Any crash, leak,
# sanitizer finding or failed check fails the run. Name targets after SECONDS to run only those:
#   bash scripts/fuzz.sh 600 fuzz_sqltokens fuzz_pgdialect
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${JOBS:-$(nproc)}"
seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_packet fuzz_ini fuzz_template fuzz_prepared fuzz_sqltokens fuzz_sqldialect
    fuzz_pgdialect fuzz_sqlshape fuzz_filter)
fi

# The project's libraries are instrumented for coverage and the sanitizers; only the targets
# link libFuzzer's main.
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWHTHBSD_BUILD_TESTS=OFF -DWHTHBSD_BUILD_BENCH=OFF -DWHTHBSD_BUILD_FUZZERS=ON \
  -DCMAKE_CXX_FLAGS="$san" >/dev/null
start=$SECONDS
cmake --build "$build" -j "$jobs" --target "${targets[@]}"
echo "fuzz build: $((SECONDS - start)) s"

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
artifacts="${FUZZ_ARTIFACTS:-$build/artifacts}"
mkdir -p "$artifacts"
work="$(mktemp -d /tmp/whthbsd-fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
declare -A runs=([fuzz_packet]=250000 [fuzz_ini]=40000 [fuzz_template]=80000
  [fuzz_prepared]=25000 [fuzz_sqltokens]=450000 [fuzz_sqldialect]=300000
  [fuzz_pgdialect]=350000 [fuzz_sqlshape]=40000 [fuzz_filter]=120000)
# One target per core at a time: each target is one process on one core.
fuzz_one() {
  local t="$1"
  mkdir -p "$work/$t"
  # New inputs go to the first (temporary) folder; the committed seeds, and the inputs that
  # once found a fault (fuzz/regressions/<target>), are read only.
  local corpus=("$root/fuzz/corpus/$t")
  [ -d "$root/fuzz/regressions/$t" ] && corpus+=("$root/fuzz/regressions/$t")
  # FUZZ_SEED fixes the inputs tried (CI: the same run every time, so a submission is not
  # failed by a find of chance; runs without it keep looking somewhere new).
  # With a seed the number of inputs is fixed too (about a minute each on this machine's kind),
  # so a faster or slower machine tries exactly the same ones.
  local seed=() limit="$seconds"
  if [ -n "${FUZZ_SEED:-}" ]; then
    seed=(-seed="$FUZZ_SEED" -runs="${runs[$t]:-100000}")
    limit=$((seconds * 3))
  fi
  "$build/fuzz/$t" "${seed[@]}" -max_total_time="$limit" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" \
    "$work/$t" "${corpus[@]}" >"$work/$t.log" 2>&1
}
declare -A pids=()
for t in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do
    wait -n || true
  done
  fuzz_one "$t" &
  pids[$t]=$!
done
failed=()
for t in "${targets[@]}"; do
  echo "== $t: ${seconds} s"
  if ! wait "${pids[$t]}"; then
    tail -n 60 "$work/$t.log"
    failed+=("$t")
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "$work/$t.log" | tr '\n' ' '
    echo
  fi
done
if ((${#failed[@]})); then
  echo "fuzz targets failed: ${failed[*]} (inputs in $artifacts)"
  exit 1
fi
