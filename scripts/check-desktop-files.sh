#!/usr/bin/env bash
# Checks the files of the desktop integration with their own tools, strictly (a warning fails):
# the desktop entry (desktop-file-validate), the AppStream metainfo written into the build
# folder (appstreamcli validate --no-net), the manual page (man --warnings) and the icons (each
# PNG of the size its theme folder says, the SVG well-formed). Every check runs; the exit
# status says whether all passed.
# Usage: scripts/check-desktop-files.sh <build folder>
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
APP_ID=app.zevrin.Zevrin
failed=0

check() {
  local name=$1
  shift
  local out
  if out=$("$@" 2>&1); then
    echo "PASS   $name"
  else
    echo "FAIL   $name"
    printf '%s\n' "$out" | sed 's/^/       /'
    failed=1
  fi
}

desktop_entry() {
  local out
  out=$(desktop-file-validate "packaging/$APP_ID.desktop" 2>&1) || { echo "$out"; return 1; }
  # Hints and warnings come with a zero status: they count too.
  [ -z "$out" ] || { echo "$out"; return 1; }
}

metainfo() {
  appstreamcli validate --no-net "$BUILD/$APP_ID.metainfo.xml"
}

manual_page() {
  local out
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z packaging/zevrin.1 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "$out"; return 1; }
}

icons() {
  local bad=0 size info
  for size in 16 22 24 32 48 64 128 256 512; do
    info=$(file -b "packaging/icons/$size.png")
    if [[ "$info" != "PNG image data, $size x $size, 8-bit/color RGBA"* ]]; then
      echo "packaging/icons/$size.png: $info"
      bad=1
    fi
  done
  xmllint --noout packaging/icons/scalable.svg || bad=1
  grep -q 'viewBox="0 0 512 512"' packaging/icons/scalable.svg || { echo "scalable.svg: no square viewBox"; bad=1; }
  return $bad
}

check "desktop entry: desktop-file-validate" desktop_entry
check "metainfo: appstreamcli validate --no-net" metainfo
check "manual page: man --warnings" manual_page
check "icons: sizes and SVG" icons
exit $failed
