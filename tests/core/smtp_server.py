#!/usr/bin/python3
"""SMTP server on 127.0.0.1 for the mail tests.

Listens on a free port, prints "PORT <n>" once it accepts connections, and
appends one JSON line per event (connect, auth, message) to the log file,
written before the server answers, so a client that got its answer finds
the event in the log. The messages are read back with Python's own e-mail
parser, so the test checks them against an independent reader.
"""
import argparse
import asyncio
import email
import email.policy
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--log", required=True)
args = parser.parse_args()

log = open(args.log, "a", encoding="utf-8")


def record(event):
    log.write(json.dumps(event) + "\n")
    log.flush()


class Handler:
    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        record({
            "event": "message",
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "header_names": [name for name, _ in msg.raw_items()],
            "raw_headers": {name: value for name, value in msg.raw_items()},
            "from": [[a.display_name, a.addr_spec] for a in msg["from"].addresses],
            "to": [[a.display_name, a.addr_spec] for a in msg["to"].addresses],
            "subject": str(msg["subject"]),
            "content_type": msg.get("content-type"),
            "body": msg.get_content(),
            "defects": [str(d) for d in msg.defects],
        })
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword)
          and auth_data.login.decode() == args.user
          and auth_data.password.decode() == args.password)
    record({"event": "auth", "mechanism": mechanism,
            "login": auth_data.login.decode() if isinstance(auth_data, LoginPassword) else "",
            "ok": ok})
    return AuthResult(success=ok, handled=False)


class Server(SMTP):
    def connection_made(self, transport):
        record({"event": "connect"})
        super().connection_made(transport)


async def main():
    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    kwargs = dict(hostname="mail.test", authenticator=authenticator)
    if args.tls == "starttls":
        kwargs.update(tls_context=context, require_starttls=True)

    def factory():
        server = Server(Handler(), **kwargs)
        if args.tls == "implicit":
            # The whole connection is encrypted: AUTH may be offered at once.
            server._auth_require_tls = False
        return server

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, host="127.0.0.1", port=0,
                                      ssl=context if args.tls == "implicit" else None)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
