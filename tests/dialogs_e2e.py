#!/usr/bin/env python3
"""The dialogs end to end: the headless client against the device simulator.

A new user types a login (the client saves it and connects), turns on
auto-connect and switches to Chinese; the next start connects by itself and
speaks Chinese; then the record is picked and deleted in the history and
auto-connect is turned off, and the start after that stays idle.
Usage: dialogs_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow]
"""
import json
import os
import subprocess
import sys

from e2e_support import Device, fail, fresh_home, speed


def run_client(tolvik, home, work, name, script_lines, run_for):
    script = os.path.join(work, name + ".script")
    events = os.path.join(work, name + ".jsonl")
    with open(script, "w") as f:
        f.write("\n".join(script_lines) + "\n")
    proc = subprocess.run([tolvik, "--headless", "--home", home, "--script", script,
                           "--events", events, "--run-for", "%.2f" % run_for],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=120)
    if proc.returncode != 0:
        fail("%s: tolvik exited with %d\n%s" % (name, proc.returncode, proc.stdout))
    with open(events, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def of(events, kind):
    return [e for e in events if e.get("event") == kind]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    tolvik, device, work = sys.argv[1], sys.argv[2], sys.argv[3]
    scale, t = speed(sys.argv)
    home = fresh_home(work)

    dev = Device(device)
    port = dev.port

    try:
        # 1. A new user: a refused entry, then a good one; auto-connect on; Chinese.
        events = run_client(tolvik, home, work, "first", [
            t(0.3) + " login admin admin 127.0.0.1 8",
            t(0.6) + " login admin admin 127.0.0.1 " + port + " lobby camera",
            t(3.0) + " autoconnect on",
            t(3.3) + " language zh",
        ], 4.0 * scale)
        boxes = [(b["caption"], b["text"]) for b in of(events, "messagebox")]
        if boxes != [("Notice", "invalid Port!")]:
            fail("first run: message boxes %r" % boxes)
        errors = [e["message"] for e in of(events, "script-error")]
        if errors != ["login refused for server 127.0.0.1 port 8"]:
            fail("first run: script errors %r" % errors)
        if not any(e["state"] == 1 for e in of(events, "status")):
            fail("first run: the login did not connect: %r" % of(events, "status"))
        for action in of(events, "action"):
            if action["name"] == "login" and "admin" == action["args"][1]:
                fail("first run: the password was logged")
        record = read(os.path.join(home, "record.dll")).decode("gbk")
        expected = ('<root><Item user="admin" psw="admin" server="127.0.0.1" port="%s" '
                    'note="lobby camera"/>\n</root>' % port)
        if record != expected:
            fail("first run: record file %r" % record)
        settings = read(os.path.join(home, "settings.ini")).decode("utf-8").lower()
        if "_rootplay=1" not in settings or "_language=1" not in settings:
            fail("first run: settings %r" % settings)
        if not os.path.isfile(os.path.join(home, "tolvikcnhelp.htm")):
            fail("the help page was not put into the application folder")

        # 2. The next start connects by itself, in Chinese.
        events = run_client(tolvik, home, work, "second", [], 3.0 * scale)
        playing = [e for e in of(events, "status") if e["state"] == 1]
        if not playing:
            fail("second run: no auto-connect: %r" % of(events, "status"))
        if playing[-1]["text"] != "正在播放":
            fail("second run: status text %r" % playing[-1]["text"])

        # 3. Pick the record, delete it (No first, then Yes), auto-connect off.
        events = run_client(tolvik, home, work, "third", [
            t(0.3) + " history-select 0",
            t(0.6) + " history-delete 0",
            t(0.6) + " answer no",
            t(0.9) + " history-delete 0",
            t(0.9) + " answer yes",
            t(1.2) + " autoconnect off",
            t(1.5) + " language en",
        ], 2.5 * scale)
        boxes = [(b["caption"], b["text"], b["answer"]) for b in of(events, "messagebox")]
        if boxes != [("提示", "确定删除127.0.0.1", "no"), ("提示", "确定删除127.0.0.1", "yes")]:
            fail("third run: message boxes %r" % boxes)
        if read(os.path.join(home, "record.dll")) != b"<root></root>":
            fail("third run: record file %r" % read(os.path.join(home, "record.dll")))
        settings = read(os.path.join(home, "settings.ini")).decode("utf-8").lower()
        if "_rootplay=2" not in settings or "_language=2" not in settings:
            fail("third run: settings %r" % settings)

        # 4. Nothing connects by itself now.
        events = run_client(tolvik, home, work, "fourth", [], 2.0 * scale)
        if any(e["state"] in (1, 3) for e in of(events, "status")):
            fail("fourth run: connected although auto-connect is off")
    finally:
        dev.stop(kill=True)
    print("PASS")


if __name__ == "__main__":
    main()
