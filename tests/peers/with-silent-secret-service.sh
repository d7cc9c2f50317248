#!/bin/sh
# Runs a command inside a private D-Bus session whose Secret Service takes
# every request and never answers (silent_secret_service.py).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_RUNTIME_DIR="$home" dbus-run-session -- sh -c '
    /usr/bin/python3 "$0/silent_secret_service.py" &
    peer=$!
    # Without it the tests would meet no Secret Service, not a silent one.
    gdbus wait --session --timeout 20 org.freedesktop.secrets || {
        echo "with-silent-secret-service.sh: the silent Secret Service did not start" >&2
        kill "$peer" 2>/dev/null
        exit 1
    }
    status=0
    "$@" || status=$?
    kill "$peer"
    exit "$status"' "$here" "$@"
