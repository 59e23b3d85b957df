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
        check "the log: the login failed" logged orvanta.login 'login failed after [0-9]+ ms: '
        check_no_secrets demo-pass-1
        ;;
    reload)
        start_client
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        check "the page has loaded" driver_wait_until 40 logged orvanta.dashboard 'start, [0-9]+ ms: page script ran'
        before=$(grep -c '^GET /center/dashboard.php.*cookie=valid user="demo1"' "$CENTRE_LOG")
        driver_click_reload
        check "Reload asks for the page again, with the session cookie" \
            driver_wait_until 30 bash -c "(( \$(grep -c '^GET /center/dashboard.php.*cookie=valid user=\"demo1\"' '$CENTRE_LOG') > $before ))"
        check "the dashboard still shows" driver_screen_is dashboard
        check "one login only" test "$(grep -c 'user="demo1" granted' "$CENTRE_LOG")" = 1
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
    centre_quotes_secrets)
        # A centre that quotes the password just sent and session ids of its
        # own back, in every shape the mask knows (quoting_centre.py): the
        # Failed dialog may show its words, nothing written holds a secret.
        openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost \
            -keyout "$work/quoting.key" -out "$work/quoting.pem" 2>/dev/null
        pin=$(openssl x509 -in "$work/quoting.pem" -outform der | sha256sum | cut -d' ' -f1)
        /usr/bin/python3 "$here/quoting_centre.py" "$work/quoting.pem" "$work/quoting.key" "$work/quoting.port" \
            "$work/answers" >"$DRIVER_LOGS/quoting-centre.log" 2>&1 &
        DRIVER_PIDS+=($!)
        driver_wait_until 10 test -s "$work/quoting.port" || { echo "FAILED: the quoting centre did not start"; exit 1; }
        answers=$(PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
            'import sys; sys.path.insert(0, sys.argv[1]); import quoting_centre; print(len(quoting_centre.ANSWERS))' "$here")
        settings=("ORVANTA_SERVICE_HOST=localhost:$(cat "$work/quoting.port")"
            "ORVANTA_FALLBACK_HOSTS=example.org,www.example.org,localhost" "ORVANTA_PINNED_SHA256=$pin"
            ORVANTA_LOG_STDERR=1)
        password='Hunt3r!#22@x<"&'
        start_client
        driver_log_in mod42 "$password"
        for ((i = 1; i <= answers; i++)); do
            if ! driver_wait_until 40 driver_screen_is dialog; then
                echo "FAILED: no Failed dialog for answer $i of $answers"
                failures=$((failures + 1))
                break
            fi
            ((i == 1)) && driver_shot "${ORVANTA_E2E_SHOTS:-$work}/refusal-quoting-the-password.png"
            driver_dialog_ok
            driver_wait_until 10 driver_screen_is login || break
            # The focus is back in the password field: Enter logs in again.
            ((i < answers)) && driver_key Return
        done
        check "the centre gave all $answers answers" test "$(wc -l <"$work/answers")" = "$answers"
        check "each ended in a logged refusal or failure" \
            test "$(grep -cE 'orvanta.login: login (refused|failed) after [0-9]+ ms: ' "$CLIENT_LOG")" = "$answers"
        XDG_STATE_HOME=$XDG_STATE_HOME env "${settings[@]}" timeout 120 "$bin/orvanta-check" --report "$work/report.txt" \
            >"$work/check.out" 2>"$work/check.err"
        check "orvanta-check wrote its report" test -s "$work/report.txt"
        check "the report holds the refusals" grep -q 'login refused after' "$work/report.txt"
        written=("$CLIENT_OUT" "$CLIENT_ERR" "$CLIENT_LOG" "$work/report.txt" "$work/check.out" "$work/check.err")
        check "the password is in nothing written" bash -c '! grep -qF -e "$1" -e "Hunt3r" "${@:2}"' _ "$password" "${written[@]}"
        while read -r name session; do
            check "$name: its session id is in nothing written" bash -c '! grep -qF "$1" "${@:2}"' _ "$session" "${written[@]}"
        done <"$work/answers"
        check "no control character of the centre's reached the log, standard error or the report" \
            bash -c '! grep -qP "[\x00-\x08\x0b-\x1f\x7f]|\xe2\x80\xae" "$@"' _ "$CLIENT_ERR" "$CLIENT_LOG" "$work/report.txt"
        check "a forged line stays inside the line that quotes it" \
            bash -c '! grep -qE "^[0-9T:.Z-]+ info orvanta.login: login granted" "$1"' _ "$CLIENT_LOG"
        # The centre's own texts quote it; the client's lines never do.
        check "the client does not log the user id" \
            bash -c '! grep -v -e " BODY: " -e "login refused after" -e "login failed after" "$1" | grep -q mod42' _ "$CLIENT_LOG"
        ;;
    log_path_refused)
        # Planted in the log's place: a link for its folder, a FIFO for the
        # file. Neither is followed or waited on; the client says so once
        # and works as ever.
        for situation in folder_link fifo; do
            export XDG_STATE_HOME="$work/state-$situation"
            mkdir -p "$XDG_STATE_HOME" "$work/elsewhere-$situation"
            case $situation in
                folder_link) ln -s "$work/elsewhere-$situation" "$XDG_STATE_HOME/orvanta" ;;
                fifo) mkdir -p "$XDG_STATE_HOME/orvanta" && mkfifo "$XDG_STATE_HOME/orvanta/orvanta.log" ;;
            esac
            start_client
            driver_log_in demo1 demo-pass-1
            check "$situation: the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
            check "$situation: standard error says why, once" \
                test "$(grep -cE 'support log .* cannot be written \((the folder .* is a symbolic link|it is a FIFO)' "$CLIENT_ERR")" = 1
            check "$situation: nothing was written through the link" \
                bash -c '[[ -z $(ls -A "$1") ]]' _ "$work/elsewhere-$situation"
            driver_stop_client
        done
        ;;
    wrong_password)
        start_client
        driver_log_in demo1 not-the-password
        check_failed_dialog
        check "the centre refused the password" grep -q 'user="demo1" refused: wrong user id or password' "$CENTRE_LOG"
        check "STATUS and BODY lines with the centre's message" \
            bash -c "grep -qx 'STATUS: 200' '$CLIENT_OUT' && grep -q '^BODY: .*Invalid User ID or Password' '$CLIENT_OUT'"
        # Back in the password field, the right password typed replaces the
        # refused one instead of adding to it.
        driver_type demo-pass-1
        driver_key Return
        check "the right password typed next logs in" driver_wait_until 40 driver_screen_is dashboard
        check "the centre granted that login" grep -q '^POST /center/api/center_login_api.php 200 user="demo1" granted' "$CENTRE_LOG"
        check "two logins in all" test "$(grep -c '^POST /center/api/center_login_api.php' "$CENTRE_LOG")" = 2
        check_no_secrets not-the-password
        check_no_secrets demo-pass-1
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
        sleep 1
        driver_key F5
        sleep 1
        driver_close_window
        driver_wait_for_client_end 20
        check "closing the window ends the client with code 0" test "$CLIENT_EXIT" = 0
        # The whole run in the support log, in order, from start to end; and
        # neither the web engine's registration warnings' cause nor the page
        # item's at close is ours to leave.
        check "the log tells the whole run, in order" /usr/bin/python3 - "$CLIENT_LOG" <<'PY'
