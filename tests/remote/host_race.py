#!/usr/bin/env python3
"""Clients that fight over the remote port of the host program, over loopback only.

Each request that makes the server wait for the GUI thread is raced, round after round, by a client that connects
while it runs: the asking client gets its own reply or is closed (never another client's reply), and the newcomer
is served. Then a client that sends such a request and closes without reading, again and again; then floods of a
hundred clients sending garbage and half frames at once. Afterwards the host is still running, answers a status
request, and its database passes the integrity check.

Runs under the default event dispatcher of Qt (QT_NO_GLIB is removed from the host's environment).

Usage: host_race.py <merrow-host> [rounds]
"""
import json
import os
import random
import socket
import struct
import sys
import tempfile
import time

from host_client import FAILURES, NET_SECONDS, Client, Host, check, frame, json_frame, rows

# Every request below makes the server wait for the GUI thread before it replies.
GUI_REQUESTS = [
    ("PrintQueue Delete", {"Title": "PrintQueue", "Action": "Delete", "FileName": "gone.mrv"}),
    ("FileListSort", {"Title": "FileListSort", "IsTop": True, "FileName": "a.mrv", "Status": 0}),
    ("FileDelete", {"Title": "FileDelete", "File": "gone.mrv"}),
    ("FileListReprint", {"Title": "FileListReprint", "FileName": "a.mrv"}),
    ("PrintFileInfo", {"Title": "PrintFileInfo"}),
    ("Device Print", {"Title": "Device", "Action": "Print", "Graph": "None"}),
]
UPLOAD_START_OK = b"\x5A\xA5\x04\x00\x00\x00\x02\x00\x00\x00"
UPLOAD_END = b"\x5A\xA5\x02\x00\x00\x00\x02\x01"
# The whole run's safety net; the rounds decide the test, not the time they take.
LIMIT_SECONDS = 1200


def connect(port):
    return socket.create_connection(("127.0.0.1", port), timeout=NET_SECONDS)


def read_exactly(sock, count):
    """The bytes, or None when the server closed the connection first."""
    data = b""
    while len(data) < count:
        try:
            part = sock.recv(count - len(data))
        except ConnectionResetError:
            return None  # closed with bytes of ours unread
        if not part:
            return None
        data += part
    return data


def read_frame(sock):
    header = read_exactly(sock, 8)
    if header is None:
        return None
    length = struct.unpack("<I", header[2:6])[0]
    payload = read_exactly(sock, length)
    return None if payload is None else header + payload


def title_of(reply):
    try:
        return json.loads(reply[8:]).get("Title")
    except ValueError:
        return None


def newcomer_is_served(port, newcomer, what):
    newcomer.sendall(json_frame(0x0777, {"Title": "HeartBeat", "Action": "Reply"}))
    reply = read_frame(newcomer)
    check(reply is not None and reply[:2] == b"\x07\x77" and title_of(reply) == "HeartBeat",
          "%s: the newcomer gets its own reply" % what)


def race_json(port, name, request, rounds):
    for i in range(rounds):
        code = 0x1000 + i % 0x1000
        asking = connect(port)
        asking.sendall(json_frame(code, request))
        newcomer = connect(port)
        reply = read_frame(asking)
        # Displaced before its request was read, or answered: never someone else's reply.
        if reply is not None:
            check(title_of(reply) == request["Title"], "%s round %d: the asking client gets its own reply" % (name, i))
        newcomer_is_served(port, newcomer, "%s round %d" % (name, i))
        asking.close()
        newcomer.close()


def upload_start(name, size):
    return frame(1, 0x02, 0x00, struct.pack("<Q", size) + name.encode() + b"\0")


def race_upload(port, rounds):
    for i in range(rounds):
        asking = connect(port)
        asking.sendall(upload_start("up%d.mrv" % (i % 4), 4))
        newcomer = connect(port)
        reply = read_exactly(asking, 10)
        check(reply in (None, UPLOAD_START_OK), "upload start round %d: its own reply" % i)
        newcomer_is_served(port, newcomer, "upload start round %d" % i)
        asking.close()
        newcomer.close()

        asking = Client(port)
        check(asking.upload_start("up%d.mrv" % (i % 4), 4) == UPLOAD_START_OK, "upload round %d started" % i)
        asking.chunk(0, b"wax!")
        asking.send(frame(2, 0x02, 0x01, b""))
        newcomer = connect(port)
        reply = read_exactly(asking.sock, 8)
        check(reply in (None, UPLOAD_END), "upload end round %d: its own reply" % i)
        newcomer_is_served(port, newcomer, "upload end round %d" % i)
        asking.close()
        newcomer.close()


def close_without_reading(port, rounds):
    for i in range(rounds):
        sock = connect(port)
        name, request = GUI_REQUESTS[i % len(GUI_REQUESTS)]
        sock.sendall(json_frame(0x2000, request))
        sock.close()


def garbage(rng):
    kind = rng.randrange(5)
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200)))
    if kind == 1:
        whole = json_frame(0x3000, GUI_REQUESTS[rng.randrange(len(GUI_REQUESTS))][1])
        return whole[:rng.randrange(1, len(whole))]
    if kind == 2:
        return upload_start("flood%d.mrv" % rng.randrange(4), rng.randrange(1, 100))[:rng.randrange(8, 30)]
    if kind == 3:
        return b"\xA5\x5A" + struct.pack("<III", 64, 1, 0) + b"half"
    return json_frame(0x3001, GUI_REQUESTS[rng.randrange(len(GUI_REQUESTS))][1])


def flood(port, clients, rounds, rng):
    for _ in range(rounds):
        socks = []
        for _ in range(clients):
            try:
                sock = connect(port)
                sock.sendall(garbage(rng))
                socks.append(sock)
            except OSError:
                pass  # displaced and closed before its bytes went out: that is the server's right
        for sock in socks:
            sock.close()


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    os.environ.pop("QT_NO_GLIB", None)
    rng = random.Random(35)
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as root:
        folder = os.path.join(root, "run")
        os.makedirs(folder)
        host = Host(program, folder)
        try:
            client = host.start()
            check(client.upload_start("a.mrv", 4) == UPLOAD_START_OK, "a model upload starts")
            client.chunk(0, b"wax!")
            check(client.upload_end() == UPLOAD_END, "a model is uploaded")
            client.close()
            phases = [("the race of " + name, lambda n=name, r=request: race_json(host.port, n, r, rounds))
                      for name, request in GUI_REQUESTS]
            phases += [("the upload races", lambda: race_upload(host.port, rounds)),
                       ("clients that do not read", lambda: close_without_reading(host.port, rounds)),
                       ("the floods", lambda: flood(host.port, 100, 3, rng))]
            for what, phase in phases:
                try:
                    phase()
                except OSError as error:
                    check(False, "%s: %s" % (what, error))
                check(host.process.poll() is None, "the host survives %s (exit status %s)" %
                      (what, host.process.poll()))
                if host.process.poll() is not None:
                    break

            if host.process.poll() is None:
                client = Client(host.port)
                code, _, status = client.ask(0x0505, {"Title": "Machine", "Action": "Status"})
                check(code == 0x0505 and "FirmwareVer" in status, "the host answers a status request afterwards")
                client.close()
            check(rows(folder, "PRAGMA integrity_check") == [("ok",)], "the database passes its integrity check")
            check(time.monotonic() - started < LIMIT_SECONDS, "the run ends within its safety net")
        finally:
            host.stop()
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
