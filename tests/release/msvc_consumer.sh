#!/usr/bin/env bash
# msvc_consumer.sh - proves that the Windows DLL serves a host built with Microsoft's ABI and
# linker, from the release's files alone.
#
#   bash tests/release/msvc_consumer.sh <unpacked-dir> <work-dir>
#
# <unpacked-dir> is the Windows release zip unpacked:
#   include/vlauth.h
#   lib/ostrevo-velunar-auth-session.lib    (import library, from the .def by llvm-dlltool)
#   bin/ostrevo-velunar-auth-session.dll
# <work-dir> receives the objects, the program and its output (created if missing).
#
# Steps: an import library for KERNEL32.dll from a .def written here; msvc_consumer.c compiled
# by clang for x86_64-pc-windows-msvc, freestanding (no Windows or C runtime header, none
# installed); linked by lld-link with /nodefaultlib against that and the release's .lib only;
# the program's imports checked (the release's DLL and KERNEL32.dll, nothing else, and every
# export of the DLL imported by name); then the program run under Wine, headless, in a
# throwaway prefix (or the ready one named by VLAUTH_WINEPREFIX), beside a copy of the
# release's DLL. The same program is built a second
# time through the release's CMake package with clang-cl (tests/release/msvc_cmake), whose
# link must name the .lib, and run as well. Prints the program's output; exits non-zero on
# any failure.
#
# Needs: clang, lld-link, llvm-dlltool, llvm-readobj (LLVM 14 or later) and Wine (wine64).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bash tests/release/msvc_consumer.sh <unpacked-dir> <work-dir>" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
unpacked=$(cd "$1" 2>/dev/null && pwd) || { echo "msvc_consumer.sh: no such directory: $1" >&2; exit 1; }
mkdir -p "$2"
work=$(cd "$2" && pwd)
# fail, name, and the Wine prefix (wine_start, wine, wine_stop).
source "$here/../../scripts/lib.sh"
started=$SECONDS

header=$unpacked/include/vlauth.h
import_lib=$unpacked/lib/$name.lib
dll=$unpacked/bin/$name.dll
for file in "$header" "$import_lib" "$dll" "$here/msvc_consumer.c"; do
  [ -f "$file" ] || fail "missing $file"
done

# The LLVM tools, plain or with Debian's version suffix.
tool() {
  local candidate
  for candidate in "$1" "$1-18" "$1-17" "$1-16" "$1-15" "$1-14"; do
    if command -v "$candidate" >/dev/null 2>&1; then
      command -v "$candidate"
      return 0
    fi
  done
  fail "$1 not found (Debian: clang, lld, llvm)"
}
clang=$(tool clang)
lld_link=$(tool lld-link)
dlltool=$(tool llvm-dlltool)
readobj=$(tool llvm-readobj)
# ---- 1. KERNEL32.dll's import library, for the few functions the program declares --------
cat >"$work/kernel32.def" <<'EOF'
LIBRARY KERNEL32.dll
EXPORTS
    CloseHandle
    CreateThread
    ExitProcess
    GetStdHandle
    VirtualQuery
    WaitForSingleObject
    WriteFile
EOF
"$dlltool" -m i386:x86-64 -d "$work/kernel32.def" -l "$work/kernel32.lib" ||
  fail "llvm-dlltool could not make kernel32.lib"

# ---- 2. Compile in Microsoft mode, freestanding ------------------------------------------
#   --target=x86_64-pc-windows-msvc   the MSVC ABI (LLP64, __cdecl, COFF, dllimport thunks)
#   -ffreestanding -nostdlibinc       only the compiler's own <stdint.h> and <stddef.h>
#   -fno-builtin                      no library calls (memset, memcpy) made up by the compiler
#   -mno-stack-arg-probe              no __chkstk calls (there is no runtime to provide it)
#   -fno-stack-protector              no /GS cookie (it needs the runtime's __security_*)
cflags=(--target=x86_64-pc-windows-msvc -std=c11 -O2 -ffreestanding -nostdlibinc -fno-builtin
        -mno-stack-arg-probe -fno-stack-protector -Wall -Wextra -Werror
        -I "$unpacked/include")
"$clang" "${cflags[@]}" -c "$here/msvc_consumer.c" -o "$work/msvc_consumer.obj" ||
  fail "compiling msvc_consumer.c failed"

# ---- 3. Link with lld-link: the release's import library and KERNEL32's, nothing else ----
rm -f "$work/msvc_consumer.exe"
"$lld_link" /nologo /machine:x64 /subsystem:console /entry:mainCRTStartup /nodefaultlib \
  "/out:$work/msvc_consumer.exe" "$work/msvc_consumer.obj" "$work/kernel32.lib" "$import_lib" ||
  fail "linking with lld-link failed"

