#!/usr/bin/env bash
# A malformed built-in setting stops the configure step, naming the variable
# and the reason, and a well-formed one passes the check:
#   configure_check_test.sh CMAKE SOURCE_DIR
# Each case configures a fresh folder; the check runs before any package is
# looked for, so a refusal comes within seconds.
set -uo pipefail
cmake=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pin=$(printf 'ab%.0s' {1..32})

# configure_refuses NAME VARIABLE=VALUE EXPECTED_TEXT [VARIABLE=VALUE...]
configure_refuses() {
    local name=$1 setting=$2 expected=$3 output
    shift 3
    output=$("$cmake" -S "$source" -B "$work/$name" -G Ninja "-D$setting" "${@/#/-D}" 2>&1)
    # CMake wraps its messages: compare with the lines joined.
    if (($? != 0)) && tr -s ' \n' '  ' <<<"$output" | grep -qF -- "$expected"; then
        echo "ok: $name"
    else
        echo "FAILED: $name: expected the configure step to stop with \"$expected\""
        sed 's/^/  /' <<<"$output" | tail -n 20
        failures=$((failures + 1))
    fi
}

configure_refuses service_host_with_path "ORVANTA_SERVICE_HOST=centre.example.org/login" \
    'ORVANTA_SERVICE_HOST is malformed: "centre.example.org/login" holds a character'
configure_refuses two_fallback_hosts "ORVANTA_FALLBACK_HOSTS=example.org,centre.example.org" \
    "ORVANTA_FALLBACK_HOSTS is malformed: 2 hosts where"
configure_refuses short_pin "ORVANTA_PINNED_SHA256=${pin:0:62}" \
    "ORVANTA_PINNED_SHA256 is malformed: \"${pin:0:62}\" has 62 hex digits"
configure_refuses service_host_as_url "ORVANTA_SERVICE_HOST=https://centre.orvanta.example/" \
    'ORVANTA_SERVICE_HOST is malformed: "https://centre.orvanta.example/" is a URL: give a host name, not a URL'
configure_refuses service_host_outside_fallback_hosts "ORVANTA_SERVICE_HOST=login.orvanta.example:8443" \
    'ORVANTA_SERVICE_HOST is not among the fallback hosts: its host "login.orvanta.example" is not one of ORVANTA_FALLBACK_HOSTS'
configure_refuses package_release_not_a_number "ORVANTA_PACKAGE_RELEASE=2b" \
    'ORVANTA_PACKAGE_RELEASE is malformed: "2b" is not a number'
configure_refuses tests_without_the_demo_centre "ORVANTA_BUILD_DEMO_CENTRE=OFF" \
    "BUILD_TESTING=ON needs ORVANTA_BUILD_DEMO_CENTRE=ON" BUILD_TESTING=ON
configure_refuses pin_list_with_semicolons "ORVANTA_PINNED_SHA256=$pin;$pin" \
    "ORVANTA_PINNED_SHA256 is malformed: a ';' is not a separator"
configure_refuses numeric_service_host "ORVANTA_SERVICE_HOST=2130706433:8443" \
    'ORVANTA_SERVICE_HOST is malformed: "2130706433" is read as a numeric address by a resolver'
configure_refuses numeric_fallback_host "ORVANTA_FALLBACK_HOSTS=example.org,www.example.org,0x7f.1" \
    'ORVANTA_FALLBACK_HOSTS is malformed: "0x7f.1" is read as a numeric address by a resolver'
configure_refuses openssl_pin_of_another_digest "ORVANTA_PINNED_SHA256=sha1 Fingerprint=${pin:0:40}" \
    'ORVANTA_PINNED_SHA256 is malformed: "sha1 Fingerprint='
# A locked build has nothing but its built-in settings: the placeholders
# left in would fail every login.
configure_refuses locked_with_the_placeholder_pin "ORVANTA_LOCKED_SETTINGS=ON" \
    "ORVANTA_LOCKED_SETTINGS=ON cannot work with these settings: ORVANTA_PINNED_SHA256 holds only the placeholder" \
    ORVANTA_SERVICE_HOST=centre.example.org ORVANTA_FALLBACK_HOSTS=example.org,www.example.org,centre.example.org
configure_refuses locked_with_the_placeholder_centre "ORVANTA_LOCKED_SETTINGS=ON" \
    'ORVANTA_LOCKED_SETTINGS=ON cannot work with these settings: ORVANTA_SERVICE_HOST "centre.orvanta.example" is a placeholder' \
    "ORVANTA_PINNED_SHA256=$pin"

# A good centre passes the check (the rest of this configure may still fail
# on this machine; only the check's verdict counts here).
output=$("$cmake" -S "$source" -B "$work/good" -G Ninja -DORVANTA_LOGIC_ONLY=ON -DBUILD_TESTING=OFF \
    -DORVANTA_SERVICE_HOST=Centre.Example.org:8443 "-DORVANTA_FALLBACK_HOSTS=example.org, www.example.org, centre.example.org" \
    "-DORVANTA_PINNED_SHA256=$pin,${pin//ab/ab:},sha256 Fingerprint=${pin//ab/AB:}" 2>&1)
if grep -q "is malformed\|is not among" <<<"$output"; then
    echo "FAILED: a well-formed centre was refused"
    sed 's/^/  /' <<<"$output" | tail -n 20
    failures=$((failures + 1))
else
    echo "ok: a well-formed centre passes"
fi
# ... and the configure log shows what the build carries, and that it is unlocked.
if grep -q "Built-in login settings (unlocked" <<<"$output" &&
    grep -q "ORVANTA_SERVICE_HOST *Centre.Example.org:8443" <<<"$output" &&
    [[ $(grep -c "ORVANTA_PINNED_SHA256  *\(sha256 Fingerprint=\)\?[0-9a-fA-F:]*$" <<<"$output") == 3 ]]; then
    echo "ok: the configure step prints the built-in settings"
else
    echo "FAILED: the configure step does not print the built-in settings"
    sed 's/^/  /' <<<"$output" | head -n 30
    failures=$((failures + 1))
fi

((failures == 0))
