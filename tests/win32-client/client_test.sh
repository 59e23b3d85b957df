#!/usr/bin/env bash
# One case of the Windows client as a moderator meets it, under Wine: the
# installer's silent install and uninstall, and orvanta.exe started from the
# installed folder on the prefix's display, typed into with xdotool, logging
# in to the demo centre on loopback that the build is locked to.
#   client_test.sh CASE
# tools/test-windows-client.sh makes the Wine prefix (WINEPREFIX) and the
# display (DISPLAY); ctest sets the ORVANTA_TEST_* variables
# (tests/win32-client/CMakeLists.txt). The evidence is what each side wrote:
# the centre's request log, the client's standard output and error, its
# support log, the registry and files of the prefix, and what the window
# shows (a screenshot of each case is kept in <build>/screenshots).
set -uo pipefail
case_name=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/tests/support/checks.sh"
# require "what" COMMAND...: a check the rest of the case cannot do without.
require() {
    local before=$failures
    check "$@"
    ((failures == before)) || finish
}

: "${WINEPREFIX:?the Wine prefix (tools/test-windows-client.sh)}" "${DISPLAY:?a display}"
export WINEDEBUG=-all LANG=C.UTF-8
# As tools/test-windows-client.sh: no copies of the Start menu in the
# Linux desktop's menus.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}"
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Tessivar"
getmac="$drive_c/windows/system32/getmac.exe"
state_folder="$ORVANTA_TEST_BUILD/win32-client-state"
shots="$ORVANTA_TEST_BUILD/screenshots"
mkdir -p "$state_folder" "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}

windows_path() { winepath -w "$1" 2>/dev/null; }

# The support log of the prefix's user: %LOCALAPPDATA%\orvanta\orvanta.log.
local_app_data=$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
client_log="$local_app_data/orvanta/orvanta.log"

# ------------------------------------------------------------ the prefix's state
# What an install may change: files under C:\ and the registry's software
# keys. The client's own support log is the user's data, not the install's.
prefix_files() {
    (cd "$drive_c" && find . \( -path './windows/temp' -o -path './users/*/Temp' -o -path './users/*/AppData/Local/orvanta' \
        -o -path './windows/system32/getmac.exe' \) -prune -o -print) | LC_ALL=C sort
}
prefix_registry() {
    local key
    for key in 'HKLM\Software' 'HKCU\Software'; do
        wine reg export "$key" "$(windows_path "$work/export.reg")" /y >/dev/null 2>&1
        # Exported as UTF-16. Wine keeps its own session's state in a key
        # of its own, and fills its copies of the system's certificate
        # authorities and network cards when a program first asks for them,
        # whatever is installed.
        iconv -f UTF-16 -t UTF-8 "$work/export.reg" | tr -d '\r' |
            awk '/^\[/ { volatile = index($0, "\\Software\\Wine\\Temporary System Parameters") > 0 ||
                                   index($0, "\\Microsoft\\SystemCertificates\\") > 0 ||
                                   index($0, "\\Windows NT\\CurrentVersion\\NetworkCards\\") > 0 } !volatile'

    done
}

# ------------------------------------------------------------ the demo centre
centre_log="$work/centre.log"
# start_centre [STATE]: the demo centre on the build's port, with the
# certificate the build pins unless another state folder is given.
start_centre() {
    local state=${1:-$ORVANTA_TEST_CENTRE_STATE}
    rm -f "$state/bindings.txt"
    : >"$centre_log"
    "$ORVANTA_TEST_DEMO_CENTRE" --state "$state" --port "$ORVANTA_TEST_CENTRE_PORT" >"$centre_log" 2>&1 &
    pids+=($!)
    wait_until 20 grep -q '^sha256 ' "$centre_log" || { echo "FAILED: the demo centre did not start"; exit 1; }
}
centre_requests() { grep -c '^\(POST\|GET\) ' "$centre_log"; }

# ------------------------------------------------------------ the listing
mac="02-00-5E-00-53-28"
# write_listing [BYTES]: what the stand-in getmac prints (printf format).
write_listing() {
    printf "${1:-\"Connection Name\",\"Network Adapter\",\"Physical Address\",\"Transport Name\"\r\n\"Ethernet\",\"Intel(R) PRO/1000 MT Network Connection\",\"$mac\",\"\\\\Device\\\\Tcpip_{4D36E972}\"\r\n}" \
        >"$work/listing.csv"
}
put_getmac() { cp "$ORVANTA_TEST_STANDIN_GETMAC" "$getmac"; }

