#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the client and runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANTA_BUILD_DIR:-$root/build}"

bash "$root/tools/setup.sh"
cmake -S "$root" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build/main" --target orvanta app getmac

cd "$build/main/bin"
exec ./orvanta "$@"
