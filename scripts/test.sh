#!/usr/bin/env bash
# The whole test suite, on a fresh machine in one command: installs what is missing, then
# configures, builds and tests the dev preset (`cmake --workflow --preset dev`).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core
cmake --workflow --preset dev
