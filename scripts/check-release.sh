#!/usr/bin/env bash
# Proves the release in dist/ (scripts/release.sh), each archive by consumers that have
# nothing but the unpacked archive: no build tree, no installed copy of the library, and
# yyjson's CMake package and pkg-config file out of their reach.
#
#   1. SHA256SUMS holds for every file, and the SBOM names every artifact with its checksum;
#   2. each archive holds what it must, the licenses and the inspector page (the same as the
#      release's vlauth-inspector.html) included; the Linux libraries need no
#      glibc symbol version above GLIBC_2.17;
#   3. linux-x86_64: C and C++ consumers through find_package() (the shared library and the
#      static archive) and through pkg-config (both again), and the tool;
#      linux-aarch64: consumers cross-compiled through pkg-config, run under qemu-aarch64;
#      linux-i686: the same, run by the target's own loader;
#      windows-x86_64: MinGW consumers configured with find_package() from the unpacked zip
#      (the DLL and the static archive) and the tool, run under Wine; a consumer built in
#      Microsoft's ABI by clang and linked by lld-link against the zip's .lib, under Wine
#      (tests/release/msvc_consumer.sh); the Windows Python wheel's DLL, run by the zip's
#      vlauth.exe under Wine (no Windows CPython is at hand);
#   4. the Debian packages' Depends, the npm tarball's licenses;
#   5. what the registries would check (npm publish --dry-run; Maven Central's rules for the
#      jar, sources, javadoc and pom, tests/release/maven_central.py; twine and cargo's are
#      run by scripts/python.sh and scripts/rust.sh), then each package's install commands
#      in a new environment (tests/release/install.sh);
#   6. with --rebuild, instead of the above: the release built a second time from a copy of
#      the source tree elsewhere (`make release` there), with another yyjson path, build
#      directory and umask, must give the same SHA256SUMS: every file byte for byte.
#
#   bash scripts/check-release.sh [--rebuild] [dist-dir]      (make check-release, make
#                                                              release-rebuild: after make release)
source "$(dirname "$0")/lib.sh"

rebuild=0
if [ "${1:-}" = --rebuild ]; then rebuild=1; shift; fi
[ -f "${1:-dist}/SHA256SUMS" ] ||
  { echo "check-release.sh: no release in ${1:-dist}/: make release first" >&2; exit 2; }
dist=$(cd "${1:-dist}" && pwd)
GLIBC_FLOOR=2.17
# What the README says the tool needs (the C start-up code of glibc 2.34 and later).
TOOL_GLIBC_FLOOR=2.34

work=$(mktemp -d "${TMPDIR:-/tmp}/vlauth-release-check.XXXXXX")
cleanup() {
  wine_stop
  rm -rf "$work"
}
trap cleanup EXIT

bash scripts/setup.sh core release

