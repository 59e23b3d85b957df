#!/usr/bin/env bash
# orvanta-check from outside, as the centre's IT staff run it:
#   check_program_test.sh BIN_FOLDER CASE [PROGRAM]
# BIN_FOLDER holds the demo centre and, unless PROGRAM names another one (an
# installed orvanta-check, say), orvanta-check beside getmac. Each case sets
# up the PC's situation (the demo centre, the settings that point at it, the
# adapters getmac sees, a proxy) and states each check's status word and
# the exit code; no case's output holds a secret.
set -uo pipefail
bin=$(cd "$1" && pwd)
case_name=$2
program="${3:-$bin/orvanta-check}"
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# Chromium's sandbox refuses to start for root: run by root (containers, CI), the check's browser goes without.
if ((EUID == 0)); then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
unset https_proxy HTTPS_PROXY no_proxy NO_PROXY ORVANTA_SERVICE_HOST ORVANTA_FALLBACK_HOSTS ORVANTA_PINNED_SHA256

source "$root/tools/screenshots/client-driver.sh"
driver_use_work_folder
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
# The clients the check finds are the ones a case starts.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

source "$root/tests/support/checks.sh"

# A tree laid out like /sys/class/net with one wired adapter of a real
# device; its address is given (all zeros: the adapter has none).
net_tree() {
    local tree=$1 address=$2
    mkdir -p "$tree/class/net/eth0" "$tree/devices/eth0" "$tree/bus/drivers/virtio_net"
    echo 2 >"$tree/class/net/eth0/ifindex"
    echo 1 >"$tree/class/net/eth0/type"
    echo "$address" >"$tree/class/net/eth0/address"
    echo up >"$tree/class/net/eth0/operstate"
    echo 0x1003 >"$tree/class/net/eth0/flags"
    ln -s "$tree/devices/eth0" "$tree/class/net/eth0/device"
    ln -s "$tree/bus/drivers/virtio_net" "$tree/devices/eth0/driver"
    echo "$tree/class/net"
}
export ORVANTA_GETMAC_NET_ROOT
ORVANTA_GETMAC_NET_ROOT=$(net_tree "$work/net" 02:00:5e:00:53:01)

