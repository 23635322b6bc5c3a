#!/usr/bin/env bash
# Installs what the Node.js package needs, from Debian packages: Node.js, npm, a C++
# compiler, make, CMake and Python (for node-gyp), and Node's headers, which node-gyp then
# reads from the machine (--nodedir) instead of downloading them. Safe to run again: it
# installs only what is missing, and keeps a Node.js already there (from any source).
set -euo pipefail

missing=()
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)
command -v python3 >/dev/null 2>&1 || missing+=(python3)
command -v make >/dev/null 2>&1 || missing+=(make)
command -v g++ >/dev/null 2>&1 || missing+=(g++)
command -v cmake >/dev/null 2>&1 || missing+=(cmake)
# Debian's headers belong to Debian's Node.js; a Node.js from elsewhere brings its own.
debian_node=no
if ! command -v node >/dev/null 2>&1 ||
   dpkg-query -W -f='${Version}' nodejs 2>/dev/null | grep -q dfsg; then
  debian_node=yes
fi
if [ ! -f /usr/include/node/node_api.h ]; then
  if [ "$debian_node" = yes ]; then
    missing+=(libnode-dev)
  else
    echo "setup-node.sh: /usr/include/node/node_api.h is missing and this Node.js is not" \
         "Debian's; install its headers, or set VLAUTH_NODEDIR for scripts/node.sh" >&2
  fi
fi

if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then exec sudo -E bash "$0" "$@"; fi
    echo "setup-node.sh: ${missing[*]} missing; run as root (or install sudo)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  echo "setup-node.sh: installing ${missing[*]}"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
