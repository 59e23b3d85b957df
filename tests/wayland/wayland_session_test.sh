#!/usr/bin/env bash
# One case of the client as a native Wayland client in a Wayland session:
#   wayland_session_test.sh BIN_FOLDER CASE
# The session is sway's headless back end, run by an ordinary user (sway
# refuses root; run by root, the test uses the user "orvanta-test" and makes
# it when missing). Qt chooses the platform: QT_QPA_PLATFORM and DISPLAY are
# unset. Keys are typed with wtype, the clipboard is read with wl-paste and
# the screen taken with grim, all from the compositor's side.
set -uo pipefail
bin=$(cd "$1" && pwd)
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

source "$root/tools/screenshots/client-driver.sh"
driver_use_work_folder
source "$root/tests/support/checks.sh"

# The colours the screens are told apart by (see client-driver.sh).
LOGIN_BACKGROUND="#0F0E17"
TITLE_BAR="$DRIVER_TITLE_BAR_COLOUR"

# --- the session's user --------------------------------------------------------
if ((EUID == 0)); then
    user=orvanta-test
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" ||
        { echo "FAILED: cannot make the test user $user"; exit 1; }
    as_user=(setpriv --reuid="$user" --regid="$user" --init-groups)
else
    user=$(id -un)
    as_user=()
fi
# The user reaches the work folder (but not the centre's key in it) and
# owns its home and runtime folders.
chmod 711 "$work"
home="$work/home"
runtime="$work/runtime"
mkdir -p "$home" "$runtime"
chmod 700 "$runtime"
chown "$user:" "$home" "$runtime"
# A build tree of root's under a private folder (/root, say): the user may
# pass through each folder on the way (search only, no listing).
if ((EUID == 0)) && ! "${as_user[@]}" test -x "$bin/orvanta"; then
    folder=""
    IFS=/ read -ra parts <<<"${bin#/}"
    for part in "${parts[@]}"; do
        folder="$folder/$part"
        if [[ $(stat -c %A "$folder") != *[xt] ]]; then
            echo "note: o+x on $folder, so that $user reaches the build tree"
            chmod o+x "$folder"
        fi
    done
fi
if ! "${as_user[@]}" test -x "$bin/orvanta" -a -r "$bin/data/app.so"; then
    echo "FAILED: the user $user cannot run $bin/orvanta; every folder on the way needs o+x:"
    namei -l "$bin/data/app.so"
    exit 1
fi

# as_session NAME=VALUE... PROGRAM...: runs PROGRAM as the session's user with
# a clean environment: what a desktop session hands its programs.
as_session() {
    "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 "$@"
}

