#!/usr/bin/env bash
# `cmake --install` of the client's and the readiness check's components
# into a fresh prefix:
#   installed_tree_test.sh CMAKE BUILD_DIR BIN_FOLDER APP_DIR
# lays out the programs and the private libraries in APP_DIR (lib/<triplet>/orvanta) with
# RUNPATHs that stay inside it, links in bin/, and nothing public; then the
# program, started through that link, logs in to the demo centre (from
# BIN_FOLDER) and opens the dashboard with the session cookie.
set -uo pipefail
cmake=$1 build=$2 bin=$3 app_dir=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
app="$prefix/$app_dir"
source "$here/../support/checks.sh"

for component in client check; do
    "$cmake" --install "$build" --prefix "$prefix" --component "$component" >"$work/install.log" 2>&1 ||
        { cat "$work/install.log"; exit 1; }
done

for program in orvanta orvanta-check; do
    check "bin/$program links to the program in the private folder" \
        test "$(readlink "$prefix/bin/$program")" = "../$app_dir/$program"
done
for file in orvanta orvanta-check getmac liborvanta_engine.so liborvanta_webview.so liborvanta_webview_engine.so \
            data/app.so data/app_assets/assets/logo.png; do
    check "$app_dir/$file" test -f "$app/$file"
done
check "no library in the public library path" \
    bash -c "! find '$prefix/lib' -path '$app' -prune -o -type f -print | grep -q ."
check "no demo centre, test or benchmark" \
    bash -c "! find '$prefix' -name '*demo*' -o -name '*test*' -o -name 'bench*' | grep -q ."

# runpath FILE: the RUNPATH the file carries, empty when none.
runpath() {
    readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'
}
# shellcheck disable=SC2016  # $ORIGIN is the loader's, not the shell's
for expected in 'orvanta:$ORIGIN' 'liborvanta_webview.so:$ORIGIN' 'data/app.so:$ORIGIN/..' \
                'liborvanta_engine.so:' 'liborvanta_webview_engine.so:' 'getmac:' 'orvanta-check:'; do
    file=${expected%%:*}
    check "$file has RUNPATH \"${expected#*:}\"" test "$(runpath "$app/$file")" = "${expected#*:}"
done

bash "$here/../e2e/client_e2e_test.sh" "$bin" login_to_dashboard "$prefix/bin/orvanta" ||
    failures=$((failures + 1))

((failures == 0))
