#!/usr/bin/env bash
# Cross-builds the library, its tool and its whole test suite for another target, and runs
# the suite there: under Wine for Windows, under qemu-user or the target's own loader for
# other CPUs. Each target is a CMake preset of its name (a toolchain file of
# cmake/toolchains/, yyjson compiled from source, GoogleTest from Debian's sources), built in
# build/<target>; the suite runs through the toolchain's emulator. Installs what it needs
# first (bash scripts/setup.sh <target>). Exits non-zero on any failure.
#
#   bash scripts/cross.sh <target>...        targets: windows i386 arm64 s390x, or all
#
# yyjson's sources are the pinned download, or the copy named by VLAUTH_YYJSON_SOURCE_DIR.
source "$(dirname "$0")/lib.sh"

all=(windows i386 arm64 s390x)
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || { echo "usage: bash scripts/cross.sh <${all[*]}|all>..." >&2; exit 2; }
[ "${targets[0]}" = all ] && targets=("${all[@]}")
for target in "${targets[@]}"; do
  case " ${all[*]} " in *" $target "*) ;; *) echo "cross.sh: unknown target '$target'" >&2; exit 2 ;; esac
done

bash scripts/setup.sh core "${targets[@]}"

# run_target <target>: configure, build and test one target; all it prints goes to
# build/<target>.log.
run_target() {
  local target=$1 dir=build/$1 started=$SECONDS status=0
  echo "== $target: configure and build ($dir)"
  cmake --preset "$target" && cmake --build --preset "$target" ||
    { echo "cross.sh: the $target build failed"; return 1; }
  echo "== $target: the test suite"
  [ "$target" != windows ] || wine_start
  ctest --preset "$target" || status=$?
  [ "$target" != windows ] || wine_stop
  [ "$status" -eq 0 ] || return 1
  echo "== $target: passed in $((SECONDS - started)) s"
}

# Two targets at once: much of a cross build is serial (configuring, linking, one large
# source, an emulator starting each test), so two keep the cores busier than one. A target's
# log is shown whole when it ends: the tail of a failed build, the test report otherwise.
mkdir -p build
jobs=2
declare -A target_of
failed=()
# finish_one: waits for the next target to end and shows how it went.
finish_one() {
  local pid status=0 target
  wait -n -p pid || status=$?
  target=${target_of[$pid]}
  if [ "$status" -eq 0 ]; then
    grep -E '^== |tests passed|Total Test time' "build/$target.log"
  else
    tail -n 80 "build/$target.log" >&2
    failed+=("$target")
  fi
}
running=0
for target in "${targets[@]}"; do
  say "$target: started (log: build/$target.log)"
  ( run_target "$target" ) >"build/$target.log" 2>&1 &
  target_of[$!]=$target
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then finish_one; running=$((running - 1)); fi
done
while [ "$running" -gt 0 ]; do finish_one; running=$((running - 1)); done
[ "${#failed[@]}" -eq 0 ] || fail "${failed[*]}"
say "passed: ${targets[*]}"
