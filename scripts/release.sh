#!/usr/bin/env bash
# Builds the release from a clean clone into dist/:
#
#   ostrevo-velunar-auth-session-<version>-linux-x86_64.tar.gz    shared library with its
#   ostrevo-velunar-auth-session-<version>-linux-aarch64.tar.gz   SONAME links, static archive,
#   ostrevo-velunar-auth-session-<version>-linux-i686.tar.gz      headers, CMake package,
#                                                                 pkg-config files, vlauth and
#                                                                 its manual page, licenses, the
#                                                                 inspector page
#   ostrevo-velunar-auth-session-<version>-windows-x86_64.zip     DLL, vlauth.exe, import
#                                                                 libraries for MinGW and for
#                                                                 Microsoft's linker, .def,
#                                                                 MinGW static archive, headers,
#                                                                 CMake package, licenses, the
#                                                                 inspector page
#   vlauth-inspector.html                                         the session inspector: one
#                                                                 offline page (also at the top
#                                                                 of every archive)
#   *.deb                                                         CPack's Debian packages
#   ostrevo-velunar-auth-session-<version>.tgz                    the npm package
#   ostrevo_velunar_auth_session-<version>.tar.gz, *.whl          the Python sdist and wheels
#                                                                 (manylinux x86-64 and
#                                                                 aarch64, win_amd64)
#   vlauth-sys-<version>.crate, vlauth-<version>.crate            the Rust crates
#   vlauth-<version>.jar, -sources.jar, -javadoc.jar, .pom        the JVM binding, as Maven
#                                                                 publishes it
#   ostrevo-velunar-auth-session-<version>-source.tar.gz          the commit's source tree
#   ostrevo-velunar-auth-session-<version>.spdx.json              SPDX 2.3 SBOM of all of them
#   SHA256SUMS                                                    checksums of everything above
#
# Reproducible: the same commit gives the same bytes wherever and whenever it is built. The
# time of every file is SOURCE_DATE_EPOCH (default: the commit's time), entries are sorted
# and owned by root, build paths are mapped out of the binaries (VLAUTH_REPRODUCIBLE).
# scripts/check-release.sh proves the archives with consumers and rebuilds some elsewhere.
#
#   bash scripts/release.sh [artifact...]   artifacts: linux-x86_64 linux-aarch64 linux-i686
#                                            windows-x86_64 inspector deb npm python crates
#                                            jvm source (default: all)
#
#   VLAUTH_DIST_DIR           where the artifacts go (default dist/)
#   VLAUTH_RELEASE_BUILD_DIR  where the builds go (default build/release-artifacts/)
#   VLAUTH_YYJSON_SOURCE_DIR  a copy of yyjson 0.12.0's sources (default: each build downloads
#                             the pinned release archive)
#
# The inspector page, the WebAssembly module and the npm package's prebuilt addons are taken
# from the folders where scripts/inspector.sh, scripts/wasm.sh and scripts/node-prebuilds.sh
# build them: after those (as in CI) they are not built again, and a run that starts here
# builds them. The Python, Rust and JVM packages are each built by its binding's own script
# (python.sh build, rust.sh crates, jvm.sh package).
source "$(dirname "$0")/lib.sh"

all=(linux-x86_64 linux-aarch64 linux-i686 windows-x86_64 inspector deb npm python crates jvm
  source)
artifacts=("$@")
[ "${#artifacts[@]}" -gt 0 ] || artifacts=("${all[@]}")
for a in "${artifacts[@]}"; do
  case " ${all[*]} " in *" $a "*) ;; *) echo "release.sh: unknown artifact '$a' (${all[*]})" >&2; exit 2 ;; esac
done

dist=${VLAUTH_DIST_DIR:-$root/dist}
builds=${VLAUTH_RELEASE_BUILD_DIR:-$root/build/release-artifacts}
mkdir -p "$dist" "$builds"
dist=$(cd "$dist" && pwd)
builds=$(cd "$builds" && pwd)

# What it needs first: on a new machine, git itself (for the commit's time) comes from here.
bash scripts/setup.sh core release python rust jvm

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    fail "not a git checkout: set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
# Nothing of this machine's locale, time zone or umask in any file.
export LC_ALL=C TZ=UTC
umask 022

commit=${VLAUTH_RELEASE_COMMIT:-$(git -C "$root" rev-parse HEAD 2>/dev/null)} ||
  fail "not a git checkout: set VLAUTH_RELEASE_COMMIT"
yyjson_args=(-DVLAUTH_YYJSON_FROM_SOURCE=ON)

