#!/usr/bin/env bash
# Installs what the project's commands need, from Debian packages, by named groups. Safe to
# run again: it installs only what is missing, and does nothing at all (no root needed) when
# nothing is.
#
#   bash scripts/setup.sh [group...]        (default: core)
#
#   core      the library, its tool, the tests, sanitizers, valgrind, fuzzers, benchmarks:
#             compilers, CMake, Ninja, GoogleTest, Google Benchmark, yyjson 0.12, a Latin-1
#             locale for the locale tests, Node.js for the files made from the data model
#   windows   MinGW-w64 (posix threads) and Wine, for the Windows cross build
#   i386      the i686 cross compiler
#   arm64     the aarch64 cross compiler and qemu-user
#   s390x     the s390x cross compiler, qemu-user and a big-endian locale archive
#   cross     the four above
#   node      Node.js and npm (any Node.js already on PATH is kept), for the npm package
#   wasm      Emscripten, CMake and Ninja, Chromium (browser tests) and Node.js
#   release   what the release and its checks add: LLVM's dlltool, lld and clang-cl, zip
#   python    Debian's CPython with venv (its wheels are installed there too), compilers and
#             CMake for the wheels, and the arm64 group for the aarch64 wheel and its tests
#   rust      what the Rust crates build with besides Rust itself (which rustup brings): the
#             C and C++ compilers the cc crate calls, pkg-config, the library's own build
#             (core) for the installed library the feature `system` links, curl for yyjson
#   jvm       the JVM binding: a JDK 17 and Maven, the C compilers, CMake and Ninja for the
#             JNI library of Linux x86-64, the windows and arm64 groups for the other two
#             and their test runs under Wine and qemu, pip for the Windows Java runtime
#   all       every group
#
# One policy for root: when something is missing and this is not root, the script runs
# itself again through sudo when there is one, and otherwise stops saying what is missing.
#
# yyjson 0.12 is the one dependency Debian 12 does not carry. When the release has no
# libyyjson-dev of 0.12 or newer, the two yyjson packages are fetched from the unstable
# suite of the mirror this machine already uses, without touching the system's apt
# configuration, and installed with dpkg (their only dependency is libc6).
set -euo pipefail

groups=("$@")
[ "${#groups[@]}" -gt 0 ] || groups=(core)

packages=()   # Debian packages, by name
commands=()   # "command package": the package only when the command is missing
want_yyjson=0 want_latin1=0 want_s390x_locale=0
add_group() {
  case $1 in
    core)
      packages+=(g++ cmake ninja-build pkg-config make git ca-certificates
        libgtest-dev libgmock-dev googletest libbenchmark-dev
        clang libclang-rt-dev llvm valgrind python3 dpkg-dev file locales groff-base)
      commands+=("node nodejs")
      want_yyjson=1 want_latin1=1 ;;
    windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64) ;;
    i386) packages+=(g++-i686-linux-gnu) ;;
    arm64) packages+=(g++-aarch64-linux-gnu qemu-user) ;;
    s390x) packages+=(g++-s390x-linux-gnu qemu-user locales); want_s390x_locale=1 ;;
    cross) add_group windows; add_group i386; add_group arm64; add_group s390x ;;
    node) packages+=(g++ cmake ninja-build); commands+=("node nodejs" "npm npm") ;;
    wasm) packages+=(emscripten cmake ninja-build); commands+=("chromium chromium" "node nodejs" "npm npm") ;;
    release)
      add_group windows; add_group i386; add_group arm64; add_group node
      packages+=(llvm lld clang clang-tools zip unzip groff-base binutils) ;;
    python)
      add_group arm64; add_group windows
      packages+=(python3 python3-venv python3-pip g++ cmake ninja-build curl ca-certificates
        unzip binutils) ;;
    rust)
      add_group core
      packages+=(curl ca-certificates) ;;
    jvm)
      add_group windows; add_group arm64; add_group windows
      packages+=(openjdk-17-jdk-headless maven g++ cmake ninja-build python3-pip curl
        ca-certificates binutils unzip) ;;
    all) for g in core cross node wasm release python rust jvm; do add_group "$g"; done ;;
    *) echo "setup.sh: unknown group '$1' (core windows i386 arm64 s390x cross node wasm release python rust jvm all)" >&2
       exit 2 ;;
  esac
}
for g in "${groups[@]}"; do add_group "$g"; done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# yyjson's installed version (empty when none), from the package database.
yyjson_installed() {
  dpkg-query -W -f='${Status} ${Version}' libyyjson-dev 2>/dev/null |
    awk '$3=="installed"{print $4}'
}
version_ok() { dpkg --compare-versions "${1:-0}" ge 0.12.0; }
latin1_present() { locale -a 2>/dev/null | grep -qix 'en_US.iso88591'; }
s390x_archive=/usr/s390x-linux-gnu/usr/lib/locale/locale-archive

missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
for entry in "${commands[@]}"; do
  command -v "${entry% *}" >/dev/null 2>&1 || missing+=("${entry#* }")
done
todo=("${missing[@]}")
[ "$want_yyjson" -eq 0 ] || version_ok "$(yyjson_installed)" || todo+=("yyjson 0.12")
[ "$want_latin1" -eq 0 ] || latin1_present || todo+=("a Latin-1 locale")
[ "$want_s390x_locale" -eq 0 ] || [ -s "$s390x_archive" ] || todo+=("a big-endian locale")
[ "${#todo[@]}" -gt 0 ] || exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then exec sudo -E bash "$0" "$@"; fi
  echo "setup.sh: missing ${todo[*]}; run as root (or install sudo)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# One installer at a time: tasks that make runs side by side may each find something missing.
exec 8>/var/lock/vlauth-setup.lock
flock 8

updated=0
if [ "${#missing[@]}" -gt 0 ]; then
  # Each package once, in the order first named.
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
  echo "setup.sh: installing ${missing[*]}"
  apt-get update -qq
  updated=1
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# A Latin-1 locale, so that the tests can show that a host's locale changes no answer of
# the library. Built with localedef alone; the system's locale configuration is untouched.
if [ "$want_latin1" -eq 1 ] && ! latin1_present; then
  localedef -i en_US -f ISO-8859-1 en_US.ISO-8859-1 2>/dev/null ||
    echo "setup.sh: no Latin-1 locale could be built; the locale tests will be skipped"
fi

# The locale tests of a big-endian target read a locale archive in its byte order: one of
# their own in the cross sysroot, where qemu-user looks first.
if [ "$want_s390x_locale" -eq 1 ] && [ ! -s "$s390x_archive" ]; then
  mkdir -p "$(dirname "$s390x_archive")"
  localedef --big-endian --prefix=/usr/s390x-linux-gnu -i en_US -f ISO-8859-1 \
    en_US.ISO-8859-1 2>/dev/null || true
  [ -s "$s390x_archive" ] || echo "setup.sh: no big-endian locale; s390x skips the locale tests"
fi

if [ "$want_yyjson" -eq 0 ] || version_ok "$(yyjson_installed)"; then
  exit 0
fi

# The release's own package, when it is new enough.
[ "$updated" -eq 1 ] || { apt-get update -qq; updated=1; }
candidate=$(apt-cache policy libyyjson-dev 2>/dev/null | awk '/Candidate:/{print $2}')
if [ -n "$candidate" ] && [ "$candidate" != "(none)" ] && version_ok "$candidate"; then
  apt-get install -y -qq --no-install-recommends libyyjson-dev >/dev/null
  exit 0
fi

# Otherwise: the unstable suite of the mirror already in use, in a private apt state.
# Signatures are checked as always; the Release file's expiry date is not, because a
# mirror that is a dated snapshot serves an unstable Release file long past it.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME)' |
  awk -v c="$codename" '$2==c{print $1; exit}')
if [ -z "$mirror" ]; then
  echo "setup.sh: cannot tell which Debian mirror this machine uses" >&2
  exit 1
fi
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
echo "deb [signed-by=$keyring] $mirror unstable main" >"$work/unstable.list"
opts=(-o "Dir::Etc::sourcelist=$work/unstable.list" -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
  -o "APT::Get::List-Cleanup=0" -o "APT::Sandbox::User=root"
  -o "Acquire::Check-Valid-Until=false")
apt-get "${opts[@]}" update -qq
(cd "$work/debs" && apt-get "${opts[@]}" download libyyjson0 libyyjson-dev)
dpkg -i "$work"/debs/*.deb >/dev/null
if ! version_ok "$(yyjson_installed)"; then
  echo "setup.sh: yyjson 0.12 or newer could not be installed" >&2
  exit 1
fi
echo "setup.sh: installed yyjson $(yyjson_installed)"
