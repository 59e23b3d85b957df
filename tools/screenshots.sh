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
# Chromium's sandbox refuses to start for root: run by root (containers, CI), the client's browser goes without.
if ((EUID == 0)); then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

source "$root/tools/screenshots/client-driver.sh"
driver_use_work_folder

shot() {
    driver_shot "$out/$1.png"
    echo "wrote $out/$1.png"
}

# A fresh login screen with the demo centre's settings, after discovery.
start_logged_out() {
    driver_start_client "$bin/orvanta" "${settings[@]}"
    sleep 1.5
}

# The colour (#RRGGBB) of one pixel of a PNG.
png_pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p' | head -n1
}

# Whether a picture of the window shows the dashboard starting: its title bar,
# the shell's dark background in the body (not the browser's page), and
# something light turning in the middle of it, the progress indicator.
png_shows_dashboard_progress() {
    local brightest
    [[ "$(png_pixel "$1" 4 4)" == "$DRIVER_TITLE_BAR_COLOUR" && "$(png_pixel "$1" 120 400)" == "#0F0E17" ]] || return 1
    brightest=$(convert "$1" -crop 64x64+608+352 +repage -format '%[fx:maxima]' info: 2>/dev/null)
    awk -v value="${brightest:-0}" 'BEGIN { exit !(value > 0.3) }'
}

# Whether the dashboard is past its start: the body no longer dark.
png_shows_dashboard_started() {
    [[ "$(png_pixel "$1" 4 4)" == "$DRIVER_TITLE_BAR_COLOUR" && "$(png_pixel "$1" 120 400)" != "#0F0E17" ]]
}

# Runs the client at a twentieth of its speed, as on a very slow PC, until
# end_slow_client: stopped for 190 ms in every 200 ms. Screenshots still see
# what it last drew.
start_slow_client() {
    (
        trap 'kill -CONT "$CLIENT_PID" 2>/dev/null; exit 0' TERM
        while kill -STOP "$CLIENT_PID" 2>/dev/null; do
            sleep 0.19
            kill -CONT "$CLIENT_PID" 2>/dev/null || break
            sleep 0.01
        done
    ) &
    SLOWER_PID=$!
    DRIVER_PIDS+=("$SLOWER_PID")
}

end_slow_client() {
    driver_stop_pid "$SLOWER_PID"
    kill -CONT "$CLIENT_PID" 2>/dev/null || true
}

# Logs in on a slowed-down client and keeps the first picture that shows the
# dashboard's progress indicator as NAME. False when the dashboard got past
# its start before a picture caught it.
shoot_dashboard_progress() {
    local frame="$work/frame.png" deadline=$((SECONDS + 120)) caught=1
    start_logged_out
    driver_log_in demo1 demo-pass-1
    start_slow_client
    while ((SECONDS < deadline)); do
        driver_shot "$frame"
        if png_shows_dashboard_progress "$frame"; then
            cp "$frame" "$out/$1.png"
            echo "wrote $out/$1.png"
            caught=0
            break
        fi
        png_shows_dashboard_started "$frame" && break
    done
    end_slow_client
    driver_stop_client
    return "$caught"
}

wait_for_dialog() {
    driver_wait_until 40 driver_screen_is dialog || echo "note: no dialog showed for $1" >&2
    sleep 0.5
}

