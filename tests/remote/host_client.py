#!/usr/bin/env python3
"""A client of the remote-control protocol, written from the protocol alone, against the host program.

Starts merrow-host in a temporary folder on a free loopback port and checks, over the socket and in the files the
host writes: a model upload and its queue row, a partial upload, the SQL guard, a configuration write, the status,
a refused bus frame and a profile read; then the host killed with SIGKILL in the middle of an upload and in the
middle of queue changes: after a restart the database is sound, no partial model is queued or left under its
name, and the earlier rows are intact.

Usage: host_client.py <merrow-host>
"""
import json
import os
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import zlib

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what, flush=True)


def frame(code, kind, sub, payload):
    return struct.pack(">H", code) + struct.pack("<I", len(payload)) + bytes([kind, sub]) + payload


def json_frame(code, obj):
    return frame(code, 0xFF, 0xFF, json.dumps(obj).encode())


# Only keeps a broken run from hanging: a reply decides, however long a busy machine takes to send it.
NET_SECONDS = 60


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=NET_SECONDS)

    def close(self):
        self.sock.close()

    def send(self, data):
        self.sock.sendall(data)

    def read(self, count):
        data = b""
        while len(data) < count:
            part = self.sock.recv(count - len(data))
            if not part:
                raise ConnectionError("closed after %d of %d bytes" % (len(data), count))
            data += part
        return data

    def reply(self):
        header = self.read(8)
        code, length, type_sub = struct.unpack(">H", header[:2])[0], struct.unpack("<I", header[2:6])[0], \
            struct.unpack(">H", header[6:8])[0]
        return code, type_sub, self.read(length)

    def ask(self, code, obj):
        self.send(json_frame(code, obj))
        code, type_sub, payload = self.reply()
        return code, type_sub, json.loads(payload)

    def upload_start(self, name, size):
        self.send(frame(1, 0x02, 0x00, struct.pack("<Q", size) + name.encode() + b"\0"))
        return self.read(10)

    def chunk(self, chunk_id, data):
        self.send(b"\xA5\x5A" + struct.pack("<III", len(data), chunk_id, zlib.crc32(data) & 0xFFFFFFFF) + data)
        return self.read(12)

    def upload_end(self):
        self.send(frame(2, 0x02, 0x01, b""))
        return self.read(8)


