#!/usr/bin/env bash
# Writes a PNG of each state of the client, as a moderator meets it, into a
# folder (default: screenshots/ in the build folder). It runs the built client
# on a virtual display of its own, against the local demo centre:
#
#   bash tools/screenshots.sh [folder]
#
# ORVANTA_BIN_DIR names the runnable tree (default build/main/bin).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANTA_BUILD_DIR:-$root/build}"
bin="${ORVANTA_BIN_DIR:-$build/main/bin}"
bin=$(cd "$bin" && pwd)
out="${1:-$(dirname "$bin")/screenshots}"
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
DRIVER_LOGS="$work/logs"
mkdir -p "$DRIVER_LOGS"
source "$root/tools/screenshots/client-driver.sh"
trap 'driver_stop_all; rm -rf "$work"' EXIT

shot() {
    driver_shot "$out/$1.png"
    echo "wrote $out/$1.png"
}

# A fresh login screen with the demo centre's settings, after discovery.
start_logged_out() {
    driver_start_client "$bin/orvanta" "${settings[@]}"
    sleep 1.5
}

# Types the credentials into a fresh login screen and presses Enter in the
# password field.
log_in() {
    driver_type "$1"
    driver_key Tab
    driver_type "$2"
    driver_key Return
}

wait_for_dialog() {
    driver_wait_until 40 driver_screen_is dialog || echo "note: no dialog showed for $1" >&2
    sleep 0.5
}

driver_start_display

# 1. Discovery still running: a copy of the tree whose getmac takes its time.
slow="$work/slow-discovery"
mkdir -p "$slow"
cp "$bin/orvanta" "$slow/"
for entry in "$bin"/*.so* "$bin/data"; do
    ln -s "$entry" "$slow/"
done
printf '#!/bin/sh\nsleep 15\nexec "%s" "$@"\n' "$bin/getmac" >"$slow/getmac"
chmod +x "$slow/getmac"
driver_start_client "$slow/orvanta"
sleep 1
shot 01-login-fetching-mac
driver_stop_client

# The demo centre, reached through the client's pinned fallback.
driver_start_centre "$bin/orvanta-demo-centre" "$work/centre"
mapfile -t settings < <(driver_centre_settings)

# 2. The address found; 3. LOGIN with empty fields; 4. a narrow window;
# 5. a low window, which scrolls.
start_logged_out
shot 02-login-with-address
driver_key Tab Return
wait_for_dialog "empty fields"
shot 03-error-empty-fields
driver_dialog_ok
sleep 0.5
xdotool windowsize --sync "$CLIENT_WINDOW" 400 720 || true
sleep 1
shot 04-narrow-window
xdotool windowsize --sync "$CLIENT_WINDOW" 1280 420 || true
sleep 1
shot 05-low-window-scrolls
driver_stop_client

# 6. A wrong password.
start_logged_out
log_in demo1 not-the-password
wait_for_dialog "a wrong password"
shot 06-error-wrong-password
driver_stop_client

# 7. An account bound to another PC: demo2 logs in once from another MAC.
curl -sS --cacert "$work/centre/cert.pem" -o /dev/null \
    -F user_id=demo2 -F password=demo-pass-2 -F mac_address=02-00-5E-00-53-99 \
    "https://$CENTRE_HOST/center/api/center_login_api.php"
start_logged_out
log_in demo2 demo-pass-2
wait_for_dialog "an account bound elsewhere"
shot 07-error-mac-bound-elsewhere
driver_stop_client

# 8. and 9. A successful login: the dashboard starting, then its page;
# 10. logout gives a fresh login screen.
start_logged_out
log_in demo1 demo-pass-1
driver_wait_until 40 driver_screen_is dashboard || echo "note: no dashboard showed" >&2
shot 08-dashboard-starting
driver_wait_until 40 grep -q 'GET /center/dashboard.php' "$CENTRE_LOG" ||
    echo "note: the dashboard page was never requested" >&2
sleep 3
shot 09-dashboard-page
width=$(xdotool getwindowgeometry "$CLIENT_VIEW" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
driver_click $((width - 28)) 24
driver_wait_until 20 driver_screen_is login || echo "note: logout did not return to the login screen" >&2
sleep 1.5
shot 10-after-logout

# 11. The centre stopped.
driver_stop_centre
log_in demo1 demo-pass-1
wait_for_dialog "a stopped centre"
shot 11-error-centre-stopped
driver_stop_client
