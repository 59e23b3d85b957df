# Puts certificate authorities into the system's store for one test's
# duration, the way an administrator adds a centre's own: a file in
# /usr/local/share/ca-certificates and update-ca-certificates. Sourced by the
# end-to-end tests that need it.
#
# Every change is made under the machine's lock for system-wide changes
# (/tmp/orvanta-system.lock), taken once and held until the store is as it
# was; a caller that already holds it (flock ... ctest) is not made to wait
# for itself. The authorities leave the store on every way out: the caller's
# EXIT trap calls system_store_restore, and a guard started with the first
# change, which outlives a test killed outright, restores it when the test's
# process is gone. A later run also removes what a run that is gone left.
#
#   system_store_add NAME FILE   adds FILE's authorities (PEM) as NAME
#   system_store_restore         takes out everything this test added
# Both need root, or sudo without a password; system_store_usable says
# whether the caller has either.

SYSTEM_STORE_FOLDER=/usr/local/share/ca-certificates
SYSTEM_STORE_LOCK=/tmp/orvanta-system.lock
SYSTEM_STORE_PREFIX=orvanta-test
SYSTEM_STORE_ADDED=()
SYSTEM_STORE_AS_ROOT=()
SYSTEM_STORE_LOCKED=""
SYSTEM_STORE_OWNER=$$

system_store_usable() {
    if ((EUID == 0)); then
        return 0
    fi
    sudo -n true 2>/dev/null && SYSTEM_STORE_AS_ROOT=(sudo -n)
}

system_store_refresh() {
    "${SYSTEM_STORE_AS_ROOT[@]}" update-ca-certificates --fresh >/dev/null 2>&1
}

# Whether a process this one runs under holds the lock already.
system_store_lock_held_above() {
    local inode pid ancestors=" " process=$$ type device
    inode=$(stat -c %i "$SYSTEM_STORE_LOCK" 2>/dev/null) || return 1
    while [[ -n $process && $process -gt 1 ]]; do
        ancestors+="$process "
        process=$(ps -o ppid= -p "$process" 2>/dev/null | tr -d ' ')
    done
    while read -r _ type _ _ pid device _; do
        if [[ $type == FLOCK && ${device##*:} == "$inode" && $ancestors == *" $pid "* ]]; then
            return 0
        fi
    done </proc/locks
    return 1
}

system_store_lock() {
    [[ -n $SYSTEM_STORE_LOCKED ]] && return 0
    SYSTEM_STORE_LOCKED=yes
    if system_store_lock_held_above; then
        return 0
    fi
    exec {SYSTEM_STORE_LOCK_FD}>>"$SYSTEM_STORE_LOCK"
    # Within the test's own time limit, so that a long wait says why.
    if ! flock -w 90 "$SYSTEM_STORE_LOCK_FD"; then
        echo "FAILED: another system-wide change held $SYSTEM_STORE_LOCK for 90 s; nothing was changed"
        return 1
    fi
}

# Removes what runs that are gone left behind (a run killed together with
# its guard, say).
system_store_remove_stale() {
    local stale owner removed=""
    for stale in "$SYSTEM_STORE_FOLDER/$SYSTEM_STORE_PREFIX"-*.crt; do
        [[ -e $stale ]] || continue
        owner=${stale#"$SYSTEM_STORE_FOLDER/$SYSTEM_STORE_PREFIX"-}
        owner=${owner%%-*}
        if ! kill -0 "$owner" 2>/dev/null; then
            "${SYSTEM_STORE_AS_ROOT[@]}" rm -f "$stale"
            removed=yes
        fi
    done
    [[ -z $removed ]] || system_store_refresh
}

# The guard: once this process is gone, whatever it added still in the
# store leaves it. It keeps the lock (inherited) until then.
system_store_start_guard() {
    local pattern="$SYSTEM_STORE_FOLDER/$SYSTEM_STORE_PREFIX-$SYSTEM_STORE_OWNER-"
    setsid "${SYSTEM_STORE_AS_ROOT[@]}" bash -c '
        while kill -0 "$1" 2>/dev/null; do sleep 0.5; done
        set -- "$2"*.crt
        if [[ -e $1 ]]; then rm -f "$@"; update-ca-certificates --fresh >/dev/null 2>&1; fi
    ' guard "$SYSTEM_STORE_OWNER" "$pattern" </dev/null >/dev/null 2>&1 &
}

system_store_add() {
    local name=$1 file=$2 target
    system_store_lock || return 1
    if ((${#SYSTEM_STORE_ADDED[@]} == 0)); then
        system_store_remove_stale
        system_store_start_guard
    fi
    target="$SYSTEM_STORE_FOLDER/$SYSTEM_STORE_PREFIX-$SYSTEM_STORE_OWNER-$name.crt"
    "${SYSTEM_STORE_AS_ROOT[@]}" mkdir -p "$SYSTEM_STORE_FOLDER" &&
        "${SYSTEM_STORE_AS_ROOT[@]}" cp "$file" "$target" || return 1
    SYSTEM_STORE_ADDED+=("$target")
}

# Applies what system_store_add put in place.
system_store_apply() {
    system_store_refresh
}

system_store_restore() {
    ((${#SYSTEM_STORE_ADDED[@]} > 0)) || return 0
    "${SYSTEM_STORE_AS_ROOT[@]}" rm -f "${SYSTEM_STORE_ADDED[@]}"
    SYSTEM_STORE_ADDED=()
    system_store_refresh
}
