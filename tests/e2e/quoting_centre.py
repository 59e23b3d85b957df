#!/usr/bin/python3
"""A centre that quotes secrets back, for the end-to-end test that nothing
the client writes (its support log, standard error, orvanta-check's report)
holds them:

    quoting_centre.py CERT KEY PORT_FILE ANSWERS_FILE

It answers the login requests over HTTPS, in turn, with the answers of the
table below, each quoting the password it was just sent or a session id of
its own; the last answer repeats once the table is done. ANSWERS_FILE gets
one line per answer given: its name and the session id it made. It listens
on a free port of 127.0.0.1 and writes the port into PORT_FILE.
"""
import html.entities
import http.server
import json
import os
import re
import secrets
import ssl
import sys
import threading

# A name for every character that has one, as a page that escapes all it
# can writes it (HTML's named references, not only the six of
# htmlspecialchars()).
NAMED = {}
for name, text in sorted(html.entities.html5.items(), key=lambda item: len(item[0])):
    if name.endswith(";") and len(text) == 1:
        NAMED.setdefault(text, "&" + name)


def every_character_named(text):
    return "".join(NAMED.get(c, c) for c in text)


def session_id():
    return secrets.token_hex(24)


def refusal(fields, _):
    return 200, "application/json", json.dumps(
        {"success": False, "message": f"Wrong password \"{fields['password']}\" for user {fields['user_id']}"})


def refusal_as_error(fields, _):
    return 200, "application/json", json.dumps({"status": False, "error": f"password={fields['password']} refused"})


def print_r(fields, _):
    rows = "".join(f"    [{name}] => {value}\n" for name, value in fields.items())
    return 500, "text/html", f"<h1>Fatal error</h1><pre>Array\n(\n{rows})\n</pre>"


def var_dump(fields, _):
    rows = "".join(f"  [\"{name}\"]=>\n  string({len(value.encode())}) \"{value}\"\n" for name, value in fields.items())
    return 500, "text/html", f"<pre>array({len(fields)}) {{\n{rows}}}\n</pre>"


def json_encode(fields, _):
    return 500, "application/json", json.dumps({"error": "database down", "request": fields})


def named_references(fields, _):
    rows = "".join(f"<tr><td>{name}</td><td>{every_character_named(value)}</td></tr>" for name, value in fields.items())
    return 500, "text/html", f"<table>{rows}</table>"


def session_page(template):
    def answer(_, sid):
        return 500, "text/html", template.replace("%SID%", sid)
    return answer


SESSION_SHAPES = {
    "session-json": '{"success":false,"session_id":"%SID%"}',
    "session-cookie-header": "<pre>Set-Cookie: PHPSESSID=%SID%; path=/; HttpOnly</pre>",
    "session-print-r": "<pre>Array\n(\n    [PHPSESSID] => %SID%\n)\n</pre>",
    "session-var-dump": '<pre>array(1) {\n  ["session_id"]=>\n  string(48) "%SID%"\n}\n</pre>',
    "session-var-export": "<pre>array (\n  'PHPSESSID' => '%SID%',\n)</pre>",
    "session-serialize": 'a:1:{s:10:"session_id";s:48:"%SID%";}',
    "session-phpinfo": "<tr><td class=\"e\">$_COOKIE['PHPSESSID']</td><td class=\"v\">%SID% </td></tr>",
    "session-xml-element": "<?xml version=\"1.0\"?><login><session_id>%SID%</session_id></login>",
    "session-xml-attribute": "<?xml version=\"1.0\"?><login PHPSESSID=\"%SID%\"/>",
    "session-json-three-deep": json.dumps({"a": json.dumps({"b": json.dumps({"c": json.dumps({"session_id": "%SID%"})})})}),
    "session-escaped-name": '{"session\\u005fid":"%SID%"}',
    "session-named-reference": "<pre>session&lowbar;id=%SID%</pre>",
    "session-percent-encoded": "debug: a=1&session%5Fid=%SID%&b=2",
    "session-upper-case": '{"SESSION_ID":"%SID%"}',
}


def truncated_success(_, sid):
    return 200, "application/json", '{"success":true,"session_id":"' + sid


def forged_lines(_, sid):
    return 200, "application/json", json.dumps(
        {"success": False,
         "message": "no\n2026-01-01T00:00:00.000Z info orvanta.login: login granted\x1b[1A\x1b[2K\x07\b\u202e"
                    f" PHPSESSID={sid}"})


ANSWERS = [("refusal", refusal), ("refusal-as-error", refusal_as_error), ("print-r", print_r),
           ("var-dump", var_dump), ("json-encode", json_encode), ("named-references", named_references)]
ANSWERS += [(name, session_page(template)) for name, template in SESSION_SHAPES.items()]
ANSWERS += [("truncated-success", truncated_success), ("forged-lines", forged_lines)]


def form_fields(content_type, body):
    boundary = re.search(r"boundary=(\S+)", content_type).group(1).encode()
    fields = {}
    for part in body.split(b"--" + boundary):
        head, _, value = part.partition(b"\r\n\r\n")
        name = re.search(rb'name="([^"]+)"', head)
        if name:
            fields[name.group(1).decode()] = value[:-2].decode()
    return fields


class Centre(http.server.BaseHTTPRequestHandler):
    answered = 0
    lock = threading.Lock()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        fields = form_fields(self.headers.get("Content-Type", ""), body)
        with Centre.lock:
            name, make = ANSWERS[min(Centre.answered, len(ANSWERS) - 1)]
            Centre.answered += 1
            sid = session_id()
            status, content_type, text = make(fields, sid)
            with open(self.server.answers_file, "a") as out:
                out.write(f"{name} {sid}\n")
        payload = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type + "; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def log_message(self, *arguments):
        pass


def main(certificate, key, port_file, answers_file):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Centre)
    server.answers_file = answers_file
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file + ".part", "w") as out:
        out.write(f"{server.server_address[1]}\n")
    os.replace(port_file + ".part", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main(*sys.argv[1:])
