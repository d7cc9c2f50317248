#!/bin/sh
# Runs a command inside a private D-Bus session that has an unlocked
# gnome-keyring as its Secret Service, with HOME in a fresh folder, so a test
# never sees (or changes) anybody's own keyring. The daemon ends with the session.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_RUNTIME_DIR="$home" dbus-run-session -- sh -c '
    set -eu
    # Without the keyring the tests would run against no store at all.
    started=$(printf pw | gnome-keyring-daemon --unlock --components=secrets) || {
        echo "with-keyring.sh: gnome-keyring-daemon did not start (scripts/packages.txt)" >&2
        exit 1
    }
    eval "$started"
    export GNOME_KEYRING_CONTROL
    exec "$@"' sh "$@"