# --- the compositor ------------------------------------------------------------
# start_compositor [SCALE]: sets WAYLAND_SOCKET_NAME, SWAY_PID, SWAYSOCK.
start_compositor() {
    local scale=${1:-1}
    cat >"$work/sway.conf" <<CONFIG
output HEADLESS-1 resolution 1600x1000 scale $scale bg #336699 solid_color
default_border none
# Key repeat happens in the client: on a loaded machine a release read late
# would type a key twice.
input * repeat_rate 0
CONFIG
    chmod 644 "$work/sway.conf"
    # exec: the process id is sway's own, so stopping it stops sway.
    (exec "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway --config "$work/sway.conf") >"$DRIVER_LOGS/sway.log" 2>&1 &
    SWAY_PID=$!
    DRIVER_PIDS+=("$SWAY_PID")
    driver_wait_until 15 compgen -G "$runtime/sway-ipc.*.sock" >/dev/null ||
        { echo "FAILED: sway did not start"; cat "$DRIVER_LOGS/sway.log"; exit 1; }
    SWAYSOCK=$(compgen -G "$runtime/sway-ipc.*.sock" | head -n1)
    WAYLAND_SOCKET_NAME=$(basename "$(compgen -G "$runtime/wayland-[0-9]" | head -n1)")
}

sway_msg() {
    as_session SWAYSOCK="$SWAYSOCK" swaymsg "$@"
}

# The client's windows in the compositor: one line "app_id|title|WxH|focused"
# per window.
client_windows() {
    sway_msg -r -t get_tree | /usr/bin/python3 -c '
import json, sys
def walk(node):
    if node.get("app_id") == "org.orvanta.Client" or node.get("pid") == int(sys.argv[1] or 0):
        rect = node["rect"]
        print("%s|%s|%dx%d|%s" % (node.get("app_id"), node.get("name"), rect["width"], rect["height"], node.get("focused")))
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        walk(child)
walk(json.load(sys.stdin))' "${CLIENT_PID:-0}"
}

window_count_is() {
    [[ $(client_windows | grep -c .) == "$1" ]]
}

# --- the client ----------------------------------------------------------------
# start_client: starts orvanta in the session; sets
# CLIENT_PID, CLIENT_OUT, CLIENT_ERR (named after $CLIENT_LOG_NAME, "client"
# unless set).
start_client() {
    CLIENT_OUT="$DRIVER_LOGS/${CLIENT_LOG_NAME:-client}.out"
    CLIENT_ERR="$DRIVER_LOGS/${CLIENT_LOG_NAME:-client}.err"
    (cd "$work" && exec "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" \
        LANG=C.UTF-8 WAYLAND_DISPLAY="${WAYLAND_SOCKET_NAME:-wayland-absent}" "${settings[@]}" \
        "${CLIENT_PROGRAM:-$bin/orvanta}") >"$CLIENT_OUT" 2>"$CLIENT_ERR" &
    CLIENT_PID=$!
    DRIVER_PIDS+=("$CLIENT_PID")
}

start_client_and_wait_for_window() {
    start_client
    driver_wait_until 40 window_count_is 1 || {
        echo "FAILED: no window of the client appeared in the compositor"
        show_logs
        exit 1
    }
}

# wait_for_client_end SECONDS: waits for the client to end; sets CLIENT_EXIT
# to its exit code, or "running" when it did not end in time.
wait_for_client_end() {
    CLIENT_EXIT=running
    driver_wait_until "$1" bash -c "! kill -0 $CLIENT_PID 2>/dev/null" || return 0
    wait "$CLIENT_PID"
    CLIENT_EXIT=$?
}

type_keys() {
    # The first key after wtype hands over its keymap would be lost.
    as_session WAYLAND_DISPLAY="$WAYLAND_SOCKET_NAME" wtype -s 150 -d 15 "$@"
}

# --- what the screen shows ------------------------------------------------------
shot() {
    as_session WAYLAND_DISPLAY="$WAYLAND_SOCKET_NAME" grim - >"$1"
}

# pixel FILE X Y: the colour (#RRGGBB) of one pixel of a screenshot.
pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p' | head -n1
}

# What the compositor shows, told from the top-left corner of the output,
# where the client's window sits (sway tiles it over the whole output).
screen() {
    local file="$work/now.png" corner
    shot "$file" || { echo none; return; }
    corner=$(pixel "$file" 4 4)
    case "$corner" in
        "$LOGIN_BACKGROUND") echo login ;;
        "$TITLE_BAR") echo dashboard ;;
        "#336699") echo background ;;
        "") echo none ;;
        *) echo dialog ;;
    esac
}

screen_is() {
    [[ "$(screen)" == "$1" ]]
}

# The login screen, seen: its background all round and light text and
# controls in the middle.
login_screen_shows() {
    local file=$1 width height brightest
    read -r width height < <(identify -format '%w %h' "$file")
    [[ $(pixel "$file" 4 4) == "$LOGIN_BACKGROUND" &&
        $(pixel "$file" $((width - 5)) $((height - 5))) == "$LOGIN_BACKGROUND" ]] || return 1
    brightest=$(convert "$file" -crop "$((width / 2))x$((height / 2))+$((width / 4))+$((height / 4))" +repage \
        -format '%[fx:maxima]' info:)
    awk -v value="${brightest:-0}" 'BEGIN { exit !(value > 0.5) }'
}

