#!/usr/bin/env python3
"""A four-tile wall in the desktop layout against the device simulator: its
streams live apart from the window.

Usage: wall_streams_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [CASE...]
       wall_streams_e2e.py --list

Cases:
  resize  the window is resized 20 times while the wall plays: the simulator
          sees no new login, and no tile goes more than 200 ms without a
          picture.
  outage  the simulator stops for 3 s and comes back on the same port: every
          tile shows its last picture dimmed with its time in between, and
          its pictures come back within the back-off step plus 2 s.
  saved-outage, saved-minute-outage
          the same for 3 s and for 60 s in the skinned window's saved-cameras
          wall of four logins of every kind (a device, two RTSP cameras, an
          ONVIF camera).
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Simulator, clean_exit, fresh_home, outage, pending_step,  # noqa: E402
                         read_events, run_cases, save_device_login, save_login)

CASES = {"resize": {"slow": True}, "outage": {"slow": True, "seconds": 3},
         "saved-outage": {"slow": True, "seconds": 3, "saved": True},
         "saved-minute-outage": {"slow": True, "seconds": 60, "saved": True}}
TILES = [1, 2, 3, 4]


def run_client(tolvik, home, work, lines, run_for, scale, layout="classic"):
    """Runs the client headless in `layout` with the scripted `lines`; the events."""
    script = os.path.join(work, "run.script")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    events_path = os.path.join(work, "events.jsonl")
    run = subprocess.run([tolvik, "--home", home, "--headless", "--layout", layout,
                          "--script", script, "--events", events_path,
                          "--run-for", "%.2f" % (run_for * scale)],
                         timeout=60 + 2 * run_for * scale, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        return None, ["client exited with %d:\n%s" % (run.returncode, run.stdout)]
    return read_events(events_path)


def tile_frames(events, tile, since=0, until=float("inf")):
    return [e["t"] for e in events
            if e["event"] == "frame" and e.get("tile") == tile and since <= e["t"] < until]


def longest_gap(times):
    return max((b - a for a, b in zip(times, times[1:])), default=float("inf"))


def resize_case(tolvik, device_path, work, home, scale):
    t = lambda seconds: "%.2f" % (seconds * scale)
    sim = Simulator(device_path, rtsp=False, onvif=False)
    try:
        save_device_login(tolvik, home, str(sim.port))
        lines = [t(0.3) + " wall 4"]
        # Twenty sizes, one every 0.4 s once the tiles play: each lasts long
        # enough for the wall to follow it (it waits for a size to settle).
        sizes = [(700 + 20 * i, 500 + 10 * (i % 7)) for i in range(20)]
        for i, (width, height) in enumerate(sizes):
            lines.append(t(4.0 + 0.4 * i) + " resize %d %d" % (width, height))
        events, errors = run_client(tolvik, home, work, lines, 14.0, scale)
    finally:
        sim.stop()
    if errors:
        return errors
    resizes = [e["t"] for e in events if e["event"] == "action" and e["name"] == "resize"]
    if len(resizes) != 20:
        return ["%d of 20 resizes ran" % len(resizes)]
    logins = sim.count("login user=")
    if logins != 4:
        errors.append("the simulator saw %d logins, not the wall's 4" % logins)
    # From before the first resize to a second after the last one settled.
    since, until = resizes[0] - 500 * scale, resizes[-1] + 1000 * scale
    gaps = {}
    for tile in TILES:
        times = tile_frames(events, tile, since, until)
        gaps[tile] = longest_gap(times)
        # The same tile's longest gap in the 2 s before, for comparison: a
        # machine too busy to keep 25 pictures a second shows it there too.
        before = longest_gap(tile_frames(events, tile, since - 2000 * scale, since))
        if len(times) < 10 or times[0] > since + 200 * scale or times[-1] < until - 200 * scale:
            errors.append("tile %d drew %d pictures while resized" % (tile, len(times)))
        elif gaps[tile] > 200 * scale:
            errors.append("tile %d went %d ms without a picture while resized (%d ms at most "
                          "in the 2 s before)" % (tile, gaps[tile], before))
    statuses = [e for e in events if e["event"] == "status" and "tile" in e
                and since <= e["t"] < until]
    if statuses:
        errors.append("tiles changed their status while resized: %s"
                      % [(e["tile"], e["text"]) for e in statuses])
    errors += clean_exit(events)
    if not errors:
        print("ok: 20 resizes, %d logins, longest gaps %s ms" % (logins, gaps))
    return errors


def save_every_kind(tolvik, home, sim):
    """Four saved logins, one tile each on the saved-cameras wall."""
    for login in (["127.0.0.1", str(sim.port), "admin", "admin"],
                  ["rtsp://127.0.0.1:%d/ch1" % sim.rtsp, str(sim.rtsp), "admin", "admin"],
                  ["rtsp://127.0.0.1:%d/ch2" % sim.rtsp, str(sim.rtsp), "admin", "admin"],
                  ["onvif://127.0.0.1", str(sim.onvif), "admin", "admin"]):
        if save_login(tolvik, home, login) != 0:
            return ["--save-login %s failed" % login]
    return []


def outage_case(case, tolvik, device_path, work, home, scale):
    t = lambda seconds: "%.2f" % (seconds * scale)
    saved = case.get("saved", False)
    sim = Simulator(device_path, rtsp=saved, onvif=saved)
    seconds = case["seconds"]
    # The step under way when the simulator is back, counted from the loss.
    step = pending_step(seconds + 1)
    chaos = None
    try:
        errors = save_every_kind(tolvik, home, sim) if saved else []
        if not saved:
            save_device_login(tolvik, home, str(sim.port))
        if errors:
            return errors
        # Once the tiles play, the simulator goes for a while.
        chaos, times = outage(sim, 6 * scale, seconds)
        run_for = 6 + seconds + step + 2 + 4
        events, errors = run_client(tolvik, home, work, [t(0.3) + (" wall saved" if saved else
                                                                  " wall 4")],
                                    run_for, scale, layout="skin" if saved else "classic")
    finally:
        if chaos:
            chaos.join(timeout=120)
        sim.stop()
    if errors:
        return errors
    if len(times) != 2:
        return ["the outage did not end: %s" % times]
    stopped, restarted = times
    bound = (step + 2) * 1000 * scale
    resumed = {}
    for tile in TILES:
        before = tile_frames(events, tile, 0, stopped)
        after = tile_frames(events, tile, restarted)
        if len(before) < 10:
            errors.append("tile %d drew %d pictures before the outage" % (tile, len(before)))
            continue
        if not after:
            errors.append("tile %d never came back" % tile)
            continue
        resumed[tile] = after[0] - restarted
        if resumed[tile] > bound:
            errors.append("tile %d came back %d ms after the restart, allowed %d"
                          % (tile, resumed[tile], bound))
        marked = [e for e in events if e["event"] == "status" and e.get("tile") == tile
                  and stopped <= e["t"] < after[0]
                  and re.fullmatch(r"No video since \d\d:\d\d:\d\d", e["text"])]
        if not marked:
            errors.append("tile %d showed no stale mark in the outage: %s"
                          % (tile, [e["text"] for e in events if e["event"] == "status"
                                    and e.get("tile") == tile]))
    errors += clean_exit(events)
    if errors:
        errors.append("simulator output:\n" + sim.output()[-2000:])
    else:
        print("ok: pictures back %s ms after a %d s outage"
              % ({k: int(v) for k, v in resumed.items()}, seconds))
    return errors


def run_case(name, case, tolvik, device, work, scale):
    work = os.path.join(work, name)
    home = fresh_home(work)
    if name == "resize":
        return resize_case(tolvik, device, work, home, scale)
    return outage_case(case, tolvik, device, work, home, scale)


if __name__ == "__main__":
    sys.exit(run_cases(CASES, run_case))
