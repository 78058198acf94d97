#!/usr/bin/env bash
# Gallery figures: scanning a 5,000-file export folder, making all its thumbnails, the memory
# 1,000 loaded video records hold, and the main window's gallery page: memory before it opens
# with 10,000 files, the time to its first screen of thumbnails cold and from the disk cache,
# the event loop's worst lateness meanwhile, and its peak with 1,000 videos. Rewrites the
# "## Gallery" section of docs/benchmarks.md.
# Usage (inside the test environment): bench/gallery/run.sh <build dir>
# BENCH_CORES (default 12,13): the cores every bench process is pinned to.
set -euo pipefail
BUILD=${1:-build}
cd "$(dirname "$0")/../.."
BENCH="$BUILD/bench_gallery"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zevrin-bench-gallery.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FF="ffmpeg -nostdin -loglevel error -y"
CORES=${BENCH_CORES:-12,13}
PIN="taskset -c $CORES"

# One snapshot-like photo and one recording-like clip (1080p H.264 + AAC, 1 s, no B-frames),
# copied into the folders.
$FF -f lavfi -i "testsrc2=size=1920x1080" -frames:v 1 -q:v 3 "$WORK/photo.jpg"
$FF -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
    -t 1 -c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p -c:a aac "$WORK/clip.mp4"
mkdir -p "$WORK/lib5000" "$WORK/vid1000" "$WORK/empty" "$WORK/lib10000"
for i in $(seq -w 0 4499); do cp "$WORK/photo.jpg" "$WORK/lib5000/IMG $i.jpg"; done
for i in $(seq -w 0 499); do cp "$WORK/clip.mp4" "$WORK/lib5000/REC $i.mp4"; done
for i in $(seq -w 0 999); do cp "$WORK/clip.mp4" "$WORK/vid1000/REC $i.mp4"; done
# 10,000 names of one photo (hard links: every one is listed, decoded and cached on its own).
for i in $(seq -w 0 9999); do ln "$WORK/photo.jpg" "$WORK/lib10000/IMG $i.jpg"; done
sync

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }

SCAN=$($PIN "$BENCH" scan "$WORK/lib5000" 7)
THUMBS=$($PIN "$BENCH" thumbs "$WORK/lib5000" 3)
PHOTOS=$($PIN "$BENCH" photos "$WORK/lib5000" 300)
VIDEOS=$($PIN "$BENCH" videos "$WORK/lib5000" 100)
MEM_SCALED=$($PIN "$BENCH" memory "$WORK/vid1000" 1000 scaled)
MEM_FULL=$($PIN "$BENCH" memory "$WORK/vid1000" 100 full)
MEM_SCALED100=$($PIN "$BENCH" memory "$WORK/vid1000" 100 scaled)
# The gallery page, each run a fresh process with its own thumbnail folder ($XDG_CACHE_HOME):
# the window on an empty export folder (what the gallery adds to); 10,000 photos cold (an empty
# cache) and again from the cache the cold run left; 1,000 videos cold, left to make every
# thumbnail and scrolled through. Three runs each.
page() { XDG_CACHE_HOME="$1" $PIN "$BENCH" page "${@:2}" 2>/dev/null | grep '^page'; }
PAGE_EMPTY=$(page "$WORK/cache-empty" "$WORK/empty" 0)
COLD=(); WARM=(); VIDS=()
for run in 1 2 3; do
  COLD+=("$(page "$WORK/cache-10k-$run" "$WORK/lib10000" 10000)")
  WARM+=("$(page "$WORK/cache-10k-$run" "$WORK/lib10000" 10000)")
  VIDS+=("$(page "$WORK/cache-vid-$run" "$WORK/vid1000" 1000 full)")
done
# The ffmpeg command-line tool making the same thumbnail (second frame, 370x220), one process
# per file as a script would; 50 files.
T0=$(date +%s.%N)
for f in $(seq -w 0 49); do
  $FF -i "$WORK/lib5000/REC 0$f.mp4" -vf "select=eq(n\,1),scale=370:220:flags=fast_bilinear" \
      -frames:v 1 -f image2 "$WORK/peer.png"