# yyjson_sources: sets yyjson_dir to yyjson's sources as compiled: the copy named, or the one a
# build of this release fetched (a configure-only build fetches them when none has yet).
yyjson_dir=""
yyjson_sources() {
  [ -z "$yyjson_dir" ] || return 0
  if [ -n "${VLAUTH_YYJSON_SOURCE_DIR:-}" ]; then
    yyjson_dir=$(cd "$VLAUTH_YYJSON_SOURCE_DIR" && pwd)
    return 0
  fi
  yyjson_dir=$(find "$builds" -maxdepth 3 -type d -path '*/_deps/yyjson-src' | sort | head -n 1)
  if [ -z "$yyjson_dir" ]; then
    cmake -S "$root" -B "$builds/yyjson-fetch" -DVLAUTH_YYJSON_FROM_SOURCE=ON \
      -DVLAUTH_BUILD_TESTS=OFF -DVLAUTH_BUILD_TOOLS=OFF >"$builds/yyjson-fetch.log" 2>&1 ||
      { tail -n 20 "$builds/yyjson-fetch.log" >&2; fail "yyjson's sources could not be fetched"; }
    yyjson_dir=$builds/yyjson-fetch/_deps/yyjson-src
  fi
}

# build <dir> <toolchain or ""> <cmake option>...: a Release build without tests.
build() {
  local dir=$1 toolchain=$2
  shift 2
  local args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DVLAUTH_BUILD_TESTS=OFF -DVLAUTH_REPRODUCIBLE=ON
              "$@")
  [ -z "$toolchain" ] || args+=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchains/$toolchain.cmake")
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! { cmake -S "$root" -B "$dir" "${args[@]}" >"$dir.log" 2>&1 &&
         cmake --build "$dir" -j "$(nproc)" >>"$dir.log" 2>&1; }; then
    tail -n 40 "$dir.log" >&2
    fail "the build in $dir failed (log: $dir.log)"
  fi
}

