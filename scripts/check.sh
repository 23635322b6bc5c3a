#!/usr/bin/env bash
# "Clean" in one command: the whole test suite under AddressSanitizer with UBSan, under
# ThreadSanitizer (each in a build directory of its own), and under valgrind memcheck (on the dev build).
#
#   bash scripts/check.sh [asan|tsan|valgrind|all]...      (default: all)
#
# Each is a CMake preset: asan and tsan (their test presets set the sanitizers' options,
# so that `ctest --preset asan` is exactly this), and valgrind (the dev build, build/dev,
# so that valgrind sees the code as it ships). Every finding fails the run:
# sanitizers halt on the first error, valgrind exits with 1 on any error or leak.
#
# The allocation-failure sweep (alloc_failure_test) runs under ASan and TSan, whose
# heaps it forwards to. It does not run under valgrind: valgrind replaces malloc and
# free in every object of the process, the test executable's own definitions included,
# so the fault-injecting heap is never called (the test would only skip itself).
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

# Valgrind runs every test executable of the suite once as a whole (not once per test
# case, which would start valgrind hundreds of times), and every other test command
# whose program was built here exactly as CTest would run it; as many at once as there are
# cores. It runs the dev build itself (the valgrind preset is build/dev), so that valgrind
# sees the code as it ships and nothing is built twice.
run_valgrind() {
  local dir=build/dev
  step "valgrind memcheck ($dir)"
  cmake --preset valgrind >/dev/null
  cmake --build --preset valgrind
  ctest --test-dir "$dir" --show-only=json-v1 >"$dir/tests.json"
  local vg=(valgrind --quiet --error-exitcode=1 --leak-check=full
            --show-leak-kinds=definite,indirect,possible
            --errors-for-leak-kinds=definite,indirect,possible)
  local ran=0 running=0 n
  mkdir -p "$dir/valgrind"
  rm -f "$dir"/valgrind/*.log "$dir"/valgrind/*.failed
  while IFS=$'\t' read -r workdir cmd; do
    [ -n "$cmd" ] || continue
    ran=$((ran + 1))
    echo "-- valgrind: ${cmd//$'\x1f'/ }"
    local argv
    IFS=$'\x1f' read -r -a argv <<<"$cmd"
    n=$ran
    (cd "$workdir" && "${vg[@]}" "${argv[@]}") >"$dir/valgrind/$n.log" 2>&1 ||
      touch "$dir/valgrind/$n.failed" &
    running=$((running + 1))
    if [ "$running" -ge "$(nproc)" ]; then wait -n || true; running=$((running - 1)); fi
  done < <(python3 - "$PWD/$dir" <<'EOF'
import json, os, sys
build = sys.argv[1]
with open(os.path.join(build, "tests.json")) as f:
    listing = json.load(f)
seen = set()
for test in listing["tests"]:
    cmd = test.get("command") or []
    if not cmd or not os.path.realpath(cmd[0]).startswith(os.path.realpath(build) + "/"):
        continue  # not a program of this build (a CMake script, a shell)
    if os.path.basename(cmd[0]) == "alloc_failure_test":
        continue  # see the note at the top of check.sh
    if any(a.startswith("--gtest_filter") for a in cmd):
        cmd = cmd[:1]  # the whole executable, once
    key = tuple(cmd)
    if key in seen:
        continue
    seen.add(key)
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    print(props.get("WORKING_DIRECTORY", build) + "\t" + "\x1f".join(cmd))
EOF
)
  wait || true
  local failed=0 f
  for f in "$dir"/valgrind/*.failed; do
    [ -e "$f" ] || continue
    failed=$((failed + 1))
    cat "${f%.failed}.log"
  done
  echo "valgrind: $ran programs, $failed failed"
  [ "$ran" -gt 0 ] && [ "$failed" -eq 0 ]
}

for mode in "${modes[@]}"; do
  case "$mode" in
    asan|tsan) run_sanitizer "$mode" ;;
    valgrind) run_valgrind ;;
    all) run_sanitizer asan; run_sanitizer tsan; run_valgrind ;;
  esac
done
say "${modes[*]}: clean in $((SECONDS - start)) s"
