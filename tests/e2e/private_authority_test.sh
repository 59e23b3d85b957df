#!/usr/bin/env bash
# The client against a centre deployed the common way: nginx in front of the
# centre's service, with a certificate chain (root, intermediate, leaf) from
# the centre's own authority, whose root the PC trusts through the system's
# store (update-ca-certificates).
#   private_authority_test.sh BIN_FOLDER CASE
# CASE is one of
#   installed   the root is in the system's store: the login and the
#               dashboard page are both accepted by validation alone
#   removed     the root is not: the login through nginx is refused, and a
#               dashboard on nginx reached after a pinned login is refused too
# The root goes into /usr/local/share/ca-certificates for the case's duration
# only, under the lock for system-wide changes, and is taken out again
# however the case ends (tests/support/system_store.sh); that needs root (or
# sudo without a password), else the case is skipped.
set -uo pipefail
bin=$(cd "$1" && pwd)
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if ((EUID == 0)); then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

source "$root/tests/support/system_store.sh"
if ! system_store_usable; then
    echo "skipped: changing the system's store of authorities needs root"
    exit 77
fi
nginx=$(command -v nginx || echo /usr/sbin/nginx)
if [[ ! -x "$nginx" ]]; then
    echo "FAILED: nginx is not installed (tools/setup.sh tests installs it)"
    exit 1
fi

source "$root/tools/screenshots/client-driver.sh"
driver_use_work_folder
source "$root/tests/support/checks.sh"

# The root leaves the store on every way out, a failed check or a signal
# included.
trap 'system_store_restore; driver_stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

show_logs() {
    for log in "$CENTRE_LOG" "$CLIENT_OUT" "$CLIENT_ERR" "$work/nginx/access.log" "$work/nginx/error.log"; do
        echo "--- $(basename "$log")"
        cat "$log" 2>/dev/null
    done
}

