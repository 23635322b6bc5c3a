#!/usr/bin/env bash
# Installs what the cross builds of scripts/cross.sh need, from Debian packages, for the
# targets named (default: all of them). Safe to run again: it only installs what is
# missing. GoogleTest's sources (/usr/src/googletest) come with googletest, which
# scripts/setup.sh installs; yyjson is compiled from source for every target.
#
#   bash scripts/setup-cross.sh [windows|i386|arm64|s390x]...
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

packages=()
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(windows i386 arm64 s390x)
for target in "${targets[@]}"; do
  case "$target" in
    windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64) ;;
    i386) packages+=(g++-i686-linux-gnu) ;;
    arm64) packages+=(g++-aarch64-linux-gnu qemu-user) ;;
    s390x) packages+=(g++-s390x-linux-gnu qemu-user) ;;
    *) echo "setup-cross.sh: unknown target '$target'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  # Each package once, in the order first named.
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
  echo "setup-cross.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locale tests of a big-endian target read a locale archive in its byte order: one of
# their own in the cross sysroot, where qemu-user looks first (localedef alone, the
# system's own locales untouched).
for target in "${targets[@]}"; do
  if [ "$target" = s390x ]; then
    archive=/usr/s390x-linux-gnu/usr/lib/locale/locale-archive
    if [ ! -s "$archive" ]; then
      mkdir -p "$(dirname "$archive")"
      localedef --big-endian --prefix=/usr/s390x-linux-gnu -i en_US -f ISO-8859-1 \
        en_US.ISO-8859-1 2>/dev/null || true
      [ -s "$archive" ] || echo "setup-cross.sh: no big-endian locale; s390x skips the locale tests"
    fi
  fi
done
