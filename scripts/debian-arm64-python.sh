#!/usr/bin/env bash
# Prepares Debian 12's own arm64 CPython 3.11 in DIR for this x86-64 machine to run under
# qemu-user, and writes DIR/python3, which runs it. Safe to run again: once DIR is prepared
# and its python3 works, it does nothing (remove DIR to take Debian's newer packages).
#
#   bash scripts/debian-arm64-python.sh DIR
#   DIR/python3 -c 'import ctypes, json, platform; print(platform.machine())'    # aarch64
#
# Needs qemu-user and the aarch64 cross runtime in /usr/aarch64-linux-gnu, whose glibc the
# interpreter uses: it installs them first (bash scripts/setup.sh arm64). The packages are
# fetched and unpacked into DIR/unpacked by debian_arm64 (scripts/lib.sh), and the standard
# library compiled once, so that each run need not compile what it imports
# (PYTHONDONTWRITEBYTECODE is common in CI).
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

ready() { "$dir/python3" -c 'import ctypes, json' >/dev/null 2>&1; }

make_python() {
  # The interpreter, started as DIR/python3, looks for its library in DIR/lib/python3.11.
  [ -x "$tree/usr/bin/python3.11" ] && [ -f "$tree/usr/lib/python3.11/os.py" ] ||
    fail "the packages hold no usr/bin/python3.11 with its library"
  mkdir -p "$dir/lib"
  ln -s ../unpacked/usr/lib/python3.11 "$dir/lib/python3.11"

  cat >"$dir/python3.new" <<'WRAPPER'
#!/bin/sh
# Debian 12's arm64 CPython 3.11 under qemu-user: made by scripts/debian-arm64-python.sh,
# whose header tells what this does.
here=$(dirname "$(readlink -f "$0")")
LD_LIBRARY_PATH=$here/unpacked/usr/lib/aarch64-linux-gnu:$here/unpacked/lib/aarch64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LD_LIBRARY_PATH
unset PYTHONHOME
exec qemu-aarch64 -L /usr/aarch64-linux-gnu -0 "$here/python3" "$here/unpacked/usr/bin/python3.11" -s "$@"
WRAPPER
  chmod +x "$dir/python3.new"
  mv "$dir/python3.new" "$dir/python3"

  # On all cores when multiprocessing can (it needs a writable /dev/shm), else in one process.
  "$dir/python3" -m compileall -q -j 0 "$dir/lib/python3.11" >/dev/null 2>&1 ||
    "$dir/python3" -m compileall -q "$dir/lib/python3.11" >"$apt/compileall.log" 2>&1 ||
    { tail -n 20 "$apt/compileall.log" >&2; fail "compiling the standard library failed"; }

  local machine
  machine=$("$dir/python3" -c '
import bz2, ctypes, decimal, email, hashlib, json, lzma, sqlite3, ssl, threading, unittest, zipfile
import platform
ctypes.CDLL(None)
print(platform.machine(), platform.python_version())') ||
    fail "$dir/python3 cannot import the standard library's modules"
  [ "${machine%% *}" = aarch64 ] || fail "$dir/python3 runs on '${machine%% *}', not aarch64"
  made="Python ${machine#* }, Debian $(awk '$1 == "python3.11-minimal" {print $2}' "$apt/versions")"
}

debian_arm64 "$dir" ready make_python "${packages[@]}"
