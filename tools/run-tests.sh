#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
#   the full build (warnings as errors) with all tests, under a virtual display;
#   the pure logic again with AddressSanitizer and UndefinedBehaviorSanitizer;
#   bounded fuzzing runs of the parsers (clang, libFuzzer);
#   the Windows host, cross-built with MinGW-w64 and tested under Wine;
#   as root, the Debian package from the full build: lintian, installed with
#   apt, run, purged; and a locked build (tools/test-package.sh).
# The main test run comes last, so the output ends with its summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANTA_BUILD_DIR:-$root/build}"
jobs="${ORVANTA_JOBS:-$(nproc)}"

bash "$root/tools/setup.sh" client tests

echo "== sanitizer build of the pure logic"
cmake -S "$root" -B "$build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVANTA_LOGIC_ONLY=ON -DORVANTA_SANITIZE=ON -DORVANTA_WERROR=ON
cmake --build "$build/sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs"

echo "== fuzzing the parsers"
cmake -S "$root" -B "$build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 \
  -DORVANTA_LOGIC_ONLY=ON -DORVANTA_FUZZ=ON -DBUILD_TESTING=ON
cmake --build "$build/fuzz" -j "$jobs"
ctest --test-dir "$build/fuzz" --output-on-failure -R '^fuzz\.'

echo "== the Windows host under Wine"
bash "$root/tools/test-windows-host.sh" "$build/win32"

echo "== the client: full build and every test"
cmake -S "$root" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON \
  -DBUILD_TESTING=ON
cmake --build "$build/main" -j "$jobs"

if ((EUID == 0)); then
  echo "== the Debian package, installed, run and purged; a locked build"
  ORVANTA_JOBS="$jobs" bash "$root/tools/test-package.sh" "$build/main"
else
  echo "== the Debian package: skipped, tools/test-package.sh installs with apt and needs root"
fi
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  ctest --test-dir "$build/main" --output-on-failure --timeout 300
