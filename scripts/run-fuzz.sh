#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time, starting from the committed
# seeds, the seeds made by code and the corpus of earlier runs (kept in the build folder).
# Usage: scripts/run-fuzz.sh <build-dir> [seconds per target] [target...]
# Exits non-zero when a target crashed or reported; the inputs are in <build-dir>/fuzz-artifacts.
set -uo pipefail

BUILD=${1:?usage: run-fuzz.sh <build-dir> [seconds] [target...]}
SECONDS_EACH=${2:-25}
shift $(( $# >= 2 ? 2 : 1 ))
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(video_thumbnail photo_thumbnail device_listing settings_values mjpeg_decode)

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
ARTIFACTS="$BUILD/fuzz-artifacts"
mkdir -p "$ARTIFACTS"

# The harnesses write their files under TMPDIR, away from the user's home; a memory file system
# when there is one, as QSettings flushes every file it saves to disk. Qt needs no display.
TMPBASE=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && TMPBASE=/dev/shm
RUN=$(mktemp -d "$TMPBASE/zevrin-fuzz.XXXXXX")
trap 'rm -rf "$RUN"' EXIT
export TMPDIR="$RUN" HOME="$RUN/home" XDG_CONFIG_HOME="$RUN/home/.config"
mkdir -p "$HOME/Documents"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for t in "${TARGETS[@]}"; do
  fuzzer="$BUILD/fuzz_$t"
  if [ ! -x "$fuzzer" ]; then
    echo "run-fuzz: $fuzzer missing (build the zevrin_fuzzers target)" >&2
    failed+=("$t")
    continue
  fi
  corpus="$BUILD/fuzz-corpus/$t"
  generated="$BUILD/fuzz-seeds/$t"
  mkdir -p "$corpus" "$generated"
  "$BUILD/zevrin-fuzz-seeds" "$t" "$generated" >/dev/null || { failed+=("$t"); continue; }
  dirs=("$corpus" "$generated")
  # The capture decoder also starts from everything the photo target has found in JPEGs.
  shared=()
  [ "$t" = mjpeg_decode ] && shared=(photo_thumbnail)
  for d in "$ROOT/tests/fuzz/seeds/$t" "$ROOT/tests/fuzz/regressions/$t"; do
    [ -d "$d" ] && dirs+=("$d")
  done
  for s in "${shared[@]}"; do
    for d in "$BUILD/fuzz-corpus/$s" "$ROOT/tests/fuzz/seeds/$s" "$ROOT/tests/fuzz/regressions/$s"; do
      [ -d "$d" ] && dirs+=("$d")
    done
  done
  echo "== fuzz_$t for ${SECONDS_EACH}s"
  # New inputs go to the first folder only; the others are read. Leaks are checked once, at
  # exit, not after every input: Qt's and FFmpeg's caches make every input look like a leak
  # and the scan would cost most of the time. A leak at exit: rerun with -detect_leaks=1.
  "$fuzzer" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 -max_len=65536 -detect_leaks=0 \
    -print_final_stats=1 -artifact_prefix="$ARTIFACTS/$t-" "${dirs[@]}" \
    >"$BUILD/fuzz-$t.log" 2>&1
  rc=$?
  grep -E "^(stat::number_of_executed_units|stat::new_units_added|#[0-9]+ +DONE)" "$BUILD/fuzz-$t.log" | tr '\n' ' '
  echo
  if [ $rc -ne 0 ]; then
    echo "run-fuzz: fuzz_$t failed ($rc); log $BUILD/fuzz-$t.log:" >&2
    grep -E "ERROR|SUMMARY|==[0-9]+==|#[0-9]+ 0x|Test unit written|: .*(got|returned)" "$BUILD/fuzz-$t.log" | head -40 >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "run-fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "run-fuzz: all targets ran clean"
