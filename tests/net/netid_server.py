#!/usr/bin/env python3
"""Stand-in for both identification endpoints, on 127.0.0.1 only.

Usage: netid_server.py <folder> <recognition path>

Makes a test CA with the openssl CLI in <folder> (ca.pem), then listens on
free ports of 127.0.0.1 and writes them to <folder>/ports.json:
  main       TLS with a certificate from the test CA; answers both endpoints
  badcert    the same handler behind a self-signed certificate
  blackhole  accepts TCP connections and never says a word

The recognition endpoint ("demo") is a POST to exactly <recognition path>;
the classification endpoint ("classify") a GET of /ns/classify.php. Any other
request is logged and answered from the "other" table.

Answers come from <folder>/responses.json, read at every request:
  {"demo": {"default": R, "<MAC>": R, ...}, "classify": {...}}
with R = {"status": 200, "body": "...", "delay": seconds}; the MAC is the
"mac" of the request (body member or query key). Without an entry: 404.
Every request reaches <folder>/requests.jsonl (one JSON object a line:
listener, method, path, query, params, content_type, body) before its answer.
The server ends when its parent process is gone.
"""
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

folder = sys.argv[1]
recognition_path = sys.argv[2]
log_lock = threading.Lock()


def openssl(*args):
    subprocess.run(["openssl", *args], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates():
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Corvane Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")
    openssl("req", "-x509", *ec, "-keyout", "rogue.key", "-out", "rogue.pem", "-days", "2",
            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")


def load_responses():
    try:
        with open(os.path.join(folder, "responses.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        # Headers and body leave in separate writes: without this each answer
        # would wait for the client's delayed acknowledgement.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()
        self.request.do_handshake()

    def answer(self, endpoint, mac, record):
        record["listener"] = self.server.name
        with log_lock, open(os.path.join(folder, "requests.jsonl"), "a") as f:
            f.write(json.dumps(record) + "\n")
        table = load_responses().get(endpoint, {})
        response = table.get(mac, table.get("default", {"status": 404, "body": ""}))
        if response.get("delay"):
            time.sleep(response["delay"])
        body = response.get("body", "").encode()
        self.send_response(response.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def split(self):
        url = urllib.parse.urlsplit(self.path)
        params = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        return url.path, url.query, params

    def do_GET(self):
        path, query, params = self.split()
        self.answer("classify" if path == "/ns/classify.php" else "other", params.get("mac", ""),
                    {"method": "GET", "path": path, "query": query, "params": params,
                     "content_type": self.headers.get("Content-Type", ""), "body": ""})

    def do_POST(self):
        path, query, params = self.split()
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8", "replace")
        try:
            mac = json.loads(body).get("mac", "")
        except (ValueError, AttributeError):
            mac = ""
        self.answer("demo" if path == recognition_path else "other", mac,
                    {"method": "POST", "path": path, "query": query, "params": params,
                     "content_type": self.headers.get("Content-Type", ""), "body": body})


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, name, cert, key):
        super().__init__(("127.0.0.1", 0), Handler)
        self.name = name
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, cert), os.path.join(folder, key))
        # The handshake runs on the connection's own thread (Handler.setup).
        self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def handle_error(self, request, client_address):
        pass


def main():
    make_certificates()
    servers = [Server("main", "server.pem", "server.key"), Server("badcert", "rogue.pem", "rogue.key")]
    blackhole = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    blackhole.bind(("127.0.0.1", 0))
    blackhole.listen(64)
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    ports = {s.name: s.server_address[1] for s in servers}
    ports["blackhole"] = blackhole.getsockname()[1]
    with open(os.path.join(folder, "ports.tmp"), "w") as f:
        json.dump(ports, f)
    os.rename(os.path.join(folder, "ports.tmp"), os.path.join(folder, "ports.json"))
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)


if __name__ == "__main__":
    main()
