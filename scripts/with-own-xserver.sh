#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb), for tests that look at what reaches the
# screen: on the suite's shared X server another test's window may cover theirs.
# Usage: scripts/with-own-xserver.sh <command> [args...]
# Sourced (as scripts/with-test-env.sh does), it only defines start_own_xserver.

# start_own_xserver <folder>: starts Xvfb in the background, reads its display number back
# through -displayfd, exports DISPLAY and sets OWN_XSERVER_PID; the server's log goes to
# <folder>/xvfb.log. The caller stops the server.
start_own_xserver() {
  local dir=$1
  exec 3>"$dir/display"
  # -noreset: the server would reset whenever its last client left, refusing connections
  # meanwhile; one test ending as the next one connects would meet that.
  Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  OWN_XSERVER_PID=$!
  exec 3>&-
  # Up to 60 s: a start on two cores busy with a build can take seconds, and an emulated guest
  # on a loaded machine took over 10 s.
  for _ in $(seq 1 600); do
    [ -s "$dir/display" ] && break
    kill -0 "$OWN_XSERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$dir/display" ]; then
    echo "Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n1 "$dir/display")"
}

if [[ "${BASH_SOURCE[0]}" != "$0" ]]; then
  return 0
fi

set -euo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/own-x.XXXXXX")
OWN_XSERVER_PID=
trap '[ -n "$OWN_XSERVER_PID" ] && { kill "$OWN_XSERVER_PID" 2>/dev/null; wait "$OWN_XSERVER_PID" 2>/dev/null; }; rm -rf "$dir"' EXIT
start_own_xserver "$dir"
"$@"
