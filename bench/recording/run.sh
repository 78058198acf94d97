#!/usr/bin/env bash
# Recording writer's encoding speed beside the ffmpeg command line, pinned to four cores and to
# two (FOUR_CORES, default 2-5; TWO_CORES, default 2,3: the cores kept free for the recording
# benchmarks); rewrites the "## Recording" section of docs/benchmarks.md.
# Usage: bench/recording/run.sh <build dir> [--runs N] [--pictures N]
set -euo pipefail
BUILD=${1:-build}
shift || true
TWO_CORES=${TWO_CORES:-2,3}
FOUR_CORES=${FOUR_CORES:-2-5}
cd "$(dirname "$0")/../.."
BIN="$BUILD/bench_encodewriter"
FOUR=$(taskset -c "$FOUR_CORES" "$BIN" "$@")
echo "$FOUR"
PINNED=$(taskset -c "$TWO_CORES" "$BIN" "$@")
echo "$PINNED"
CPU=$(grep -m1 "model name" /proc/cpuinfo | sed 's/.*: //')
LOAD=$(cut -d' ' -f1 /proc/loadavg)
SECTION="## Recording

Encoding speed of the recording writer (\`EncodeWriter\`: H.264 and, at the recording gain,
AAC, interleaved into one fragmented temp.mp4) beside the ffmpeg command line encoding the same raw pictures and sound with
the same settings: libx264 preset veryfast, bf 0, g 12, High profile, level 5.1, the mode's bit
rate (4.25/5.25/7 Mb/s), x264 look-ahead 5 without the macroblock tree, AAC 128 kb/s 44100 Hz stereo, both into one
fragmented MP4 (fragments of at most 100 ms). Pictures:
60 distinct 4:2:0 pictures of a smooth moving pattern with light grain, repeated; the sound
half-second groups as the encode thread hands them over. Both sides are timed from start to
the closed files (ffmpeg as a whole process, reading its raw input from the page cache).
Each run is a back-to-back pair (order alternating); speeds are medians of the runs, the ratio
ours / ffmpeg is the median of the pairs' ratios (goal: at least 0.95). Both encoders count
their threads on the cores they may use: x264's own default is 1.5 per core (3 on two cores,
6 on four), ours 1 per core up to 4 at 30 pictures a second (2 on two cores) and 2 per core up
to 8 at 60 (4 on two cores).
Machine: $(nproc --all) cores ($(nproc) available to the run), $CPU; load average $LOAD when the run ended (shared machine).

Command: \`bench/recording/run.sh $BUILD $*\`

Pinned to four cores (\`taskset -c $FOUR_CORES\`, ffmpeg inherits it):

$FOUR

Pinned to two cores (\`taskset -c $TWO_CORES\`):

$PINNED
"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Recording"
