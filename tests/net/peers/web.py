# A lab web server: each argument "port:status:title" serves every GET on that
# port with that status and a page of that title.
import http.server
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        status, title = self.server.answer
        body = ("<html><head><title>%s</title></head><body>lab</body></html>" % title).encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


for listener in sys.argv[1:]:
    port, status, title = listener.split(":", 2)
    server = http.server.ThreadingHTTPServer(("0.0.0.0", int(port)), Handler)
    server.answer = (int(status), title)
    threading.Thread(target=server.serve_forever, daemon=True).start()
threading.Event().wait()
