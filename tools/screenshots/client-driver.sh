# Drives the real client from outside, as a moderator would: a virtual display
# of its own, the demo centre, orvanta, keys typed with xdotool, screenshots.
# Sourced by tools/screenshots.sh, tools/run-demo.sh and the end-to-end tests.
# Every wait polls with a deadline; everything started here is stopped by
# driver_stop_all (install it as an EXIT trap). The client inherits the
# caller's environment: a caller running as root decides whether the
# browser goes without its sandbox (QTWEBENGINE_DISABLE_SANDBOX).

DRIVER_PIDS=()
# The logs go to $DRIVER_LOGS: set it before starting anything, or call
# driver_use_work_folder.
DRIVER_LOGS="${DRIVER_LOGS:-}"

# driver_use_work_folder: makes $work, a scratch folder of the caller's with
# the driver's logs in it, and the clients' state folder (their support log);
# at exit everything started here is stopped and the folder removed.
driver_use_work_folder() {
    work=$(mktemp -d)
    DRIVER_LOGS="$work/logs"
    mkdir -p "$DRIVER_LOGS"
    export XDG_STATE_HOME="$work/state"
    trap 'driver_stop_all; rm -rf "$work"' EXIT
}

driver_fail() {
    echo "driver: $*" >&2
    return 1
}

# driver_wait_until SECONDS COMMAND...: polls COMMAND every 0.2 s.
driver_wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