# ---- 3b. The same host through the release's CMake package, with clang-cl ----------------
# find_package() must give a compiler of the MSVC ABI Microsoft's import library, not MinGW's.
cmake_dir=$work/cmake
rm -rf "$cmake_dir"
if ! { cmake -S "$here/msvc_cmake" -B "$cmake_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         "-DCMAKE_TOOLCHAIN_FILE=$here/msvc_cmake/clang-cl.cmake" "-DCMAKE_PREFIX_PATH=$unpacked" \
         -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "-DVLAUTH_KERNEL32_LIB=$work/kernel32.lib" \
         >"$work/cmake.log" 2>&1 &&
       cmake --build "$cmake_dir" -v >>"$work/cmake.log" 2>&1; }; then
  tail -n 30 "$work/cmake.log" >&2
  fail "the find_package() host with clang-cl did not build (log: $work/cmake.log)"
fi
grep -q "lld-link.* $import_lib " "$work/cmake.log" ||
  fail "the find_package() host was not linked against $import_lib (log: $work/cmake.log)"
if grep -q 'lld-link.*\.dll\.a' "$work/cmake.log"; then
  fail "the find_package() host was linked against MinGW's import library"
fi
echo "msvc_consumer.sh: through find_package(), clang-cl's link takes lib/$name.lib"

# ---- 4. The program's imports ------------------------------------------------------------
# Lines "Name: X.dll" open each imported DLL; "Symbol: f (hint)" follow for each function.
"$readobj" --coff-imports "$work/msvc_consumer.exe" >"$work/imports.txt" ||
  fail "llvm-readobj could not read the program"
lower_sorted() { tr '[:upper:]' '[:lower:]' | sort | tr '\n' ' '; }
dlls=$(sed -n 's/^ *Name: *//p' "$work/imports.txt" | lower_sorted)
expected_dlls=$(printf '%s\n' kernel32.dll "$name.dll" | lower_sorted)
[ "$dlls" = "$expected_dlls" ] ||
  fail "the program imports [${dlls% }], expected [${expected_dlls% }]"
imported=$(awk -v dll="$name.dll" '
  /^ *Name:/ { sub(/^ *Name: */, ""); inside = (tolower($0) == tolower(dll)); next }
  inside && /^ *Symbol:/ { sub(/^ *Symbol: */, ""); sub(/ .*/, ""); print }' \
  "$work/imports.txt" | sort)
exported=$("$readobj" --coff-exports "$dll" | sed -n 's/^ *Name: *//p' | sort)
[ "$(printf '%s\n' "$exported" | grep -c .)" -eq 12 ] ||
  fail "the DLL exports $(printf '%s\n' "$exported" | grep -c .) names, expected 12"
if [ "$imported" != "$exported" ]; then
  echo "imported by name from $name.dll:" >&2
  printf '%s\n' "$imported" | sed 's/^/  /' >&2
  echo "exported by the DLL:" >&2
  printf '%s\n' "$exported" | sed 's/^/  /' >&2
  fail "the program does not import every export of $name.dll by name"
fi
echo "msvc_consumer.sh: the program imports ${expected_dlls% } only, and all 12 exports by name"

# ---- 5. Run under Wine, beside the release's DLL -----------------------------------------
built=$SECONDS
cp "$dll" "$work/"
# A Wine prefix the caller has made ready (VLAUTH_WINEPREFIX) is used as it is; otherwise a
# throwaway one is made here and removed at the end.
if [ -n "${VLAUTH_WINEPREFIX:-}" ]; then
  export WINEPREFIX=$VLAUTH_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
else
  wine_start
  trap wine_stop EXIT
fi
booted=$SECONDS
status=0
(cd "$work" && timeout 600 "$wine64" msvc_consumer.exe >out.txt 2>err.txt) || status=$?
ran=$SECONDS
# The find_package() build of the same host, beside its own copy of the DLL.
cp "$dll" "$cmake_dir/"
(cd "$cmake_dir" && timeout 600 "$wine64" msvc_consumer.exe >out.txt 2>err.txt) || {
  tr -d '\r' <"$cmake_dir/out.txt" | grep -v '^ok ' >&2 || true
  fail "the find_package() build of msvc_consumer.exe failed under Wine"
}
grep -Eq '^([0-9]+) of \1 checks passed' "$cmake_dir/out.txt" ||
  fail "the find_package() build's summary line is missing"
echo "msvc_consumer.sh: the find_package() build passed: $(tr -d '\r' <"$cmake_dir/out.txt" | tail -n 1)"
tr -d '\r' <"$work/out.txt"
if [ "$status" -ne 0 ]; then
  if [ -s "$work/err.txt" ]; then
    echo "---- standard error:" >&2
    tail -n 40 "$work/err.txt" >&2
  fi
  fail "msvc_consumer.exe exited with status $status"
fi
grep -q '^FAIL ' "$work/out.txt" && fail "a check failed, yet the exit status was 0"
grep -Eq '^([0-9]+) of \1 checks passed' "$work/out.txt" ||
  fail "the program's summary line is missing"
echo "msvc_consumer.sh: passed in $((SECONDS - started)) s" \
  "(build and import checks $((built - started)) s, Wine prefix $((booted - built)) s," \
  "program $((ran - booted)) s)"
