#!/usr/bin/python3
"""A stand-in for the centre's login service, for the states of the client
that the demo centre never gets into:

    stand-in-service.py stall PORT_FILE
        takes connections and never answers: a login against it runs until
        the client gives up;
    stand-in-service.py error-page CERT KEY PORT_FILE
        answers every request over HTTPS (with the given certificate and key)
        with 502 and a long HTML error page, as a web server in front of a
        failing service does.

It listens on a free port of 127.0.0.1 and writes the port into PORT_FILE.
"""
import http.server
import os
import socket
import ssl
import sys


def error_page():
    rows = "".join(f'<p class="detail">Upstream server answered with an invalid header (attempt {n}).</p>\n'
                   for n in range(1, 121))
    return ("<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title>\n"
            "<style>body{font-family:sans-serif}</style></head>\n"
            f"<body><h1>502 Bad Gateway</h1>\n{rows}<hr><address>gateway</address></body></html>\n")


class ErrorPage(http.server.BaseHTTPRequestHandler):
    def answer(self):
        body = error_page().encode()
        length = int(self.headers.get("Content-Length", 0))
        self.rfile.read(length)
        self.send_response(502)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = answer

    def log_message(self, *arguments):
        pass


def stall(port_file):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    write_port(port_file, listener.getsockname()[1])
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def serve_error_page(certificate, key, port_file):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ErrorPage)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    write_port(port_file, server.server_address[1])
    server.serve_forever()


def write_port(port_file, port):
    with open(port_file + ".part", "w") as out:
        out.write(f"{port}\n")
    os.replace(port_file + ".part", port_file)


if __name__ == "__main__":
    mode, *arguments = sys.argv[1:]
    {"stall": stall, "error-page": serve_error_page}[mode](*arguments)
