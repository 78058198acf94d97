#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb), for tests that look at what reaches the
# screen: on the suite's shared X server another test's window may cover theirs.
# Usage: scripts/with-own-xserver.sh <command> [args...]
set -euo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/own-x.XXXXXX")
exec 3>"$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
xpid=$!
exec 3>&-
trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 1 100); do
  [ -s "$dir/display" ] && break
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"
