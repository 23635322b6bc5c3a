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
#   bash scripts/release.sh <artifact>...   artifacts: linux-x86_64 linux-aarch64 linux-i686
#                                            windows-x86_64 inspector deb npm python crates
#                                            jvm source; each one into dist/
#   bash scripts/release.sh sums            the SBOM and SHA256SUMS of what dist/ holds
#
# `make release` builds every artifact, each after what it takes (below), two at a time under
# -j2, then the sums.
#
#   VLAUTH_DIST_DIR           where the artifacts go (default dist/)
#   VLAUTH_RELEASE_BUILD_DIR  where the builds go (default build/release-artifacts/)
#   VLAUTH_YYJSON_SOURCE_DIR  a copy of yyjson 0.12.0's sources (default: each build downloads
#                             the pinned release archive)
#
# What is built by another task is taken from where that task leaves it: the inspector page
# (make inspector-build: build/inspector/), the WebAssembly module and the prebuilt addons the
# npm package holds (make wasm-build node-prebuilds), the Python, Rust and JVM packages, each
# built by its binding's own script (make python-build rust-crates jvm-package:
# build/python/dist/, build/rust/dist/, build/jvm/dist/).
source "$(dirname "$0")/lib.sh"

all=(linux-x86_64 linux-aarch64 linux-i686 windows-x86_64 inspector deb npm python crates jvm
  source sums)
artifacts=("$@")
[ "${#artifacts[@]}" -gt 0 ] ||
  { echo "usage: bash scripts/release.sh <${all[*]}>... (make release: all of them)" >&2; exit 2; }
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
    cmake --preset yyjson-sources -B "$builds/yyjson-fetch" >"$builds/yyjson-fetch.log" 2>&1 ||
      { tail -n 20 "$builds/yyjson-fetch.log" >&2; fail "yyjson's sources could not be fetched"; }
    yyjson_dir=$builds/yyjson-fetch/_deps/yyjson-src
  fi
}

# build <dir> <preset>: a new build of one of the release's presets (CMakePresets.json) in
# <dir>, which lies under the release's own build folder.
build() {
  local dir=$1 preset=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! { cmake --preset "$preset" -B "$dir" >"$dir.log" 2>&1 &&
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

# The session inspector page, as make inspector-build leaves it.
page=$root/build/inspector/vlauth-inspector.html
inspector_page() {
  [ -f "$page" ] || fail "no $page (make inspector-build makes it)"
}

# tree_archive <platform>: both libraries of one platform (the presets
# release-<platform>-static and -shared) installed into one tree (the static build first;
# the shared build's files, which both install, come last), the licenses at the top. The
# tree is the install prefix itself: every path in the CMake package and the pkg-config
# files is relative to it.
tree_archive() {
  local platform=$1 base stage
  base=$name-$version-$platform
  stage=$builds/stage/$base
  say "$base: static build"
  build "$builds/$platform-static" "release-$platform-static"
  say "$base: shared build and the tool"
  build "$builds/$platform-shared" "release-$platform-shared"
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
    linux-*) tree_archive "$1"; tarball "$1" ;;
    windows-x86_64)
      tree_archive windows-x86_64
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
      build "$builds/deb" release-deb
      rm -rf "$builds/deb-packages"
      cpack --config "$builds/deb/CPackConfig.cmake" -B "$builds/deb-packages" \
        >"$builds/deb-packages.log" 2>&1 || { cat "$builds/deb-packages.log" >&2; fail "cpack"; }
      rm -f "$dist"/*.deb
      cp "$builds/deb-packages"/*.deb "$dist/"
      for f in "$builds/deb-packages"/*.deb; do say "$(basename "$f"): $(stat -c %s "$f") bytes"; done ;;
    npm)
      say "npm package, with the WebAssembly module and the prebuilt addons"
      rm -f "$dist/$name-$version.tgz"
      (cd bindings/node && npm pack --silent --pack-destination "$dist" >/dev/null)
      [ -f "$dist/$name-$version.tgz" ] || fail "npm pack made no $name-$version.tgz"
      say "$name-$version.tgz: $(stat -c %s "$dist/$name-$version.tgz") bytes" ;;
    python)
      rm -f "$dist"/*.whl "$dist/${name//-/_}-$version.tar.gz"
      cp build/python/dist/* "$dist/" ;;
    crates) cp "build/rust/dist/vlauth-sys-$version.crate" "build/rust/dist/vlauth-$version.crate" "$dist/" ;;
    jvm)
      cp "build/jvm/dist/vlauth-$version.jar" "build/jvm/dist/vlauth-$version-sources.jar" \
        "build/jvm/dist/vlauth-$version-javadoc.jar" "build/jvm/dist/vlauth-$version.pom" "$dist/" ;;
    source)
      git -C "$root" archive --format=tar --prefix="$name-$version/" "$commit" |
        gzip -9n >"$dist/$name-$version-source.tar.gz"
      say "$name-$version-source.tar.gz: $(stat -c %s "$dist/$name-$version-source.tar.gz") bytes" ;;
    # The SBOM and the checksums cover what dist/ holds.
    sums)
      say "SBOM and SHA256SUMS"
      rm -f "$dist/SHA256SUMS" "$dist/$name-$version.spdx.json"
      yyjson_sources
      node scripts/release-sbom.mjs --dist "$dist" --name "$name" --version "$version" \
        --yyjson "$yyjson_dir" --yyjson-version "$yyjson_version" --yyjson-archive "$yyjson_archive" \
        --yyjson-sha256 "$yyjson_sha256" --commit "$commit" >"$dist/$name-$version.spdx.json"
      (cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort |
        xargs -d '\n' sha256sum >SHA256SUMS)
      cat "$dist/SHA256SUMS" ;;
  esac
}

for artifact in "${artifacts[@]}"; do make_artifact "$artifact"; done
