#!/usr/bin/env bash
# Builds the Windows dependency prefix (64-bit, MinGW-w64, posix threads) from Debian's own
# source packages, once per machine: ~/.cache/zevrin/mingw-<hash of this recipe>.
# Prints the prefix's path as its last line. Nothing is downloaded except through apt-get source.
#
# A dependency is stamped only after its install finished; the prefix is usable only once the
# last stamp (.complete) exists. An interrupted run leaves no stamp for the step it was in: the
# next run builds that step again from a freshly unpacked source tree.
#
# Environment: ZEVRIN_WIN_JOBS (parallel jobs, default 6), ZEVRIN_CACHE (default ~/.cache/zevrin).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
TRIPLE=x86_64-w64-mingw32
JOBS=${ZEVRIN_WIN_JOBS:-6}
CACHE=${ZEVRIN_CACHE:-$HOME/.cache/zevrin}

# The pinned versions: those of Debian 12's binary packages the Linux build links.
ZLIB_VERSION=1:1.2.13.dfsg-1
X264_VERSION=2:0.164.3095+gitbaee400-3
FFMPEG_VERSION=7:5.1.9-0+deb12u1
SDL2_VERSION=2.26.5+dfsg-1
JPEGTURBO_VERSION=1:2.1.5-2
QTBASE_VERSION=5.15.8+dfsg-11+deb12u3
QTMULTIMEDIA_VERSION=5.15.8-2

RECIPE_HASH=$(cat "$HERE/build-prefix.sh" "$HERE/mingw-w64.cmake" | sha256sum | cut -c1-12)
PREFIX=$CACHE/mingw-$RECIPE_HASH
WORK=$CACHE/work-$RECIPE_HASH
SOURCES=$CACHE/sources
STEPS=$PREFIX/.steps
LOG=$CACHE/mingw-$RECIPE_HASH.log

log() { printf '[%s] %s\n' "$(date -u +%H:%M:%S)" "$*" >&2; }
die() { printf 'build-prefix: %s\n' "$*" >&2; exit 1; }

# Quietly builds under low priority: other work on the machine keeps its pace.
quiet() { nice -n 15 "$@" >>"$LOG" 2>&1 || die "failed: $* (last lines of $LOG:)$(printf '\n'; tail -n 30 "$LOG")"; }

