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
wine "$@" -o "$out,txt"
rc=$?
cat "$out"
exit $rc
