#!/usr/bin/env bash
# The live window on two cores (taskset -c 0,1) beside ffplay on the same stream in the same
# X server: whole-process CPU, pictures dropped, hand-off-to-screen latency, peak memory; and the
# CPU of the window waiting for a dongle. Rewrites the "## Live window" section of
# docs/benchmarks.md. Usage (inside the test environment): bench/live/run.sh <build dir> [runs] [seconds]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-3}
SECS=${3:-20}
WAIT_SECS=${WAIT_SECS:-30}
cd "$(dirname "$0")/../.."
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zevrin-bench-live.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
# The simulated dongle's stream as a file, for ffplay: the same pictures and sound.
"$BUILD/bench_capture" --write "$WORK/sim.nut" $((SECS + 2)) 2>/dev/null

SECTION=$(BUILD="$BUILD" RUNS="$RUNS" SECS="$SECS" WAIT_SECS="$WAIT_SECS" STREAM="$WORK/sim.nut" python3 - <<'PY'
import os, re, statistics, subprocess, time
build, runs, secs = os.environ["BUILD"], int(os.environ["RUNS"]), int(os.environ["SECS"])
wait_secs, stream = int(os.environ["WAIT_SECS"]), os.environ["STREAM"]
pin = ["taskset", "-c", "0,1"]

def ours(mode, seconds, *extra, key="cpu_s="):
    out = subprocess.run(pin + [f"{build}/bench_live", mode, str(seconds), *extra], check=True,
                         capture_output=True, text=True).stdout
    line = [l for l in out.splitlines() if l.startswith(key)][-1]
    return {k: v for k, v in (f.split("=") for f in line.split())}

def ffplay():
    # Plays the file at its own pace: 30 pictures a second, sound to the virtual speaker.
    cmd = pin + ["ffplay", "-hide_banner", "-x", "960", "-y", "540", "-autoexit", "-t", str(secs), stream]
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read().decode(errors="replace")
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    drops = re.findall(r"fd=\s*(\d+)", err)
    return {"cpu_s": ru.ru_utime + ru.ru_stime, "wall_s": wall, "peak_mb": ru.ru_maxrss / 1024,
            "dropped": int(drops[-1]) if drops else -1}

live, peer = [], []
for _ in range(runs):
    live.append(ours("live", secs))
    peer.append(ffplay())
# The other two capture modes, switched with the window's mode buttons: latency from the
# packet read and pictures dropped (1920x1080@60 is 30 captured pictures a second, blended).
modes = {m: [ours("live", secs, m) for _ in range(runs)] for m in ("hd60", "fhd60")}
waiting = ours("waiting", wait_secs)
idle = ours("idle-encode", 10, key="idle_cpu_s=")

med = statistics.median
def col(rows, key):
    return [float(r[key]) for r in rows]
def fmt(xs, digits=1):
    return f"{med(xs):.{digits}f} ({min(xs):.{digits}f}-{max(xs):.{digits}f})"
ours_pct = [float(r["cpu_s"]) / float(r["wall_s"]) * 100 for r in live]
peer_pct = [r["cpu_s"] / r["wall_s"] * 100 for r in peer]
ratios = [a / b for a, b in zip(ours_pct, peer_pct)]
span = col(live, "span")
dropped = col(live, "dropped")
print("## Live window\n")
print(f"The application's window (MainWindow with the simulated dongle, `bench_live`) at 1920x1080, 30")
print(f"pictures/s, the video view sized 960x540, under the test environment's Xvfb (Mesa llvmpipe),")
print(f"pinned to two cores (`taskset -c 0,1`), {secs} s measured after a 4 s warm-up; beside")
print(f"`taskset -c 0,1 ffplay -x 960 -y 540 -autoexit -t {secs} sim.nut` playing the same pictures and")
print("sound (written by `bench_capture --write`) in the same X server and sound server. CPU is the")
print("whole process (getrusage), in % of one core over the measured time; ffplay's includes its")
print("start-up. Dropped: pictures the capture thread handed out that no paint ever showed (ours);")
print("ffplay's own count of dropped frames (fd=). Latency: from the instant the capture thread's")
print("read of a picture's packet returned (the capture thread keeps it by picture number,")
print("the picture's `readInstantNs`) to the buffer swap after the first paint of the view")
print("that drew the picture (in the blended mode, the first blend it is part of); the figure from")
print("the hand-off (after decode and conversion) is given too. Paints: paints of the view that drew;")
print("ticks with nothing new to draw only advance the view's bookkeeping.")
print(f"Goals: CPU at most 1.0x ffplay's, 0 dropped, p95 at most 49 ms at 1920x1080@30, 33 ms at 1280x720@60.\n")
print(f"Command: `make bench` (or `bash scripts/with-test-env.sh bash bench/live/run.sh build {runs} {secs}`).")
print(f"Median (min-max) of {runs} runs, alternating ours and ffplay, on a shared {os.cpu_count()}-core machine.\n")
print("| figure | Zevrin | ffplay (peer) | ratio |")
print("|---|---|---|---|")
print(f"| CPU, % of one core | {fmt(ours_pct)} | {fmt(peer_pct)} | {med(ratios):.2f}x |")
print(f"| pictures dropped | {fmt(dropped, 0)} of {med(span):.0f} | {fmt([float(r['dropped']) for r in peer], 0)} | |")
print(f"| pictures shown per second | {med(col(live, 'shown')) / secs:.1f} | | |")
print(f"| packet read to screen, p50 / p95 / p99 ms | {med(col(live, 'rp50_ms')):.1f} / {med(col(live, 'rp95_ms')):.1f} / {med(col(live, 'rp99_ms')):.1f} | (goal: one frame period + one repaint) | |")
print(f"| hand-off to screen, p50 / p95 / p99 ms | {med(col(live, 'p50_ms')):.1f} / {med(col(live, 'p95_ms')):.1f} / {med(col(live, 'p99_ms')):.1f} | | |")
print(f"| paints of the view per second (drawn / ticks without anything new) | {med(col(live, 'paints')) / secs:.1f} / {med(col(live, 'skipped')) / secs:.1f} | | |")
print(f"| peak memory (VmHWM / ru_maxrss), MB | {fmt(col(live, 'peak_mb'), 0)} | {fmt([r['peak_mb'] for r in peer], 0)} | {med(col(live, 'peak_mb')) / med([r['peak_mb'] for r in peer]):.2f}x |")
print(f"| CPU waiting for a dongle (unplugged, {wait_secs} s), % of one core | {float(waiting['cpu_pct']):.2f} | | goal < 1 % |")
print(f"| CPU of an idle encode thread (1080p30, no pictures, 10 s), % of one core | {float(idle['cpu_pct']):.2f} | | goal: sleeps |")
print(f"\nBusiest threads (name#id: CPU over the measured time): live (last run) {live[-1].get('top', '-')}; "
      f"waiting {waiting.get('top', '-')}.")
print(f"\nEach capture mode, switched with the window's own mode buttons (`bench_live live <s> fhd30|hd60|fhd60`),")
print(f"median of {runs} runs of {secs} s after an 8 s warm-up (the switch, the reconnection, the first pictures):\n")
print("| mode | CPU, % of one core | dropped of handed | packet read to screen p50 / p95 / p99 ms | goal p95 |")
print("|---|---|---|---|---|")
def mode_row(name, rows, goal):
    print(f"| {name} | {med([float(r['cpu_pct']) for r in rows]):.1f} | {med(col(rows, 'dropped')):.0f} of {med(col(rows, 'span')):.0f} | "
          f"{med(col(rows, 'rp50_ms')):.1f} / {med(col(rows, 'rp95_ms')):.1f} / {med(col(rows, 'rp99_ms')):.1f} | {goal} |")
mode_row("1920x1080@30", live, "49 ms")
mode_row("1280x720@60", modes["hd60"], "33 ms")
mode_row("1920x1080@60 (30 captured, blended)", modes["fhd60"], "-")
print("\nRuns (ours CPU % / dropped / p95 ms; ffplay CPU %): " + ", ".join(
    f"{a:.0f}/{r['dropped']}/{r['p95_ms']}; {b:.0f}" for a, b, r in zip(ours_pct, peer_pct, live)))
PY
)
echo "$SECTION"
mkdir -p docs
SECTION="$SECTION" python3 - docs/benchmarks.md <<'PY'
import os, re, sys
path = sys.argv[1]
section = os.environ["SECTION"].rstrip("\n") + "\n"
text = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
pattern = re.compile(r"^## Live window\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda m: section + "\n", text, count=1)
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text.rstrip("\n") + "\n")
PY
