#!/usr/bin/env bash
# The live window on two cores beside ffplay on the same stream in the same X server, at two
# window sizes (the video view 960x540, and the window covering a 1920x1080 screen as a
# maximised one does) and with both views (software and OpenGL): whole-process CPU, pictures
# dropped, packet-read-to-screen latency (the bench's measure and the view's own readout),
# peak memory with and without the GL driver loaded; the other two capture modes; the CPU of
# the window waiting for a dongle. Rewrites the "## Live window" section of docs/benchmarks.md.
# Usage (inside the test environment): bench/live/run.sh <build dir> [runs] [seconds]
# The cores: APP_CORES (default 0,1) for the application and ffplay. The X server runs on the
# cores the script was started on: start it on another core than those (for example
# `taskset -c 2 bash scripts/with-test-env.sh bash bench/live/run.sh build`).
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-2}
SECS=${3:-20}
WAIT_SECS=${WAIT_SECS:-30}
APP_CORES=${APP_CORES:-0,1}
cd "$(dirname "$0")/../.."
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zevrin-bench-live.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
XCORES=$(taskset -pc $$ | sed 's/.*: *//')
LOAD0=$(cut -d' ' -f1-3 /proc/loadavg)
# The simulated dongle's stream as a file, for ffplay: the same pictures and sound.
"$BUILD/bench_capture" --write "$WORK/sim.nut" $((SECS + 2)) 2>/dev/null

