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
    gdbus wait --session --timeout 20 org.freedesktop.secrets
    status=0
    "$@" || status=$?
    kill "$peer"
    exit "$status"' "$here" "$@"
