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
cmake --build "$build" -j "$jobs" --target kuvona-store kuvona_windows_tests kuvona_windows_controls_tests \
      kuvona_windows_digest_tests kuvona_windows_http_tests

# The reference service the HTTP tests talk to runs here, on Linux, in a build tree of its own that
# builds nothing else.
service_build=$root/build-service
cmake -S . -B "$service_build" -DCMAKE_BUILD_TYPE=Release -DKUVONA_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$service_build" -j "$jobs" --target kuvona-service

# A prefix of our own, so that no developer's Wine set-up is touched or relied on; its first start
# takes several seconds. Its wine server is ended with it.
prefix=$(mktemp -d)
work=$(mktemp -d)
service_pid=
cleanup() {
    [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
    WINEPREFIX=$prefix "${wine%/*}/wineserver" -k 2>/dev/null || true
    rm -rf "$prefix" "$work"
}
trap cleanup EXIT
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The service on a free loopback port, with the account the keyed services' fakes check signatures
# against; the tests find it, and its log of the requests it received, through the environment.
"$service_build/service/kuvona-service" --port 0 --log "$work/requests.log" --version-text 9.9 \
    --customer kuvona-test --key kuvona-test-key >"$work/service.out" 2>&1 &
service_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/service.out" && break
    sleep 0.1
done
port=$(sed -n 's/^listening on 127\.0\.0\.1://p' "$work/service.out")
[ -n "$port" ] || {
    echo "error: kuvona-service did not start:" >&2
    cat "$work/service.out" >&2
    exit 1
}
export KUVONA_TEST_SERVICE=127.0.0.1:$port KUVONA_TEST_SERVICE_LOG=$work/requests.log

echo "== Windows tests under $("$wine" --version)"
# The control tests create windows: Wine needs a display, a virtual one here. Wine's WinINet takes a
# proxy from the environment: the loopback service is reached directly.
(cd "$build" && env -u http_proxy -u https_proxy -u all_proxy xvfb-run -a ctest --output-on-failure)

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
