#!/usr/bin/env bash
# The whole test suite on the other builds of the library that hosts use:
#   clang     built with clang instead of g++ (macOS hosts build with clang);
#   static    the static archive, libostrevo-velunar-auth-session.a (mobile hosts);
#   portable  the portable code forced where a CPU-specific path exists (VLAUTH_FORCE_PORTABLE).
#
#   bash scripts/variants.sh [clang|static|portable|all]...      (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

variants=("$@")
[ "${#variants[@]}" -gt 0 ] && [ "${variants[0]}" != all ] || variants=(clang static portable)
for variant in "${variants[@]}"; do
  case "$variant" in
    clang|static|portable) ;;
    *) echo "variants.sh: unknown variant '$variant'" >&2; exit 2 ;;
  esac
  echo "==== $variant"
  cmake --preset "$variant" >/dev/null
  cmake --build --preset "$variant" -j "$(nproc)"
  ctest --preset "$variant"
done
