#!/usr/bin/env bash
# The Windows build: installs what is missing (mingw-w64, GoogleTest's sources, Wine, Xvfb),
# cross-compiles with cmake/mingw-w64-x86_64.cmake into build-windows/, runs the Windows tests under
# wine64 in a throwaway Wine prefix, and packs build-windows/kuvona-2.1-windows-x64.zip, whose
# programs are then run once more from the unpacked zip.
#
# Usage: scripts/windows.sh
# Environment: KUVONA_JOBS (parallel jobs; default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh windows

jobs=${KUVONA_JOBS:-$(nproc)}
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
wine=/usr/lib/wine/wine64
build=$root/build-windows

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DKUVONA_WERROR=ON -DKUVONA_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target kuvona-store kuvona_windows_tests kuvona_windows_controls_tests

# A prefix of our own, so that no developer's Wine set-up is touched or relied on; its first start
# takes several seconds. Its wine server is ended with it.
prefix=$(mktemp -d)
work=$(mktemp -d)
cleanup() {
    WINEPREFIX=$prefix "${wine%/*}/wineserver" -k 2>/dev/null || true
    rm -rf "$prefix" "$work"
}
trap cleanup EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

echo "== Windows tests under $("$wine" --version)"
# The control tests create windows: Wine needs a display, a virtual one here.
(cd "$build" && xvfb-run -a ctest --output-on-failure)

cmake --build "$build" --target kuvona_windows_zip
zip=$build/kuvona-2.1-windows-x64.zip

# The packed program, as a user runs it: unpacked into a folder with a Chinese name, a backup with a
# Chinese name imported into the store it creates beside itself, then checked.
(cd "$work" && cmake -E tar xf "$zip")
dir="$work/快递 单号"
mv "$work/kuvona-2.1" "$dir"
printf 'number,courier,remark\r\nYT123,\xd4\xb2\xcd\xa8,\r\n' >"$dir/备份.csv"
(cd "$dir" && "$wine" kuvona-store.exe import --csv --encoding gbk 备份.csv)
check=$(cd "$dir" && "$wine" kuvona-store.exe check)
echo "$check"
case "$check" in
    *"1 records"*) ;;
    *)
        echo "error: the unpacked kuvona-store.exe did not keep the imported number" >&2
        exit 1
        ;;
esac
[ "$(stat -c %s "$dir/Danhao.edb")" -eq 468 ] || {
    echo "error: Danhao.edb beside kuvona-store.exe is not one record long" >&2
    exit 1
}
echo "== $(basename "$zip"): $(du -k "$zip" | cut -f1) KiB"
