#!/usr/bin/env bash
# What the real client trusts, in both its halves.
#   browser_trust_test.sh BIN_FOLDER ROWS_PROGRAM CASE
# CASE is one of
#   table             the certificate table (tests/support/certificate_table.h)
#                     and the chains a centre's administrator makes with
#                     openssl and easy-rsa, each served on the loopback under
#                     a name of its own, with their roots put into the
#                     system's store while the client runs: the login's code
#                     and the dashboard page in the real client give each the
#                     expected verdict, in the same words
#   outside_switches  browser switches that would widen what the browser
#                     trusts, in QTWEBENGINE_CHROMIUM_FLAGS and on the
#                     command line, are named and left out: the page goes to
#                     the centre, not to the proxy they name
# The table's roots go into the system's store for the case's duration only
# (tests/support/system_store.sh); that needs root or sudo without a
# password, else the case is skipped.
set -uo pipefail
bin=$(cd "$1" && pwd)
rows_program=$2
case_name=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if ((EUID == 0)); then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

source "$root/tools/screenshots/client-driver.sh"
driver_use_work_folder
source "$root/tests/support/checks.sh"
source "$root/tests/support/system_store.sh"
trap 'system_store_restore; driver_stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

show_logs() {
    for log in "$@" "$CLIENT_OUT" "$CLIENT_ERR" "$CLIENT_LOG"; do
        echo "--- $(basename "$log")"
        cat "$log" 2>/dev/null
    done
}

finish() {
    if ((failures > 0)); then
        show_logs "$@"
        exit 1
    fi
    exit 0
}

# --- the chains an administrator makes ------------------------------------

# compat_row NAME HOST FOLDER: a row of the table's layout from the files a
# tool made: chain.pem as the server sends it, key.pem, roots.pem.
compat_row() {
    local name=$1 host=$2 made=$3 row="$work/rows/$1"
    mkdir -p "$row"
    cp "$made/chain.pem" "$row/chain.pem" && cp "$made/key.pem" "$row/key.pem" &&
        cp "$made/roots.pem" "$row/roots.pem" || return 1
    echo "$host" >"$row/host"
    echo accepted >"$row/expect"
}

# openssl as an administrator runs it: a root from req -x509 with nothing
# but the defaults (RSA 2048), and a server certificate from x509 -req with
# an extension file that names the host.
make_openssl_defaults() {
    local made="$work/made/openssl-defaults" host=openssl-defaults.table.test
    mkdir -p "$made" && (
        cd "$made" &&
            openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Centre root (openssl defaults)" \
                -keyout root.key -out roots.pem &&
            openssl req -newkey rsa:2048 -nodes -subj "/CN=$host" -keyout key.pem -out leaf.csr &&
            printf 'subjectAltName=DNS:%s\n' "$host" >leaf.ext &&
            openssl x509 -req -in leaf.csr -CA roots.pem -CAkey root.key -CAcreateserial -days 2 \
                -extfile leaf.ext -out chain.pem
    ) && compat_row OpenSslDefaults "$host" "$made"
}

# The README's recipe: root, intermediate with a path length, server; P-256,
# with extension files throughout. The server sends its chain out of order,
# with the root.
make_openssl_recipe() {
    local made="$work/made/openssl-recipe" host=openssl-recipe.table.test
    mkdir -p "$made" && (
        cd "$made" &&
            openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
                -subj "/O=Centre/CN=Centre root (recipe)" -keyout root.key -out roots.pem \
                -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
            openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
                -subj "/O=Centre/CN=Centre intermediate (recipe)" -keyout intermediate.key -out intermediate.csr &&
            printf 'basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n' \
                >intermediate.ext &&
            openssl x509 -req -in intermediate.csr -CA roots.pem -CAkey root.key -CAcreateserial -days 2 \
                -extfile intermediate.ext -out intermediate.pem &&
            openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=$host" \
                -keyout key.pem -out leaf.csr &&
            printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n%s\n%s\n' \
                'extendedKeyUsage=serverAuth' "subjectAltName=DNS:$host" >leaf.ext &&
            openssl x509 -req -in leaf.csr -CA intermediate.pem -CAkey intermediate.key -CAcreateserial -days 2 \
                -extfile leaf.ext -out leaf.pem &&
            cat leaf.pem roots.pem intermediate.pem >chain.pem
    ) && compat_row OpenSslRecipeOutOfOrder "$host" "$made"
}