OUT="$work/out" ERR="$work/err"
# run_check [NAME=VALUE...] [-- ARGUMENTS...]: runs the program with these
# settings; STATUS is its exit code.
run_check() {
    local settings=()
    while (($# > 0)) && [[ $1 != -- ]]; do
        settings+=("$1")
        shift
    done
    [[ ${1:-} == -- ]] && shift
    env "${settings[@]}" timeout 240 "$program" "$@" >"$OUT" 2>"$ERR"
    STATUS=$?
    echo "--- orvanta-check (exit code $STATUS)"
    cat "$OUT"
}

# expect STATUS_WORD CHECK [TEXT]: the check's line has this status word
# (and holds TEXT).
expect() {
    local word=$1 id=$2 text=${3:-}
    check "$id: $word${text:+, \"$text\"}" \
        bash -c 'grep -E "^$1  $2 " "$3" | grep -qF -- "$4"' _ "$word" "$id" "$OUT" "$text"
}

expect_exit() {
    check "exit code $1" test "$STATUS" = "$1"
}

expect_summary() {
    check "summary \"$1\"" bash -c 'tail -n1 "$2" | grep -qF -- "$1"' _ "$1" "$OUT"
}

# The proxy's password and any session id (48 hex digits, as the centre
# makes them) never reach the output.
PROXY_PASSWORD='Pr0xy-pa55word'
expect_no_secrets() {
    check "no secret in the output" \
        bash -c '! grep -qE -e "$1" -e "[0-9a-fA-F]{48}" "$2" "$3"' _ "$PROXY_PASSWORD" "$OUT" "$ERR"
}

finish() {
    if ((failures > 0)); then
        echo "--- standard error"
        cat "$ERR"
        echo "--- centre"
        cat "$CENTRE_LOG" 2>/dev/null
        exit 1
    fi
    exit 0
}

driver_start_centre "$bin/orvanta-demo-centre" "$work/centre" || exit 1
mapfile -t settings < <(driver_centre_settings)

case "$case_name" in
    ready)
        run_check "${settings[@]}"
        expect PASS adapter '02-00-5E-00-53-01 from the connection "Ethernet"'
        expect PASS settings "service host $CENTRE_HOST (environment)"
        expect PASS resolution "$CENTRE_NAME resolves to 127.0.0.1"
        expect PASS tls "accepted by a pin: the certificate of $CENTRE_NAME has the pinned SHA-256"
        expect PASS endpoint "https://$CENTRE_HOST/center/api/center_login_api.php answered HTTP"
        expect PASS proxy "none: the login goes directly to $CENTRE_NAME"
        expect PASS web-engine "started and loaded a test page"
        expect PASS clients "no client of this user runs now"
        expect_summary "READY: all 8 checks passed"
        expect_exit 0
        # The validating attempt ends in the handshake; the fallback asks.
        check "the centre saw one HEAD request, and nothing posted" \
            bash -c '[[ $(grep -c "^HEAD /center/api/center_login_api.php" "$1") == 1 ]] && ! grep -q "^POST" "$1"' \
            _ "$CENTRE_LOG"
        check "--version names the program and its version" \
            bash -c '[[ $("$1" --version) =~ ^orvanta-check\ [0-9]+\.[0-9]+\.[0-9]+$ ]]' _ "$program"
        ;;
    json)
        run_check "${settings[@]}" -- --json
        expect_exit 0
        check "one JSON document with a result for each check, in order" /usr/bin/python3 - "$OUT" "$CENTRE_SHA256" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
pin = ":".join(sys.argv[2][i:i + 2] for i in range(0, 64, 2)).upper()
checks = {c["check"]: c for c in report["checks"]}
assert report["ready"] is True and report["exit_code"] == 0, report
assert report["summary"] == "READY: all 8 checks passed", report["summary"]
assert [c["check"] for c in report["checks"]] == \
    ["adapter", "settings", "resolution", "tls", "endpoint", "proxy", "web-engine", "clients"], report["checks"]
