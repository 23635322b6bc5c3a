#!/usr/bin/env bash
# "Clean" in one command: the whole test suite under AddressSanitizer with UBSan, under
# ThreadSanitizer (each in a build directory of its own), and under valgrind memcheck (on the dev build).
#
#   bash scripts/check.sh [asan|tsan|valgrind|all]...      (default: all)
#
# Each is a CMake preset, its tests run by CTest: asan and tsan (their test presets set the
# sanitizers' options, so that `ctest --preset asan` is exactly this), and valgrind (the dev
# build, build/dev, so that valgrind sees the code as it ships and nothing is built twice:
# `ctest --preset valgrind --test-dir build/dev -T memcheck`). Every finding fails the run:
# sanitizers halt on the first error, valgrind exits with 1 on any error or leak (its options
# are in build/dev/DartConfiguration.tcl, written by tests/CMakeLists.txt).
#
# Valgrind runs each test executable once as a whole, not once per test case, which would
# start valgrind dozens of times (the memcheck label, tests/CMakeLists.txt). The
# allocation-failure sweep (alloc_failure_test) runs under ASan and TSan, whose heaps it
# forwards to, and not under valgrind: valgrind replaces malloc and free in every object of
# the process, the test executable's own definitions included, so the fault-injecting heap
# is never called (the test would only skip itself).
source "$(dirname "$0")/lib.sh"

modes=("$@")
[ ${#modes[@]} -ne 0 ] || modes=(all)
for mode in "${modes[@]}"; do
  case "$mode" in
    asan|tsan|valgrind|all) ;;
    *) echo "usage: bash scripts/check.sh [asan|tsan|valgrind|all]..." >&2; exit 2 ;;
  esac
done
bash scripts/setup.sh core
start=$SECONDS

# A sanitizer: its configure, build and test presets (the options live in the test preset).
run_sanitizer() {
  step "$1 (build/$1)"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

# Valgrind: the valgrind test preset under CTest's memcheck, as many tests at once as there
# are cores. CTest keeps valgrind's report of each test in a log of its own (empty when the
# test is clean, as valgrind runs with --quiet); those of a failed run are shown. CMake 3.25
# looks for the memcheck settings in the current directory unless --test-dir names the build.
run_valgrind() {
  local dir=build/dev log
  step "valgrind memcheck ($dir)"
  cmake --preset valgrind >/dev/null
  cmake --build --preset valgrind
  rm -f "$dir"/Testing/Temporary/MemoryChecker.*.log
  if ! ctest --preset valgrind --test-dir "$dir" -T memcheck -j"$(nproc)"; then
    for log in "$dir"/Testing/Temporary/MemoryChecker.*.log; do
      [ -s "$log" ] && { echo "== $log"; cat "$log"; }
    done
    fail "the suite under valgrind memcheck failed"
  fi
}

for mode in "${modes[@]}"; do
  case "$mode" in
    asan|tsan) run_sanitizer "$mode" ;;
    valgrind) run_valgrind ;;
    all) run_sanitizer asan; run_sanitizer tsan; run_valgrind ;;
  esac
done
say "${modes[*]}: clean in $((SECONDS - start)) s"
