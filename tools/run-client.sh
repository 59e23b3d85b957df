#!/usr/bin/env bash
# Sets up a fresh Debian machine with what the client needs (no test tools),
# builds the client and runs it against a local demo centre (tools/run-demo.sh
# says how; without a display it drives a scripted run on a virtual one and
# writes a screenshot of each step).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANTA_BUILD_DIR:-$root/build}"

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    bash "$root/tools/setup.sh" client
else
    bash "$root/tools/setup.sh" client demo
fi
cmake -S "$root" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build "$build/main" --target orvanta app getmac orvanta-demo-centre orvanta_webview_engine

exec bash "$root/tools/run-demo.sh" "$build/main/bin"
