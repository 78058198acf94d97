#!/usr/bin/env bash
# Recording with the live view on, on two cores, beside the ffmpeg command line doing the same
# recording (`ffmpeg -re`: decode, bicubic conversion, x264, AAC) on the same stream; 1080p60
# on two cores (the performance warning and the file up to it) and on four; the time from the
# stop to the finished file of a 5-minute recording beside a plain copy of its bytes.
# Rewrites the "## Recording with the live view" section of docs/benchmarks.md.
# Usage (inside the test environment): bench/recordlive/run.sh <build dir> [runs] [seconds]
# The cores: TWO_CORES (default 2,3) and FOUR_CORES (default 2-5). The X server and this script
# run on the cores the script was started on: start it on other cores than those
# (for example `taskset -c 6 make bench`), so that the X server does not share the application's.
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-2}
SECS=${3:-60}
TWO_CORES=${TWO_CORES:-2,3}
FOUR_CORES=${FOUR_CORES:-2-5}
cd "$(dirname "$0")/../.."
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zevrin-bench-recordlive.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
BEGAN=$(date +%s)
XCORES=$(taskset -pc $$ | sed 's/.*: *//')

# The simulated dongle's streams as files for the peer: the same pictures and sound.
"$BUILD/bench_recordlive" write "$WORK/fhd30.nut" 1920 1080 30 $((SECS + 2))
"$BUILD/bench_recordlive" write "$WORK/hd60.nut" 1280 720 60 $((SECS + 2))

# The 5-minute temporary file: ten seconds made by the recording writer, repeated into five
# minutes by stream copy with the writer's fragmenting options; -copyts keeps the writer's own
# edit lists (without it the sound's encoder delay becomes an empty edit on the picture track,
# which the byte copy leaves to FFmpeg's stream copy).
FIN="$WORK/finish"
mkdir -p "$FIN"
taskset -c "$FOUR_CORES" "$BUILD/bench_recordlive" temporaries "$FIN" 10
ffmpeg -nostdin -v error -y -stream_loop 29 -copyts -i "$FIN/temp.mp4" -c copy \
  -movflags frag_keyframe+empty_moov+delay_moov+default_base_moof -frag_duration 100000 "$FIN/long.mp4"
mv "$FIN/long.mp4" "$FIN/temp.mp4"

