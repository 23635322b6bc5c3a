#!/usr/bin/env bash
# The project's version is project()'s in CMakeLists.txt. Every other file that must say it
# is listed below, once, for both commands:
#
#   bash scripts/version.sh check        every file below says project()'s version; fails
#                                        naming each one that does not (CTest runs this, as
#                                        version_agrees; make runs it, as version-check,
#                                        before every task that packages the version)
#   bash scripts/version.sh bump X.Y.Z   writes X.Y.Z into project() and every file below,
#                                        the lockfiles' entries of the project's own packages
#                                        included, then checks
#
# `places` are what the build, the packages and the tests read: each a file and a Perl
# pattern whose match is the version (or one part of it, for the header's and vlauth-sys's
# numbered constants), found at least once. `quotes` are the files that quote the version in
# text (manuals, READMEs, doc comments, tests' expected answers): bump replaces the old
# version wherever it stands alone in them, and check asks that each quotes this one.
# CHANGELOG.md is history and is never rewritten; bindings/rust/vlauth-sys/build.rs asks
# pkg-config for the oldest 1.x it can link, which is not the version.
source "$(dirname "$0")/lib.sh"

# file <tab> version|major|minor|patch <tab> pattern (\K starts the match)
places=(
  "CMakeLists.txt	version	^project\([\w-]+ VERSION \K[0-9.]+"
  "include/vlauth.h	major	^#define VLAUTH_VERSION_MAJOR \K\d+$"
  "include/vlauth.h	minor	^#define VLAUTH_VERSION_MINOR \K\d+$"
  "include/vlauth.h	patch	^#define VLAUTH_VERSION_PATCH \K\d+$"
  "include/vlauth.h	version	^#define VLAUTH_VERSION_STRING \"\K[^\"]+"
  "tests/vectors/answers.json	version	\"call\": \"vlauth_version\", \"args\": \{\}, \"result\": \"\K[^\"]+"
  "bindings/node/package.json	version	\A\{\n  \"name\": \"ostrevo-velunar-auth-session\",\n  \"version\": \"\K[^\"]+"
  "package-lock.json	version	^    \"bindings/node\": \{\n      \"name\": \"ostrevo-velunar-auth-session\",\n      \"version\": \"\K[^\"]+"
  "bindings/python/pyproject.toml	version	^\[project\]\n(?:[^\[\n].*\n|\n)*?version = \"\K[^\"]+"
  "bindings/rust/Cargo.toml	version	^\[workspace\.package\]\nversion = \"\K[^\"]+"
  "bindings/rust/vlauth/Cargo.toml	version	^vlauth-sys = \{ version = \"=\K[^\"]+"
  "bindings/rust/Cargo.lock	version	^name = \"vlauth\"\nversion = \"\K[^\"]+"
  "bindings/rust/Cargo.lock	version	^name = \"vlauth-sys\"\nversion = \"\K[^\"]+"
  "bindings/rust/fuzz/Cargo.lock	version	^name = \"vlauth\"\nversion = \"\K[^\"]+"
  "bindings/rust/fuzz/Cargo.lock	version	^name = \"vlauth-sys\"\nversion = \"\K[^\"]+"
  "bindings/rust/vlauth-sys/src/lib.rs	major	^pub const VLAUTH_VERSION_MAJOR: i32 = \K\d+"
  "bindings/rust/vlauth-sys/src/lib.rs	minor	^pub const VLAUTH_VERSION_MINOR: i32 = \K\d+"
  "bindings/rust/vlauth-sys/src/lib.rs	patch	^pub const VLAUTH_VERSION_PATCH: i32 = \K\d+"
  "bindings/rust/vlauth-sys/src/lib.rs	version	^pub const VLAUTH_VERSION_STRING: &str = \"\K[^\"]+"
  "bindings/jvm/pom.xml	version	^  <artifactId>vlauth</artifactId>\n  <version>\K[^<]+"
  "bindings/jvm/bench/pom.xml	version	^  <artifactId>vlauth-bench</artifactId>\n  <version>\K[^<]+"
  "bindings/jvm/bench/pom.xml	version	^      <artifactId>vlauth</artifactId>\n      <version>\K[^<]+"
)

