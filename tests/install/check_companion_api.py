#!/usr/bin/env python3
"""Drives a live `corvane serve` on the loopback address through every route of
the companion API and checks each answer (status, headers, media type and JSON
body) against docs/companion-api.json, so that the document cannot drift from
the server. Also checks that the document names exactly the server's routes.

Usage: check_companion_api.py CORVANE DOCUMENT ROUTE_TABLE_SOURCE"""
import hashlib
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import tempfile

PIN = "482913"
TOKEN = "apiDocToken-0123456789"


class Failure(Exception):
    pass


class Document:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            self.doc = json.load(f)
        self.exercised = set()

    def deref(self, node):
        while isinstance(node, dict) and "$ref" in node:
            target = self.doc
            for part in node["$ref"].lstrip("#/").split("/"):
                target = target[part]
            node = target
        return node

    # A subset of JSON Schema 2020-12: what the document uses.
    def validate(self, value, schema, where):
        schema = self.deref(schema)
        for sub in schema.get("allOf", []):
            self.validate(value, sub, where)
        if "const" in schema and value != schema["const"]:
            raise Failure(f"{where}: {value!r} is not {schema['const']!r}")
        if "enum" in schema and value not in schema["enum"]:
            raise Failure(f"{where}: {value!r} is not one of {schema['enum']}")
        kind = schema.get("type")
        checks = {"object": lambda v: isinstance(v, dict), "array": lambda v: isinstance(v, list),
                  "string": lambda v: isinstance(v, str), "boolean": lambda v: isinstance(v, bool),
                  "integer": lambda v: isinstance(v, int) and not isinstance(v, bool),
                  "number": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool)}
        if kind and not checks[kind](value):
            raise Failure(f"{where}: {value!r} is not of type {kind}")
        if "pattern" in schema and isinstance(value, str) and not re.search(schema["pattern"], value):
            raise Failure(f"{where}: {value!r} does not match {schema['pattern']}")
        if "minimum" in schema and value < schema["minimum"]:
            raise Failure(f"{where}: {value} is below {schema['minimum']}")
        if "maximum" in schema and value > schema["maximum"]:
            raise Failure(f"{where}: {value} is above {schema['maximum']}")
        if isinstance(value, dict):
            properties = schema.get("properties", {})
            for name in schema.get("required", []):
                if name not in value:
                    raise Failure(f"{where}: member {name!r} is missing")
            for name, member in value.items():
                if name in properties:
                    self.validate(member, properties[name], f"{where}.{name}")
                elif schema.get("additionalProperties") is False and "allOf" not in schema:
                    raise Failure(f"{where}: member {name!r} is not documented")
        if isinstance(value, list) and "items" in schema:
            for i, item in enumerate(value):
                self.validate(item, schema["items"], f"{where}[{i}]")

    def check(self, path, method, status, headers, body):
        """Checks one answer; `headers` maps lower-cased names to values."""
        where = f"{method.upper()} {path} -> {status}"
        operation = self.doc["paths"].get(path, {}).get(method)
        if operation is None:
            raise Failure(f"{where}: the route is not documented")
        response = operation["responses"].get(str(status))
        if response is None:
            raise Failure(f"{where}: the status is not documented")
        response = self.deref(response)
        self.exercised.add((path, method))
        for name, header in response.get("headers", {}).items():
            header = self.deref(header)
            value = headers.get(name.lower())
            if value is None:
                if header.get("required"):
                    raise Failure(f"{where}: header {name} is missing")
                continue
            self.validate(value, header.get("schema", {}), f"{where} header {name}")
        content = response.get("content")
        if not content:
            if body:
                raise Failure(f"{where}: a body came where none is documented")
            return
        media = headers.get("content-type", "").split(";")[0].strip()
        if media not in content:
            raise Failure(f"{where}: media type {media!r} is not one of {list(content)}")
        if media == "application/json":
            try:
                value = json.loads(body)
            except ValueError as error:
                raise Failure(f"{where}: the body is no JSON: {error}")
            self.validate(value, content[media].get("schema", {}), f"{where} body")

    def unexercised(self):
        documented = {(p, m) for p, item in self.doc["paths"].items() for m in item if m in ("get", "post", "options")}
        return sorted(documented - self.exercised)


def server_routes(source):
    """The fixed routes of the server's route table, and the download prefix."""
    with open(source, encoding="utf-8") as f:
        text = f.read()
    routes = {(path, method.lower()) for method, path in re.findall(r'\{"(GET|POST)", "([^"]+)", Kind::', text)}
    prefix = re.search(r'kDownloadPrefix = "([^"]+)"', text)
    if prefix:
        routes.add((prefix.group(1) + "{id}", "get"))
    return routes