# normalize <dir>: modes that do not depend on the umask, and one time for every file.
normalize() {
  chmod -R u+rwX,go+rX,go-w "$1"
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# inspector_page: builds the session inspector page once (scripts/inspector.sh), with the
# same yyjson as the archives; sets `page` to it.
page=""
inspector_page() {
  [ -z "$page" ] || return 0
  say "the session inspector page"
  bash scripts/inspector.sh build >"$builds/inspector.log" 2>&1 ||
    { tail -n 40 "$builds/inspector.log" >&2; fail "the inspector page (log: $builds/inspector.log)"; }
  page=$root/build/inspector/vlauth-inspector.html
}

# tree_archive <platform> <toolchain>: both libraries of one platform installed into one
# tree (the static build first; the shared build's files, which both install, come last),
# the licenses at the top. The tree is the install prefix itself: every path in the CMake
# package and the pkg-config files is relative to it.
tree_args=(-DCMAKE_INSTALL_LIBDIR=lib)
tree_archive() {
  local platform=$1 toolchain=$2 base stage
  base=$name-$version-$platform
  stage=$builds/stage/$base
  say "$base: static build"
  build "$builds/$platform-static" "$toolchain" "${yyjson_args[@]}" "${tree_args[@]}" \
    -DBUILD_SHARED_LIBS=OFF -DVLAUTH_BUILD_TOOLS=OFF
  say "$base: shared build and the tool"
  build "$builds/$platform-shared" "$toolchain" "${yyjson_args[@]}" "${tree_args[@]}" \
    -DBUILD_SHARED_LIBS=ON
  rm -rf "$stage"
  mkdir -p "$stage"
  cmake --install "$builds/$platform-static" --prefix "$stage" >/dev/null
  cmake --install "$builds/$platform-shared" --prefix "$stage" >/dev/null
  cp LICENSE "$stage/LICENSE"
  inspector_page
  cp "$page" "$stage/vlauth-inspector.html"
  cp "$stage/share/doc/$name/LICENSE.yyjson" "$stage/LICENSE.yyjson"
  normalize "$stage"
}

tarball() {
  local base=$name-$version-$1
  (cd "$builds/stage" &&
    tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
        --format=gnu -cf - "$base") | gzip -9n >"$dist/$base.tar.gz"
  say "$base.tar.gz: $(stat -c %s "$dist/$base.tar.gz") bytes"
}

zipfile() {
  local base=$name-$version-$1
  rm -f "$dist/$base.zip"
  (cd "$builds/stage" && find "$base" -type f -o -type l | sort |
    zip -X -D -q -9 -@ "$dist/$base.zip")
  say "$base.zip: $(stat -c %s "$dist/$base.zip") bytes"
}

# make_artifact <artifact>: builds one artifact into dist/.
make_artifact() {
  case $1 in
    # On Linux the tool takes the C++ runtime from the system: linked in, it would need
    # glibc 2.36 (arc4random, _dl_find_object) instead of 2.34.
    linux-x86_64) tree_archive linux-x86_64 ""; tarball linux-x86_64 ;;
    linux-aarch64) tree_archive linux-aarch64 linux-arm64; tarball linux-aarch64 ;;
    linux-i686) tree_archive linux-i686 linux-i386; tarball linux-i686 ;;
    windows-x86_64)
      tree_archive windows-x86_64 windows-x86_64
      [ -f "$builds/stage/$name-$version-windows-x86_64/lib/$name.lib" ] ||
        fail "no import library for Microsoft's linker (is llvm-dlltool installed?)"
      zipfile windows-x86_64 ;;
    inspector)
      inspector_page
      cp "$page" "$dist/vlauth-inspector.html"
      touch -d "@$SOURCE_DATE_EPOCH" "$dist/vlauth-inspector.html"
      say "vlauth-inspector.html: $(stat -c %s "$dist/vlauth-inspector.html") bytes" ;;
    deb)
      # Debian's packages link Debian's yyjson, as a package of the distribution would.
      say "Debian packages"
      build "$builds/deb" "" -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr
      rm -rf "$builds/deb-packages"
      cpack --config "$builds/deb/CPackConfig.cmake" -B "$builds/deb-packages" \
        >"$builds/deb-packages.log" 2>&1 || { cat "$builds/deb-packages.log" >&2; fail "cpack"; }
      rm -f "$dist"/*.deb
      cp "$builds/deb-packages"/*.deb "$dist/"
      for f in "$builds/deb-packages"/*.deb; do say "$(basename "$f"): $(stat -c %s "$f") bytes"; done ;;
    npm)
      say "npm package: dependencies, the WebAssembly module, the prebuilt addons"
      [ -d bindings/node/node_modules ] || (cd bindings/node && npm ci --no-audit --no-fund --silent)
      bash scripts/wasm.sh build >/dev/null
      bash scripts/node-prebuilds.sh >/dev/null
      rm -f "$dist/$name-$version.tgz"
      (cd bindings/node && npm pack --silent --pack-destination "$dist" >/dev/null)
      [ -f "$dist/$name-$version.tgz" ] || fail "npm pack made no $name-$version.tgz"
      say "$name-$version.tgz: $(stat -c %s "$dist/$name-$version.tgz") bytes" ;;
    python)
      bash scripts/python.sh build
      rm -f "$dist"/*.whl "$dist/${name//-/_}-$version.tar.gz"
      cp build/python/dist/* "$dist/" ;;
    crates)
      bash scripts/rust.sh crates
      cp "build/rust/target/package/vlauth-sys-$version.crate" \
        "build/rust/target/package/vlauth-$version.crate" "$dist/" ;;
    jvm)
      bash scripts/jvm.sh package
      cp "bindings/jvm/target/vlauth-$version.jar" "bindings/jvm/target/vlauth-$version-sources.jar" \
        "bindings/jvm/target/vlauth-$version-javadoc.jar" "$dist/"
      cp bindings/jvm/pom.xml "$dist/vlauth-$version.pom" ;;
    source)
      git -C "$root" archive --format=tar --prefix="$name-$version/" "$commit" |
        gzip -9n >"$dist/$name-$version-source.tar.gz"
      say "$name-$version-source.tar.gz: $(stat -c %s "$dist/$name-$version-source.tar.gz") bytes" ;;
  esac
}

# The page that every archive holds is built first; then the compiled artifacts, two at a
# time (much of a build is serial: configuring, linking, yyjson's one large source), each
# into its own log, shown when it ends; the npm package last, from what is built already.
case " ${artifacts[*]} " in
  *" linux-"*|*" windows-"*|*" inspector "*) inspector_page ;;
esac
compiled=()
for artifact in "${artifacts[@]}"; do
  case $artifact in inspector|npm|source) ;; *) compiled+=("$artifact") ;; esac
done
[ "${#compiled[@]}" -eq 0 ] || at_once 2 make_artifact "$builds/logs" "${compiled[@]}"
for artifact in "${artifacts[@]}"; do
  case $artifact in
    inspector|npm|source) make_artifact "$artifact" ;;
  esac
done

# The SBOM and the checksums cover what dist/ holds.
say "SBOM and SHA256SUMS"
rm -f "$dist/SHA256SUMS" "$dist/$name-$version.spdx.json"
yyjson_sources
node scripts/release-sbom.mjs --dist "$dist" --name "$name" --version "$version" \
  --yyjson "$yyjson_dir" --yyjson-version "$yyjson_version" --yyjson-archive "$yyjson_archive" \
  --yyjson-sha256 "$yyjson_sha256" --commit "$commit" >"$dist/$name-$version.spdx.json"
(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort |
  xargs -d '\n' sha256sum >SHA256SUMS)
cat "$dist/SHA256SUMS"
