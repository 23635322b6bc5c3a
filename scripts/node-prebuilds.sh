#!/usr/bin/env bash
# The npm package's prebuilt addons, from a clean clone, into bindings/node/prebuilds/ in the
# layout of the npm ecosystem's prebuild tools:
#
#   linux-x64/node.napi.glibc.node     g++ 12, natively
#   linux-arm64/node.napi.glibc.node   g++-aarch64-linux-gnu (cmake/toolchains/linux-arm64.cmake)
#   win32-x64/node.napi.node           MinGW-w64 (cmake/toolchains/windows-x86_64.cmake)
#
# Each is one Node-API 8 module (bindings/node/CMakeLists.txt) with the library and yyjson
# linked in, and is checked for what lets it load where Node.js runs:
#   - Linux: no C++ or GCC runtime among its needed libraries, no glibc symbol version above
#     GLIBC_2.28 (the oldest glibc of Node.js's own Linux builds), only the module's two
#     registration functions exported;
#   - Windows: no DLL imported but Windows' own and its C runtime (Node-API is taken from the
#     host executable, whatever its name), the registration functions exported.
#
#   bash scripts/node-prebuilds.sh [linux-x64|linux-arm64|win32-x64]...   (default: all three)
#
#   VLAUTH_YYJSON_SOURCE_DIR  yyjson 0.12.0's sources (default ../shared/third_party/yyjson-0.12.0)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
pkg=$root/bindings/node
yyjson_dir=${VLAUTH_YYJSON_SOURCE_DIR:-$root/../shared/third_party/yyjson-0.12.0}
GLIBC_FLOOR=2.28

fail() { echo "node-prebuilds.sh: $*" >&2; exit 1; }

all=(linux-x64 linux-arm64 win32-x64)
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=("${all[@]}")
cross=()
for target in "${targets[@]}"; do
  case $target in
    linux-x64) ;;
    linux-arm64) cross+=(arm64) ;;
    win32-x64) cross+=(windows) ;;
    *) echo "usage: bash scripts/node-prebuilds.sh [${all[*]}]..." >&2; exit 2 ;;
  esac
done

bash scripts/setup-cross.sh "${cross[@]}" >/dev/null
bash scripts/setup-node.sh
[ -f "$yyjson_dir/src/yyjson.c" ] ||
  fail "yyjson 0.12.0 sources not found in $yyjson_dir (set VLAUTH_YYJSON_SOURCE_DIR)"
# The Node-API headers, from the package's pinned dev dependencies.
[ -f "$pkg/node_modules/node-api-headers/include/node_api.h" ] ||
  (cd "$pkg" && npm ci --no-audit --no-fund --ignore-scripts)

# The highest glibc symbol version an ELF file needs, e.g. 2.17.
glibc_needed() {
  readelf -W --dyn-syms --version-info "$1" | grep -o 'GLIBC_[0-9][0-9.]*' |
    sed 's/GLIBC_//' | sort -V | tail -n 1
}

check_linux() {
  local file=$1 needed highest exported
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  case " $needed " in
    *libstdc++*|*libgcc_s*) fail "$file needs the C++ or GCC runtime: $needed" ;;
  esac
  highest=$(glibc_needed "$file")
  if [ "$(printf '%s\n%s\n' "$highest" "$GLIBC_FLOOR" | sort -V | tail -n 1)" != "$GLIBC_FLOOR" ]; then
    readelf -W --dyn-syms "$file" | grep "GLIBC_$highest" >&2
    fail "$file needs GLIBC_$highest, above GLIBC_$GLIBC_FLOOR"
  fi
  exported=$(readelf -W --dyn-syms "$file" | awk '$7 != "UND" && ($4 == "FUNC" || $4 == "OBJECT") { print $8 }' |
    sort | tr '\n' ' ')
  [ "$exported" = "napi_register_module_v1 node_api_module_get_api_version_v1 " ] ||
    fail "$file exports: $exported"
  echo "  needs: $needed; highest glibc symbol version: GLIBC_$highest (limit $GLIBC_FLOOR); exports: $exported"
}

check_windows() {
  local file=$1 dlls dll exported
  dlls=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
  for dll in $dlls; do
    case ${dll,,} in
      kernel32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-*|advapi32.dll|user32.dll|ntdll.dll|ws2_32.dll|bcrypt.dll) ;;
      *) fail "$file imports $dll, which is not part of Windows" ;;
    esac
  done
  exported=$(x86_64-w64-mingw32-objdump -p "$file" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -o 'napi_[a-z0-9_]*\|node_api_[a-z0-9_]*' |
    sort | tr '\n' ' ')
  [ "$exported" = "napi_register_module_v1 node_api_module_get_api_version_v1 " ] ||
    fail "$file exports: $exported"
  echo "  imports: $dlls; exports: $exported"
}

for target in "${targets[@]}"; do
  dir=$root/build/prebuild-$target
  toolchain=()
  name=node.napi.glibc.node
  case $target in
    linux-arm64) toolchain=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchains/linux-arm64.cmake") ;;
    win32-x64)
      toolchain=("-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchains/windows-x86_64.cmake")
      name=node.napi.node ;;
  esac
  echo "== node-prebuilds.sh: $target ($dir)"
  mkdir -p "$dir"
  if ! { cmake -S "$pkg" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${toolchain[@]}" \
           "-DFETCHCONTENT_SOURCE_DIR_YYJSON=$(cd "$yyjson_dir" && pwd)" >"$dir.log" 2>&1 &&
         cmake --build "$dir" --target vlauth_node -j "$(nproc)" >>"$dir.log" 2>&1; }; then
    tail -n 40 "$dir.log" >&2
    fail "the $target addon did not build (log: $dir.log)"
  fi
  mkdir -p "$pkg/prebuilds/$target"
  cp "$dir/vlauth.node" "$pkg/prebuilds/$target/$name"
  file=$pkg/prebuilds/$target/$name
  echo "  prebuilds/$target/$name: $(stat -c %s "$file") bytes"
  case $target in
    win32-*) check_windows "$file" ;;
    *) check_linux "$file" ;;
  esac
done
# yyjson is compiled into every addon (and into the WebAssembly module): its license goes
# into the package beside the project's own.
cp "$root/LICENSE" "$pkg/LICENSE"
cp "$yyjson_dir/LICENSE" "$pkg/LICENSE.yyjson"
echo "node-prebuilds.sh: built and checked ${targets[*]}"
