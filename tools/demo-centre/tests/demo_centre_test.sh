#!/usr/bin/env bash
# Drives a real orvanta-demo-centre on a free loopback port with curl.
#   demo_centre_test.sh <path to orvanta-demo-centre> <case>
set -euo pipefail

centre_program=$1
case_name=$2

work=$(mktemp -d)
centre_pid=""
cleanup() {
  if [[ -n $centre_pid ]] && kill -0 "$centre_pid" 2>/dev/null; then
    kill -TERM "$centre_pid"
    wait "$centre_pid" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- centre output:" >&2
  cat "$work/centre.out" >&2 || true
  exit 1
}

# Starts the centre on a free port for a host name (default localhost), with
# any further options; sets origin and fingerprint from its first two lines.
start_centre() {
  local host=${1:-localhost}
  "$centre_program" --state "$work/state" --port 0 --host "$host" "${@:2}" >"$work/centre.out" 2>"$work/centre.err" &
  centre_pid=$!
  for _ in $(seq 1 100); do
    if [[ $(grep -c '' "$work/centre.out" 2>/dev/null || true) -ge 2 ]]; then
      break
    fi
    kill -0 "$centre_pid" 2>/dev/null || fail "centre exited: $(cat "$work/centre.err")"
    sleep 0.1
  done
  origin=$(sed -n 1p "$work/centre.out")
  fingerprint=$(sed -n 2p "$work/centre.out")
  [[ ${origin%:*} == "https://$host" && ${origin##*:} =~ ^[0-9]+$ ]] || fail "no address line: $origin"
  [[ $fingerprint =~ ^sha256\ [0-9a-f]{64}$ ]] || fail "no fingerprint line: $fingerprint"
  port=${origin##*:}
}

stop_centre() {
  kill -TERM "$centre_pid"
  local status=0
  wait "$centre_pid" || status=$?
  centre_pid=""
  [[ $status -eq 0 ]] || fail "centre exited with $status on SIGTERM"
  grep -q '^stopped$' "$work/centre.out" || fail "centre did not report a clean stop"
}

# curl against the centre, pinned to its own certificate.
call() {
  curl --silent --show-error --max-time 10 --cacert "$work/state/cert.pem" \
    --resolve "localhost:$port:127.0.0.1" "$@"
}

login() {  # user password mac
  call -F "user_id=$1" -F "password=$2" -F "mac_address=$3" "$origin/center/api/center_login_api.php"
}

session_of() { sed -n 's/.*"session_id":"\([0-9a-f]*\)".*/\1/p' <<<"$1"; }

expect_contains() {  # text needle what
  [[ $1 == *"$2"* ]] || fail "$3: expected to find '$2' in: $1"
}

# Nothing secret may reach the centre's log.
expect_log_clean() {
  local secret
  for secret in "$@"; do
    [[ -z $secret ]] && continue
    if grep -qF -- "$secret" "$work/centre.out" "$work/centre.err"; then
      fail "the log holds a secret: $secret"
    fi
  done
}

mac_a="AA-BB-CC-00-11-22"
mac_b="AA-BB-CC-00-11-33"

case $case_name in
  login_success)
    start_centre
    answer=$(login demo1 demo-pass-1 "$mac_a")
    expect_contains "$answer" '"success":true' "login"
    expect_contains "$answer" "\"dashboard_url\":\"$origin/center/dashboard.php\"" "login"
    expect_contains "$answer" '"center_name":"Riverside Exam Centre"' "login"
    expect_contains "$answer" '"moderator_name":"Moderator One"' "login"
    first=$(session_of "$answer")
    [[ ${#first} -eq 48 ]] || fail "session id is not 48 hex digits: $answer"
    # Same PC again (other spelling of the same MAC): a new session each time.
    second=$(session_of "$(login demo1 demo-pass-1 "aa:bb:cc:00:11:22")")
    [[ -n $second && $second != "$first" ]] || fail "second login gave no fresh session"
    grep -q 'POST /center/api/center_login_api.php 200 user="demo1" granted' "$work/centre.out" ||
      fail "login not logged"
    expect_log_clean demo-pass-1 "$first" "$second"
    ;;
  wrong_password)
    start_centre
    answer=$(login demo1 not-the-password "$mac_a")
    expect_contains "$answer" '"success":false' "wrong password"
    expect_contains "$answer" '"message":"Invalid User ID or Password."' "wrong password"
    answer=$(login nobody demo-pass-1 "$mac_a")
    expect_contains "$answer" '"message":"Invalid User ID or Password."' "unknown user"
    # A refused password does not bind the account to the PC that tried it.
    answer=$(login demo1 demo-pass-1 "$mac_b")
    expect_contains "$answer" '"success":true' "login after a wrong password"
    expect_log_clean not-the-password demo-pass-1
    ;;
  mac_bound_elsewhere)
    start_centre
    login demo2 demo-pass-2 "$mac_a" >/dev/null
    answer=$(login demo2 demo-pass-2 "$mac_b")
    expect_contains "$answer" '"success":false' "other PC"
    expect_contains "$answer" 'registered to another PC' "other PC"
    # The binding is kept across a restart; other users are not affected.
    stop_centre
    start_centre
    answer=$(login demo2 demo-pass-2 "$mac_b")
    expect_contains "$answer" 'registered to another PC' "other PC after restart"
    answer=$(login demo2 demo-pass-2 "$mac_a")
    expect_contains "$answer" '"success":true' "own PC after restart"
    answer=$(login demo3 demo-pass-3 "$mac_b")
    expect_contains "$answer" '"success":true' "another user on the other PC"
    answer=$(login demo3 demo-pass-3 "MAC Error")
    expect_contains "$answer" '"message":"The MAC address sent is not valid."' "not a MAC"
    ;;
  dashboard_cookie)
    start_centre
    session=$(session_of "$(login demo3 demo-pass-3 "$mac_a")")
    page=$(call --cookie "lang=en; PHPSESSID=$session" "$origin/center/dashboard.php")
    expect_contains "$page" 'Lakeside Exam Centre' "dashboard"
    expect_contains "$page" 'Signed in as <span id="moderator-name">Moderator Three</span>' "dashboard"
    page=$(call "$origin/center/dashboard.php")
    expect_contains "$page" 'You are not signed in' "no cookie"
    page=$(call --cookie "PHPSESSID=0123456789abcdef" "$origin/center/dashboard.php")
    expect_contains "$page" 'You are not signed in' "unknown cookie"
    grep -q 'GET /center/dashboard.php 200 cookie=valid user="demo3"' "$work/centre.out" || fail "valid cookie not logged"
    grep -q 'GET /center/dashboard.php 200 cookie=none' "$work/centre.out" || fail "missing cookie not logged"
    grep -q 'GET /center/dashboard.php 200 cookie=unknown' "$work/centre.out" || fail "unknown cookie not logged"
    expect_log_clean "$session" 0123456789abcdef
    ;;
  dashboard_page)
    # A page of one's own as the signed-in dashboard, read at each request;
    # signed out, the built-in page as ever.
    printf '<!doctype html><p>first version</p>' >"$work/page.html"
    start_centre localhost --page "$work/page.html"
    session=$(session_of "$(login demo1 demo-pass-1 "$mac_a")")
    page=$(call --cookie "PHPSESSID=$session" "$origin/center/dashboard.php")
    expect_contains "$page" 'first version' "own page"
    printf '<!doctype html><p>second version</p>' >"$work/page.html"
    page=$(call --cookie "PHPSESSID=$session" "$origin/center/dashboard.php")
    expect_contains "$page" 'second version' "own page read again"
    page=$(call "$origin/center/dashboard.php")
    expect_contains "$page" 'You are not signed in' "own page without a cookie"
    # The page gone while the centre runs: an error, said, not an empty page.
    rm "$work/page.html"
    status=$(call -o "$work/answer" -w '%{http_code}' --cookie "PHPSESSID=$session" "$origin/center/dashboard.php")
    [[ $status == 500 ]] || fail "a missing page gave $status"
    expect_contains "$(cat "$work/answer")" "cannot be read" "missing page"
    stop_centre
    # A page that is not there, or not a file, stops the start.
    for missing in "$work/nothing.html" "$work"; do
      status=0
      "$centre_program" --state "$work/state" --port 0 --page "$missing" >/dev/null 2>"$work/centre.err" || status=$?
      [[ $status == 2 ]] || fail "--page $missing gave exit code $status"
      grep -q "cannot read the page $missing" "$work/centre.err" || fail "no reason for --page $missing: $(cat "$work/centre.err")"
    done
    ;;
  certificate_reused)
    start_centre
    first_fingerprint=$fingerprint
    # The printed fingerprint is the one a client sees on the wire.
    wire=$(openssl s_client -connect "127.0.0.1:$port" -servername localhost </dev/null 2>/dev/null |
      openssl x509 -outform DER | sha256sum | cut -d' ' -f1)
    [[ "sha256 $wire" == "$fingerprint" ]] || fail "printed $fingerprint, served $wire"
    [[ $(stat -c %a "$work/state/key.pem") == 600 ]] || fail "the key is readable by others"
    stop_centre
    start_centre
    [[ $fingerprint == "$first_fingerprint" ]] || fail "a new certificate on restart"
    ;;
  certificate_follows_host)
    start_centre
    first_fingerprint=$fingerprint
    stop_centre
    # A kept certificate that does not name the new host is replaced.
    start_centre centre.test
    [[ $fingerprint != "$first_fingerprint" ]] || fail "the certificate for localhost kept for centre.test"
    names=$(openssl x509 -in "$work/state/cert.pem" -noout -ext subjectAltName)
    [[ $names == *DNS:centre.test* && $names == *"IP Address:127.0.0.1"* ]] ||
      fail "the new certificate names: $names"
    [[ $(stat -c %a "$work/state/key.pem") == 600 ]] || fail "the new key is readable by others"
    ;;
  bad_requests)
    start_centre
    status=$(call -o /dev/null -w '%{http_code}' -d 'user_id=demo1&password=demo-pass-1&mac_address=x' \
      "$origin/center/api/center_login_api.php")
    [[ $status == 400 ]] || fail "a urlencoded form gave $status"
    status=$(call -o /dev/null -w '%{http_code}' -F user_id=demo1 "$origin/center/api/center_login_api.php")
    [[ $status == 400 ]] || fail "a form without password gave $status"
    status=$(call -o /dev/null -w '%{http_code}' "$origin/nothing-here")
    [[ $status == 404 ]] || fail "an unknown path gave $status"
    # The login script takes only POST, as a deployed one does; HEAD is what
    # orvanta-check asks with.
    headers=$(call --head "$origin/center/api/center_login_api.php")
    [[ $headers == "HTTP/1.1 405"* && ${headers,,} == *"allow: post"* ]] || fail "HEAD to the login gave: $headers"
    grep -q '^HEAD /center/api/center_login_api.php 405' "$work/centre.out" || fail "the HEAD request is not logged"
    # Plain HTTP is not served.
    if curl --silent --max-time 5 "http://127.0.0.1:$port/center/dashboard.php" | grep -q dashboard; then
      fail "answered over plain HTTP"
    fi
    expect_log_clean demo-pass-1
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
