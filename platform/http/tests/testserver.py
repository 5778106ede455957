#!/usr/bin/python3
"""HTTP server for the tests on 127.0.0.1.

Usage: testserver.py ROOT LOGFILE [CERT KEY]
Prints the port on the first line of stdout, then serves until killed; with CERT and KEY (PEM
files) it speaks https.

Files below ROOT are served with their length; the path is percent-decoded first. Special paths produce faulty answers (also
below a folder, "/a/b/status/404"):
  /status/N              answer with status N and a short body
  /cut/N/M               announce M bytes, send N, close
  /nolength/N            N bytes without "Content-Length", then close
  /badlength/N           N bytes with "Content-Length: zwölf"
  /stall                 accept and never answer
  /stallbody/N           announce 2N bytes, send N, then stall
  /redirect/K/PATH       redirect K times, then to /PATH
  /keepopen/N            N bytes with a correct length on a connection that stays open
  /slow/N/MS             announce N bytes, send them 1024 at a time with MS ms between
  /drip/N/K/MS           announce N bytes, send them K at a time with MS ms between
  /endless               no "Content-Length", data as fast as the client takes it, never ends
  /goto/SCHEME/PORT/PATH redirect to SCHEME://127.0.0.1:PORT/PATH
A path whose last part ends in ".minisig" is always a file below ROOT, so that a special answer
can have a signature beside it ("/cut/10/20.minisig").
Requests in proxy form ("GET http://host/path") are logged to LOGFILE and served as if direct.
"""
import os
import socketserver
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

ROOT = sys.argv[1]
LOG = sys.argv[2]


SPECIAL = {"status", "cut", "nolength", "badlength", "stall", "stallbody", "redirect", "keepopen", "slow",
           "drip", "endless", "goto"}


def payload(n):
    pattern = b"0123456789abcdef"
    return (pattern * (n // len(pattern) + 1))[:n]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def raw(self, status, headers, body, close=True):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if body:
            self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        path = self.path
        if path.startswith("http://") or path.startswith("https://"):
            with open(LOG, "a") as log:
                log.write(self.command + " " + path + "\n")
            path = urlsplit(path).path
        with open(LOG + ".requests", "a") as log:
            log.write(path + " pragma=" + str(self.headers.get("Pragma")) + " agent=" +
                      str(self.headers.get("User-Agent")) + "\n")
        # Like any web server, the file names are looked up percent-decoded (UTF-8).
        parts = [unquote(p) for p in path.split("/") if p != ""]
        # A special answer may sit below any folder: "/tavik/cut/10/20" is "/cut/10/20".
        head = ""
        for i, p in enumerate(parts if parts and not parts[-1].endswith(".minisig") else []):
            if p in SPECIAL:
                head, parts = p, parts[i:]
                break
        if head == "status":
            body = b"Fehlerseite"
            self.raw(int(parts[1]), [("Content-Length", str(len(body)))], body)
        elif head == "cut":
            n, m = int(parts[1]), int(parts[2])
            self.raw(200, [("Content-Length", str(m))], payload(n))
        elif head == "nolength":
            self.raw(200, [], payload(int(parts[1])))
        elif head == "badlength":
            self.raw(200, [("Content-Length", "zwölf")], payload(int(parts[1])))
        elif head == "stall":
            time.sleep(60)
        elif head == "stallbody":
            n = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Length", str(2 * n))
            self.end_headers()
            self.wfile.write(payload(n))
            self.wfile.flush()
            time.sleep(60)
        elif head == "redirect":
            k = int(parts[1])
            rest = "/".join(parts[2:])
            target = "/redirect/%d/%s" % (k - 1, rest) if k > 1 else "/" + rest
            self.raw(302, [("Location", target), ("Content-Length", "0")], b"", close=False)
        elif head == "slow":
            n, pause = int(parts[1]), int(parts[2]) / 1000.0
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.send_header("Connection", "close")
            self.close_connection = True
            self.end_headers()
            body = payload(n)
            try:
                for i in range(0, n, 1024):
                    self.wfile.write(body[i:i + 1024])
                    self.wfile.flush()
                    time.sleep(pause)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client went away: a cancelled download
        elif head == "drip":
            n, k, pause = int(parts[1]), int(parts[2]), int(parts[3]) / 1000.0
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.send_header("Connection", "close")
            self.close_connection = True
            self.end_headers()
            body = payload(n)
            try:
                for i in range(0, n, k):
                    self.wfile.write(body[i:i + k])
                    self.wfile.flush()
                    time.sleep(pause)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass
        elif head == "endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.close_connection = True
            self.end_headers()
            block = payload(1 << 16)
            try:
                while True:
                    self.wfile.write(block)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                pass
        elif head == "goto":
            target = "%s://127.0.0.1:%s/%s" % (parts[1], parts[2], "/".join(parts[3:]))
            self.raw(302, [("Location", target), ("Content-Length", "0")], b"")
        elif head == "keepopen":
            n = int(parts[1])
            self.raw(200, [("Content-Length", str(n))], payload(n), close=False)
        else:
            full = os.path.realpath(os.path.join(ROOT, *parts))
            if not full.startswith(os.path.realpath(ROOT)) or not os.path.isfile(full):
                body = b"nicht gefunden"
                self.raw(404, [("Content-Length", str(len(body)))], body)
                return
            size = os.path.getsize(full)
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            with open(full, "rb") as f:
                while True:
                    chunk = f.read(1 << 16)
                    if not chunk:
                        break
                    self.wfile.write(chunk)
            self.wfile.flush()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # a client that went away or refused the certificate: nothing to report


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    # Also as a file beside the log ("port"), for test programs that cannot read a Linux
    # program's output (under Wine).
    port_file = os.path.join(os.path.dirname(sys.argv[2]), "port")
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(port_file + ".tmp", port_file)
    # The server also ends when its root folder goes (the test's temporary folder): a test
    # program under Wine cannot kill a Linux process. No test needs it for more than 15 minutes.
    def wait_for_the_root_to_go():
        end = time.monotonic() + 900
        while os.path.isdir(sys.argv[1]) and time.monotonic() < end:
            time.sleep(0.5)
        os._exit(0)
    threading.Thread(target=wait_for_the_root_to_go, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
