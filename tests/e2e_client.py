#!/usr/bin/env python3
"""End-to-end run of the client against the device simulator.

Starts tolvik-device on a free loopback port, saves a login for it in a fresh
application folder, drives `tolvik --headless` by script (connect, PTZ button,
photo button, full screen and back, channel change, quit through the quit
zone), and checks the events, the snapshot, the screenshots and what the
device received. Usage: e2e_client.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [--reconnect]

With --reconnect the device falls silent two seconds into every connection;
the client must notice, reconnect by itself and play again.
"""
import json
import os
import subprocess
import sys
import time

from e2e_support import (Device, fail, fresh_home, read_skin, save_device_login, skin_centre,
                         speed)


def main():
    tolvik, device, work = sys.argv[1], sys.argv[2], sys.argv[3]
    scale, t = speed(sys.argv)
    reconnect = "--reconnect" in sys.argv
    home = fresh_home(work)

    dev = Device(device, ["--stall-after", "2"] if reconnect else [])
    port = dev.port

    try:
        save_device_login(tolvik, home, port)

        pds = read_skin(home)
        left = skin_centre(pds, "ControlleftButton")
        photo = skin_centre(pds, "ControlPhotoBtn")
        script = "\n".join([
            "# connect, look, steer, take a picture, full screen, another camera, quit",
            t(0.3) + " connect",
            t(2.5) + " screenshot " + os.path.join(work, "playing.png"),
            t(2.7) + " tap %d %d 300" % left,
            t(3.3) + " tap %d %d" % photo,
            t(3.8) + " tap 120 150",
            t(4.4) + " screenshot " + os.path.join(work, "fullscreen.png"),
            t(4.6) + " tap 120 150",
            t(5.0) + " channel 2",
            t(7.5) + " answer yes",
            t(7.6) + " tap 224 14",
        ]) + "\n"
        if reconnect:
            script = t(0.3) + " connect\n"
        script_path = os.path.join(work, "run.script")
        with open(script_path, "w") as f:
            f.write(script)
        events_path = os.path.join(work, "events.jsonl")
        frames_path = os.path.join(work, "frames.rgb565")
        started = time.time()
        run = subprocess.run([tolvik, "--home", home, "--headless", "--script", script_path,
                              "--events", events_path, "--dump-frames", frames_path,
                              "--run-for", t(45 if reconnect else 20)], timeout=180 * scale,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        elapsed = time.time() - started
        if run.returncode != 0:
            fail("client exited with %d:\n%s" % (run.returncode, run.stdout))
    finally:
        device_log = dev.stop()

    events = [json.loads(line) for line in open(events_path)]
    kinds = lambda kind: [e for e in events if e["event"] == kind]
    errors = []

    # The window keeps answering: only the channel change waits (half a second).
    for slow_handler in kinds("slow-handler"):
        limit = (1500 if slow_handler["command"] == 1000 else 1000) * scale
        if slow_handler["ms"] > limit:
            errors.append("a handler blocked the window: %s" % slow_handler)

    if reconnect:
        plays = [e for e in kinds("status") if e["text"] == "Playing"]
        requests = device_log.count("request channel=0")
        if requests < 2 or len(plays) < 2:
            fail("no reconnect after the device fell silent: %d requests, statuses %s\n%s"
                 % (requests, [e["text"] for e in kinds("status")], device_log))
        if errors:
            fail("\n".join(errors))
        print("ok: %d connections, statuses %s" % (requests, [e["text"] for e in kinds("status")]))
        return

    statuses = [e["text"] for e in kinds("status")]
    if not any(e["text"] == "Playing" and e["state"] == 1 for e in kinds("status")):
        errors.append("no Playing status: %s" % statuses)
    frames = kinds("frame")
    windowed = [f for f in frames if not f["fullscreen"]]
    full = [f for f in frames if f["fullscreen"]]
    if len(windowed) < 30:
        errors.append("only %d windowed frames" % len(windowed))
    if not full:
        errors.append("no full-screen frame")
    if any(f["width"] != 352 or f["height"] != 288 for f in frames):
        errors.append("unexpected picture size")
    stamps = [f["ts"] for f in frames]
    # Time stamps rise within a stream; the channel change starts a new one.
    restarts = sum(1 for a, b in zip(stamps, stamps[1:]) if b <= a)
    if restarts > 2 or 0 in stamps[1:] and stamps.count(0) > 3:
        errors.append("frame time stamps do not follow the device's: %s" % stamps)
    ptz = [(e["channel"], e["code"]) for e in kinds("ptz")]
    if (0, 11) not in ptz or (0, 0) not in ptz:
        errors.append("PTZ codes 11 and 0 not sent on channel 0: %s" % ptz)
    snaps = kinds("snapshot")
    if len(snaps) != 1:
        errors.append("expected one snapshot, got %d" % len(snaps))
    else:
        with open(snaps[0]["path"], "rb") as f:
            jpeg = f.read()
        if jpeg[:2] != b"\xff\xd8" or len(jpeg) != snaps[0]["bytes"] or len(jpeg) < 2000:
            errors.append("snapshot is not the JPEG it claims")
    boxes = kinds("messagebox")
    if not boxes or boxes[-1]["answer"] != "yes":
        errors.append("quit question not answered: %s" % boxes)
    exits = kinds("exit")
    if not exits or exits[-1]["code"] != 0 or events[-1]["event"] != "exit":
        errors.append("no clean exit event")
    if elapsed > 15 * scale:
        errors.append("the quit zone did not end the run (%.1f s)" % elapsed)
    for name in ("playing.png", "fullscreen.png"):
        with open(os.path.join(work, name), "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                errors.append(name + " is not a PNG")
    size = os.path.getsize(frames_path)
    if size == 0 or size % 92160 != 0 or size // 92160 != len(windowed):
        errors.append("frame dump holds %d bytes for %d windowed frames" % (size, len(windowed)))

    if "ptz channel=0 code=11" not in device_log or "ptz channel=0 code=0" not in device_log:
        errors.append("device did not receive the PTZ codes:\n" + device_log)
    if "request channel=2" not in device_log:
        errors.append("device did not receive the channel change:\n" + device_log)

    if errors:
        fail("\n".join(errors))
    print("ok: %d frames (%d full screen), statuses %s, ptz %s, snapshot %d bytes"
          % (len(frames), len(full), statuses, ptz, snaps[0]["bytes"]))


if __name__ == "__main__":
    main()
