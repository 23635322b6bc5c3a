#!/usr/bin/env bash
# The Rust crates (bindings/rust: vlauth-sys, the C functions; vlauth, the safe API) from a
# clean clone:
#
#   bash scripts/rust.sh [step...] the steps below, in the order given (default: test, system,
#                                  crates, package, fuzz: what `make rust-crates rust` runs);
#                                  non-zero at the first failure
#   bash scripts/rust.sh test      the bundled build: every test and doc test of both crates
#                                  (with and without the feature serde), a doc example for
#                                  every public item, rustdoc, clippy with -D warnings,
#                                  rustfmt --check
#   bash scripts/rust.sh system    the release build installed with `cmake --install` into
#                                  a prefix; both crates' tests linked to it through
#                                  pkg-config (the feature system, and VLAUTH_SYS_USE_PKG_CONFIG=1)
#   bash scripts/rust.sh crates    `cargo package` of both crates (vlauth-sys with the
#                                  library's and yyjson's sources under vendor/), into
#                                  build/rust/dist/
#   bash scripts/rust.sh package   `cargo publish --dry-run` of both crates in order (nothing
#                                  uploaded); the vlauth-sys crate of `crates` unpacked
#                                  alone, built and tested with --offline
#   bash scripts/rust.sh fuzz [s]  the cargo fuzz target over the safe API (nightly Rust,
#                                  libFuzzer, ASan), s seconds (default 30)
#   bash scripts/rust.sh bench     criterion: parse_claims beside jsonwebtoken's decode without
#                                  signature validation, on the small and medium tokens; fails
#                                  when vlauth is the slower
#
# Rust itself is the one prerequisite: the machine's rustup toolchain (stable, with clippy
# and rustfmt; nightly for the fuzz target). Crates come from the registry as
# bindings/rust/Cargo.lock (and fuzz/Cargo.lock) pin them; cargo-fuzz is installed at the
# version below into build/rust/tools. Out, in build/rust/: target/ (cargo's), prefix/ (the
# installed library), dist/ (the crates), fuzz-corpus/, yyjson-<version>/ (the pinned sources, when downloaded).
#
#   VLAUTH_YYJSON_SOURCE_DIR   a copy of yyjson 0.12.0's sources, used instead of the download
source "$(dirname "$0")/lib.sh"

crates=bindings/rust
out=$root/build/rust
cargo_fuzz_version=0.13.2
export CARGO_TARGET_DIR=$out/target

# The toolchain, or exactly what to install.
toolchain() {
  local install="install Rust with rustup (https://rustup.rs), then: rustup toolchain install stable --component clippy,rustfmt"
  # rustup's own place, when the shell that runs this has not put it on PATH.
  local dir
  for dir in "${CARGO_HOME:-$HOME/.cargo}/bin" "$HOME/.cargo/bin"; do
    if ! command -v cargo >/dev/null 2>&1 && [ -x "$dir/cargo" ]; then PATH=$dir:$PATH; fi
  done
  command -v cargo >/dev/null 2>&1 && command -v rustc >/dev/null 2>&1 ||
    fail "no Rust toolchain (cargo and rustc) on PATH: $install"
  local need have
  need=$(sed -n 's/^rust-version = "\(.*\)"$/\1/p' "$crates/Cargo.toml")
  have=$(rustc --version | awk '{print $2}')
  printf '%s\n%s\n' "$need" "${have%%-*}" | sort -C -V ||
    fail "rustc $have is older than the crates' rust-version $need: rustup update stable"
  cargo clippy --version >/dev/null 2>&1 || fail "no clippy: rustup component add clippy"
  cargo fmt --version >/dev/null 2>&1 || fail "no rustfmt: rustup component add rustfmt"
  say "rustc $have, $(cargo --version)"
}

nightly() {
  cargo +nightly --version >/dev/null 2>&1 ||
    fail "the fuzz target and rustdoc's coverage report need a nightly toolchain: rustup toolchain install nightly"
}

