#!/usr/bin/env bash
# One end-to-end case of the client against the demo centre:
#   client_e2e_test.sh BIN_FOLDER CASE [CLIENT]
# BIN_FOLDER holds the demo centre and, unless CLIENT names another program
# (an installed orvanta, say), the client.
# The evidence is what each side wrote: the centre's request log, the
# client's standard output (STATUS and BODY lines) and what the window shows.
set -uo pipefail
bin=$(cd "$1" && pwd)
case_name=$2
client="${3:-$bin/orvanta}"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# Chromium's sandbox refuses to start for root: run by root (containers, CI), the client's browser goes without.
if ((EUID == 0)); then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

source "$root/tools/screenshots/client-driver.sh"
driver_use_work_folder

source "$root/tests/support/checks.sh"

show_logs() {
    for log in "$CENTRE_LOG" "$CLIENT_OUT" "$CLIENT_ERR" "${CLIENT_LOG:-}"; do
        echo "--- $(basename "$log")"
        cat "$log" 2>/dev/null
    done
}

finish() {
    if ((failures > 0)); then
        show_logs
        exit 1
    fi
    exit 0
}

start_client() {
    driver_start_client "$client" "${settings[@]}" || {
        echo "FAILED: the client did not start"
        show_logs
        exit 1
    }
    # Discovery ends quickly on a real PC; LOGIN before it would be refused.
    sleep 1.5
}

dashboard_requests() {
    grep -c '^GET /center/dashboard.php' "$CENTRE_LOG"
}

