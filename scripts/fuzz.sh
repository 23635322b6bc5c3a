#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang, libFuzzer, ASan and UBSan) and runs
# each of them for a bounded time, starting from the committed seed corpus.
#
#   bash scripts/fuzz.sh [seconds-per-target] [target...]
#
# Default 30 seconds a target, every target (each fuzz/fuzz_<name>.cpp); as many targets run
# at once as the machine has cores, each for its full time. Inputs that the fuzzer found
# interesting go to fuzz/corpus-work/<target>/ (kept between runs, not committed); an input
# that breaks a property or crashes goes to fuzz/artifacts/. Exits non-zero when any target
# fails.
source "$(dirname "$0")/lib.sh"
bash scripts/setup.sh core

seconds=${1:-30}
shift || true
build=build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" >/dev/null

mkdir -p fuzz/artifacts
# Leaks and every sanitizer finding end the run with an error.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# fuzz_one <target>: one target's run; its summary line goes to $build/<target>.summary.
fuzz_one() {
  local t=$1 work="fuzz/corpus-work/$1" log="$build/$1.log" status=ok execs cov
  mkdir -p "$work"
  if ! "$build/fuzz/$t" "$work" "fuzz/corpus/$t" -dict=fuzz/vlauth.dict \
      -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="fuzz/artifacts/$t-" -print_final_stats=1 >"$log" 2>&1; then
    status=FAILED
    grep -E "property violated|ERROR|SUMMARY|Test unit written" -A2 "$log" | head -20 || true
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 || true)
  printf '%-22s %-7s %12s execs  %s  corpus %s\n' "$t" "$status" "${execs:-?}" \
    "${cov:-cov: ?}" "$(find "$work" -type f | wc -l)" >"$build/$t.summary"
}

# One fuzzer is one process on one core: as many run at once as there are cores, each for
# its full time.
jobs=$(nproc)
running=0
for t in "${targets[@]}"; do
  echo "== $t: ${seconds}s"
  fuzz_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true

failed=()
summary=()
for t in "${targets[@]}"; do
  line=$(cat "$build/$t.summary" 2>/dev/null || echo "$t FAILED (no summary)")
  summary+=("$line")
  case "$line" in *" FAILED "*|*"FAILED (no"*) failed+=("$t") ;; esac
done

echo
echo "== fuzzing summary (${seconds}s a target)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  fail "${failed[*]} (inputs in fuzz/artifacts/, logs in $build/)"
fi