prepare() {
  toolchain
  bash scripts/setup.sh rust
  yyjson_sources "$out"
  # Absolute: cargo runs the build script in the crate's own directory.
  VLAUTH_YYJSON_SOURCE_DIR=$(cd "$yyjson" && pwd)
  export VLAUTH_YYJSON_SOURCE_DIR
  (cd "$crates" && cargo fetch --locked --quiet) || fail "cargo fetch (is Cargo.lock current?)"
}

in_crates() { (cd "$crates" && "$@"); }

run_tests() {
  step "tests of both crates, the bundled build"
  in_crates cargo test --workspace --locked --quiet
  in_crates cargo test -p vlauth --features serde --lib --test api --locked --quiet
  step "a doc example for every public item; rustdoc without warnings"
  RUSTDOCFLAGS="-D warnings" in_crates cargo doc --workspace --no-deps --locked --quiet
  nightly # rustdoc's coverage report is unstable
  local coverage
  coverage=$(cd "$crates" && cargo +nightly rustdoc -q -p vlauth --locked -- \
    -Z unstable-options --show-coverage --output-format json 2>/dev/null) ||
    fail "rustdoc's coverage report (needs nightly)"
  python3 -c '
import json, sys
files = json.loads(sys.argv[1])
bad = [f"{f}: {c}" for f, c in files.items()
       if c["with_docs"] != c["total"] or c["with_examples"] != c["total_examples"]]
sys.exit("; ".join(bad) if bad else 0)
' "$coverage" || fail "vlauth: a public item without docs or a doc example"
  step "rust-version: no dependency of a build asks for a newer Rust"
  (cd "$crates" && cargo metadata --format-version 1 --locked) | python3 -c '
import json, sys
meta = json.load(sys.stdin)
packages = {p["id"]: p for p in meta["packages"]}
nodes = {n["id"]: n for n in meta["resolve"]["nodes"]}
ours = {p["id"] for p in meta["packages"] if p["source"] is None}
need = max(tuple(map(int, packages[i]["rust_version"].split("."))) for i in ours)
# Everything a build of the crates compiles: normal and build dependencies, not dev ones.
seen, todo = set(), list(ours)
while todo:
    for dep in nodes[todo.pop()]["deps"]:
        if any(k["kind"] != "dev" for k in dep["dep_kinds"]) and dep["pkg"] not in seen:
            seen.add(dep["pkg"])
            todo.append(dep["pkg"])
def version(p):
    return tuple(map(int, p["rust_version"].split(".")))[:2]
newer = ["%s %s (%s)" % (p["name"], p["version"], p["rust_version"])
         for p in (packages[i] for i in seen) if p["rust_version"] and version(p) > need[:2]]
sys.exit("newer than the rust-version of the crates: " + ", ".join(sorted(newer)) if newer else 0)
' || fail "a locked dependency needs a newer Rust than rust-version"
  step "clippy -D warnings, rustfmt --check"
  in_crates cargo clippy --workspace --all-targets --locked --quiet -- -D warnings
  in_crates cargo clippy -p vlauth --all-targets --features serde --locked --quiet -- -D warnings
  in_crates cargo fmt --all --check
  (cd "$crates/fuzz" && cargo fmt --check) || fail "rustfmt: the fuzz target"
}

run_system() {
  step "the installed library (cmake --install) through pkg-config"
  local build=build/release prefix=$out/prefix pc
  cmake --preset release -B "$build" >"$out/release.log" 2>&1 &&
    cmake --build "$build" -j "$(nproc)" >>"$out/release.log" 2>&1 ||
    { cat "$out/release.log" >&2; fail "the release build"; }
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  pc=$(find "$prefix" -name "$name.pc" -print -quit)
  [ -n "$pc" ] || fail "no $name.pc under $prefix"
  local libdir
  libdir=$(dirname "$(dirname "$pc")")
  # The programs load the installed library (checked below), found by the loader here as
  # it would be in /usr/lib once the Debian package is installed.
  (
    export PKG_CONFIG_PATH=$(dirname "$pc") LD_LIBRARY_PATH=$libdir
    unset VLAUTH_YYJSON_SOURCE_DIR
    in_crates cargo test --workspace --features vlauth/system --locked --quiet
    in_crates cargo build --example session --features system --locked --quiet
    loads_from "$CARGO_TARGET_DIR/debug/examples/session" "$prefix"
    "$CARGO_TARGET_DIR/debug/examples/session" >/dev/null
    VLAUTH_SYS_USE_PKG_CONFIG=1 in_crates cargo test -p vlauth-sys --locked --quiet
    # Without the installed library the feature says what to do.
    if PKG_CONFIG_PATH=/nonexistent in_crates cargo build -p vlauth-sys --features system \
        --locked --quiet >"$out/no-system.log" 2>&1; then
      fail "the feature system built without an installed library"
    fi
    grep -q "Install the library" "$out/no-system.log" ||
      { cat "$out/no-system.log" >&2; fail "the feature system fails without saying what to install"; }
  )
  say "both crates' tests pass against $prefix"
}

