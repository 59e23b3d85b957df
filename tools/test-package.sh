#!/usr/bin/env bash
# The client as an exam centre's IT staff meet it, on this machine, as root:
#   tools/test-package.sh [build folder]     (default build/main, built already)
# 1. packs the Debian package from the build folder (cpack) and checks its
#    contents against tests/package/contents.txt, then lintian;
# 2. installs it with apt, runs the installed orvanta-check against the demo
#    centre (ready), runs the installed orvanta under Xvfb against the
#    demo centre to the dashboard with the cookie, checks the window's class
#    against the desktop entry and that everything the running client loads
#    comes with the package's dependencies;
# 3. purges it and checks that nothing of it is left;
# 4. builds a locked client for one demo centre (build folder "locked" beside
#    the given one, as a centre builds: no tests, benchmarks or demo centre)
#    and checks that the environment cannot send it to another;
# 5. renews that centre's certificate as the README says: packs the locked
#    build, installs it, starts two clients of it (one left on its login
#    screen, one on its dashboard), rebuilds it with the old and the new pin,
#    installs that over the first with apt, checks that the first client
#    restarts into it at once and the second only after log out (and what
#    orvanta-check says meanwhile), renews the certificate on the centre and
#    checks that both clients log in with the new pin.
# Exits non-zero when anything fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/main}" && pwd)
bin="$build/bin"
jobs="${ORVANTA_JOBS:-$(nproc)}"
if ((EUID != 0)); then
    echo "tools/test-package.sh installs and purges a package with apt: run it as root" >&2
    exit 1
fi
# Chromium's sandbox refuses to start for root: the client's browser goes without.
export QTWEBENGINE_DISABLE_SANDBOX=1

