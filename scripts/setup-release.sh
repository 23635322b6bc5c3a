#!/usr/bin/env bash
# Installs what scripts/release.sh and scripts/check-release.sh need, from Debian packages:
# the native and cross toolchains (scripts/setup.sh, scripts/setup-cross.sh), LLVM's
# llvm-dlltool, lld-link and clang-cl (the import library for Microsoft's linker, and a
# consumer in Microsoft's ABI linked by lld-link, also through CMake with clang-cl), zip, and
# Node.js with npm (the npm package, the SBOM). Emscripten
# comes through scripts/wasm.sh. Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-cross.sh windows i386 arm64 >/dev/null
bash scripts/setup-node.sh >/dev/null

missing=()
for p in llvm lld clang clang-tools zip unzip groff-base; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup-release.sh: ${missing[*]} missing; run as root" >&2
    exit 1
  fi
  echo "setup-release.sh: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
