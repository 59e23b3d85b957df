#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test:
#   the full build (warnings as errors) with all tests, under a virtual display;
#   with AddressSanitizer and UndefinedBehaviorSanitizer, the pure logic with
#   its tests and the shipped programs with their end-to-end cases;
#   bounded fuzzing runs of the parsers (clang, libFuzzer);
#   the Windows host, cross-built with MinGW-w64 and tested under Wine
#   against stand-ins; and the Windows client (the Qt engine, the
#   application, the plug-in and the installer, built against Qt for Windows
#   from Debian's sources, which is built from the start in the background)
#   installed and used under Wine (tools/test-windows-client.sh);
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

# The sanitizer build: the pure logic with its tests, and the shipped
# programs (the client with its application library and web-view plug-in,
# orvanta-check, getmac) with the end-to-end cases that run them. Every
# report of either sanitizer, from any process of the run (also one a test
# ended, whose output nobody read), lands in reports/; any fails the stage.
sanitizer_logic_cases='^(logic\..*|discovery\.getmac)$'
sanitizer_program_cases='^(e2e\.(login_to_dashboard|wrong_password|centre_quotes_secrets|certificate_refused|'
sanitizer_program_cases+='reload|logout_and_login_again|renderer_killed)|check\.(ready|centre_stopped|report|exit_codes))$'
sanitizer() {
    local reports="$build/sanitize/reports" status=0
    cmake -S "$root" -B "$build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANTA_SANITIZE=ON \
        -DORVANTA_WERROR=ON -DBUILD_TESTING=ON -DORVANTA_BUILD_BENCHMARKS=OFF
    cmake --build "$build/sanitize" -j "$jobs" --target sanitizer_suite
    rm -rf "$reports"
    mkdir -p "$reports"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:log_path=$reports/asan" \
        ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs" -R "$sanitizer_logic_cases" || status=$?
    # The client and orvanta-check, with two checks of AddressSanitizer's
    # left out, for what the libraries they load do, not ours:
    # - leaks: Qt Quick, QML and the web engine keep objects for the
    #   process's life that Qt never frees, so at exit LeakSanitizer would
    #   list Qt's allocations by the thousand (the logic tests and getmac
    #   above are checked for leaks);
    # - new_delete_type_mismatch: Chromium, inside libQt6WebEngineCore, frees
    #   some of its objects with another size than they were made with, as
    #   every page it closes goes (QtWebEngineCore::WebContentsAdapter's
    #   destructor); AddressSanitizer has no way to overlook one library for
    #   this check, and our own code is held to it by -Wall's
    #   -Wdelete-non-virtual-dtor.
    ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:abort_on_error=1:log_path=$reports/asan" \
        ctest --test-dir "$build/sanitize" --output-on-failure -j "$jobs" -R "$sanitizer_program_cases" || status=$?
    if compgen -G "$reports/*" >/dev/null; then
        for report in "$reports"/*; do
            echo "--- $report"
            cat "$report"
        done
        echo "the sanitizers reported $(find "$reports" -type f | wc -l) time(s)"
        status=1
    fi
    return "$status"
}

fuzzing() {
    cmake -S "$root" -B "$build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-15 -DCMAKE_CXX_COMPILER=clang++-15 \
        -DORVANTA_LOGIC_ONLY=ON -DORVANTA_FUZZ=ON -DBUILD_TESTING=ON
    cmake --build "$build/fuzz" -j "$jobs"
    ctest --test-dir "$build/fuzz" --output-on-failure -R '^fuzz\.'
}

windows_host() { bash "$root/tools/test-windows-host.sh" "$build/win32"; }

# Qt for Windows and the other Windows dependencies take longer than any
# stage (about 27 minutes on 2 cores when no shared copy can be unpacked):
# they build in the background from the start, and only the Windows client's
# stage waits for them.
windows_deps_log="$build/windows-deps.log"
windows_deps_status="$build/windows-deps.status"
start_windows_deps() {
    mkdir -p "$build"
    rm -f "$windows_deps_status"
    (
        ORVANTA_JOBS="$jobs" bash "$root/tools/windows-deps.sh" >"$windows_deps_log" 2>&1
        echo $? >"$windows_deps_status"
    ) &
    windows_deps_pid=$!
}
# Called by this shell, not inside a stage: a stage's subshell cannot wait
# for its sibling, and would go on at once with the build half done.
wait_for_windows_deps() {
    local started=$SECONDS
    echo "== waiting for the Windows dependencies (log: $windows_deps_log)"
    wait "$windows_deps_pid" 2>/dev/null || true
    echo "the Windows dependencies were ready after another $((SECONDS - started)) s"
}
windows_client() {
    if [[ "$(cat "$windows_deps_status" 2>/dev/null)" != 0 ]]; then
        tail -n 40 "$windows_deps_log"
        return 1
    fi
    ORVANTA_JOBS="$jobs" ORVANTA_DEMO_CENTRE="$build/main/bin/orvanta-demo-centre" \
        bash "$root/tools/test-windows-client.sh" "$build/win32-client"
}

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
start_windows_deps
run_stage "sanitizer build: the logic tests and the shipped programs' end-to-end cases" sanitizer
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
    wait_for_windows_deps
    run_stage "the Windows client, installed and used under Wine" windows_client
    run_stage "the client: every test" main_tests
else
    skip_stage "the Debian package" "the full build failed"
    skip_stage "qmllint on every QML module" "the full build failed"
    skip_stage "clang-tidy on the product's sources" "the full build failed"
    skip_stage "the Windows client under Wine" "the full build (its demo centre) failed"
    wait "$windows_deps_pid" 2>/dev/null || true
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