import re, sys
lines = open(sys.argv[1]).read().splitlines()
steps = [r"orvanta.process: orvanta [0-9.]+ starts \(process [0-9]+",
         r"orvanta.settings: service host", r"orvanta.discovery: adapter address",
         r"orvanta.login: login granted", r"orvanta.dashboard: start, [0-9]+ ms: page script ran",
         r"orvanta.dashboard: Log out", r"orvanta.login: login granted",
         r"orvanta.dashboard: Reload \(F5\)", r"orvanta.host: the window was closed",
         r"orvanta.process: orvanta ends \(exit code 0\)$"]
at = 0
for step in steps:
    while at < len(lines) and not re.search(step, lines[at]):
        at += 1
    if at == len(lines):
        sys.exit(f"not found in order: {step}")
    at += 1
if re.search(r"orvanta.process: orvanta ends", lines[-1]) is None:
    sys.exit(f"the log does not end with the end: {lines[-1]}")
PY
        check "nothing about the page item at close" bash -c "! grep -q 'Cannot find member' '$CLIENT_ERR' '$CLIENT_LOG'"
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
    close_in_each_state)
        # The window manager's close request ends the client with code 0
        # whatever it shows: the login screen, the "Failed" dialog, a login
        # waiting for its answer, the dashboard. The log says so each time.
        close_and_expect_end() {
            local ends_before
            ends_before=$(grep -c 'orvanta.process: orvanta ends (exit code 0)' "$CLIENT_LOG")
            driver_close_window
            driver_wait_for_client_end 20
            check "closing the window $1 ends the client with code 0" test "$CLIENT_EXIT" = 0
            check "the log says the window was closed and the client ended" \
                test "$(grep -c 'orvanta.process: orvanta ends (exit code 0)' "$CLIENT_LOG")" = $((ends_before + 1))
        }
        start_client
        close_and_expect_end "on the login screen"
        start_client
        driver_log_in demo1 not-the-password
        check "the \"Failed\" dialog opens" driver_wait_until 40 driver_screen_is dialog
        close_and_expect_end "with the dialog open"
        start_client
        # A centre that takes the connection and never answers it.
        kill -STOP "$CENTRE_PID"
        driver_log_in demo1 demo-pass-1
        sleep 2
        close_and_expect_end "while a login waits"
        kill -CONT "$CENTRE_PID"
        start_client
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        check "the page has loaded" driver_wait_until 40 logged orvanta.dashboard 'start, [0-9]+ ms: page script ran'
        close_and_expect_end "on the dashboard"
        check "the log says each close" test "$(grep -c 'orvanta.host: the window was closed' "$CLIENT_LOG")" = 4
        # A second start on the same display, however DISPLAY spells it,
        # brings the first forward.
        start_client
        (cd "$(dirname "$client")" && DISPLAY="unix$DISPLAY" timeout 20 "./$(basename "$client")") >/dev/null 2>&1
        check "DISPLAY=unix$DISPLAY is the same display: the second start handed over" test $? = 0
        check "and the first was asked to come forward" driver_wait_until 10 grep -q 'raising the window' "$CLIENT_LOG"
        driver_stop_client
        check "SIGTERM ends the client, and the log says so" \
            logged orvanta.process 'orvanta ends on signal 15 \(Terminated\)'
        ;;
    update_while_running)
        # A client run from a copy of the build, over which a new build is
        # put while it runs, as a package upgrade does (each file written
        # beside and moved into place). It starts the new build, in the same
        # process and with its window where it was, at the first moment that
        # loses nothing; a build not yet complete, or gone, leaves it running
        # as it is.
        tree="$work/installed"
        build_files=(orvanta getmac liborvanta_engine.so liborvanta_webview.so liborvanta_webview_engine.so data/app.so)
        mkdir -p "$tree"
        cp -a "$bin/orvanta" "$bin/getmac" "$bin"/liborvanta_engine.so "$bin"/liborvanta_webview.so \
            "$bin"/liborvanta_webview_engine.so "$bin/data" "$tree/"
        install_update() {
            local file
            for file in "${build_files[@]}"; do
                cp "$bin/$file" "$tree/$file.new" && mv -f "$tree/$file.new" "$tree/$file"
            done
        }
        starts() { grep -c "orvanta.process: orvanta [0-9.]* starts (process $CLIENT_PID," "$CLIENT_LOG"; }
        restarted_to() { [[ $(starts) == "$1" ]]; }
        window_place() { xdotool getwindowgeometry "$CLIENT_WINDOW" | sed -n 's/.*Position: \([0-9,]*\).*/\1/p'; }
        client="$tree/orvanta"
        start_client
        xdotool windowmove "$CLIENT_WINDOW" 200 150
        check "the window is moved" driver_wait_until 10 bash -c "[[ \$(xdotool getwindowgeometry $CLIENT_WINDOW) == *'Position: 200,150'* ]]"

        # A program file written half-way: not started; once whole, started.
        size=$(stat -c %s "$bin/orvanta")
        rm "$tree/orvanta"
        head -c $((size / 2)) "$bin/orvanta" >"$tree/orvanta"
        chmod +x "$tree/orvanta"
        check "a half-written program is not complete" driver_wait_until 20 \
            logged orvanta.process "the client's files in .* changed but are not complete \(orvanta is not complete"
        check "and the client keeps running as it is" restarted_to 1
        tail -c +$((size / 2 + 1)) "$bin/orvanta" >>"$tree/orvanta"
        check "once whole, the client starts it, in the same process" driver_wait_until 30 restarted_to 2
        check "the log says it restarts into the update" logged orvanta.process 'orvanta restarts into the update \(orvanta [0-9.]+'
        driver_find_client_windows
        check "its window is where it was" test "$(window_place)" = 200,150
        check "the client is still running" kill -0 "$CLIENT_PID"

        # A build that goes (a package removed): nothing is started.
        mv "$tree/data" "$tree/data.removed"
        check "a build without its application is not complete" driver_wait_until 20 \
            logged orvanta.process ".* changed but are not complete \(data/app.so is missing\)"
        sleep 4
        check "the client keeps running as it is" restarted_to 2
        mv "$tree/data.removed" "$tree/data"
        check "its files back are the running build's" driver_wait_until 20 \
            logged orvanta.process ".* are again the ones this build started from"

        # Two updates in quick succession: one restart, into the last.
        install_update
        sleep 0.5
        install_update
        check "two updates in a row start the client once" driver_wait_until 30 restarted_to 3
        sleep 6
        check "and only once" restarted_to 3
        driver_find_client_windows

        # Something typed in: the update waits until nothing would be lost.
        sleep 1
        driver_type demo1
        found=$(grep -c 'an update is installed and complete' "$CLIENT_LOG")
        install_update
        check "with a user id typed in, the update waits" driver_wait_until 30 \
            bash -c "(( \$(grep -c 'an update is installed and complete' '$CLIENT_LOG') > $found ))"
        sleep 4
        check "and the client does not restart" restarted_to 3
        driver_key ctrl+a BackSpace
        check "an emptied login screen starts it" driver_wait_until 30 restarted_to 4
        driver_find_client_windows

        # The dashboard: the update waits, and says so, until log out.
        sleep 1.5
        driver_log_in demo1 demo-pass-1
        check "the dashboard opens" driver_wait_until 40 driver_screen_is dashboard
        check "the page has loaded" driver_wait_until 40 logged orvanta.dashboard 'start, [0-9]+ ms: page script ran'
        install_update
        check "the dashboard says the update applies after log out" driver_wait_until 30 \
            logged orvanta.shell 'an update waits while the dashboard is open: it applies after log out'
        check "above the page" driver_wait_until 10 bash -c "[[ \$(import -window $CLIENT_WINDOW -crop 1x1+4+$((DRIVER_TITLE_BAR_HEIGHT + 4)) +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n1) == '#272633' ]]"
        driver_shot "$work/update-waiting.png"
        sleep 4
        check "the moderator's session is not ended" restarted_to 4
        helpers=$(pgrep -d ' ' -P "$CLIENT_PID")
        driver_click_logout
        check "log out starts the update" driver_wait_until 30 restarted_to 5
        driver_find_client_windows
        check "its window is still where it was" test "$(window_place)" = 200,150
        check "a fresh login screen shows" driver_wait_until 20 driver_screen_is login
        check "the old build's browser helpers ($helpers) have gone" \
            driver_wait_until 20 bash -c "for helper in $helpers; do kill -0 \$helper 2>/dev/null && exit 1; done; exit 0"
        check_no_secrets demo-pass-1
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
