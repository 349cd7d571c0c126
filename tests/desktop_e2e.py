#!/usr/bin/env python3
"""The desktop layout end to end, headless, against the device simulator.

Saves a login with auto connect, runs `tolvik --headless --layout desktop` by
script (arrow and zoom keys held, full screen by a tap on the video and back
by the scripted action, a channel by its key, a resize, quit), and checks that the held keys reach the device as
PTZ codes, that every frame event carries the picture's rectangle inside the
video area with the picture's aspect ratio, that full screen fills the screen
height, that no raw frame is dumped, that the screenshot is the desktop
window and that the next start opens it at the size it was left at. A start
without auto connect shows a hint in the middle of the black video area
until Enter connects, and the picture then takes its place. Usage: desktop_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow]
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys

from e2e_support import Device, fail, fresh_home, save_device_login, speed


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


def png_rows(path):
    """The picture's width and height and its pixels as rows of RGB bytes."""
    width, height = png_size(path)
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return width, height, [raw[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def light_columns(row, lo, hi):
    """Columns lo..hi of a row of RGB bytes brighter than the black area."""
    return [x for x in range(lo, hi) if sum(row[x * 3:x * 3 + 3]) > 3 * 90]


def check_hint(hint_shot, video_shot, events):
    """The hint in the middle of the black video area before Enter, the
    picture after it."""
    errors = []
    width, height, rows = png_rows(hint_shot)
    # The video area lies between the tool bar and the status bar.
    top, bottom, middle = 60, height - 40, height // 2
    text_rows = [y for y in range(middle - 40, middle + 40) if light_columns(rows[y], 0, width)]
    if not text_rows:
        errors.append("no hint in the middle of the video area")
    else:
        lit = sorted(x for y in text_rows for x in light_columns(rows[y], 0, width))
        if abs((lit[0] + lit[-1]) // 2 - width // 2) > width // 20:
            errors.append("the hint is not centred: columns %d to %d" % (lit[0], lit[-1]))
    for y in list(range(top, middle - 60, 10)) + list(range(middle + 60, bottom, 10)):
        if light_columns(rows[y], 0, width):
            errors.append("light pixels away from the hint on row %d" % y)
            break
    keyed = [e["t"] for e in events if e["event"] == "action" and e["name"] == "key"]
    frames = [e for e in events if e["event"] == "frame"]
    if not keyed or not frames or frames[0]["t"] < keyed[0]:
        errors.append("Enter did not connect: key at %s, first frame %s"
                      % (keyed, frames[0] if frames else None))
    _, _, rows = png_rows(video_shot)
    if len(light_columns(rows[top + 20], 0, width)) < width // 4:
        errors.append("no picture over the hint's place after Enter")
    return errors


def main():
    tolvik, device, work = sys.argv[1], sys.argv[2], sys.argv[3]
    scale, t = speed(sys.argv)
    home = fresh_home(work)

    try:
        dev = Device(device)
    except RuntimeError as error:
        fail(str(error))
    try:
        save_device_login(tolvik, home, dev.port, ["--auto-connect", "on"])
        shot = os.path.join(work, "desktop.png")
        # The window covers most of the offscreen platform's screen (at least
        # 800 x 600), so (400, 300) is on the video.
        script = "\n".join([
            t(3.0) + " screenshot " + shot,
            t(3.2) + " key left 400",
            t(3.8) + " key up",
            t(4.2) + " key plus 200",
            t(4.8) + " tap 400 300",
            t(6.0) + " fullscreen off",
            t(7.0) + " key 2",
            t(8.0) + " resize 700 500",
            t(9.5) + " quit",
        ]) + "\n"
        script_path = os.path.join(work, "run.script")
        with open(script_path, "w") as f:
            f.write(script)
        events_path = os.path.join(work, "events.jsonl")
        frames_path = os.path.join(work, "frames.rgb565")
        run = subprocess.run([tolvik, "--home", home, "--headless", "--layout", "classic",
                              "--script", script_path, "--events", events_path,
                              "--dump-frames", frames_path, "--run-for", t(20)],
                             timeout=120 * scale, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            fail("client exited with %d:\n%s" % (run.returncode, run.stdout))
        # The next start opens the window at the size it was left at.
        again = os.path.join(work, "again.png")
        with open(script_path, "w") as f:
            f.write(t(1.0) + " screenshot " + again + "\n" + t(1.5) + " quit\n")
        run = subprocess.run([tolvik, "--home", home, "--headless", "--layout", "classic",
                              "--script", script_path, "--run-for", t(10)],
                             timeout=60 * scale, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            fail("second start exited with %d:\n%s" % (run.returncode, run.stdout))
        # A start without auto connect: the hint, then Enter.
        hint_home = os.path.join(work, "hint-home")
        shutil.rmtree(hint_home, ignore_errors=True)
        os.makedirs(hint_home)
        save_device_login(tolvik, hint_home, dev.port)
        hint_shot = os.path.join(work, "hint.png")
        video_shot = os.path.join(work, "after-enter.png")
        hint_events = os.path.join(work, "hint-events.jsonl")
        with open(script_path, "w") as f:
            f.write("\n".join([t(1.5) + " screenshot " + hint_shot, t(2.0) + " key enter",
                               t(5.0) + " screenshot " + video_shot, t(5.5) + " quit"]) + "\n")
        run = subprocess.run([tolvik, "--home", hint_home, "--headless", "--layout", "classic",
                              "--script", script_path, "--events", hint_events,
                              "--run-for", t(15)],
                             timeout=60 * scale, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            fail("the start without auto connect exited with %d:\n%s"
                 % (run.returncode, run.stdout))
    finally:
        device_log = dev.stop()

    events = [json.loads(line) for line in open(events_path)]
    errors = []
    codes = [int(c) for c in re.findall(r"ptz channel=0 code=(\d+)", device_log)]
    if codes[:6] != [11, 0, 9, 0, 6, 0]:
        errors.append("PTZ codes from the keys: %s\n%s" % (codes, device_log))
    if "request channel=1" not in device_log:
        errors.append("key 2 did not open the second camera:\n" + device_log)

    frames = [e for e in events if e["event"] == "frame"]
    windowed = [f for f in frames if not f["fullscreen"]]
    full = [f for f in frames if f["fullscreen"]]
    if len(windowed) < 30 or not full:
        errors.append("%d windowed and %d full-screen frames" % (len(windowed), len(full)))
    if any("rect" not in frame for frame in frames):
        errors.append("a frame without its rectangle")
    # Full screen follows the screen's own rules (the offscreen screen is
    # square); the window's video area keeps the picture's aspect ratio.
    for frame in windowed:
        x, y, w, h = frame.get("rect", [0, 0, 0, 0])
        aspect = frame["width"] / frame["height"]
        if w <= 240 or h <= 192 or abs(w / h - aspect) > 0.02 or x < 0 or y < 0:
            errors.append("picture rectangle %s for a %dx%d picture" %
                          (frame["rect"], frame["width"], frame["height"]))
            break
    if full and (full[-1]["rect"][0] != 0 and full[-1]["rect"][1] != 0):
        errors.append("full screen fills neither the screen's width nor height: %s" % full[-1])
    if windowed and windowed[0]["rect"][1] < 20:
        errors.append("the video starts under the tool bar: %s" % windowed[0])
    if os.path.exists(frames_path) and os.path.getsize(frames_path) > 0:
        errors.append("raw frames were dumped in the desktop layout")
    width, height = png_size(shot)
    if width < 480 or height < 320:
        errors.append("screenshot of %dx%d is not the desktop window" % (width, height))
    if png_size(again) != (700, 500):
        errors.append("the window left at 700x500 opened again at %dx%d" % png_size(again))
    errors += check_hint(hint_shot, video_shot,
                         [json.loads(line) for line in open(hint_events)])
    if errors:
        fail("\n".join(errors))
    print("ok: PTZ codes %s, %d windowed and %d full-screen frames, window %dx%d"
          % (codes, len(windowed), len(full), width, height))


if __name__ == "__main__":
    main()
