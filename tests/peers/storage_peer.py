#!/usr/bin/python3
"""A storage server for the tests that checks every signed PUT on its own:
the headers and their order, their values, the percent-encoded path and the
HMAC-SHA1 signature recomputed from the request as received (signature
version 2: the verb, Content-MD5, Content-Type, Date, the x-amz-* headers and
the resource). A request that passes is stored as DIR/object-N.bin with its
name, path and headers in DIR/object-N.json; a wrong signature gets 403
SignatureDoesNotMatch, any other fault 400. --answer makes the server refuse a
correct request with that status; --throttle limits how fast the body is read
(bytes per second) and --delay holds every answer back that many seconds
after the body has arrived, so a test can act in the middle. Plain HTTP, or HTTPS with --cert/--key.
Prints "PORT n" once it listens and runs until its standard input closes."""
import argparse
import base64
import datetime
import email.utils
import hashlib
import hmac
import http.server
import json
import os
import re
import ssl
import sys
import threading
import time
import urllib.parse

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True)
parser.add_argument("--service", choices=["s3", "google"], required=True)
parser.add_argument("--access", required=True)
parser.add_argument("--secret", required=True)
parser.add_argument("--bucket", required=True)
parser.add_argument("--service-host", required=True)
parser.add_argument("--answer", type=int, default=200)
parser.add_argument("--throttle", type=int, default=0)
parser.add_argument("--delay", type=float, default=0)
parser.add_argument("--cert")
parser.add_argument("--key")
args = parser.parse_args()

S3 = args.service == "s3"
EXPECTED_ORDER = (["User-Agent"] + (["x-amz-acl"] if S3 else [])
                  + ["Host", "Date", "Content-Type", "Authorization", "Content-Length"])
DATE = re.compile(r"^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  r"\d{4} \d\d:\d\d:\d\d GMT$")
lock = threading.Lock()
count = [0]


def log(text):
    print("storage-peer " + text, file=sys.stderr, flush=True)


def error_body(code, message):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>%s</Code><Message>%s</Message></Error>"
            % (code, message.replace("&", "&amp;").replace("<", "&lt;"))).encode("utf-8")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *rest):
        log(format % rest)

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Type", "application/xml" if body else "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_PUT(self):
        headers = list(self.headers.items())
        log("PUT %s headers %s" % (self.path, [name for name, _ in headers]))
        value = {name.lower(): v for name, v in headers}
        faults = []

        try:
            length = int(value.get("content-length", ""))
        except ValueError:
            self.answer(411, error_body("MissingContentLength", "no Content-Length"))
            return
        with lock:
            count[0] += 1
            number = count[0]
        stored = os.path.join(args.dir, "object-%d.bin" % number)
        left = length
        with open(stored + ".part", "wb") as out:
            while left > 0:
                if args.throttle:
                    time.sleep(0.1)
                chunk = self.rfile.read(min(left, max(1, args.throttle // 10) if args.throttle else 1 << 16))
                if not chunk:
                    log("body ended after %d of %d bytes" % (length - left, length))
                    return
                out.write(chunk)
                left -= len(chunk)
        if args.delay:
            log("body complete; answering in %.1f s" % args.delay)
            time.sleep(args.delay)

        seen = [name for name, _ in headers if name.lower() in {n.lower() for n in EXPECTED_ORDER}]
        if seen != EXPECTED_ORDER:
            faults.append("headers %s, expected %s" % (seen, EXPECTED_ORDER))
        agent = "S3/Hoardwell" if S3 else "Google Storage/Hoardwell"
        if value.get("user-agent") != agent:
            faults.append("User-Agent %r" % value.get("user-agent"))
        if S3 and value.get("x-amz-acl") != "private":
            faults.append("x-amz-acl %r" % value.get("x-amz-acl"))
        if not S3 and "x-amz-acl" in value:
            faults.append("x-amz-acl sent to Google Storage")
        host = args.bucket + "." + args.service_host
        if value.get("host") != host:
            faults.append("Host %r, expected %r" % (value.get("host"), host))
        if value.get("content-type") != "application/octet-stream":
            faults.append("Content-Type %r" % value.get("content-type"))
        date = value.get("date", "")
        if not DATE.match(date):
            faults.append("Date %r" % date)
        else:
            when = email.utils.parsedate_to_datetime(date)
            now = datetime.datetime.now(datetime.timezone.utc)
            if abs((now - when).total_seconds()) > 900:
                faults.append("Date %r is not now (%s)" % (date, now))
            if when.strftime("%a") != date[:3]:
                faults.append("Date %r names the wrong weekday" % date)

        path = self.path
        name = None
        if not path.startswith("/") or "?" in path or "#" in path:
            faults.append("path %r" % path)
        else:
            try:
                name = urllib.parse.unquote(path[1:], errors="strict")
            except UnicodeDecodeError:
                faults.append("path %r is not UTF-8" % path)
            if name is not None and urllib.parse.quote(name, safe="") != path[1:]:
                faults.append("path %r is not the name encoded as one segment (%r)"
                              % (path, urllib.parse.quote(name, safe="")))

        if faults:
            log("refused: " + "; ".join(faults))
            os.remove(stored + ".part")
            self.answer(400, error_body("InvalidRequest", "; ".join(faults)))
            return

        scheme = "AWS " if S3 else "GOOG1 "
        authorization = value.get("authorization", "")
        amz = "".join("%s:%s\n" % (n, value[n]) for n in sorted(k for k in value if k.startswith("x-amz-")))
        to_sign = ("PUT\n" + value.get("content-md5", "") + "\n" + value["content-type"] + "\n" + date + "\n"
                   + amz + "/" + args.bucket + path)
        signature = base64.b64encode(hmac.new(args.secret.encode("latin-1"), to_sign.encode("latin-1"),
                                              hashlib.sha1).digest()).decode("ascii")
        if authorization != scheme + args.access + ":" + signature:
            log("signature mismatch for %r" % to_sign)
            os.remove(stored + ".part")
            self.answer(403, error_body("SignatureDoesNotMatch",
                                        "The request signature we calculated does not match the signature you "
                                        "provided. Check your key and signing method."))
            return

        if args.answer != 200:
            os.remove(stored + ".part")
            code = "InternalError" if args.answer >= 500 else "BadRequest"
            self.answer(args.answer, error_body(code, "The test server refuses this upload."))
            return
        os.rename(stored + ".part", stored)
        with open(os.path.join(args.dir, "object-%d.json" % number), "w") as f:
            json.dump({"name": name, "path": path, "bucket": args.bucket, "headers": headers}, f)
        log("stored %r as %s (%d bytes)" % (name, stored, length))
        self.answer(200)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if args.cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
