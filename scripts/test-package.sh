#!/usr/bin/env bash
# Checks the Debian package as a distribution's reviewer and a user meet it: the desktop entry,
# the AppStream metainfo, the manual page and the icons pass their checks
# (scripts/check-desktop-files.sh); the package is named with the version the window shows and
# depends on the libraries the programs link, and on nothing they do not load; lintian reports
# no error and no warning, and every other tag it reports is explained in
# packaging/lintian-info.txt; the programs are hardened (hardening-check) and their debug
# information is in zevrin-dbgsym, without the build's paths; a second package build in another
# folder gives the same bytes; without dpkg-dev's tools the package step names the package to
# install. Then the package installs with apt-get, the installed zevrin-demo goes live from
# /usr/bin under the test environment's X server in English and in Chinese, and apt-get remove
# leaves none of its files behind.
# Usage: scripts/test-package.sh <build folder>   (as root: it installs into /usr)
# make test-package builds the package first (make package: <build folder>/zevrin_*.deb).
# The package is removed again on every way out, a failed check included.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
APP_ID=app.zevrin.Zevrin

fail() {
  echo "test-package: FAIL: $*" >&2
  exit 1
}
step() { echo "--- test-package: $*"; }

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs the package into /usr)"

# One install at a time on a shared machine: two runs would remove each other's package.
exec 9>/tmp/zevrin-test-package.lock
flock -w 900 9 || fail "another make test-package holds /tmp/zevrin-test-package.lock"

# --- Files checked by their own tools ------------------------------------------------------------
step "desktop entry, metainfo, manual page, icons"
bash scripts/check-desktop-files.sh "$BUILD" || fail "the desktop integration's files"

# --- The package's name, fields and dependencies -------------------------------------------------
step "package fields"
version=$(sed -n 's/^#define ZEVRIN_VERSION "\(.*\)"$/\1/p' "$BUILD/generated/app/Version.h")
[ -n "$version" ] || fail "no version in $BUILD/generated/app/Version.h"
deb="$BUILD/zevrin_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb (make package names it with the version the window shows)"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zevrin ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), the window shows $version"
[ "$(field Section)" = video ] || fail "Section: $(field Section)"
depends=$(field Depends)
for lib in libqt5core5a libqt5widgets5 libavcodec59 libavformat59 libswscale6 libsdl2-2.0-0 libpulse0; do
  [[ ", $depends," == *", $lib "* ]] || fail "Depends lacks $lib (shared library dependencies): $depends"
done
# Linux records the microphone through PulseAudio: no Qt Multimedia, no plugin of it, no GStreamer.
relations="$(field Depends), $(field Recommends), $(field Suggests)"
if grep -Eo 'libqt5multimedia[^ ,]*|gstreamer[^ ,]*' <<<"$relations"; then
  fail "the package depends on or recommends Qt Multimedia or GStreamer: $relations"
fi
metainfo_release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$BUILD/$APP_ID.metainfo.xml" | head -n1)
[ "$metainfo_release" = "$version" ] || fail "the metainfo's newest release is $metainfo_release, not $version"
grep -q "GPL-3.0-or-later" <(field Description) || fail "the description names no licence"

