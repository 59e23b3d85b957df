#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
#   the full build (warnings as errors) with all tests, under a virtual display;
#   the pure logic again with AddressSanitizer and UndefinedBehaviorSanitizer;
#   bounded fuzzing runs of the parsers (clang, libFuzzer);
#   the Windows host, cross-built with MinGW-w64 and tested under Wine;
#   as root, the Debian package from the full build: lintian, installed with
#   apt, run, purged; and a locked build (tools/test-package.sh);
#   qmllint on every QML module and clang-tidy (.clang-tidy) on the product's
#   sources, both from the full build, both failing on any warning.
# Every stage runs even when an earlier one failed (a stage that needs the
# full build is skipped when that build failed), so one failure does not
# hide the results of the others. The main test run comes last, so its
# output ends the log, followed only by a summary of the stages. Exits
# non-zero when any stage failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ORVANTA_BUILD_DIR:-$root/build}"
jobs="${ORVANTA_JOBS:-$(nproc)}"

stage_names=()
stage_results=()
# run_stage NAME FUNCTION: runs the function in a subshell that stops at its
# first failing command, and records how it ended. (Never call it as the
# condition of an if, && or ||: bash then ignores set -e inside it.)
run_stage() {
    local name=$1 function=$2 started status
    echo "== $name"
    started=$SECONDS
    (
        set -euo pipefail
        "$function"
    )
    status=$?
    stage_names+=("$name")
    if ((status == 0)); then
        stage_results+=("PASS ($((SECONDS - started)) s)")
    else
        stage_results+=("FAIL (exit $status after $((SECONDS - started)) s)")
    fi
    return "$status"
}
skip_stage() {
    echo "== $1: skipped, $2"
    stage_names+=("$1")
    stage_results+=("SKIP ($2)")
}

setup() { bash "$root/tools/setup.sh" client tests; }

sanitizer() {
    cmake -S "$root" -B "$build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DORVANTA_LOGIC_ONLY=ON -DORVANTA_SANITIZE=ON -DORVANTA_WERROR=ON
    cmake --build "$build/sanitize" -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs"
}

fuzzing() {
    cmake -S "$root" -B "$build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 \
        -DORVANTA_LOGIC_ONLY=ON -DORVANTA_FUZZ=ON -DBUILD_TESTING=ON
    cmake --build "$build/fuzz" -j "$jobs"
    ctest --test-dir "$build/fuzz" --output-on-failure -R '^fuzz\.'
}

windows_host() { bash "$root/tools/test-windows-host.sh" "$build/win32"; }

main_build() {
    cmake -S "$root" -B "$build/main" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_WERROR=ON \
        -DBUILD_TESTING=ON
    cmake --build "$build/main" -j "$jobs"
}

package() { ORVANTA_JOBS="$jobs" bash "$root/tools/test-package.sh" "$build/main"; }

# Every module's qmllint target, with the build's import paths; any warning
# fails it.
qml_lint() { cmake --build "$build/main" --target all_qmllint -- -k 0; }

# The product's own sources (not tests or benchmarks) from the full build's
# compile database, with the checks in .clang-tidy. GCC's -fcoroutines is
# not a clang option (clang has C++20 coroutines without it), so a copy of
# the database goes without it.
clang_tidy() {
    local database="$build/main/clang-tidy"
    mkdir -p "$database"
    sed 's/ -fcoroutines\b//g' "$build/main/compile_commands.json" >"$database/compile_commands.json"
    run-clang-tidy -quiet -p "$database" -j "$jobs" \
        "^$root/(app|engine|webview|host/linux|check)/.*\.cpp\$" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' |
        { grep -v -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
            -e '^Use -header-filter=' || true; }
}

main_tests() {
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
        ctest --test-dir "$build/main" --output-on-failure --timeout 300
}

# Without the packages nothing else can build: the stages still run, and
# each reports its own failure.
run_stage "set-up (tools/setup.sh client tests)" setup
run_stage "sanitizer build of the pure logic" sanitizer
run_stage "fuzzing the parsers" fuzzing
run_stage "the Windows host under Wine" windows_host
run_stage "the client: full build" main_build
if [[ ${stage_results[-1]} == PASS* ]]; then
    if ((EUID == 0)); then
        run_stage "the Debian package, installed, run and purged; a locked build" package
    else
        skip_stage "the Debian package" "tools/test-package.sh installs with apt and needs root"
    fi
    run_stage "qmllint on every QML module" qml_lint
    run_stage "clang-tidy on the product's sources" clang_tidy
    run_stage "the client: every test" main_tests
else
    skip_stage "the Debian package" "the full build failed"
    skip_stage "qmllint on every QML module" "the full build failed"
    skip_stage "clang-tidy on the product's sources" "the full build failed"
    skip_stage "the client: every test" "the full build failed"
fi

echo
echo "== summary"
passed=0 failed=0
for i in "${!stage_names[@]}"; do
    printf '  %s  %s %s\n' "${stage_results[$i]%% *}" "${stage_names[$i]}" "${stage_results[$i]#* }"
    case ${stage_results[$i]} in
    PASS*) passed=$((passed + 1)) ;;
    FAIL*) failed=$((failed + 1)) ;;
    esac
done
echo "stages: $passed passed, $failed failed"
((failed == 0))
