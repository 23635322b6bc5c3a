#!/usr/bin/env bash
# Prepares Debian 12's own arm64 OpenJDK 17 runtime (openjdk-17-jre-headless) in DIR for this
# x86-64 machine to run under qemu-user, and writes DIR/java, which runs it. Safe to run
# again: once DIR is prepared and its java works, it does nothing (remove DIR to take
# Debian's newer packages).
#
#   bash scripts/debian-arm64-java.sh DIR
#   DIR/java -XshowSettings:properties -version 2>&1 | grep os.arch     # os.arch = aarch64
#
# Needs qemu-user and the aarch64 cross runtime in /usr/aarch64-linux-gnu, whose glibc,
# libgcc and libstdc++ the JVM uses: it installs them first (bash scripts/setup.sh arm64).
# The packages are fetched and unpacked into DIR/unpacked by debian_arm64 (scripts/lib.sh).
# Besides the runtime, only zlib: the rest of what it links to serves the modules a
# headless test leaves alone, and is left out: fonts (FreeType, HarfBuzz), JPEG and colour
# management (java.desktop), ALSA (javax.sound), PC/SC (javax.smartcardio). The CA
# certificates (lib/security/cacerts, from ca-certificates-java) are left out too.
#
# DIR/java passes its arguments, working directory and environment through. It runs the
# JVM with:
#   - LD_LIBRARY_PATH = the unpacked library folders, then the caller's;
#   - -Djdk.lang.Process.launchMechanism=FORK, before the caller's arguments: the default
#     starts each child process through lib/jspawnhelper, an arm64 program the host's kernel
#     cannot run (without binfmt_misc), while a forked child executes its program itself.
#     A child that is to be this JVM again must be started as DIR/java.
# The JVM finds its home (java.home) from its own path, which qemu gives it. DIR may be
# moved: nothing in it names its own path.
#
# The JVM needs no other option under qemu (threads, signals, stack overflows and every
# collector work); it takes 1 s for -version, 2 to 3 s for a small program. For short runs
# such as tests, -XX:TieredStopAtLevel=1 (no C2 compiler) with -XX:+UseSerialGC saves about
# a third; -Xint starts fastest and then crawls. Debian's class data archive
# (lib/server/classes.jsa, -Xshare:auto) saves another half second.
set -euo pipefail

[ "$#" -eq 1 ] && [ -n "$1" ] || { echo "usage: bash scripts/debian-arm64-java.sh DIR" >&2; exit 2; }
mkdir -p -- "$1" || { echo "debian-arm64-java.sh: cannot create $1" >&2; exit 1; }
dir=$(cd -- "$1" && pwd)
source "$(dirname "$0")/lib.sh"

ready() { "$dir/java" -version >/dev/null 2>&1; }

make_java() {
  [ -x "$tree/usr/lib/jvm/java-17-openjdk-arm64/bin/java" ] ||
    fail "the packages hold no usr/lib/jvm/java-17-openjdk-arm64/bin/java"
  cat >"$dir/java.new" <<'WRAPPER'
#!/bin/sh
# Debian 12's arm64 OpenJDK 17 under qemu-user: made by scripts/debian-arm64-java.sh,
# whose header tells what this does.
here=$(dirname "$(readlink -f "$0")")
LD_LIBRARY_PATH=$here/unpacked/usr/lib/aarch64-linux-gnu:$here/unpacked/lib/aarch64-linux-gnu${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LD_LIBRARY_PATH
exec qemu-aarch64 -L /usr/aarch64-linux-gnu "$here/unpacked/usr/lib/jvm/java-17-openjdk-arm64/bin/java" \
  -Djdk.lang.Process.launchMechanism=FORK "$@"
WRAPPER
  chmod +x "$dir/java.new"
  mv "$dir/java.new" "$dir/java"

  local settings arch
  settings=$("$dir/java" -XshowSettings:properties -version 2>&1) ||
    { printf '%s\n' "$settings" | tail -n 20 >&2; fail "$dir/java does not start"; }
  arch=$(sed -n 's/^ *os\.arch = //p' <<<"$settings")
  [ "$arch" = aarch64 ] || fail "$dir/java runs on '$arch', not aarch64"
  made="OpenJDK $(sed -n 's/^ *java\.version = //p' <<<"$settings"), Debian $(awk \
    '$1 == "openjdk-17-jre-headless" {print $2}' "$apt/versions")"
}

debian_arm64 "$dir" ready make_java openjdk-17-jre-headless zlib1g