# tree_with_getmac NAME SCRIPT: a copy of the runnable tree whose adapter
# listing program is the shell script SCRIPT (none when SCRIPT is empty);
# prints its folder.
tree_with_getmac() {
    local folder="$work/$1" entry
    mkdir -p "$folder"
    cp "$bin/orvanta" "$folder/"
    for entry in "$bin"/*.so* "$bin/data"; do
        ln -s "$entry" "$folder/"
    done
    if [[ -n $2 ]]; then
        printf '#!/bin/sh\n%s\n' "$2" >"$folder/getmac"
        chmod +x "$folder/getmac"
    fi
    echo "$folder"
}

# start_stand_in MODE [ARGUMENTS...]: the stand-in service; sets STAND_IN_PORT.
start_stand_in() {
    local port_file="$work/stand-in-$1.port"
    /usr/bin/python3 "$root/tools/screenshots/stand-in-service.py" "$1" "${@:2}" "$port_file" &
    DRIVER_PIDS+=($!)
    driver_wait_until 10 test -s "$port_file" || echo "note: the stand-in service did not start" >&2
    STAND_IN_PORT=$(cat "$port_file")
}

driver_start_display

# 1. Discovery still running: a copy of the tree whose getmac takes its time.
driver_start_client "$(tree_with_getmac slow-discovery "sleep 15; exec \"$bin/getmac\" \"\$@\"")/orvanta"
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
driver_log_in demo1 not-the-password
wait_for_dialog "a wrong password"
shot 06-error-wrong-password
driver_stop_client

# 7. An account bound to another PC: demo2 logs in once from another MAC.
curl -sS --cacert "$work/centre/cert.pem" -o /dev/null \
    -F user_id=demo2 -F password=demo-pass-2 -F mac_address=02-00-5E-00-53-99 \
    "https://$CENTRE_HOST/center/api/center_login_api.php"
start_logged_out
driver_log_in demo2 demo-pass-2
wait_for_dialog "an account bound elsewhere"
shot 07-error-mac-bound-elsewhere
driver_stop_client

# 8. and 9. A successful login: the dashboard starting, then its page;
# 10. logout gives a fresh login screen.
start_logged_out
driver_log_in demo1 demo-pass-1
driver_wait_until 40 driver_screen_is dashboard || echo "note: no dashboard showed" >&2
shot 08-dashboard-starting
driver_wait_until 40 grep -q 'GET /center/dashboard.php' "$CENTRE_LOG" ||
    echo "note: the dashboard page was never requested" >&2
sleep 3
shot 09-dashboard-page
driver_click_logout
driver_wait_until 20 driver_screen_is login || echo "note: logout did not return to the login screen" >&2
sleep 1.5
shot 10-after-logout

# 11. The centre stopped.
driver_stop_centre
driver_log_in demo1 demo-pass-1
wait_for_dialog "a stopped centre"
shot 11-error-centre-stopped
driver_stop_client

# The demo centre again, on a new port with the same certificate.
driver_start_centre "$bin/orvanta-demo-centre" "$work/centre"
mapfile -t settings < <(driver_centre_settings)

# 12. The dashboard starting: its progress indicator shows until the browser
# holds the session cookie. That takes a fraction of a second here, less than
# the indicator needs to fade in, so the client runs slowed down from the
# login on; a few tries, as a picture may still miss the moment.
for attempt in 1 2 3 4; do
    shoot_dashboard_progress 12-dashboard-progress && break
    ((attempt < 4)) || echo "note: no picture caught the dashboard's progress indicator" >&2
done

# 13. The dashboard's start failing: without the web engine's resources the
# browser cannot run, and the body says so in place of the page. No page is
# asked for.
requests_before=$(grep -c 'GET /center/dashboard.php' "$CENTRE_LOG" || true)
driver_start_client "$bin/orvanta" "${settings[@]}" QTWEBENGINE_RESOURCES_PATH="$work/no-web-engine-resources"
sleep 1.5
driver_log_in demo1 demo-pass-1
driver_wait_until 40 driver_screen_is dashboard || echo "note: no dashboard showed" >&2
sleep 1
shot 13-dashboard-error-no-browser
requests_after=$(grep -c 'GET /center/dashboard.php' "$CENTRE_LOG" || true)
((requests_after == requests_before)) || echo "note: the dashboard page was asked for without a browser" >&2
driver_stop_client

# 14. The keyboard on LOGIN, with its focus ring; 15. "MAC Copied", the copy
# button pressed from the keyboard.
start_logged_out
driver_key Tab Tab Tab Tab
sleep 0.5
shot 14-login-keyboard-focus
driver_key shift+Tab Return
sleep 0.5
shot 15-mac-copied
driver_stop_client

# 16. A login running: the service takes the connection and never answers.
start_stand_in stall
driver_start_client "$bin/orvanta" ORVANTA_SERVICE_HOST="127.0.0.1:$STAND_IN_PORT" \
    ORVANTA_FALLBACK_HOSTS="example.org,www.example.org,127.0.0.1"
sleep 1.5
driver_log_in demo1 demo-pass-1
sleep 1
shot 16-login-running
driver_stop_client

# 17.-19. A long HTML error page from a gateway in front of the service, in
# the dialog of a wide, a narrow and a low window. The stand-in has the
# centre's certificate, which the client's settings pin.
start_stand_in error-page "$work/centre/cert.pem" "$work/centre/key.pem"
driver_start_client "$bin/orvanta" "${settings[@]}" ORVANTA_SERVICE_HOST="$CENTRE_NAME:$STAND_IN_PORT"
sleep 1.5
driver_log_in demo1 demo-pass-1
wait_for_dialog "an HTML error page"
shot 17-error-html-page
xdotool windowsize --sync "$CLIENT_WINDOW" 400 720 || true
sleep 1
shot 18-error-html-page-narrow
xdotool windowsize --sync "$CLIENT_WINDOW" 1280 420 || true
sleep 1
shot 19-error-html-page-low
driver_stop_client

# 20. Discovery found no adapter; 21. the listing program is missing.
driver_start_client "$(tree_with_getmac no-adapter "exit 0")/orvanta"
sleep 1.5
shot 20-login-mac-not-found
driver_stop_client
driver_start_client "$(tree_with_getmac no-listing-program "")/orvanta"
sleep 1.5
shot 21-login-mac-error
driver_stop_client
