#!/usr/bin/env bash
# Builds the Windows client (orvanta.exe with the Qt engine, data\app.so, the
# web-view plug-in and the installer) and tests it under Wine:
#   tools/test-windows-client.sh [build-dir]     (default: build/win32-client)
# 1. Qt for Windows and the other dependencies, from the cache
#    (tools/windows-deps.sh builds or unpacks them);
# 2. a demo centre's certificate, made once per build folder, and a free
#    port on loopback: the client is built locked to that centre, as a centre
#    builds its installer (its host and pin built in);
# 3. the build and the installer;
# 4. a Wine prefix of the build's own (made once; Wine's crash dialog off,
#    fonts Wine lacks replaced) and, when DISPLAY is unset, an Xvfb of its
#    own; then ctest: the Windows bodies' tests and the installed client's
#    cases (tests/win32-client), from a silent install to a silent uninstall.
# Stops only the wineserver of its own prefix and the processes it started.
# ORVANTA_DEMO_CENTRE names the (Linux) demo centre program; without it the
# target orvanta-demo-centre is built in build/main (the full build's
# folder). ORVANTA_JOBS limits the build's jobs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/win32-client}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
jobs=${ORVANTA_JOBS:-$(nproc)}
mkdir -p "$build"

say() { echo "test-windows-client: $*"; }

# 1. The dependencies.
bash "$root/tools/windows-deps.sh" --env "$build/windows-deps.env"
# shellcheck source=/dev/null
source "$build/windows-deps.env"

# 2. The demo centre and its certificate.
centre=${ORVANTA_DEMO_CENTRE:-}
if [[ -z $centre ]]; then
  centre="$root/build/main/bin/orvanta-demo-centre"
  if [[ ! -x $centre ]]; then
    say "building the demo centre (build/main)"
    cmake -S "$root" -B "$root/build/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build/main" -j "$jobs" --target orvanta-demo-centre
  fi
fi
state="$build/test-centre"
mkdir -p "$state"
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=$(free_port)
# The centre makes its certificate on its first start and keeps it in the
# state folder: one start reads the fingerprint the build pins.
centre_log=$(mktemp)
"$centre" --state "$state" --port 0 >"$centre_log" 2>&1 &
centre_pid=$!
for _ in $(seq 150); do
  grep -q '^sha256 ' "$centre_log" && break
  sleep 0.1
done
sha256=$(sed -n 's/^sha256 //p' "$centre_log" | head -n1)
kill "$centre_pid" 2>/dev/null || true
wait "$centre_pid" 2>/dev/null || true
rm -f "$centre_log"
[[ -n $sha256 ]] || { say "the demo centre did not start"; exit 1; }

# 3. The build, locked to that centre, and the installer.
linux_app="$(dirname "$centre")/data/app.so"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON -DBUILD_TESTING=ON \
  -DCMAKE_TOOLCHAIN_FILE="$ORVANTA_WINDOWS_QT/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DORVANTA_WINDOWS_OPENSSL="$ORVANTA_WINDOWS_OPENSSL" -DORVANTA_WINDOWS_HEADERS="$ORVANTA_WINDOWS_HEADERS" \
  -DORVANTA_LOCKED_SETTINGS=ON -DORVANTA_SERVICE_HOST="localhost:$port" \
  -DORVANTA_FALLBACK_HOSTS=example.org,www.example.org,localhost -DORVANTA_PINNED_SHA256="$sha256" \
  -DORVANTA_TEST_DEMO_CENTRE="$centre" -DORVANTA_TEST_CENTRE_STATE="$state" -DORVANTA_TEST_CENTRE_PORT="$port" \
  -DORVANTA_TEST_LINUX_APP_LIBRARY="$([[ -f $linux_app ]] && echo "$linux_app")" >"$build/configure.log" ||
  { tail -n 30 "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"
cmake --build "$build" --target orvanta_installer

# 4. Wine and a display, then the tests.
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# Wine copies each Start-menu entry into the Linux desktop's menus (in the
# home folder, outside the prefix); the tests' prefix keeps to itself.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
# Without a UTF-8 locale Wine garbles non-ASCII command-line arguments.
export LANG=C.UTF-8
xvfb_pid=""
keepalive_pid=""
stop() {
  if [[ -n $keepalive_pid ]]; then kill "$keepalive_pid" 2>/dev/null || true; fi
  # This prefix's server only: other builds' prefixes have their own.
  wineserver -k 2>/dev/null || true
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap stop EXIT

if [[ -z ${DISPLAY:-} ]]; then
  # Large enough that Wine shrinks no window.
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    sleep 0.1
  done
  [[ -s $display_file ]] || { say "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(head -n 1 "$display_file")"
  rm -f "$display_file"
fi

# A persistent server first, so that the set-up and every test share it;
# one this prefix kept from an earlier run is ended first.
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  say "making the Wine prefix $WINEPREFIX"
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  winecfg -v win10 >/dev/null 2>&1
  # Unmanaged windows: shown windows would otherwise wait for a window manager.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  # A crashing program ends with its exit code instead of a dialog nobody closes.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # Wine has none of Windows' fonts: the ones Windows programs ask for by
  # name are DejaVu's here (Windows' own UI font, and its console font).
  for font in "Segoe UI" "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Arial"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "DejaVu Sans" /f >/dev/null 2>&1
  done
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Consolas /d "DejaVu Sans Mono" /f >/dev/null 2>&1
  wineboot -u >/dev/null 2>&1 || true
fi
# Wine's helper processes start with the first program and would otherwise
# hold the output pipe of whichever test started them.
wine "$build/bin/win32_client_wine_keepalive.exe" >/dev/null 2>&1 &
keepalive_pid=$!
wine reg query 'HKCU\Software\Wine\X11 Driver' /v Managed >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure
