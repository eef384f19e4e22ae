#!/usr/bin/env python3
"""A local SMTP server for the mail tests (aiosmtpd on 127.0.0.1).

Prints "ready <port>" once it accepts connections. Every message it receives
is parsed with Python's own e-mail package, independently of the program's
composition, and written as <out>/<n>.json: the envelope, the AUTH mechanism
used, the decoded headers, the text part and each attachment's bytes. With
--auth USER:PASSWORD the server requires that login before it takes mail;
every login it receives is noted in <out>/auth.log as "tls" or "plain",
after how it came. --refuse ADDRESS refuses that recipient with a 550.
Ends when its standard input closes.
"""
import argparse
import base64
import email
import email.policy
import json
import logging
import os
import socket
import ssl
import subprocess
import sys
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Recorder:
    def __init__(self, out, refused):
        self.out = out
        self.refused = refused
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.original_content or envelope.content,
                                       policy=email.policy.default)
        text = msg.get_body(preferencelist=("plain", "html"))
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth": getattr(session, "zq_mechanism", None),
            "tls": session.ssl is not None,
            "login": getattr(session, "zq_login", None),
            "from": [[a.display_name, a.addr_spec] for a in msg["from"].addresses] if msg["from"] else [],
            "to": [[a.display_name, a.addr_spec] for a in msg["to"].addresses] if msg["to"] else [],
            "subject": str(msg["subject"]) if msg["subject"] is not None else None,
            "multipart": msg.is_multipart(),
            "text_type": text.get_content_type() if text else None,
            "charset": text.get_content_charset() if text else None,
            "text": text.get_content() if text else None,
            "attachments": [
                {"filename": part.get_filename(), "type": part.get_content_type(),
                 "data": base64.b64encode(part.get_payload(decode=True) or b"").decode()}
                for part in msg.iter_attachments()
            ],
            "defects": [type(d).__name__ for d in msg.defects],
            "max_line": max(len(line) for line in (envelope.original_content or envelope.content).split(b"\r\n")),
        }
        self.count += 1
        path = os.path.join(self.out, "%03d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(path + ".tmp", path)
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--auth")
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--starttls", action="store_true",
                        help="offer STARTTLS with a new self-signed certificate for 127.0.0.1 and "
                             "localhost, written to <out>/cert.pem; AUTH only after it")
    args = parser.parse_args()
    # Plain-text AUTH is what the tests need; keep the test output quiet.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)

    kwargs = {}
    if args.auth:
        user, password = args.auth.split(":", 1)

        def authenticator(server, session, envelope, mechanism, auth_data):
            with open(os.path.join(args.out, "auth.log"), "a", encoding="utf-8") as log:
                log.write("tls\n" if session.ssl is not None else "plain\n")
            ok = auth_data.login == user.encode() and auth_data.password == password.encode()
            if ok:
                session.zq_mechanism = mechanism
                session.zq_login = auth_data.login.decode()
            # handled=False: a refusal is answered with the standard 535.
            return AuthResult(success=ok, handled=False)

        kwargs = dict(authenticator=authenticator, auth_required=True, auth_require_tls=args.starttls)

    if args.starttls:
        cert = os.path.join(args.out, "cert.pem")
        key = os.path.join(args.out, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        kwargs["tls_context"] = context

    port = free_port()
    controller = Controller(Recorder(args.out, args.refuse), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print("ready %d" % port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