# Larger RSA keys: a 4096-bit root and a 3072-bit server.
make_openssl_large_rsa() {
    local made="$work/made/openssl-large" host=openssl-large-rsa.table.test
    mkdir -p "$made" && (
        cd "$made" &&
            openssl req -x509 -newkey rsa:4096 -nodes -days 2 -subj "/CN=Centre root (RSA 4096)" \
                -keyout root.key -out roots.pem &&
            openssl req -newkey rsa:3072 -nodes -subj "/CN=$host" -keyout key.pem -out leaf.csr &&
            printf 'subjectAltName=DNS:%s\n' "$host" >leaf.ext &&
            openssl x509 -req -in leaf.csr -CA roots.pem -CAkey root.key -CAcreateserial -days 2 \
                -extfile leaf.ext -out chain.pem
    ) && compat_row OpenSslLargeRsa "$host" "$made"
}

# Debian's easy-rsa, as its documentation runs it.
make_easy_rsa() {
    local made="$work/made/easy-rsa" host=easy-rsa.table.test
    mkdir -p "$made" && (
        cd "$made" && export EASYRSA_PKI="$made/pki" EASYRSA_BATCH=1 &&
            /usr/share/easy-rsa/easyrsa init-pki &&
            /usr/share/easy-rsa/easyrsa --req-cn="Centre root (easy-rsa)" build-ca nopass &&
            /usr/share/easy-rsa/easyrsa --subject-alt-name="DNS:$host" build-server-full "$host" nopass &&
            cp pki/ca.crt roots.pem && cp "pki/issued/$host.crt" chain.pem && cp "pki/private/$host.key" key.pem
    ) && compat_row EasyRsa "$host" "$made"
}

# --- the table ---------------------------------------------------------------

served_value() {
    sed -n "s/^$1 //p" "$work/served" | head -n1
}

# The page's verdict on HOST as the client's support log has it:
# "accepted REASON" or "refused REASON"; empty when none was logged.
page_verdict() {
    local line
    line=$(grep -F "orvanta.trust: The certificate of $1 for a page was " "$CLIENT_LOG" | head -n1)
    case "$line" in
        *"for a page was accepted: "*) echo "accepted ${line#*for a page was accepted: }" ;;
        *"for a page was refused ("*) echo "refused $(sed 's/.*for a page was refused ([^)]*): //' <<<"$line")" ;;
    esac
}

