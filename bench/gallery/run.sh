#!/usr/bin/env bash
# Gallery figures: scanning a 5,000-file export folder, making all its thumbnails, and the
# memory 1,000 loaded video records hold. Rewrites the "## Gallery" section of
# docs/benchmarks.md. Usage (inside the test environment): bench/gallery/run.sh <build dir>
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
mkdir -p "$WORK/lib5000" "$WORK/vid1000"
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

SECTION=$(cat <<MD
## Gallery

Machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1). Command:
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
MD
)
echo "$SECTION"
printf '%s\n' "$SECTION" | python3 scripts/bench-section.py docs/benchmarks.md "Gallery"
