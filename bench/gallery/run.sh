#!/usr/bin/env bash
# Gallery figures: scanning a 5,000-file export folder, making all its thumbnails, the memory
# 1,000 loaded video records hold, and the peak of the main window's gallery page with 1,000
# videos. Rewrites the "## Gallery" section of docs/benchmarks.md.
# Usage (inside the test environment): bench/gallery/run.sh <build dir>
set -euo pipefail
BUILD=${1:-build}
cd "$(dirname "$0")/../.."
BENCH="$BUILD/bench_gallery"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zevrin-bench-gallery.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FF="ffmpeg -nostdin -loglevel error -y"

# One snapshot-like photo and one recording-like clip (1080p H.264 + AAC, 1 s, no B-frames),
# copied into the folders.
$FF -f lavfi -i "testsrc2=size=1920x1080" -frames:v 1 -q:v 3 "$WORK/photo.jpg"
$FF -f lavfi -i "testsrc2=size=1920x1080:rate=30" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
    -t 1 -c:v libx264 -preset veryfast -bf 0 -pix_fmt yuv420p -c:a aac "$WORK/clip.mp4"
mkdir -p "$WORK/lib5000" "$WORK/vid1000" "$WORK/empty"
for i in $(seq -w 0 4499); do cp "$WORK/photo.jpg" "$WORK/lib5000/IMG $i.jpg"; done
for i in $(seq -w 0 499); do cp "$WORK/clip.mp4" "$WORK/lib5000/REC $i.mp4"; done
for i in $(seq -w 0 999); do cp "$WORK/clip.mp4" "$WORK/vid1000/REC $i.mp4"; done
sync

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
ratio() { python3 -c "print(f'{$1/$2:.2f}')"; }

SCAN=$("$BENCH" scan "$WORK/lib5000" 7)
THUMBS=$("$BENCH" thumbs "$WORK/lib5000" 3)
PHOTOS=$("$BENCH" photos "$WORK/lib5000" 300)
VIDEOS=$("$BENCH" videos "$WORK/lib5000" 100)
MEM_SCALED=$("$BENCH" memory "$WORK/vid1000" 1000 scaled)
MEM_FULL=$("$BENCH" memory "$WORK/vid1000" 100 full)
MEM_SCALED100=$("$BENCH" memory "$WORK/vid1000" 100 scaled)
# The gallery page: the window on an empty export folder (what the gallery adds to), then
# three runs on the 1,000 videos.
PAGE_EMPTY=$("$BENCH" page "$WORK/empty" 0 2>/dev/null | grep '^page')
PAGES=()
for run in 1 2 3; do PAGES+=("$("$BENCH" page "$WORK/vid1000" 1000 2>/dev/null | grep '^page')"); done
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
echo "$PAGE_EMPTY"; printf '%s\n' "${PAGES[@]}"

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
W_PEAK=$(echo "$PAGE_EMPTY" | field page_mb)
# Median run (by peak after scrolling) and the spread of the three.
P_ALL=$(for p in "${PAGES[@]}"; do echo "$p" | field scrolled_mb; done | sort -n | tr '\n' ' ')
P_MED_LINE=$(for p in "${PAGES[@]}"; do echo "$(echo "$p" | field scrolled_mb) $p"; done | sort -n | sed -n 2p)
P_PAGE=$(echo "$P_MED_LINE" | field page_mb); P_SCROLL=$(echo "$P_MED_LINE" | field scrolled_mb)
P_THUMB=$(echo "$P_MED_LINE" | field thumbnails_mb); P_ITEMS=$(echo "$P_MED_LINE" | field items)
P_SHOWN=$(echo "$P_MED_LINE" | field shown)
P_USED=$(echo "$P_MED_LINE" | field heap_used_mb); P_FREE=$(echo "$P_MED_LINE" | field heap_free_mb)
W_USED=$(echo "$PAGE_EMPTY" | field heap_used_mb)
P_MIN=$(echo $P_ALL | cut -d' ' -f1); P_MAX=$(echo $P_ALL | cut -d' ' -f3)
P_ADDED=$(python3 -c "print(f'{$P_SCROLL-$W_PEAK:.0f}')")
# The thumbnails live in pages of their own, outside the heap: what the heap holds beyond the
# window's is the list items (and the records).
P_WIDGETS=$(python3 -c "print(f'{$P_USED-$W_USED:.0f}')")
P_VERDICT=$(python3 -c "print('met' if $P_SCROLL <= 400 else 'not met')")
P_LEFT=$(python3 -c "print(f'{400-$W_PEAK-$P_THUMB:.0f}')")
P_REST=$(python3 -c "print(f'{$P_SCROLL-$W_PEAK-$P_THUMB-$P_WIDGETS:.0f}')")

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

