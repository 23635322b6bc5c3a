#!/usr/bin/env bash
# Installs what the WebAssembly build and its tests need, from Debian packages: Emscripten,
# Chromium for the browser tests, and Node.js with npm. Safe to run again: it installs only
# what is missing, and a Node.js that is already there (from any source) is kept.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then exec sudo -E bash "$0" "$@"; fi
  echo "setup-wasm.sh: run as root (or install sudo)" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

missing=()
command -v emcc >/dev/null 2>&1 || missing+=(emscripten)
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup-wasm.sh: installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
