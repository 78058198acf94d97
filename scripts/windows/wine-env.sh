# Sourced by the Windows test scripts: a Wine prefix of the test run's own, and the DLL path of
# the Windows build. Every wait on Wine is bounded.
WINE_PREFIX_TIMEOUT_S=${WINE_PREFIX_TIMEOUT_S:-600}

# The Windows form of a Linux path (Wine maps / to drive Z:).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }

# The dependency prefix the Windows build in $BUILD was configured with.
wine_prefix_dir() { sed -n 's/^ZEVRIN_WIN_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt"; }

# Where the programs built against the prefix find their DLLs when they do not run from the
# bundle.
wine_dll_path() {
  local prefix gcc_dir
  prefix=$(wine_prefix_dir)
  gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
  printf '%s;%s;%s' "$(wine_path "$prefix/bin")" "$(wine_path "$gcc_dir")" "$(wine_path /usr/x86_64-w64-mingw32/lib)"
}

# Creates the prefix at $1 and keeps its wineserver running until wine_stop_prefix. A new
# prefix's first start sets up the registry and the system folders: minutes on a busy machine.
wine_start_prefix() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  # No .NET or HTML engine to offer to install: their dialogs would wait for a click.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  if ! timeout "$WINE_PREFIX_TIMEOUT_S" wineboot --init >"$ZEVRIN_TEST_RUN_DIR/wineboot.log" 2>&1; then
    echo "test-windows: wineboot did not finish within $WINE_PREFIX_TIMEOUT_S s" >&2
    tail -n 20 "$ZEVRIN_TEST_RUN_DIR/wineboot.log" >&2
    return 1
  fi
  timeout "$WINE_PREFIX_TIMEOUT_S" wineserver -w || true
  # The user's folders as real folders inside the prefix (Wine links them to the Linux home's
  # by default): the programs' settings, temporary and export folders then lie under a path
  # with a space and non-ASCII letters.
  local user_dir
  for user_dir in "$WINEPREFIX"/drive_c/users/*/; do
    local f
    for f in Desktop Documents Downloads Music Pictures Videos Templates; do
      if [[ -L $user_dir$f ]]; then
        rm -f "$user_dir$f"
        mkdir -p "$user_dir$f"
      fi
    done
  done
  # One server for the whole run (each program then starts in a second instead of several); it
  # ends by itself a minute after its last program, should this run be killed.
  wineserver -p60
  # A first program through that server: the tests then start on a server that is up.
  timeout 120 wine cmd /c exit >/dev/null 2>&1 || echo "test-windows: note: Wine's first program did not end cleanly" >&2
}

wine_stop_prefix() {
  wineserver -k 2>/dev/null || true
  timeout 60 wineserver -w 2>/dev/null || true
}
