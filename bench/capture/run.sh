#!/usr/bin/env bash
# Capture path CPU per picture at 1920x1080/30 (TurboJPEG and libavcodec decoders, direct
# conversion and bicubic scaler) against ffmpeg decoding, with and without its bicubic
# conversion, the same stream on one thread; all pinned to the same cores (BENCH_CORES, default
# 2,3); rewrites the "## Capture" section of docs/benchmarks.md.
# Usage (inside the test environment): bench/capture/run.sh <build dir> [runs]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
CORES=${BENCH_CORES:-2,3}
cd "$(dirname "$0")/../.."
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SECONDS_PER_RUN=8
"$BUILD/bench_capture" --write "$WORK/sim.nut" "$SECONDS_PER_RUN" 2>/dev/null

SECTION=$(BUILD="$BUILD" RUNS="$RUNS" STREAM="$WORK/sim.nut" SECS="$SECONDS_PER_RUN" CORES="$CORES" python3 - <<'PY'
import os, resource, statistics, subprocess
build, runs, stream, secs = os.environ["BUILD"], int(os.environ["RUNS"]), os.environ["STREAM"], int(os.environ["SECS"])
cores = os.environ["CORES"]
pin = ["taskset", "-c", cores]
ffmpeg_cmd = pin + ["ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", stream, "-an",
                    "-pix_fmt", "yuv420p", "-sws_flags", "bicubic", "-f", "null", "-"]
decode_only_cmd = ffmpeg_cmd[:ffmpeg_cmd.index("-pix_fmt")] + ["-f", "null", "-"]
pictures_in_stream = secs * 30

def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime

def ours_ms(mode):
    out = subprocess.run(pin + [f"{build}/bench_capture", "--measure", str(secs), mode], check=True,
                         capture_output=True, text=True).stdout.split()
    return float(out[1]) / int(out[0]) * 1000

def peer_ms(cmd):
    before = children_cpu()
    subprocess.run(cmd, check=True)
    return (children_cpu() - before) / pictures_in_stream * 1000

modes = ["turbo", "fast", "bicubic"]
ours = {m: [] for m in modes}
peer, peer_decode = [], []
ratio = {m: [] for m in modes}
ratio_decode = {m: [] for m in modes}
for _ in range(runs):
    for m in modes:
        ours[m].append(ours_ms(m))
    peer.append(peer_ms(ffmpeg_cmd))
    peer_decode.append(peer_ms(decode_only_cmd))
    for m in modes:
        ratio[m].append(ours[m][-1] / peer[-1])
        ratio_decode[m].append(ours[m][-1] / peer_decode[-1])
def pairs(flag):
    rows = [subprocess.run(pin + [f"{build}/bench_capture", flag, "100"], check=True, capture_output=True,
                           text=True).stdout.split() for _ in range(runs)]
    return [float(r[0]) for r in rows], [float(r[1]) for r in rows]
conv_fast, conv_bicubic = pairs("--convert")
dec_turbo, dec_libav = pairs("--decode")
load = os.getloadavg()[0]

med = statistics.median
def spread(xs):
    return f"{min(xs):.2f}-{max(xs):.2f}"
print("## Capture\n")
print("CPU time per picture of the capture path at 1920x1080, 30 pictures/s, from the simulated")
print("dongle: read, MJPEG decode, conversion to video-range YUV 4:2:0, sound path and the queued")
print("hand-off, on the capture thread's own CPU clock (the dongle's generator thread and the")
print("audio output are not counted), after two seconds of warm-up. Three paths of")
print("`bench_capture --measure N <mode>`: `turbo` (what the capture thread does: TurboJPEG")
print("decompresses into 4:2:2 planes, the direct conversion makes the 4:2:0; PSNR against")
print("libavcodec's picture at least 50 dB on Y, U and V, checked by tst_mjpegdecoder), `fast`")
print("(libavcodec's decoder and the direct conversion) and `bicubic` (libavcodec's decoder and the")
print("bicubic scaler). The peer decodes and converts the same stream, written to a file, with")
print("`ffmpeg -threads 1 -i sim.nut -an -pix_fmt yuv420p -sws_flags bicubic -f null -`, and decodes")
print("it alone without `-pix_fmt`/`-sws_flags` (whole process CPU). Goals for the capture thread")
print("(turbo): at most 0.60x the peer's decode + bicubic and at most 1.10x its decode alone.\n")
print(f"Command: `make bench` (or `bash scripts/with-test-env.sh bash bench/capture/run.sh build`).")
print(f"Every process pinned to cores {cores} (`taskset -c {cores}`; one thread does the work). Median")
print(f"of {runs} rounds of {secs} s each, each round all five in turn (ratios are medians of the rounds'")
print(f"ratios; the spread is min-max), on a shared {os.cpu_count()}-core machine with other work running")
print(f"(load average {load:.1f} at the end), so the figures move from run to run.\n")
print("| path | ms CPU per picture (median) | spread | to ffmpeg decode + bicubic | to ffmpeg decode alone |")
print("|---|---|---|---|---|")
names = {"turbo": "capture thread, TurboJPEG + direct conversion",
         "fast": "capture thread, libavcodec + direct conversion",
         "bicubic": "capture thread, libavcodec + bicubic scaler"}
for m in modes:
    print(f"| {names[m]} | {med(ours[m]):.2f} | {spread(ours[m])} | {med(ratio[m]):.2f}x | {med(ratio_decode[m]):.2f}x |")
print(f"| ffmpeg -threads 1, decode + bicubic (peer) | {med(peer):.2f} | {spread(peer)} | 1.00x | |")
print(f"| ffmpeg -threads 1, decode alone (peer) | {med(peer_decode):.2f} | {spread(peer_decode)} | {med(peer_decode)/med(peer):.2f}x | 1.00x |")
print(f"| decode alone, TurboJPEG into 4:2:2 planes (`bench_capture --decode 100`) | {med(dec_turbo):.2f} | {spread(dec_turbo)} | | |")
print(f"| decode alone, libavcodec | {med(dec_libav):.2f} | {spread(dec_libav)} | | |")
print(f"| conversion alone, bicubic scaler (`bench_capture --convert 100`) | {med(conv_bicubic):.2f} | {spread(conv_bicubic)} | | |")
print(f"| conversion alone, direct | {med(conv_fast):.2f} | {spread(conv_fast)} | | |")
def verdict(value, goal):
    return f"{value:.2f}x, goal at most {goal:.2f}x: " + ("met" if value <= goal else "not met")
print(f"\nGoals (capture thread, TurboJPEG): to ffmpeg decode + bicubic {verdict(med(ratio['turbo']), 0.60)}; "
      f"to ffmpeg decode alone {verdict(med(ratio_decode['turbo']), 1.10)}.")
print(f"\nTurboJPEG decodes the simulated 1080p picture in {med(dec_turbo)/med(dec_libav):.2f}x libavcodec's time. "
      f"At 30 pictures a second the capture thread keeps about {med(ours['turbo']) * 30 / 1000:.2f} of a core busy "
      f"({med(ours['fast']) * 30 / 1000:.2f} with libavcodec's decoder, {med(ours['bicubic']) * 30 / 1000:.2f} with the scaler as well).")
print("\nRounds (turbo / fast / bicubic / ffmpeg decode + bicubic / ffmpeg decode ms): " +
      ", ".join(f"{a:.2f}/{b:.2f}/{c:.2f}/{d:.2f}/{e:.2f}" for a, b, c, d, e in
                zip(ours["turbo"], ours["fast"], ours["bicubic"], peer, peer_decode)))
PY
)
echo "$SECTION"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Capture"