check_tools() {
  local missing=()
  local t
  for t in $TRIPLE-gcc-posix $TRIPLE-g++-posix $TRIPLE-windres nasm cmake make pkg-config dpkg-source perl python3; do
    command -v "$t" >/dev/null || missing+=("$t")
  done
  if ((${#missing[@]})); then
    die "missing tools: ${missing[*]}. Install them with: bash scripts/install-deps.sh --windows"
  fi
}

# The deb822 source entry apt-get source needs: the binary entry's copy with Types: deb-src.
explain_deb_src() {
  local pkg=$1 version=$2
  cat >&2 <<EOF
build-prefix: apt has no source package $pkg $version.
Add a deb-src entry: a copy of the Debian entry with "Types: deb-src", for example
  sed 's/^Types: deb\$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \\
    > /etc/apt/sources.list.d/debian-src.sources
  apt-get update
(on a machine with /etc/apt/sources.list instead: a "deb-src" line for each "deb" line).
Then run make windows again. Nothing is downloaded from anywhere else.
EOF
  exit 1
}

# Unpacks Debian's source package <pkg> at <version> (Debian's patches applied) into $WORK/<pkg>,
# fetching it with apt-get source into $SOURCES the first time.
unpack_source() {
  local pkg=$1 version=$2
  local upstream=${version#*:}
  local dsc="$SOURCES/${pkg}_${upstream}.dsc"
  mkdir -p "$SOURCES"
  if [[ ! -f $dsc ]]; then
    if ! apt-cache showsrc --only-source "$pkg" 2>/dev/null | grep -qx "Version: $version"; then
      explain_deb_src "$pkg" "$version"
    fi
    (cd "$SOURCES" && apt-get source --download-only -q "$pkg=$version" >>"$LOG" 2>&1) \
      || die "apt-get source $pkg=$version failed (see $LOG)"
  fi
  rm -rf "$WORK/$pkg"
  mkdir -p "$WORK"
  dpkg-source --no-check -x "$dsc" "$WORK/$pkg" >>"$LOG" 2>&1 || die "dpkg-source -x $dsc failed (see $LOG)"
}

# Runs build_<name> unless its stamp says it is installed already.
step() {
  local name=$1
  if [[ -f $STEPS/$name ]]; then
    log "$name: installed already"
    return
  fi
  local start=$SECONDS
  log "$name: building"
  "build_$name"
  touch "$STEPS/$name"
  log "$name: done in $((SECONDS - start)) s"
  echo "$name $((SECONDS - start))" >>"$STEPS/times"
}

# Gives the autotools and hand-written Makefiles plain triple-gcc names for the posix compilers.
make_tool_links() {
  mkdir -p "$WORK/bin"
  ln -sf "$(command -v $TRIPLE-gcc-posix)" "$WORK/bin/$TRIPLE-gcc"
  ln -sf "$(command -v $TRIPLE-g++-posix)" "$WORK/bin/$TRIPLE-g++"
  ln -sf "$(command -v $TRIPLE-g++-posix)" "$WORK/bin/$TRIPLE-c++"
  export PATH="$WORK/bin:$PATH"
  # pkg-config answers for the prefix only, never with the host's libraries.
  export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=
}

cmake_cross() {
  local src=$1
  shift
  quiet cmake -S "$src" -B "$src/build-win" -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" \
    -DZEVRIN_WIN_PREFIX="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release "$@"
  quiet cmake --build "$src/build-win" -j "$JOBS"
  quiet cmake --install "$src/build-win"
}

# Static: FFmpeg links it into its DLLs. (Debian's source leaves out zlib's win32/ folder, so
# the library is compiled directly from its C files.)
build_zlib() {
  unpack_source zlib "$ZLIB_VERSION"
  cd "$WORK/zlib"
  local c
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    quiet $TRIPLE-gcc-posix -O2 -c "$c.c" -o "$c.o"
  done
  quiet $TRIPLE-ar rcs libz.a ./*.o
  mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  cp libz.a "$PREFIX/lib/"
  cp zlib.h zconf.h "$PREFIX/include/"
  printf '%s\n' "prefix=$PREFIX" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' \
    'Name: zlib' 'Description: zlib compression library' "Version: ${ZLIB_VERSION#*:}" \
    'Libs: -L${libdir} -lz' 'Cflags: -I${includedir}' >"$PREFIX/lib/pkgconfig/zlib.pc"
}

build_x264() {
  unpack_source x264 "$X264_VERSION"
  cd "$WORK/x264"
  quiet ./configure --host=$TRIPLE --cross-prefix=$TRIPLE- --prefix="$PREFIX" \
    --enable-shared --disable-cli --disable-opencl --bit-depth=8 --chroma-format=all
  quiet make -j "$JOBS"
  quiet make install
}

# Only what Zevrin and its tests use: the dshow input, libx264 and the native AAC encoder, the
# MJPEG, H.264, AAC and PCM paths, MP4/NUT/Matroska/WAV containers and the audio mixing filters.
build_ffmpeg() {
  unpack_source ffmpeg "$FFMPEG_VERSION"
  cd "$WORK/ffmpeg"
  quiet ./configure --prefix="$PREFIX" --arch=x86_64 --target-os=mingw32 --cross-prefix=$TRIPLE- \
    --pkg-config=pkg-config --pkg-config-flags=--static \
    --enable-shared --disable-static --enable-gpl --enable-libx264 \
    --disable-programs --disable-doc --disable-debug --disable-network --disable-autodetect \
    --enable-w32threads --enable-zlib \
    --disable-everything \
    --enable-indev=dshow,lavfi \
    --enable-encoder=libx264,aac,mjpeg,mpeg4,mpeg2video,ffv1,pcm_s16le,rawvideo \
    --enable-decoder=h264,aac,mjpeg,mpeg4,mpeg2video,ffv1,pcm_s16le,pcm_f32le,rawvideo \
    --enable-parser=h264,aac,mjpeg,mpeg4video,mpegvideo \
    --enable-muxer=mp4,mov,ipod,nut,matroska,wav,rawvideo,mjpeg,image2,null,adts,h264 \
    --enable-demuxer=mov,nut,matroska,wav,rawvideo,mjpeg,image2,aac,h264,pcm_s16le,concat \
    --enable-bsf=h264_mp4toannexb,aac_adtstoasc,extract_extradata,mjpeg2jpeg \
    --enable-protocol=file,pipe \
    --enable-filter=abuffer,abuffersink,buffer,buffersink,amix,aformat,aresample,anull,null,volume,format,scale,adelay,apad,atrim,trim,asetpts,setpts,sine,testsrc,color,anullsrc \
    --enable-swscale --enable-swresample \
    --extra-cflags="-I$PREFIX/include" --extra-ldflags="-L$PREFIX/lib"
  quiet make -j "$JOBS"
  quiet make install
}

build_sdl2() {
  unpack_source libsdl2 "$SDL2_VERSION"
  cmake_cross "$WORK/libsdl2" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
}

build_jpegturbo() {
  unpack_source libjpeg-turbo "$JPEGTURBO_VERSION"
  cmake_cross "$WORK/libjpeg-turbo" -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=ON \
    -DCMAKE_ASM_NASM_COMPILER=nasm
}

# Core, Gui, Widgets, Network, OpenGL and Test with the Windows platform plugin; the host tools
# (qmake, moc, rcc, uic) are built for Linux into $PREFIX/bin.
build_qtbase() {
  unpack_source qtbase-opensource-src "$QTBASE_VERSION"
  local src=$WORK/qtbase-opensource-src
  # Windows' import libraries are named in any case; MinGW-w64's files are lower case. Debian's
  # source leaves out the Wintab header (src/3rdparty/wintab): no tablet events.
  sed -i 's/"-lSecur32" "-lCrypt32"/"-lsecur32" "-lcrypt32"/' "$src/src/network/ssl/ssl.pri"
  mkdir -p "$src/build-win"
  cd "$src/build-win"
  quiet ../configure -prefix "$PREFIX" -xplatform win32-g++ -device-option CROSS_COMPILE=$TRIPLE- \
    -opensource -confirm-license -release -shared -silent \
    -nomake examples -nomake tests -no-compile-examples \
    -opengl desktop -no-angle -no-dbus -no-icu -no-fontconfig -no-freetype \
    -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz \
    -no-openssl -schannel -no-feature-sql -no-direct2d \
    -no-feature-tabletevent
  quiet make -j "$JOBS"
  qt_install_fix
  quiet make install
}

# Qt's install rules read each module's .pc file two levels above its source folder, under the
# build folder's name: that path, seen from the build folder's src/<module>, is the build folder
# itself.
qt_install_fix() { ln -sfn . "$(basename "$PWD")"; }

# The microphone input: Qt Multimedia with its waveIn audio plugin; the DirectShow and Media
# Foundation players are not used.
build_qtmultimedia() {
  unpack_source qtmultimedia-opensource-src "$QTMULTIMEDIA_VERSION"
  local src=$WORK/qtmultimedia-opensource-src
  mkdir -p "$src/build-win"
  cd "$src/build-win"
  quiet "$PREFIX/bin/qmake" .. -- -no-directshow -no-wmf -no-evr -no-gstreamer
  quiet make -j "$JOBS" sub-src
  qt_install_fix
  quiet make -C src install
}

main() {
  check_tools
  if [[ -f $PREFIX/.complete ]]; then
    log "prefix ready: $PREFIX"
    echo "$PREFIX"
    return
  fi
  if [[ -d $PREFIX ]]; then
    log "found an unfinished prefix $PREFIX: the steps without a stamp are built again"
  fi
  mkdir -p "$STEPS" "$CACHE"
  : >"$LOG"
  log "building the Windows prefix in $PREFIX (log: $LOG, $JOBS jobs)"
  make_tool_links
  local start=$SECONDS
  step zlib
  step x264
  step ffmpeg
  step sdl2
  step jpegturbo
  step qtbase
  step qtmultimedia
  touch "$PREFIX/.complete"
  log "prefix complete in $((SECONDS - start)) s: $PREFIX"
  rm -rf "$WORK"
  echo "$PREFIX"
}

main "$@"