# The dashboard's body holds a line of text, not the page and not the
# progress indicator: the shell's dark background, and light pixels on the
# middle line of the body (below the title bar) well left and right
# of where the indicator turns.
error_text_shows() {
    local width height middle
    read -r width height < <(xdotool getwindowgeometry "$CLIENT_VIEW" |
        sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    middle=$(((height + DRIVER_TITLE_BAR_HEIGHT) / 2))
    [[ "$(driver_pixel 120 $((height - 40)))" == "#0F0E17" ]] &&
        light_pixels_in $((width / 2 - 130)) $((middle - 10)) 70 20 &&
        light_pixels_in $((width / 2 + 60)) $((middle - 10)) 70 20
}

# light_pixels_in X Y WIDTH HEIGHT: the window shows something light there.
light_pixels_in() {
    local brightest
    brightest=$(import -window "$CLIENT_WINDOW" -crop "$3x$4+$1+$2" +repage -format '%[fx:maxima]' info: 2>/dev/null)
    awk -v value="${brightest:-0}" 'BEGIN { exit !(value > 0.5) }'
}

# Neither the password typed nor any session id (48 hex digits, as the centre
# makes them) may reach the client's output or its support log.
check_no_secrets() {
    local password=$1
    check "the client's output and log hold no password" \
        bash -c "! grep -qF -- '$password' '$CLIENT_OUT' '$CLIENT_ERR' '$CLIENT_LOG'"
    check "the client's output and log hold no session id" \
        bash -c "! grep -qE '[0-9a-fA-F]{48}' '$CLIENT_OUT' '$CLIENT_ERR' '$CLIENT_LOG'"
}

# logged CATEGORY PATTERN: the support log holds a line of that category
# matching the (extended) pattern.
logged() {
    grep -qE "^[0-9TZ:.-]+ [a-z]+ $1: $2" "$CLIENT_LOG"
}

# The web engine's own lines about the pinned certificate stay off standard
# error (the support log has the client's own account of it).
check_engine_quiet() {
    check "the web engine's own lines stay off standard error" \
        bash -c "! grep -qE 'handshake failed|net_error|No matching issuer' '$CLIENT_ERR'"
}

# The login ended in the "Failed" dialog: it shows over the login screen, no
# dashboard was asked for, and the screen is usable again after closing it.
check_failed_dialog() {
    check "the \"Failed\" dialog opens" driver_wait_until 40 driver_screen_is dialog
    driver_shot "$work/dialog.png"
    check "no dashboard page was asked for" test "$(dashboard_requests)" = 0
    driver_dialog_ok
    check "closing the dialog returns to the login screen" driver_wait_until 10 driver_screen_is login
}

driver_start_display || exit 1
driver_start_centre "$bin/orvanta-demo-centre" "$work/centre" || exit 1
mapfile -t settings < <(driver_centre_settings)

case "$case_name" in
    login_to_dashboard)
        start_client
        driver_log_in demo1 demo-pass-1
        check "the dashboard replaces the login screen" driver_wait_until 40 driver_screen_is dashboard
        check "the centre granted the login" grep -q '^POST /center/api/center_login_api.php 200 user="demo1" granted' "$CENTRE_LOG"
        check "the dashboard page is requested" driver_wait_until 40 grep -q '^GET /center/dashboard.php' "$CENTRE_LOG"
        check "its first request carries the session cookie" \
            bash -c "grep -m1 '^GET /center/dashboard.php' '$CENTRE_LOG' | grep -q 'cookie=valid user=\"demo1\"'"
        check "STATUS line" grep -qx 'STATUS: 200' "$CLIENT_OUT"
        check "BODY line with the session id masked" grep -q '^BODY: {.*"session_id":"\*\*\*"' "$CLIENT_OUT"
        check "the dashboard's start is logged to its end" \
            driver_wait_until 20 logged orvanta.dashboard 'start, [0-9]+ ms: page script ran'
        check "the log: start and version" logged orvanta.process 'orvanta [0-9.]+ starts'
        check "the log: settings and where they came from" \
            logged orvanta.settings "service host $CENTRE_HOST \(environment\)"
        check "the log: the adapter outcome" logged orvanta.discovery 'adapter address: '
        check "the log: the validating attempt failed, then the fallback answered" \
            bash -c "grep -qE 'orvanta.login: login attempt with the validating client .* failed after [0-9]+ ms \(tls\)' '$CLIENT_LOG' &&
                     grep -qE 'orvanta.login: login attempt with the fallback client .* answered HTTP 200 in [0-9]+ ms' '$CLIENT_LOG'"
        check "the log: the centre's certificate accepted by a pin" \
            logged orvanta.trust "hop 1 to https://$CENTRE_HOST/center/api/center_login_api.php: the certificate of $CENTRE_NAME \(SHA-256 [0-9A-F:]+\) accepted by a pin"
        check "the log: STATUS and the masked BODY" \
            bash -c "grep -q 'orvanta.login: STATUS: 200' '$CLIENT_LOG' && grep -q 'orvanta.login: BODY: .*\"session_id\":\"\*\*\*\"' '$CLIENT_LOG'"
        check_engine_quiet
        check_no_secrets demo-pass-1
        ;;
    certificate_refused)
        # The centre's certificate is not the pinned one: both attempts refuse it.
        settings=("${settings[0]}" "${settings[1]}" "ORVANTA_PINNED_SHA256=$(printf '%064d' 1)")
        start_client
        driver_log_in demo1 demo-pass-1
        check_failed_dialog
        fingerprint=$(sed 's/../&:/g; s/:$//' <<<"${CENTRE_SHA256^^}")
        check "the log: the fallback refused the certificate, with its fingerprint" \
            logged orvanta.trust "hop 1 to https://$CENTRE_HOST/[^ ]*: the certificate of $CENTRE_NAME \(SHA-256 $fingerprint\) refused"
        check "the log: the fallback attempt failed" \
            logged orvanta.login 'login attempt with the fallback client .* failed after [0-9]+ ms'
        check "the log: the login failed" logged orvanta.login 'login failed: '
        check_no_secrets demo-pass-1
        ;;
    renderer_killed)
        start_client
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        check "the page has loaded" driver_wait_until 40 logged orvanta.dashboard 'start, [0-9]+ ms: page script ran'
        page_requests() { grep -c '^GET /center/dashboard.php.*cookie=valid user="demo1"' "$CENTRE_LOG"; }
        before=$(page_requests)
        check "the page's render process is found" driver_renderer_pid
        kill -KILL "$(driver_renderer_pid)"
        check "the page is asked for again, with the session cookie" \
            driver_wait_until 30 bash -c "(( \$(grep -c '^GET /center/dashboard.php.*cookie=valid user=\"demo1\"' '$CENTRE_LOG') > $before ))"
        check "the log tells the fault and the automatic reload" \
            bash -c "grep -qE 'orvanta.dashboard: page fault: The page.s browser process (was killed|crashed)' '$CLIENT_LOG' &&
                     grep -q 'orvanta.dashboard: loading the page again once' '$CLIENT_LOG'"
        check "the page shows again under the notice" driver_wait_until 20 driver_renderer_pid
        check "the notice shows above the page" driver_wait_until 10 driver_notice_shows
        driver_shot "$work/renderer-killed.png"
        driver_key Escape
        check "Escape dismisses it" driver_wait_until 10 driver_notice_gone

        # Failing again at once: no second automatic reload; the notice asks
        # for Reload and the keyboard is there.
        sleep 1
        before=$(page_requests)
        driver_click_page
        kill -KILL "$(driver_renderer_pid)"
        check "the second fault is logged" driver_wait_until 20 \
            bash -c "[[ \$(grep -c 'orvanta.dashboard: page fault:' '$CLIENT_LOG') -ge 2 ]]"
        check "the notice asks for Reload" driver_wait_until 10 driver_notice_shows
        check "no second automatic reload" test "$(page_requests)" = "$before"
        driver_key Return
        check "Return, on Reload, asks for the page again, with the session cookie" \
            driver_wait_until 30 bash -c "(( \$(grep -c '^GET /center/dashboard.php.*cookie=valid user=\"demo1\"' '$CENTRE_LOG') > $before ))"
        check "one login only: the same session throughout" test "$(grep -c 'user="demo1" granted' "$CENTRE_LOG")" = 1
        check "the client is still running" kill -0 "$CLIENT_PID"
        check_no_secrets demo-pass-1
        ;;
    log_folder_unwritable)
        # The state folder is a file: no log, but the client works as ever.
        : >"$work/not-a-folder"
        export XDG_STATE_HOME="$work/not-a-folder"
        start_client
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        check "the dashboard page is requested" driver_wait_until 40 grep -q '^GET /center/dashboard.php' "$CENTRE_LOG"
        check "standard error says so once" test "$(grep -c 'support log .* cannot be written' "$CLIENT_ERR")" = 1
        ;;
    wrong_password)
        start_client
        driver_log_in demo1 not-the-password
        check_failed_dialog
        check "the centre refused the password" grep -q 'user="demo1" refused: wrong user id or password' "$CENTRE_LOG"
        check "STATUS and BODY lines with the centre's message" \
            bash -c "grep -qx 'STATUS: 200' '$CLIENT_OUT' && grep -q '^BODY: .*Invalid User ID or Password' '$CLIENT_OUT'"
        check_no_secrets not-the-password
        ;;
    mac_bound_elsewhere)
        # demo2 has already signed in from another PC.
        curl -sS --cacert "$work/centre/cert.pem" -o /dev/null \
            -F user_id=demo2 -F password=demo-pass-2 -F mac_address=02-00-5E-00-53-99 \
            "https://$CENTRE_HOST/center/api/center_login_api.php"
        start_client
        driver_log_in demo2 demo-pass-2
        check_failed_dialog
        check "the centre refused the other PC" grep -q 'user="demo2" refused: bound to another PC' "$CENTRE_LOG"
        check "BODY line with the centre's message" grep -q '^BODY: .*registered to another PC' "$CLIENT_OUT"
        check_no_secrets demo-pass-2
        ;;
    centre_stopped)
        start_client
        driver_stop_centre
        driver_log_in demo1 demo-pass-1
        check_failed_dialog
        check "no answer, so no STATUS line" bash -c "! grep -q '^STATUS: ' '$CLIENT_OUT'"
        check_no_secrets demo-pass-1
        ;;
    logout_and_login_again)
        start_client
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        check "the dashboard page is requested" driver_wait_until 40 grep -q '^GET /center/dashboard.php' "$CENTRE_LOG"
        driver_click_logout
        check "logout shows a login screen" driver_wait_until 20 driver_screen_is login
        sleep 1.5
        # A fresh login screen: the user id field has the focus again.
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens again" driver_wait_until 40 driver_screen_is dashboard
        check "two logins were granted" test "$(grep -c 'user="demo1" granted' "$CENTRE_LOG")" = 2
        check "the second dashboard signs in with the new session" \
            driver_wait_until 40 bash -c "[[ \$(grep -c 'cookie=valid user=\"demo1\"' '$CENTRE_LOG') -ge 2 ]]"
        # The browser's own favicon request aside, the centre saw only the two
        # logins and the dashboard pages: logging out is local.
        check "logout sent nothing to the centre" \
            bash -c "! grep -v -e '^POST /center/api/center_login_api.php' -e '^GET /center/dashboard.php' \
                -e '^GET /favicon.ico' -e '^https://' -e '^sha256 ' -e '^stopped' '$CENTRE_LOG' | grep -q ."
        check_no_secrets demo-pass-1
        ;;
    root_with_browser_sandbox)
        # Run by root without the variable, the browser would refuse to start
        # and end the whole client with it.
        if ((EUID != 0)); then
            echo "skipped: only root meets the browser sandbox's refusal"
            exit 77
        fi
        unset QTWEBENGINE_DISABLE_SANDBOX
        start_client
        check "the login screen learns why before anyone logs in" \
            driver_wait_until 10 logged orvanta.webview 'The web engine cannot start as root'
        driver_shot "$work/login.png"
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        check "its body shows the error text" driver_wait_until 20 error_text_shows
        driver_shot "$work/dashboard.png"
        check "one line on standard error says why and what to do" \
            test "$(grep -c 'cannot start as root with its sandbox on.*QTWEBENGINE_DISABLE_SANDBOX=1' "$CLIENT_ERR")" = 1
        check "no dashboard page was asked for" test "$(dashboard_requests)" = 0
        check "the client is still running" kill -0 "$CLIENT_PID"
        driver_click_logout
        check "logout shows a login screen" driver_wait_until 20 driver_screen_is login
        check "the client is still running after logout" kill -0 "$CLIENT_PID"
        ;;
    keyboard_reload)
        # F5 and Ctrl+R reload the dashboard, with the keyboard on the title
        # bar or in the page; on the login screen they do nothing.
        start_client
        driver_key F5 ctrl+r
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        check "the page has loaded" driver_wait_until 40 logged orvanta.dashboard 'start, [0-9]+ ms: page script ran'
        page_requests() { grep -c '^GET /center/dashboard.php.*cookie=valid user="demo1"' "$CENTRE_LOG"; }
        check "the keys on the login screen reloaded nothing" test "$(page_requests)" = 1
        sleep 1
        driver_key F5
        check "F5 on the title bar reloads the page" driver_wait_until 20 bash -c "[[ \$(grep -c '^GET /center/dashboard.php.*cookie=valid' '$CENTRE_LOG') == 2 ]]"
        sleep 1
        driver_click_page
        driver_key ctrl+r
        check "Ctrl+R in the page reloads it" driver_wait_until 20 bash -c "[[ \$(grep -c '^GET /center/dashboard.php.*cookie=valid' '$CENTRE_LOG') == 3 ]]"
        sleep 1
        driver_key F5
        check "and so does F5 in the page" driver_wait_until 20 bash -c "[[ \$(grep -c '^GET /center/dashboard.php.*cookie=valid' '$CENTRE_LOG') == 4 ]]"
        check "the log tells each press" \
            bash -c "grep -c 'orvanta.dashboard: Reload (F5)' '$CLIENT_LOG' | grep -qx 2 && grep -q 'orvanta.dashboard: Reload (Ctrl+R)' '$CLIENT_LOG'"
        driver_click_reload
        check "the button does the same" driver_wait_until 20 bash -c "[[ \$(grep -c '^GET /center/dashboard.php.*cookie=valid' '$CENTRE_LOG') == 5 ]]"
        check "and is logged as the button" logged orvanta.dashboard 'Reload \(the Reload button\)'
        check_no_secrets demo-pass-1
        ;;
    page_never_loads)
        # A centre whose page never finishes loading: Reload stops that load
        # and begins it again; after 30 s the notice says so and asks for
        # Reload, with the keyboard on it.
        driver_stop_centre
        driver_start_centre "$bin/orvanta-demo-centre" "$work/centre" 0 --hold-dashboard || exit 1
        mapfile -t settings < <(driver_centre_settings)
        start_client
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        held() { grep -c '^GET /center/dashboard.php held open cookie=valid user="demo1"' "$CENTRE_LOG"; }
        check "the page is asked for and held" driver_wait_until 40 bash -c "[[ \$(grep -c 'held open cookie=valid' '$CENTRE_LOG') == 1 ]]"
        sleep 2
        reloaded_at=$SECONDS
        driver_key F5
        check "Reload during the load asks for the page again at once" \
            driver_wait_until 10 bash -c "[[ \$(grep -c 'held open cookie=valid' '$CENTRE_LOG') == 2 ]]"
        check "the log says the load was begun again" logged orvanta.dashboard 'Reload while the page is still loading'
        check "no notice yet" driver_notice_gone
        check "30 s after the load began the notice shows" driver_wait_until 45 driver_notice_shows
        check "not before" test $((SECONDS - reloaded_at)) -ge 29
        driver_shot "$work/page-never-loads.png"
        check "the log says why" logged orvanta.dashboard 'page fault: The page has not finished loading within 30 seconds'
        driver_key Return
        check "Return, on Reload, begins the load again" \
            driver_wait_until 10 bash -c "[[ \$(grep -c 'held open cookie=valid' '$CENTRE_LOG') == 3 ]]"
        check "the notice goes with it" driver_wait_until 10 driver_notice_gone
        check "the client is still running" kill -0 "$CLIENT_PID"
        ;;
    version_and_help)
        # Answered at once on standard output, without a window, without the
        # support log and without asking the running client anything; any
        # other argument still starts a client (which hands over to the
        # running one).
        start_client
        log_lines=$(wc -l <"$CLIENT_LOG")
        program_folder=$(dirname "$client")
        for option in --version --help -h; do
            (cd "$program_folder" && timeout 20 "./$(basename "$client")" "$option") >"$work/$option.out" 2>"$work/$option.err"
            check "$option ends with code 0" test $? = 0
            check "$option writes nothing on standard error" test ! -s "$work/$option.err"
        done
        check "--version names the program and its version" grep -qE '^orvanta [0-9]+\.[0-9]+\.[0-9]+( \(package [^ ]+ [^ ]+\))?$' "$work/--version.out"
        check "--help says what the program takes" grep -q '^Usage: orvanta \[--help | --version\]' "$work/--help.out"
        check "-h is --help" cmp -s "$work/--help.out" "$work/-h.out"
        check "without any display --version still answers" \
            bash -c "cd '$program_folder' && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 './$(basename "$client")' --version | grep -q '^orvanta '"
        check "the running client was not asked to come forward" bash -c "! grep -q 'raising the window' '$CLIENT_LOG'"
        check "the support log got no line from them" test "$(wc -l <"$CLIENT_LOG")" = "$log_lines"
        (cd "$program_folder" && timeout 20 "./$(basename "$client")" --unknown-option) >/dev/null 2>&1
        check "another argument starts a client, which brings the running one forward" \
            driver_wait_until 10 grep -q 'raising the window' "$CLIENT_LOG"
        check "the client is still running" kill -0 "$CLIENT_PID"
        ;;
    *)
        echo "unknown case $case_name"
        exit 2
        ;;
esac
finish
