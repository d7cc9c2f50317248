#!/usr/bin/python3
"""A real FTP server for the tests: pyftpdlib on 127.0.0.1 and a port of its
own choosing (or --port), serving ROOT. Users: one with every right, and
optionally one that may only read, one whose uploads are refused with 552
after the data has arrived (--full-delay seconds later), one whose uploads
the server breaks off with 426 after 64 KiB, and one that may do everything
but rename. --throttle limits the upload speed (bytes per second) so a test
can act in the middle of an upload. Prints "PORT n" once it listens and runs
until its standard input closes. Its log goes to standard error."""
import argparse
import logging
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser()
parser.add_argument("--root", required=True)
parser.add_argument("--user", required=True)
parser.add_argument("--password", required=True)
parser.add_argument("--readonly", nargs=2, metavar=("USER", "PASSWORD"))
parser.add_argument("--full", nargs=2, metavar=("USER", "PASSWORD"))
parser.add_argument("--abort", nargs=2, metavar=("USER", "PASSWORD"))
parser.add_argument("--norename", nargs=2, metavar=("USER", "PASSWORD"))
parser.add_argument("--throttle", type=int, default=0)
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--full-delay", type=float, default=0)
args = parser.parse_args()

logging.basicConfig(stream=sys.stderr, level=logging.DEBUG, format="ftp-peer %(message)s")

authorizer = DummyAuthorizer()
authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
if args.readonly:
    authorizer.add_user(args.readonly[0], args.readonly[1], args.root, perm="elr")
full_users = set()
if args.full:
    authorizer.add_user(args.full[0], args.full[1], args.root, perm="elradfmwMT")
    full_users.add(args.full[0])
abort_users = set()
if args.abort:
    authorizer.add_user(args.abort[0], args.abort[1], args.root, perm="elradfmwMT")
    abort_users.add(args.abort[0])
if args.norename:
    authorizer.add_user(args.norename[0], args.norename[1], args.root, perm="elradmwMT")
ABORT_AFTER = 64 * 1024


class DataHandler(ThrottledDTPHandler):
    read_limit = args.throttle

    def handle_read(self):
        super().handle_read()
        # A server that gives up in the middle of the data.
        if (not self._closed and self.receive and self.cmd_channel.username in abort_users
                and self.tot_bytes_received > ABORT_AFTER):
            self.transfer_finished = False
            self._resp = ("426 Connection closed; transfer aborted.", logging.info)
            self.close()

    handle_read_event = handle_read  # the base binds its own handle_read here

    def handle_close(self):
        # A server that runs out of room only after the data has arrived.
        if not self._closed and self.receive and self.cmd_channel.username in full_users:
            if args.full_delay:
                logging.info("data complete; refusing it in %.1f s", args.full_delay)
                time.sleep(args.full_delay)
            self.transfer_finished = False
            self._resp = ("552 Requested file action aborted. Exceeded storage allocation.", logging.info)
            self.close()
            return
        super().handle_close()


class Handler(FTPHandler):
    authorizer = authorizer
    dtp_handler = DataHandler
    passive_ports = None


server = FTPServer(("127.0.0.1", args.port), Handler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)

stop = threading.Event()


def wait_for_stdin():
    sys.stdin.read()
    stop.set()


threading.Thread(target=wait_for_stdin, daemon=True).start()
while not stop.is_set():
    server.ioloop.loop(timeout=0.2, blocking=False)
server.close_all()
