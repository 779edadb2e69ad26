#!/usr/bin/env python3
"""A stand-in chat-completions service for tests and the demo.

Listens on 127.0.0.1 (a free port unless --port is given), prints one line
"listening http://127.0.0.1:PORT" (https with --cert/--key) and serves until killed.

POST .../chat/completions answers according to a scenario named by a path segment
(e.g. /think/v1/chat/completions) or by the model name "mock-<scenario>":

  (none)        200, a short Chinese reply that quotes the last user message
  think         200, a <think> block followed by a reply
  think-only    200, nothing but a <think> block
  null-content  200, a message whose content is null
  status-NNN    status NNN with an error body (401, 429, 500, ...); a 429 says
                "Retry-After: 60"
  invalid-json  200, a body that is not JSON
  no-choices    200, a JSON object without "choices"
  slow-S        waits S seconds (default 30) before the normal reply
  trickle-S     sends the headers, then a blank line every 0.5 s for S seconds
                (default 60), then the normal reply

With --record FILE every POST is appended to FILE as one JSON line (path, headers, body),
so tests can check what a client sent.
"""

import argparse
import json
import re
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SCENARIO = re.compile(r"^(think|think-only|null-content|status-\d{3}|invalid-json|no-choices|slow(-\d+(\.\d+)?)?|trickle(-\d+(\.\d+)?)?)$")

ERROR_BODIES = {
    401: {"error": {"message": "Authentication Fails, your api key is invalid", "type": "authentication_error"}},
    429: {"error": {"message": "Rate limit reached, please slow down", "type": "rate_limit_error"}},
    500: {"error": {"message": "The server had an error while processing your request", "type": "server_error"}},
}


def scenario_of(path, body):
    for segment in path.split("/"):
        if SCENARIO.match(segment):
            return segment
    model = body.get("model", "") if isinstance(body, dict) else ""
    if isinstance(model, str) and model.startswith("mock-") and SCENARIO.match(model[5:]):
        return model[5:]
    return ""


def seconds_of(scenario, default):
    _, _, value = scenario.partition("-")
    return float(value) if value else default


def last_user_message(body):
    messages = body.get("messages", []) if isinstance(body, dict) else []
    for message in reversed(messages if isinstance(messages, list) else []):
        if isinstance(message, dict) and message.get("role") == "user":
            return str(message.get("content", ""))
    return ""


def normal_reply(body):
    said = last_user_message(body).strip().replace("\n", " ")
    if len(said) > 20:
        said = said[:20] + "…"
    if not said:
        return "在呢，怎么啦？"
    return f"收到～你说的「{said}」我看到了，等我忙完细聊哈"


def completion(content):
    return {
        "id": "chatcmpl-mock",
        "object": "chat.completion",
        "created": int(time.time()),
        "model": "mock",
        "choices": [{"index": 0, "message": {"role": "assistant", "content": content}, "finish_reason": "stop"}],
    }


class Handler(BaseHTTPRequestHandler):
    server_version = "MockChat/1.0"

    def log_message(self, *args):
        pass

    def send_bytes(self, status, data, content_type="application/json; charset=utf-8", headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def send_json(self, status, value, headers=None):
        self.send_bytes(status, json.dumps(value, ensure_ascii=False).encode("utf-8"), headers=headers)

    def do_POST(self):
        raw = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
        try:
            body = json.loads(raw.decode("utf-8"))
        except ValueError:
            body = raw.decode("utf-8", "replace")
        self.record({"path": self.path, "headers": dict(self.headers.items()), "body": body})
        if not self.path.rstrip("/").endswith("/chat/completions"):
            self.send_json(404, {"error": {"message": "unknown path " + self.path}})
            return
        self.answer(scenario_of(self.path, body), body)

    def record(self, request):
        if not self.server.record_file:
            return
        with self.server.lock, open(self.server.record_file, "a", encoding="utf-8") as out:
            out.write(json.dumps(request, ensure_ascii=False) + "\n")

    def answer(self, scenario, body):
        if scenario.startswith("status-"):
            status = int(scenario[7:])
            headers = {"Retry-After": "60"} if status == 429 else None
            self.send_json(status, ERROR_BODIES.get(status, {"error": {"message": f"mock status {status}"}}), headers)
        elif scenario == "think":
            self.send_json(200, completion("<think>\n对方在约饭，语气要轻松。\n</think>\n\n好呀，晚上七点老地方见！"))
        elif scenario == "think-only":
            self.send_json(200, completion("<think>想了很久，但什么也没说。</think>"))
        elif scenario == "null-content":
            self.send_json(200, completion(None))
        elif scenario == "invalid-json":
            self.send_bytes(200, b"<html>this is not json", "text/html")
        elif scenario == "no-choices":
            self.send_json(200, {"id": "chatcmpl-mock", "object": "chat.completion"})
        elif scenario.startswith("slow"):
            time.sleep(seconds_of(scenario, 30.0))
            self.send_json(200, completion(normal_reply(body)))
        elif scenario.startswith("trickle"):
            self.trickle(seconds_of(scenario, 60.0), body)
        else:
            self.send_json(200, completion(normal_reply(body)))

    def trickle(self, seconds, body):
        # Headers at once, then blank lines, as an overloaded service does; the body ends
        # in a valid reply so a client without a total deadline would report success.
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        end = time.monotonic() + seconds
        try:
            while time.monotonic() < end:
                self.wfile.write(b"\n")
                self.wfile.flush()
                time.sleep(0.5)
            self.wfile.write(json.dumps(completion(normal_reply(body)), ensure_ascii=False).encode("utf-8"))
        except OSError:
            pass
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, tls_context):
        super().__init__(address, handler)
        self.tls_context = tls_context
        self.lock = threading.Lock()

    def finish_request(self, request, client_address):
        # The TLS handshake runs in the connection's own thread, so a client that refuses
        # the certificate or stalls never blocks the next connection.
        if self.tls_context:
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert", help="PEM certificate; serves HTTPS when given with --key")
    parser.add_argument("--key", help="PEM private key")
    parser.add_argument("--record", help="file that receives every POST as one JSON line")
    args = parser.parse_args()

    context = None
    if args.cert and args.key:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    server = Server(("127.0.0.1", args.port), Handler, context)
    server.record_file = args.record
    scheme = "https" if context else "http"
    print(f"listening {scheme}://127.0.0.1:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