# ---- 6. the same bytes from another build ----------------------------------------------------
rebuild_elsewhere() {
  # What this release holds, built again.
  artifacts=()
  for a in linux-x86_64 linux-aarch64 linux-i686 windows-x86_64; do
    [ ! -f "$dist/$name-$version-$a".* ] || artifacts+=("$a")
  done
  [ ! -f "$dist/vlauth-inspector.html" ] || artifacts+=(inspector)
  [ -z "$(find "$dist" -maxdepth 1 -name '*.deb' -print -quit)" ] || artifacts+=(deb)
  [ ! -f "$dist/$name-$version.tgz" ] || artifacts+=(npm)
  [ -z "$(find "$dist" -maxdepth 1 -name '*.whl' -print -quit)" ] || artifacts+=(python)
  [ ! -f "$dist/vlauth-$version.crate" ] || artifacts+=(crates)
  [ ! -f "$dist/vlauth-$version.jar" ] || artifacts+=(jvm)
  [ ! -f "$dist/$name-$version-source.tar.gz" ] || artifacts+=(source)
  say "rebuilding ${artifacts[*]} elsewhere"
  other=$work/elsewhere/source-tree
  mkdir -p "$other" "$work/elsewhere/yyjson"
  # The repository too: the source archive and the crates' records of it come from git.
  { git ls-files -co --exclude-standard -z; printf '.git\0'; } | tar --null -T - -cf - |
    tar -xf - -C "$other"

  # A named copy of yyjson's sources is copied to another path too.
  yyjson_src=""
  if [ -n "${VLAUTH_YYJSON_SOURCE_DIR:-}" ]; then
    cp -r "$VLAUTH_YYJSON_SOURCE_DIR" "$work/elsewhere/yyjson/yyjson-copy"
    yyjson_src=$work/elsewhere/yyjson/yyjson-copy
  fi
  epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
  (cd "$other" && umask 077 &&
    export SOURCE_DATE_EPOCH=$epoch VLAUTH_RELEASE_COMMIT=$(git -C "$root" rev-parse HEAD) \
      VLAUTH_YYJSON_SOURCE_DIR=$yyjson_src VLAUTH_DIST_DIR=$work/elsewhere/dist \
      VLAUTH_RELEASE_BUILD_DIR=$work/elsewhere/builds &&
    env -u MAKEFLAGS -u MAKELEVEL make -j "$(nproc)" "${artifacts[@]/#/release-}" &&
    bash scripts/release.sh sums) >"$work/elsewhere.log" 2>&1 ||
    { tail -n 40 "$work/elsewhere.log" >&2; fail "the second build"; }
  # Every file of the release, the SBOM and SHA256SUMS included, byte for byte.
  if ! diff -u "$dist/SHA256SUMS" "$work/elsewhere/dist/SHA256SUMS" >"$work/elsewhere.diff"; then
    cat "$work/elsewhere.diff" >&2
    fail "the second build gave other bytes (above: - here, + elsewhere)"
  fi
  sed 's/^/  the same twice: /' "$work/elsewhere/dist/SHA256SUMS"
}
if [ "$rebuild" -eq 1 ]; then
  rebuild_elsewhere
  say "passed"
  exit 0
fi

# check_inspector <page>: the session inspector, the release's own copy, with the policy
# that forbids it every connection.
check_inspector() {
  local page=$1
  [ -f "$page" ] || fail "no $page"
  grep -q "connect-src 'none'" "$page" || fail "$page: no Content-Security-Policy forbidding connections"
  if [ -f "$dist/vlauth-inspector.html" ]; then
    cmp -s "$page" "$dist/vlauth-inspector.html" || fail "$page is not the release's vlauth-inspector.html"
  fi
}