done
T1=$(date +%s.%N)
CLI_MS=$(python3 -c "print(f'{($T1-$T0)*1000/50:.2f}')")
echo "$SCAN"; echo "$THUMBS"; echo "$PHOTOS"; echo "$VIDEOS"
echo "$MEM_SCALED"; echo "$MEM_SCALED100"; echo "$MEM_FULL"; echo "cli ms=$CLI_MS"
echo "$PAGE_EMPTY"; printf '%s\n' "${COLD[@]}" "${WARM[@]}" "${VIDS[@]}"

LIB_MS=$(echo "$SCAN" | field library_ms); LIST_MS=$(echo "$SCAN" | field listing_ms)
TH_MS=$(echo "$THUMBS" | field ms); TH_MADE=$(echo "$THUMBS" | field made)
AT_MS=$(echo "$PHOTOS" | field at_size_ms); WHOLE_MS=$(echo "$PHOTOS" | field whole_ms)
VID_MS=$(echo "$VIDEOS" | field ms)
S_BEFORE=$(echo "$MEM_SCALED" | field before_mb); S_PEAK=$(echo "$MEM_SCALED" | field peak_mb)
S_THUMB=$(echo "$MEM_SCALED" | field thumbnails_mb)
S100_PEAK=$(echo "$MEM_SCALED100" | field peak_mb); S100_BEFORE=$(echo "$MEM_SCALED100" | field before_mb)
F_BEFORE=$(echo "$MEM_FULL" | field before_mb); F_PEAK=$(echo "$MEM_FULL" | field peak_mb)
F_THUMB=$(echo "$MEM_FULL" | field thumbnails_mb)
F1000=$(python3 -c "print(f'{$F_THUMB*10:.0f}')")
# The median of three runs of one field, and the three sorted.
med() { local f=$1; shift; printf '%s\n' "$@" | field "$f" | sort -n | sed -n 2p; }
all3() { local f=$1; shift; printf '%s\n' "$@" | field "$f" | sort -n | tr '\n' ' ' | sed 's/ $//; s/ /, /g'; }
maxof() { local f=$1; shift; printf '%s\n' "$@" | field "$f" | sort -n | tail -1; }
verdict() { python3 -c "print('met' if $1 <= $2 else 'not met')"; }
E_BEFORE=$(echo "$PAGE_EMPTY" | field before_mb)
C_BEFORE=$(med before_mb "${COLD[@]}"); B_ADDED=$(python3 -c "print(f'{$C_BEFORE-$E_BEFORE:.1f}')")
C_FIRST=$(med first_ms "${COLD[@]}"); W_FIRST=$(med first_ms "${WARM[@]}")
C_STALL=$(maxof stall_ms "${COLD[@]}"); W_STALL=$(maxof stall_ms "${WARM[@]}"); V_STALL=$(maxof stall_ms "${VIDS[@]}")
STALL=$(printf '%s\n' "$C_STALL" "$W_STALL" "$V_STALL" | sort -n | tail -1)
V_PEAK=$(med scrolled_mb "${VIDS[@]}"); V_LOAD=$(med load_ms "${VIDS[@]}")
V_HELD=$(med held "${VIDS[@]}"); C_PAGE=$(med page_mb "${COLD[@]}")
SECTION=$(cat <<MD
## Gallery

Machine: $(nproc --all) cores ($(nproc) available to the run), $(lscpu | sed -n 's/^Model name: *//p' | head -1). Command:
\`scripts/with-test-env.sh bash bench/gallery/run.sh build\` (Release build). Folder: 4,500 copies
of a 1920x1080 JPG (testsrc2, ~$(( $(stat -c %s "$WORK/photo.jpg") / 1024 )) KB) and 500 copies of a 1 s
1080p30 H.264 + AAC clip (libx264 veryfast, no B-frames), names with spaces. Times are medians
(scan: 7 runs; all thumbnails: 3 runs); per-file figures are means over the files named.

| measurement | Zevrin | peer | ratio (Zevrin / peer) |
|---|---|---|---|
| scan of 5,000 files (records, birth times, sort) vs bare QDirIterator listing | $LIB_MS ms | $LIST_MS ms | $(ratio "$LIB_MS" "$LIST_MS") |
| all 5,000 thumbnails through the loader ($TH_MADE made) | $TH_MS ms | - | - |
| one photo thumbnail: decoded at size vs whole decode + scale (300 files) | $AT_MS ms | $WHOLE_MS ms | $(ratio "$AT_MS" "$WHOLE_MS") |
| one video thumbnail (2nd frame, 370x220) vs ffmpeg CLI per file (100 / 50 files) | $VID_MS ms | $CLI_MS ms | $(ratio "$VID_MS" "$CLI_MS") |
| peak memory, 1,000 video records loaded (thumbnails 370x220) | $S_PEAK MB (before loading $S_BEFORE MB; thumbnails $S_THUMB MB) | - | - |
| thumbnail memory, 100 video records: 370x220 vs kept at 1920x1080 | peak $S100_PEAK MB (from $S100_BEFORE) | peak $F_PEAK MB (from $F_BEFORE; thumbnails $F_THUMB MB) | - |

Kept at the video's size, 1,000 recordings would hold about $F1000 MB of thumbnails alone;
scaled they hold $S_THUMB MB.

### Gallery page at scale

Command: \`bench_gallery page <folder> <count> [full]\`, one fresh process per run, each with its
own thumbnail folder (\`XDG_CACHE_HOME\`), all pinned to cores $CORES (\`taskset -c $CORES\`) while
other helpers' builds and tests loaded the rest of the machine (load average $(cut -d' ' -f1 /proc/loadavg) at the end).
The application's own path: a \`MainWindow\` maximised on the folder as its export folder
(1920x1080 Xvfb, llvmpipe), its start-up scan, idle until the library and the preview's thumbnail
are there (memory before the page opens: resident), the gallery page opened from the menu (time
until every row on screen holds its thumbnail), then the background filling the disk cache while
the list is scrolled a page at a time (8 s for 10,000 photos; to the end for 1,000 videos, every
thumbnail made, then the list scrolled through). Lateness: a 5 ms timer on the main thread, the
longest gap between two ticks beyond 5 ms, from the click to the end of the run. 10,000 photos:
one 1080p JPG under 10,000 names (hard links). Medians of three runs; ranges in brackets.

| figure | Zevrin | goal | verdict |
|---|---|---|---|
| memory before the gallery opens, 10,000 files, above an empty folder | +$B_ADDED MB ($C_BEFORE MB vs $E_BEFORE MB) | <= 30 MB | $(verdict "$B_ADDED" 30) |
| opening the page to its first screen of thumbnails, 10,000 files, cold | $C_FIRST ms ($(all3 first_ms "${COLD[@]}")) | <= 1000 ms | $(verdict "$C_FIRST" 1000) |
| the same from the disk cache | $W_FIRST ms ($(all3 first_ms "${WARM[@]}")) | <= 150 ms | $(verdict "$W_FIRST" 150) |
| longest main-thread stall while the gallery loads (worst of all nine runs) | $STALL ms (10,000 cold $C_STALL, cached $W_STALL, 1,000 videos $V_STALL) | <= 50 ms | $(verdict "$STALL" 50) |
| peak memory, gallery page of 1,000 videos, every thumbnail made, scrolled through | $V_PEAK MB ($(all3 scrolled_mb "${VIDS[@]}")) | <= 350 MB | $(verdict "$V_PEAK" 350) |
| all 1,000 video thumbnails made (disk cache filled), from the click | $V_LOAD ms | - | - |
| list thumbnails held at the end of the 1,000-video run (the bound is 240) | $V_HELD | - | - |
| peak, 10,000 photos, after 8 s of background and scrolling | $C_PAGE MB | - | - |

Before these changes (the same machine, issue figures): 2,000 photos held about 760 MB before
the page opened and froze the window 5.3 s when it did; 1,000 videos peaked at 446 MB and took
36-38 s to load, again at every start. The list now paints rows from one model (no widget per
item), keeps at most 240 list thumbnails at the size they are painted (210x119 times the screen's
pixel ratio) and asks for the rows on screen first; every other row's thumbnail is made into the
disk cache only. Cold and cached openings are close for these photos: the first screen is six
rows, and a 1080p JPG decoded at an eighth of its size costs about as little as reading its
256-pixel PNG back; most of either figure is the page switch and the list's first paints. Videos
gain more (a cached entry instead of opening the file and decoding two pictures, about 29 ms a
video above). The worst lateness comes from paints of the list and the queueing of the
background requests, not from decoding, which never runs on the main thread.
MD
)
echo "$SECTION"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Gallery"