# The output with no window on it: sway's background colour.
bare_output_in() {
    [[ $(pixel "$1" 4 4) == "#336699" && $(pixel "$1" 800 500) == "#336699" ]]
}

bare_output_shows() {
    shot "$work/bare.png" && bare_output_in "$work/bare.png"
}

x11_window_shows() {
    [[ -n $(xdotool search --onlyvisible --name '^orvanta$' 2>/dev/null) ]]
}

login_screen_shot() {
    shot "$1" && login_screen_shows "$1"
}

one_window_named_as_the_entry() {
    [[ "$(client_windows)" == "org.orvanta.Client|orvanta|"* ]]
}

# The Wayland clipboard holds an adapter address as the MAC panel shows it.
clipboard_holds_an_address() {
    as_session WAYLAND_DISPLAY="$WAYLAND_SOCKET_NAME" wl-paste --no-newline 2>/dev/null |
        grep -qxE '([0-9A-F]{2}-){5}[0-9A-F]{2}'
}

# window_covers_output SCALE: sway tiles the one window over the whole
# 1600 x 1000 output, which is 1600/SCALE x 1000/SCALE logical pixels.
window_covers_output() {
    local size
    size=$(client_windows | cut -d'|' -f3)
    [[ $size == "$(awk -v s="$1" 'BEGIN { printf "%dx%d", 1600 / s, 1000 / s }')" ]]
}

show_logs() {
    for log in "$DRIVER_LOGS/sway.log" "${CENTRE_LOG:-}" "${CLIENT_OUT:-}" "${CLIENT_ERR:-}"; do
        [[ -n $log && -f $log ]] || continue
        echo "--- $(basename "$log")"
        tail -n 40 "$log"
    done
}