# with_vendor COMMAND...: runs COMMAND with vlauth-sys/vendor/ holding the library's sources
# and yyjson's, with their licenses, as the packaged crate carries them. vendor/ is not
# committed (the sources' one place is the repository), hence cargo's --allow-dirty.
with_vendor() {
  local vendor=$crates/vlauth-sys/vendor status=0 files
  rm -rf "$vendor"
  mkdir -p "$vendor/vlauth/src" "$vendor/vlauth/include" "$vendor/yyjson/src"
  # The files src/sources.txt names, and the list, which build.rs reads.
  mapfile -t files < <(grep -v -e '^#' -e '^$' src/sources.txt)
  cp src/sources.txt "${files[@]/#/src/}" "$vendor/vlauth/src/"
  cp include/vlauth.h LICENSE "$vendor/vlauth/"
  mv "$vendor/vlauth/vlauth.h" "$vendor/vlauth/include/"
  cp "$VLAUTH_YYJSON_SOURCE_DIR/src/yyjson.c" "$VLAUTH_YYJSON_SOURCE_DIR/src/yyjson.h" "$vendor/yyjson/src/"
  cp "$VLAUTH_YYJSON_SOURCE_DIR/LICENSE" "$vendor/yyjson/"
  "$@" || status=$?
  rm -rf "$vendor"
  return "$status"
}

