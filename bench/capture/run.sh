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
SECONDS_PER_RUN=8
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

def ours_ms(mode):
    out = subprocess.run([f"{build}/bench_capture", "--measure", str(secs), mode], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[1]) / int(out[0]) * 1000

ours, fast, theirs, ratios, fast_ratios, decode_only = [], [], [], [], [], []
for _ in range(runs):
    ours.append(ours_ms("bicubic"))
    fast.append(ours_ms("fast"))
    before = children_cpu()
    subprocess.run(ffmpeg_cmd, check=True)
    theirs.append((children_cpu() - before) / pictures_in_stream * 1000)
    ratios.append(ours[-1] / theirs[-1])
    fast_ratios.append(fast[-1] / theirs[-1])
    before = children_cpu()
    subprocess.run(decode_only_cmd, check=True)
    decode_only.append((children_cpu() - before) / pictures_in_stream * 1000)
conv = [subprocess.run([f"{build}/bench_capture", "--convert", "100"], check=True, capture_output=True,
                       text=True).stdout.split() for _ in range(runs)]
conv_fast = [float(c[0]) for c in conv]
conv_bicubic = [float(c[1]) for c in conv]

med = statistics.median
def spread(xs):
    return f"{min(xs):.2f}-{max(xs):.2f}"
print("## Capture\n")
print("CPU time per picture of the capture path at 1920x1080, 30 pictures/s, from the simulated")
print("dongle: read, MJPEG decode, conversion to video-range YUV 4:2:0, sound path and the queued")
print("hand-off, on the capture thread's own CPU clock (the dongle's generator thread and the")
print("audio output are not counted), after two seconds of warm-up. Two conversions: the bicubic")
print("scaler (`bench_capture --measure N bicubic`) and the direct conversion the capture thread")
print("uses for the dongle's JPEG formats (`bench_capture --measure N fast`; PSNR against the")
print("bicubic output at least 53 dB on Y, U and V, checked by tst_fastyuv). The peer decodes and")
print("converts the same stream, written to a file, with")
print("`ffmpeg -threads 1 -i sim.nut -an -pix_fmt yuv420p -sws_flags bicubic -f null -`")
print("(whole process CPU). Goals: ratio at most 1.10 (bicubic) and at most 0.5 (direct).\n")
print(f"Command: `make bench` (or `bash scripts/with-test-env.sh bash bench/capture/run.sh build`).")
print(f"Median of {runs} run triples of {secs} s each (ratios are medians of the runs' ratios; the")
print(f"spread is min-max), on a shared {os.cpu_count()}-core machine, {len(os.sched_getaffinity(0))} cores available to the run.\n")
print("| path | ms CPU per picture (median) | spread | ratio to ffmpeg |")
print("|---|---|---|---|")
print(f"| capture thread, bicubic scaler | {med(ours):.2f} | {spread(ours)} | {med(ratios):.2f}x |")
print(f"| capture thread, direct conversion | {med(fast):.2f} | {spread(fast)} | {med(fast_ratios):.2f}x |")
print(f"| ffmpeg -threads 1 (peer) | {med(theirs):.2f} | {spread(theirs)} | 1.00x |")
print(f"| (ffmpeg -threads 1 without -pix_fmt/-sws_flags: decode only) | {med(decode_only):.2f} | {spread(decode_only)} | {med(decode_only)/med(theirs):.2f}x |")
print(f"| conversion alone, bicubic scaler (`bench_capture --convert 100`) | {med(conv_bicubic):.2f} | {spread(conv_bicubic)} | |")
print(f"| conversion alone, direct | {med(conv_fast):.2f} | {spread(conv_fast)} | {med(conv_fast)/med(conv_bicubic):.2f}x of bicubic |")
print("\nAt 30 pictures a second the capture thread keeps about "
      f"{med(ours) * 30 / 1000:.2f} of a core busy with the bicubic scaler and {med(fast) * 30 / 1000:.2f} "
      "with the direct conversion. The MJPEG decode, which both sides share, is the floor: the "
      "decode-only row is what no conversion can go below.")
print("\nRuns (bicubic / direct / ffmpeg ms): " + ", ".join(f"{a:.2f}/{b:.2f}/{c:.2f}" for a, b, c in zip(ours, fast, theirs)))
PY
)
echo "$SECTION"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Capture"
