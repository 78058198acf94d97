#!/usr/bin/env bash
# make windows: the dependency prefix (built once per machine), then zevrin.exe and
# zevrin-demo.exe cross-compiled into <build dir>, then the zip and the installer.
# Usage: scripts/windows/build.sh [build dir] [extra targets...]
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=${1:-build-win}
shift || true
JOBS=${JOBS:-4}

log() { printf '[%s] windows: %s\n' "$(date -u +%H:%M:%S)" "$*" >&2; }

start=$SECONDS
# ZEVRIN_WIN_PREFIX: a finished prefix to use instead of this recipe's.
PREFIX=${ZEVRIN_WIN_PREFIX:-$(bash "$HERE/build-prefix.sh" | tail -n 1)}
[[ -f $PREFIX/.complete ]] || { echo "windows: the prefix $PREFIX is not complete" >&2; exit 1; }
log "prefix $PREFIX ($((SECONDS - start)) s)"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
step=$SECONDS
if [[ ! -f $BUILD/CMakeCache.txt ]] || ! grep -q "ZEVRIN_WIN_PREFIX:PATH=$PREFIX\$" "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD"
  mkdir -p "$BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" -DZEVRIN_WIN_PREFIX:PATH="$PREFIX" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$HERE/wine-run.sh" -DZEVRIN_BENCH=OFF "${launcher[@]}" >"$BUILD/configure.log" 2>&1 \
    || { tail -n 40 "$BUILD/configure.log" >&2; exit 1; }
fi
cmake --build "$BUILD" -j "$JOBS" --target zevrin zevrin-demo zevrin_translations "$@"
log "zevrin.exe and zevrin-demo.exe built ($((SECONDS - step)) s)"

step=$SECONDS
bash "$HERE/bundle.sh" "$BUILD" "$PREFIX"
log "bundle built ($((SECONDS - step)) s); make windows took $((SECONDS - start)) s"