class Host:
    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.port = None
        self.process = None

    def start(self):
        # A free port of its own at each start: one probed minutes before may meanwhile be the local end of another
        # program's connection, and the restarted host could not listen on it.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        # Uploads need room above the reserve a print start keeps, whatever the disk the test runs on.
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", MERROW_REMOTE_ADDRESS="127.0.0.1",
                   MERROW_REMOTE_PORT=str(self.port), MERROW_DISK_SPACE_GIB="1000,500")
        self.process = subprocess.Popen([self.program], cwd=self.folder, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        deadline = time.time() + 2 * NET_SECONDS
        while time.time() < deadline:
            try:
                client = Client(self.port)
                client.ask(0x0100, {"Title": "HeartBeat", "Action": "Reply"})
                return client
            except (OSError, ConnectionError):
                time.sleep(0.2)
        raise RuntimeError("the host does not answer on port %d" % self.port)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(30)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.kill()


def rows(folder, sql):
    with sqlite3.connect(os.path.join(folder, "merrow.db")) as db:
        return db.execute(sql).fetchall()


START_OK = b"\x5A\xA5\x04\x00\x00\x00\x02\x00\x00\x00"
END = b"\x5A\xA5\x02\x00\x00\x00\x02\x01"


def model_file(payload, ini=b"layerHeight=0.05\nlayerCnt=2\npixelsX=1000\npixelsY=1000\ndpiX=600\ndpiY=600\npassCnt=4\n"):
    """A model file around the payload (its view picture) with print parameters that fit the machine."""
    header = (b"\0" * 16 + struct.pack("<qiqi", 0, 0, 84, len(payload)) + b"\0" * 12
              + struct.pack("<qq", 84 + len(payload), len(ini)) + b"\0" * 16)
    return header + payload + ini


def commands(client, folder):
    model = model_file(bytes(range(256)) * 300)
    check(client.upload_start("part.mrv", len(model)) == START_OK, "upload start accepted")
    for i in range(0, len(model), 65536):
        reply = client.chunk(i // 65536, model[i:i + 65536])
        check(reply == b"\x5A\xA5\x06\x00\x00\x00" + struct.pack("<I", i // 65536) + b"\0\0", "chunk acknowledged")
    check(client.chunk(99, b"data")[10:] == b"\0\0", "a chunk of good data is acknowledged")
    bad = b"\xA5\x5A" + struct.pack("<III", 4, 7, 0) + b"data"
    client.send(bad)
    check(client.read(12)[10:] == b"\x01\x00", "a chunk with a wrong CRC is reported")
    check(client.upload_end() == END, "upload end reply")
    # The good extra chunk went past the announced size: nothing is kept.
    check(not os.path.exists(os.path.join(folder, "model", "part.mrv")), "an oversized upload is not kept")

    client.upload_start("part.mrv", len(model))
    for i in range(0, len(model), 65536):
        client.chunk(i // 65536, model[i:i + 65536])
    client.upload_end()
    with open(os.path.join(folder, "model", "part.mrv"), "rb") as f:
        check(f.read() == model, "the uploaded model is stored whole")
    code, type_sub, count = client.ask(0x0201, {"Title": "FileListCnt",
                                                "Action": "SELECT * FROM PrintQueue WHERE status = 0"})
    check((code, type_sub, count.get("Count")) == (0x0201, 0xFFFF, 1), "the upload is queued once")

    code, _, answer = client.ask(0x0202, {"Title": "SQL", "Action": "DROP TABLE PrintQueue"})
    check(answer == {"valid": False, "active": True}, "SQL answers a refused statement as not valid")
    check(rows(folder, "SELECT COUNT(*) FROM PrintQueue") == [(1,)], "the guard keeps the queue table")
    client.ask(0x0203, {"Title": "SQL", "Action": "ATTACH DATABASE 'x.db' AS x"})
    check(not os.path.exists(os.path.join(folder, "x.db")), "ATTACH creates no file")

    request = b'{"Title":"Fan.json","Action":"Write","TopFan":{"norRpm":1200}}'
    client.send(frame(0x0204, 0xFF, 0xFF, request))
    code, _, payload = client.reply()
    check(code == 0x5AA5 and json.loads(payload).get("Status") == "Success", "Fan.json write answered")
    with open(os.path.join(folder, "config", "Fan.json"), "rb") as f:
        check(f.read() == request, "Fan.json holds the request as sent")

    code, _, status = client.ask(0x0205, {"Title": "Machine", "Action": "Status"})
    check(code == 0x0205 and status.get("FirmwareVer") == "4.4.1.4-III" and status.get("Updated") is True,
          "machine status after an upload")

    client.send(frame(0x0206, 0xAA, 0x01, bytes([2, 0x03]) + b"\xFF" * 7))
    code, type_sub, payload = client.reply()
    check((code, type_sub, payload) == (0x5AA5, 0xFFFF, bytes(9)), "a firmware command is not passed through")

    client.send(frame(0x0207, 0xAA, 0x02, bytes([1])))
    code, type_sub, payload = client.reply()
    check((code, type_sub, len(payload), payload[0], payload[20], payload[21]) == (0x0207, 0xAA02, 256, 1, 3, 0x37),
          "profile 1 read back with its channel's node and command")


def json_commands(client, folder):
    client.send(frame(0x0400, 0xFF, 0xFF, b'{"Title": '))
    code, _, payload = client.reply()
    check((code, json.loads(payload)) == (0x5AA5, {"Title": "PrintQueue", "Error": "parse error"}), "parse error")
    code, _, answer = client.ask(0x0401, {"Title": "NoSuchCommand", "x": 1})
    check((code, answer) == (0x0401, {"Title": "NoSuchCommand", "x": 1}), "an unknown Title is echoed")
    code, _, answer = client.ask(0x0402, {"Title": "HeartBeat", "Action": "Reply"})
    check((code, answer) == (0x0402, {"ProVer": "1.0.0", "Title": "HeartBeat"}), "heartbeat")

    code, _, answer = client.ask(0x0403, {"Title": "MachineName", "Action": "Set", "Name": "line 3"})
    check((code, answer) == (0x5AA5, {"Title": "MachineName"}), "MachineName Set answers its Title")
    with open(os.path.join(folder, "config", "MachineName.json"), "rb") as f:
        check(json.loads(f.read()).get("Name") == "line 3", "MachineName Set stores the request")
    code, _, answer = client.ask(0x0404, {"Title": "MachineName", "Action": "Get"})
    check(answer.get("Name") == "line 3" and answer.get("Title") == "MachineName", "MachineName Get")
    code, _, answer = client.ask(0x0405, {"Title": "UseInfo.json"})
    check(code == 0x0405 and answer.get("Title") == "UseInfo.json", "UseInfo.json echoes its code")
    code, _, answer = client.ask(0x0406, {"Title": "MaterialBox", "Action": "Get"})
    check(code == 0x5AA5 and [c.get("Status") for c in answer.get("Content", [])] == [2, 1, 2, 1],
          "material box without cards")
    code, _, answer = client.ask(0x0407, {"Title": "Ink.json", "Action": "Read"})
    check(code == 0x0407 and sorted(answer.get("NozzleCurrentValue", {})) ==
          ["Nozzle1_1", "Nozzle1_3", "Nozzle2_1", "Nozzle2_3", "Nozzle3_1", "Nozzle3_3"], "Ink.json levels")

    code, _, answer = client.ask(0x0408, {"Title": "FileList", "Action": "SELECT ModelName FROM PrintQueue"})
    queue = answer.get("Queue", [])
    check(code == 0x0408 and [row.get("ModelName") for row in queue] == ["part.mrv"] and "Icon" in queue[0],
          "FileList lists the queue with an Icon member")
    client.ask(0x0409, {"Title": "SQL", "Action": "UPDATE PrintQueue SET status = 1, ID = 5"})
    code, _, answer = client.ask(0x040A, {"Title": "FileListReprint", "FileName": "part.mrv"})
    check(code == 0x5AA5 and answer.get("Result") == "Success", "reprint answered")
    check(rows(folder, "SELECT status, ID FROM PrintQueue") == [(0, -1)], "reprint puts the model first in waiting")
    code, _, answer = client.ask(0x040B, {"Title": "PrintQueue", "Action": "Delete", "FileName": "../part.mrv"})
    check(answer.get("Status") == 0 and "model name refused" in str(answer.get("Error")),
          "a refused delete is answered with its reason")
    check(rows(folder, "SELECT COUNT(*) FROM PrintQueue") == [(1,)], "a name with a separator deletes nothing")
    code, _, answer = client.ask(0x040C, {"Title": "Machine", "Action": "Status"})
    check(answer.get("Updated") is False, "the client's own queue commands are not reported back")


def killed_mid_upload(host, folder):
    client = host.start()
    client.upload_start("half.mrv", 1000)
    client.chunk(1, b"x" * 400)
    host.kill()
    client.close()
    client = host.start()
    check(not os.path.exists(os.path.join(folder, "model", "half.mrv")), "no partial model under its name")
    check(not any(name.startswith(".") for name in os.listdir(os.path.join(folder, "model"))),
          "no hidden upload left after a restart")
    check(rows(folder, "SELECT COUNT(*) FROM PrintQueue WHERE ModelName = 'half.mrv'") == [(0,)],
          "no partial model queued")
    return client


def killed_mid_queue_changes(host, folder, client):
    before = rows(folder, "SELECT ModelName FROM PrintQueue ORDER BY ModelName")
    for i in range(20):
        client.send(json_frame(0x0300 + i, {"Title": "FileListSort", "IsTop": True, "FileName": "part.mrv",
                                            "Status": 0}))
        if i < 19:
            client.reply()
    host.kill()
    client.close()
    check(rows(folder, "PRAGMA integrity_check") == [("ok",)], "the database is sound after SIGKILL")
    check(rows(folder, "SELECT ModelName FROM PrintQueue ORDER BY ModelName") == before, "earlier rows intact")


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as root:
        folder = os.path.join(root, "run")
        os.makedirs(folder)
        host = Host(program, folder)
        try:
            client = host.start()
            commands(client, folder)
            json_commands(client, folder)
            client.close()
            host.kill()
            client = killed_mid_upload(host, folder)
            killed_mid_queue_changes(host, folder, client)
            check(rows(folder, "SELECT COUNT(*) FROM PrintQueue WHERE ModelName = 'part.mrv'") == [(1,)],
                  "the uploaded model is still queued")
        finally:
            host.stop()
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
