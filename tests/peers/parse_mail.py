#!/usr/bin/python3
"""Reads one e-mail file with Python's email package and prints what a mail
client sees as JSON: headers, defects and each leaf part with its decoded bytes."""
import base64
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)

parts = []
defects = [repr(d) for d in message.defects]
for part in message.walk():
    defects += [repr(d) for d in part.defects]
    if part.is_multipart():
        continue
    payload = part.get_payload(decode=True) or b""
    parts.append({
        "content_type": part.get_content_type(),
        "filename": part.get_filename(),
        "transfer_encoding": part.get("Content-Transfer-Encoding"),
        "payload_b64": base64.b64encode(payload).decode("ascii"),
    })

json.dump({
    "headers": {k: str(v) for k, v in message.items()},
    "is_multipart": message.is_multipart(),
    "content_type": message.get_content_type(),
    "boundary": message.get_boundary(),
    "defects": defects,
    "parts": parts,
}, sys.stdout)