work=$(mktemp -d)
DRIVER_LOGS="$work/logs"
mkdir -p "$DRIVER_LOGS"
source "$root/tools/screenshots/client-driver.sh"
installed=""
cleanup() {
    driver_stop_all
    # A failure half-way must not leave the package on the machine.
    if [[ -n $installed ]]; then apt-get purge -y -qq orvanta >/dev/null 2>&1 || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
# What the client writes for its user (the browser's profile, caches, the
# support log) goes to a home of the test's own.
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$HOME"

source "$root/tests/support/checks.sh"
finish() {
    echo "package checks: $failures failed"
    exit $((failures > 0))
}

echo "== the package, from $build"
rm -rf "$build/package"
if ! cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAILED: cpack"
    exit 1
fi
deb=$(find "$build/package" -maxdepth 1 -name 'orvanta_*.deb' | head -n1)
echo "package: $deb"

# The paths in the package, with the target of each link; folders left out.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\.\//, "/"); print }' |
    sort >"$work/contents.txt"
grep -v '^#' "$root/tests/package/contents.txt" >"$work/expected-contents.txt"
check "the package holds what tests/package/contents.txt lists, and nothing else" \
    diff -u "$work/expected-contents.txt" "$work/contents.txt"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
check "dpkg-shlibdeps computed the libraries' packages" grep -q 'libqt6webenginecore6 (>= ' <<<"$depends"
check "the private libraries are not dependencies" bash -c "! grep -q orvanta <<<'$depends'"

lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
sed 's/^/  lintian: /' "$work/lintian.log"
check "lintian reports no errors and no warnings" test "$lintian_status" = 0

echo "== installed with apt"
# system_files: every path a package may have put on the system, less what
# apt and dpkg keep for themselves and the caches their triggers refresh.
system_files() {
    find /usr /etc /opt /var/lib -xdev \
        \( -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/lib/ucf \) -prune -o -print 2>/dev/null |
        grep -v -x -e /etc/ld.so.cache -e /usr/share/applications/mimeinfo.cache \
            -e /usr/share/icons/hicolor/icon-theme.cache | sort
}
# The web engine makes files of its own in Qt's folders the first time it runs
# as root, whoever starts it (an empty /usr/lib/qt6/libexec/locales, for one).
# Those are not the package's doing: the engine runs once here, from the build
# tree, before the snapshot, so that what is left after the purge is what the
# package and the installed client's own run made. (The check's other lines
# fail on this test's unreachable port; only the engine's line matters.)
ORVANTA_SERVICE_HOST=localhost:9 ORVANTA_FALLBACK_HOSTS=example.org,www.example.org,localhost \
    QT_QPA_PLATFORM=offscreen "$bin/orvanta-check" >"$work/engine-first-run.txt" 2>&1
check "the web engine ran once from the build tree" grep -q '^PASS  web-engine' "$work/engine-first-run.txt" ||
    cat "$work/engine-first-run.txt"
system_files >"$work/before.txt"
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -qq "$deb" >"$work/apt-install.log" 2>&1; then
    cat "$work/apt-install.log"
    echo "FAILED: apt-get install $deb"
    finish
fi
installed=yes
app_dir=$(dirname "$(readlink -f /usr/bin/orvanta)")
check "the link in /usr/bin leads to the program in a private folder" \
    bash -c "[[ '$app_dir' == /usr/lib/*orvanta && -x '$app_dir/orvanta' && -f '$app_dir/data/app.so' ]]"
check "the desktop's menu finds the entry" test -f /usr/share/applications/org.orvanta.Client.desktop

echo "== the installed readiness check, started from /usr/bin, finds the PC ready for the demo centre"
check "orvanta-check reports ready" \
    bash "$root/tests/check/check_program_test.sh" "$bin" ready /usr/bin/orvanta-check

echo "== the installed client, started from /usr/bin, logs in to the demo centre"
check "the dashboard opens with the session cookie" \
    bash "$root/tests/e2e/client_e2e_test.sh" "$bin" login_to_dashboard /usr/bin/orvanta

echo "== the installed client's window and what it loads"
driver_start_display
driver_start_centre "$bin/orvanta-demo-centre" "$work/centre"
mapfile -t settings < <(driver_centre_settings)
# The QML engine names each module folder it reads (QML_IMPORT_TRACE).
driver_start_client /usr/bin/orvanta "${settings[@]}" QML_IMPORT_TRACE=1
wm_class=$(xprop -id "$CLIENT_WINDOW" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"/\2/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/org.orvanta.Client.desktop)
check "the window's class \"$wm_class\" is the desktop entry's StartupWMClass" test "$wm_class" = "$startup_class"
# Every screen once: the "Failed" dialog after a wrong password, then, in a
# fresh client, the dashboard.
sleep 1.5
driver_log_in demo1 not-the-password
check "the \"Failed\" dialog opens" driver_wait_until 40 driver_screen_is dialog
driver_stop_client
cp "$CLIENT_ERR" "$work/first-run.err"
driver_start_client /usr/bin/orvanta "${settings[@]}" QML_IMPORT_TRACE=1
sleep 1.5
driver_log_in demo1 demo-pass-1
check "the dashboard page is requested" driver_wait_until 40 grep -q '^GET /center/dashboard.php' "$CENTRE_LOG"
sleep 2

# What no scan of shared libraries sees, the QML modules (their folders' qmldir
# and plug-ins), the platform plug-in, the fonts and the browser's helper
# program that the client and its helper processes have loaded, belongs to
# orvanta itself or to a package that orvanta's dependencies pull in. (Other
# plug-ins, such as image formats, Qt loads only because they are there.)
processes() {
    local pid=$1 child
    echo "$pid"
    for child in $(pgrep -P "$pid"); do processes "$child"; done
}
for pid in $(processes "$CLIENT_PID"); do
    readlink "/proc/$pid/exe"
    awk '$6 ~ /^\// { print $6 }' "/proc/$pid/maps"
done 2>/dev/null | grep -e '/qt6/qml/' -e '/qt6/plugins/platforms/' -e '/qt6/libexec/' -e '^/usr/share/fonts/' |
    sort -u >"$work/loaded.txt"
cat "$work/first-run.err" "$CLIENT_ERR" | grep -o '/[^ "]*/qt6/qml/[^ "]*/qmldir' | sort -u >>"$work/loaded.txt"
for font in "Material Icons" "DejaVu Sans Mono"; do
    fc-match -f '%{file}\n' "$font" >>"$work/loaded.txt"
done
echo "  loaded: $(tr '\n' ' ' <"$work/loaded.txt")"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances orvanta 2>/dev/null | sed -E 's/^ *\|?(Pre)?Depends: //; s/[<>]//g; s/^ +//; s/[: ].*//' |
    sort -u >"$work/closure.txt"
unlisted=()
while read -r file; do
    [[ -e $file && $file != "$app_dir"/* ]] || continue
    owner=$(dpkg -S "$(readlink -f "$file")" 2>/dev/null | head -n1 | cut -d: -f1) || true
    [[ -n $owner ]] || continue
    grep -qx "$owner" "$work/closure.txt" || unlisted+=("$file ($owner)")
done <"$work/loaded.txt"
check "each of these $(wc -l <"$work/loaded.txt") files comes from a dependency" test "${#unlisted[@]}" = 0
for file in "${unlisted[@]}"; do echo "  not from a dependency: $file"; done
check "the browser's helper program ran" grep -q '/QtWebEngineProcess$' "$work/loaded.txt"
driver_stop_client
driver_stop_centre

echo "== purged"
apt-get purge -y -qq orvanta >"$work/apt-purge.log" 2>&1 || cat "$work/apt-purge.log"
installed=""
system_files >"$work/after.txt"
# New paths that no installed package owns are what the package left.
left=()
while read -r path; do
    dpkg -S "$path" >/dev/null 2>&1 || left+=("$path")
done < <(comm -13 "$work/before.txt" "$work/after.txt")
check "nothing of the package is left" test "${#left[@]}" = 0
for path in "${left[@]}"; do echo "  left: $path"; done
check "dpkg no longer knows the package" bash -c "! dpkg-query -W -f='\${Status}' orvanta 2>/dev/null | grep -q installed"

echo "== a locked build goes only to its built-in centre"
DRIVER_LOGS="$work/built-in" && mkdir -p "$DRIVER_LOGS"
driver_start_centre "$bin/orvanta-demo-centre" "$work/built-in/state"
builtin_log=$CENTRE_LOG builtin_host=$CENTRE_HOST builtin_name=$CENTRE_NAME builtin_sha256=$CENTRE_SHA256
builtin_pid=$CENTRE_PID
DRIVER_LOGS="$work/other" && mkdir -p "$DRIVER_LOGS"
driver_start_centre "$bin/orvanta-demo-centre" "$work/other/state"
mapfile -t other_settings < <(driver_centre_settings)
other_log=$CENTRE_LOG
locked="$(dirname "$build")/locked"
# locked_build PINS: configures and builds the locked client as a centre
# builds its package, with these pins.
locked_build() {
    cmake -S "$root" -B "$locked" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON \
        -DBUILD_TESTING=OFF -DORVANTA_BUILD_BENCHMARKS=OFF -DORVANTA_BUILD_DEMO_CENTRE=OFF \
        -DORVANTA_LOCKED_SETTINGS=ON -DORVANTA_SERVICE_HOST="$builtin_host" \
        -DORVANTA_FALLBACK_HOSTS="example.org,www.example.org,$builtin_name" \
        -DORVANTA_PINNED_SHA256="$1" >"$work/locked-configure.log" 2>&1 &&
        cmake --build "$locked" -j "$jobs" >"$work/locked-build.log" 2>&1 ||
        {
            tail -n 30 "$work/locked-configure.log" "$work/locked-build.log"
            return 1
        }
}
if locked_build "$builtin_sha256"; then
    driver_start_client "$locked/bin/orvanta" "${other_settings[@]}" \
        "QTWEBENGINE_CHROMIUM_FLAGS=--ignore-certificate-errors --disable-gpu"
    sleep 1.5
    driver_log_in demo1 demo-pass-1
    check "the built-in centre grants the login" \
        driver_wait_until 40 grep -q '^POST /center/api/center_login_api.php 200 user="demo1" granted' "$builtin_log"
    check "its dashboard opens with the session cookie" \
        driver_wait_until 40 grep -q '^GET /center/dashboard.php 200 cookie=valid user="demo1"' "$builtin_log"
    check "the centre the environment names sees nothing" bash -c "! grep -q '^\(POST\|GET\) ' '$other_log'"
    check "standard error says the variables are ignored" \
        test "$(grep -c 'is ignored: this build.s login settings are locked' "$CLIENT_ERR")" = 3
    check "and that it gives its browser no switches from outside" \
        grep -q 'QTWEBENGINE_CHROMIUM_FLAGS is ignored: a locked build' "$CLIENT_ERR"
    driver_stop_client
else
    check "the locked build builds" false
    finish
fi

echo "== the centre renews its certificate: a build with both pins installed over the first"
# The renewed certificate is made ahead, in a state folder of its own; the
# centre serves it only when it is renewed, below.
DRIVER_LOGS="$work/renewed" && mkdir -p "$DRIVER_LOGS"
driver_start_centre "$bin/orvanta-demo-centre" "$work/renewed/state"
renewed_sha256=$CENTRE_SHA256
driver_stop_centre
# locked_package: packs the locked build; sets DEB and DEB_VERSION.
locked_package() {
    rm -rf "$locked/package"
    cpack --config "$locked/CPackConfig.cmake" -B "$locked/package" >"$work/locked-cpack.log" 2>&1 ||
        cat "$work/locked-cpack.log"
    DEB=$(find "$locked/package" -maxdepth 1 -name 'orvanta_*.deb' | head -n1)
    DEB_VERSION=$(dpkg-deb -f "$DEB" Version 2>/dev/null)
    echo "package: $DEB"
}
# installed_pins: the installed readiness check's pins in force, the one
# that matched marked with "=", as "A= B".
installed_pins() {
    /usr/bin/orvanta-check --json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
tls = next(c for c in json.load(sys.stdin)["checks"] if c["check"] == "tls")["facts"]
print(" ".join(p["sha256"].replace(":", "").lower() + ("=" if p["matched"] else "") for p in tls["pins"]))'
}
apt_install() {
    apt-get install -y -qq "$1" >"$work/apt-install.log" 2>&1 || cat "$work/apt-install.log"
}
# installed_clients_check: the installed readiness check's clients line,
# as "pass" or "fail" and the processes that run a replaced build.
installed_clients_check() {
    /usr/bin/orvanta-check --json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
clients = next(c for c in json.load(sys.stdin)["checks"] if c["check"] == "clients")
print(clients["status"], *sorted(c["pid"] for c in clients["facts"]["clients"] if not c["runs_installed_build"]))'
}
# Each client of the renewal has a display, a log folder and a support log
# of its own; use_client NAME makes it the one the driver's functions drive.
declare -A client_display client_pid client_window client_view client_state client_logs
start_named_client() {
    local name=$1
    DRIVER_LOGS="$work/client-$name" && mkdir -p "$DRIVER_LOGS"
    driver_start_display
    export XDG_STATE_HOME="$work/client-$name/state"
    driver_start_client /usr/bin/orvanta
    client_display[$name]=$DISPLAY client_pid[$name]=$CLIENT_PID client_window[$name]=$CLIENT_WINDOW
    client_view[$name]=$CLIENT_VIEW client_state[$name]=$XDG_STATE_HOME client_logs[$name]=$DRIVER_LOGS
}
use_client() {
    local name=$1
    export DISPLAY=${client_display[$name]} XDG_STATE_HOME=${client_state[$name]}
    DRIVER_LOGS=${client_logs[$name]} CLIENT_PID=${client_pid[$name]}
    CLIENT_WINDOW=${client_window[$name]} CLIENT_VIEW=${client_view[$name]}
    CLIENT_LOG="$XDG_STATE_HOME/orvanta/orvanta.log" CLIENT_OUT="$DRIVER_LOGS/client.out" CLIENT_ERR="$DRIVER_LOGS/client.err"
}
# Refreshes the driven client's windows after it restarted.
found_client_windows() {
    local name=$1
    driver_find_client_windows && client_window[$name]=$CLIENT_WINDOW client_view[$name]=$CLIENT_VIEW
}
starts_of() { grep -c "orvanta.process: orvanta [0-9.]* starts (process ${client_pid[$1]}," "${client_state[$1]}/orvanta/orvanta.log"; }
started_times() { [[ $(starts_of "$1") == "$2" ]]; }
clients_check_passes() { [[ $(installed_clients_check) == pass ]]; }
granted_logins_are() { [[ $(grep -c '^POST /center/api/center_login_api.php 200 user="demo1" granted' "$CENTRE_LOG") == "$1" ]]; }
# The clients and the check share the user's runtime folder.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

locked_package
first_version=$DEB_VERSION
apt_install "$DEB"
installed=yes
check "the first build ($first_version) is installed" \
    test "$(dpkg-query -W -f='${Version}' orvanta 2>/dev/null)" = "$first_version"
check "its check matches the one pin" test "$(installed_pins)" = "$builtin_sha256="

# Two clients of the first build while the second is installed: one left on
# its login screen (its window moved by the moderator), one on its dashboard.
start_named_client waiting
xdotool windowmove "$CLIENT_WINDOW" 240 120
start_named_client working
sleep 1.5
driver_log_in demo1 demo-pass-1
check "the working client's dashboard opens" \
    driver_wait_until 40 grep -q '^GET /center/dashboard.php 200 cookie=valid user="demo1"' "$builtin_log"
check "the check finds both clients on the installed build" test "$(installed_clients_check)" = pass

if locked_build "$builtin_sha256,$renewed_sha256"; then
    locked_package
    check "the second build's version $DEB_VERSION orders after $first_version" \
        dpkg --compare-versions "$DEB_VERSION" gt "$first_version"
    apt_install "$DEB"
    check "apt installed it over the first" \
        test "$(dpkg-query -W -f='${Version}' orvanta 2>/dev/null)" = "$DEB_VERSION"
    check "both pins are in force, the old one matches" \
        test "$(installed_pins)" = "$builtin_sha256= $renewed_sha256"

    use_client waiting
    check "the client on its login screen starts the second build, in the same process" \
        driver_wait_until 40 started_times waiting 2
    check "its log names the package it restarted into" \
        grep -q "orvanta.process: orvanta restarts into the update (orvanta [0-9.]* (package orvanta $DEB_VERSION))" "$CLIENT_LOG"
    found_client_windows waiting
    check "its window is where the moderator put it" \
        bash -c "[[ \$(xdotool getwindowgeometry $CLIENT_WINDOW) == *'Position: 240,120'* ]]"
    use_client working
    check "the client on its dashboard says the update applies after log out" \
        driver_wait_until 40 grep -q 'an update waits while the dashboard is open: it applies after log out' "$CLIENT_LOG"
    check "and keeps the moderator's session" test "$(starts_of working)" = 1
    check "the check fails while the working client runs the old build" \
        test "$(installed_clients_check)" = "fail ${client_pid[working]}"
    driver_shot "$work/update-waits.png"
    [[ -n ${ORVANTA_PACKAGE_SHOTS:-} ]] && cp "$work/update-waits.png" "$ORVANTA_PACKAGE_SHOTS/"
    driver_click_logout
    check "log out starts the second build" driver_wait_until 40 started_times working 2
    found_client_windows working
    check "the check then finds both on the installed build: step 3 is safe" \
        driver_wait_until 20 clients_check_passes

    # The centre renews its certificate, on the same host and port.
    driver_stop_pid "$builtin_pid"
    DRIVER_LOGS="$work/renewed" && mkdir -p "$DRIVER_LOGS"
    driver_start_centre "$bin/orvanta-demo-centre" "$work/renewed/state" "${builtin_host##*:}"
    check "the renewed centre serves the new certificate" test "$CENTRE_SHA256" = "$renewed_sha256"
    check "the new pin matches" test "$(installed_pins)" = "$builtin_sha256 $renewed_sha256="
    logins=0
    for name in waiting working; do
        use_client "$name"
        sleep 1.5
        driver_log_in demo1 demo-pass-1
        logins=$((logins + 1))
        check "the $name client logs in to the renewed centre" driver_wait_until 40 granted_logins_are "$logins"
        check "and opens its dashboard" driver_wait_until 40 driver_screen_is dashboard
        check "its login did not fail on the old pins" bash -c "! grep -q 'is not pinned' '$CLIENT_LOG'"
        driver_stop_pid "${client_pid[$name]}"
    done
else
    check "the locked build with both pins builds" false
fi
apt-get purge -y -qq orvanta >"$work/apt-purge.log" 2>&1 || cat "$work/apt-purge.log"
installed=""

finish