assert all(c["status"] == "pass" and c["detail"] for c in report["checks"]), report["checks"]
assert checks["adapter"]["facts"]["outcome"] == "02-00-5E-00-53-01", checks["adapter"]
assert checks["settings"]["facts"]["pinned_sha256"]["value"] == [pin], checks["settings"]
assert checks["tls"]["facts"]["outcome"] == "pinned" and checks["tls"]["facts"]["sha256"] == pin, checks["tls"]
assert [a["client"] for a in checks["tls"]["facts"]["attempts"]] == ["validating", "fallback"]
assert isinstance(checks["endpoint"]["facts"]["status"], int), checks["endpoint"]
assert checks["proxy"]["facts"]["type"] == "direct", checks["proxy"]
assert checks["web-engine"]["facts"]["page_loaded"] is True, checks["web-engine"]
PY
        ;;
    centre_stopped)
        driver_stop_centre
        run_check "${settings[@]}"
        expect PASS adapter
        expect PASS settings
        expect PASS resolution
        expect SKIP tls "no TLS handshake took place"
        expect FAIL endpoint "did not answer"
        expect PASS proxy
        expect PASS web-engine
        expect_summary "NOT READY: 1 of 8 checks failed (endpoint), 1 skipped (tls)"
        expect_exit 1
        ;;
    certificate_not_pinned)
        # The centre's certificate neither validates nor matches the pin.
        run_check "${settings[@]}" ORVANTA_PINNED_SHA256="$(printf 'ab%.0s' {1..32})"
        expect PASS settings "pinned AB:AB:"
        expect FAIL tls "the certificate of $CENTRE_NAME was refused by validation and by the fallback"
        expect FAIL tls "is not pinned"
        expect FAIL endpoint "did not answer"
        expect_summary "NOT READY: 2 of 8 checks failed (tls, endpoint)"
        expect_exit 1
        check "the centre answered nothing" bash -c '! grep -qE "^(HEAD|GET|POST) " "$1"' _ "$CENTRE_LOG"
        ;;
    bad_proxy_setting)
        # A setting the login cannot use fails it rather than going around
        # the proxy.
        run_check "${settings[@]}" https_proxy="ftp://moderator:$PROXY_PASSWORD@127.0.0.1:21"
        expect FAIL proxy "The https_proxy setting names an unsupported proxy type \"ftp\""
        expect SKIP tls
        expect FAIL endpoint "unsupported proxy type"
        expect_summary "NOT READY: 2 of 8 checks failed (endpoint, proxy), 1 skipped (tls)"
        expect_exit 1
        expect_no_secrets
        run_check "${settings[@]}" https_proxy="ftp://moderator:$PROXY_PASSWORD@127.0.0.1:21" -- --json
        expect_exit 1
        expect_no_secrets
        check "the centre saw nothing" bash -c '! grep -qE "^(HEAD|GET|POST) " "$1"' _ "$CENTRE_LOG"
        ;;
    unreachable_proxy)
        closed_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        run_check "${settings[@]}" https_proxy="http://moderator:$PROXY_PASSWORD@127.0.0.1:$closed_port"
        expect PASS proxy "the login goes through the HTTP proxy 127.0.0.1:$closed_port (from https_proxy, with credentials, not shown)"
        expect SKIP tls
        expect FAIL endpoint "Connection refused by the proxy 127.0.0.1:$closed_port"
        expect_exit 1
        expect_no_secrets
        ;;
    no_usable_adapter)
        ORVANTA_GETMAC_NET_ROOT=$(net_tree "$work/no-address" 00:00:00:00:00:00)
        run_check "${settings[@]}"
        expect FAIL adapter "MAC Not Found: no line of the listing is a Wi-Fi or Ethernet connection with an address"
        expect PASS tls
        expect PASS endpoint
        expect_summary "NOT READY: 1 of 8 checks failed (adapter)"
        expect_exit 1
        ;;
    malformed_setting)
        # Reported as the client reports it; the built-in hosts stay, and
        # the centre's host is not one of them, so the built-in service host
        # stays too.
        run_check "${settings[@]}" ORVANTA_FALLBACK_HOSTS="example.org,$CENTRE_NAME"
        expect FAIL settings "service host centre.orvanta.example (built in)"
        expect FAIL settings "fallback hosts orvanta.example, www.orvanta.example, centre.orvanta.example (built in)"
        expect FAIL settings "ORVANTA_FALLBACK_HOSTS must be three host names separated by commas: \"example.org,$CENTRE_NAME\"; keeping the built-in hosts"
        expect FAIL settings "ORVANTA_SERVICE_HOST's host \"$CENTRE_NAME\" is not one of the fallback hosts"
        expect SKIP tls
        expect FAIL endpoint
        expect_exit 1
        check "the centre saw nothing" bash -c '! grep -qE "^(HEAD|GET|POST) " "$1"' _ "$CENTRE_LOG"
        ;;
    report)
        # A support log with a password and a session id in it, as a careless
        # line might hold them, and a proxy variable with credentials that
        # no_proxy sets aside.
        export XDG_STATE_HOME="$work/state"
        mkdir -p "$XDG_STATE_HOME/orvanta"
        session=$(printf '5a%.0s' {1..24})
        echo "an older line" >"$XDG_STATE_HOME/orvanta/orvanta.log.1"
        printf 'orvanta started\nPOST login user=demo1 password=%s\nBODY: {"status":"success","session_id":"%s"}\n' \
            "$PROXY_PASSWORD" "$session" >"$XDG_STATE_HOME/orvanta/orvanta.log"
        run_check "${settings[@]}" https_proxy="http://moderator:$PROXY_PASSWORD@127.0.0.1:3128" no_proxy="*" \
            -- --report "$work/report.txt"
        expect_exit 0
        expect_summary "READY: all 8 checks passed"
        sed 's/^/  report: /' "$work/report.txt" | head -n 60
        for part in "== versions" "orvanta: " "Qt: 6." "web engine: Chromium " "READY: all 8 checks passed" \
            "PASS  tls         accepted by a pin" "service host: $CENTRE_HOST (environment)" \
            "https_proxy=http://<credentials removed>@127.0.0.1:3128" "--- $XDG_STATE_HOME/orvanta/orvanta.log.1" \
            "an older line" "POST login user=demo1 password=" "== checks as JSON"; do
            check "the report holds \"$part\"" grep -qF -- "$part" "$work/report.txt"
        done
        check "the report holds no password and no session id" \
            bash -c '! grep -qE -e "$1" -e "$2" "$3"' _ "$PROXY_PASSWORD" "$session" "$work/report.txt"
        check "standard error says where the report is" grep -qF "$work/report.txt" "$ERR"

        check "the report is the user's alone (0600)" test "$(stat -c %a "$work/report.txt")" = 600

        # Credentials in every setting, with characters an address does not
        # allow: the settings refuse the service host, the report shows
        # neither.
        at_password='Pr0xy@pa55@w0rd'
        run_check "${settings[@]}" ORVANTA_SERVICE_HOST="moderator:$at_password@$CENTRE_HOST" \
            https_proxy="http://moderator:$at_password@127.0.0.1:3128" no_proxy="*" -- --report "$work/report.txt"
        check "the report holds no part of a password with @ in it" \
            bash -c '! grep -qE -e "pa55|w0rd" "$1"' _ "$work/report.txt"
        check "the service host's user information is removed" \
            grep -qF "ORVANTA_SERVICE_HOST=<credentials removed>@$CENTRE_HOST" "$work/report.txt"

        XDG_STATE_HOME="$work/no-state"
        run_check "${settings[@]}" -- --report "$work/report.txt"
        check "without a log the report says so" \
            grep -qF "there is no support log in $work/no-state/orvanta" "$work/report.txt"
        run_check "${settings[@]}" -- --report "$work/missing-folder/report.txt"
        expect_exit 3
        check "a report that cannot be written is said so" grep -qF "the report could not be written" "$ERR"
        check "a missing folder is named" grep -qF "the folder $work/missing-folder does not exist" "$ERR"

        # Planted in a folder others may write to: a link to someone's file,
        # and a FIFO. Neither is followed, replaced or waited on.
        echo "someone else's file" >"$work/victim"
        ln -s "$work/victim" "$work/shared-report.txt"
        started=$SECONDS
        run_check "${settings[@]}" -- --report "$work/shared-report.txt"
        expect_exit 3
        check "a link at the report's path is refused" grep -qF "is a symbolic link" "$ERR"
        check "the link's target is untouched" test "$(cat "$work/victim")" = "someone else's file"
        check "the link is still a link" test -L "$work/shared-report.txt"
        mkfifo "$work/fifo-report.txt"
        run_check "${settings[@]}" -- --report "$work/fifo-report.txt"
        expect_exit 3
        check "a FIFO at the report's path is refused" grep -qF "is a FIFO" "$ERR"
        check "no temporary file is left behind" bash -c '! ls -A "$1" | grep -q "^\.shared-report\|^\.fifo-report"' _ "$work"

        # A FIFO where the log should be: said so in the report, not waited on.
        XDG_STATE_HOME="$work/fifo-state"
        mkdir -p "$XDG_STATE_HOME/orvanta"
        mkfifo "$XDG_STATE_HOME/orvanta/orvanta.log"
        run_check "${settings[@]}" -- --report "$work/report.txt"
        expect_exit 0
        check "a FIFO in the log's place is named in the report" \
            grep -qF "$XDG_STATE_HOME/orvanta/orvanta.log: could not be read: it is a FIFO" "$work/report.txt"
        check "nothing waited on a FIFO" test $((SECONDS - started)) -lt 60
        ;;
    login_service_missing)
        # The centre's web server runs (nginx, with the centre's certificate)
        # but the login script was never deployed: every path is not found.
        conf="$work/nginx"
        port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        mkdir -p "$conf/temp" "$conf/www"
        cat >"$conf/nginx.conf" <<CONF
