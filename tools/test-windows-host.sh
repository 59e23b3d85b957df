#!/usr/bin/env bash
# Builds the Windows host with MinGW-w64 and runs its tests under Wine, in a
# Wine prefix of the build's own, on a private Xvfb display when none is set.
#   tools/test-windows-host.sh [build-dir]    (default: build-win32)
# Needs what tools/setup.sh installs. Exits non-zero when anything fails.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-win32}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DORVANTA_WINDOWS_STANDIN_ENGINE=ON \
  -DORVANTA_WERROR=ON -DBUILD_TESTING=ON
cmake --build "$build"

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# Without a UTF-8 locale Wine garbles non-ASCII command-line arguments.
export LANG=C.UTF-8
mkdir -p "$WINEPREFIX"

xvfb_pid=""
keepalive_pid=""
stop() {
  # Only what this script started: its keep-alive program, the wineserver of
  # its own prefix, its own X server.
  if [ -n "$keepalive_pid" ]; then kill "$keepalive_pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop EXIT

if [ -z "${DISPLAY:-}" ]; then
  # A large screen: Wine shrinks windows that do not fit.
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
fi

# A persistent server first, so the prefix set-up and every test share it;
# one this prefix kept from an earlier run is ended first.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  winecfg -v win10 >/dev/null 2>&1
  # Unmanaged windows: shown windows would otherwise wait for a window manager.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
fi

# Wine's helper processes start with the first program and would otherwise
# hold the output pipe of whichever test started them.
wine "$build/bin/win32_wine_keepalive.exe" >/dev/null 2>&1 &
keepalive_pid=$!
wine reg query 'HKCU\Software\Wine\X11 Driver' /v Managed >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure
