#!/usr/bin/env bash
# Cross-builds the library, its tool and its whole test suite for another target, and runs
# the suite there: under Wine for Windows, under qemu-user for other CPUs. Installs what it
# needs first (scripts/setup-cross.sh). Exits non-zero on any failure.
#
#   bash scripts/cross.sh <target>...        targets: windows i386 arm64 s390x, or all
#
# Each target builds in build/<target> with yyjson compiled from source (the copy in
# ../shared/third_party when there is one, else fetched from yyjson's repository) and
# GoogleTest compiled from Debian's sources.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(windows i386 arm64 s390x)
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || { echo "usage: scripts/cross.sh <${all[*]}|all>..." >&2; exit 2; }
[ "${targets[0]}" = all ] && targets=("${all[@]}")
for target in "${targets[@]}"; do
  case " ${all[*]} " in *" $target "*) ;; *) echo "cross.sh: unknown target '$target'" >&2; exit 2 ;; esac
done

bash scripts/setup-cross.sh "${targets[@]}"

yyjson_args=(-DVLAUTH_YYJSON_FROM_SOURCE=ON)
if [ -d ../shared/third_party/yyjson-0.12.0/src ]; then
  yyjson_args+=("-DFETCHCONTENT_SOURCE_DIR_YYJSON=$(cd ../shared/third_party/yyjson-0.12.0 && pwd)")
fi

run_target() {
  mkdir -p build
  local target=$1 dir=build/$1 toolchain started=$SECONDS
  case "$target" in
    windows) toolchain=cmake/toolchains/windows-x86_64.cmake ;;
    *) toolchain=cmake/toolchains/linux-$target.cmake ;;
  esac
  echo "==== $target: configure and build ($dir)"
  if ! { cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           "-DCMAKE_TOOLCHAIN_FILE=$toolchain" "${yyjson_args[@]}" >"$dir.log" 2>&1 &&
         cmake --build "$dir" -j "$(nproc)" >>"$dir.log" 2>&1; }; then
    tail -n 60 "$dir.log" >&2
    echo "cross.sh: the $target build failed (log: $dir.log)" >&2
    return 1
  fi
  echo "==== $target: the test suite"
  if [ "$target" = windows ]; then
    # A throwaway Wine prefix, headless, without the Mono and Gecko installers.
    local prefix
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/vlauth-wine.XXXXXX")
    WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY= \
      bash -c 'wine64=$(command -v /usr/lib/wine/wine64 wine64 wine | head -n 1)
               "$wine64" wineboot --init >/dev/null 2>&1
               status=0
               ctest --test-dir "$1" --output-on-failure --no-tests=error -j 2 || status=$?
               wineserver -k 2>/dev/null || /usr/lib/wine/wineserver -k 2>/dev/null || true
               exit $status' _ "$dir" || { rm -rf "$prefix"; return 1; }
    rm -rf "$prefix"
  else
    # `|| return`: set -e does not reach into a function called as `run_target ... ||`.
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j 2 || return 1
  fi
  echo "==== $target: passed in $((SECONDS - started)) s"
}

failed=()
for target in "${targets[@]}"; do
  run_target "$target" || failed+=("$target")
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "cross.sh: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "cross.sh: passed: ${targets[*]}"