# The two .crate files, copied from cargo's $CARGO_TARGET_DIR/package/ to build/rust/dist/
# (what the release carries; the dry publication of `package` writes cargo's folder again).
run_crates() {
  step "cargo package: vlauth-sys and vlauth"
  rm -f "$CARGO_TARGET_DIR"/package/*.crate
  with_vendor in_crates cargo package --workspace --locked --allow-dirty --no-verify --quiet ||
    fail "cargo package"
  rm -rf "$out/dist" && mkdir -p "$out/dist"
  cp "$CARGO_TARGET_DIR"/package/*.crate "$out/dist/"
  say "$(cd "$out/dist" && echo *.crate) in $out/dist"
}

run_package() {
  step "cargo publish --dry-run of both crates in order (vlauth built against the packaged vlauth-sys); vlauth-sys unpacked alone, built and tested offline"
  # Nothing is uploaded: the registry's checks, the packaging and the build of each crate.
  with_vendor in_crates cargo publish --dry-run --workspace --locked --allow-dirty --quiet ||
    fail "cargo publish --dry-run"
  local work crate=$out/dist/vlauth-sys-$version.crate
  [ -f "$crate" ] || fail "no $crate"
  work=$(mktemp -d "${TMPDIR:-/tmp}/vlauth-crate.XXXXXX")
  tar -xzf "$crate" -C "$work"
  local unpacked=$work/vlauth-sys-$version file
  for file in vendor/vlauth/LICENSE vendor/yyjson/LICENSE vendor/yyjson/src/yyjson.c \
      vendor/yyjson/src/yyjson.h vendor/vlauth/include/vlauth.h \
      $(grep -v '^#' src/sources.txt | sed 's|^|vendor/vlauth/src/|'); do
    [ -f "$unpacked/$file" ] || fail "the packaged crate lacks $file"
  done
  (
    cd "$unpacked"
    unset VLAUTH_YYJSON_SOURCE_DIR
    CARGO_TARGET_DIR=$work/target cargo test --offline --quiet
  ) || { rm -rf "$work"; fail "the packaged crate, alone and offline"; }
  rm -rf "$work"
  say "$(basename "$crate"): $(tar -tzf "$crate" | wc -l) files, builds and passes alone offline"
}

run_fuzz() {
  local seconds=${1:-30}
  step "the cargo fuzz target safe_api, ${seconds}s"
  nightly
  local tools=$out/tools
  if [ "$("$tools/bin/cargo-fuzz" --version 2>/dev/null)" != "cargo-fuzz $cargo_fuzz_version" ]; then
    cargo install cargo-fuzz --version "$cargo_fuzz_version" --locked --root "$tools" --quiet
  fi
  (cd "$crates/fuzz" && cargo fetch --locked --quiet)
  local corpus=$out/fuzz-corpus artifacts=$out/fuzz-artifacts log=$out/fuzz.log
  mkdir -p "$corpus" "$artifacts"
  # The C fuzzers' seeds (tokens, cookies, base URLs) start it off; what it finds stays in
  # build/rust/fuzz-corpus.
  if ! (cd "$crates" && PATH=$tools/bin:$PATH cargo +nightly fuzz run safe_api \
      "$corpus" "$root/fuzz/corpus/fuzz_claims" "$root/fuzz/corpus/fuzz_session_policy" \
      "$root/fuzz/corpus/fuzz_extract_token" -- -dict="$root/fuzz/vlauth.dict" \
      -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/") >"$log" 2>&1; then
    grep -E "panicked|ERROR|SUMMARY|Test unit written" -A3 "$log" | head -30 >&2 || true
    fail "the fuzz target (log $log, inputs in $artifacts)"
  fi
  say "safe_api: $(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1) runs in ${seconds}s, no failure"
}

run_bench() {
  step "criterion: parse_claims beside jsonwebtoken"
  in_crates cargo bench -p vlauth --bench claims --locked -- --warm-up-time 1 --measurement-time 3
  # The C export's time on the same tokens from the C benchmark, run in this step too.
  bash scripts/bench-c-claims.sh build/bench/c-claims.json >/dev/null
  local token ours theirs c
  for token in small medium; do
    ours=$(estimate "claims-$token" vlauth_parse_claims)
    theirs=$(estimate "claims-$token" jsonwebtoken_decode)
    c=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
      build/bench/c-claims.json "$token")
    say "$token: vlauth $ours ns, jsonwebtoken $theirs ns, the C export $c ns" \
      "($(awk -v a="$ours" -v b="$c" 'BEGIN { printf "%.2f", a / b }')x)"
    awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= b) }' ||
      fail "$token token: parse_claims ($ours ns) is slower than jsonwebtoken ($theirs ns)"
  done
}

# estimate GROUP FUNCTION: criterion's mean estimate, in nanoseconds.
estimate() {
  local file=$CARGO_TARGET_DIR/criterion/$1/$2/new/estimates.json
  [ -f "$file" ] || fail "no criterion estimate $file"
  python3 -c 'import json, sys; print(round(json.load(open(sys.argv[1]))["mean"]["point_estimate"]))' "$file"
}

mkdir -p "$out"
# Each step does its own job: package unpacks the vlauth-sys crate that crates left in
# build/rust/dist/ (make rust builds them first).
[ $# -gt 0 ] || set -- test system crates package fuzz
prepare
while [ $# -gt 0 ]; do
  what=$1
  shift
  case $what in
    test) run_tests ;;
    system) run_system ;;
    crates) run_crates ;;
    package) run_package ;;
    # fuzz takes the seconds as its next word, when one is given.
    fuzz) if [[ ${1:-} =~ ^[0-9]+$ ]]; then run_fuzz "$1"; shift; else run_fuzz 30; fi ;;
    bench) run_bench ;;
    *) fail "usage: scripts/rust.sh [test|system|crates|package|fuzz [seconds]|bench]..." ;;
  esac
done
say "done"