quotes=(
  README.md
  include/vlauth.h
  tools/vlauth.1
  tests/tool_test.cpp
  tests/frame_test.cpp
  tests/thread_stress_test.cpp
  tests/abi/header_cxx17.cpp
  tests/release/msvc_consumer.c
  bindings/node/README.md
  bindings/node/index.d.ts
  bindings/node/test/api.test.mjs
  bindings/python/README.md
  bindings/python/src/vlauth/__init__.py
  bindings/python/tests/test_api.py
  bindings/rust/vlauth-sys/README.md
  bindings/rust/vlauth-sys/src/lib.rs
  bindings/rust/vlauth/README.md
  bindings/rust/vlauth/src/lib.rs
  bindings/jvm/README.md
  bindings/jvm/src/main/java/org/ostrevo/vlauth/Vlauth.java
  bindings/jvm/src/test/java/org/ostrevo/vlauth/ApiTest.java
)

# alone <version>: the pattern of the version standing alone, not part of a longer number
# (11.0.0, 1.0.0.1).
alone() { printf '(?<![0-9])(?<![0-9]\\.)%s(?![0-9])(?!\\.[0-9])' "${1//./\\.}"; }

# expected <version> <part>: the version, or one of its numbers.
expected() {
  local major minor patch
  IFS=. read -r major minor patch <<<"$1"
  case $2 in
    version) echo "$1" ;;
    major) echo "$major" ;;
    minor) echo "$minor" ;;
    patch) echo "$patch" ;;
  esac
}

check() {
  local place file part pattern want found wrong=()
  for place in "${places[@]}"; do
    IFS=$'\t' read -r file part pattern <<<"$place"
    want=$(expected "$version" "$part")
    found=$(PATTERN=$pattern perl -0777 -ne 'print "$&\n" while /$ENV{PATTERN}/mg' "$file" | sort -u)
    if [ "$found" != "$want" ]; then
      wrong+=("$file")
      [ "$part" = version ] || want="$want (the $part of $version)"
      echo "  $file: ${found:-no version found} where $want belongs" >&2
    fi
  done
  for file in "${quotes[@]}"; do
    if ! PATTERN=$(alone "$version") perl -0777 -ne 'exit(/$ENV{PATTERN}/ ? 0 : 1)' "$file"; then
      wrong+=("$file")
      echo "  $file: does not quote $version" >&2
    fi
  done
  [ "${#wrong[@]}" -eq 0 ] ||
    fail "not project()'s version $version: $(printf '%s\n' "${wrong[@]}" | sort -u | tr '\n' ' ')"
  say "every file says $version"
}

bump() {
  local new=$1 place file part pattern value
  [[ $new =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]] ||
    fail "'$new' is not a version X.Y.Z"
  [ "$new" != "$version" ] || fail "the version is $version already"
  for place in "${places[@]}"; do
    IFS=$'\t' read -r file part pattern <<<"$place"
    value=$(expected "$new" "$part")
    PATTERN=$pattern VALUE=$value perl -0777 -pi -e 's/$ENV{PATTERN}/$ENV{VALUE}/mg' "$file"
  done
  for file in "${quotes[@]}"; do
    PATTERN=$(alone "$version") VALUE=$new perl -0777 -pi -e 's/$ENV{PATTERN}/$ENV{VALUE}/g' "$file"
  done
  say "$version -> $new"
  version=$new
  check
}

case "${1:-} $#" in
  "check 1") check ;;
  "bump 2") bump "$2" ;;
  *) echo "usage: bash scripts/version.sh check | bump X.Y.Z" >&2; exit 2 ;;
esac
