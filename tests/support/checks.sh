# Named checks for the shell tests, sourced by each of them:
#   check "what must hold" command args...
# prints "ok: ..." or "FAILED: ..." and counts the failures in $failures, so
# a test goes on to report every check instead of stopping at the first.
failures=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}
