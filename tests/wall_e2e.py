#!/usr/bin/env python3
"""End-to-end runs of the camera wall against the device simulator.

Usage: wall_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [--faults | --zoom]

Default run: the channel box's "4 cameras" shows a wall of four cameras, each
tile with its own connection and showing its own camera's pattern; tile 2
opened alone and steered; the skin's wall key leads back to the wall; the
skin's right control pages through all 16 cameras; the channel box's first
device page plays as one stream.

With --faults: the device has three cameras, so the fourth tile has no video
while the others play; then the device is killed (every tile dims with the
time of its last picture) and restarted on the same port (every tile comes
back by itself).

With --zoom: the window magnified twice shows every tile at device pixels.
"""
import json
import os
import re
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools",
                                "device"))
from channel_code import read_channel_code, read_png  # noqa: E402
from e2e_support import (Device, fail, fresh_home, read_skin, save_device_login,  # noqa: E402
                         skin_centre, speed)

# The video area of the default skin and its four tiles.
TILE_RECTS = {1: [0, 56, 120, 96], 2: [120, 56, 120, 96], 3: [0, 152, 120, 96],
              4: [120, 152, 120, 96]}


def channel_codes(png, rects):
    """The camera each rectangle of a screenshot shows (-1: none)."""
    _, _, brightness = read_png(png)
    return [read_channel_code(brightness, *rect) for rect in rects]


def tile_frames(events, since=0, until=float("inf")):
    by_tile = {}
    for e in events:
        if e["event"] == "frame" and "tile" in e and since <= e["t"] < until:
            by_tile.setdefault(e["tile"], []).append(e)
    return by_tile


def action_time(events, name, nth=0):
    times = [e["t"] for e in events if e["event"] == "action" and e["name"] == name]
    return times[nth] if len(times) > nth else None


def run_client(tolvik, home, work, script, run_for, scale, extra=()):
    script_path = os.path.join(work, "run.script")
    with open(script_path, "w") as f:
        f.write(script)
    events_path = os.path.join(work, "events.jsonl")
    run = subprocess.run([tolvik, "--home", home, "--headless", "--script", script_path,
                          "--events", events_path, "--run-for", run_for] + list(extra),
                         timeout=240 * scale, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True)
    if run.returncode != 0:
        fail("client exited with %d:\n%s" % (run.returncode, run.stdout))
    return [json.loads(line) for line in open(events_path)]


def blocked_handlers(events, scale):
    return ["a handler blocked the window: %s" % e for e in events
            if e["event"] == "slow-handler" and e["ms"] > 1000 * scale]