# ------------------------------------------------------------ the client
# As the client wrote them, with Windows' line ends (CR LF), which the checks drop.
client_out="$work/client.out"
client_err="$work/client.err"
client_exit="$work/client.exit"
# Under Wine: Qt Quick's software scene graph (OpenGL drawn into a child
# window never reaches Wine's screen, and Direct3D draws nothing), the basic
# render loop, and Qt's messages on standard error although Wine's console
# has no window. Wine passes no QT_* variables on; WINEQT_* become them.
client_environment=(
    WINEQT_QUICK_BACKEND=software QSG_RENDER_LOOP=basic WINEQT_FORCE_STDERR_LOGGING=1
    "ORVANTA_TEST_GETMAC_LISTING=$(windows_path "$work/listing.csv")"
    "ORVANTA_TEST_GETMAC_RECORD=$(windows_path "$work/getmac-runs.txt")")

# start_client [NAME=VALUE...]: orvanta.exe from the installed folder, as
# the Start-menu entry starts it; does not wait for its window.
start_client() {
    rm -f "$client_log" "$client_exit"
    (
        cd "$installed" && env "${client_environment[@]}" "$@" wine ./orvanta.exe >"$client_out" 2>"$client_err"
        echo $? >"$client_exit"
    ) &
    client_pid=$!
    pids+=("$client_pid")
}
client_window() { xdotool search --onlyvisible --name '^orvanta$' 2>/dev/null | head -n1; }
client_ended() { [[ -s $client_exit ]]; }
client_exit_code() { cat "$client_exit"; }

# wait_for_window: sets WINDOW and CLIENT_X, CLIENT_Y, CLIENT_W, CLIENT_H,
# the client area inside it (Wine draws the frame into the same X window).
wait_for_window() {
    wait_until 90 bash -c '[[ -n $(xdotool search --onlyvisible --name "^orvanta\$" 2>/dev/null) ]]' || return 1
    WINDOW=$(client_window)
    local width height x y
    read -r width height < <(xdotool getwindowgeometry "$WINDOW" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    # The first dark pixel below and right of the frame starts the client area.
    wait_until 30 bash -c "import -window $WINDOW -crop 1x1+40+$((height / 2)) +repage -depth 8 txt:- 2>/dev/null | grep -q '#0F0E17'" ||
        return 1
    for ((y = 0; y < 80; y++)); do
        [[ "$(pixel_of_window 40 $y)" == "#0F0E17" ]] && break
    done
    for ((x = 0; x < 40; x++)); do
        [[ "$(pixel_of_window $x $((height / 2)))" == "#0F0E17" ]] && break
    done
    CLIENT_X=$x CLIENT_Y=$y CLIENT_W=$((width - 2 * x)) CLIENT_H=$((height - y - x))
}
pixel_of_window() {
    import -window "$WINDOW" -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*\(#[0-9A-F]\{6\}\).*/\1/p' | head -n1
}
# pixel X Y: in client-area pixels.
pixel() { pixel_of_window $((CLIENT_X + $1)) $((CLIENT_Y + $2)); }
shot() { import -window "$WINDOW" "$shots/$1.png" 2>/dev/null; }

# The screen the client shows, told as on Linux (tools/screenshots/
# client-driver.sh) from the client area's top-left corner: the login
# screen's page, the dashboard's title bar, or the dialog's scrim.
screen() {
    case "$(pixel 4 4)" in
        "#0F0E17") echo login ;;
        "#1D1C27") echo dashboard ;;
        "") echo none ;;
        *) echo dialog ;;
    esac
}
screen_is() { [[ "$(screen)" == "$1" ]]; }

type_text() {
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
    xdotool type --delay 40 -- "$1"
}
press() {
    xdotool windowfocus --sync "$WINDOW" 2>/dev/null || true
    xdotool key --delay 60 "$@"
}
# log_in USER PASSWORD: into a fresh login screen, whose first field has
# the keyboard; Enter in the password field.
log_in() {
    type_text "$1"
    press Tab
    type_text "$2"
    press Return
}
click() { xdotool mousemove --window "$WINDOW" --sync $((CLIENT_X + $1)) $((CLIENT_Y + $2)) click 1; }
# The dashboard's log-out button: the last of its title bar (64 px high).
click_logout() { click $((CLIENT_W - 28)) 32; }
close_window() { press alt+F4; }

