#!/usr/bin/env bash
# Proves that the installed package is usable on its own:
#   0. configuring without yyjson stops with a message that names scripts/setup.sh and
#      -DVLAUTH_YYJSON_FROM_SOURCE=ON;
#   1. configures and builds the release preset (into build/release, or the directory given);
#   2. installs it into a temporary prefix and checks the files, the SONAME links and the tool;
#   3. builds and runs hosts against the installed files only: a C and a C++ consumer through
#      find_package(), another C consumer through pkg-config, and checks that the version
#      file turns a request for 2.0 away;
#   4. builds the Debian packages with CPack (kept in <build>/packages), checks their
#      Depends and contents, and builds the find_package() consumer against their contents;
#   5. the same for the static library (the static preset, in build/static or the second
#      directory given): installed, then consumers through find_package() and through
#      pkg-config --static, each a program that stands alone.
# Installs what it needs first (scripts/setup.sh).
# Usage: scripts/check-install.sh [build-dir [static-build-dir]]
source "$(dirname "$0")/lib.sh"
build=${1:-build/release}
static_build=${2:-build/static}
work=$(mktemp -d "${TMPDIR:-/tmp}/vlauth-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

# run_from DIR PROGRAM [ARG...]: runs PROGRAM after checking that the library it loads
# lies under DIR.
run_from() {
  local dir=$1 program=$2
  shift 2
  loads_from "$program" "$dir"
  "$program" "$@"
}

bash scripts/setup.sh core

say "configuring without yyjson: a message that names both ways out"
if cmake --preset no-yyjson -B "$work/no-yyjson" >"$work/no-yyjson.log" 2>&1; then
  fail "configuring without yyjson succeeded"
fi
tr -s ' \n' ' ' <"$work/no-yyjson.log" | grep -q 'bash scripts/setup.sh.*-DVLAUTH_YYJSON_FROM_SOURCE=ON' ||
  { cat "$work/no-yyjson.log" >&2; fail "configuring without yyjson does not name setup.sh and the option"; }

say "building the release preset in $build"
cmake --preset release -B "$build" >"$work/build.log" 2>&1 &&
  cmake --build "$build" -j "$(nproc)" >>"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; fail "the release build"; }

prefix=$work/prefix
say "installing into a temporary prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(find "$prefix" -name "lib$name.so.$version")
[ -n "$lib" ] || fail "lib$name.so.$version is not installed"
libdir=$(dirname "$lib")
[ "$(readlink "$libdir/lib$name.so.1")" = "lib$name.so.$version" ] || fail "no .so.1 link"
[ "$(readlink "$libdir/lib$name.so")" = "lib$name.so.1" ] || fail "no .so link"
readelf -d "$lib" | grep -q "SONAME.*\[lib$name.so.1\]" || fail "wrong SONAME"
for f in include/vlauth.h include/vlauth.hpp bin/vlauth; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -f "$libdir/pkgconfig/$name.pc" ] || fail "the pkg-config file is not installed"
[ -f "$libdir/cmake/$name/$name-config-version.cmake" ] || fail "no CMake version file"
run_from "$prefix" "$prefix/bin/vlauth" selftest

say "consumers through find_package()"
consumers linux shared "$prefix" "$work/cmake-consumer"
if cmake -S tests/consumers --preset consumers -B "$work/wrong-major" -DCMAKE_PREFIX_PATH="$prefix" \
    -DVLAUTH_WANTED_VERSION=2.0 >/dev/null 2>&1; then
  fail "find_package() accepted the 1.x package for a request of 2.0"
fi

say "consumer through pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
[ "$(pkg-config --modversion "$name")" = "$version" ] || fail "pkg-config reports another version"
# Word splitting of the flags is intended.
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror tests/consumers/consumer.c $(pkg-config --cflags "$name") \
  $(pkg-config --libs "$name") -Wl,-rpath,"$(pkg-config --variable=libdir "$name")" \
  -o "$work/pc_consumer"
run_from "$prefix" "$work/pc_consumer"