$( ((EUID == 0)) && echo "user root;")
daemon off;
worker_processes 1;
pid $conf/nginx.pid;
error_log $conf/error.log info;
events { worker_connections 16; }
http {
    access_log $conf/access.log;
    client_body_temp_path $conf/temp/body;
    proxy_temp_path $conf/temp/proxy;
    fastcgi_temp_path $conf/temp/fastcgi;
    uwsgi_temp_path $conf/temp/uwsgi;
    scgi_temp_path $conf/temp/scgi;
    server {
        listen 127.0.0.1:$port ssl;
        server_name localhost;
        ssl_certificate $work/centre/cert.pem;
        ssl_certificate_key $work/centre/key.pem;
        root $conf/www;
    }
}
CONF
        nginx=$(command -v nginx || echo /usr/sbin/nginx)
        "$nginx" -e "$conf/error.log" -c "$conf/nginx.conf" >"$conf/stdout.log" 2>&1 &
        DRIVER_PIDS+=($!)
        driver_wait_until 15 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null ||
            { echo "FAILED: nginx did not start"; cat "$conf/error.log"; exit 1; }
        run_check ORVANTA_SERVICE_HOST="localhost:$port" "${settings[1]}" "${settings[2]}"
        expect PASS tls "accepted by a pin"
        expect FAIL endpoint "the login service is not at https://localhost:$port/center/api/center_login_api.php (HTTP 404 to HEAD through the fallback)"
        expect_summary "NOT READY: 1 of 8 checks failed (endpoint)"
        expect_exit 1
        check "nginx was asked with HEAD" grep -q '"HEAD /center/api/center_login_api.php' "$conf/access.log"
        ;;
    running_clients)
        # A client of this user runs, from a copy of the build: while it runs
        # the installed build the check passes; once an update is put over
        # it (and it cannot restart: something is typed in) the check fails
        # and says so, and the report names it.
        driver_start_display || exit 1
        tree="$work/installed"
        mkdir -p "$tree"
        cp -a "$bin/orvanta" "$bin/getmac" "$bin"/liborvanta_engine.so "$bin"/liborvanta_webview.so \
            "$bin"/liborvanta_webview_engine.so "$bin/data" "$tree/"
        export XDG_STATE_HOME="$work/state"
        driver_start_client "$tree/orvanta" "${settings[@]}" || exit 1
        run_check "${settings[@]}"
        expect PASS clients "1 client runs the installed build: the client on $DISPLAY (process $CLIENT_PID, orvanta "
        expect_exit 0
        sleep 1.5
        driver_type demo1
        cp "$bin/orvanta" "$tree/orvanta.new" && mv -f "$tree/orvanta.new" "$tree/orvanta"
        check "the client finds the update complete" driver_wait_until 30 \
            grep -q 'an update is installed and complete' "$XDG_STATE_HOME/orvanta/orvanta.log"
        run_check "${settings[@]}" -- --report "$work/report.txt"
        expect FAIL clients "the client on $DISPLAY (process $CLIENT_PID, orvanta "
        expect FAIL clients "runs a build that was replaced on disk since it started: the update (orvanta "
        expect FAIL clients "renew the centre's certificate only once it runs the installed build"
        expect_summary "NOT READY: 1 of 8 checks failed (clients)"
        expect_exit 1
        check "the report names the PC" grep -qx "host name: $(hostname)" "$work/report.txt"
        check "the report names the client and its waiting update" \
            grep -qE "^process $CLIENT_PID on $DISPLAY: orvanta [0-9.]+, started .* from $tree/orvanta; its build was replaced on disk since; the update waits: orvanta " "$work/report.txt"
        driver_key ctrl+a BackSpace
        check "emptied, the login screen starts the update" driver_wait_until 30 \
            bash -c "[[ \$(grep -c 'orvanta.process: orvanta [0-9.]* starts' '$XDG_STATE_HOME/orvanta/orvanta.log') == 2 ]]"
        sleep 2
        run_check "${settings[@]}"
        expect PASS clients "1 client runs the installed build"
        expect_exit 0
        driver_stop_client
        run_check "${settings[@]}"
        expect PASS clients "no client of this user runs now"
        ;;
    listing_program_hangs)
        # A copy of the program beside a getmac that does not end, then
        # beside none at all; the web engine part stays where it is.
        mkdir "$work/copy"
        cp "$program" "$work/copy/orvanta-check"
        ln -s "$(dirname "$(readlink -f "$program")")/liborvanta_webview_engine.so" "$work/copy/"
        printf '#!/bin/sh\nexec sleep 25\n' >"$work/copy/getmac"
        chmod +x "$work/copy/getmac"
        program="$work/copy/orvanta-check"
        started=$SECONDS
        run_check "${settings[@]}"
        expect FAIL adapter "no address yet: the listing program $work/copy/getmac did not end within 20 s"
        expect PASS endpoint
        check "the other checks ran after the limit" test $((SECONDS - started)) -lt 60
        expect_exit 1
        rm "$work/copy/getmac"
        run_check "${settings[@]}"
        expect FAIL adapter "MAC Error: the listing program $work/copy/getmac could not be started"
        expect_exit 1
        ;;
    exit_codes)
        # The centre's scripts read nothing but the exit code: every run,
        # ready or not, ends with its documented one, also at the very end,
        # after the report is printed and the program takes itself apart.
        # Without its per-thread cache, glibc's allocator checks its lists
        # as memory is freed, so a write into freed memory (a reference
        # dropped twice, say, inside Qt, where no sanitizer looks) aborts
        # every run rather than a third of them.
        runs=12
        export GLIBC_TUNABLES="glibc.malloc.tcache_count=0${GLIBC_TUNABLES:+:$GLIBC_TUNABLES}"
        codes=()
        for ((i = 0; i < runs; i++)); do
            env "${settings[@]}" timeout 120 "$program" >"$OUT" 2>"$ERR"
            codes+=("$?")
        done
        check "$runs runs while the centre answers each exit with 0 (got ${codes[*]})" \
            test "${codes[*]}" = "$(printf '0 %.0s' $(seq "$runs") | sed 's/ $//')"
        driver_stop_centre
        codes=()
        for ((i = 0; i < runs; i++)); do
            env "${settings[@]}" timeout 120 "$program" >"$OUT" 2>"$ERR"
            codes+=("$?")
        done
        check "$runs runs without the centre each exit with 1 (got ${codes[*]})" \
            test "${codes[*]}" = "$(printf '1 %.0s' $(seq "$runs") | sed 's/ $//')"
        run_check -- --no-such-option
        expect_exit 2
        run_check -- --report "$work/missing-folder/report.txt"
        expect_exit 3
        ;;
    root_without_sandbox_variable)
        if ((EUID != 0)); then
            echo "skipped: only root meets the browser sandbox's refusal"
            exit 77
        fi
        unset QTWEBENGINE_DISABLE_SANDBOX
        run_check "${settings[@]}"
        expect FAIL web-engine "cannot start as root with its sandbox on"
        expect FAIL web-engine "set QTWEBENGINE_DISABLE_SANDBOX=1"
        expect_summary "NOT READY: 1 of 8 checks failed (web-engine)"
        expect_exit 1
        ;;
    *)
        echo "unknown case $case_name"
        exit 2
        ;;
esac
expect_no_secrets
finish