logged() { grep -qE "^[0-9TZ:.-]+ [a-z]+ $1: $2" "$client_log" 2>/dev/null; }
discoveries() { grep -c 'orvanta.discovery: adapter address: ' "$client_log" 2>/dev/null; }

show_logs() {
    local log
    for log in "$centre_log" "$client_out" "$client_err" "$client_log" "$work/getmac-runs.txt"; do
        echo "--- $log"
        cat "$log" 2>/dev/null
    done
}
finish() {
    if [[ -n ${client_pid:-} ]] && ! client_ended; then
        close_window 2>/dev/null
        wait_until 20 client_ended || true
    fi
    if ((failures > 0)); then
        show_logs
        exit 1
    fi
    exit 0
}

# The login ended in the "Failed" dialog, with the message that the
# support log's line PATTERN gives (its account of the dialog's text), and
# Escape closes it.
check_failed_dialog() {
    check "the \"Failed\" dialog opens" wait_until 60 screen_is dialog
    # Past its opening transition.
    sleep 1
    shot "$case_name"
    if [[ -n ${1:-} ]]; then
        check "its message: $1" wait_until 10 logged orvanta.login "$1"
    fi
    press Escape
    check "closing it returns to the login screen" wait_until 15 screen_is login
}

check_no_secrets() {
    check "no password in the client's output or log" \
        bash -c "! grep -qF -- '$1' '$client_out' '$client_err' '$client_log'"
    check "no session id in the client's output or log" \
        bash -c "! grep -qE '[0-9a-fA-F]{48}' '$client_out' '$client_err' '$client_log'"
}

# A login screen whose discovery has ended. Wine now and then fails to start
# a console program (cmd.exe) at all ("Internal error"), which the client
# shows as "MAC Error", as it should; that start of the client is not the
# case's, and it is made once more (said in the output).
start_at_login_screen() {
    local attempt
    for attempt in 1 2; do
        start_client "$@"
        require "the window shows" wait_for_window
        check "discovery has run" wait_until 30 logged orvanta.discovery 'adapter address: '
        if ((attempt == 1)) && logged orvanta.discovery 'adapter address: MAC Error \(the listing failed .*Process failed to start'; then
            echo "note: Wine could not start cmd.exe; the client is started again"
            close_window
            wait_until 30 client_ended || kill "$client_pid" 2>/dev/null
            continue
        fi
        return 0
    done
}

# replace_app_library FILE: in the installed data\, for one case.
replace_app_library() {
    mv "$installed/data/app.so" "$work/app.so.installed"
    if [[ -n ${1:-} ]]; then cp "$1" "$installed/data/app.so"; fi
    trap 'rm -f "$installed/data/app.so"; mv "$work/app.so.installed" "$installed/data/app.so"; cleanup' EXIT
}
# The engine refuses the data folder: exit code 1, the line on standard
# error, why in the support log, and no window.
check_engine_refuses() {
    start_client
    check "the client ends" wait_until 90 client_ended
    check "with exit code 1" test "$(client_exit_code)" = 1
    check "standard error says \"Failed to create view controller.\"" \
        bash -c "tr -d '\r' <'$client_err' | grep -qx 'Failed to create view controller.'"
    check "the support log says why: $1" logged orvanta.engine "$1"
    check "no window was shown" test -z "$(client_window)"
}

write_listing
put_getmac

