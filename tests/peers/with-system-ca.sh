#!/bin/sh
# Runs a command with a test CA in the system's certificate store, the way a
# user's system trusts a server, without changing the machine: a copy of
# /etc/ssl/certs with the CA added is bind-mounted over /etc/ssl/certs in a
# private mount namespace that only the command's process tree sees.
#
# The command finds the CA and a server certificate it signed (for 127.0.0.1
# and localhost) in $HOARDWELL_SYSTEM_CA_DIR: ca.pem, server.pem, server.key.
# Not root: the command runs without them, and HOARDWELL_SYSTEM_CA_SKIP says
# why. As root every failing step fails the run.
set -eu

if [ "$(id -u)" != 0 ]; then
    HOARDWELL_SYSTEM_CA_SKIP="a private mount namespace needs root" exec "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Hoardwell test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>"$work/openssl.log"
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$work/server.key" -out "$work/server.csr" 2>>"$work/openssl.log"
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n' >"$work/server.ext"
openssl x509 -req -days 2 -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial \
    -extfile "$work/server.ext" -out "$work/server.pem" 2>>"$work/openssl.log"

cp -a /etc/ssl/certs "$work/certs"
cp "$work/ca.pem" "$work/certs/hoardwell-test-ca.pem"
openssl rehash "$work/certs"

status=0
HOARDWELL_SYSTEM_CA_DIR="$work" unshare -m --propagation private sh -c '
    set -e
    mount --bind "$1" /etc/ssl/certs
    shift
    exec "$@"' sh "$work/certs" "$@" || status=$?
exit "$status"
