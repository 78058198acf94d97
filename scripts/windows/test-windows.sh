#!/usr/bin/env bash
# make test-windows: the Windows build under Wine, inside scripts/with-test-env.sh (its X
# server, its PulseAudio server, its temporary home). In a new Wine prefix whose path holds a
# space and non-ASCII letters:
#   1. the non-GUI suites built for Windows, run by ctest through Wine;
#   2. zevrin-demo.exe from the bundle: live picture (screenshot), a recording with V and a
#      snapshot with P, both read back with the host's FFmpeg;
#   3. the installer silently (/S), the installed program starts, the uninstaller removes it.
# Every wait is bounded. Usage: scripts/windows/test-windows.sh <Windows build dir>
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "${1:-build-win}" && pwd)
LINUX_BUILD=${ZEVRIN_LINUX_BUILD:-$ROOT/build}
JOBS=${JOBS:-4}
[[ -n ${ZEVRIN_TEST_RUN_DIR:-} ]] || { echo "test-windows: run under scripts/with-test-env.sh" >&2; exit 1; }

# The suites that run under Wine (the DirectShow listing's parser is tst_devicediscovery's), and
# those that do not, with the reason.
SUITES=(tst_settings tst_library tst_fragmentcopy tst_amixer tst_devicediscovery)
NOT_RUN=(
  "tst_encodewriter, tst_avmuxer, tst_thumbcache: their full-disk cases limit the file size with setrlimit(RLIMIT_FSIZE) and read POSIX file modes, which Windows has not: they do not compile for it"
  "tst_badinput_settings, tst_badinput_gallery, tst_badinput_capture, tst_badinput_pending: their harness (tests/fuzz/FuzzTargets.cpp) includes the Linux listing's V4L2 target in the same file: it does not compile for Windows"
)
source "$HERE/wine-env.sh"

log() { printf '[%s] test-windows: %s\n' "$(date -u +%H:%M:%S)" "$*" >&2; }
failures=()
fail() { log "FAILED: $*"; failures+=("$*"); }

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
BUNDLE=$BUILD/zevrin-$VERSION-win64
SETUP=$BUILD/zevrin-$VERSION-setup.exe
[[ -d $BUNDLE && -f $SETUP ]] || { echo "test-windows: no bundle in $BUILD: run make windows" >&2; exit 1; }

start=$SECONDS
trap wine_stop_prefix EXIT
wine_start_prefix "$ZEVRIN_TEST_RUN_DIR/wine prefix zévrin 测试"
log "Wine prefix $WINEPREFIX ready in $((SECONDS - start)) s"

# ---- 1. the suites ------------------------------------------------------------------------
step=$SECONDS
cmake --build "$BUILD" -j "$JOBS" --target "${SUITES[@]}" >"$BUILD/test-suites-build.log" 2>&1 \
  || { tail -n 40 "$BUILD/test-suites-build.log" >&2; fail "building the suites"; }
log "suites built in $((SECONDS - step)) s"
step=$SECONDS
pattern="^($(IFS='|'; echo "${SUITES[*]}"))\$"
# One at a time: they share one wineserver, and the recording suites are timing-aware.
if ! ZEVRIN_WINE_PATH="$(wine_dll_path)" ZEVRIN_WINE_PLUGINS="$(wine_path "$(wine_prefix_dir)/plugins")" ctest --test-dir "$BUILD" -R "$pattern" --output-on-failure \
      --timeout 600 -j 1 ${CTEST_ARGS:-}; then
  fail "suites under Wine"
fi
log "suites ran in $((SECONDS - step)) s"
for reason in "${NOT_RUN[@]}"; do log "not run under Wine: $reason"; done

# ---- 2. the demo, live ----------------------------------------------------------------------
step=$SECONDS
driver=$LINUX_BUILD/tst_wine_demo
# The driver is a Linux program of the Linux build (make build's folder).
[[ -f $LINUX_BUILD/CMakeCache.txt ]] || cmake -S "$ROOT" -B "$LINUX_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$LINUX_BUILD" -j "$JOBS" --target tst_wine_demo >/dev/null
if ! ZEVRIN_WINE_DEMO="$BUNDLE/zevrin-demo.exe" timeout 600 "$driver"; then
  fail "the demo under Wine"
fi
log "demo checked in $((SECONDS - step)) s"

# ---- 3. installer round trip ----------------------------------------------------------------
step=$SECONDS
if ! bash "$HERE/test-installer.sh" "$SETUP" "$driver"; then
  fail "the installer round trip"
fi
log "installer checked in $((SECONDS - step)) s"

wine_stop_prefix
if ((${#failures[@]})); then
  log "failed: ${failures[*]}"
  exit 1
fi
log "all passed in $((SECONDS - start)) s"