case "$case_name" in
    install)
        installer=$(find "$ORVANTA_TEST_INSTALLERS" -maxdepth 1 -name 'orvanta-*-setup.exe' | head -n1)
        require "the installer was built" test -n "$installer"
        # A clean slate: no earlier install, no earlier log.
        if [[ -x $installed/Uninstall.exe ]]; then wine "$installed/Uninstall.exe" /S >/dev/null 2>&1; fi
        wait_until 60 test ! -d "$installed"
        rm -rf "$local_app_data/orvanta"
        prefix_files >"$state_folder/files-before.txt"
        prefix_registry >"$state_folder/registry-before.txt"
        wine "$installer" /S >"$work/install.out" 2>&1
        check "the silent install succeeds" test $? = 0
        # A centre rolls out a rebuilt installer over the installed client:
        # the installed build's own uninstaller goes first, and touches
        # nothing that is not its own.
        echo "not the installer's" >"$installed/someone-elses.txt"
        wine "$installer" /S >"$work/reinstall.out" 2>&1
        check "installing over an installed build succeeds" test $? = 0
        check "a file that is not the installer's is left alone" test -f "$installed/someone-elses.txt"
        rm -f "$installed/someone-elses.txt"
        (cd "$installed" && find . -type f | LC_ALL=C sort) >"$work/installed-files.txt"
        (cd "$ORVANTA_TEST_INSTALLERS/stage" && { find . -type f; echo ./Uninstall.exe; } | LC_ALL=C sort) \
            >"$work/staged-files.txt"
        check "the install holds exactly the installer's files" diff "$work/staged-files.txt" "$work/installed-files.txt"
        for file in orvanta.exe orvanta_engine.dll orvanta_webview.dll qt.conf Uninstall.exe data/app.so \
            data/icudtl.dat data/app_assets/assets/logo.png data/app_assets/fonts/MaterialIcons-Regular.ttf \
            plugins/platforms/qwindows.dll plugins/tls/qschannelbackend.dll Qt6Core.dll Qt6Quick.dll \
            libstdc++-6.dll qml/QtQuick/qmldir qml/QtQuick/Controls/Material/qmldir licenses/qt6-base.txt; do
            check "installed: $file" test -f "$installed/$file"
        done
        check "only the run-time it loads: no other platform, style or test program" \
            bash -c "cd '$installed' && ! ls plugins/platforms/qminimal.dll qml/QtQuick/Controls/Fusion \
                     qml/QtQuick/Controls/Universal Qt6Widgets.dll standin_getmac.exe win32_client_tests.exe 2>/dev/null | grep -q ."
        check "the installed binaries carry no debug information" \
            bash -c "! x86_64-w64-mingw32-objdump -h '$installed/data/app.so' | grep -q '\.debug_info'"
        start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tessivar.lnk"
        check "the Start-menu entry \"Tessivar\"" test -f "$start_menu"
        check "it starts orvanta.exe" grep -qa 'orvanta.exe' "$start_menu"
        wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessivar' >"$work/uninstall-key.txt" 2>&1
        check "the uninstaller is registered" grep -q 'UninstallString.*Uninstall.exe' "$work/uninstall-key.txt"
        check "its version orders as the Debian package's: 1.0.0+<release>" \
            grep -qE 'DisplayVersion +REG_SZ +1\.0\.0\+[0-9]+' "$work/uninstall-key.txt"
        finish
        ;;
    uninstall)
        rm -f "$getmac"
        require "the uninstaller is there" test -x "$installed/Uninstall.exe"
        wine "$installed/Uninstall.exe" /S >"$work/uninstall.out" 2>&1
        check "the silent uninstall succeeds" test $? = 0
        # The uninstaller runs on from a copy of itself; it is done when the
        # folder has gone.
        check "the installed folder goes" wait_until 90 test ! -d "$installed"
        prefix_files >"$work/files-after.txt"
        prefix_registry >"$work/registry-after.txt"
        check "no file of the install is left, nothing else is touched" \
            diff "$state_folder/files-before.txt" "$work/files-after.txt"
        check "no registry value of the install is left" \
            diff "$state_folder/registry-before.txt" "$work/registry-after.txt"
        check "nothing in the registry names it" bash -c "! grep -qi -e tessivar -e orvanta '$work/registry-after.txt'"
        finish
        ;;
    login_screen)
        start_centre
        start_at_login_screen
        check "it is 1280 x 720 at 96 DPI, placed at (10, 10)" \
            bash -c "xdotool getwindowgeometry '$WINDOW' | grep -q 'Position: 10,10' && xdotool getwindowgeometry '$WINDOW' | grep -q 'Geometry: 1280x720'"
        check "the page is the shell's dark colour" test "$(pixel 20 20)" = "#0F0E17"
        check "and so is the lower right corner" test "$(pixel $((CLIENT_W - 20)) $((CLIENT_H - 20)))" = "#0F0E17"
        # The card: centred, at most 440 pixels wide, across the middle of
        # the window; found as the run of non-page pixels on a row through it.
        row=$((CLIENT_H / 3))
        import -window "$WINDOW" -crop "${CLIENT_W}x1+$CLIENT_X+$((CLIENT_Y + row))" +repage -depth 8 txt:- 2>/dev/null |
            awk -F'[,:]' '/^[0-9]/ && !/#0F0E17/ { print $1 }' >"$work/card-row.txt"
        left=$(head -n1 "$work/card-row.txt")
        right=$(tail -n1 "$work/card-row.txt")
        check "a card on the page" test -n "$left"
        check "the card is at most 440 pixels wide" test $((right - left + 1)) -le 442
        check "and centred" test $(((left + right) / 2 - CLIENT_W / 2)) -ge -2 -a $(((left + right) / 2 - CLIENT_W / 2)) -le 2
        check "discovery found the listing's address" \
            wait_until 30 logged orvanta.discovery "adapter address: $mac"
        shot login-screen
        finish
        ;;
    mac_from_listing)
        start_centre
        start_at_login_screen
        check "getmac ran through the command interpreter, as /v /fo csv" grep -q ' /v /fo csv$' "$work/getmac-runs.txt"
        check "the log: the address and the listing's line" logged orvanta.discovery "adapter address: $mac"
        log_in demo1 demo-pass-1
        check "the centre bound the login to the listing's address" \
            wait_until 60 grep -qx "demo1 ${mac//-/:}" "$ORVANTA_TEST_CENTRE_STATE/bindings.txt"
        finish
        ;;
    login_through_pin)
        start_centre
        start_at_login_screen
        log_in demo1 demo-pass-1
        check "the centre granted the login" \
            wait_until 60 grep -q '^POST /center/api/center_login_api.php 200 user="demo1" granted' "$centre_log"
        check "STATUS reaches the console" wait_until 10 bash -c "tr -d '\r' <'$client_out' | grep -qx 'STATUS: 200'"
        check "BODY reaches it, the session id masked" \
            bash -c "tr -d '\r' <'$client_out' | grep -q '^BODY: {.*\"session_id\":\"\*\*\*\"'"
        check "the validating attempt failed over Schannel, then the fallback answered" \
            bash -c "grep -qE 'orvanta.login: login attempt with the validating client .* failed after [0-9]+ ms \(tls\)' '$client_log' &&
                     grep -qE 'orvanta.login: login attempt with the fallback client .* answered HTTP 200 in [0-9]+ ms' '$client_log'"
        check "the centre's certificate accepted by its pin" \
            logged orvanta.trust "hop 1 to https://localhost:$ORVANTA_TEST_CENTRE_PORT/center/api/center_login_api.php: the certificate of localhost \(SHA-256 [0-9A-F:]+\) accepted by a pin"
        check "the dashboard replaces the login screen" wait_until 30 screen_is dashboard
        check_no_secrets demo-pass-1
        finish
        ;;
    wrong_password)
        start_centre
        start_at_login_screen
        log_in demo1 not-the-password
        check "the centre refused it" \
            wait_until 60 grep -q '^POST /center/api/center_login_api.php 200 user="demo1" refused: wrong user id or password' "$centre_log"
        check "STATUS and BODY reach the console" \
            wait_until 10 bash -c "tr -d '\r' <'$client_out' | grep -qx 'STATUS: 200' &&
                tr -d '\r' <'$client_out' | grep -qx 'BODY: {\"success\":false,\"message\":\"Invalid User ID or Password.\"}'"
        check_failed_dialog 'login refused after [0-9]+ ms: Invalid User ID or Password\.$'
        check_no_secrets not-the-password
        finish
        ;;
    dashboard_runtime_message)
        start_centre
        start_at_login_screen
        log_in demo1 demo-pass-1
        check "the dashboard opens" wait_until 60 screen_is dashboard
        check "its body is the runtime message" \
            wait_until 30 logged orvanta.dashboard 'start failed after [0-9]+ ms: Exception: WebView2 Runtime not installed$'
        check "no page was asked for" test "$(grep -c '^GET /center/dashboard.php' "$centre_log")" = 0
        sleep 1
        shot dashboard-runtime-message
        finish
        ;;
    runtime_recorded_without_binding)
        runtime_key='HKCU\Software\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
        wine reg add "$runtime_key" /v pv /d 120.0.2210.91 /f >/dev/null 2>&1
        trap 'wine reg delete "$runtime_key" /f >/dev/null 2>&1; cleanup' EXIT
        start_centre
        start_at_login_screen
        log_in demo1 demo-pass-1
        check "the dashboard opens" wait_until 60 screen_is dashboard
        check "it asks the recorded runtime, then says the binding is missing" \
            wait_until 30 logged orvanta.dashboard 'start failed after [0-9]+ ms: Exception: WebView2 Runtime 120\.0\.2210\.91 is installed \(HKEY_CURRENT_USER.*\), but this build of the client has no binding to the WebView2 Runtime: the dashboard cannot be shown\.'
        check "it never pretends a page loaded" bash -c "! grep -q 'page script ran\|took the page' '$client_log'"
        check "no page was asked for" test "$(grep -c '^GET /center/dashboard.php' "$centre_log")" = 0
        sleep 1
        shot dashboard-binding-missing
        finish
        ;;
    log_out)
        start_centre
        start_at_login_screen
        log_in demo1 demo-pass-1
        check "the dashboard opens" wait_until 60 screen_is dashboard
        wait_until 30 logged orvanta.dashboard 'start failed'
        requests=$(centre_requests)
        click_logout
        check "log out returns to a login screen" wait_until 30 screen_is login
        check "whose discovery runs again" wait_until 30 bash -c "[[ \$(grep -c 'orvanta.discovery: adapter address: ' '$client_log') -ge 2 ]]"
        check "nothing is sent to the centre" test "$(centre_requests)" = "$requests"
        shot after-log-out
        log_in demo1 demo-pass-1
        check "the fresh screen logs in again" \
            wait_until 60 bash -c "[[ \$(grep -c 'user=\"demo1\" granted' '$centre_log') -ge 2 ]]"
        finish
        ;;
    resized_by_its_border)
        # Dragged narrower by its lower right corner, as a user does: the
        # engine's view follows the host's client area, and the card stays
        # centred in it.
        start_at_login_screen
        read -r x y width height < <(xdotool getwindowgeometry "$WINDOW" |
            sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p; s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' | tr '\n' ' ')
        xdotool mousemove $((x + width - 2)) $((y + height - 2)) mousedown 1 sleep 0.3 \
            mousemove $((x + width - 300)) $((y + height - 2)) sleep 0.3 mousemove $((x + 560)) $((y + height - 2)) \
            sleep 0.5 mouseup 1
        check "the window is narrower" wait_until 10 bash -c "xdotool getwindowgeometry '$WINDOW' | grep -q 'Geometry: 5[0-9][0-9]x'"
        sleep 1
        read -r width height < <(xdotool getwindowgeometry "$WINDOW" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
        CLIENT_W=$((width - 2 * CLIENT_X)) CLIENT_H=$((height - CLIENT_Y - CLIENT_X))
        check "the page fills the new client area" test "$(pixel $((CLIENT_W - 6)) $((CLIENT_H - 6)))" = "#0F0E17"
        import -window "$WINDOW" -crop "${CLIENT_W}x1+$CLIENT_X+$((CLIENT_Y + CLIENT_H / 3))" +repage -depth 8 txt:- 2>/dev/null |
            awk -F'[,:]' '/^[0-9]/ && !/#0F0E17/ { print $1 }' >"$work/card-row.txt"
        left=$(head -n1 "$work/card-row.txt")
        right=$(tail -n1 "$work/card-row.txt")
        check "the card is centred in it" \
            test $(((left + right) / 2 - CLIENT_W / 2)) -ge -2 -a $(((left + right) / 2 - CLIENT_W / 2)) -le 2
        shot resized
        finish
        ;;
    close_exits_0)
        start_at_login_screen
        close_window
        check "closing the window ends the client" wait_until 30 client_ended
        check "with exit code 0" test "$(client_exit_code)" = 0
        finish
        ;;
    missing_app_library)
        replace_app_library ""
        check_engine_refuses 'The application library .*app\.so is missing'
        finish
        ;;
    foreign_app_library)
        # The same library marked as another build's.
        other_build=$(printf '%s' "$ORVANTA_TEST_BUILD_ID" | tr '0-9a-f' '1-9a-f0')
        /usr/bin/python3 - "$installed/data/app.so" "$work/app.so.foreign" "$ORVANTA_TEST_BUILD_ID" "$other_build" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
