#!/usr/bin/env bash
# Runs the built client against the local demo centre:
#
#   bash tools/run-demo.sh [bin folder]     (default build/main/bin)
#
# It starts the demo centre (state kept in demo-centre-state/ in the build
# folder), then orvanta with the settings that point at it: the centre's host
# is one of the fallback hosts and its self-signed certificate's fingerprint is
# pinned, so the client reaches it through its real fallback path.
# With a display, the client is the user's; the centre stops when it closes.
# Without one, a scripted run on a virtual display logs in as a demo moderator
# and says where it wrote a screenshot of each step. Either way the client's
# support log goes to demo-state/ in the build folder, not the user's own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANTA_BUILD_DIR:-$root/build}"
bin=$(cd "${1:-$build/main/bin}" && pwd)
state="$(dirname "$bin")/demo-centre-state"
mkdir -p "$state"
XDG_STATE_HOME="$(dirname "$bin")/demo-state"
export XDG_STATE_HOME
echo "the client's support log: $XDG_STATE_HOME/orvanta/orvanta.log"
# Chromium's sandbox refuses to start for root: run by root (containers, CI), the demo turns it off, and says so.
if ((EUID == 0)); then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    echo "running as root: the dashboard's browser runs without its sandbox (QTWEBENGINE_DISABLE_SANDBOX=1)"
fi

DRIVER_LOGS=$(mktemp -d)
source "$root/tools/screenshots/client-driver.sh"
trap 'driver_stop_all' EXIT

driver_start_centre "$bin/orvanta-demo-centre" "$state"
mapfile -t settings < <(driver_centre_settings)
echo "demo centre at https://$CENTRE_HOST (certificate sha256 $CENTRE_SHA256)"
echo "demo moderators: demo1 / demo-pass-1, demo2 / demo-pass-2, demo3 / demo-pass-3"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    (cd "$bin" && env "${settings[@]}" ./orvanta) || true
    exit 0
fi

shots="$(dirname "$bin")/demo-screenshots"
mkdir -p "$shots"
step() {
    driver_shot "$shots/$1.png"
    echo "step $1: screenshot $shots/$1.png"
}
echo "no display: a scripted run on a virtual display"
driver_start_display
driver_start_client "$bin/orvanta" "${settings[@]}"
sleep 1.5
step 1-login-screen
driver_type demo1
driver_key Tab
driver_type demo-pass-1
step 2-credentials-typed
driver_key Return
if driver_wait_until 40 driver_screen_is dashboard; then
    step 3-dashboard-opening
    driver_wait_until 30 grep -q 'GET /center/dashboard.php' "$CENTRE_LOG" || true
    sleep 3
    step 4-dashboard
else
    step 3-login-failed
fi
echo "client output:"
sed 's/^/  /' "$CLIENT_OUT"
echo "demo centre log:"
sed 's/^/  /' "$CENTRE_LOG"
