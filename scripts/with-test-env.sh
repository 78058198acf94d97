#!/usr/bin/env bash
# Runs a command inside a private test environment and tears it all down afterwards:
#   - a temporary HOME and XDG folders, so no test touches the user's settings or Documents;
#   - its own Xvfb (started as scripts/with-own-xserver.sh starts one);
#   - a PulseAudio server with a virtual speaker "vsink" and a virtual microphone "vmic"
#     fed with a 1 kHz tone through "micsink".
# Usage: scripts/with-test-env.sh <command> [args...]
# Everything started here is stopped on exit, also when the command fails.
set -euo pipefail

RUN=$(mktemp -d /tmp/zevrin-test.XXXXXX)
chmod 700 "$RUN"
PIDS=()

cleanup() {
  local rc=$?
  set +e
  for pid in "${PIDS[@]:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  if [ -n "${PULSE_STARTED:-}" ]; then
    pulseaudio --kill >/dev/null 2>&1
    # --kill only asks; wait until the daemon has gone before removing its folders.
    for _ in $(seq 1 50); do
      pulseaudio --check >/dev/null 2>&1 || break
      sleep 0.1
    done
  fi
  for pid in "${PIDS[@]:-}"; do
    for _ in $(seq 1 50); do
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  if [ -z "${ZEVRIN_KEEP_TEST_ENV:-}" ]; then
    rm -rf "$RUN" 2>/dev/null || { sleep 0.5; rm -rf "$RUN" 2>/dev/null; }
  else
    echo "test environment kept in $RUN" >&2
  fi
  exit $rc
}
trap cleanup EXIT INT TERM

export HOME="$RUN/home"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$RUN/runtime"
export XDG_DOCUMENTS_DIR="$HOME/Documents"
export TMPDIR="$RUN/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$TMPDIR" "$HOME/Documents"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
# No session bus, and none to be started: without an address libdbus autolaunches one at SDL's
# first init in every process, a fork of a threaded process. Under AddressSanitizer that child
# can hang before its exec (the allocator's lock held by another thread at the fork), and the
# process with it (SDL waits for the child): a demo that never shows a picture, and a hung child
# of it that no parent-death signal reaches, left running after its test. An address nobody
# listens at fails each connection at once.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$RUN/no-session-bus"

# --- X server -------------------------------------------------------------
# shellcheck source=scripts/with-own-xserver.sh
source "$(dirname "${BASH_SOURCE[0]}")/with-own-xserver.sh"
start_own_xserver "$RUN"
PIDS+=("$OWN_XSERVER_PID")
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1

# --- Sound server -----------------------------------------------------------
if command -v pulseaudio >/dev/null 2>&1; then
  # ZEVRIN_TEST_PULSE_ARGS: more server options (the device tests' emulated guest turns off
  # real-time scheduling and the CPU limit, which would otherwise end the server there).
  # shellcheck disable=SC2086
  pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit ${ZEVRIN_TEST_PULSE_ARGS:-} -n \
    --log-target=file:"$RUN/pulse.log" \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=vsink sink_properties=device.description=VirtualSpeaker" \
    --load="module-null-sink sink_name=micsink sink_properties=device.description=MicFeed" \
    --load="module-remap-source source_name=vmic master=micsink.monitor source_properties=device.description=VirtualMic" \
    >/dev/null 2>&1 || true
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  # Up to 60 s: a loaded or emulated machine can take well over 5 s to bring the server up,
  # and a server that answers late must still get its default sink and source set.
  pulse_wait=$SECONDS
  for _ in $(seq 1 600); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  [ $((SECONDS - pulse_wait)) -ge 5 ] && echo "note: PulseAudio answered after $((SECONDS - pulse_wait)) s" >&2
  if pactl info >/dev/null 2>&1; then
    PULSE_STARTED=1
    pactl set-default-sink vsink
    pactl set-default-source vmic
    # An idle null sink delays a new stream's start; keep it running.
    pacat --latency-msec=20 --raw -d vsink </dev/zero &
    PIDS+=($!)
    # The virtual microphone hears a steady 1 kHz tone.
    ffmpeg -nostdin -loglevel error -re -f lavfi -i "sine=frequency=1000:sample_rate=48000" \
      -f pulse -device micsink mic-feed &
    PIDS+=($!)
    # A command run at once would hear silence until the feed plays (seconds on busy cores).
    for _ in $(seq 1 300); do
      pactl list sink-inputs 2>/dev/null | grep -q 'media.name = "mic-feed"' && break
      sleep 0.1
    done
    export ZEVRIN_TEST_PULSE=1
  else
    echo "warning: PulseAudio did not start; sound tests will skip" >&2
  fi
fi

export ZEVRIN_TEST_RUN_DIR="$RUN"
set +e
"$@"
rc=$?
set -e
exit $rc
