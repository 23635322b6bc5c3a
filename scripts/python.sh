#!/usr/bin/env bash
# The Python package (bindings/python: import vlauth, distribution ostrevo-velunar-auth-session)
# from a clean clone:
#
#   bash scripts/python.sh [step...]   the steps below, in the order given (default: all four,
#                                   what `make python-build python` runs); non-zero at the
#                                   first failure. install, test and bench take the wheels
#                                   of an earlier build.
#   bash scripts/python.sh build    the sdist, and from it the wheels for Linux x86-64 and
#                                   aarch64 (cross-built), their tags checked by auditwheel,
#                                   and for Windows x86-64 (cross-built, checked, not run);
#                                   `twine check --strict` on all four
#   bash scripts/python.sh install  the x86-64 wheel and the sdist installed with
#                                   `pip install --no-index` into fresh venvs of the machine's
#                                   CPython and of Debian's /usr/bin/python3, and the wheel into
#                                   one of every other CPython 3.9+ found: selftest() is 0
#   bash scripts/python.sh test     the suite against the x86-64 wheel in a fresh
#                                   venv, mypy --strict on the package and a sample host, and
#                                   the suite against the aarch64 wheel in Debian's arm64
#                                   CPython under qemu-aarch64
#   bash scripts/python.sh bench    parse_claims beside PyJWT's unverified decode
#                                   (bindings/python/bench/bench.py; fails below 3x)
#
# Out, in build/python/:
#   dist/        the sdist, the two manylinux wheels and the Windows one (what the release
#                carries)

#   wheelhouse/  the locked Python tools' wheels (bindings/python/requirements/*.txt, checked
#                by hash), from which every venv here is filled with --no-index
#   tools/       a venv of the build and check tools (build, scikit-build-core, auditwheel, mypy)
#
# The sdist is the package folder with the library's sources and yyjson's under vendor/
# (both licenses beside the package's), so that it builds with a C++ compiler and CMake
# alone; both wheels are built from it, which proves it.
#
#   VLAUTH_YYJSON_SOURCE_DIR   a copy of yyjson 0.12.0's sources for the sdist, used instead
#                              of the pinned download
#   PYTHON                     the machine's CPython (default: python3 on PATH)
source "$(dirname "$0")/lib.sh"

pkg=bindings/python
out=$root/build/python
dist=$out/dist
python=${PYTHON:-python3}
debian_python=/usr/bin/python3
requirements=$pkg/requirements
tools=$out/tools
# What pip installs for Debian 12's arm64 CPython.
aarch64_target=(--only-binary=:all: --platform manylinux_2_17_aarch64 --python-version 3.11
  --implementation cp --abi cp311)