finish() {
    # Screenshots stay where a developer can look at them.
    if [[ -n ${ORVANTA_WAYLAND_SHOTS:-} ]]; then
        mkdir -p "$ORVANTA_WAYLAND_SHOTS" && cp "$work"/*.png "$ORVANTA_WAYLAND_SHOTS/" 2>/dev/null
    fi
    if ((failures > 0)); then
        show_logs
        exit 1
    fi
    exit 0
}

settings=()
# start_centre [OPTION...]: the options go to the centre (--page FILE, say).
start_centre() {
    driver_start_centre "$bin/orvanta-demo-centre" "$work/centre" 0 "$@" || exit 1
    # Added to what is set already (the sandbox's variable, below).
    mapfile -t -O "${#settings[@]}" settings < <(driver_centre_settings)
}

# start_accessibility_bus: a session bus of the user's with at-spi2-core's
# accessibility bus on it, switched on as a desktop does when a screen reader
# starts; sets SESSION_BUS, which the client and the reader are given.
start_accessibility_bus() {
    SESSION_BUS="unix:path=$runtime/session-bus"
    (exec "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" \
        dbus-daemon --session --nofork --address="$SESSION_BUS") >"$DRIVER_LOGS/session-bus.log" 2>&1 &
    DRIVER_PIDS+=($!)
    driver_wait_until 10 test -S "$runtime/session-bus" || { echo "FAILED: the session bus did not start"; exit 1; }
    (exec "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" \
        DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS" /usr/libexec/at-spi-bus-launcher --launch-immediately) \
        >"$DRIVER_LOGS/accessibility-bus.log" 2>&1 &
    DRIVER_PIDS+=($!)
    driver_wait_until 10 as_session DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS" dbus-send --session --print-reply \
        --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
        { echo "FAILED: the accessibility bus did not start"; exit 1; }
    as_session DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS" dbus-send --session --print-reply --dest=org.a11y.Bus \
        /org/a11y/bus org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
        variant:boolean:true >/dev/null
}

# The browser's sandbox needs user namespaces; where the session's user may
# not make them (some containers), the test runs the browser without, as the
# X11 tests do for root.
if ! "${as_user[@]}" unshare --user true 2>/dev/null; then
    settings+=(QTWEBENGINE_DISABLE_SANDBOX=1)
fi

dashboard_requests_signed_in_are() {
    [[ $(grep -c '^GET /center/dashboard.php .*cookie=valid user="demo1"' "$CENTRE_LOG") == "$1" ]]
}

log_in_to_dashboard() {
    # Discovery ends quickly; LOGIN before it would be refused.
    sleep 1.5
    type_keys demo1 -k Tab demo-pass-1 -k Return
    check "the dashboard replaces the login screen" driver_wait_until 40 screen_is dashboard
    check "the dashboard page is requested with the session cookie" driver_wait_until 40 \
        bash -c "grep -m1 '^GET /center/dashboard.php' '$CENTRE_LOG' | grep -q 'cookie=valid user=\"demo1\"'"
}

case "$case_name" in
    login_to_dashboard)
        start_centre
        start_compositor 1
        start_client_and_wait_for_window
        check "one window, with the desktop entry's id and the title" one_window_named_as_the_entry
        check "the login screen shows" driver_wait_until 20 login_screen_shot "$work/login.png"
        # The MAC panel's copy button, from the keyboard (user id, password,
        # its eye, copy), and the address is on the Wayland clipboard.
        sleep 1.5
        type_keys -k Tab -k Tab -k Tab -k Return
        check "the address is on the clipboard" driver_wait_until 10 clipboard_holds_an_address
        shot "$work/mac-copied.png"
        type_keys -M shift -k Tab -m shift -M shift -k Tab -m shift -M shift -k Tab -m shift
        log_in_to_dashboard
        shot "$work/dashboard.png"
        check "STATUS line" grep -qx 'STATUS: 200' "$CLIENT_OUT"
        # The title bar's buttons from the keyboard: the focus starts on
        # reload; then log out.
        sleep 1
        type_keys -k Return
        check "reload asks for the page again, signed in" driver_wait_until 20 dashboard_requests_signed_in_are 2
        type_keys -k Tab -k Return
        check "log out shows a login screen" driver_wait_until 20 screen_is login
        check "the client still runs" kill -0 "$CLIENT_PID"
        ;;
    first_frame)
        # Screenshots taken as fast as grim goes while the client starts: each
        # shows the bare output or the whole login screen, never an empty or
        # half-drawn window in between.
        start_compositor 1
        mkdir -p "$work/start"
        check "the compositor shows its background" driver_wait_until 10 bare_output_shows
        start_client
        for ((i = 0; i < 200; i++)); do
            shot "$work/start/$(printf %03d "$i").png"
            login_screen_shows "$work/start/$(printf %03d "$i").png" && break
        done
        seen_before=0 stray=""
        for file in "$work"/start/*.png; do
            if login_screen_shows "$file"; then
                break
            elif bare_output_in "$file"; then
                seen_before=$((seen_before + 1))
            else
                stray=$file
                cp "$file" "$work/stray-first-frame.png"
                break
            fi
        done
        check "the login screen showed" login_screen_shows "$(ls "$work"/start/*.png | tail -n1)"
        check "nothing but the bare output before it ($seen_before shots)${stray:+; not $stray}" test -z "$stray"
        # Closing the window, as the compositor's close does, ends the client.
        sway_msg '[app_id="org.orvanta.Client"] kill' >/dev/null
        wait_for_client_end 20
        check "closing the window ends the client with code 0" test "$CLIENT_EXIT" = 0
        ;;
    wrong_password)
        # The "Failed" dialog over the login screen, and the keyboard's way out.
        start_centre
        start_compositor 1
        start_client_and_wait_for_window
        sleep 1.5
        type_keys demo1 -k Tab not-the-password -k Return
        check "the \"Failed\" dialog opens" driver_wait_until 40 screen_is dialog
        shot "$work/failed-dialog.png"
        check "the centre refused the password" grep -q 'user="demo1" refused: wrong user id or password' "$CENTRE_LOG"
        type_keys -k Escape
        check "closing the dialog returns to the login screen" driver_wait_until 10 screen_is login
        check "no dashboard page was asked for" bash -c "! grep -q '^GET /center/dashboard.php' '$CENTRE_LOG'"
        ;;
    close_in_each_state)
        # The compositor's close request ends the client with code 0 whatever
        # it shows: the "Failed" dialog, a login that waits for its answer,
        # the dashboard.
        start_centre
        start_compositor 1
        close_client() {
            sway_msg '[app_id="org.orvanta.Client"] kill' >/dev/null
            wait_for_client_end 20
            check "closing the window $1 ends the client with code 0" test "$CLIENT_EXIT" = 0
            check "nothing about the page item on standard error" bash -c "! grep -q 'Cannot find member' '$CLIENT_ERR'"
        }
        CLIENT_LOG_NAME=dialog start_client_and_wait_for_window
        sleep 1.5
        type_keys demo1 -k Tab not-the-password -k Return
        check "the \"Failed\" dialog opens" driver_wait_until 40 screen_is dialog
        close_client "with the dialog open"
        CLIENT_LOG_NAME=login-running start_client_and_wait_for_window
        sleep 1.5
        # A centre that takes the connection and never answers it.
        kill -STOP "$CENTRE_PID"
        type_keys demo1 -k Tab demo-pass-1 -k Return
        sleep 2
        close_client "while a login waits"
        kill -CONT "$CENTRE_PID"
        CLIENT_LOG_NAME=dashboard start_client_and_wait_for_window
        log_in_to_dashboard
        sleep 2
        close_client "on the dashboard"
        ;;
    update_while_running)
        # An update put over the build the client runs from: on its empty
        # login screen it starts the new build in the same process, and as
        # a Wayland window (which the compositor places) it shows again.
        start_compositor 1
        tree="$work/installed"
        mkdir -p "$tree"
        cp -a "$bin/orvanta" "$bin/getmac" "$bin"/liborvanta_engine.so "$bin"/liborvanta_webview.so \
            "$bin"/liborvanta_webview_engine.so "$bin/data" "$tree/"
        chmod -R a+rX "$tree"
        CLIENT_PROGRAM="$tree/orvanta" start_client_and_wait_for_window
        check "the login screen shows" driver_wait_until 20 login_screen_shot "$work/before.png"
        log="$home/.local/state/orvanta/orvanta.log"
        for file in orvanta getmac liborvanta_engine.so liborvanta_webview.so liborvanta_webview_engine.so data/app.so; do
            cp -p "$bin/$file" "$tree/$file.new" && mv -f "$tree/$file.new" "$tree/$file"
        done
        check "the client starts the update" driver_wait_until 30 grep -q 'orvanta restarts into the update' "$log"
        check "in the same process" driver_wait_until 20 \
            bash -c "[[ \$(grep -c 'orvanta.process: orvanta [0-9.]* starts (process $CLIENT_PID,' '$log') == 2 ]]"
        check "its window shows again, with the desktop entry's id" driver_wait_until 40 one_window_named_as_the_entry
        check "with the login screen" driver_wait_until 20 login_screen_shot "$work/after.png"
        sway_msg '[app_id="org.orvanta.Client"] kill' >/dev/null
        wait_for_client_end 20
        check "closing the window ends the restarted client with code 0" test "$CLIENT_EXIT" = 0
        ;;
    scaled_1.5 | scaled_2)
        # The output scaled: the window still fills it with the login screen,
        # drawn at the output's resolution, and the dashboard opens in it.
        scale=${case_name#scaled_}
        start_centre
        start_compositor "$scale"
        start_client_and_wait_for_window
        check "the login screen shows" driver_wait_until 20 login_screen_shot "$work/login-$scale.png"
        check "the window covers the scaled output" window_covers_output "$scale"
        log_in_to_dashboard
        shot "$work/dashboard-$scale.png"
        ;;
    second_start)
        # A second start brings the first window forward and ends at once.
        start_compositor 1
        start_client_and_wait_for_window
        first=$CLIENT_PID
        started=$SECONDS
        CLIENT_LOG_NAME=second start_client
        wait_for_client_end 10
        check "the second start ends with code 0" test "$CLIENT_EXIT" = 0
        check "it ends quickly" test $((SECONDS - started)) -le 5
        check "the first client still runs" kill -0 "$first"
        check "there is still one window" window_count_is 1
        check "the first was asked to come forward" driver_wait_until 5 grep -q 'raising the window' "$home/.local/state/orvanta/orvanta.log"
        ;;
    page_positions)
        # The page's nodes, read over the accessibility bus as a screen reader
        # does, lie where the page is drawn in the scaled output, and hit
        # tests find them (tests/accessibility/screen_reader.py).
        start_centre --page "$root/tests/accessibility/pages/centre.html"
        start_accessibility_bus
        settings+=(DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS")
        start_compositor 2
        start_client_and_wait_for_window
        log_in_to_dashboard
        shot "$work/page-positions.png"
        check "the page's nodes lie where the page is drawn" \
            as_session DBUS_SESSION_BUS_ADDRESS="$SESSION_BUS" PYTHONDONTWRITEBYTECODE=1 \
            /usr/bin/python3 "$root/tests/accessibility/screen_reader.py" page_positions_of "$CLIENT_PID"
        ;;
    no_compositor)
        # WAYLAND_DISPLAY names no compositor and there is no X11 display.
        start_client
        wait_for_client_end 20
        check "the client ends with code 1" test "$CLIENT_EXIT" = 1
        check "standard error says why" grep -q 'cannot show its window: no window system could be reached' "$CLIENT_ERR"
        ;;
    compositor_closes)
        start_compositor 1
        start_client_and_wait_for_window
        driver_stop_pid "$SWAY_PID"
        wait_for_client_end 20
        check "the client ends with code 1" test "$CLIENT_EXIT" = 1
        check "standard error says why" grep -q 'Wayland connection broke' "$CLIENT_ERR"
        ;;
    without_plugin)
        # A Wayland session where Qt's Wayland plug-in is not installed, and no
        # X11 display to fall back to. Hiding the installed plug-in takes a
        # mount namespace of root's.
        if ((EUID != 0)); then
            echo "skipped: hiding the installed plug-in needs root"
            exit 77
        fi
        plugins=$(find /usr/lib -path '*/qt6/plugins/platforms' -type d | head -n1)
        mkdir -p "$work/platforms"
        cp "$plugins"/libqxcb.so "$plugins"/libqoffscreen.so "$work/platforms/"
        start_compositor 1
        CLIENT_ERR="$DRIVER_LOGS/client.err"
        unshare --mount bash -c "mount --bind '$work/platforms' '$plugins' && exec \"\$@\"" hide-plugin \
            "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" \
            WAYLAND_DISPLAY="$WAYLAND_SOCKET_NAME" "$bin/orvanta" >"$DRIVER_LOGS/client.out" 2>"$CLIENT_ERR" &
        CLIENT_PID=$!
        DRIVER_PIDS+=("$CLIENT_PID")
        wait_for_client_end 20
        check "the client ends with code 1" test "$CLIENT_EXIT" = 1
        check "standard error says why" grep -q "needs Qt's Wayland plug-in" "$CLIENT_ERR"
        check "no window appeared" window_count_is 0
        # With an X11 display beside the session (XWayland, here Xvfb), Qt
        # shows the window there instead. No session bus: on X11 one would
        # be started for the client and outlive the test.
        driver_start_display || exit 1
        CLIENT_ERR="$DRIVER_LOGS/client-x11.err"
        unshare --mount bash -c "mount --bind '$work/platforms' '$plugins' && exec \"\$@\"" hide-plugin \
            "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$runtime" \
            WAYLAND_DISPLAY="$WAYLAND_SOCKET_NAME" DISPLAY="$DISPLAY" \
            DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/no-bus" "$bin/orvanta" \
            >"$DRIVER_LOGS/client-x11.out" 2>"$CLIENT_ERR" &
        CLIENT_PID=$!
        DRIVER_PIDS+=("$CLIENT_PID")
        check "the window shows through X11" driver_wait_until 40 x11_window_shows
        check "the client still runs" kill -0 "$CLIENT_PID"
        ;;
    *)
        echo "unknown case $case_name"
        exit 2
        ;;
esac
finish
