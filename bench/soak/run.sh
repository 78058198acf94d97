#!/usr/bin/env bash
# Runs the soak: 20 minutes of simulated capture with 30 recordings, 20 unplug cycles and
# 10 mode changes (change them with the arguments), in a private data folder so that the
# user's own temporary recording folder is never touched.
#   bench/soak/run.sh [build-dir] [soak_driver arguments...]
set -euo pipefail
BUILD=${1:-build}
shift || true
RUN=$(mktemp -d)
trap 'rm -rf "$RUN"' EXIT
mkdir -p "$RUN/home" "$RUN/data"
HOME="$RUN/home" XDG_DATA_HOME="$RUN/data" XDG_CONFIG_HOME="$RUN/home/.config" \
  "$BUILD/soak_driver" --csv "${SOAK_CSV:-soak-memory.csv}" "$@"
