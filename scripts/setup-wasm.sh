#!/usr/bin/env bash
# What the WebAssembly build and its tests need (Emscripten, Chromium, Node.js and npm) is
# the group `wasm` of scripts/setup.sh; this name stays for the scripts that still call it.
exec bash "$(dirname "$0")/setup.sh" wasm "$@"