# ---- 1. checksums and the SBOM ---------------------------------------------------------------
say "SHA256SUMS and the SBOM"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "a checksum in SHA256SUMS does not hold"
for f in "$dist"/*; do
  [ "$(basename "$f")" = SHA256SUMS ] && continue
  grep -q "  $(basename "$f")\$" "$dist/SHA256SUMS" || fail "$(basename "$f") is not in SHA256SUMS"
done
node scripts/check-release-sbom.mjs "$dist/$name-$version.spdx.json" "$dist/SHA256SUMS" \
  "$yyjson_version" "$yyjson_sha256" ||
  fail "the SBOM"
[ ! -f "$dist/vlauth-inspector.html" ] || check_inspector "$dist/vlauth-inspector.html"

# ---- 2. contents, licenses, the glibc floor --------------------------------------------------
unpack() {
  local platform=$1 dir=$work/unpacked/$1
  mkdir -p "$dir"
  case $platform in
    windows-*) unzip -q "$dist/$name-$version-$platform.zip" -d "$dir" ;;
    *) tar -xzf "$dist/$name-$version-$platform.tar.gz" -C "$dir" ;;
  esac
  echo "$dir/$name-$version-$platform"
}

# expect_files <tree> <path>...
expect_files() {
  local tree=$1 f
  shift
  for f in "$@"; do
    [ -e "$tree/$f" ] || fail "$(basename "$tree") lacks $f"
  done
}

check_licenses() {
  local tree=$1
  expect_files "$tree" LICENSE LICENSE.yyjson
  grep -q '^MIT License' "$tree/LICENSE" || fail "$(basename "$tree")/LICENSE is not the MIT license"
  grep -q 'YaoYuan' "$tree/LICENSE.yyjson" && grep -q 'MIT License' "$tree/LICENSE.yyjson" ||
    fail "$(basename "$tree")/LICENSE.yyjson is not yyjson's license"
}

linux_tree() {
  local platform=$1 tree highest tool_glibc
  tree=$(unpack "$platform")
  check_licenses "$tree"
  check_inspector "$tree/vlauth-inspector.html"
  expect_files "$tree" include/vlauth.h include/vlauth.hpp bin/vlauth share/man/man1/vlauth.1 \
    share/bash-completion/completions/vlauth \
    "lib/lib$name.so.$version" "lib/lib$name.a" "lib/pkgconfig/$name.pc" "lib/pkgconfig/$name-static.pc" \
    "lib/cmake/$name/$name-config.cmake" "lib/cmake/$name/$name-config-version.cmake" \
    "lib/cmake/$name/$name-shared-targets.cmake" "lib/cmake/$name/$name-static-targets.cmake"
  [ "$(readlink "$tree/lib/lib$name.so.1")" = "lib$name.so.$version" ] || fail "$platform: no .so.1 link"
  [ "$(readlink "$tree/lib/lib$name.so")" = "lib$name.so.1" ] || fail "$platform: no .so link"
  readelf -d "$tree/lib/lib$name.so.$version" | grep -q "SONAME.*\[lib$name.so.1\]" ||
    fail "$platform: wrong SONAME"
  glibc_at_most "$tree/lib/lib$name.so.$version" "$GLIBC_FLOOR"
  highest=$(glibc_needed "$tree/lib/lib$name.so.$version")
  glibc_at_most "$tree/bin/vlauth" "$TOOL_GLIBC_FLOOR"
  tool_glibc=$(glibc_needed "$tree/bin/vlauth")
  echo "  $platform: the library needs GLIBC_$highest at most, the tool GLIBC_$tool_glibc" >&2
  echo "$tree"
}

# ---- 3. consumers ----------------------------------------------------------------------------
consumer_flags=(-std=c99 -Wall -Wextra -Werror)

# pkg_config <tree> <args...>: pkg-config that sees the archive's files and nothing else.
pkg_config() {
  local tree=$1
  shift
  PKG_CONFIG_LIBDIR="$tree/lib/pkgconfig" PKG_CONFIG_PATH="" pkg-config "$@"
}

# pkg_config_consumers <platform> <tree> <cc> <c++> <runner...>: the C consumer through the
# shared library's .pc file, the C++ consumer through the static archive's, both run.
pkg_config_consumers() {
  local platform=$1 tree=$2 cc=$3 cxx=$4 out
  shift 4
  out=$work/$platform-pkg-config
  mkdir -p "$out"
  [ "$(pkg_config "$tree" --modversion "$name")" = "$version" ] || fail "$platform: pkg-config version"
  # shellcheck disable=SC2046  # the flags are meant to be split
  "$cc" "${consumer_flags[@]}" tests/consumers/consumer.c $(pkg_config "$tree" --cflags --libs "$name") \
    -Wl,-rpath,"$(pkg_config "$tree" --variable=libdir "$name")" -o "$out/c_consumer"
  # shellcheck disable=SC2046
  "$cxx" -std=c++17 -Wall -Wextra -Werror tests/consumers/cpp_consumer.cpp \
    $(pkg_config "$tree" --cflags --libs --static "$name-static") -o "$out/cpp_consumer_static"
  if readelf -d "$out/cpp_consumer_static" | grep -q "NEEDED.*lib$name"; then
    fail "$platform: the static consumer needs the shared library"
  fi
  readelf -d "$out/c_consumer" | grep -q "NEEDED.*\[lib$name.so.1\]" ||
    fail "$platform: the pkg-config consumer does not need lib$name.so.1"
  "$@" "$out/c_consumer" || fail "$platform: the pkg-config consumer (shared)"
  "$@" "$out/cpp_consumer_static" || fail "$platform: the pkg-config consumer (static)"
  "$@" "$tree/bin/vlauth" selftest >/dev/null || fail "$platform: vlauth selftest"
  echo "  $platform: pkg-config consumers (shared and static) and the tool ran"
}

# The find_package() consumers (lib.sh) of an archive: yyjson's CMake package out of reach,
# as the archive carries yyjson compiled in.
no_yyjson=-DCMAKE_DISABLE_FIND_PACKAGE_yyjson=ON

if [ -f "$dist/$name-$version-linux-x86_64.tar.gz" ]; then
  say "linux-x86_64"
  tree=$(linux_tree linux-x86_64)
  consumers linux shared "$tree" "$work/x86_64-cmake" "$no_yyjson"
  consumers linux static "$tree" "$work/x86_64-cmake-static" "$no_yyjson" \
    -DVLAUTH_CONSUMER_TARGET=vlauth::vlauth_static
  echo "  linux-x86_64: find_package() consumers (shared and static) ran"
  pkg_config_consumers linux-x86_64 "$tree" cc c++ env
  loads_from "$work/linux-x86_64-pkg-config/c_consumer" "$tree"
  loads_from "$tree/bin/vlauth" "$tree"
fi

if [ -f "$dist/$name-$version-linux-aarch64.tar.gz" ]; then
  say "linux-aarch64 (consumers under qemu-aarch64)"
  tree=$(linux_tree linux-aarch64)
  pkg_config_consumers linux-aarch64 "$tree" aarch64-linux-gnu-gcc aarch64-linux-gnu-g++ \
    qemu-aarch64 -L /usr/aarch64-linux-gnu
fi

if [ -f "$dist/$name-$version-linux-i686.tar.gz" ]; then
  say "linux-i686 (consumers run by the target's loader)"
  tree=$(linux_tree linux-i686)
  pkg_config_consumers linux-i686 "$tree" i686-linux-gnu-gcc i686-linux-gnu-g++ \
    /usr/i686-linux-gnu/lib/ld-linux.so.2 --library-path /usr/i686-linux-gnu/lib
fi

if [ -f "$dist/$name-$version-windows-x86_64.zip" ]; then
  say "windows-x86_64 (consumers under Wine)"
  tree=$(unpack windows-x86_64)
  check_licenses "$tree"
  check_inspector "$tree/vlauth-inspector.html"
  expect_files "$tree" include/vlauth.h include/vlauth.hpp bin/vlauth.exe "bin/$name.dll" \
    "lib/lib$name.dll.a" "lib/$name.lib" "lib/$name.def" "lib/lib$name.a" \
    "lib/cmake/$name/$name-config.cmake" "lib/cmake/$name/$name-shared-targets.cmake" \
    "lib/cmake/$name/$name-static-targets.cmake"
  # Nothing but Windows' own DLLs and its C runtime: the GCC runtime is linked in.
  for file in "bin/$name.dll" bin/vlauth.exe; do
    imports=$(windows_imports "$tree/$file" | tr '\n' ' ')
    case $file in
      *.dll) [ "$imports" = "kernel32.dll msvcrt.dll " ] ;;
      *) [ "$imports" = "kernel32.dll msvcrt.dll $name.dll shell32.dll " ] ;;
    esac || fail "$file imports $imports"
  done
  wine_start
  consumers windows shared "$tree" "$work/windows-cmake-shared" "$no_yyjson"
  consumers windows static "$tree" "$work/windows-cmake-static" "$no_yyjson" \
    -DVLAUTH_CONSUMER_TARGET=vlauth::vlauth_static
  (cd "$tree/bin" && wine ./vlauth.exe selftest >"$work/vlauth-exe.out" 2>&1) ||
    { cat "$work/vlauth-exe.out" >&2; fail "windows-x86_64: vlauth.exe selftest under Wine"; }
  echo "  windows-x86_64: MinGW find_package() consumers (DLL and static archive) and vlauth.exe ran"
  # No Windows CPython here: the Python wheel's DLL is run by the archive's vlauth.exe.
  for wheel in "$dist"/*-py3-none-win_amd64.whl; do
    [ -f "$wheel" ] || continue
    mkdir -p "$work/wheel-dll"
    cp "$tree/bin/vlauth.exe" "$work/wheel-dll/"
    unzip -q -o -j "$wheel" "vlauth/$name.dll" -d "$work/wheel-dll"
    (cd "$work/wheel-dll" && wine ./vlauth.exe selftest >out.txt 2>&1) ||
      { cat "$work/wheel-dll/out.txt" >&2; fail "$(basename "$wheel"): its DLL under Wine"; }
    echo "  $(basename "$wheel"): its DLL passes vlauth.exe selftest under Wine"
  done
  say "windows-x86_64: a consumer in Microsoft's ABI, linked by lld-link against the .lib"
  VLAUTH_WINEPREFIX=$WINEPREFIX bash tests/release/msvc_consumer.sh "$tree" "$work/msvc"
fi

# ---- 4. the Debian packages and the npm tarball ----------------------------------------------
runtime_deb=$(find "$dist" -maxdepth 1 -name "lib${name}1_*.deb" | head -n 1)
if [ -n "$runtime_deb" ]; then
  say "Debian packages"
  depends=$(dpkg-deb -f "$runtime_deb" Depends)
  echo "  $(basename "$runtime_deb"): Depends: $depends"
  [ "$(grep -o 'libyyjson0' <<<"$depends" | wc -l)" -eq 1 ] || fail "libyyjson0 is not named once"
  grep -q 'libyyjson0 (>= 0.12.0)' <<<"$depends" || fail "no libyyjson0 (>= 0.12.0)"
  tools_deb=$(find "$dist" -maxdepth 1 -name "$name-tools_*.deb" | head -n 1)
  contents=$(dpkg-deb -c "$tools_deb")
  for f in ./usr/bin/vlauth ./usr/share/man/man1/vlauth.1 ./usr/share/bash-completion/completions/vlauth; do
    grep -q " $f\$" <<<"$contents" || fail "$(basename "$tools_deb") lacks $f"
  done
  dpkg-deb -c "$runtime_deb" | grep -q "/usr/share/doc/$name/LICENSE\$" ||
    fail "$(basename "$runtime_deb") lacks the license"
fi
if [ -f "$dist/$name-$version.tgz" ]; then
  say "npm tarball"
  contents=$(tar -tzf "$dist/$name-$version.tgz")
  for f in package/LICENSE package/LICENSE.yyjson package/prebuilds/win32-x64/node.napi.node \
    package/wasm/dist/vlauth.wasm; do
    grep -qx "$f" <<<"$contents" || fail "the npm tarball lacks $f"
  done
  [ "$(tar -xzOf "$dist/$name-$version.tgz" package/package.json | node -p 'JSON.parse(require("fs").readFileSync(0)).license')" = MIT ] ||
    fail "the npm package does not say MIT"
fi

# ---- 5. what the registries check; the install commands --------------------------------------
if [ -f "$dist/$name-$version.tgz" ]; then
  say "npm publish --dry-run"
  (cd "$work" && npm publish --dry-run "$dist/$name-$version.tgz" >"$work/npm-publish.log" 2>&1) ||
    { cat "$work/npm-publish.log" >&2; fail "npm publish --dry-run"; }
fi
if [ -f "$dist/vlauth-$version.pom" ]; then
  say "the JVM binding: what Maven Central requires of a publication"
  python3 tests/release/maven_central.py "$dist" "$version" ||
    fail "the JVM binding's jar, sources, javadoc and pom"
fi
if [ -f "$dist/vlauth-$version.pom" ] && [ -f "$dist/vlauth-$version.crate" ] &&
   [ -f "$dist/$name-$version.tgz" ] && [ -n "$(find "$dist" -maxdepth 1 -name '*.whl' -print -quit)" ]; then
  say "the install commands, each in a new environment with the release's files alone"
  bash tests/release/install.sh "$dist" "$work/install"
fi

say "passed"
