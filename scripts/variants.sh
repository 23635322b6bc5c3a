#!/usr/bin/env bash
# The whole test suite on the other builds of the library that hosts use, each a workflow
# preset (configure, build, test):
#   clang     built with clang instead of g++ (macOS hosts build with clang);
#   static    the static archive, libostrevo-velunar-auth-session.a (mobile hosts);
#   portable  the portable code forced where a CPU-specific path exists (VLAUTH_FORCE_PORTABLE).
#
#   bash scripts/variants.sh [clang|static|portable|all]...      (default: all)
source "$(dirname "$0")/lib.sh"

variants=("$@")
[ "${#variants[@]}" -gt 0 ] && [ "${variants[0]}" != all ] || variants=(clang static portable)
for variant in "${variants[@]}"; do
  case "$variant" in
    clang|static|portable) ;;
    *) echo "usage: bash scripts/variants.sh [clang|static|portable|all]..." >&2; exit 2 ;;
  esac
done
bash scripts/setup.sh core
for variant in "${variants[@]}"; do
  step "$variant"
  cmake --workflow --preset "$variant"
done