SECTION=$(BUILD="$BUILD" RUNS="$RUNS" SECS="$SECS" WAIT_SECS="$WAIT_SECS" STREAM="$WORK/sim.nut" \
          APP_CORES="$APP_CORES" XCORES="$XCORES" LOAD0="$LOAD0" python3 - <<'PY'
import os, re, statistics, subprocess, time
build, runs, secs = os.environ["BUILD"], int(os.environ["RUNS"]), int(os.environ["SECS"])
wait_secs, stream = int(os.environ["WAIT_SECS"]), os.environ["STREAM"]
cores, xcores = os.environ["APP_CORES"], os.environ["XCORES"]
pin = ["taskset", "-c", cores]
SIZES = {"960x540": ("small", 960, 540), "1920x1080": ("max", 1920, 1080)}

def ours(mode, seconds, *extra, view="software", size="small", env_extra=None, key="cpu_s="):
    env = dict(os.environ, ZEVRIN_LIVE_VIEW=view, BENCH_LIVE_SIZE=size, **(env_extra or {}))
    out = subprocess.run(pin + [f"{build}/bench_live", mode, str(seconds), *extra], check=True,
                         capture_output=True, text=True, env=env).stdout
    line = [l for l in out.splitlines() if key in l][-1]
    return {k: v for k, v in (f.split("=", 1) for f in line.split())}

def ffplay(w, h):
    # Plays the file at its own pace: 30 pictures a second, sound to the virtual speaker.
    cmd = pin + ["ffplay", "-hide_banner", "-x", str(w), "-y", str(h), "-left", "0", "-top", "0",
                 "-autoexit", "-t", str(secs), stream]
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read().decode(errors="replace")
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    drops = re.findall(r"fd=\s*(\d+)", err)
    return {"cpu_s": ru.ru_utime + ru.ru_stime, "wall_s": wall, "peak_mb": ru.ru_maxrss / 1024,
            "dropped": int(drops[-1]) if drops else -1}

# 1080p30 at both sizes, alternating: software view, GL view, ffplay.
fhd = {}
for name, (size, w, h) in SIZES.items():
    rows = {"software": [], "gl": [], "ffplay": []}
    for _ in range(runs):
        rows["software"].append(ours("live", secs, view="software", size=size))
        rows["gl"].append(ours("live", secs, view="gl", size=size))
        rows["ffplay"].append(ffplay(w, h))
    fhd[name] = rows
# The other two capture modes, switched with the window's mode buttons, one run each.
modes = {(m, v, name): ours("live", secs, m, view=v, size=size)
         for m in ("hd60", "fhd60") for v in ("software", "gl") for name, (size, _, _) in SIZES.items()}
# Memory of the software view without any GL driver loaded: forced (no probe) and Qt's GL
# integration off.
nogl = ours("live", secs, view="software", size="max", env_extra={"QT_XCB_GL_INTEGRATION": "none"})
waiting = ours("waiting", wait_secs)
idle = ours("idle-encode", 10, key="idle_cpu_s=")
load1 = open("/proc/loadavg").read().split()[:3]

med = statistics.median
def col(rows, key):
    return [float(r[key]) for r in rows]
def pct(r):
    return float(r["cpu_s"]) / float(r["wall_s"]) * 100
def fmt(xs, digits=1):
    return f"{med(xs):.{digits}f} ({min(xs):.{digits}f}-{max(xs):.{digits}f})"

print("## Live window\n")
print("The application's window (MainWindow with the simulated dongle, `bench_live`) at 1920x1080, 30")
print("pictures/s, under the test environment's Xvfb (1920x1080 screen, Mesa llvmpipe), at two sizes:")
print("the video view 960x540, and the window covering the screen as a maximised window does (no window")
print(f"manager here). The application and ffplay pinned to two cores (`taskset -c {cores}`), the X")
print(f"server on core(s) {xcores} of its own; {secs} s measured after a 4 s warm-up; beside")
print(f"`taskset -c {cores} ffplay -x W -y H -autoexit -t {secs} sim.nut` in a window of the same size,")
print("playing the same pictures and sound (written by `bench_capture --write`) in the same X server and")
print("sound server. Both views of the window: the software view (`ZEVRIN_LIVE_VIEW=software`, the")
print("default on this machine) and the OpenGL view (`ZEVRIN_LIVE_VIEW=gl`). CPU is the whole process")
print("(getrusage), in % of one core over the measured time; ffplay's includes its start-up. Dropped:")
print("pictures the capture thread handed out that no paint ever showed (ours); ffplay's own count of")
print("dropped frames (fd=). Latency: from the instant the capture thread's read of a picture's packet")
print("returned (`readInstantNs`, kept by picture number) to the end of the first paint that showed it:")
print("the buffer swap after it (GL view, `frameSwapped`), or the return of the window's update request")
print("that painted and flushed it (software view); in the blended mode the first blend it is part of.")
print("The view's own readout (the median shown on the compact bar, and its p95, over its last 5 s) is")
print("given beside the bench's measure over the same last 5 s.\n")
print(f"Command: `taskset -c 2 bash scripts/with-test-env.sh bash bench/live/run.sh build {runs} {secs}`")
print(f"(APP_CORES={cores}). Median (min-max) of {runs} runs, alternating software view, GL view and")
print(f"ffplay, on a shared {os.cpu_count()}-core machine: load average {os.environ['LOAD0']} at the start,")
print(f"{' '.join(load1)} at the end (other sessions building and testing), so the CPU figures are disturbed;")
print("the ratios come from runs side by side.\n")
print("| 1080p30 | size | software view | GL view | ffplay (peer) | software / ffplay | GL / ffplay |")
print("|---|---|---|---|---|---|---|")
for name, rows in fhd.items():
    s, g, f = ([pct(r) for r in rows[k]] for k in ("software", "gl", "ffplay"))
    print(f"| CPU, % of one core | {name} | {fmt(s)} | {fmt(g)} | {fmt(f)} | {med(s) / med(f):.2f}x | {med(g) / med(f):.2f}x |")
for name, rows in fhd.items():
    print(f"| pictures dropped in {secs} s | {name} | {fmt(col(rows['software'], 'dropped'), 0)} of {med(col(rows['software'], 'span')):.0f} "
          f"| {fmt(col(rows['gl'], 'dropped'), 0)} of {med(col(rows['gl'], 'span')):.0f} | {fmt([float(r['dropped']) for r in rows['ffplay']], 0)} | | |")
for name, rows in fhd.items():
    cell = lambda k: f"{med(col(rows[k], 'rp50_ms')):.1f} / {med(col(rows[k], 'rp95_ms')):.1f}"
    print(f"| packet read to screen p50 / p95 ms | {name} | {cell('software')} | {cell('gl')} | | | |")
for name, rows in fhd.items():
    cell = lambda k: (f"{med(col(rows[k], 'app_p50_ms')):.1f} / {med(col(rows[k], 'app_p95_ms')):.1f} "
                      f"(bench {med(col(rows[k], 'bench_last5_p50_ms')):.1f} / {med(col(rows[k], 'bench_last5_p95_ms')):.1f})")
    print(f"| the view's readout p50 / p95 ms, last 5 s | {name} | {cell('software')} | {cell('gl')} | | | |")
for name, rows in fhd.items():
    print(f"| peak memory (VmHWM / ru_maxrss), MB | {name} | {fmt(col(rows['software'], 'peak_mb'), 0)} | {fmt(col(rows['gl'], 'peak_mb'), 0)} "
          f"| {fmt([r['peak_mb'] for r in rows['ffplay']], 0)} | | |")
for name, rows in fhd.items():
    print(f"| GL driver's code resident, MB | {name} | {med(col(rows['software'], 'gl_libraries_mb')):.0f} | {med(col(rows['gl'], 'gl_libraries_mb')):.0f} | | | |")
print(f"\nThe software view without any GL driver loaded (`ZEVRIN_LIVE_VIEW=software QT_XCB_GL_INTEGRATION=none`,")
print(f"1920x1080): peak {float(nogl['peak_mb']):.0f} MB, GL code resident {float(nogl['gl_libraries_mb']):.0f} MB, "
      f"CPU {pct(nogl):.1f} %, dropped {nogl['dropped']}, p50 / p95 {nogl['rp50_ms']} / {nogl['rp95_ms']} ms. With the")
print("automatic choice the window probes the GL renderer once at start (a context on an offscreen surface),")
print("which maps the driver's libraries; they stay mapped, resident only as far as the probe touched them.\n")
print(f"Each capture mode, switched with the window's own mode buttons (`bench_live live <s> hd60|fhd60`), one run")
print(f"of {secs} s per view and size after an 8 s warm-up (the switch, the reconnection, the first pictures):\n")
print("| mode | view | size | CPU, % of one core | dropped of handed | packet read to screen p50 / p95 / p99 ms | superseded |")
print("|---|---|---|---|---|---|---|")
for (m, v, name), r in modes.items():
    label = "1280x720@60" if m == "hd60" else "1920x1080@60 (30 captured, blended)"
    print(f"| {label} | {v} | {name} | {float(r['cpu_pct']):.1f} | {r['dropped']} of {r['span']} | "
          f"{r['rp50_ms']} / {r['rp95_ms']} / {r['rp99_ms']} | {r['superseded']} |")
print(f"\n| other | % of one core |")
print("|---|---|")
print(f"| CPU waiting for a dongle (unplugged, {wait_secs} s; goal < 1 %) | {float(waiting['cpu_pct']):.2f} |")
print(f"| CPU of an idle encode thread (1080p30, no pictures, 10 s; goal: sleeps) | {float(idle['cpu_pct']):.2f} |")
last = fhd["1920x1080"]
print(f"\nBusiest threads (name#id: CPU over the measured time), 1080p30 at 1920x1080: software view "
      f"{last['software'][-1].get('top', '-')}; GL view {last['gl'][-1].get('top', '-')}.")
print("\nRuns (CPU % software / GL / ffplay): " + "; ".join(
    f"{name}: " + ", ".join(f"{pct(a):.0f}/{pct(b):.0f}/{pct(c):.0f}" for a, b, c in zip(rows['software'], rows['gl'], rows['ffplay']))
    for name, rows in fhd.items()))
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
