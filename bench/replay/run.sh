#!/usr/bin/env bash
# The instant replay's figures (bench_replay), pinned to four cores (FOUR_CORES, default 2-5);
# rewrites the "## Instant replay" section of docs/benchmarks.md.
# Usage: bench/replay/run.sh <build dir> [--runs N] [--seconds N]
set -euo pipefail
BUILD=${1:-build}
shift || true
FOUR_CORES=${FOUR_CORES:-2-5}
cd "$(dirname "$0")/../.."
OUT=$(taskset -c "$FOUR_CORES" "$BUILD/bench_replay" "$@" 2>/dev/null)
echo "$OUT"
CPU=$(grep -m1 "model name" /proc/cpuinfo | sed 's/.*: //')
LOAD=$(cut -d' ' -f1 /proc/loadavg)
SECTION="## Instant replay

A 30 s ring at 1080p30 filled by the recording's encoder (\`EncodeWriter\` without a file, x264
veryfast as a recording, AAC 128 kb/s; the moving, grainy pictures of the recording benchmark),
then saves of its window (\`ReplayClip::save\`: the MP4 written in the private folder and moved
into the export folder), each timed from the call to the complete file, beside \`cp\` of the same
clip (a process of its own, so its start is in its time). Memory: the process's resident growth
from one second into the ring to the full ring, against the packet bytes added meanwhile.
Machine: $(nproc --all) cores (pinned to four: \`taskset -c $FOUR_CORES\`), $CPU; load average
$LOAD when the run ended (shared machine).

Command: \`bench/replay/run.sh $BUILD $*\`

$OUT

Beyond the packets' bytes the ring holds each packet's own bookkeeping (an AVPacket, its buffer
reference, the ring's entry: about 2,300 packets for 30 s, roughly 0.4 kB each) and the heap's
rounding of x264's packet buffers: the memory goal (10 %) is near, not met, by that.

Not measured here: the picture-sound offset in a clip and 1080p30 with the ring and the live
view on two cores (the window benchmark does not switch the ring on yet). The end-to-end test
(tests/recording/replay/tst_replaylive) reads the clip's picture counters back: a 10 s window
gave a clip of 10.03 to 10.20 s whose last picture was the one shown at the press, and the press
to the complete file took 110 to 150 ms there (0.5 s is the most a save waits for x264 to hand
out the press's pictures).
"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Instant replay"
