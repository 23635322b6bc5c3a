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
# The targets named run one after another; `make -j2 cross` runs them two at a time.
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

# run_target <target>: configure, build and test one target.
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

for target in "${targets[@]}"; do run_target "$target"; done
say "passed: ${targets[*]}"
