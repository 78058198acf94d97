#!/usr/bin/env bash
# Runs a sanitized build's tests inside the test environment and fails on any sanitizer report.
# Usage: scripts/run-sanitized-tests.sh <build-dir> address|thread [ctest args...]
# Every process writes its reports to <build-dir>/sanitizer-reports/ (log_path), not only to
# its stderr: a report from a child process (the demo application, a recording child) or from
# a test that still passes would otherwise go unseen. Any file there fails the run.
set -euo pipefail

BUILD=${1:?usage: run-sanitized-tests.sh <build-dir> address|thread [ctest args...]}
KIND=${2:?usage: run-sanitized-tests.sh <build-dir> address|thread [ctest args...]}
shift 2
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
REPORTS="$BUILD/sanitizer-reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"

case "$KIND" in
  address)
    # Mesa's driver is unloaded before the leak check, which then cannot name (or suppress) its
    # objects; keeping libraries loaded lets the suppressions see them.
    cc -shared -fPIC -o "$BUILD/libkeep-libraries-loaded.so" "$ROOT/scripts/keep-libraries-loaded.c"
    export LD_PRELOAD="$BUILD/libkeep-libraries-loaded.so"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:verify_asan_link_order=0:log_path=$REPORTS/asan"
    export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$REPORTS/ubsan"
    ;;
  thread)
    # The system's Qt is not instrumented: only races with both sides in our code are reported.
    export TSAN_OPTIONS="suppressions=$ROOT/scripts/tsan.supp:halt_on_error=0:ignore_noninstrumented_modules=1:log_path=$REPORTS/tsan"
    ;;
  *)
    echo "run-sanitized-tests: unknown sanitizer '$KIND'" >&2
    exit 2
    ;;
esac

# A failed test runs once more: LeakSanitizer's own tracer now and then dies at a process's
# exit ("Tracer caught signal 11"), which fails a test that found nothing. A real report is
# still caught below, whichever attempt wrote it.
set +e
bash "$ROOT/scripts/with-test-env.sh" ctest --test-dir "$BUILD" --output-on-failure --repeat until-pass:2 "$@"
rc=$?
set -e

shopt -s nullglob
reports=()
for f in "$REPORTS"/*; do
  # The tool failing is shown, but is not a report about the code.
  if grep -q "LeakSanitizer has encountered a fatal error" "$f" &&
     ! grep -qE "ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error|WARNING: ThreadSanitizer" "$f"; then
    echo "run-sanitized-tests: LeakSanitizer itself failed in one process (not a report):" >&2
    cat "$f" >&2
    continue
  fi
  reports+=("$f")
done
if [ ${#reports[@]} -ne 0 ]; then
  echo "run-sanitized-tests: ${#reports[@]} sanitizer report file(s) in $REPORTS:" >&2
  for f in "${reports[@]}"; do
    echo "----- $f" >&2
    cat "$f" >&2
  done
  exit 1
fi
if [ $rc -ne 0 ]; then
  exit $rc
fi
echo "run-sanitized-tests: no $KIND sanitizer reports"
