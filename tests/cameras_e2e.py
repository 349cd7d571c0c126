#!/usr/bin/env python3
"""Any camera end to end: a new user saves a device, an RTSP address and an
ONVIF camera of the simulator through the settings dialog, plays each in the
live view, steers the ONVIF camera with a button and an arrow key (the
simulator prints the moves), takes a snapshot (a JPEG that decodes), opens
the saved-cameras wall with all three side by side, and sees the RTSP and
ONVIF tiles come back by themselves after the simulator restarts.

Usage: cameras_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow]
"""
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Simulator  # noqa: E402
from e2e_support import clean_exit, fresh_home, read_skin, skin_centre, speed  # noqa: E402


def decodes(path):
    """True when ffmpeg decodes the picture without an error."""
    run = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    return run.returncode == 0 and not run.stdout.strip()


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    tolvik, device, work = args[:3]
    scale, t = speed(sys.argv)
    home = fresh_home(work)
    # The skin the client copies into its folder on first start.
    subprocess.run([tolvik, "--home", home, "--headless", "--run-for", "0.1"], timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pds = read_skin(home)
    left = skin_centre(pds, "ControlleftButton")
    photo = skin_centre(pds, "ControlPhotoBtn")

    sim = Simulator(device, [])
    restart_at = 19.0
    script = [
        "0.3 login admin admin 127.0.0.1 %d Recorder" % sim.port,
        "%s login rtsp rtsp://127.0.0.1:%d/ch1 admin admin Door" % (t(3.5), sim.rtsp),
        "%s login onvif 127.0.0.1 %d admin admin Yard" % (t(7.0), sim.onvif),
        "%s tap %d %d 400" % ((t(10.5),) + left),
        "%s key up 400" % t(11.5),
        "%s tap %d %d" % ((t(12.5),) + photo),
        "%s wall saved" % t(13.5),
        "%s screenshot %s" % (t(restart_at), os.path.join(work, "before-restart.png")),
        "%s screenshot %s" % (t(33.0), os.path.join(work, "wall.png")),
    ]
    script_path = os.path.join(work, "run.script")
    with open(script_path, "w") as f:
        f.write("\n".join(script) + "\n")
    events_path = os.path.join(work, "events.jsonl")

    def restart():
        time.sleep(restart_at * scale + 0.5)
        sim.stop()
        sim.start()

    restarter = threading.Thread(target=restart, daemon=True)
    errors = []
    try:
        restarter.start()
        run = subprocess.run([tolvik, "--home", home, "--headless", "--script", script_path,
                              "--events", events_path, "--run-for", t(34)],
                             timeout=120 * scale, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            errors.append("client exited with %d:\n%s" % (run.returncode, run.stdout[-3000:]))
    finally:
        restarter.join(timeout=60)
        sim.stop()

    events = [json.loads(line) for line in open(events_path)]
    output = "".join(sim.lines)
    actions = {}
    for e in events:
        if e["event"] == "action":
            actions.setdefault(e["name"] + " " + (e["args"] or [""])[0], e["t"])
    live = [e for e in events if "tile" not in e]

    def between(kind, start, end, **match):
        return [e for e in live if e["event"] == kind and start <= e["t"] < end and
                all(e.get(k) == v for k, v in match.items())]

    # Each saved login plays in the live view before the next one is saved.
    marks = [actions.get("login admin"), actions.get("login rtsp"),
             actions.get("login onvif"), actions.get("wall saved")]
    if None in marks:
        errors.append("script actions missing: %s" % sorted(actions))
    else:
        # The status line says Playing once and keeps it over the switches;
        # the last 1.5 s before the next login must be the new stream's pictures.
        if not between("status", marks[0], marks[3], text="Playing", state=1):
            errors.append("the live view never said Playing")
        for name, start, end in zip(["device", "RTSP", "ONVIF"], marks, marks[1:]):
            frames = between("frame", max(start, end - 1500 * scale), end)
            if len(frames) < 10:
                errors.append("%s login: %d pictures in the live view before the next step"
                              % (name, len(frames)))
    for line in ["rtsp-open path=/ch1", "onvif op=GetStreamUri", "ptz move -0.5 0 0",
                 "ptz move 0 0.5 0", "ptz stop"]:
        if line not in output:
            errors.append("simulator did not print %r" % line)

    snaps = [e for e in events if e["event"] == "snapshot"]
    if len(snaps) != 1 or not os.path.exists(snaps[0]["path"]) or not decodes(snaps[0]["path"]):
        errors.append("expected one snapshot that decodes: %s" % snaps)

    # The wall: the saved logins newest first, ONVIF, RTSP, device.
    tiles = {}
    for e in events:
        if "tile" in e:
            tiles.setdefault(e["tile"], []).append(e)
    for tile, name in [(1, "ONVIF"), (2, "RTSP"), (3, "device")]:
        seen = tiles.get(tile, [])
        kinds = ["frame" if e["event"] == "frame" else "lost" if e.get("text") else "playing"
                 for e in seen]
        if "frame" not in kinds:
            errors.append("%s tile drew no picture" % name)
            continue
        if tile == 3:
            continue
        # Pictures, then the stream is lost when the simulator stops, then
        # pictures again without anyone doing anything.
        first = kinds.index("frame")
        lost = kinds.index("lost", first) if "lost" in kinds[first:] else -1
        if lost < 0 or "frame" not in kinds[lost:]:
            errors.append("%s tile did not come back after the restart: %s" % (
                name, [(e["event"], e.get("text")) for e in seen if e["event"] == "status"]))
    if 4 in tiles:
        errors.append("the wall has a fourth tile with no login")
    errors += clean_exit(events)
    if errors:
        print("FAIL:\n  " + "\n  ".join(errors) + "\nsimulator output:\n" + output[-3000:])
        return 1
    print("ok: live view device/RTSP/ONVIF, PTZ by button and key, snapshot %d bytes, wall "
          "tiles %s" % (snaps[0]["bytes"], {k: len(v) for k, v in sorted(tiles.items())}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