driver_stop_pid() {
    local pid=$1
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    driver_wait_until 5 bash -c "! kill -0 $pid 2>/dev/null" || kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

driver_stop_all() {
    local i
    for ((i = ${#DRIVER_PIDS[@]} - 1; i >= 0; i--)); do
        driver_stop_pid "${DRIVER_PIDS[i]}"
    done
    DRIVER_PIDS=()
}

# A private X display; exports DISPLAY.
driver_start_display() {
    local numberfile="$DRIVER_LOGS/display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$numberfile" >"$DRIVER_LOGS/xvfb.log" 2>&1 &
    DRIVER_PIDS+=($!)
    driver_wait_until 10 test -s "$numberfile" || driver_fail "Xvfb did not start" || return 1
    export DISPLAY=":$(head -n1 "$numberfile")"
    unset WAYLAND_DISPLAY
}

# driver_start_centre PROGRAM STATE_DIR [PORT [OPTION...]]: sets CENTRE_PID,
# CENTRE_LOG, CENTRE_HOST (host:port), CENTRE_NAME (host alone),
# CENTRE_SHA256. Without a port (or with 0) it takes a free one; the options
# go to the centre as they are (--page FILE or --hold-dashboard, say).
driver_start_centre() {
    CENTRE_LOG="$DRIVER_LOGS/centre.log"
    # Emptied here, not only by the background start: a centre started before
    # would otherwise pass for this one until that start has run.
    : >"$CENTRE_LOG"
    "$1" --state "$2" --port "${3:-0}" "${@:4}" >"$CENTRE_LOG" 2>&1 &
    CENTRE_PID=$!
    DRIVER_PIDS+=("$CENTRE_PID")
    driver_wait_until 15 grep -q '^sha256 ' "$CENTRE_LOG" || driver_fail "the demo centre did not start" || return 1
    local address
    address=$(grep -m1 '^https://' "$CENTRE_LOG")
    CENTRE_HOST=${address#https://}
    CENTRE_NAME=${CENTRE_HOST%:*}
    CENTRE_SHA256=$(grep -m1 '^sha256 ' "$CENTRE_LOG" | cut -d' ' -f2)
}

driver_stop_centre() {
    driver_stop_pid "$CENTRE_PID"
}

# The settings that point the client at the centre. The centre's certificate
# is self-signed, so the client reaches it only through its pinned fallback.
driver_centre_settings() {
    echo "ORVANTA_SERVICE_HOST=$CENTRE_HOST"
    echo "ORVANTA_FALLBACK_HOSTS=example.org,www.example.org,$CENTRE_NAME"
    echo "ORVANTA_PINNED_SHA256=$CENTRE_SHA256"
}

driver_visible_windows() {
    xdotool search --onlyvisible --name '^orvanta$' 2>/dev/null
}

# driver_start_client PROGRAM [NAME=VALUE...]: starts orvanta and waits until
# its window shows. Sets CLIENT_PID, CLIENT_OUT, CLIENT_ERR, CLIENT_WINDOW
# (the top-level window) and CLIENT_VIEW (the engine's view, which takes the
# keyboard: on X11 the top-level window itself), and CLIENT_LOG, where the
# client keeps its support log.
driver_start_client() {
    local program=$1
    shift
    CLIENT_OUT="$DRIVER_LOGS/client.out"
    CLIENT_ERR="$DRIVER_LOGS/client.err"
    CLIENT_LOG="${XDG_STATE_HOME:-$HOME/.local/state}/orvanta/orvanta.log"
    (cd "$(dirname "$program")" && exec env "$@" QT_QPA_PLATFORM=xcb "./$(basename "$program")") \
        >"$CLIENT_OUT" 2>"$CLIENT_ERR" &
    CLIENT_PID=$!
    DRIVER_PIDS+=("$CLIENT_PID")
    driver_find_client_windows
}

# driver_find_client_windows [SECONDS]: waits for the client's window and sets
# CLIENT_WINDOW and CLIENT_VIEW (again after the client restarted, say).
driver_find_client_windows() {
    driver_wait_until "${1:-60}" bash -c "[[ -n \$(xdotool search --onlyvisible --name '^orvanta$' 2>/dev/null) ]]" ||
        driver_fail "the client window did not show" || return 1
    local window
    CLIENT_WINDOW="" CLIENT_VIEW=""
    for window in $(driver_visible_windows); do
        if xwininfo -id "$window" -tree | grep -q 'Parent window id: .*(the root window)'; then
            CLIENT_WINDOW=$window
        fi
    done
    CLIENT_VIEW=$CLIENT_WINDOW
    [[ -n $CLIENT_WINDOW ]] || driver_fail "the client's window is no top-level window"
}

# driver_close_window: the window manager's close request (its close button,
# Alt+F4) to the client's window.
driver_close_window() {
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/close-window.py" "$CLIENT_WINDOW"
}

# driver_wait_for_client_end SECONDS: waits for the client to end; sets
# CLIENT_EXIT to its exit code, or "running" when it did not end in time.
driver_wait_for_client_end() {
    CLIENT_EXIT=running
    driver_wait_until "$1" bash -c "! kill -0 $CLIENT_PID 2>/dev/null" || return 0
    wait "$CLIENT_PID"
    CLIENT_EXIT=$?
}

driver_stop_client() {
    driver_stop_pid "$CLIENT_PID"
}

# Keyboard input goes to the engine's view, as after a click into the window.
driver_focus() {
    xdotool windowfocus --sync "$CLIENT_VIEW"
}

driver_type() {
    driver_focus
    xdotool type --delay 15 -- "$1"
}

driver_key() {
    driver_focus
    xdotool key --delay 30 "$@"
}

# driver_log_in USER PASSWORD: types the credentials into a fresh login
# screen and presses Enter in the password field.
driver_log_in() {
    driver_type "$1"
    driver_key Tab
    driver_type "$2"
    driver_key Return
}

# driver_click X Y: a click at a point of the window, in window pixels.
driver_click() {
    xdotool mousemove --window "$CLIENT_VIEW" --sync "$1" "$2" click 1
}

driver_shot() {
    import -window "$CLIENT_WINDOW" "$1"
}

# The colour (#RRGGBB) of one pixel of the window as shown now.
driver_pixel() {
    import -window "$CLIENT_WINDOW" -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p' | head -n1
}

# The dashboard's title bar: its colour and height, in window pixels.
DRIVER_TITLE_BAR_COLOUR="#1D1C27"
DRIVER_TITLE_BAR_HEIGHT=64

# What the screen shows, told from the colour of the window's top-left
# corner: the login screen's page background, the dashboard's title bar, or
# anything else over the login screen, which is the modal dialog's scrim.
driver_screen() {
    local corner
    corner=$(driver_pixel 4 4)
    case "$corner" in
        "#0F0E17") echo login ;;
        "$DRIVER_TITLE_BAR_COLOUR") echo dashboard ;;
        "") echo none ;;
        *) echo dialog ;;
    esac
}

driver_screen_is() {
    [[ "$(driver_screen)" == "$1" ]]
}

# A click on the log-out button, the last one in the dashboard's title bar.
driver_click_logout() {
    local width
    width=$(xdotool getwindowgeometry "$CLIENT_VIEW" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    driver_click $((width - 28)) $((DRIVER_TITLE_BAR_HEIGHT / 2))
}

# The notice over the dashboard's page shows: its red bar right under the
# title bar.
DRIVER_NOTICE_COLOUR="#8C1D18"
driver_notice_shows() {
    [[ "$(driver_pixel 4 $((DRIVER_TITLE_BAR_HEIGHT + 4)))" == "$DRIVER_NOTICE_COLOUR" ]]
}
driver_notice_gone() {
    ! driver_notice_shows
}

# A click into the dashboard's page, well below the title bar and any notice.
driver_click_page() {
    driver_click 300 400
}

# A click on the reload button, just before the log-out button.
driver_click_reload() {
    local width
    width=$(xdotool getwindowgeometry "$CLIENT_VIEW" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    driver_click $((width - 76)) $((DRIVER_TITLE_BAR_HEIGHT / 2))
}

# driver_renderer_pid: the page's render process of the running client, as
# its support log names it; fails when that process is not running.
driver_renderer_pid() {
    local pid
    pid=$(sed -n 's/.* orvanta.webview: the page runs in process \([0-9]*\)$/\1/p' "$CLIENT_LOG" 2>/dev/null | tail -n1)
    [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
}

# Closes the "Failed" dialog from the keyboard; where its "OK" button sits
# depends on the message's length, Escape does not.
driver_dialog_ok() {
    driver_key Escape
}
