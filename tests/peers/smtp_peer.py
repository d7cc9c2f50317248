#!/usr/bin/python3
"""A real SMTP server for the tests: aiosmtpd on 127.0.0.1 with AUTH LOGIN for
one user, plain or with TLS from the first byte. Each accepted mail is written
to DIR/mail-N.eml with its envelope in DIR/mail-N.json. --size-limit sets the
largest message it takes (552 above it; 0: no limit), --refuse-recipient an
address it answers 550. Prints "PORT n" once it listens and runs until its
standard input closes."""
import argparse
import json
import os
import random
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--maildir", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--max-port", type=int, default=0,
                    help="listen on a port no higher than this (for a port edit that takes four digits)")
parser.add_argument("--size-limit", type=int, default=32 * 1024 * 1024)
parser.add_argument("--refuse-recipient")
args = parser.parse_args()


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == args.refuse_recipient:
            return "550 5.1.1 <%s>: Recipient address rejected: no such user" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(args.maildir, "mail-%d" % self.count)
        with open(base + ".json", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos}, f)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.content)
        return "250 OK queued"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
          and auth_data.login == args.user.encode("latin-1")
          and auth_data.password == args.password.encode("latin-1"))
    # handled=False lets the server answer 535 itself on a wrong password.
    return AuthResult(success=ok, handled=False)


def free_port():
    with socket.socket() as s:
        if args.max_port:
            for _ in range(200):
                try:
                    s.bind(("127.0.0.1", random.randint(2000, args.max_port)))
                    break
                except OSError:
                    continue
        else:
            s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


context = None
if args.cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

for attempt in range(5):
    # A port found free may be taken before the server binds it: try another.
    port = free_port()
    # auth_require_tls=False: this version counts only STARTTLS as TLS.
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, ssl_context=context,
                            authenticator=authenticator, auth_required=True, auth_require_tls=False,
                            data_size_limit=args.size_limit or None)
    try:
        controller.start()
        break
    except OSError:
        if attempt == 4:
            raise
print("PORT %d" % port, flush=True)
try:
    sys.stdin.read()
finally:
    controller.stop()