setup() {
  bash scripts/setup.sh python
  command -v "$python" >/dev/null 2>&1 || fail "no $python; set PYTHON to a CPython 3.9 or newer"
  "$python" -c 'import sys; sys.exit(sys.version_info < (3, 9))' ||
    fail "$python is older than 3.9"
  # The locked tools, fetched once and checked by hash; every venv below installs from here.
  local stamp=$out/wheelhouse/.locked
  if [ ! -f "$stamp" ] || ! cmp -s "$stamp" <(cat "$requirements"/*.txt; echo "${aarch64_target[*]}"); then
    rm -rf "$out/wheelhouse"
    "$python" -m pip download --quiet --disable-pip-version-check --require-hashes \
      --only-binary=:all: --dest "$out/wheelhouse" -r "$requirements/dev.txt"
    # The test tools for Debian's arm64 CPython (hypothesis has compiled parts).
    "$python" -m pip download --quiet --disable-pip-version-check --require-hashes \
      "${aarch64_target[@]}" --dest "$out/wheelhouse" -r "$requirements/test.txt"
    { cat "$requirements"/*.txt; echo "${aarch64_target[*]}"; } >"$stamp"
  fi
  if [ ! -f "$tools/.locked" ] || ! cmp -s "$tools/.locked" "$requirements/dev.txt"; then
    rm -rf "$tools"
    "$python" -m venv "$tools"
    pip_install "$tools" --require-hashes -r "$requirements/dev.txt"
    cp "$requirements/dev.txt" "$tools/.locked"
  fi
}

# pip_install VENV ARG...: pip install into VENV from the wheelhouse alone.
pip_install() {
  local venv=$1
  shift
  "$venv/bin/python" -m pip install --quiet --disable-pip-version-check --no-index \
    --find-links "$out/wheelhouse" "$@"
}

# fresh_venv DIR PYTHON: a new, empty venv.
fresh_venv() {
  rm -rf "$1"
  "$2" -m venv "$1" || fail "$2 cannot make a venv (Debian: the python3-venv package)"
}

# The package folder with vendor/, in $staged: the library's CMake project (without its
# tests, tools and packaging) and yyjson's sources.
staged=$out/package
stage() {
  local yyjson files
  yyjson_sources "$out"
  rm -rf "$staged"
  mkdir -p "$staged/vendor/yyjson/src"
  cp -r "$pkg/pyproject.toml" "$pkg/CMakeLists.txt" "$pkg/README.md" "$pkg/src" "$staged/"
  cp LICENSE "$staged/LICENSE"
  cp "$yyjson/LICENSE" "$staged/LICENSE.yyjson"
  cp -r CMakeLists.txt LICENSE include "$staged/vendor/"
  # Of src/: its CMake file, the lists it reads and the files sources.txt names.
  mapfile -t files < <(grep -v -e '^#' -e '^$' src/sources.txt)
  mkdir -p "$staged/vendor/src"
  cp src/CMakeLists.txt src/exports.txt src/sources.txt "${files[@]/#/src/}" "$staged/vendor/src/"
  mkdir -p "$staged/vendor/cmake"
  cp cmake/Warnings.cmake cmake/Sanitizers.cmake cmake/Reproducible.cmake \
    cmake/YyjsonDependency.cmake "$staged/vendor/cmake/"
  cp "$yyjson/LICENSE" "$staged/vendor/yyjson/"
  cp "$yyjson/src/yyjson.c" "$yyjson/src/yyjson.h" "$staged/vendor/yyjson/src/"
}

# wheel ARCH [ENV...]: the wheel for ARCH built from the sdist, given its manylinux tag by
# auditwheel (the lowest the library allows), which must be manylinux_2_17 for ARCH.
wheel() {
  local arch=$1 sdist raw=$out/raw-$1 tag=manylinux_2_17_$1 built shown
  shift
  sdist=$(ls "$dist"/*.tar.gz)
  rm -rf "$raw" && mkdir -p "$raw"
  env "$@" "$tools/bin/python" -m pip wheel --quiet --disable-pip-version-check --no-deps \
    --no-build-isolation --wheel-dir "$raw" "$sdist"
  built=$(ls "$raw"/*.whl)
  rm -f "$dist"/*-"$arch".whl "$dist"/*"_$arch".whl
  PATH="$tools/bin:$PATH" "$tools/bin/auditwheel" repair --plat auto --wheel-dir "$dist" \
    "$built" >"$raw/repair.log" 2>&1 || { cat "$raw/repair.log"; fail "auditwheel repair $built"; }
  local repaired
  repaired=$(ls "$dist"/*"$tag"*.whl)
  shown=$("$tools/bin/auditwheel" show "$repaired" | tr -s '\n ' '  ')
  grep -q "consistent with the following platform tag: \"$tag\"" <<<"$shown" ||
    fail "auditwheel does not agree with $tag for $repaired: $shown"
  # The library stands alone: the C library and the loader, nothing of C++.
  local so needed
  so=$(unzip -Z1 "$repaired" | grep '\.so')
  needed=$(unzip -p "$repaired" "$so" >"$raw/lib.so" && readelf -d "$raw/lib.so" |
    sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')
  case $needed in *stdc++*|*gcc_s*) fail "$repaired: its library needs $needed" ;; esac
  # The twelve exports and nothing else.
  diff <(sort src/exports.txt) <(nm -D --defined-only "$raw/lib.so" | awk '$2 == "T" {print $3}' |
    sed 's/@.*//' | sort) >/dev/null || fail "$repaired: its library does not export exactly src/exports.txt"
  say "$(basename "$repaired"): auditwheel agrees with $tag; the library exports the twelve functions and needs ${needed% }"
}

# The Windows wheel (py3-none-win_amd64): the same sdist cross-built by MinGW, the toolchain
# of the release's Windows archive. No Windows CPython runs here: its tag and files are
# checked, and its DLL's exports and imports (scripts/check-release.sh also runs the
# release's vlauth.exe on it under Wine).
wheel_windows() {
  local raw=$out/raw-win_amd64 whl dll=vlauth/$name.dll
  rm -rf "$raw" && mkdir -p "$raw"
  rm -f "$dist"/*-win_amd64.whl
  CMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/windows-x86_64.cmake" _PYTHON_HOST_PLATFORM=win-amd64 \
    "$tools/bin/python" -m pip wheel --quiet --disable-pip-version-check --no-deps \
    --no-build-isolation --wheel-dir "$dist" "$(ls "$dist"/*.tar.gz)"
  whl=$(ls "$dist"/*-py3-none-win_amd64.whl) || fail "no py3-none-win_amd64 wheel"
  unzip -p "$whl" "$dll" >"$raw/$name.dll" || fail "$whl lacks $dll"
  unzip -p "$whl" vlauth/_library_name.py | grep -qx "FILE_NAME = \"$name.dll\"" ||
    fail "$whl: vlauth/_library_name.py does not name $name.dll"
  [ "$(windows_exports "$raw/$name.dll")" = "$(sort src/exports.txt)" ] || fail "$whl: its DLL does not export exactly src/exports.txt"
  windows_system_only "$raw/$name.dll"
  say "$(basename "$whl"): its DLL exports the twelve functions and imports Windows' own DLLs alone"
}

build() {
  setup
  stage
  rm -rf "$dist" && mkdir -p "$dist"
  "$tools/bin/python" -m build --sdist --no-isolation --outdir "$dist" "$staged" >/dev/null
  say "$(basename "$(ls "$dist"/*.tar.gz)"): $(tar -tzf "$dist"/*.tar.gz | wc -l) files"
  wheel x86_64
  wheel aarch64 CMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/linux-arm64.cmake" \
    _PYTHON_HOST_PLATFORM=linux-aarch64
  wheel_windows
  # What the package index checks of an upload (nothing is uploaded).
  "$tools/bin/twine" check --strict "$dist"/* || fail "twine check --strict"
  say "the sdist and the wheels, in $dist:"
  ls -1 "$dist" | sed 's/^/  /'
}

# installs VENV_PYTHON WHAT: `import vlauth` and selftest() in a fresh venv of VENV_PYTHON
# with WHAT (a wheel, or the sdist, which pip builds in isolation from the wheelhouse alone).
# Where this user may make a network namespace of its own, the install runs in one, without
# network, which proves that the sdist needs none.
installs() {
  local interpreter=$1 what=$2 venv=$out/venv-install offline=()
  fresh_venv "$venv" "$interpreter"
  if unshare -n true 2>/dev/null; then offline=(unshare -n); fi
  "${offline[@]}" "$venv/bin/python" -m pip install --quiet --disable-pip-version-check \
    --no-index --find-links "$out/wheelhouse" "$what"
  [ "${#offline[@]}" -eq 0 ] || echo "  installed without network"
  (cd "$out" && "$venv/bin/python" -c '
import sys, vlauth
assert vlauth.selftest() == 0, vlauth.selftest()
print(f"  {sys.executable} ({sys.version.split()[0]}): vlauth {vlauth.version}, selftest 0")')
}

# Every other CPython 3.9 or newer that this machine has (python3.N on PATH, pyenv's), one
# of each version: the one wheel serves them all.
other_pythons() {
  local candidate seen=" $("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])') "
  seen+="$("$debian_python" -c 'import sys; print("%d.%d" % sys.version_info[:2])') "
  for candidate in $(compgen -c python3. | sort -u) \
    "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.*/bin/python3; do
    local minor
    minor=$("$candidate" -c 'import sys; print("%d.%d" % sys.version_info[:2])' 2>/dev/null) ||
      continue
    "$candidate" -c 'import sys, venv; sys.exit(sys.version_info < (3, 9))' 2>/dev/null ||
      continue
    [[ $seen == *" $minor "* ]] && continue
    seen+="$minor "
    echo "$candidate"
  done
}

install() {
  local interpreter kind
  for interpreter in "$python" "$debian_python"; do
    for kind in wheel sdist; do
      say "$kind into a fresh venv of $interpreter"
      if [ "$kind" = wheel ]; then
        installs "$interpreter" "$(ls "$dist"/*x86_64.whl)"
      else
        installs "$interpreter" "$(ls "$dist"/*.tar.gz)"
      fi
    done
  done
  for interpreter in $(other_pythons); do
    say "wheel into a fresh venv of $interpreter"
    installs "$interpreter" "$(ls "$dist"/*x86_64.whl)"
  done
}

test_x86_64() {
  local venv=$out/venv-test
  fresh_venv "$venv" "$python"
  pip_install "$venv" --require-hashes -r "$requirements/test.txt"
  pip_install "$venv" "$(ls "$dist"/*x86_64.whl)"
  step "the suite against the x86-64 wheel"
  (cd "$pkg" && "$venv/bin/python" -m pytest -p no:cacheprovider tests)
  step "mypy --strict: the package, a sample host, and misuses it must reject"
  local mypy=("$tools/bin/mypy" --strict --no-incremental --python-executable "$venv/bin/python")
  "${mypy[@]}" -p vlauth
  "${mypy[@]}" "$pkg/examples/typed_host.py"
  local rejects=$pkg/tests/typing_rejects.py expected found
  expected=$(grep -n '# rejected$' "$rejects" | cut -d: -f1 | tr '\n' ' ')
  found=$("${mypy[@]}" "$rejects" | sed -n 's/^[^:]*:\([0-9]*\): error:.*/\1/p' | sort -un |
    tr '\n' ' ') || true
  [ "$found" = "$expected" ] ||
    fail "mypy rejects lines ${found:-none} of $rejects, not the marked ones: $expected"
  say "mypy --strict: the package and the host pass; the $(wc -w <<<"$expected") misuses are rejected"
}

test_aarch64() {
  local runtime=$out/arm64-python site=$out/arm64-site
  bash scripts/debian-arm64-python.sh "$runtime"
  rm -rf "$site"
  pip_install "$tools" "${aarch64_target[@]}" --target "$site" --require-hashes \
    -r "$requirements/test.txt"
  pip_install "$tools" "${aarch64_target[@]}" --target "$site" --no-deps \
    "$(ls "$dist"/*aarch64.whl)"
  step "the suite against the aarch64 wheel, in Debian's arm64 CPython under qemu-aarch64"
  (cd "$pkg" && PYTHONPATH=$site VLAUTH_HYPOTHESIS_PROFILE=emulated \
    "$runtime/python3" -c 'import platform, sys; print(platform.machine(), sys.version.split()[0])' &&
    PYTHONPATH=$site VLAUTH_HYPOTHESIS_PROFILE=emulated \
    "$runtime/python3" -m pytest -p no:cacheprovider tests)
}

bench() {
  local venv=$out/venv-test
  [ -x "$venv/bin/python" ] || { fresh_venv "$venv" "$python"
    pip_install "$venv" --require-hashes -r "$requirements/test.txt"; }
  pip_install "$venv" --force-reinstall --no-deps "$(ls "$dist"/*x86_64.whl)"
  # The C export's time on the same tokens, measured in this step, beside the package's.
  bash scripts/bench-c-claims.sh build/bench/c-claims.json >/dev/null
  "$venv/bin/python" "$pkg/bench/bench.py" --require 3 --c-times build/bench/c-claims.json
}

# Each step does its own job: install, test and bench take the wheels that build left in
# build/python/dist/ (make python builds them first).
[ $# -gt 0 ] || set -- build install test bench
for what in "$@"; do
  case $what in
    build) build ;;
    install) setup; install ;;
    test) setup; test_x86_64; test_aarch64 ;;
    bench) setup; bench ;;
    *) fail "unknown step '$what' (build, install, test, bench)" ;;
  esac
done
