#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset: clang, libFuzzer, ASan and UBSan) and runs
# each of them for a bounded time, starting from the committed seed corpus.
#
#   bash scripts/fuzz.sh [seconds-per-target] [target...]
#
# Default 30 seconds a target, every target (each fuzz/fuzz_<name>.cpp). Each target is a
# CTest test of the fuzz preset (fuzz/CMakeLists.txt, fuzz/run_target.cmake), so this is
# `ctest --preset fuzz` with VLAUTH_FUZZ_SECONDS set: as many targets run at once as the
# machine has cores, each for its full time. Inputs that the fuzzer found interesting go to
# fuzz/corpus-work/<target>/ (kept between runs, not committed); an input that breaks a
# property or crashes goes to fuzz/artifacts/. Each target's output is in
# build/fuzz/<target>.log, which the summary at the end is read from. Exits non-zero when
# any target fails.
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

# The tests are the targets' names; CTest's JUnit report gives each one's verdict.
results="$root/$build/fuzz-results.xml"
for t in "${targets[@]}"; do rm -f "$build/$t.log"; done
rm -f "$results"
echo "== ${targets[*]}: ${seconds}s each"
VLAUTH_FUZZ_SECONDS=$seconds ctest --preset fuzz -j"$(nproc)" \
  -R "^($(IFS='|'; echo "${targets[*]}"))\$" --output-junit "$results" || true

failed=()
summary=()
for t in "${targets[@]}"; do
  log="$build/$t.log"
  status=ok
  if ! grep -q "<testcase name=\"$t\" .*status=\"run\"" "$results" 2>/dev/null; then
    status=FAILED
    failed+=("$t")
    grep -E "property violated|ERROR|SUMMARY|Test unit written" -A2 "$log" 2>/dev/null | head -20 || true
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
  cov=$(grep -Eo 'cov: [0-9]+' "$log" 2>/dev/null | tail -1 || true)
  summary+=("$(printf '%-22s %-7s %12s execs  %s  corpus %s' "$t" "$status" "${execs:-?}" \
    "${cov:-cov: ?}" "$(find "fuzz/corpus-work/$t" -type f 2>/dev/null | wc -l)")")
done

echo
echo "== fuzzing summary (${seconds}s a target)"
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  fail "${failed[*]} (inputs in fuzz/artifacts/, logs in $build/)"
fi
