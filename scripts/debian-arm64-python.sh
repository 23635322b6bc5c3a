#!/usr/bin/env bash
# Prepares Debian 12's own arm64 CPython 3.11 in DIR for this x86-64 machine to run under
# qemu-user, and writes DIR/python3, which runs it. Safe to run again: once DIR is prepared
# and its python3 works, it does nothing (remove DIR to take Debian's newer packages).
#
#   bash scripts/debian-arm64-python.sh DIR
#   DIR/python3 -c 'import ctypes, json, platform; print(platform.machine())'    # aarch64
#
# Needs qemu-user and the aarch64 cross runtime in /usr/aarch64-linux-gnu, whose glibc the
# interpreter uses: it installs them first (bash scripts/setup.sh arm64). Works as root and as any user who may write
# DIR; the system's apt configuration is untouched.
#
# The packages are Debian 12's arm64 builds, as apt resolves them from the suites (bookworm,
# bookworm-updates, bookworm-security) of the Debian mirror this machine already uses, in a
# private apt state under DIR: signatures checked as always, the state removed afterwards.
# They are unpacked with dpkg-deb into DIR/unpacked, and the standard library compiled once,
# so that each run need not compile what it imports (PYTHONDONTWRITEBYTECODE is common in CI).
#
# DIR/python3 passes its arguments, working directory and environment through. It runs the
# interpreter with:
#   - sys.executable = DIR/python3 (qemu's argv[0]), so that a subprocess of sys.executable
#     runs under qemu too, and the interpreter finds its standard library from there
#     (DIR/lib/python3.11) without PYTHONHOME, which its subprocesses would inherit;
#   - LD_LIBRARY_PATH = the unpacked library folders, then the caller's;
#   - -s, which leaves out the user's site-packages (the host Python's, built for x86-64);
#   - no PYTHONHOME, which could only be meant for a host Python.
# DIR may be moved: nothing in it names its own path.
set -euo pipefail

[ "$#" -eq 1 ] && [ -n "$1" ] || { echo "usage: bash scripts/debian-arm64-python.sh DIR" >&2; exit 2; }
mkdir -p -- "$1" || { echo "debian-arm64-python.sh: cannot create $1" >&2; exit 1; }
dir=$(cd -- "$1" && pwd)
source "$(dirname "$0")/lib.sh"

suite=bookworm
sysroot=/usr/aarch64-linux-gnu
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
# python3.11-minimal, its libpython3.11-* and the pure-Python parts of the standard library
# that Debian packages apart (distutils, lib2to3); then the libraries the interpreter and its
# extension modules link to, which the cross runtime (glibc, libgcc, libstdc++) lacks: the
# interpreter itself (expat, zlib), ctypes (libffi), hashlib and ssl (OpenSSL), bz2, lzma,
# sqlite3, uuid, crypt, readline and curses. Left out: dbm.ndbm (Berkeley DB; dbm falls back
# to dbm.dumb) and nis (libnsl2, which brings Kerberos).
packages=(python3.11-minimal libpython3.11-minimal libpython3.11-stdlib
  python3-distutils python3-lib2to3
  libexpat1 zlib1g libffi8 libssl3 libbz2-1.0 liblzma5 libsqlite3-0 libuuid1 libcrypt1
  libreadline8 libncursesw6 libtinfo6)

bash scripts/setup.sh arm64
command -v qemu-aarch64 >/dev/null && [ -e "$sysroot/lib/ld-linux-aarch64.so.1" ] ||
  fail "no qemu-aarch64 or no aarch64 runtime in $sysroot (bash scripts/setup.sh arm64)"
{ command -v apt-get && command -v dpkg-deb; } >/dev/null || fail "needs apt-get and dpkg-deb (Debian)"
[ -r "$keyring" ] || fail "no $keyring (the debian-archive-keyring package)"

# DIR is this script's when empty or when it holds the lock file this script leaves there;
# only then does it remove anything in it, and only what it made itself.
lock=$dir/.lock
[ -e "$lock" ] || [ -z "$(ls -A "$dir")" ] ||
  fail "$dir is not empty and was not made by this script; name an empty or new folder"
exec 9>>"$lock"
flock 9

tree=$dir/unpacked
stamp=$dir/.stamp
ready() { [ -s "$stamp" ] && "$dir/python3" -c 'import ctypes, json' >/dev/null 2>&1; }
if ready; then
  say "$dir/python3 is ready ($(head -n 1 "$stamp"))"
  exit 0
fi

started=$SECONDS
apt=$dir/.apt
rm -rf "$stamp" "${dir:?}/python3" "${dir:?}/lib" "$tree" "$apt"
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

# Absolute symbolic links (sitecustomize.py -> /etc/python3.11/...) point into the tree.
while IFS= read -r link; do
  ln -sfn --relative "$tree$(readlink "$link")" "$link"
done < <(find "$tree" -type l -lname '/*')

# The interpreter, started as DIR/python3, looks for its library in DIR/lib/python3.11.
[ -x "$tree/usr/bin/python3.11" ] && [ -f "$tree/usr/lib/python3.11/os.py" ] ||
  fail "the packages hold no usr/bin/python3.11 with its library"
mkdir -p "$dir/lib"
ln -s ../unpacked/usr/lib/python3.11 "$dir/lib/python3.11"

cat >"$dir/python3.new" <<'EOF'
#!/bin/sh
# Debian 12's arm64 CPython 3.11 under qemu-user: made by scripts/debian-arm64-python.sh,
# whose header tells what this does.
here=$(dirname "$(readlink -f "$0")")
LD_LIBRARY_PATH=$here/unpacked/usr/lib/aarch64-linux-gnu:$here/unpacked/lib/aarch64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LD_LIBRARY_PATH
unset PYTHONHOME
exec qemu-aarch64 -L /usr/aarch64-linux-gnu -0 "$here/python3" "$here/unpacked/usr/bin/python3.11" -s "$@"
EOF
chmod +x "$dir/python3.new"
mv "$dir/python3.new" "$dir/python3"

# On all cores when multiprocessing can (it needs a writable /dev/shm), else in one process.
"$dir/python3" -m compileall -q -j 0 "$dir/lib/python3.11" >/dev/null 2>&1 ||
  "$dir/python3" -m compileall -q "$dir/lib/python3.11" >"$apt/compileall.log" 2>&1 ||
  { tail -n 20 "$apt/compileall.log" >&2; fail "compiling the standard library failed"; }

machine=$("$dir/python3" -c '
import bz2, ctypes, decimal, email, hashlib, json, lzma, sqlite3, ssl, threading, unittest, zipfile
import platform
ctypes.CDLL(None)
print(platform.machine(), platform.python_version())') ||
  fail "$dir/python3 cannot import the standard library's modules"
[ "${machine%% *}" = aarch64 ] || fail "$dir/python3 runs on '${machine%% *}', not aarch64"

{ echo "Python ${machine#* }, Debian $(awk '$1 == "python3.11-minimal" {print $2}' "$apt/versions")"
  cat "$apt/versions"; } >"$stamp"
rm -rf "$apt"
say "prepared $dir/python3: $(head -n 1 "$stamp") for arm64, $(du -sm "$dir" | cut -f1) MB, in $((SECONDS - started)) s"
