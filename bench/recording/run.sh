#!/usr/bin/env bash
# Recording writer's encoding speed beside the ffmpeg command line, on all cores and pinned to
# two (taskset -c 0,1); rewrites the "## Recording" section of docs/benchmarks.md.
# Usage: bench/recording/run.sh <build dir> [--runs N] [--pictures N]
set -euo pipefail
BUILD=${1:-build}
shift || true
cd "$(dirname "$0")/../.."
BIN="$BUILD/bench_encodewriter"
ALL=$("$BIN" "$@")
echo "$ALL"
PINNED=$(taskset -c 0,1 "$BIN" "$@")
echo "$PINNED"
CPU=$(grep -m1 "model name" /proc/cpuinfo | sed 's/.*: //')
LOAD=$(cut -d' ' -f1 /proc/loadavg)
SECTION="## Recording

Encoding speed of the recording writer (\`EncodeWriter\`: H.264 into temp.mp4, gain filter and
AAC into temp.aac) beside the ffmpeg command line encoding the same raw pictures and sound with
the same settings: libx264 preset veryfast, bf 0, g 12, High profile, level 5.1, the mode's bit
rate (4.25/5.25/7 Mb/s), AAC 128 kb/s 44100 Hz stereo, video and sound into two files. Pictures:
60 distinct 4:2:0 pictures of a smooth moving pattern with light grain, repeated; the sound
half-second groups as the encode thread hands them over. Both sides are timed from start to
the closed files (ffmpeg as a whole process, reading its raw input from the page cache).
Each run is a back-to-back pair (order alternating); speeds are medians of the runs, the ratio
ours / ffmpeg is the median of the pairs' ratios (goal: at least 0.95).
Machine: $(nproc) cores, $CPU; load average $LOAD when the run ended (shared machine).

Command: \`bench/recording/run.sh $BUILD $*\`

All cores:

$ALL

Pinned to two cores (\`taskset -c 0,1\`, ffmpeg inherits it):

$PINNED
"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Recording"
