#!/bin/bash
# Runs one lab test binary with a namespace prefix of its own and removes,
# whatever way the binary ends, every namespace (and the processes in it) and
# temporary directory that carries the prefix.
#   lab-run.sh BINARY [ARGS...]     exit code: the binary's
set -u
if [ $# -lt 1 ]; then
    echo "usage: $0 BINARY [ARGS...]" >&2
    exit 2
fi

# Short and unique per run: interface names stay short, parallel runs differ.
export KESTREL_LAB_PREFIX="k$$"
child=""

cleanup() {
    trap - EXIT INT TERM HUP
    if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
        kill -TERM "$child" 2>/dev/null
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$child" 2>/dev/null || break
            sleep 0.2
        done
        kill -KILL "$child" 2>/dev/null
    fi
    local ns pids
    for ns in $(ip netns list 2>/dev/null | awk '{print $1}' | grep "^${KESTREL_LAB_PREFIX}-"); do
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf /tmp/kestrel-lab/"${KESTREL_LAB_PREFIX}"-* 2>/dev/null
}

on_signal() {
    cleanup
    exit "$1"
}

trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP

# In the background so that a signal to this script is handled at once.
"$@" &
child=$!
wait "$child"
rc=$?
# A wait interrupted by a trapped signal does not come back here.
exit "$rc"
