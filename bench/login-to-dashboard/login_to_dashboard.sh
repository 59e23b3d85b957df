#!/usr/bin/env bash
# bench_login_to_dashboard: time from pressing Enter on the login screen to the
# demo centre seeing the dashboard's first request, against the sum of the
# parts measured alone in the same run (the login exchange by curl; a bare web
# engine's first request). Medians of several runs.
#   login_to_dashboard.sh BIN_FOLDER BARE_PROGRAM [RUNS]
# The client is typed into at a person's pace (KEY_DELAY_MS a key, at least
# 40): the moderator's typing is time the client may use.
# The closing lines give the phases of the whole, from the client's support
# log (exchange answered, answer read, browser initialised, cookie stored,
# navigation asked, first request) and of the parts (curl's connection and
# TLS handshake); the last line is "ratio <whole/parts> target 0.5".
set -euo pipefail
bin=$(cd "$1" && pwd)
bare=$2
runs=${3:-5}
key_delay_ms=${KEY_DELAY_MS:-40}
((key_delay_ms >= 40)) || key_delay_ms=40
root=$(cd "$(dirname "$0")/../.." && pwd)
# Chromium's sandbox refuses to start for root: run by root (containers, CI), both browsers go without it.
if ((EUID == 0)); then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

source "$root/tools/screenshots/client-driver.sh"
driver_use_work_folder

now_ms() { date +%s%3N; }

dashboard_requests() { grep -c '^GET /center/dashboard.php' "$CENTRE_LOG" || true; }

# Waits for one more dashboard request than BEFORE; prints the time it showed.
wait_for_dashboard_request() {
    local before=$1 deadline=$((SECONDS + 60))
    while (($(dashboard_requests) <= before)); do
        ((SECONDS < deadline)) || return 1
        sleep 0.005
    done
    now_ms
}

# Resident memory in MiB of a process, and of it with all its descendants
# (the web engine's helper processes).
resident_mib() {
    ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
        { parent[$1] = $2; rss[$1] = $3 }
        END {
            for (p in rss) {
                for (q = p; q != "" && q != 0 && q != root; q = parent[q]) {}
                if (q == root) { all += rss[p]; if (p == root) own = rss[p] }
            }
            printf "%.1f %.1f\n", own / 1024, all / 1024
        }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The phases of one login, from the support log's lines after line FROM:
# when each step was logged, in ms after PRESSED (ms since the epoch). One
# "name ms" line each, for the steps that were logged.
phases_since() {
    local from=$1 pressed=$2 line stamp name
    tail -n "+$((from + 1))" "$CLIENT_LOG" | while IFS= read -r line; do
        case $line in
            *"orvanta.login: "*" answered HTTP "*) name=exchange ;;
            *"orvanta.login: login granted"*) name=answer ;;
            *"orvanta.dashboard: start, "*": browser initialised"*) name=initialised ;;
            *"orvanta.dashboard: start, "*": session cookie "*) name=cookie ;;
            *"orvanta.dashboard: start, "*": the browser took the page's address"*) name=navigation ;;
            *) continue ;;
        esac
        stamp=$(date -d "${line%% *}" +%s%3N) || continue
        echo "$name $((stamp - pressed))"
    done
}

driver_start_display
driver_start_centre "$bin/orvanta-demo-centre" "$work/centre"
mapfile -t settings < <(driver_centre_settings)
login_url="https://$CENTRE_HOST/center/api/center_login_api.php"
dashboard_url="https://$CENTRE_HOST/center/dashboard.php"

for ((run = 1; run <= runs; run++)); do
    # The login exchange alone.
    curl -sS --cacert "$work/centre/cert.pem" -o /dev/null -w '%{time_total} %{time_connect} %{time_appconnect}\n' \
        -F user_id=demo1 -F password=demo-pass-1 -F mac_address="$(cd "$bin" && ./getmac /v /fo csv |
            sed -n '2p' | cut -d'"' -f6)" "$login_url" >"$work/curl.times"
    read -r total connect tls <"$work/curl.times"
    awk -v t="$total" 'BEGIN { printf "%d\n", t * 1000 }' >>"$work/curl"
    awk -v t="$connect" 'BEGIN { printf "%.1f\n", t * 1000 }' >>"$work/curl_connect"
    awk -v t="$tls" -v c="$connect" 'BEGIN { printf "%.1f\n", (t - c) * 1000 }' >>"$work/curl_tls"

    # A bare web engine's first request.
    before=$(dashboard_requests)
    QT_QPA_PLATFORM=xcb "$bare" "$dashboard_url" >"$work/bare.out" 2>"$work/bare.err" &
    bare_pid=$!
    DRIVER_PIDS+=("$bare_pid")
    seen=$(wait_for_dashboard_request "$before") || {
        echo "the bare web engine's request never reached the centre:" >&2
        cat "$work/bare.err" >&2
        exit 1
    }
    asked=$(sed -n 's/^asked //p' "$work/bare.out")
    echo $((seen - asked)) >>"$work/bare"
    driver_stop_pid "$bare_pid"

    # The whole: Enter in the password field to the dashboard's first request.
    driver_start_client "$bin/orvanta" "${settings[@]}"
    sleep 1.5
    driver_focus
    xdotool type --delay "$key_delay_ms" -- demo1
    xdotool key --delay "$key_delay_ms" Tab
    xdotool type --delay "$key_delay_ms" -- demo-pass-1
    driver_focus
    # Warmed while typing: what the client holds just before LOGIN.
    read -r own all < <(resident_mib "$CLIENT_PID")
    echo "$own" >>"$work/warm_own"
    echo "$all" >>"$work/warm_all"
    before=$(dashboard_requests)
    log_lines=$(wc -l <"$CLIENT_LOG")
    pressed=$(now_ms)
    xdotool key Return
    seen=$(wait_for_dashboard_request "$before") || {
        echo "the client's dashboard request never reached the centre:" >&2
        cat "$CLIENT_ERR" >&2
        exit 1
    }
    echo $((seen - pressed)) >>"$work/whole"
    # The steps after the request are logged too: the page script.
    sleep 0.3
    phases_since "$log_lines" "$pressed" | while read -r name ms; do echo "$ms" >>"$work/phase_$name"; done
    driver_stop_client
    echo "run $run: login by curl $(tail -n1 "$work/curl") ms, bare web engine first request $(tail -n1 "$work/bare") ms, LOGIN to dashboard request $(tail -n1 "$work/whole") ms; warmed before LOGIN: resident $own MiB, with helper processes $all MiB"
done

curl_ms=$(median <"$work/curl")
bare_ms=$(median <"$work/bare")
whole_ms=$(median <"$work/whole")
echo "medians: login by curl $curl_ms ms + bare web engine $bare_ms ms = $((${curl_ms%.*} + ${bare_ms%.*})) ms; LOGIN to dashboard request $whole_ms ms"
echo "warmed at the login screen before LOGIN (not a goal): median resident $(median <"$work/warm_own") MiB, with helper processes $(median <"$work/warm_all") MiB"
phases=""
for name in exchange answer initialised cookie navigation; do
    [[ -s "$work/phase_$name" ]] && phases+=" $name $(median <"$work/phase_$name"),"
done
echo "whole phases (ms from LOGIN, medians):$phases request $whole_ms"
echo "parts phases (medians): login by curl $curl_ms ms (connected $(median <"$work/curl_connect"), TLS handshake $(median <"$work/curl_tls") ms more); bare web engine $bare_ms ms"
awk -v whole="$whole_ms" -v a="$curl_ms" -v b="$bare_ms" 'BEGIN { printf "ratio %.3f target 0.5\n", whole / (a + b) }'
