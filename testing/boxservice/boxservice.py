#!/usr/bin/env python3
"""The simulated device's box service: the box protocol over HTTP and HTTPS.

  boxservice.py --dir DIR --profile PROFILE.json --http HOST:PORT ... --https HOST:PORT ...
                [--cert CERT.pem --key KEY.pem]

Every listener is given as host:port (port 0 picks a free one; IPv6 hosts in brackets).
When all listeners are bound, DIR/ready holds one line "http <port>" or "https <port>" per
listener, in the order given. Every request is appended to DIR/requests.log as one line of tab-separated fields:
  method, path, query, body, "tls" or "plain", port (tab, newline and backslash in a field
  written as \\t, \\n and \\\\)
Faults are read from DIR/faults.json before each request (a list; the first rule whose
"match" text is in the request path applies and its "times" count, when given, goes down):
  {"match": "boxnwGetBoxList", "action": "status", "value": 503}
  actions: status (HTTP status, empty body), result (device result code), body (raw reply
  text), oversize (valid reply padded to "value" bytes), reset (connection reset without a
  reply), stall (stop listening and never answer), hang (never answer this request, for
  "value" seconds, 600 when not given, while the listeners go on accepting), slow (the reply in "value" pieces with
  "delay_ms" between them), version (Header/Version text of the reply), drop (remove the
  reply elements named in "value", a list), length (a file's Content-Length given as "value",
  or "none" to leave it out).
A profile written with Service::SetProfile (DIR/profile.update.json) replaces the device's
before the next request; its sessions and locks are kept.
Device changes are read from DIR/changes.json before each request (a list, applied in order
and then removed), so that a document changes on the device between two requests:
  {"box": 1, "document": 42, "updated": 1650009999} (any of "created", "updated", "accessed")
  {"box": 1, "document": 42, "remove_page": 2}
Files: a document's "files" texts, or any file under DIR/files (binary pages, thumbnails,
decode data), its device path the path below that folder.
The profile (JSON) holds the device: "version", "access_mode" (optional), "session_id"
(first session id), "engine" {"version", "mac", "time"} (absent: the engine request gives
404), "boxes" [{"no", "name", "owner", "password", "protected", "created", "updated",
"used_disk", "preservation_flag", "preservation", "warning", "folders": [{"id", "name",
"created", "updated"}], "documents": [{"id", "folder", "name", "created", "updated",
"accessed", "status", "size_kb", "source", "color", "thumb", "mres", "sres", "rotation",
"duplex", "pages": [{"no", "size", "path", "thumb", "source", "color", "format", "inlen",
"decode", "mres", "sres", "slen", "mlen", "paper", "rotation"}], "files": {path: text}}]}].
Values of pages and documents are written into the reply as given, so a profile may carry
values a device should not send.
"""
import argparse
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

STATE_LOCK = threading.Lock()
SERVERS = []


def load_json(path, default):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return default


class Device:
    def __init__(self, profile):
        self.p = profile
        self.next_sid = int(profile.get("session_id", 1000))
        self.sessions = set()
        self.locks = {}  # (box, folder, doc) -> sid

    def box(self, no):
        for b in self.p.get("boxes", []):
            if int(b["no"]) == no:
                return b
        return None


def apply_changes(directory, device):
    # The device changes a test asked for since the last request, applied once.
    path_file = os.path.join(directory, "changes.json")
    changes = load_json(path_file, [])
    if not changes:
        return
    os.remove(path_file)
    for change in changes:
        box = device.box(int(change.get("box", 0)))
        docs = box.get("documents", []) if box else []
        for d in docs:
            if int(d["id"]) != int(change.get("document", -1)):
                continue
            for key in ("created", "updated", "accessed"):
                if key in change:
                    d[key] = change[key]
            if "remove_page" in change:
                d["pages"] = [p for p in d.get("pages", []) if int(p["no"]) != int(change["remove_page"])]