def wall_run(tolvik, device_path, work, home, scale):
    t = lambda seconds: "%.2f" % (seconds * scale)
    device = Device(device_path)
    try:
        save_device_login(tolvik, home, device.port)
        pds = read_skin(home)
        left = skin_centre(pds, "ControlleftButton")
        right = skin_centre(pds, "ControlrightButton")
        wall_key = skin_centre(pds, "WallButton")
        lines = [
            t(0.3) + " channel 16",  # "4 cameras"
            t(3.5) + " screenshot " + os.path.join(work, "wall.png"),
            t(4.0) + " tile 2",
            t(5.8) + " screenshot " + os.path.join(work, "alone.png"),
            t(6.0) + " tap %d %d 300" % left,
            t(7.0) + " tap %d %d" % wall_key,
        ]
        # Pages 2, 3 and 4, each shot once its tiles play.
        for page in range(2, 5):
            start = 9.5 + (page - 2) * 3.0
            lines += [t(start) + " tap %d %d" % right,
                      t(start + 2.5) + " screenshot " + os.path.join(work, "page%d.png" % page)]
        lines += [t(18.8) + " channel 19"]
        events = run_client(tolvik, home, work, "\n".join(lines) + "\n", t(22.5), scale)
    finally:
        device_log = device.stop()

    errors = blocked_handlers(events, scale)
    opened, back, turned = (action_time(events, "tile"), action_time(events, "tap", 1),
                            action_time(events, "tap", 2))
    if None in (opened, back, turned):
        fail("script actions missing: %s" % [e for e in events if e["event"] == "action"])

    first_page = tile_frames(events, 0, opened)
    for tile in range(1, 5):
        frames = first_page.get(tile, [])
        if len(frames) < 10:
            errors.append("tile %d drew %d pictures on the first page" % (tile, len(frames)))
            continue
        if any(f["rect"] != TILE_RECTS[tile] for f in frames):
            errors.append("tile %d drawn at %s" % (tile, frames[0]["rect"]))
        if any(f["width"] != 352 or f["height"] != 288 for f in frames):
            errors.append("tile %d pictures of an unexpected size" % tile)
        stamps = [f["ts"] for f in frames]
        if any(b <= a for a, b in zip(stamps, stamps[1:])):
            errors.append("tile %d time stamps do not rise: %s" % (tile, stamps[:20]))
    for channel in range(0, 4):
        if "request channel=%d" % channel not in device_log:
            errors.append("no tile asked for channel %d" % channel)

    alone = [e for e in events if e["event"] == "frame" and "tile" not in e
             and opened <= e["t"] < back]
    if len(alone) < 10:
        errors.append("tile 2 opened alone drew %d pictures" % len(alone))
    ptz = [(e["channel"], e["code"]) for e in events if e["event"] == "ptz"]
    if (1, 11) not in ptz:
        errors.append("the opened camera was not steered on channel 1: %s" % ptz)
    if "ptz channel=1 code=11" not in device_log:
        errors.append("device did not receive the PTZ code for channel 1")

    again = tile_frames(events, back, turned)
    if len(again) != 4 or min(len(v) for v in again.values()) < 5:
        errors.append("back to the wall: pictures per tile %s"
                      % {k: len(v) for k, v in again.items()})
    for channel in range(4, 16):
        if "request channel=%d" % channel not in device_log:
            errors.append("pages 2 to 4 did not ask for channel %d" % channel)
    picked = action_time(events, "channel", 1)
    page_two = tile_frames(events, turned + 2000 * scale, action_time(events, "tap", 3))
    if len(page_two) != 4:
        errors.append("second page tiles drawing: %s" % sorted(page_two))

    # Each tile shows its own camera (the pattern's channel code), and so does
    # the camera opened alone.
    rects = [TILE_RECTS[tile] for tile in range(1, 5)]
    codes = channel_codes(os.path.join(work, "wall.png"), rects)
    if codes != [0, 1, 2, 3]:
        errors.append("first page tiles show cameras %s" % codes)
    for page in range(2, 5):
        codes = channel_codes(os.path.join(work, "page%d.png" % page), rects)
        first = (page - 1) * 4
        if codes != list(range(first, first + 4)):
            errors.append("page %d tiles show cameras %s" % (page, codes))
    alone_code = channel_codes(os.path.join(work, "alone.png"), [[0, 56, 240, 192]])
    if alone_code != [1]:
        errors.append("tile 2 opened alone shows camera %s" % alone_code)

    # The first device page: one connection, one stream, in the live view.
    if "request channel=16" not in device_log:
        errors.append("the device page was not requested")
    page_frames = [e for e in events if e["event"] == "frame" and "tile" not in e
                   and e["t"] > picked + 1000 * scale]
    if len(page_frames) < 10:
        errors.append("the device page drew %d pictures" % len(page_frames))
    if errors:
        fail("\n".join(errors))
    print("ok: first page %s pictures, %d alone, ptz %s, second page %s"
          % ({k: len(v) for k, v in first_page.items()}, len(alone), ptz,
             {k: len(v) for k, v in page_two.items()}))


