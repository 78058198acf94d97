#!/usr/bin/env bash
# The installer's round trip in the current Wine prefix ($WINEPREFIX, its server running):
# a silent install for all users (the default when run as an administrator, as Wine's user is)
# and one for the current user (/CurrentUser); each leaves the programs, the Start-menu entry
# and the uninstall entry; the installed demo starts live and closes (the all-users copy); the
# silent uninstall removes all three. Usage: test-installer.sh <setup.exe> <tst_wine_demo>
set -euo pipefail
SETUP=$1
DRIVER=$2

log() { printf '[%s] installer: %s\n' "$(date -u +%H:%M:%S)" "$*" >&2; }
die() { log "FAILED: $*"; exit 1; }

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.5
  done
}
gone() { [[ ! -e $1 ]]; }
reg_has() { timeout 60 wine reg query "$1" >/dev/null 2>&1; }
reg_lacks() { ! reg_has "$1"; }

# The folder the installer chose, from its own registry entry (HKLM or HKCU\Software\Zevrin).
installed_dir() {
  local location
  location=$(timeout 60 wine reg query "$1\Software\Zevrin" /v InstallLocation 2>/dev/null \
    | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  [[ -n $location ]] || return 1
  timeout 60 winepath -u "$location" 2>/dev/null | tr -d '\r' | sed 's:/$::'
}

round_trip() {
  local mode=$1 hive=$2 menu=$3 run_demo=$4
  local key="$hive\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zevrin"
  log "$mode: installing silently"
  timeout 300 wine "$SETUP" /S "/$mode" || die "$mode: the installer failed ($?)"
  # The uninstall entry is the installer's last write; Wine may return a moment before it.
  wait_for 60 reg_has "$key" || die "$mode: no uninstall entry $key"
  local dir
  dir=$(installed_dir "$hive") || die "$mode: no install location under $hive\Software\Zevrin"
  log "$mode: installed in $dir"
  [[ -f $dir/zevrin.exe && -f $dir/zevrin-demo.exe && -f $dir/platforms/qwindows.dll ]] \
    || die "$mode: the programs are not in $dir"
  [[ -f $menu/Zevrin.lnk ]] || die "$mode: no Start-menu entry in $menu"
  if [[ $run_demo == yes ]]; then
    ZEVRIN_WINE_DEMO="$dir/zevrin-demo.exe" timeout 300 "$DRIVER" startsAndCloses \
      || die "$mode: the installed demo did not start live and close"
  fi
  log "$mode: uninstalling silently"
  # The uninstaller runs a copy of itself from the temporary folder and returns at once.
  timeout 120 wine "$dir/uninstall.exe" /S "/$mode" || die "$mode: the uninstaller failed ($?)"
  wait_for 120 gone "$dir" || die "$mode: $dir is still there"
  gone "$menu/Zevrin.lnk" || die "$mode: the Start-menu entry is still there"
  wait_for 30 reg_lacks "$key" || die "$mode: the uninstall entry is still there"
  log "$mode: round trip done"
}

drive=$WINEPREFIX/drive_c
user_dir=$(ls -d "$drive"/users/*/ | grep -v '/Public/$' | head -n 1 | sed 's:/$::')
round_trip AllUsers HKLM "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs" yes
round_trip CurrentUser HKCU "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" no