mapfile -t listed < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/*$')
for want in /usr/bin/zevrin /usr/bin/zevrin-demo /usr/share/applications/$APP_ID.desktop \
            /usr/share/metainfo/$APP_ID.metainfo.xml /usr/share/icons/hicolor/scalable/apps/$APP_ID.svg \
            /usr/share/man/man1/zevrin.1.gz /usr/share/doc/zevrin/copyright \
            /usr/share/doc/zevrin/changelog.gz; do
  printf '%s\n' "${listed[@]}" | grep -qx "$want" || fail "the package lacks $want"
done
for size in 16 22 24 32 48 64 128 256 512; do
  printf '%s\n' "${listed[@]}" | grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" \
    || fail "the package lacks the ${size} px icon"
done
if printf '%s\n' "${listed[@]}" | grep -q '^/usr/share/applications/.*demo'; then
  fail "the demo has a desktop entry of its own"
fi

work=$(mktemp -d /tmp/zevrin-test-package.XXXXXX)
cleanup_work() { rm -rf "$work"; }
trap cleanup_work EXIT
dbgsym="$BUILD/zevrin-dbgsym_${version}_amd64.ddeb"
[ -f "$dbgsym" ] || fail "no $dbgsym (make package writes the debug symbols beside the package)"
dpkg-deb -x "$deb" "$work/deb"
dpkg-deb -x "$dbgsym" "$work/dbgsym"
programs=("$work/deb/usr/bin/zevrin" "$work/deb/usr/bin/zevrin-demo")
for program in "${programs[@]}"; do
  if readelf -d "$program" | grep -E 'NEEDED.*(Multimedia|gst)'; then
    fail "$(basename "$program") links Qt Multimedia or GStreamer"
  fi
done

# --- lintian -------------------------------------------------------------------------------------
step "lintian --pedantic"
# Errors and warnings fail; the tags of the other levels pass only when
# packaging/lintian-info.txt explains them.
lintian_rc=0
lintian --pedantic --display-info --display-experimental --fail-on error,warning \
  --tag-display-limit 0 "$deb" "$dbgsym" >"$work/lintian.txt" 2> >(grep -v 'running with root privileges' >&2) \
  || lintian_rc=$?
cat "$work/lintian.txt"
[ "$lintian_rc" -eq 0 ] || fail "lintian reports errors or warnings (exit status $lintian_rc)"
unexplained=()
while read -r tag; do
  grep -Eq "^$tag( |$)" packaging/lintian-info.txt || unexplained+=("$tag")
done < <(sed -n 's/^[A-Z]: [^ ]*: \([^ ]*\).*/\1/p' "$work/lintian.txt" | sort -u)
[ ${#unexplained[@]} -eq 0 ] || fail "lintian tags not explained in packaging/lintian-info.txt: ${unexplained[*]}"

# --- Hardening and debug symbols -----------------------------------------------------------------
step "hardening-check"
# PIE, stack protector, fortify, relro and bind-now; Debian 12's dpkg-buildflags has no
# control-flow protection to give.
hardening-check --nocfprotection "${programs[@]}" || fail "the programs are not hardened"

step "debug symbols in $(basename "$dbgsym")"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "zevrin (= $version)" ] || fail "zevrin-dbgsym's Depends: $(dpkg-deb -f "$dbgsym" Depends)"
for program in "${programs[@]}"; do
  name=$(basename "$program")
  id=$(readelf -n "$program" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
  debug="$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  [ -n "$id" ] && [ -f "$debug" ] || fail "$name: no debug file for build id '$id' in the debug package"
  if readelf -S "$program" | grep -Eq '\.debug_info|\.comment|\.symtab'; then
    fail "$name is not stripped"
  fi
  readelf -S "$program" | grep -q '\.gnu_debuglink' || fail "$name has no link to its debug file"
  readelf -S "$debug" | grep -q '\.debug_info' || fail "$name's debug file has no debug information"
  # The build's folders stay out: file names are relative to the source folder.
  objcopy --decompress-debug-sections "$debug" "$work/$name.debug"
  if grep -aoF -m1 "$PWD" "$work/$name.debug"; then
    fail "$name's debug information names the build's folder $PWD"
  fi
done

# --- A second build ------------------------------------------------------------------------------
# make package again into another folder, without ccache either time, with the timestamp
# dpkg-buildpackage would set: the same bytes for both files.
step "reproducible: a second package build in another folder"
repro="$work/repro"
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp) \
  env -u MAKEFLAGS -u MAKELEVEL make --no-print-directory package BUILD="$repro" JOBS="${JOBS:-$(nproc)}" >"$work/repro.log" 2>&1 \
  || { tail -n 30 "$work/repro.log"; fail "the second package build failed"; }
for file in "$deb" "$dbgsym"; do
  again="$repro/$(basename "$file")"
  if ! cmp "$file" "$again"; then
    mkdir -p "$work/a" "$work/b"
    dpkg-deb -R "$file" "$work/a/$(basename "$file")"
    dpkg-deb -R "$again" "$work/b/$(basename "$file")"
    diff -r "$work/a" "$work/b" | head -n 40 || true
    fail "two builds of $(basename "$file") differ (diffoscope, from the package of that name, shows how)"
  fi
done

step "the package step without dpkg-dev's tools"
mkdir "$work/no-tools"
if out=$(env PATH="$work/no-tools" "$(command -v cpack)" --config "$BUILD/package/CPackConfig.cmake" \
           -B "$work/no-tools-out" 2>&1); then
  fail "cpack made a package without dpkg-dev's tools on PATH"
fi
grep -q "install the package dpkg-dev" <<<"$out" || { echo "$out"; fail "no message naming dpkg-dev"; }

# --- Install, run, remove ------------------------------------------------------------------------
if dpkg-query -W -f='${Status}' zevrin 2>/dev/null | grep -q "installed"; then
  fail "a zevrin package is installed already; this test installs and removes its own: apt-get remove zevrin first"
fi
# What stood before the install may only be folders shared with other packages (/usr/bin):
# they stay after the removal; everything else of the package must go.
existed=()
for path in "${listed[@]}"; do
  if [ -e "$path" ] || [ -L "$path" ]; then existed+=("$path"); fi
done
for path in "${existed[@]}"; do
  [ -d "$path" ] && [ ! -L "$path" ] || fail "$path is on this machine already, not from this package"
done

installed=""
remove_package() {
  local rc=$?
  if [ -n "$installed" ] && dpkg-query -W -f='${Status}' zevrin 2>/dev/null | grep -q "installed"; then
    echo "--- test-package: removing the package after a failure" >&2
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 zevrin >&2 || true
  fi
  cleanup_work
  exit $rc
}
trap remove_package EXIT INT TERM

step "apt-get install ./$(basename "$deb")"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 \
  "$(realpath "$deb")"
dpkg-query -W -f='${Status}' zevrin | grep -q "install ok installed" || fail "not installed after apt-get install"
for path in "${listed[@]}"; do
  [ -e "$path" ] || [ -L "$path" ] || fail "$path missing after the install"
done
desktop-file-validate /usr/share/applications/$APP_ID.desktop
[ "$(command -v zevrin)" = /usr/bin/zevrin ] || fail "zevrin is not found on PATH as /usr/bin/zevrin"

step "the installed zevrin-demo goes live"
# The check program is the build's; the demo runs from /usr/bin in a working folder of its own.
timeout 300 bash scripts/with-test-env.sh env ZEVRIN_INSTALLED_DEMO=/usr/bin/zevrin-demo \
  "$BUILD/tst_installed_demo" || fail "the installed zevrin-demo did not go live"

step "apt-get remove zevrin"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 zevrin
installed=""
if dpkg-query -W -f='${Status}' zevrin 2>/dev/null | grep -q "installed"; then
  fail "still installed after apt-get remove"
fi
left=()
for path in "${listed[@]}"; do
  if printf '%s\n' "${existed[@]}" | grep -qx "$path"; then
    continue # a shared folder that stood before
  fi
  if [ -e "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done
[ ${#left[@]} -eq 0 ] || fail "left behind by apt-get remove: ${left[*]}"
step "passed: $(basename "$deb") installs, runs from /usr/bin and removes cleanly"