say "Debian packages"
packages=$build/packages
rm -rf "$packages"
cpack --config "$build/CPackConfig.cmake" -B "$packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb() { find "$packages" -maxdepth 1 -name "$1_*.deb" | head -n 1; }
# expect <package> <Depends entry as an extended regular expression>...
expect() {
  local file depends entry
  file=$(deb "$1") && [ -n "$file" ] || fail "no package $1"
  depends=$(dpkg-deb -f "$file" Depends)
  shift
  for entry in "$@"; do
    grep -Eq "(^|, )$entry(,|$)" <<<"$depends" || fail "$(basename "$file"): Depends '$depends' lacks $entry"
  done
  printf '  %s\n    Depends: %s\n' "$(basename "$file")" "$depends"
}
runtime=lib$name$(sed -n 's/^#define VLAUTH_ABI_VERSION \([0-9]*\)$/\1/p' include/vlauth.h)
expect "$runtime" 'libyyjson0 \(>= 0\.12\.0\)' 'libc6 \(>= [0-9.]+\)'
expect "lib$name-dev" "$runtime \(= ${version//./\\.}-1\)" 'libyyjson-dev \(>= 0\.12\.0\)'
expect "$name-tools" "$runtime \(= ${version//./\\.}-1\)" 'libc6 \(>= [0-9.]+\)' 'libstdc\+\+6 \(>= [0-9.]+\)'
dpkg-deb -I "$(deb "$runtime")" shlibs | grep -q "^lib$name 1 $runtime " ||
  fail "$runtime has no shlibs entry"
[ "$(dpkg-deb -f "$(deb "$runtime")" Depends | grep -o libyyjson0 | wc -l)" -eq 1 ] ||
  fail "$runtime names libyyjson0 more than once"

debroot=$work/root
for file in "$packages"/*.deb; do dpkg-deb -x "$file" "$debroot"; done
for f in "lib$name.so.1" "lib$name.so" vlauth.h vlauth.hpp "$name.pc" "$name-config.cmake" vlauth \
  vlauth.1 LICENSE; do
  [ -n "$(find "$debroot/usr" -name "$f")" ] || fail "$f is in no package"
done
run_from "$debroot/usr" "$debroot/usr/bin/vlauth" version
say "consumers through find_package() against the packages' contents"
consumers linux shared "$debroot/usr" "$work/deb-consumer"

say "the static library"
cmake --preset static -B "$static_build" >"$work/static.log" 2>&1 &&
  cmake --build "$static_build" -j "$(nproc)" >>"$work/static.log" 2>&1 ||
  { cat "$work/static.log" >&2; fail "the static build"; }
static_prefix=$work/static-prefix
cmake --install "$static_build" --prefix "$static_prefix" >/dev/null
archive=$(find "$static_prefix" -name "lib$name.a")
[ -n "$archive" ] || fail "lib$name.a is not installed"
[ -z "$(find "$static_prefix" -name "lib$name.so*")" ] || fail "a shared object beside the archive"
# run_alone PROGRAM: runs PROGRAM after checking that it loads no copy of the library.
run_alone() {
  if ldd "$1" | grep -q "lib$name"; then fail "$(basename "$1") loads the shared library"; fi
  "$1"
}
consumers linux static "$static_prefix" "$work/static-consumer"
static_pc=$(dirname "$archive")/pkgconfig
grep -q '^Requires.private: yyjson' "$static_pc/$name.pc" || fail "the .pc file lacks yyjson"
# shellcheck disable=SC2046
PKG_CONFIG_PATH="$static_pc" cc -std=c99 -Wall -Wextra -Werror tests/consumers/consumer.c \
  $(PKG_CONFIG_PATH="$static_pc" pkg-config --cflags --static "$name") \
  $(PKG_CONFIG_PATH="$static_pc" pkg-config --libs --static "$name") -o "$work/pc_static_consumer"
run_alone "$work/pc_static_consumer"

say "all checks passed; packages in $packages"