class Server:
    def __init__(self, corvane, folder):
        self.share = os.path.join(folder, "shared.txt")
        with open(self.share, "wb") as f:
            f.write(b"shared bytes\n")
        environment = dict(os.environ, CORVANE_PIN=PIN, CORVANE_TOKEN=TOKEN, HOME=folder,
                           XDG_DATA_HOME=os.path.join(folder, "data"), XDG_CONFIG_HOME=os.path.join(folder, "config"),
                           DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(folder, "no-bus"), LANG="C.UTF-8")
        self.process = subprocess.Popen(
            [corvane, "serve", "--port", "0", "--bind", "127.0.0.1", "--no-bonjour", "--no-remote",
             "--data-dir", os.path.join(folder, "store"), "--download-dir", os.path.join(folder, "received"),
             "--share", self.share],
            env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.port = None
        # The banner on standard error names the port once the server listens.
        for line in self.process.stderr:
            found = re.search(r"listening on http://[^/]*:(\d+)/", line)
            if found:
                self.port = int(found.group(1))
                break
        if self.port is None:
            raise Failure("corvane serve did not start: " + self.process.stderr.read())
        # Shares are announced on standard output once published.
        for line in self.process.stdout:
            event = json.loads(line)
            if event.get("event") == "shares" and event.get("shares"):
                self.share_id = event["shares"][0]["id"]
                break

    def stop(self):
        self.process.terminate()
        self.process.communicate(timeout=30)


def request(port, method, target, headers=None, body=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request(method, target, body=body, headers=headers or {})
    answer = connection.getresponse()
    data = answer.read()
    connection.close()
    return answer.status, {k.lower(): v for k, v in answer.getheaders()}, data


def raw(port, head, body=b"", finish=True):
    """A hand-made request; returns status, headers and body."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(head.encode() + body)
        if finish:
            s.shutdown(socket.SHUT_WR)
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    head_text, _, rest = data.partition(b"\r\n\r\n")
    lines = head_text.decode().split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(lines[0].split()[1]), headers, rest


def main():
    corvane, document_path, route_source = sys.argv[1:4]
    document = Document(document_path)
    documented = {(p, m) for p, item in document.doc["paths"].items() for m in item if m in ("get", "post")}
    routes = server_routes(route_source)
    if documented != routes:
        raise Failure(f"routes only in the document: {sorted(documented - routes)}; "
                      f"only in the server: {sorted(routes - documented)}")

    with tempfile.TemporaryDirectory() as folder:
        server = Server(corvane, folder)
        try:
            port = server.port
            token = {"X-Corvane-Token": TOKEN}
            check = document.check

            def call(path, method, target=None, headers=None, body=None, expect=None):
                status, answer_headers, data = request(port, method.upper(), target or path, headers, body)
                check(path, method, status, answer_headers, data)
                if expect is not None and status != expect:
                    raise Failure(f"{method.upper()} {target or path}: {status}, expected {expect}: {data[:200]!r}")
                return json.loads(data) if answer_headers.get("content-type", "").startswith("application/json") else data

            for page in ("/", "/index.html", "/display", "/display/"):
                call(page, "get", expect=200)
            health = call("/api/v1/health", "get", expect=200)
            if health["port"] != port or not health["requiresAuth"]:
                raise Failure(f"health: {health}")
            for path, item in document.doc["paths"].items():
                call(path, "options", target=path.replace("{id}", "x"), expect=204)

            # Every way of giving the credential opens the protected routes.
            for headers, target in (({"X-Corvane-Token": TOKEN}, "/api/v1/status"),
                                    ({"Authorization": "Bearer " + TOKEN}, "/api/v1/status"),
                                    ({}, "/api/v1/status?token=" + TOKEN),
                                    ({"X-Corvane-PIN": PIN}, "/api/v1/status"),
                                    ({}, "/api/v1/status?pin=" + PIN)):
                call("/api/v1/status", "get", target=target, headers=headers, expect=200)

            call("/api/v1/clipboard", "get", headers=token, expect=200)
            call("/api/v1/clipboard", "post", headers=dict(token, **{"Content-Type": "application/json"}),
                 body=json.dumps({"text": "hello", "sender": "script"}), expect=200)
            if call("/api/v1/clipboard", "get", headers=token, expect=200)["text"] != "hello":
                raise Failure("the posted clipboard text is not served")
            call("/api/v1/clipboard", "post", headers=token, body="[1]", expect=400)

            accepted = call("/api/v1/notifications", "post", headers=token,
                            body=json.dumps({"app": "Bank", "title": "Bank", "body": "Your code is 482913"}), expect=200)
            if accepted.get("otp") != "482913":
                raise Failure(f"no one-time code: {accepted}")
            call("/api/v1/notifications", "post", headers=token, body=json.dumps({"title": "x"}), expect=400)
            call("/api/v1/notifications", "post", headers=token, body="no json", expect=400)
            listed = call("/api/v1/notifications", "get", headers=token, expect=200)
            if not listed or listed[0]["id"] != accepted["id"]:
                raise Failure(f"the posted notification is not listed: {listed}")

            call("/api/v1/remote", "post", headers=token, body=json.dumps({"action": "fly"}), expect=400)
            call("/api/v1/remote", "post", headers=token, body=json.dumps({"action": "playPause"}))

            shares = call("/api/v1/shares", "get", headers=token, expect=200)
            if [s["id"] for s in shares] != [server.share_id]:
                raise Failure(f"shares: {shares}")
            downloaded = call("/api/v1/download/{id}", "get", target="/api/v1/download/" + server.share_id,
                              headers=token, expect=200)
            if downloaded != b"shared bytes\n":
                raise Failure(f"download: {downloaded!r}")
            call("/api/v1/download/{id}", "get", target="/api/v1/download/missing", headers=token, expect=404)

            payload = b"uploaded bytes"
            digest = hashlib.sha256(payload).hexdigest()
            call("/api/v1/upload", "post", headers=dict(token, **{"X-Corvane-Filename": "a%20b.txt", "X-Corvane-SHA256": digest}),
                 body=payload, expect=200)
            call("/api/v1/upload", "post", headers=dict(token, **{"X-Corvane-SHA256": "0" * 64}), body=payload, expect=422)
            auth = f"X-Corvane-Token: {TOKEN}\r\nHost: 127.0.0.1:{port}\r\n"
            for head, body, expect in ((f"POST /api/v1/upload HTTP/1.1\r\n{auth}Transfer-Encoding: chunked\r\n\r\n", b"", 411),
                                       (f"POST /api/v1/upload HTTP/1.1\r\n{auth}Content-Length: 3000000000\r\n\r\n", b"", 413),
                                       (f"POST /api/v1/upload HTTP/1.1\r\n{auth}Content-Length: 10\r\n\r\n", b"abc", 400)):
                status, headers, data = raw(port, head, body)
                check("/api/v1/upload", "post", status, headers, data)
                if status != expect:
                    raise Failure(f"upload: {status}, expected {expect}")

            call("/stream/display.mjpg", "get", headers=token, expect=503)
            call("/api/v1/display/snapshot.jpg", "get", headers=token, expect=503)

            # The event stream: its head and opening comment, then the client leaves.
            with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
                s.sendall(f"GET /api/v1/events HTTP/1.1\r\n{auth}\r\n".encode())
                data = b""
                while b": connected\n\n" not in data:
                    chunk = s.recv(4096)
                    if not chunk:
                        raise Failure(f"the event stream closed: {data!r}")
                    data += chunk
            head, _, rest = data.partition(b"\r\n\r\n")
            lines = head.decode().split("\r\n")
            headers = {l.split(":", 1)[0].lower(): l.split(":", 1)[1].strip() for l in lines[1:]}
            check("/api/v1/events", "get", int(lines[0].split()[1]), headers, rest)

            # The gate's refusals.
            call("/api/v1/status", "get", expect=401)
            call("/api/v1/status", "get", headers=dict(token, Host="rebind.example"), expect=421)
            call("/api/v1/status", "get", headers=dict(token, Origin="http://evil.example"), expect=403)
            status, headers, data = request(port, "GET", "/no/such/route", token)
            document.validate(json.loads(data), {"$ref": "#/components/schemas/Error"}, "unknown route")
            if status != 404:
                raise Failure(f"unknown route: {status}")
            for _ in range(10):
                call("/api/v1/status", "get", headers={"X-Corvane-Token": "wrong-token"}, expect=401)
            call("/api/v1/status", "get", headers=token, expect=429)
        finally:
            server.stop()

    missing = document.unexercised()
    if missing:
        raise Failure(f"documented but not exercised: {missing}")
    print(f"companion API document: {len(document.exercised)} operations checked against the live server")


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("FAIL:", failure, file=sys.stderr)
        sys.exit(1)
