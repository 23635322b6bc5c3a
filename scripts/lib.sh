# Shared by the scripts: sourced, never run. After `source scripts/lib.sh` the working
# directory is the repository's root and these are defined:
#
#   root                    the repository's root, absolute
#   name, version           the project's name and version, read from CMake's project()
#   yyjson_version, yyjson_archive, yyjson_sha256
#                           yyjson's pin, read from cmake/YyjsonDependency.cmake
#   yyjson_sources DIR      sets yyjson to a directory of yyjson's pinned sources: the copy
#                           VLAUTH_YYJSON_SOURCE_DIR names, or the pinned archive downloaded
#                           into DIR (once) and checked by its SHA-256
#   say TEXT / fail TEXT    a line on standard output / a message on standard error and exit 1,
#                           both prefixed with the running script's name
#   step TEXT               a heading for a longer stage
#   glibc_needed FILE       the highest GLIBC_ symbol version an ELF file needs, e.g. 2.17
#   glibc_at_most FILE FLOOR   fails unless FILE needs no glibc above FLOOR
#   windows_imports FILE    the DLLs a PE file imports, lower case, sorted, one a line
#   windows_exports FILE    the names a PE file exports, sorted, one a line
#   windows_system_only FILE   fails unless FILE imports only Windows' own DLLs
#                           (tests/abi/windows-system-dlls.txt)
#   loads_from PROGRAM DIR  fails unless PROGRAM loads the library from under DIR
#   consumers PLATFORM KIND TREE OUT [-DVAR=VALUE...]
#                           tests/consumers' C and C++ hosts, configured with its presets
#                           (tests/consumers/CMakePresets.json) and built in OUT through
#                           find_package() against the installed TREE alone, then run:
#                           PLATFORM linux, or windows (MinGW, run under Wine: wine_start
#                           first); KIND shared (on Linux each must load the library from
#                           under TREE; on Windows the DLL is put beside them) or static (each
#                           must need no shared library of the project). The options go to
#                           CMake (VLAUTH_CONSUMER_TARGET, say)
#   node_suite NAME         the test files of one run of the npm package's suite, one a line
#                           (bindings/node/test/suites.json; paths relative to bindings/node)
#   wine_start / wine_stop  a throwaway, headless Wine prefix (WINEPREFIX exported), and its end
#   wine PROGRAM [ARG...]   runs a Windows program in that prefix ($wine64 is the binary)
#   claim_dir DIR           takes DIR (absolute) for the running script, which may then empty
#                           and refill it: fails unless DIR is empty or holds the DIR/.lock
#                           claim_dir leaves there, then holds that lock (file descriptor 9)
#                           until the script ends
#   debian_arm64 DIR READY MAKE PACKAGE...
#                           Debian 12's arm64 builds of the PACKAGEs in DIR (absolute), for
#                           qemu-aarch64 to run with the cross runtime's glibc, once: when
#                           DIR/.stamp is there and the command READY succeeds, it says so
#                           and returns. Else it installs qemu-user and that runtime (setup.sh
#                           arm64), downloads the packages, unpacks them into $tree
#                           (DIR/unpacked) and runs MAKE, which writes what runs them into DIR
#                           and sets `made` to one line telling what it made; the stamp keeps
#                           that line and the packages' versions ($apt/versions, "name
#                           version" lines, while MAKE runs). DIR is claimed (claim_dir).

set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
_script=$(basename "$0")
name=$(sed -n 's/^project(\([A-Za-z0-9-]*\) VERSION .*/\1/p' CMakeLists.txt)
version=$(sed -n 's/^project([A-Za-z0-9-]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

say() { printf '== %s: %s\n' "$_script" "$*"; }
fail() { printf '%s: FAILED: %s\n' "$_script" "$*" >&2; exit 1; }
step() { printf '\n== %s: %s\n' "$_script" "$*"; }

[ -n "$name" ] && [ -n "$version" ] || fail "no project(<name> VERSION <x.y.z>) in CMakeLists.txt"
_pin() { sed -n "s/^set($1 \"\{0,1\}\([^\")]*\)\"\{0,1\})\$/\1/p" cmake/YyjsonDependency.cmake; }
yyjson_version=$(_pin VLAUTH_YYJSON_PINNED_VERSION)
yyjson_sha256=$(_pin VLAUTH_YYJSON_ARCHIVE_SHA256)
yyjson_archive=$(_pin VLAUTH_YYJSON_ARCHIVE_URL)
yyjson_archive=${yyjson_archive//'${VLAUTH_YYJSON_PINNED_VERSION}'/$yyjson_version}
[ -n "$yyjson_version" ] && [ -n "$yyjson_sha256" ] && [ -n "$yyjson_archive" ] ||
  fail "cannot read yyjson's pin from cmake/YyjsonDependency.cmake"

yyjson_sources() {
  if [ -n "${VLAUTH_YYJSON_SOURCE_DIR:-}" ]; then
    [ -f "$VLAUTH_YYJSON_SOURCE_DIR/src/yyjson.c" ] ||
      fail "VLAUTH_YYJSON_SOURCE_DIR: no src/yyjson.c under $VLAUTH_YYJSON_SOURCE_DIR"
    yyjson=$VLAUTH_YYJSON_SOURCE_DIR
    return
  fi
  local archive=$1/yyjson-$yyjson_version.tar.gz
  yyjson=$1/yyjson-$yyjson_version
  if [ ! -f "$yyjson/src/yyjson.c" ]; then
    mkdir -p "$1"
    curl -fsSL --connect-timeout 30 -o "$archive" "$yyjson_archive" ||
      fail "cannot download $yyjson_archive: name a copy of yyjson $yyjson_version's sources with VLAUTH_YYJSON_SOURCE_DIR=<dir>"
    echo "$yyjson_sha256  $archive" | sha256sum -c --quiet - || fail "$archive: wrong SHA-256"
    rm -rf "$yyjson" && mkdir -p "$yyjson"
    tar -xzf "$archive" -C "$yyjson" --strip-components=1
  fi
}

glibc_needed() {
  readelf -W --version-info "$1" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' |
    sort -u -V | tail -n 1
}

glibc_at_most() {
  local file=$1 floor=$2 highest
  highest=$(glibc_needed "$file")
  [ -n "$highest" ] || fail "$file: no glibc symbol version read"
  printf '%s\n%s\n' "$highest" "$floor" | sort -C -V ||
    fail "$file needs GLIBC_$highest, above GLIBC_$floor"
}

windows_imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort
}

windows_exports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    awk 'NF && !/Table/ {print $NF}' | sort
}

