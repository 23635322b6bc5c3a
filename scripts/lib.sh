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
#   windows_system_only FILE   fails unless FILE imports only Windows' own DLLs
#                           (tests/abi/windows-system-dlls.txt)
#   loads_from PROGRAM DIR  fails unless PROGRAM loads the library from under DIR
#   at_once JOBS FUNCTION LOGDIR ITEM...
#                           runs `FUNCTION ITEM` for each item, JOBS at a time, each in a
#                           subshell writing to LOGDIR/ITEM.log; shows each one's "== " lines
#                           (and CTest's summary) when it ends, the tail of a failed one's log,
#                           and fails naming the items that failed
#   node_suite NAME         the test files of one run of the npm package's suite, one a line
#                           (bindings/node/test/suites.json; paths relative to bindings/node)
#   wine_start / wine_stop  a throwaway, headless Wine prefix (WINEPREFIX exported), and its end
#   wine PROGRAM [ARG...]   runs a Windows program in that prefix ($wine64 is the binary)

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
    curl -fsSL -o "$archive" "$yyjson_archive" ||
      fail "cannot download $yyjson_archive (without network, set VLAUTH_YYJSON_SOURCE_DIR)"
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

at_once() {
  local jobs=$1 function=$2 logdir=$3 item
  local -a failed=() running=() still=()
  shift 3
  mkdir -p "$logdir"
  # Each job leaves its exit status in <item>.status beside its log, whichever way it ends.
  _at_once_finish() {
    local done_one=0 waited
    while [ "$done_one" -eq 0 ]; do
      waited=0
      wait -n 2>/dev/null || waited=$?
      still=()
      for item in "${running[@]}"; do
        if [ ! -f "$logdir/$item.status" ]; then still+=("$item"); continue; fi
        done_one=1
        if [ "$(cat "$logdir/$item.status")" = 0 ]; then
          grep -E '^== |tests passed|Total Test time' "$logdir/$item.log" || true
        else
          tail -n 80 "$logdir/$item.log" >&2
          failed+=("$item")
        fi
      done
      running=("${still[@]}")
      # No job left to wait for, yet none told how it ended: each of them failed.
      if [ "$done_one" -eq 0 ] && [ "$waited" -eq 127 ]; then
        failed+=("${running[@]}")
        running=()
        return
      fi
    done
  }
  for item in "$@"; do
    say "$item: started (log: $logdir/$item.log)"
    rm -f "$logdir/$item.status"
    ( trap 'echo $? >"$logdir/$item.status"' EXIT; "$function" "$item" ) >"$logdir/$item.log" 2>&1 &
    running+=("$item")
    [ "${#running[@]}" -lt "$jobs" ] || _at_once_finish
  done
  while [ "${#running[@]}" -gt 0 ]; do _at_once_finish; done
  [ "${#failed[@]}" -eq 0 ] || fail "${failed[*]}"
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