# --- the centre's authority: root -> intermediate -> leaf for localhost
make_chain() {
    local pki="$work/pki" tag
    tag="$$-$RANDOM"
    mkdir -p "$pki"
    (
        cd "$pki" || exit 1
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
            -subj "/O=Orvanta e2e/CN=Orvanta e2e root $tag" -keyout root.key -out root.pem \
            -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
            openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
                -subj "/O=Orvanta e2e/CN=Orvanta e2e intermediate $tag" -keyout intermediate.key -out intermediate.csr &&
            openssl x509 -req -in intermediate.csr -CA root.pem -CAkey root.key -CAcreateserial -days 2 \
                -extfile <(printf 'basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n') \
                -out intermediate.pem &&
            openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
                -keyout leaf.key -out leaf.csr &&
            openssl x509 -req -in leaf.csr -CA intermediate.pem -CAkey intermediate.key -CAcreateserial -days 2 \
                -extfile <(printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n') \
                -out leaf.pem &&
            cat leaf.pem intermediate.pem >fullchain.pem
    ) >"$pki/openssl.log" 2>&1
}

free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# nginx in front of the demo centre, on two ports: PRIVATE_PORT with the
# private chain, PINNED_PORT with the centre's own self-signed certificate
# (which the client pins). Both rewrite the centre's own address in its
# answers to the private one, so every dashboard is on PRIVATE_PORT.
start_nginx() {
    local conf="$work/nginx" centre_port=${CENTRE_HOST##*:} user_line=""
    mkdir -p "$conf/temp"
    PRIVATE_PORT=$(free_port)
    PINNED_PORT=$(free_port)
    ((EUID == 0)) && user_line="user root;"
    local proxy="
        location / {
            proxy_pass https://127.0.0.1:$centre_port;
            proxy_ssl_verify off;
            proxy_set_header Accept-Encoding \"\";
            sub_filter 'https://localhost:$centre_port' 'https://localhost:$PRIVATE_PORT';
            sub_filter_once off;
            sub_filter_types application/json;
        }"
    cat >"$conf/nginx.conf" <<EOF
$user_line
daemon off;
worker_processes 1;
pid $conf/nginx.pid;
error_log $conf/error.log info;
events { worker_connections 64; }
http {
    access_log $conf/access.log;
    client_body_temp_path $conf/temp/body;
    proxy_temp_path $conf/temp/proxy;
    fastcgi_temp_path $conf/temp/fastcgi;
    uwsgi_temp_path $conf/temp/uwsgi;
    scgi_temp_path $conf/temp/scgi;
    server {
        listen 127.0.0.1:$PRIVATE_PORT ssl;
        server_name localhost;
        ssl_certificate $work/pki/fullchain.pem;
        ssl_certificate_key $work/pki/leaf.key;
        $proxy
    }
    server {
        listen 127.0.0.1:$PINNED_PORT ssl;
        server_name localhost;
        ssl_certificate $work/centre/cert.pem;
        ssl_certificate_key $work/centre/key.pem;
        $proxy
    }
}
EOF
    "$nginx" -e "$conf/error.log" -c "$conf/nginx.conf" >"$conf/stdout.log" 2>&1 &
    NGINX_PID=$!
    DRIVER_PIDS+=("$NGINX_PID")
    driver_wait_until 15 bash -c "exec 3<>/dev/tcp/127.0.0.1/$PRIVATE_PORT && exec 4<>/dev/tcp/127.0.0.1/$PINNED_PORT" 2>/dev/null ||
        driver_fail "nginx did not start: $(cat "$conf/error.log" "$conf/stdout.log" 2>/dev/null)"
}

# start_client SERVICE_PORT: a fresh client (the browser keeps its own
# verdicts per process) whose login goes to nginx on that port.
start_client() {
    driver_start_client "$bin/orvanta" "ORVANTA_SERVICE_HOST=localhost:$1" \
        "ORVANTA_FALLBACK_HOSTS=example.org,www.example.org,localhost" "ORVANTA_PINNED_SHA256=$CENTRE_SHA256" || {
        echo "FAILED: the client did not start"
        show_logs
        exit 1
    }
    # Discovery ends quickly on a real PC; LOGIN before it would be refused.
    sleep 1.5
}

nginx_saw() {
    grep -q "\"$1" "$work/nginx/access.log" 2>/dev/null
}

finish() {
    if ((failures > 0)); then
        show_logs
        exit 1
    fi
    exit 0
}

make_chain || { cat "$work/pki/openssl.log"; echo "FAILED: the certificate chain could not be made"; exit 1; }
driver_start_display || exit 1
driver_start_centre "$bin/orvanta-demo-centre" "$work/centre" || exit 1
start_nginx || exit 1

case "$case_name" in
    installed)
        system_store_add private-root "$work/pki/root.pem" && system_store_apply
        check "the system's store trusts the chain" \
            openssl verify -CApath /etc/ssl/certs -untrusted "$work/pki/intermediate.pem" "$work/pki/leaf.pem"
        start_client "$PRIVATE_PORT"
        driver_log_in demo1 demo-pass-1
        check "the dashboard replaces the login screen" driver_wait_until 40 driver_screen_is dashboard
        check "the login went through nginx once, validated" \
            test "$(grep -c '"POST /center/api/center_login_api.php' "$work/nginx/access.log")" = 1
        check "the dashboard page came through nginx" driver_wait_until 40 nginx_saw "GET /center/dashboard.php"
        check "with the session cookie" \
            driver_wait_until 20 grep -q '^GET /center/dashboard.php 200 cookie=valid user="demo1"' "$CENTRE_LOG"
        check "the page's certificate was accepted by validation" \
            grep -q 'certificate of localhost for a page was accepted: validated against the trusted roots' "$CLIENT_LOG"
        sleep 2
        driver_shot "$work/dashboard.png"
        if [[ -n "${ORVANTA_E2E_SHOTS:-}" ]]; then cp "$work/dashboard.png" "$ORVANTA_E2E_SHOTS/private-authority-dashboard.png"; fi
        ;;
    removed)
        # Under the lock too: another test's authority must not come or go
        # while this one looks.
        system_store_lock || exit 1
        check "the system's store does not trust the chain" bash -c \
            "! openssl verify -CApath /etc/ssl/certs -untrusted '$work/pki/intermediate.pem' '$work/pki/leaf.pem' >/dev/null 2>&1"
        # The login half: through nginx, both attempts are refused.
        start_client "$PRIVATE_PORT"
        driver_log_in demo1 demo-pass-1
        check "the \"Failed\" dialog opens" driver_wait_until 40 driver_screen_is dialog
        driver_shot "$work/login-refused.png"
        check "nothing was posted through nginx" bash -c "! grep -q 'POST' '$work/nginx/access.log'"
        check "the centre saw no login" bash -c "! grep -q '^POST' '$CENTRE_LOG'"
        check "no password reached the output" bash -c "! grep -qF demo-pass-1 '$CLIENT_OUT' '$CLIENT_ERR'"
        driver_stop_client
        # The page half: a login accepted by its pin, whose dashboard is on
        # the private chain.
        start_client "$PINNED_PORT"
        driver_log_in demo1 demo-pass-1
        check "the dashboard replaces the login screen" driver_wait_until 40 driver_screen_is dashboard
        check "the page's certificate was refused" driver_wait_until 40 \
            grep -q 'certificate of localhost for a page was refused .*: The issuer certificate of a locally looked up certificate could not be found' "$CLIENT_ERR"
        check "no dashboard page came through nginx" bash -c "! grep -q 'GET /center/dashboard.php' '$work/nginx/access.log'"
        check "the centre saw no dashboard request" bash -c "! grep -q '^GET /center/dashboard.php' '$CENTRE_LOG'"
        driver_shot "$work/page-refused.png"
        if [[ -n "${ORVANTA_E2E_SHOTS:-}" ]]; then
            cp "$work/login-refused.png" "$work/page-refused.png" "$ORVANTA_E2E_SHOTS/"
        fi
        ;;
    *)
        echo "unknown case $case_name"
        exit 2
        ;;
esac
finish
