#!/usr/bin/env python3
"""The client on a real X server (Xvfb, 1920 x 1080), looked at from outside.

Usage: xvfb_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR

The simulator plays a 640 x 480 clip of four coloured quarters (red, green /
blue, white). The skinned window goes full screen ("fullscreen on"): a
screenshot of the whole X screen (ImageMagick's import) must show the picture
upright and undistorted, 1440 x 1080 centred between black bands, each
quarter's colour in its place; "fullscreen off" brings the window back; the
arrow key held sends a PTZ code and then 0, which the simulator prints. With
QT_SCALE_FACTOR=2 (a high-density screen) full screen looks the same. When
the client offers the desktop layout (--layout), the same clip in it must fill
the picture's rectangle that its frame events report, go full screen as above,
come back, and follow the window to 900 x 560 at the picture's aspect ratio;
a 4-camera wall of the simulator's patterns in it shows each camera in its
own tile at the video area's real size, its aspect ratio kept between black
bands. Then tests/desktop_input_e2e.py drives the desktop application with a
real pointer and keys on two monitors, in both languages. Screenshots stay
in WORKDIR to be looked at.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

from e2e_support import Device, fail, save_device_login

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools",
                                "device"))
from channel_code import read_channel_code  # noqa: E402

SCREEN_W, SCREEN_H = 1920, 1080
QUARTERS = {"red": (255, 0, 0), "green": (0, 255, 0), "blue": (0, 0, 255),
            "white": (255, 255, 255)}


def start_xvfb(work):
    """An X server on a free display number, which it writes into a file."""
    number_path = os.path.join(work, "display")
    with open(number_path, "w") as number_file:
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(number_file.fileno()), "-screen", "0",
                                 "%dx%dx24" % (SCREEN_W, SCREEN_H), "-nolisten", "tcp", "-br"],
                                pass_fds=(number_file.fileno(),),
                                stderr=open(os.path.join(work, "xvfb.log"), "w"))
    for _ in range(100):
        number = open(number_path).read().strip()
        if number.isdigit() and proc.poll() is None:
            time.sleep(0.1)
            return proc, ":" + number
        time.sleep(0.05)
    proc.kill()
    fail("Xvfb did not start: " + open(os.path.join(work, "xvfb.log")).read())


def screenshot(display, path):
    """The whole X screen as a PNG, and its pixels as rows of RGB bytes."""
    env = dict(os.environ, DISPLAY=display)
    subprocess.run(["import", "-window", "root", path], check=True, env=env)
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    if len(raw) != SCREEN_W * SCREEN_H * 3:
        fail("%s is not a %dx%d screenshot" % (path, SCREEN_W, SCREEN_H))
    return raw


def pixel(raw, x, y):
    at = (y * SCREEN_W + x) * 3
    return tuple(raw[at:at + 3])


def near(colour, want, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, want))


def check_full_screen(raw, name):
    """The 4:3 picture fills the screen's height, centred, upright, between black bands."""
    left, width = (SCREEN_W - SCREEN_H * 4 // 3) // 2, SCREEN_H * 4 // 3
    for x in (0, left // 2, left - 3, left + width + 2, SCREEN_W - 1):
        for y in (0, SCREEN_H // 2, SCREEN_H - 1):
            if not near(pixel(raw, x, y), (0, 0, 0), 8):
                fail("%s: band pixel %d,%d is %s, not black" % (name, x, y, pixel(raw, x, y)))
    places = {"red": (left + width // 4, SCREEN_H // 4),
              "green": (left + 3 * width // 4, SCREEN_H // 4),
              "blue": (left + width // 4, 3 * SCREEN_H // 4),
              "white": (left + 3 * width // 4, 3 * SCREEN_H // 4)}
    for colour, (x, y) in places.items():
        if not near(pixel(raw, x, y), QUARTERS[colour]):
            fail("%s: %s quarter at %d,%d is %s" % (name, colour, x, y, pixel(raw, x, y)))
    # The picture reaches its rectangle's edges: 4:3 over the full height, undistorted.
    for x, y, colour in ((left + 3, 3, "red"), (left + width - 4, 3, "green"),
                         (left + 3, SCREEN_H - 4, "blue"),
                         (left + width - 4, SCREEN_H - 4, "white")):
        if not near(pixel(raw, x, y), QUARTERS[colour]):
            fail("%s: corner %d,%d is %s, not %s (the picture does not reach its edges)"
                 % (name, x, y, pixel(raw, x, y), colour))


def covered(raw):
    """How many pixels of the screen are not black."""
    return sum(1 for i in range(0, len(raw), 3 * 7)
               if raw[i] > 8 or raw[i + 1] > 8 or raw[i + 2] > 8) * 7


def run_client(tolvik, home, display, script_lines, events, shots, extra=(), env_extra=None):
    """Runs the client with a script; takes the X screenshots at the given times."""
    script = os.path.join(home, "run.script")
    with open(script, "w") as out:
        out.write("\n".join(script_lines) + "\n")
    end = max(float(line.split()[0]) for line in script_lines) + 1.5
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    env.update(env_extra or {})
    start = time.monotonic()
    proc = subprocess.Popen([tolvik, "--home", home, "--script", script, "--events", events,
                             "--run-for", str(end)] + list(extra),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    taken = {}
    for at, path in sorted(shots):
        time.sleep(max(0.0, start + at - time.monotonic()))
        taken[path] = screenshot(display, path)
    if proc.wait(timeout=end + 30) != 0:
        fail("the client exited with %d" % proc.returncode)
    return taken, [json.loads(line) for line in open(events)]


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    tolvik, device, work = sys.argv[1:4]
    for tool in ("Xvfb", "import", "convert", "ffmpeg"):
        if not shutil.which(tool):
            fail(tool + " is not installed")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    clip = os.path.join(work, "quarters.h264")
    colours = ["c=%s:s=320x240:r=25" % c for c in ("red", "lime", "blue", "white")]
    inputs = sum((["-f", "lavfi", "-i", "color=" + c] for c in colours), [])
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"] + inputs +
                   ["-filter_complex", "[0][1]hstack[t];[2][3]hstack[b];[t][b]vstack,format=yuv420p",
                    "-frames:v", "75", "-c:v", "libx264", "-preset", "veryfast", "-bf", "0",
                    "-g", "25", "-f", "h264", clip], check=True)
    xvfb, display = start_xvfb(work)
    try:
        dev = Device(device, ["--source", clip, "--fps", "25"])
    except RuntimeError as error:
        fail(str(error))
    port = dev.port
    try:
        home = os.path.join(work, "skin-home")
        save_device_login(tolvik, home, port, env=offscreen())
        full_png = os.path.join(work, "skin-fullscreen.png")
        back_png = os.path.join(work, "skin-back.png")
        shots, events = run_client(
            tolvik, home, display,
            ["1.0 connect", "3.0 fullscreen on", "6.0 fullscreen off", "7.5 key up 400"],
            os.path.join(work, "skin-events.jsonl"), [(5.0, full_png), (7.0, back_png)],
            extra=["--layout", "skin"] if desktop_layout_offered(tolvik) else [])
        frames = [e for e in events if e["event"] == "frame"]
        if not any(e["fullscreen"] for e in frames):
            fail("no picture was drawn full screen")
        if not frames[-1]["width"] == 640 or frames[-1]["fullscreen"]:
            fail("the last picture is not a windowed 640x480 one: %s" % frames[-1])
        check_full_screen(shots[full_png], "skinned window full screen")
        back = covered(shots[back_png])
        if back > SCREEN_W * SCREEN_H // 2:
            fail("after fullscreen off the window still covers %d pixels" % back)
        time.sleep(0.5)
        codes = [int(c) for c in re.findall(r"ptz channel=\d+ code=(\d+)", "".join(dev.lines))]
        if len(codes) < 2 or codes[0] == 0 or codes[-1] != 0:
            fail("the held arrow key sent %s, not a code and then 0" % codes)
        print("skinned window: full screen 1440x1080 centred and upright, back, PTZ codes %s"
              % codes)
        # A high-density screen: Qt's pixels are two device pixels, the
        # picture still fills the screen's device pixels.
        dense_png = os.path.join(work, "dense-fullscreen.png")
        shots, events = run_client(
            tolvik, home, display, ["1.0 connect", "3.0 fullscreen on", "6.0 quit"],
            os.path.join(work, "dense-events.jsonl"), [(5.0, dense_png)],
            extra=["--layout", "skin"] if desktop_layout_offered(tolvik) else [],
            env_extra={"QT_SCALE_FACTOR": "2"})
        check_full_screen(shots[dense_png], "full screen at device pixel ratio 2")
        print("device pixel ratio 2: full screen 1440x1080 centred and upright")
        if desktop_layout_offered(tolvik):
            origin = check_desktop_layout(tolvik, display, work, port)
            check_desktop_wall(tolvik, device, display, work, origin)
    finally:
        with open(os.path.join(work, "device.log"), "w") as log:
            log.write(dev.stop())
        xvfb.terminate()
        xvfb.wait(timeout=10)
    if desktop_layout_offered(tolvik):
        # The desktop application driven by a real pointer and keys, on two
        # monitors, in both languages (its own X server).
        run = subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__),
                                                           "desktop_input_e2e.py"),
                              tolvik, device, os.path.join(work, "desktop-input")],
                             capture_output=True, text=True, timeout=900)
        print(run.stdout.strip())
        if run.returncode != 0:
            fail("the desktop application with real input: " + run.stderr[-2000:])
    print("PASS")


def offscreen():
    """The environment of a client run that needs no screen."""
    return dict(os.environ, QT_QPA_PLATFORM="offscreen")


def desktop_layout_offered(tolvik):
    text = subprocess.run([tolvik, "--help"], capture_output=True, text=True).stdout
    return "--layout" in text


def red_corner(raw):
    """The top-left corner of the red quarter on the screen, or None."""
    found = next(((px, py) for py in range(0, SCREEN_H, 4) for px in range(0, SCREEN_W, 4)
                  if near(pixel(raw, px, py), QUARTERS["red"], 30)), None)
    if not found:
        return None
    x, y = found
    while x > 0 and near(pixel(raw, x - 1, y), QUARTERS["red"], 30):
        x -= 1
    while y > 0 and near(pixel(raw, x, y - 1), QUARTERS["red"], 30):
        y -= 1
    return x, y


def check_picture_at(raw, origin, rect, name):
    """The quarters clip fills `rect` (window coordinates) of the window at
    `origin`, with black beside it where the video area is wider."""
    x, y, w, h = rect[0] + origin[0], rect[1] + origin[1], rect[2], rect[3]
    places = {"red": (x + w // 4, y + h // 4), "green": (x + 3 * w // 4, y + h // 4),
              "blue": (x + w // 4, y + 3 * h // 4), "white": (x + 3 * w // 4, y + 3 * h // 4)}
    corners = {"red": (x + 2, y + 2), "green": (x + w - 3, y + 2),
               "blue": (x + 2, y + h - 3), "white": (x + w - 3, y + h - 3)}
    for colour in QUARTERS:
        for where in (places[colour], corners[colour]):
            if not near(pixel(raw, *where), QUARTERS[colour]):
                fail("%s: %s at %s is %s (picture rectangle %s, window at %s)"
                     % (name, colour, where, pixel(raw, *where), rect, origin))


def check_desktop_layout(tolvik, display, work, port):
    home = os.path.join(work, "desktop-home")
    save_device_login(tolvik, home, port, env=offscreen())
    window_png = os.path.join(work, "desktop-window.png")
    full_png = os.path.join(work, "desktop-fullscreen.png")
    back_png = os.path.join(work, "desktop-back.png")
    resized_png = os.path.join(work, "desktop-resized.png")
    shots, events = run_client(
        tolvik, home, display,
        ["1.0 connect", "4.0 fullscreen on", "7.0 fullscreen off", "8.0 resize 900 560"],
        os.path.join(work, "desktop-events.jsonl"),
        [(3.5, window_png), (6.0, full_png), (8.0, back_png), (9.5, resized_png)],
        extra=["--layout", "classic"])
    windowed = [e for e in events if e["event"] == "frame" and not e["fullscreen"] and "rect" in e]
    if not windowed:
        fail("the desktop layout drew no picture with its rectangle")
    x, y, w, h = windowed[0]["rect"]
    if abs(w * 3 - h * 4) > 4 or w < 640:
        fail("the desktop layout's picture %s is not 4:3 at real resolution" % windowed[0]["rect"])
    # Steady playback repaints the picture's rectangle only (not the bars or
    # the bands), from the third picture until full screen is asked for.
    fulls = [e["t"] for e in events if e["event"] == "action" and e["name"] == "fullscreen"]
    steady = [e for e in events if e["event"] == "paint" and len(windowed) > 2
              and windowed[2]["t"] <= e["t"] < (fulls[0] if fulls else float("inf"))]
    if not steady:
        fail("no repaint in the desktop layout's steady playback")
    outside = [e["rect"] for e in steady
               if e["rect"][0] < x or e["rect"][1] < y or e["rect"][0] + e["rect"][2] > x + w
               or e["rect"][1] + e["rect"][3] > y + h]
    # A window that falls behind at start may paint the first picture's band
    # together with a later picture, once or twice; steadily it must not.
    if len(outside) > 2:
        fail("the desktop layout repainted %d of %d times outside the picture %s, first %s"
             % (len(outside), len(steady), [x, y, w, h], outside[0]))
    # The window's place on the screen, from where its picture's red quarter is.
    corner = red_corner(shots[window_png])
    if not corner:
        fail("no video on the screen in the desktop layout")
    origin = (corner[0] - x, corner[1] - y)
    check_picture_at(shots[window_png], origin, windowed[0]["rect"], "desktop layout")
    check_full_screen(shots[full_png], "desktop layout full screen")
    # Resized, the picture follows the new video area at its aspect ratio.
    resize_at = next(e["t"] for e in events if e["event"] == "action" and e["name"] == "resize")
    after = [e for e in windowed if e["t"] > resize_at + 300]
    if not after:
        fail("no picture after the resize")
    rx, ry, rw, rh = after[-1]["rect"]
    if abs(rw * 3 - rh * 4) > 4 or rx + rw > 900 or ry + rh > 560 or not (rw >= 880 or rh >= 440):
        fail("after resizing to 900x560 the picture is at %s" % after[-1]["rect"])
    check_picture_at(shots[resized_png], origin, after[-1]["rect"], "resized desktop window")
    print("desktop layout: picture %s, %d repaints inside it, full screen 1440x1080 centred and"
          " upright, back, resized to 900x560: picture %s"
          % ([x, y, w, h], len(steady), after[-1]["rect"]))
    return origin


def check_desktop_wall(tolvik, device, display, work, origin):
    """The 4-camera wall in the desktop layout: each tile shows its own
    camera's pattern, built at real size with the stream's aspect ratio kept,
    centred in its tile between black bands."""
    try:
        dev = Device(device)
    except RuntimeError as error:
        fail(str(error))
    try:
        home = os.path.join(work, "wall-home")
        save_device_login(tolvik, home, dev.port, env=offscreen())
        wall_png = os.path.join(work, "desktop-wall.png")
        shots, events = run_client(tolvik, home, display, ["0.5 wall 4", "5.5 quit"],
                                   os.path.join(work, "wall-events.jsonl"), [(5.0, wall_png)],
                                   extra=["--layout", "classic"])
    finally:
        dev.stop()
    rects, sizes = {}, {}
    for e in events:
        if e["event"] == "frame" and "tile" in e:
            rects[e["tile"]] = e["rect"]
            sizes[e["tile"]] = (e["width"], e["height"])
    if sorted(rects) != [1, 2, 3, 4]:
        fail("pictures from tiles %s, not 1 to 4" % sorted(rects))
    # Each tile's rectangle is its picture's: the stream's aspect ratio (to a
    # pixel's rounding), of one size, at the places of a 2 x 2 grid.
    x, y, w, h = rects[1]
    for tile in (1, 2, 3, 4):
        rw, rh = rects[tile][2], rects[tile][3]
        sw, sh = sizes[tile]
        if abs(rw * sh - rh * sw) > max(sw, sh):
            fail("tile %d's picture %s does not keep the stream's %dx%d aspect"
                 % (tile, rects[tile], sw, sh))
    if h < 280 or any(abs(rects[t][2] - w) > 1 or abs(rects[t][3] - h) > 1 for t in (2, 3, 4)):
        fail("tile pictures %s are not of one real size" % rects)
    tile_w, tile_h = rects[2][0] - x, rects[3][1] - y
    if abs(rects[4][0] - rects[3][0] - tile_w) > 1 or abs(rects[4][1] - rects[2][1] - tile_h) > 1:
        fail("tile pictures %s are not placed on a 2 x 2 grid" % rects)
    # The picture spans its tile one way and is centred the other way.
    band_x, band_y = (tile_w - w) // 2, (tile_h - h) // 2
    if min(band_x, band_y) > 1:
        fail("tile pictures %s touch no edge of their %dx%d tiles" % (rects, tile_w, tile_h))
    raw = shots[wall_png]

    def brightness(px, py):
        r, g, b = pixel(raw, origin[0] + px, origin[1] + py)
        return (77 * r + 150 * g + 29 * b) >> 8
    # The bands beside (or above and below) each picture are black, away from
    # the separating lines and the channel name at the bottom left.
    for tile in (1, 2, 3, 4):
        rx, ry, rw, rh = rects[tile]
        if band_x > 8:
            spots = [(rx - band_x // 2, ry + rh // 3), (rx + rw + band_x // 2, ry + rh // 3)]
        elif band_y > 8:
            spots = [(rx + rw // 2, ry - band_y // 2), (rx + rw // 2, ry + rh + band_y // 2)]
        else:
            spots = []
        for sx, sy in spots:
            if brightness(sx, sy) > 24:
                fail("tile %d's band at %s is not black: %s"
                     % (tile, (sx, sy), pixel(raw, origin[0] + sx, origin[1] + sy)))
    codes = [read_channel_code(brightness, *rects[tile]) for tile in (1, 2, 3, 4)]
    if codes != [0, 1, 2, 3]:
        fail("the desktop wall's tiles show cameras %s, not 0 to 3" % codes)
    print("desktop wall: %dx%d pictures of %dx%d streams in %dx%d tiles show cameras %s"
          % (w, h, sizes[1][0], sizes[1][1], tile_w, tile_h, codes))


if __name__ == "__main__":
    main()