windows_system_only() {
  local file=$1 dll pattern ok
  local -a allowed
  mapfile -t allowed < <(grep -v '^#' "$root/tests/abi/windows-system-dlls.txt")
  for dll in $(windows_imports "$file"); do
    ok=0
    for pattern in "${allowed[@]}"; do
      # shellcheck disable=SC2053  # the pattern is a glob on purpose
      [[ $dll == $pattern ]] && { ok=1; break; }
    done
    [ "$ok" -eq 1 ] || fail "$file imports $dll, which is not part of Windows"
  done
}

loads_from() {
  local program=$1 dir=$2 loaded
  loaded=$(ldd "$program" | awk -v lib="lib$name.so.1" '$1 == lib {print $3}')
  case "$loaded" in
    "$dir"/*) ;;
    *) fail "$(basename "$program") loads '${loaded:-nothing}', not the library under $dir" ;;
  esac
}

consumers() {
  local platform=$1 kind=$2 tree=$3 out=$4 preset=consumers program
  shift 4
  local -a package=("-DCMAKE_PREFIX_PATH=$tree")
  if [ "$platform" = windows ]; then
    # The toolchain file confines find_package() to the MinGW sysroot; the package's own
    # directory is named instead, which find_package() reads as it would from a prefix.
    preset=consumers-windows
    package=("-D${name}_DIR=$tree/lib/cmake/$name")
  fi
  { cmake -S "$root/tests/consumers" --preset "$preset" -B "$out" "${package[@]}" "$@" &&
    cmake --build "$out"; } >"$out.log" 2>&1 ||
    { cat "$out.log" >&2; fail "$platform $kind: the find_package() consumers of $tree do not build"; }
  [ "$platform/$kind" != windows/shared ] || cp "$tree/bin/$name.dll" "$out/"
  for program in c_consumer cpp_consumer; do
    case $platform/$kind in
      linux/shared) loads_from "$out/$program" "$tree" ;;
      linux/static)
        if ldd "$out/$program" | grep -q "lib$name"; then
          fail "$platform: the static find_package() $program loads the shared library"
        fi ;;
      windows/static)
        if windows_imports "$out/$program.exe" | grep -qx "$name.dll"; then
          fail "$platform: the static find_package() $program imports the DLL"
        fi ;;
    esac
    if [ "$platform" = windows ]; then
      (cd "$out" && wine "./$program.exe" >"$program.out" 2>"$program.err") ||
        { cat "$out/$program.out" "$out/$program.err" >&2; fail "$platform $kind: find_package() $program under Wine"; }
      cat "$out/$program.out"
    else
      "$out/$program" || fail "$platform $kind: find_package() $program"
    fi
  done
}

node_suite() {
  node -e 'const s = require(process.argv[1])[process.argv[2]];
    if (!Array.isArray(s)) { console.error(`no suite ${process.argv[2]}`); process.exit(1); }
    console.log(s.join("\n"));' "$root/bindings/node/test/suites.json" "$1"
}

wine64=/usr/lib/wine/wine64
wineserver_bin=/usr/lib/wine/wineserver
wine_start() {
  [ -x "$wine64" ] || wine64=$(command -v wine64 || command -v wine) || fail "no wine64 (bash scripts/setup.sh windows)"
  [ -x "$wineserver_bin" ] || wineserver_bin=$(command -v wineserver) || fail "no wineserver"
  WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/vlauth-wine.XXXXXX")
  # Headless, without the Mono and Gecko installers, quiet.
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
  "$wine64" wineboot --init >/dev/null 2>&1 || true
  "$wineserver_bin" -w >/dev/null 2>&1 || true
}
wine() { "$wine64" "$@"; }
wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  "$wineserver_bin" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  unset WINEPREFIX
}

claim_dir() {
  [ -e "$1/.lock" ] || [ -z "$(ls -A "$1")" ] ||
    fail "$1 is not empty and was not made by this script; name an empty or new folder"
  exec 9>>"$1/.lock"
  flock 9
}

# The packages are the arm64 builds apt resolves from the suites (bookworm, bookworm-updates,
# bookworm-security) of the Debian mirror this machine already uses, in a private apt state
# under DIR: signatures checked as always, the system's apt configuration untouched, the state
# removed afterwards. Works as root and as any user who may write DIR.
debian_arm64() {
  local dir=$1 ready=$2 make=$3 suite=bookworm sysroot=/usr/aarch64-linux-gnu
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg started=$SECONDS
  local stamp=$1/.stamp format repo deb link
  local -a packages=("${@:4}") repos opts
  bash "$root/scripts/setup.sh" arm64
  command -v qemu-aarch64 >/dev/null && [ -e "$sysroot/lib/ld-linux-aarch64.so.1" ] ||
    fail "no qemu-aarch64 or no aarch64 runtime in $sysroot (bash scripts/setup.sh arm64)"
  { command -v apt-get && command -v dpkg-deb; } >/dev/null || fail "needs apt-get and dpkg-deb (Debian)"
  [ -r "$keyring" ] || fail "no $keyring (the debian-archive-keyring package)"

  claim_dir "$dir"
  if [ -s "$stamp" ] && "$ready"; then
    say "$dir is ready ($(head -n 1 "$stamp"))"
    return
  fi

  tree=$dir/unpacked apt=$dir/.apt made=
  find "$dir" -mindepth 1 -maxdepth 1 ! -name .lock -exec rm -rf {} +
  trap 'rm -rf "$apt"' EXIT
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs" "$apt/none" "$tree"
  : >"$apt/status"

  # The mirror's suites of Debian 12 this machine uses, main only: "URI SUITE", once each. A
  # suite is named in the sources (RELEASE) or, once apt has fetched its Release file, by it
  # (CODENAME, for sources that say "oldstable"); --no-release-info lists the sources' targets
  # even when apt's lists were cleaned away.
  # shellcheck disable=SC2016  # apt's fields, not the shell's
  format='$(TARGET_OF) $(IDENTIFIER) $(COMPONENT) $(REPO_URI) $(RELEASE) $(CODENAME)'
  mapfile -t repos < <({ apt-get indextargets --format "$format"
    apt-get indextargets --no-release-info --format "$format"; } |
    awk -v s="$suite" '
      function ours(r) { return r == s || r == s "-updates" || r == s "-security" }
      $1 == "deb" && $2 == "Packages" && $3 == "main" {
        r = ours($5) ? $5 : ours($6) ? $6 : ""
        if (r != "" && !seen[$4 " " r]++) print $4 " " r
      }')
  [ "${#repos[@]}" -gt 0 ] || fail "this machine's apt sources name no Debian $suite mirror (main)"
  for repo in "${repos[@]}"; do
    echo "deb [signed-by=$keyring] ${repo% *} ${repo#* } main"
  done >"$apt/sources.list"

  # A private state, for arm64 alone: its own sources, lists, cache and an empty dpkg status,
  # no pinning of the system's. Downloads run as the calling user (no _apt sandbox, which may
  # not write into DIR).
  opts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=$apt/none"
    -o "Dir::Etc::preferences=$apt/none/preferences" -o "Dir::Etc::preferencesparts=$apt/none"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status"
    -o "Dir::Cache=$apt/cache" -o "APT::Architecture=arm64" -o "APT::Architectures=arm64"
    -o "APT::Sandbox::User=$(id -un)")
  apt-get "${opts[@]}" -qq update || fail "apt-get update of the private arm64 state failed (sources: ${repos[*]})"
  (cd "$apt/debs" && apt-get "${opts[@]}" -qq download "${packages[@]}") ||
    fail "apt-get download of the arm64 packages failed"

  for deb in "$apt"/debs/*.deb; do
    dpkg-deb -x "$deb" "$tree" || fail "cannot unpack $(basename "$deb")"
    # shellcheck disable=SC2016  # dpkg's fields, not the shell's
    dpkg-deb --showformat='${Package} ${Version}\n' -W "$deb"
  done >"$apt/versions"

  # Absolute symbolic links (into /etc, say) point into the tree.
  while IFS= read -r link; do
    ln -sfn --relative "$tree$(readlink "$link")" "$link"
  done < <(find "$tree" -type l -lname '/*')

  "$make"
  [ -n "$made" ] || fail "$make told nothing of what it made"
  { echo "$made"; cat "$apt/versions"; } >"$stamp"
  rm -rf "$apt"
  say "prepared $dir: $made for arm64, $(du -sm "$dir" | cut -f1) MB, in $((SECONDS - started)) s"
}