### Gallery page with 1,000 videos (goal: peak at most 400 MB)

Command: \`bench_gallery page <folder> 1000\` (three runs; \`bench_gallery page <empty folder> 0\`
for the window alone). The application's own path: a \`MainWindow\` maximised on the folder as
its export folder (1920x1080 Xvfb, llvmpipe), its start-up scan, the gallery page opened from
the menu as soon as the library is there, every thumbnail arriving into the built list, then the
list scrolled through to its end a page at a time so that every item is painted. Without a
dongle the side panel would hide every 2 s, so the bench stops the detection timer and shows the
panel itself; the live picture's own memory is the Live window section's figure. Peak is
ru_maxrss (resident, shared libraries included).

| measurement | Zevrin | goal | ratio (Zevrin / goal) |
|---|---|---|---|
| peak, gallery page with 1,000 videos, after scrolling through (median; min-max) | $P_SCROLL MB ($P_MIN-$P_MAX) | 400 MB ($P_VERDICT) | $(ratio "$P_SCROLL" 400) |
| peak, same run, list built and every thumbnail in its item, before scrolling | $P_PAGE MB | - | - |
| peak, the window alone (empty export folder, side panel shown) | $W_PEAK MB | - | - |
| added by the gallery of 1,000 videos | $P_ADDED MB | - | - |
| of which thumbnails (1,000 x 370x220, RGB888, one copy each in pages of their own, shared with the items) | $P_THUMB MB | - | - |
| of which the $P_ITEMS list items' widgets and the records (heap in use beyond the window's) | $P_WIDGETS MB | - | - |
| of which the rest (the last decode's buffers, the loader's heap between two give-backs) | $P_REST MB | - | - |
| heap free after loading (its pages given back to the system: not resident) | $P_FREE MB | - | - |

Items showing their record's own pixels (shared, not copied): $P_SHOWN of $P_ITEMS.

Where the rest goes: the window alone is $W_PEAK MB resident here, most of it shared libraries
(software OpenGL: llvmpipe's LLVM alone is about 43 MB); the 1,000 thumbnails at their fixed
370x220 are $P_THUMB MB in the smallest format that keeps their pixels (RGB888). Together they
leave $P_LEFT MB under the goal for 1,000 list items (each eight styled widgets: the page's style
sheet reaches every one of them, and Qt keeps per widget its matched rules, drawing rules for
each state and a palette, about 3.5 KB a widget, about 38 KB an item) and for the decoder's
buffers of the load in progress (about 17 MB for a 1080p video). The goal is reachable only with
a smaller window (the Live window section) or smaller stored thumbnails; items without the
preview's two arrows, which every list item carries hidden, would save only about 9 MB.
Steps that brought it here, each keeping what the user sees: thumbnails made after the decoder's
buffers are freed, kept as RGB888, shared with the items' pixmaps and scaled at paint time
(764 to 475 MB); then each thumbnail's pixels in pages of their own instead of the heap, where a
thousand of them left about 30 MB of the decoder's holes resident; the loader giving the heap's
free pages back every eight loads and when its queue is empty; the items' look set once as one
sheet on the list's widget instead of six sheets per item, each parsed and kept per widget; the
hover picture's overlay of an item's three buttons made at the first hover (475 to $P_SCROLL MB).
MD
)
echo "$SECTION"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Gallery"
