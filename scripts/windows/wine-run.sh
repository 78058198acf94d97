#!/usr/bin/env bash
# ctest's runner of the Windows test executables (CMAKE_CROSSCOMPILING_EMULATOR): Wine, with
# the prefix's DLLs and Qt plugins on its paths and Qt's Windows platform. Qt Test's own output
# does not reach Wine's standard output here: it goes to a file, shown when the test ends.
set -uo pipefail
if [[ -n ${ZEVRIN_WINE_PATH:-} ]]; then
  export WINEPATH=$ZEVRIN_WINE_PATH
fi
if [[ -n ${ZEVRIN_WINE_PLUGINS:-} ]]; then
  export QT_PLUGIN_PATH=$ZEVRIN_WINE_PLUGINS
fi
export QT_QPA_PLATFORM=windows
out=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX")
trap 'rm -f "$out"' EXIT
start=$SECONDS
wine "$@" -o "$out,txt"
rc=$?
# A program that ends at once with nothing written did not start (Wine's server was busy
# starting or stopping): one more start, said so in the output.
if ((rc != 0 && SECONDS - start < 2)) && [[ ! -s $out ]]; then
  echo "wine-run: $1 ended at once with $rc and no output: started again" >&2
  sleep 1
  wine "$@" -o "$out,txt"
  rc=$?
fi
cat "$out"
exit $rc