every_page_judged() {
    local row
    for row in "$work/rows"/*/; do
        [[ -n $(page_verdict "$(cat "$row/host")") ]] || return 1
    done
}

check_row() {
    local row=$1 name host expected reason login page
    name=$(basename "$row")
    host=$(cat "$row/host")
    expected=$(head -n1 "$row/expect")
    reason=$(sed -n 2p "$row/expect")
    login=$(sed -n "s/^login $name //p" "$work/login" | head -n1)
    page=$(page_verdict "$host")
    check "$name: the login's code gives \"$expected\" (${login:-no verdict})" test "${login%% *}" = "$expected"
    check "$name: the page gives \"$expected\" (${page:-no verdict})" test "${page%% *}" = "$expected"
    check "$name: in the same words" test "${login#* }" = "${page#* }"
    if [[ $expected == refused ]]; then
        check "$name: the words name the cause (\"$reason\")" grep -qF -- "$reason" <<<"$login"
        check "$name: the page's server got no request" bash -c "! grep -qx 'request $name' '$work/served'"
    else
        check "$name: the page's server got its request" driver_wait_until 20 grep -qx "request $name" "$work/served"
    fi
    check "$name: no \"Unknown error\"" bash -c '! grep -qF "Unknown error" <<<"$1"' words "$page $login"
}

run_table() {
    if ! system_store_usable; then
        echo "skipped: changing the system's store of authorities needs root"
        exit 77
    fi
    local started=$SECONDS
    "$rows_program" write "$work/rows" || { echo "FAILED: the table's rows were not written"; exit 1; }
    make_openssl_defaults >"$work/openssl.log" 2>&1 && make_openssl_recipe >>"$work/openssl.log" 2>&1 &&
        make_openssl_large_rsa >>"$work/openssl.log" 2>&1 && make_easy_rsa >"$work/easy-rsa.log" 2>&1 ||
        { cat "$work/openssl.log" "$work/easy-rsa.log"; echo "FAILED: the administrator's chains were not made"; exit 1; }

    "$rows_program" serve "$work/rows" >"$work/served" 2>"$work/serve.err" &
    DRIVER_PIDS+=($!)
    driver_wait_until 30 grep -qx ready "$work/served" || { show_logs "$work/serve.err"; echo "FAILED: no servers"; exit 1; }
    local proxy centre sha256
    proxy=$(served_value proxy)
    centre=$(served_value centre)
    sha256=$(served_value sha256)

    driver_start_display || exit 1
    # The centre is reached through its pin; every page and the login go
    # through the proxy, which reaches the table's names at the loopback.
    driver_start_client "$bin/orvanta" "https_proxy=http://127.0.0.1:$proxy" "ORVANTA_SERVICE_HOST=localhost:$centre" \
        "ORVANTA_FALLBACK_HOSTS=example.org,www.example.org,localhost" "ORVANTA_PINNED_SHA256=$sha256" ||
        { show_logs; echo "FAILED: the client did not start"; exit 1; }

    # The roots go into the store while the client runs: they count at its
    # next decision.
    local roots number=0 seen=" "
    for roots in "$work/rows"/*/roots.pem; do
        local digest
        digest=$(sha256sum "$roots" | cut -c1-16)
        [[ $seen == *" $digest "* ]] && continue
        seen+="$digest "
        number=$((number + 1))
        system_store_add "table-$number" "$roots" || { echo "FAILED: the roots were not added"; exit 1; }
    done
    system_store_apply
    check "the system's store holds the table's roots" \
        openssl verify -CApath /etc/ssl/certs -untrusted "$work/rows/ChainInOrder/chain.pem" "$work/rows/ChainInOrder/chain.pem"

    "$rows_program" login "$work/rows" "$work/served" >"$work/login" 2>"$work/login.err"
    check "the login's code judged every row" grep -qx done "$work/login"

    sleep 1
    driver_log_in demo1 demo-pass-1
    check "the dashboard replaces the login screen" driver_wait_until 40 driver_screen_is dashboard
    check "every row's page was judged" driver_wait_until 60 every_page_judged
    local row
    for row in "$work/rows"/*/; do
        check_row "${row%/}"
    done
    driver_shot "$work/dashboard.png"
    if [[ -n "${ORVANTA_E2E_SHOTS:-}" ]]; then cp "$work/dashboard.png" "$ORVANTA_E2E_SHOTS/certificate-table.png"; fi
    echo "the table took $((SECONDS - started)) s"
    finish "$work/served" "$work/serve.err" "$work/login" "$work/login.err"
}

# --- switches from outside ----------------------------------------------------

run_outside_switches() {
    driver_start_display || exit 1
    driver_start_centre "$bin/orvanta-demo-centre" "$work/centre" || exit 1
    # Where the refused proxy switch would send the pages: a listener that
    # notes every connection.
    local impostor
    impostor=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    /usr/bin/python3 -c '
import socket, sys
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", int(sys.argv[1])))
listener.listen(16)
while True:
    connection, _ = listener.accept()
    with open(sys.argv[2], "a") as log:
        log.write("connection\n")
    connection.close()
' "$impostor" "$work/impostor.log" &
    DRIVER_PIDS+=($!)
    : >"$work/impostor.log"
    local settings
    mapfile -t settings < <(driver_centre_settings)
    (cd "$bin" && exec env "${settings[@]}" QT_QPA_PLATFORM=xcb \
        QTWEBENGINE_CHROMIUM_FLAGS="--ignore-certificate-errors --proxy-server=http://127.0.0.1:$impostor --disable-gpu" \
        ./orvanta --disable-web-security) >"$DRIVER_LOGS/client.out" 2>"$DRIVER_LOGS/client.err" &
    CLIENT_PID=$!
    DRIVER_PIDS+=("$CLIENT_PID")
    CLIENT_OUT="$DRIVER_LOGS/client.out"
    CLIENT_ERR="$DRIVER_LOGS/client.err"
    CLIENT_LOG="$XDG_STATE_HOME/orvanta/orvanta.log"
    driver_find_client_windows || { show_logs; echo "FAILED: the client did not start"; exit 1; }
    check "standard error names the refused switches" \
        grep -qF "refused --ignore-certificate-errors, --proxy-server=http://127.0.0.1:$impostor" "$CLIENT_ERR"
    check "so does the support log" grep -qF "refused --ignore-certificate-errors" "$CLIENT_LOG"
    check "the command line's option is named as ignored" \
        grep -qF "the command line's --disable-web-security is ignored" "$CLIENT_ERR"
    sleep 1.5
    driver_log_in demo1 demo-pass-1
    check "the dashboard replaces the login screen" driver_wait_until 40 driver_screen_is dashboard
    check "the centre got the dashboard request with the session cookie" \
        driver_wait_until 30 grep -q '^GET /center/dashboard.php 200 cookie=valid user="demo1"' "$CENTRE_LOG"
    check "the page's certificate went to the client's rule, not past it" \
        grep -qF "The certificate of $CENTRE_NAME for a page was accepted: pinned for the fallback host" "$CLIENT_LOG"
    check "nothing went to the proxy the refused switch named" test ! -s "$work/impostor.log"
    check "a harmless switch is kept" bash -c "! grep -qF -- '--disable-gpu' <(grep 'refused' '$CLIENT_ERR')"
    finish "$CENTRE_LOG" "$work/impostor.log"
}

case "$case_name" in
    table) run_table ;;
    outside_switches) run_outside_switches ;;
    *)
        echo "unknown case $case_name"
        exit 2
        ;;
esac
