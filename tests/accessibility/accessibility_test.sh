#!/usr/bin/env bash
# The real client as a screen reader and a keyboard-only moderator meet it:
#   accessibility_test.sh BIN_FOLDER CASE (see screen_reader.py)
# It runs itself in a D-Bus session of its own, with a runtime folder of its
# own, starts at-spi2-core's accessibility bus there and switches it on the
# way a desktop does when a screen reader starts, then runs the client on a
# private X display against the demo centre; screen_reader.py reads the bus
# from the other side and types with xdotool.
set -uo pipefail
if [[ -z ${ORVANTA_OWN_SESSION_BUS:-} ]]; then
    # The bus puts its socket in the runtime folder, or, without one, in the
    # user's cache folder under a fixed name, which every other session of
    # the user (another test run, a desktop) would share. The client keeps
    # its one-client lock there too.
    runtime=$(mktemp -d)
    env ORVANTA_OWN_SESSION_BUS=1 XDG_RUNTIME_DIR="$runtime" dbus-run-session -- bash "$0" "$@"
    status=$?
    rm -rf "$runtime"
    exit $status
fi
bin=$(cd "$1" && pwd)
case_name=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# Chromium's sandbox refuses to start for root: run by root (containers, CI), the client's browser goes without.
if ((EUID == 0)); then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

source "$root/tools/screenshots/client-driver.sh"
driver_use_work_folder

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$DRIVER_LOGS/bus.log" 2>&1 &
DRIVER_PIDS+=($!)
driver_wait_until 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null || { echo "FAILED: the accessibility bus did not start"; exit 1; }
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
bus_address=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
    sed -n 's/^ *string "\(.*\)"$/\1/p')
if [[ $bus_address != "unix:path=$XDG_RUNTIME_DIR/"* ]]; then
    echo "FAILED: the accessibility bus is not in the test's own runtime folder $XDG_RUNTIME_DIR: $bus_address"
    exit 1
fi

# What the centre shows a signed-in moderator: its own dashboard, or one of
# the test's pages for the cases that read the page itself.
case $case_name in
    spoken_page_many_nodes) page=(--page "$here/pages/many_nodes.html") ;;
    spoken_page_restless) page=(--page "$here/pages/restless.html") ;;
    spoken_page_* | page_positions) page=(--page "$here/pages/centre.html") ;;
    *) page=() ;;
esac

driver_start_display || exit 1
driver_start_centre "$bin/orvanta-demo-centre" "$work/centre" 0 "${page[@]}" || exit 1

PYTHONDONTWRITEBYTECODE=1 ORVANTA_BIN=$bin CENTRE_LOG=$CENTRE_LOG CENTRE_SETTINGS=$(driver_centre_settings) WORK=$work \
    /usr/bin/python3 "$here/screen_reader.py" "$case_name"
status=$?
if ((status != 0)); then
    for log in "$CENTRE_LOG" "$work/client.log"; do
        echo "--- $(basename "$log")"
        tail -n 40 "$log" 2>/dev/null
    done
fi
exit $status
