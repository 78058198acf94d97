#!/usr/bin/env bash
# The Windows bundle of a cross build: <build>/zevrin-<version>-win64/ with the two programs,
# every DLL they load (found by walking the import tables: Qt, FFmpeg, SDL2, TurboJPEG, x264
# and the MinGW runtime), the Qt plugins and the translations; then the zip of that folder and
# the NSIS installer. Usage: scripts/windows/bundle.sh <build dir> <prefix>
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BUILD=$(cd "$1" && pwd)
PREFIX=$2
TRIPLE=x86_64-w64-mingw32

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[[ -n $VERSION ]] || { echo "bundle: no project version in $BUILD/CMakeCache.txt" >&2; exit 1; }
NAME=zevrin-$VERSION-win64
OUT=$BUILD/$NAME
GCC_DIR=$(dirname "$($TRIPLE-g++-posix -print-libgcc-file-name)")
SEARCH=("$PREFIX/bin" "$PREFIX/lib" "$GCC_DIR" "/usr/$TRIPLE/lib")

rm -rf "$OUT"
mkdir -p "$OUT/platforms" "$OUT/styles" "$OUT/imageformats" "$OUT/audio" "$OUT/mediaservice" "$OUT/translations"
cp "$BUILD/zevrin.exe" "$BUILD/zevrin-demo.exe" "$OUT/"
cp "$PREFIX/plugins/platforms/qwindows.dll" "$OUT/platforms/"
cp "$PREFIX/plugins/styles/qwindowsvistastyle.dll" "$OUT/styles/" 2>/dev/null || true
cp "$PREFIX"/plugins/imageformats/q{jpeg,ico,gif}.dll "$OUT/imageformats/"
# Qt Multimedia's microphone: the waveIn audio plugin and the audio capture service.
cp "$PREFIX"/plugins/audio/*.dll "$OUT/audio/"
cp "$PREFIX"/plugins/mediaservice/*.dll "$OUT/mediaservice/"
cp "$BUILD"/translations/*.qm "$OUT/translations/"
# Plugins found beside the programs, not in the prefix the Qt DLLs were built for.
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$OUT/qt.conf"
cp "$ROOT/LICENSE" "$OUT/LICENSE.txt"

# Copies every DLL that a PE file in the bundle imports and that is found in SEARCH; the
# system's own DLLs (KERNEL32, USER32, ...) are not found there and stay out.
find_dll() {
  local dir
  for dir in "${SEARCH[@]}"; do
    [[ -f $dir/$1 ]] && { echo "$dir/$1"; return; }
  done
}
queue=()
while IFS= read -r -d '' f; do queue+=("$f"); done < <(find "$OUT" -iname '*.exe' -print0 -o -iname '*.dll' -print0)
declare -A seen=()
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [[ -n ${seen[$key]:-} ]] && continue
    seen[$key]=1
    src=$(find_dll "$dll") || true
    [[ -n $src ]] || continue
    cp "$src" "$OUT/"
    queue+=("$OUT/$dll")
  done < <($TRIPLE-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
# Shipped binaries without their debug sections (a tenth of the size).
find "$OUT" -iname '*.dll' -o -iname '*.exe' | while read -r f; do $TRIPLE-strip --strip-debug "$f"; done

rm -f "$BUILD/$NAME.zip"
(cd "$BUILD" && zip -qr9 "$NAME.zip" "$NAME")
echo "bundle: $BUILD/$NAME.zip"

python3 "$HERE/make-ico.py" "$BUILD/zevrin.ico" "$ROOT"/packaging/icons/{16,24,32,48,64,256}.png
makensis -V2 -DVERSION="$VERSION" -DBUNDLE="$OUT" -DICON="$BUILD/zevrin.ico" \
  -DLICENSE="$ROOT/LICENSE" -DOUTFILE="$BUILD/zevrin-$VERSION-setup.exe" "$HERE/zevrin.nsi"
echo "bundle: $BUILD/zevrin-$VERSION-setup.exe"
