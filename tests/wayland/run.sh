#!/usr/bin/env bash
# zevrin-demo under a Wayland compositor: weston's headless back end (pixman, so that its
# screenshooter can read the screen back), QT_QPA_PLATFORM=wayland, a fresh home, a session bus
# of its own with the accessibility bus. Headless weston has no seat, so no key or pointer can
# reach the window; the test works the window through its accessibility interface (AT-SPI), as a
# screen reader would: it checks the app id the window gives the compositor (the desktop entry's
# name, which is how Wayland desktops find its icon), a live picture in screenshots, the
# settings panel and the gallery page, a recording started with the record button, a second
# start handing over to the running one, and SIGTERM while recording ending the demo with a
# whole file and no temporary left. Screenshots go to $ZEVRIN_SCREENSHOT_DIR (or the folder
# given second).
# Usage: tests/wayland/run.sh <zevrin-demo> [screenshot folder]   (exit status 77: skipped)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
SOURCE=$(cd "$HERE/../.." && pwd)
DEMO=$(realpath "$1")
SHOTS=${ZEVRIN_SCREENSHOT_DIR:-${2:-$PWD/wayland-screenshots}}
APP_ID=app.zevrin.Zevrin

skip() {
  echo "tst_wayland: SKIP: $*"
  exit 77
}
fail() {
  echo "tst_wayland: FAIL: $*" >&2
  for log in weston demo second; do
    [ -f "$RUN/$log.log" ] && { echo "--- $log.log (end)" >&2; grep -v '^\[' "$RUN/$log.log" | tail -n 25 >&2 || true; }
  done
  exit 1
}
step() { echo "--- tst_wayland: $*"; }

command -v weston >/dev/null || skip "weston is not installed (scripts/install-deps.sh installs it)"
command -v weston-screenshooter >/dev/null || skip "weston-screenshooter is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
PYTHON=""
for py in /usr/bin/python3 python3; do
  if "$py" -c "import dbus" 2>/dev/null; then PYTHON=$py; break; fi
done
[ -n "$PYTHON" ] || skip "no python3 with the dbus module (python3-dbus)"
qt_plugins=$(dirname "$(dirname "$(find /usr/lib -path '*qt5/plugins/platforms/libqxcb.so' -print -quit)")")
[ -f "$qt_plugins/platforms/libqwayland-egl.so" ] || skip "Qt's Wayland platform is not installed (qtwayland5)"

# A sanitized demo runs several times slower: every wait is longer.
factor=1
if readelf -d "$DEMO" 2>/dev/null | grep -Eq 'lib(asan|tsan)'; then factor=3; fi
export ATSPI_WAIT_S=$((30 * factor))

RUN=$(mktemp -d /tmp/zevrin-wayland.XXXXXX)
chmod 700 "$RUN"
PIDS=()
cleanup() {
  local rc=$?
  for pid in "${PIDS[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  [ -f "$RUN/bus.pid" ] && kill "$(cat "$RUN/bus.pid")" 2>/dev/null || true
  sleep 0.2
  rm -rf "$RUN"
  exit $rc
}
trap cleanup EXIT INT TERM

export HOME="$RUN/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$RUN/runtime" TMPDIR="$RUN/tmp"
mkdir -p "$HOME/Documents" "$XDG_CONFIG_HOME/zevrin.app" "$XDG_DATA_HOME" "$TMPDIR" "$RUN/shots" "$SHOTS"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The usage reports go to a closed local port.
printf '[General]\nanalyticsEndpoint=http://127.0.0.1:9\n' >"$XDG_CONFIG_HOME/zevrin.app/Zevrin.ini"
unset DISPLAY WAYLAND_DISPLAY

step "weston, headless"
weston --backend=headless-backend.so --use-pixman --width=1280 --height=800 --idle-time=0 \
  --socket=zevrin-wayland --debug --log="$RUN/weston.log" &
PIDS+=($!)
for _ in $(seq 1 $((100 * factor))); do
  [ -S "$XDG_RUNTIME_DIR/zevrin-wayland" ] && break
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/zevrin-wayland" ] || fail "weston did not start"
export WAYLAND_DISPLAY=zevrin-wayland

dbus-daemon --session --fork --print-address=1 --print-pid=3 >"$RUN/bus.address" 3>"$RUN/bus.pid"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$RUN/bus.address")
export DBUS_SESSION_BUS_ADDRESS
atspi() { "$PYTHON" "$HERE/atspi.py" zevrin-demo "$@" || fail "atspi $*"; }

shot() { # <name>: the screen now, kept as <name>.png; prints its path
  local before after
  before=$(ls "$RUN/shots")
  (cd "$RUN/shots" && timeout $((10 * factor)) weston-screenshooter) || fail "weston-screenshooter failed"
  after=$(comm -13 <(echo "$before") <(ls "$RUN/shots") | head -n1)
  [ -n "$after" ] || fail "weston-screenshooter wrote no file"
  mv "$RUN/shots/$after" "$RUN/shots/$1.png"
  cp "$RUN/shots/$1.png" "$SHOTS/wayland-$1.png"
  echo "$RUN/shots/$1.png"
}

start_demo() { # <log name>
  # Sound to a file sink: the suite's sound server is for the tests that lock it. The
  # protocol log (WAYLAND_DEBUG) shows what the window asked of the compositor.
  env QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 WAYLAND_DEBUG=client \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$DEMO" >"$RUN/$1.log" 2>&1 &
}

step "zevrin-demo with QT_QPA_PLATFORM=wayland goes live"
start_demo demo
DEMO_PID=$!
PIDS+=("$DEMO_PID")
# Live: of screenshots a quarter second apart, four differ from the one before (the splash and
# the connection diagram stand still, the simulated dongle's picture keeps changing).
changes=0
previous=""
deadline=$((SECONDS + 40 * factor))
while [ "$changes" -lt 4 ]; do
  kill -0 "$DEMO_PID" 2>/dev/null || fail "the demo ended before it went live"
  [ "$SECONDS" -lt "$deadline" ] || fail "no live picture on the screen ($changes changes)"
  now=$(md5sum <"$(shot live)")
  if [ -n "$previous" ] && [ "$now" != "$previous" ] && grep -q "ZevViewer\|pictures of" "$RUN/demo.log"; then
    changes=$((changes + 1))
  fi
  previous=$now
  sleep 0.25
done

step "app id $APP_ID and the desktop entry"
grep -q "xdg_toplevel@[0-9]*\.set_app_id(\"$APP_ID\")" "$RUN/demo.log" \
  || fail "the window did not give the app id $APP_ID: $(grep -o 'set_app_id([^)]*)' "$RUN/demo.log" | head -n1)"
grep -q "xdg_toplevel@[0-9]*\.set_title(\"Zevrin\")" "$RUN/demo.log" || fail "the window's title is not Zevrin"
entry="$SOURCE/packaging/$APP_ID.desktop"
grep -qx "Icon=$APP_ID" "$entry" || fail "$entry names another icon"
[ -f "$SOURCE/packaging/icons/scalable.svg" ] || fail "no scalable icon"
if grep -Eq '^Exec=.*(QT_QPA_PLATFORM|-platform)' "$entry"; then
  fail "the desktop entry forces a platform: $(grep '^Exec=' "$entry")"
fi

step "the settings panel and the gallery page"
atspi press "Open the menu"
atspi wait-showing "Settings" yes
shot menu >/dev/null
atspi press "Settings"
atspi wait-showing "Custom keys (you can set the keys yourself)" yes
shot settings >/dev/null
atspi press "Close the settings"
atspi wait-showing "Custom keys (you can set the keys yourself)" no
atspi press "Gallery"
atspi wait-showing "Close the gallery" yes
shot gallery >/dev/null
atspi press "Close the gallery"
atspi wait-showing "Record" yes

step "a second start hands over to the running one"
start_demo second
SECOND_PID=$!
PIDS+=("$SECOND_PID")
for _ in $(seq 1 $((300 * factor))); do
  kill -0 "$SECOND_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$SECOND_PID" 2>/dev/null && fail "the second start still runs"
wait "$SECOND_PID" || fail "the second start ended with status $?"
grep -q "already running: the running copy was asked to show its window" "$RUN/second.log" \
  || fail "the second start did not hand over"
for _ in $(seq 1 $((100 * factor))); do
  grep -q "a second start asked for the window" "$RUN/demo.log" && break
  sleep 0.1
done
grep -q "a second start asked for the window" "$RUN/demo.log" || fail "the running demo was not asked for its window"

step "records with the record button, then SIGTERM"
atspi press "Record"
# The recording sign counts its seconds.
atspi wait-name '^Rec 00:00:0[2-9]' >/dev/null
shot recording >/dev/null
kill -TERM "$DEMO_PID"
for _ in $(seq 1 $((300 * factor))); do
  kill -0 "$DEMO_PID" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$DEMO_PID" 2>/dev/null && fail "the demo did not end within 30 s of SIGTERM"
status=0
wait "$DEMO_PID" || status=$?
[ "$status" -eq 0 ] || fail "the demo ended with status $status after SIGTERM"

mapfile -t videos < <(find "$HOME/Documents" -name '*.mp4')
[ ${#videos[@]} -eq 1 ] || fail "${#videos[@]} recordings in the export folder, not one"
streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "${videos[0]}" | sort | tr '\n' ' ')
[ "$streams" = "aac h264 " ] || fail "the recording's streams: $streams"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "${videos[0]}")
awk -v d="$duration" 'BEGIN { exit !(d > 1.0) }' || fail "the recording lasts $duration s"
errors=$(ffmpeg -nostdin -v error -i "${videos[0]}" -f null - 2>&1 | head -n 5)
[ -z "$errors" ] || fail "the recording does not decode: $errors"
left=$(find "$XDG_DATA_HOME" "$TMPDIR" -type f -path '*recording-temp*' -o -type f -name 'temp.*' | head -n 5)
[ -z "$left" ] || fail "temporary files left: $left"
echo "tst_wayland: passed: live, app id, settings, gallery, hand-over, a ${duration} s recording, SIGTERM (screenshots in $SHOTS)"