def fault_run(tolvik, device_path, work, home, scale):
    t = lambda seconds: "%.2f" % (seconds * scale)
    three = ["--channels", "3"]
    device = Device(device_path, three)
    port = device.port
    save_device_login(tolvik, home, port)
    script = t(0.3) + " wall 4\n"
    result = {}

    events_path = os.path.join(work, "events.jsonl")

    def tile_four_said_no_video():
        try:
            with open(events_path) as f:
                return any('"No video"' in line and '"tile":4' in line for line in f)
        except OSError:
            return False

    def faults():
        # Kill the device while the tiles play, once the fourth tile has said
        # that it has no video (or after 12 s: the check below then fails),
        # then bring it back.
        deadline = time.monotonic() + 12 * scale
        time.sleep(5 * scale)
        while time.monotonic() < deadline and not tile_four_said_no_video():
            time.sleep(0.2)
        time.sleep(1 * scale)
        result["killed"] = time.monotonic() * 1000
        result["log"] = device.stop(kill=True)
        time.sleep(7 * scale)
        result["restarted"] = time.monotonic() * 1000
        result["device"] = Device(device_path, ["--port", port] + three)

    chaos = threading.Thread(target=faults)
    chaos.start()
    try:
        events = run_client(tolvik, home, work, script, t(36), scale)
    finally:
        chaos.join()
        if "device" in result:
            result["device"].stop()
        else:
            device.stop()

    errors = blocked_handlers(events, scale)
    killed, restarted = result["killed"], result["restarted"]
    before = tile_frames(events, 0, killed)
    playing = [1, 2, 3]
    for tile in playing:
        if len(before.get(tile, [])) < 10:
            errors.append("tile %d drew %d pictures before the fault"
                          % (tile, len(before.get(tile, []))))
    statuses = [e for e in events if e["event"] == "status" and "tile" in e]
    if 4 in before:
        errors.append("tile 4 drew pictures of a camera the device does not have")
    if not any(e["tile"] == 4 and e["text"] == "No video" for e in statuses if e["t"] < killed):
        errors.append("tile 4 did not say that it has no video: %s"
                      % [e["text"] for e in statuses if e["tile"] == 4])
    dimmed = {e["tile"] for e in statuses if killed <= e["t"] < restarted
              and re.fullmatch(r"No video since \d\d:\d\d:\d\d", e["text"])}
    if not set(playing) <= dimmed:
        errors.append("tiles dimmed with their time after the kill: %s (statuses %s)"
                      % (sorted(dimmed), [(e["tile"], e["text"]) for e in statuses]))
    after = tile_frames(events, restarted)
    for tile in playing:
        if len(after.get(tile, [])) < 10:
            errors.append("tile %d did not come back after the restart (%d pictures)"
                          % (tile, len(after.get(tile, []))))
    if errors:
        fail("\n".join(errors))
    print("ok: before %s, dimmed %s, after %s"
          % ({k: len(v) for k, v in before.items()}, sorted(dimmed),
             {k: len(v) for k, v in after.items()}))


def zoom_run(tolvik, device_path, work, home, scale):
    """A window magnified twice: each tile is drawn at device pixels, so
    neighbouring device pixels differ where a magnified picture repeats each
    window pixel in a 2 x 2 block."""
    t = lambda seconds: "%.2f" % (seconds * scale)
    shot = os.path.join(work, "zoom.png")
    device = Device(device_path)
    try:
        save_device_login(tolvik, home, device.port)
        script = t(0.3) + " wall 4\n" + t(4.0) + " screenshot " + shot + "\n"
        events = run_client(tolvik, home, work, script, t(4.5), scale, ["--zoom", "2"])
    finally:
        device.stop()
    errors = blocked_handlers(events, scale)
    frames = tile_frames(events)
    for tile in range(1, 5):
        if not frames.get(tile):
            errors.append("tile %d drew no picture" % tile)
        elif any(f["rect"] != TILE_RECTS[tile] for f in frames[tile]):
            errors.append("tile %d reported at %s, not in window coordinates"
                          % (tile, frames[tile][0]["rect"]))
    width, height, brightness = read_png(shot)
    if (width, height) != (480, 640):
        fail("screenshot of %d x %d, not 480 x 640" % (width, height))
    device_rects = [[2 * v for v in TILE_RECTS[tile]] for tile in range(1, 5)]
    codes = [read_channel_code(brightness, *rect) for rect in device_rects]
    if codes != [0, 1, 2, 3]:
        errors.append("magnified tiles show cameras %s" % codes)
    for tile, (x0, y0, w, h) in enumerate(device_rects, 1):
        split = sum(brightness(x, y) != brightness(x + 1, y)
                    for y in range(y0 + 2, y0 + h - 2, 2) for x in range(x0 + 2, x0 + w - 2, 2))
        if split < 200:
            errors.append("tile %d looks magnified: %d split pixel pairs" % (tile, split))
    if errors:
        fail("\n".join(errors))
    print("ok: magnified wall shows cameras %s at device pixels" % codes)


def main():
    tolvik, device, work = sys.argv[1], sys.argv[2], sys.argv[3]
    scale, _ = speed(sys.argv)
    home = fresh_home(work)
    if "--faults" in sys.argv:
        fault_run(tolvik, device, work, home, scale)
    elif "--zoom" in sys.argv:
        zoom_run(tolvik, device, work, home, scale)
    else:
        wall_run(tolvik, device, work, home, scale)


if __name__ == "__main__":
    main()
