#!/usr/bin/env python3
"""A stand-in for the LINE Messaging API's push message, on 127.0.0.1, for alerts.sh.

It takes a request the way LINE does (POST /v2/bot/message/push, "Authorization: Bearer
<channel access token>", "Content-Type: application/json", an X-Line-Retry-Key that is a
UUID, a body {"to": "C|U|R + 32 hex", "messages": [{"type": "text", "text": "..."}]}) and
answers 200 {} with an x-line-request-id. A request that breaks any of these is answered
400 (401 for the token) with LINE's kind of error body, and recorded with what was wrong. A
retry key that was accepted before is answered 409 with x-line-accepted-request-id, as LINE
does, and recorded as a duplicate; accepted keys are kept in the record file, so a stand-in
started again on the same file still knows them.

Every request is one JSON line in --record: the time on the machine's clock and on the
program's (the faketime offset file --clock), what came, what was wrong, what was answered
("delivered", "duplicate", "down", "bad", "held").

Controls, files the test creates and removes while this runs:
  --down FILE   while it exists: 503, as LINE answers when it is in trouble
  --hold FILE   while it exists: the request is taken (recorded "held", its key accepted)
                but the answer waits until the file is gone or the client has gone away: a
                far end that took the message while its answer never reached the program

  alerts_far_end.py --port-file F --record R --token T --clock C [--port N] [--down D] [--hold H]
"""

import argparse
import datetime
import http.server
import json
import os
import re
import select
import socketserver
import sys
import threading
import time
import uuid

TO = re.compile(r"^[CUR][0-9a-f]{32}$")
UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")


def program_time(clock_file, real):
    """The program's local time: faketime's file holds an offset from the real clock."""
    offset = 0
    try:
        with open(clock_file, encoding="ascii") as f:
            offset = int(f.read().strip() or "0")
    except (OSError, ValueError):
        pass
    return datetime.datetime.fromtimestamp(real + offset).isoformat(timespec="milliseconds")


class FarEnd(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()
        self.accepted = {}  # retry key -> the request id it was accepted as
        self.count = 0
        if os.path.exists(args.record):
            with open(args.record, encoding="utf-8") as f:
                for line in f:
                    r = json.loads(line)
                    self.count = max(self.count, r["n"])
                    if r["outcome"] in ("delivered", "held"):
                        self.accepted[r["key"]] = r["request_id"]
        super().__init__(("127.0.0.1", args.port), Handler)

    def write(self, record):
        with open(self.args.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")
            f.flush()
            os.fsync(f.fileno())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "line-stand-in"

    def log_message(self, fmt, *a):
        sys.stderr.write("far end: " + (fmt % a) + "\n")

    def answer(self, status, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        self.take("GET")

    def do_PUT(self):
        self.take("PUT")

    def do_POST(self):
        self.take("POST")

    def take(self, method):
        srv = self.server
        args = srv.args
        real = time.time()
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        key = self.headers.get("X-Line-Retry-Key", "")
        problems = []
        if method != "POST":
            problems.append("method " + method)
        if self.path != "/v2/bot/message/push":
            problems.append("path " + self.path)
        auth = self.headers.get("Authorization", "")
        token_ok = auth == "Bearer " + args.token
        if not token_ok:
            problems.append("authorization")
        ctype = self.headers.get("Content-Type", "")
        if ctype.split(";")[0].strip().lower() != "application/json":
            problems.append("content-type " + ctype)
        if not UUID.match(key.lower()):
            problems.append("retry key " + key)
        body = None
        try:
            body = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            problems.append("body is not JSON")
        if body is not None:
            if not isinstance(body, dict) or set(body) != {"to", "messages"}:
                problems.append("body members")
            else:
                if not isinstance(body["to"], str) or not TO.match(body["to"]):
                    problems.append("to " + repr(body["to"]))
                if body["to"] != args.to:
                    problems.append("to is not the one set")
                msgs = body["messages"]
                if not isinstance(msgs, list) or not 1 <= len(msgs) <= 5:
                    problems.append("messages")
                else:
                    for m in msgs:
                        if (not isinstance(m, dict) or set(m) != {"type", "text"}
                                or m["type"] != "text" or not isinstance(m["text"], str)
                                or not m["text"].strip() or len(m["text"]) > 5000):
                            problems.append("message " + json.dumps(m, ensure_ascii=False)[:200])

        with srv.lock:
            srv.count += 1
            n = srv.count
            request_id = str(uuid.uuid4())
            record = {
                "n": n,
                "real": round(real, 3),
                "program": program_time(args.clock, real),
                "method": method,
                "path": self.path,
                "key": key,
                "token_ok": token_ok,
                "content_type": ctype,
                "body": body,
                "problems": problems,
                "request_id": request_id,
            }
            held = False
            if problems:
                record["outcome"] = "bad"
                status = 401 if not token_ok else 400
                reply = {"message": "The request body has 1 error(s)" if token_ok
                         else "Authentication failed. Confirm that the access token in the "
                         "authorization header is valid.",
                         "details": [{"message": p, "property": "request"} for p in problems]}
                headers = [("x-line-request-id", request_id)]
            elif key in srv.accepted:
                record["outcome"] = "duplicate"
                status = 409
                reply = {"message": "The retry key is already accepted"}
                headers = [("x-line-request-id", request_id),
                           ("x-line-accepted-request-id", srv.accepted[key])]
            elif os.path.exists(args.down):
                record["outcome"] = "down"
                status = 503
                reply = {"message": "Service temporarily unavailable"}
                headers = [("x-line-request-id", request_id)]
            else:
                held = os.path.exists(args.hold)
                record["outcome"] = "held" if held else "delivered"
                srv.accepted[key] = request_id
                status = 200
                reply = {}
                headers = [("x-line-request-id", request_id)]
            record["status"] = status
            srv.write(record)

        if held:
            # Until the hold is lifted or the program has gone (its end of the connection
            # readable: closed).
            while os.path.exists(args.hold):
                r, _, _ = select.select([self.connection], [], [], 0.1)
                if r:
                    try:
                        if not self.connection.recv(1, 0x2):  # MSG_PEEK
                            self.close_connection = True
                            return
                    except OSError:
                        self.close_connection = True
                        return
        try:
            self.answer(status, reply, headers)
        except OSError:
            self.close_connection = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--port-file", required=True)
    p.add_argument("--record", required=True)
    p.add_argument("--token", required=True)
    p.add_argument("--to", required=True)
    p.add_argument("--clock", required=True)
    p.add_argument("--down", default="/nonexistent")
    p.add_argument("--hold", default="/nonexistent")
    args = p.parse_args()
    srv = FarEnd(args)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(str(srv.server_address[1]) + "\n")
    os.replace(tmp, args.port_file)
    srv.serve_forever()


if __name__ == "__main__":
    main()
