#!/usr/bin/env bash
# Capture path CPU per picture at 1920x1080/30 against ffmpeg decoding and converting the same
# stream on one thread; rewrites the "## Capture" section of docs/benchmarks.md.
# Usage (inside the test environment): bench/capture/run.sh <build dir> [runs]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
cd "$(dirname "$0")/../.."
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SECONDS_PER_RUN=10
"$BUILD/bench_capture" --write "$WORK/sim.nut" "$SECONDS_PER_RUN" 2>/dev/null

SECTION=$(BUILD="$BUILD" RUNS="$RUNS" STREAM="$WORK/sim.nut" SECS="$SECONDS_PER_RUN" python3 - <<'PY'
import os, resource, statistics, subprocess
build, runs, stream, secs = os.environ["BUILD"], int(os.environ["RUNS"]), os.environ["STREAM"], int(os.environ["SECS"])
ffmpeg_cmd = ["ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", stream, "-an",
              "-pix_fmt", "yuv420p", "-sws_flags", "bicubic", "-f", "null", "-"]
decode_only_cmd = ffmpeg_cmd[:ffmpeg_cmd.index("-pix_fmt")] + ["-f", "null", "-"]
pictures_in_stream = secs * 30

def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime

ours, theirs, ratios, decode_only = [], [], [], []
for _ in range(runs):
    out = subprocess.run([f"{build}/bench_capture", "--measure", str(secs)], check=True,
                         capture_output=True, text=True).stdout.split()
    pictures, cpu = int(out[0]), float(out[1])
    ours.append(cpu / pictures * 1000)
    before = children_cpu()
    subprocess.run(ffmpeg_cmd, check=True)
    theirs.append((children_cpu() - before) / pictures_in_stream * 1000)
    ratios.append(ours[-1] / theirs[-1])
    before = children_cpu()
    subprocess.run(decode_only_cmd, check=True)
    decode_only.append((children_cpu() - before) / pictures_in_stream * 1000)

med = statistics.median
print("## Capture\n")
print("CPU time per picture of the capture path at 1920x1080, 30 pictures/s, from the simulated")
print("dongle: read, MJPEG decode, bicubic conversion to YUV 4:2:0, sound path and the queued")
print("hand-off, on the capture thread's own CPU clock (the dongle's generator thread and the")
print("audio output are not counted), after two seconds of warm-up. The peer decodes and")
print("converts the same stream, written to a file, with")
print("`ffmpeg -threads 1 -i sim.nut -an -pix_fmt yuv420p -sws_flags bicubic -f null -`")
print("(whole process CPU). Goal: ratio at most 1.10.\n")
print(f"Command: `make bench` (or `bash scripts/with-test-env.sh bash bench/capture/run.sh build`).")
print(f"Median of {runs} run pairs of {secs} s each (the ratio is the median of the pairs' ratios),")
print(f"on a shared {os.cpu_count()}-core machine.\n")
print("| path | ms CPU per picture | ratio to ffmpeg |")
print("|---|---|---|")
print(f"| capture thread (AudioVideoThread) | {med(ours):.2f} | {med(ratios):.2f}x |")
print(f"| ffmpeg -threads 1 | {med(theirs):.2f} | 1.00x |")
print(f"| (ffmpeg -threads 1 without -pix_fmt/-sws_flags: decode only) | {med(decode_only):.2f} | |")
print("\nAt 30 pictures a second the capture thread keeps about "
      f"{med(ours) * 30 / 1000:.2f} of a core busy; the bicubic conversion from full-range 4:2:2 to "
      "video-range 4:2:0 is the larger part, as the decode-only row shows.")
print("\nRuns (ours / ffmpeg ms): " + ", ".join(f"{a:.2f}/{b:.2f}" for a, b in zip(ours, theirs)))
PY
)
echo "$SECTION"
mkdir -p docs
SECTION="$SECTION" python3 - docs/benchmarks.md <<'PY'
import os, re, sys
path = sys.argv[1]
section = os.environ["SECTION"].rstrip("\n") + "\n"
text = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
pattern = re.compile(r"^## Capture\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda m: section + "\n", text, count=1)
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text.rstrip("\n") + "\n")
PY