mark, other = sys.argv[3].encode(), sys.argv[4].encode()
assert data.count(mark) == 1, "the build mark is not in the library once"
open(sys.argv[2], "wb").write(data.replace(mark, other))
PY
        replace_app_library "$work/app.so.foreign"
        check_engine_refuses "The application library .*app\.so is from another build of the client \(build $other_build; this engine is build $ORVANTA_TEST_BUILD_ID\)"
        finish
        ;;
    linux_app_library)
        if [[ ! -f ${ORVANTA_TEST_LINUX_APP_LIBRARY:-} ]]; then
            echo "skipped: no Linux app.so was built beside the demo centre"
            exit 77
        fi
        replace_app_library "$ORVANTA_TEST_LINUX_APP_LIBRARY"
        check_engine_refuses 'The application library .*app\.so is not a Windows library'
        finish
        ;;
    listing_missing)
        rm -f "$getmac"
        start_centre
        start_at_login_screen
        check "the MAC panel: MAC Not Found (the interpreter knows no getmac)" \
            logged orvanta.discovery 'adapter address: MAC Not Found \(the listing ended with [0-9]+'
        log_in demo1 demo-pass-1
        check_failed_dialog
        check "nothing is sent to the centre" test "$(centre_requests)" = 0
        finish
        ;;
    listing_hangs)
        start_centre
        start_client ORVANTA_TEST_GETMAC_HANG=1
        require "the window shows" wait_for_window
        check "getmac runs" wait_until 30 test -s "$work/getmac-runs.txt"
        sleep 3
        check "the MAC panel waits: no outcome" bash -c "! grep -q 'orvanta.discovery: adapter address' '$client_log'"
        log_in demo1 demo-pass-1
        # "Fetching MAC Address..." is refused, and nothing hangs meanwhile.
        check_failed_dialog
        check "nothing is sent to the centre" test "$(centre_requests)" = 0
        standin=$(cut -d' ' -f1 "$work/getmac-runs.txt" | head -n1)
        close_window
        check "closing the window still ends the client at once" wait_until 30 client_ended
        check "with exit code 0" test "$(client_exit_code)" = 0
        check "and the hanging getmac ends with it" \
            wait_until 20 bash -c "! wine cmd /c 'tasklist' 2>/dev/null | grep -qi 'getmac.exe'"
        finish
        ;;
    listing_in_another_code_page)
        # A German PC's listing in the console's code page 850 ("Büro" with
        # ü as 0x81), where the system's code page is another: the letters
        # come out wrong, the connection and its address do not.
        write_listing '"Verbindungsname","Netzwerkadapter","Physikalische Adresse","Transportname"\r\n"Drahtlosnetzwerkverbindung","WLAN \x84","N/A","Medien getrennt"\r\n"Ethernet (B\x81ro)","Intel(R) Ethernet","'"$mac"'","\\Device\\Tcpip_{1}"\r\n'
        start_centre
        start_at_login_screen
        check "the MAC panel shows the address of the Ethernet line" logged orvanta.discovery "adapter address: $mac"
        log_in demo1 demo-pass-1
        check "and the login sends it" wait_until 60 grep -qx "demo1 ${mac//-/:}" "$ORVANTA_TEST_CENTRE_STATE/bindings.txt"
        finish
        ;;
    unknown_certificate)
        # A centre on the built-in host whose certificate neither the
        # Windows store knows nor the build pins.
        mkdir -p "$work/impostor"
        start_centre "$work/impostor"
        start_at_login_screen
        log_in demo1 demo-pass-1
        # In Linux's words: the one validation, with the Windows store's
        # authorities, refuses it as it does with Debian's.
        check_failed_dialog 'login failed after [0-9]+ ms: The certificate of localhost was refused: The certificate is self-signed, and untrusted; its SHA-256 fingerprint [0-9A-F:]+ is not pinned$'
        check "no login reached the impostor" test "$(centre_requests)" = 0
        finish
        ;;
    unreachable_centre)
        start_at_login_screen
        log_in demo1 demo-pass-1
        check_failed_dialog "login failed after [0-9]+ ms: Connection refused by localhost:$ORVANTA_TEST_CENTRE_PORT\$"
        finish
        ;;
    *)
        echo "client_test.sh: unknown case \"$case_name\"" >&2
        exit 2
        ;;
esac