def field(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def el(name, value):
    return "<%s>%s</%s>" % (name, escape(str(value)), name)


def folder_xml(tag, f, docs):
    n = sum(1 for d in docs if int(d.get("folder", 0)) == int(f["id"]))
    return ('<%s FolderID="F%07d">' % (tag, int(f["id"])) + el("FolderName", f.get("name", "")) +
            el("CreateDate", f.get("created", 0)) + el("LastUpdateDate", f.get("updated", 0)) +
            el("NumOfDocs", f.get("docs", n)) + "</%s>" % tag)


def doc_xml(tag, d):
    return ('<%s DocID="D%07d">' % (tag, int(d["id"])) + el("DocName", d.get("name", "")) +
            el("CreateDate", d.get("created", 0)) + el("LastUpdateDate", d.get("updated", 0)) +
            el("DocStatus", d.get("status", 2)) + el("LastAccessDate", d.get("accessed", 0)) +
            el("NumOfPages", d.get("num_pages", len(d.get("pages", [])))) +
            el("DocSize", d.get("size_kb", 0)) + el("SourceType", d.get("source", 1)) +
            el("ColorMonoMix", d.get("color", 4)) + el("ThumbnailPath", d.get("thumb", "")) +
            el("MResolution", d.get("mres", 6000)) + el("SResolution", d.get("sres", 6000)) +
            el("ThumbnailRotation", d.get("rotation", 0)) + el("ScanDuplex", d.get("duplex", 1)) +
            "</%s>" % tag)


def page_xml(tag, p):
    return ('<%s Value="%s">' % (tag, escape(str(p["no"]))) + el("DataSize", p.get("size", 0)) +
            el("PageImageFilePath", p.get("path", "")) + el("ThumbnailPath", p.get("thumb", "")) +
            el("Sourcetype", p.get("source", 1)) + el("ColorMonoMix", p.get("color", 4)) +
            el("FileFormat", p.get("format", 6)) + el("InPgMLen", p.get("inlen", 0)) +
            el("AmbriskDecodePath", p.get("decode", "")) + el("MResolution", p.get("mres", 6000)) +
            el("SResolution", p.get("sres", 6000)) + el("PgSLen", p.get("slen", 0)) +
            el("PgMLen", p.get("mlen", 0)) + el("PaperSize", p.get("paper", 0)) +
            el("ThumbnailRotation", p.get("rotation", 0)) + "</%s>" % tag)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "BoxService/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0") or 0)
        self.handle_request(self.rfile.read(n) if n > 0 else b"")

    def handle_request(self, body):
        srv = self.server
        path, _, query = self.path.partition("?")
        entry = {"method": self.command, "path": path, "query": query,
                 "body": body.decode("utf-8", "replace"), "tls": srv.tls, "port": srv.server_address[1]}
        with STATE_LOCK:
            with open(os.path.join(srv.dir, "requests.log"), "a", encoding="utf-8") as f:
                f.write("\t".join(field(entry[k]) for k in ("method", "path", "query", "body")) +
                        "\t%s\t%d\n" % ("tls" if srv.tls else "plain", entry["port"]))
            fault = self.take_fault(srv.dir, path)
            # A new profile for the running device: sessions and locks are kept.
            update = os.path.join(srv.dir, "profile.update.json")
            if os.path.exists(update):
                srv.device.p = load_json(update, srv.device.p)
                os.remove(update)
            apply_changes(srv.dir, srv.device)
        if fault and fault["action"] == "reset":
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
            return
        if fault and fault["action"] == "stall":
            for s in SERVERS:
                threading.Thread(target=s.shutdown_listener, daemon=True).start()
            time.sleep(float(fault.get("value", 600)))
            return
        if fault and fault["action"] == "hang":
            time.sleep(float(fault.get("value", 600)))
            self.close_connection = True
            return
        if fault and fault["action"] == "status":
            self.send(int(fault["value"]), b"")
            return
        if fault and fault["action"] == "body":
            self.send(200, fault["value"].encode("utf-8"))
            return
        params = dict(urllib.parse.parse_qsl(query if self.command == "GET" else entry["body"],
                                             keep_blank_values=True))
        with STATE_LOCK:
            status, result, message = self.answer(path, params)
        if status != 200:
            self.send(status, b"")
            return
        version = srv.device.p.get("version", "V1.0")
        if fault and fault["action"] == "result":
            result = int(fault["value"])
        if fault and fault["action"] == "version":
            version = fault["value"]
        if isinstance(message, bytes):
            self.send_bytes(message, fault)
            return
        if fault and fault["action"] == "drop":
            import re
            for name in fault["value"]:
                message = re.sub(r"<%s(\s[^>]*)?>.*?</%s>" % (name, name), "", message)
        text = ('<?xml version="1.0" encoding="UTF-8"?><BoxNwLib><Header>' + el("Version", version) +
                "</Header><Message>" + el("Result", result) + message + "</Message></BoxNwLib>")
        data = text.encode("utf-8")
        if fault and fault["action"] == "oversize":
            pad = int(fault["value"]) - len(data)
            if pad > 7:
                data = data[:-len(b"</BoxNwLib>")] + b"<!--" + b"x" * (pad - 7) + b"-->" + b"</BoxNwLib>"
        if fault and fault["action"] == "slow":
            pieces = max(1, int(fault.get("value", 4)))
            delay = float(fault.get("delay_ms", 100)) / 1000.0
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            step = max(1, (len(data) + pieces - 1) // pieces)
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(delay)
            return
        self.send(200, data)

    def send_bytes(self, data, fault):
        # A file's bytes, with the faults that bend its transfer: "length" claims another
        # Content-Length ("none" leaves it out), "slow" sends it in pieces.
        action = fault["action"] if fault else ""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if action == "length":
            if fault["value"] != "none":
                self.send_header("Content-Length", str(fault["value"]))
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        pieces = max(1, int(fault.get("value", 4))) if action == "slow" else 1
        delay = float(fault.get("delay_ms", 100)) / 1000.0 if action == "slow" else 0
        step = max(1, (len(data) + pieces - 1) // pieces)
        try:
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                if delay:
                    time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def send(self, status, data):
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    @staticmethod
    def take_fault(directory, path):
        path_file = os.path.join(directory, "faults.json")
        rules = load_json(path_file, [])
        for i, rule in enumerate(rules):
            if rule.get("match", "") in path:
                if "times" in rule:
                    rule["times"] -= 1
                    if rule["times"] <= 0:
                        rules.pop(i)
                    tmp = path_file + ".tmp"
                    with open(tmp, "w", encoding="utf-8") as f:
                        json.dump(rules, f)
                    os.replace(tmp, path_file)
                return rule
        return None

    def answer(self, path, q):
        dev = self.server.device
        prefix = "/StashfoldBox/"
        if not path.startswith(prefix):
            return self.file_answer(path)
        op = path[len(prefix):]
        if op == "kvb.asp":
            return 200, 0, b""
        if op == "boxnwConnect":
            sid = dev.next_sid
            dev.next_sid += 1
            dev.sessions.add(sid)
            msg = "<SessionInfo>" + el("WebSessionID", sid) + "</SessionInfo>"
            if "access_mode" in dev.p:
                msg += el("AccessMode", dev.p["access_mode"])
            return 200, 0, msg
        known = ["boxnwDisconnect", "boxnwGetBoxList", "boxnwGetBoxProperty", "boxnwGetFolderDocList",
                 "boxnwGetFolderProperty", "Admin/boxnwGetEngineVersion", "boxnwGetDocProperty",
                 "boxnwGetPageList", "boxnwGetPageProperty", "boxnwDeleteDoc", "boxnwDeletePages",
                 "boxnwLockDoc", "boxnwUnlockDoc"]
        if op not in known or (op == "Admin/boxnwGetEngineVersion" and "engine" not in dev.p):
            return 404, 0, ""
        try:
            sid = int(q.get("SID", ""))
        except ValueError:
            sid = -1
        if sid not in dev.sessions:
            return 200, 100, ""
        if op == "boxnwDisconnect":
            dev.sessions.discard(sid)
            for k in [k for k, v in dev.locks.items() if v == sid]:
                del dev.locks[k]
            return 200, 0, ""
        if op == "boxnwGetBoxList":
            boxes = dev.p.get("boxes", [])
            msg = '<Boxes NumOfBoxes="%d">' % len(boxes)
            for b in boxes:
                msg += ('<BoxProp BoxNo="%d">' % int(b["no"]) + el("BoxName", b.get("name", "")) +
                        el("LastUpdateDate", b.get("updated", 0)) + el("Protected", b.get("protected", 0)) +
                        "</BoxProp>")
            return 200, 0, msg + "</Boxes>"
        if op == "Admin/boxnwGetEngineVersion":
            e = dev.p["engine"]
            if e.get("password") and q.get("PWD", "") != e["password"]:
                return 200, 210, ""
            msg = el("MACAddress", e.get("mac", "")) + "<VersionInfo>" + el("EngineVersion", e.get("version", "")) + \
                "</VersionInfo>"
            if "time" in e:
                msg += el("CurrentTime", e["time"])
            return 200, 0, msg
        try:
            box = dev.box(int(q.get("BNO", "")))
        except ValueError:
            box = None
        if box is None:
            return 200, 204, ""
        if box.get("password", "") and q.get("PWD", "") != box["password"]:
            return 200, 210, ""
        folder = q.get("FID", "")
        fid = int(folder[1:]) if folder.startswith("F") and folder[1:].isdigit() else 0
        if folder and not (folder.startswith("F") and folder[1:].isdigit()):
            return 200, 101, ""
        if op == "boxnwGetBoxProperty":
            docs = box.get("documents", [])
            msg = ('<BoxProp BoxNo="%d">' % int(box["no"]) + el("BoxName", box.get("name", "")) +
                   el("BoxOwner", box.get("owner", "")) + el("CreateDate", box.get("created", 0)) +
                   el("Protected", box.get("protected", 0)) + el("NumOfDocs", len(docs)) +
                   el("NumOfFolders", len(box.get("folders", []))) + el("LastUpdateDate", box.get("updated", 0)) +
                   el("BoxUsedDisk", box.get("used_disk", 0)) +
                   el("PreservationPeriodFlag", box.get("preservation_flag", 0)) +
                   el("PreservationPeriod", box.get("preservation", 0)) +
                   el("WarningNotice", box.get("warning", "")) + "</BoxProp>")
            return 200, 0, msg
        docs_all = box.get("documents", [])
        folders = [f for f in box.get("folders", [])] if fid == 0 else []
        if fid and not any(int(f["id"]) == fid for f in box.get("folders", [])):
            return 200, 101, ""
        if op == "boxnwGetFolderDocList":
            docs = [d for d in docs_all if int(d.get("folder", 0)) == fid]
            msg = '<Folders NumOfFolders="%d">' % len(folders)
            msg += "".join(folder_xml("FolderProp", f, docs_all) for f in folders) + "</Folders>"
            msg += '<Documents NumOfDocs="%d">' % len(docs)
            msg += "".join(doc_xml("DocProp", d) for d in docs) + "</Documents>"
            return 200, 0, msg
        if op == "boxnwGetFolderProperty":
            for f in box.get("folders", []):
                if int(f["id"]) == fid:
                    return 200, 0, folder_xml("FolderProp", f, docs_all)
            return 200, 101, ""
        docid = q.get("DID", "")
        doc = None
        if docid.startswith("D") and docid[1:].isdigit():
            for d in docs_all:
                if int(d["id"]) == int(docid[1:]) and int(d.get("folder", 0)) == fid:
                    doc = d
        if doc is None:
            return 200, 101, ""
        key = (int(box["no"]), fid, int(doc["id"]))
        if op == "boxnwGetDocProperty":
            return 200, 0, doc_xml("DocProp", doc)
        if op == "boxnwGetPageList":
            pages = doc.get("pages", [])
            return 200, 0, ('<Pages NumOfPages="%d">' % len(pages) +
                            "".join(page_xml("PageProp", p) for p in pages) + "</Pages>")
        if op == "boxnwGetPageProperty":
            for p in doc.get("pages", []):
                if str(p["no"]) == q.get("PNO", ""):
                    return 200, 0, page_xml("PageProp", p)
            return 200, 101, ""
        if key in dev.locks and dev.locks[key] != sid and op in ("boxnwDeleteDoc", "boxnwDeletePages",
                                                                 "boxnwLockDoc"):
            return 200, 205, ""
        if op == "boxnwDeleteDoc":
            docs_all.remove(doc)
            dev.locks.pop(key, None)
            return 200, 0, ""
        if op == "boxnwDeletePages":
            wanted = [x for x in q.get("PNO", "").split(",") if x]
            if not q.get("TNP", "").isdigit() or int(q["TNP"]) != len(wanted):
                return 200, 1, ""
            doc["pages"] = [p for p in doc.get("pages", []) if str(p["no"]) not in wanted]
            return 200, 0, ""
        if op == "boxnwLockDoc":
            dev.locks[key] = sid
            return 200, 0, ""
        if op == "boxnwUnlockDoc":
            if q.get("SDF", "") not in ("0", "1"):
                return 200, 1, ""
            dev.locks.pop(key, None)
            return 200, 0, ""
        return 404, 0, ""

    def file_answer(self, path):
        for b in self.server.device.p.get("boxes", []):
            for d in b.get("documents", []):
                files = d.get("files", {})
                if path in files:
                    return 200, 0, files[path].encode("utf-8")
        # Binary files a test put under DIR/files (the device path below that folder).
        root = os.path.realpath(os.path.join(self.server.dir, "files"))
        local = os.path.realpath(os.path.join(root, urllib.parse.unquote(path).lstrip("/")))
        if local.startswith(root + os.sep) and os.path.isfile(local):
            with open(local, "rb") as f:
                return 200, 0, f.read()
        return 404, 0, ""


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, host, port, tls_context, directory, device):
        self.address_family = socket.AF_INET6 if ":" in host else socket.AF_INET
        super().__init__((host, port), Handler)
        self.tls = tls_context is not None
        self.tls_context = tls_context
        self.dir = directory
        self.device = device

    def get_request(self):
        sock, addr = super().get_request()
        if self.tls_context:
            sock.settimeout(10)
            sock = self.tls_context.wrap_socket(sock, server_side=True)
            sock.settimeout(None)
        return sock, addr

    def handle_error(self, request, client_address):
        pass

    def shutdown_listener(self):
        self.shutdown()
        self.socket.close()


def split_host_port(text):
    if text.startswith("["):
        host, _, port = text[1:].partition("]:")
    else:
        host, _, port = text.rpartition(":")
    return host, int(port)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--profile", required=True)
    ap.add_argument("--http", action="append", default=[])
    ap.add_argument("--https", action="append", default=[])
    ap.add_argument("--cert")
    ap.add_argument("--key")
    a = ap.parse_args()
    device = Device(load_json(a.profile, {}))
    ctx = None
    if a.https:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
    ready = {"http": [], "https": []}
    for kind, listeners in (("http", a.http), ("https", a.https)):
        for text in listeners:
            host, port = split_host_port(text)
            s = Server(host, port, ctx if kind == "https" else None, a.dir, device)
            SERVERS.append(s)
            ready[kind].append(s.server_address[1])
            threading.Thread(target=s.serve_forever, daemon=True).start()
    tmp = os.path.join(a.dir, "ready.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        for kind in ("http", "https"):
            for port in ready[kind]:
                f.write("%s %d\n" % (kind, port))
    os.replace(tmp, os.path.join(a.dir, "ready"))
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