SECTION=$(BUILD="$BUILD" RUNS="$RUNS" SECS="$SECS" TWO="$TWO_CORES" FOUR="$FOUR_CORES" WORK="$WORK" \
          BEGAN="$BEGAN" XCORES="$XCORES" python3 - <<'PY'
import os, re, statistics, subprocess, time
build, runs, secs = os.environ["BUILD"], int(os.environ["RUNS"]), int(os.environ["SECS"])
two, four, work = os.environ["TWO"], os.environ["FOUR"], os.environ["WORK"]
fin = os.path.join(work, "finish")
med = statistics.median

def keyvalues(line):
    return dict(f.split("=", 1) for f in line.split())

def probe(path):
    """Readable?, duration s, video packets, video frame rate of a finished file."""
    p = subprocess.run(["ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                        "-show_entries", "stream=nb_read_packets,r_frame_rate:format=duration",
                        "-of", "default=nw=1", path], capture_output=True, text=True)
    kv = dict(l.split("=", 1) for l in p.stdout.splitlines() if "=" in l)
    try:
        return True, float(kv["duration"]), int(kv["nb_read_packets"])
    except (KeyError, ValueError):
        return False, 0.0, 0

def ours(cores, mode, how):
    out = subprocess.run(["taskset", "-c", cores, f"{build}/bench_recordlive", "record", str(secs), mode, how],
                         check=True, capture_output=True, text=True).stdout
    r = keyvalues([l for l in out.splitlines() if l.startswith("mode=")][-1])
    out_fps = 60 if mode in ("fhd60", "hd60") else 30
    r["readable"], r["duration"], r["packets"] = probe(r["file"])
    rec = float(r["recorded_s"])
    r["due"] = rec * out_fps
    # Pictures the file lacks against the time it spans (the writer leaves a gap per lost one).
    r["dropped_pct"] = max(0.0, 100.0 * (1 - r["packets"] / (r["duration"] * out_fps))) if r["duration"] else 100.0
    r["speed"] = r["packets"] / r["due"] if r["due"] else 0.0
    # What the capture thread handed out (the doubled mode writes two pictures per captured one).
    r["handed_pct"] = 100.0 * int(r["handed"]) * (2 if mode == "fhd60" else 1) / r["due"] if r["due"] else 0.0
    r["cpu_pct"] = {k: float(v) / 1000 / rec * 100 for k, v in
                    (e.rsplit(":", 1) for e in r["cpu"].split(",") if ":" in e)}
    os.remove(r["file"]) if os.path.exists(r["file"]) else None
    return r

def ffmpeg(mode):
    src = os.path.join(work, "fhd30.nut" if mode == "fhd30" else "hd60.nut")
    rate = "5250000" if mode == "fhd30" else "4250000"
    out = os.path.join(work, "peer.mp4")
    cmd = ["taskset", "-c", two, "ffmpeg", "-nostdin", "-hide_banner", "-y", "-re", "-i", src, "-t", str(secs),
           "-pix_fmt", "yuv420p", "-sws_flags", "bicubic",
           "-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-g", "12", "-profile:v", "high",
           "-level", "5.1", "-b:v", rate, "-c:a", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2", out]
    t0 = time.monotonic()
    p = subprocess.run(cmd, capture_output=True, text=True)
    wall = time.monotonic() - t0
    speeds = re.findall(r"speed=\s*([\d.]+)x", p.stderr)
    os.remove(out) if os.path.exists(out) else None
    return {"speed": float(speeds[-1]) if speeds else 0.0, "wall": wall}

modes = {"fhd30": "1920x1080@30", "hd60": "1280x720@60"}
results = {m: {"ours": [], "peer": []} for m in modes}
for run in range(runs):
    for mode in modes:
        # Alternating order, so that a shared machine's changing load hits both sides alike.
        if run % 2 == 0:
            results[mode]["ours"].append(ours(two, mode, "observe"))
            results[mode]["peer"].append(ffmpeg(mode))
        else:
            results[mode]["peer"].append(ffmpeg(mode))
            results[mode]["ours"].append(ours(two, mode, "observe"))
fhd60_two = ours(two, "fhd60", "stop")
fhd60_four = ours(four, "fhd60", "observe")

# Stop to file: the encode thread's finishing work on the 5-minute temporary file, warm cache.
finish, copies, peer_copy = [], [], []
with open(os.path.join(fin, "temp.mp4"), "rb") as f:  # warm-up: the input in the page cache
    while f.read(1 << 24):
        pass
for _ in range(3):
    out = subprocess.run(["taskset", "-c", two, f"{build}/bench_recordlive", "finish", fin],
                         check=True, capture_output=True, text=True).stdout
    finish.append({k: float(v) for k, v in keyvalues(out.strip()).items()})
    t0 = time.monotonic()
    subprocess.run(["taskset", "-c", two, "cp", os.path.join(fin, "final.mp4"), os.path.join(fin, "copy.mp4")], check=True)
    copies.append((time.monotonic() - t0) * 1000)
    os.remove(os.path.join(fin, "copy.mp4"))
    t0 = time.monotonic()
    subprocess.run(["taskset", "-c", two, "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "temp.mp4", "-c", "copy",
                    "peer.mp4"], cwd=fin, check=True)
    peer_copy.append((time.monotonic() - t0) * 1000)
final_mb = os.path.getsize(os.path.join(fin, "final.mp4")) / 1e6
inputs_mb = os.path.getsize(os.path.join(fin, "temp.mp4")) / 1e6

# What the encoder alone holds: the ffmpeg command line encoding 1080p30 pictures with the
# writer's x264 settings, by frame threads, beside the same command without an encoder.
def peak_mb(cmd):
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, ru = os.wait4(p.pid, 0)
    return ru.ru_maxrss / 1024
x264_src = ["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30", "-t", "5",
            "-pix_fmt", "yuv420p"]
x264_mem = {"none": peak_mb(["taskset", "-c", four] + x264_src + ["-f", "null", "-"])}
def x264_peak(threads, params="rc-lookahead=5:sync-lookahead=0:mbtree=0"):
    return peak_mb(["taskset", "-c", four] + x264_src + [
        "-c:v", "libx264", "-preset", "veryfast", "-bf", "0", "-g", "12", "-b:v", "5250k",
        "-threads", str(threads), "-x264-params", params, "-f", "null", "-"])
for threads in (1, 2, 3, 4, 8):
    x264_mem[threads] = x264_peak(threads)
x264_mem["mbtree"] = x264_peak(2, "rc-lookahead=5:sync-lookahead=0")

def span(xs, digits=2):
    return f"{med(xs):.{digits}f} ({min(xs):.{digits}f}-{max(xs):.{digits}f})" if len(xs) > 1 else f"{xs[0]:.{digits}f}"

def top(r, n=5):
    items = sorted(r["cpu_pct"].items(), key=lambda kv: -kv[1])[:n]
    return ", ".join(f"{k} {v:.0f} %" for k, v in items)

elapsed = time.time() - int(os.environ["BEGAN"])
print("## Recording with the live view\n")
print("A recording made through the window's own record button (`bench_recordlive record`: MainWindow")
print("with the simulated dongle, the video view sized 960x540, under the test environment's Xvfb with")
print(f"Mesa llvmpipe, the microphone recorder on the virtual microphone), {secs} s per recording,")
print(f"pinned to two cores (`taskset -c {two}`; the X server on `{os.environ['XCORES']}`), beside the ffmpeg command line doing the same")
print("recording on the same pictures and sound (written to a file by `bench_recordlive write`),")
print("pinned to the same two cores, without a live view:")
print(f"`ffmpeg -re -i <stream> -t {secs} -pix_fmt yuv420p -sws_flags bicubic -c:v libx264 -preset veryfast -bf 0 -g 12 -profile:v high -level 5.1 -b:v <rate> -c:a aac -b:a 128k -ar 44100 -ac 2 out.mp4`")
print("(5.25 Mb/s at 1080p30, 4.25 Mb/s at 720p60).")
print("Dropped: pictures the finished file lacks against the time it spans (ffprobe's packet")
print("count and duration; the writer leaves a gap for a lost picture). Handed: the pictures the")
print("capture thread handed out, of those due (the loss before the encoder). Speed: pictures written per")
print("picture due (recorded time x frame rate), beside ffmpeg's own speed= (it reads at the")
print("stream's rate, so a speed below 1 means it falls behind; a live source would lose the rest).")
print("The performance warning is timed but, in these rows, does not stop the recording")
print("(`observe`), so that the drops cover the whole length. Thread CPU: % of one core over the")
print("recording, threads summed by name (x264's frame threads carry the encode thread's name).")
print("Goals: dropped at most 1 %; the writer's speed on raw pictures at least 0.95x ffmpeg's")
print("(Recording section).\n")
print(f"Command: `make bench` (or `bash scripts/with-test-env.sh bash bench/recordlive/run.sh {build} {runs} {secs}`).")
print(f"Median (min-max) of {runs} runs, ours and ffmpeg alternating, on a shared {os.cpu_count()}-core machine; "
      f"the whole script took {elapsed / 60:.1f} min.\n")
print("| mode, 2 cores | dropped | handed by the capture thread | speed, ours | speed, ffmpeg -re (peer) | ours / ffmpeg | warning after s (runs with one) | file readable, duration s | stop-to-file ms | peak memory while recording MB | the same without the GL libraries MB |")
print("|---|---|---|---|---|---|---|---|---|---|---|")
for mode, label in modes.items():
    o, p = results[mode]["ours"], results[mode]["peer"]
    ratios = [a["speed"] / b["speed"] for a, b in zip(o, p) if b["speed"] > 0]
    warned = [float(r["warning_s"]) for r in o if float(r["warning_s"]) >= 0]
    warn = f"{span(warned, 1)} ({len(warned)} of {len(o)})" if warned else f"none (0 of {len(o)})"
    print(f"| {label} | {span([r['dropped_pct'] for r in o], 1)} % | {span([r['handed_pct'] for r in o], 1)} % | {span([r['speed'] for r in o])} | "
          f"{span([r['speed'] for r in p])} | {span(ratios) if ratios else '-'} | {warn} | "
          f"{'yes' if all(r['readable'] for r in o) else 'NO'}, {span([r['duration'] for r in o], 1)} | "
          f"{span([float(r['stop_to_file_ms']) for r in o], 0)} | {span([float(r['peak_mb']) for r in o], 0)} | "
          f"{span([float(r['peak_mb']) - float(r['gl_libraries_mb']) for r in o], 0)} |")
print("\nWhere the time goes (last run of each mode; two cores are 200 %):\n")
for mode, label in modes.items():
    print(f"- {label}: {top(results[mode]['ours'][-1])}.")
print(f"- 1920x1080@60 on four cores: {top(fhd60_four)}.")

print("\n1920x1080@60 (the doubled mode: 30 captured pictures a second, 60 written), one run each:\n")
print("| cores | the window's reaction | warning after s | recorded s | file readable | file duration s | pictures in the file | dropped | handed by the capture thread | speed |")
print("|---|---|---|---|---|---|---|---|---|---|")
for cores, r, how in ((f"2 (`{two}`)", fhd60_two, "stops the recording (as the user sees it)"),
                      (f"4 (`{four}`)", fhd60_four, "observed only")):
    w = float(r["warning_s"])
    print(f"| {cores} | {how} | {f'{w:.1f}' if w >= 0 else 'none'} | {float(r['recorded_s']):.1f} | "
          f"{'yes' if r['readable'] else 'NO'} | {r['duration']:.2f} | {r['packets']} | {r['dropped_pct']:.1f} % | {r['handed_pct']:.1f} % | {r['speed']:.2f} |")
print("\n(On two cores the file must be complete up to the warning: readable, its duration the")
print("time recorded. The x264 ceiling for this mode on two cores without a live view is in the")
print("Recording section.)")

fm = lambda key: [f[key] for f in finish]
ratio = [f["finish_ms"] / c for f, c in zip(finish, copies)]
print("\nStop to file of a 5-minute 1920x1080@30 recording with the microphone: the encode thread's")
print("finishing work (`bench_recordlive finish`: `copyToRegularMp4`, the byte copy of the fragmented")
print("temp.mp4 into the regular final MP4; the microphone is already in the sound, mixed while")
print("recording), beside `cp` of the final file's bytes, pinned to the same")
print(f"two cores (`{two}`), 3 runs after reading the input once: the page cache is warm for both (it cannot be dropped")
print("here) and neither syncs. temp.mp4: ten seconds written by the recording writer (the simulated")
print("pictures with film grain, so that the bit rate is filled) repeated to five minutes by stream copy")
print(f"with the writer's fragmenting options. Input {inputs_mb:.0f} MB, final file {final_mb:.0f} MB. Peer: the")
print("same copy by the ffmpeg command line (`-c copy`). Goal: at most 2x the copy.\n")
print("| step | ours ms | ffmpeg ms (peer) | / cp |")
print("|---|---|---|---|")
print(f"| stop to file (byte copy into the final MP4) | {span(fm('finish_ms'), 0)} | {span(peer_copy, 0)} | {med(ratio):.1f}x |")
print(f"| `cp` of the final file | {span(copies, 0)} | | 1.0x |")
print(f"\nLongest run of one stream in file order: {med(fm('longest_run_s')):.2f} s of media in the final file,")
print(f"{med(fm('temp_longest_run_s')):.2f} s in the temporary file (goal: at most 1 s).")

print("\nPeak memory while recording (goal 300 MB): the resident peak from the record click to the")
print("finished file (VmHWM, restarted at the click). Before the click the window with the live view")
print("holds its own share; the software GL's libraries (Mesa llvmpipe and LLVM, resident code and")
print("data) are part of both and would not be there on a desktop with a GPU driver; the peak of the")
print("whole process (the window's start, maximised and then sized, included) is apart.\n")
print("| mode, 2 cores | peak while recording MB | window before the click MB | the recording's own MB | GL libraries MB | peak of the process MB |")
print("|---|---|---|---|---|---|")
for mode, label in modes.items():
    o = results[mode]["ours"]
    f = lambda key: [float(r[key]) for r in o]
    print(f"| {label} | {span(f('peak_mb'), 0)} | {span(f('window_mb'), 0)} | "
          f"{span([float(r['peak_mb']) - float(r['window_mb']) for r in o], 0)} | {span(f('gl_libraries_mb'), 0)} | "
          f"{span(f('process_peak_mb'), 0)} |")
print("\nx264 alone at 1920x1080 with the writer's settings (veryfast, no B-frames, look-ahead 5,")
print("no macroblock tree), by frame threads (the writer uses one per core at 30 pictures a second,")
print("so two on two cores), measured as the ffmpeg command line's peak minus the same command")
print("without an encoder (`ffmpeg -f lavfi -i testsrc2=s=1920x1080:r=30 -t 5 -pix_fmt yuv420p")
print("-c:v libx264 -preset veryfast -bf 0 -g 12 -b:v 5250k -threads N")
print("-x264-params rc-lookahead=5:sync-lookahead=0:mbtree=0 -f null -`, pinned to")
print(f"`{four}`; without the encoder {x264_mem['none']:.0f} MB; the macroblock tree on, as veryfast has it, adds")
print(f"{x264_mem['mbtree'] - x264_mem[2]:.0f} MB at two threads):\n")
print("| x264 frame threads | 1 | 2 | 3 | 4 | 8 |")
print("|---|---|---|---|---|---|")
print("| memory the encoder adds, MB | " + " | ".join(f"{x264_mem[t] - x264_mem['none']:.0f}" for t in (1, 2, 3, 4, 8)) + " |")
print("\nRuns (mode: dropped % / speed / warning s; ffmpeg speed): " + "; ".join(
    f"{modes[m]}: " + ", ".join(f"{o['dropped_pct']:.1f}/{o['speed']:.2f}/{o['warning_s']}; {p['speed']:.2f}"
                                 for o, p in zip(results[m]["ours"], results[m]["peer"])) for m in modes))
PY
)
echo "$SECTION"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Recording with the live view"
