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

run_target() {
  local target=$1 dir=build/$1 started=$SECONDS status=0
  mkdir -p build
  say "$target: configure and build ($dir)"
  if ! { cmake --preset "$target" >"$dir.log" 2>&1 &&
         cmake --build --preset "$target" >>"$dir.log" 2>&1; }; then
    tail -n 60 "$dir.log" >&2
    echo "cross.sh: the $target build failed (log: $dir.log)" >&2
    return 1
  fi
  say "$target: the test suite"
  [ "$target" != windows ] || wine_start
  ctest --preset "$target" || status=$?
  [ "$target" != windows ] || wine_stop
  [ "$status" -eq 0 ] || return 1
  say "$target: passed in $((SECONDS - started)) s"
}

failed=()
for target in "${targets[@]}"; do
  run_target "$target" || failed+=("$target")
done
[ "${#failed[@]}" -eq 0 ] || fail "${failed[*]}"
say "passed: ${targets[*]}"
