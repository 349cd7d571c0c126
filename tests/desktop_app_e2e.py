#!/usr/bin/env python3
"""The desktop application end to end against the device simulator: a device
login and an RTSP camera in a 1+5 layout (three cameras of two logins).

Usage: desktop_app_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [CASE...]
       desktop_app_e2e.py --list

Cases:
  layout-back  the layout saved as "Front" comes back at the next start with
               the same cameras playing in the same tiles; enlarging a tile
               and full screen show it larger, and both return.
  keep-streams 20 window sizes, a tile enlarged and back, the camera dialog,
               preferences and About opened and cancelled, a language switch
               and full screen on and off: the simulator sees no new
               connection and no shown tile goes 200 ms without a picture
               (on a machine too busy for that when nothing happens, twice
               the longest gap of the 2 s before).
  outage       the simulator stops for 3 s: every tile says "No video since"
               and plays again within the pending back-off step plus 2 s.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Simulator, clean_exit, fresh_home, outage, pending_step,  # noqa: E402
                         read_events, run_cases, save_login)

CASES = {"layout-back": {"slow": True}, "keep-streams": {"slow": True}, "outage": {"slow": True}}
TILES = [1, 2, 3]
# Tile 1 and 2: cameras 1 and 2 of the device (saved last: row 1); tile 3:
# the RTSP camera (row 2).
ASSIGN = ["layout 1+5", "assign 1 1 1", "assign 2 1 2", "assign 3 2"]
# What one connection of each kind prints at the simulator.
DEVICE_LOGIN, RTSP_OPEN = "login user=", "rtsp-open "


def save_logins(tolvik, home, sim):
    """The RTSP camera, then the device (newest first: the device is row 1)."""
    errors = []
    for login in (["rtsp://127.0.0.1:%d/ch1" % sim.rtsp, str(sim.rtsp), "admin", "admin"],
                  ["127.0.0.1", str(sim.port), "admin", "admin"]):
        if save_login(tolvik, home, login, timeout=30) != 0:
            errors.append("--save-login %s failed" % login[0])
    return errors


def run_client(tolvik, home, work, name, timed, run_for, scale):
    """Runs the desktop application headless with the `timed` actions
    ((seconds, action), scaled); its events, or errors."""
    script = os.path.join(work, name + ".script")
    with open(script, "w") as f:
        f.write("".join("%.2f %s\n" % (at * scale, action) for at, action in timed))
    events_path = os.path.join(work, name + ".jsonl")
    run = subprocess.run([tolvik, "--home", home, "--headless", "--layout", "desktop",
                          "--script", script, "--events", events_path,
                          "--run-for", "%.2f" % (run_for * scale)],
                         timeout=120 * scale, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        return None, ["client exited with %d:\n%s" % (run.returncode, run.stdout[-2000:])]
    events, errors = read_events(events_path)
    errors += [e["message"] for e in events if e["event"] == "script-error"]
    return events, errors + clean_exit(events)


def frames(events, tile, since=0, until=float("inf")):
    return [e for e in events if e["event"] == "frame" and e.get("window") == 1
            and e.get("tile") == tile and since <= e["t"] < until]


def action_times(events, name, *args):
    return [e["t"] for e in events if e["event"] == "action" and e["name"] == name
            and (not args or list(e.get("args", []))[:len(args)] == list(args))]


def area(frame):
    return frame["rect"][2] * frame["rect"][3]


def playing_tiles(events, since=0, until=float("inf"), least=10):
    """Errors for tiles 1-3 showing fewer than `least` pictures in the time."""
    return ["tile %d showed %d pictures" % (tile, len(frames(events, tile, since, until)))
            for tile in TILES if len(frames(events, tile, since, until)) < least]


def layout_back_case(tolvik, device, work, home, scale):
    sim = Simulator(device, onvif=False)
    try:
        errors = save_logins(tolvik, home, sim)
        if errors:
            return errors
        first, errors = run_client(tolvik, home, work, "first",
                                   [(0.3 + 0.05 * i, a) for i, a in enumerate(ASSIGN)] +
                                   [(1.0, "layout save Front")], 8.0, scale)
        if errors:
            return errors
        # Each run opens the layout's streams: two cameras of the device, one RTSP camera.
        connections = [(sim.count(DEVICE_LOGIN), sim.count(RTSP_OPEN))]
        errors += playing_tiles(first, since=1000 * scale)
        layouts = open(os.path.join(home, "layouts.xml"), encoding="utf-8").read()
        if 'name="Front"' not in layouts:
            errors.append("layouts.xml keeps no layout Front:\n" + layouts)
        # The second start: no layout action, then enlarge and full screen.
        second, more = run_client(tolvik, home, work, "second",
                                  [(3.0, "enlarge 2"), (4.5, "enlarge 2"),
                                   (6.0, "fullscreen on"), (7.5, "fullscreen off")], 9.0, scale)
        errors += more
        if more:
            return errors
        connections.append((sim.count(DEVICE_LOGIN), sim.count(RTSP_OPEN)))
    finally:
        sim.stop()
    if connections != [(2, 1), (4, 2)]:
        errors.append("device logins and RTSP sessions after each run: %s, not [(2, 1), (4, 2)]"
                      % connections)
    enlarge_on, enlarge_off = action_times(second, "enlarge")
    full_on, full_off = action_times(second, "fullscreen")
    errors += playing_tiles(second, until=enlarge_on)
    # Same cameras in the same tiles: the device's pictures at its size, the
    # RTSP camera's at its own, and the large tile larger than the small.
    def sizes(events, until):
        return {t: {(f["width"], f["height"]) for f in frames(events, t, 1000 * scale, until)}
                for t in TILES}
    if sizes(first, float("inf")) != sizes(second, enlarge_on):
        errors.append("the tiles' picture sizes differ after the restart: %s then %s"
                      % (sizes(first, float("inf")), sizes(second, enlarge_on)))
    before = frames(second, 2, 0, enlarge_on)
    enlarged = frames(second, 2, enlarge_on + 300 * scale, enlarge_off)
    back = frames(second, 2, enlarge_off + 300 * scale, full_on)
    full = frames(second, 2, full_on + 500 * scale, full_off)
    after = frames(second, 2, full_off + 500 * scale)
    if not (before and enlarged and back and full and after):
        return errors + ["tile 2 drew no picture in a step: %s" % [
            len(x) for x in (before, enlarged, back, full, after)]]
    if area(frames(second, 1, 0, enlarge_on)[-1]) <= area(before[-1]):
        errors.append("the large tile is not larger than tile 2")
    if area(enlarged[-1]) <= 4 * area(before[-1]):
        errors.append("enlarged tile 2 is %s, before %s" % (enlarged[-1]["rect"], before[-1]["rect"]))
    if back[-1]["rect"] != before[-1]["rect"]:
        errors.append("tile 2 came back at %s, was %s" % (back[-1]["rect"], before[-1]["rect"]))
    if area(full[-1]) <= area(before[-1]):
        errors.append("tile 2 in full screen is %s, before %s" % (full[-1]["rect"], before[-1]["rect"]))
    if after[-1]["rect"] != before[-1]["rect"]:
        errors.append("tile 2 after full screen is %s, was %s" % (after[-1]["rect"], before[-1]["rect"]))
    others = [f for t in (1, 3) for f in frames(second, t, enlarge_on + 300 * scale, enlarge_off)]
    if others:
        errors.append("%d pictures of hidden tiles were shown while tile 2 was enlarged"
                      % len(others))
    if not errors:
        print("ok: Front back with sizes %s; tile 2 %s, enlarged %s, full screen %s"
              % (sizes(second, enlarge_on), before[-1]["rect"], enlarged[-1]["rect"],
                 full[-1]["rect"]))
    return errors


def longest_gap(times, skip=()):
    """The longest time between pictures, leaving out gaps that overlap one
    of the `skip` intervals (the tile was hidden)."""
    gaps = [b - a for a, b in zip(times, times[1:])
            if not any(a < end and b > start for start, end in skip)]
    return max(gaps, default=float("inf"))


def keep_streams_case(tolvik, device, work, home, scale):
    sim = Simulator(device, onvif=False)
    try:
        errors = save_logins(tolvik, home, sim)
        if errors:
            return errors
        timed = [(0.3 + 0.05 * i, a) for i, a in enumerate(ASSIGN)]
        at = 4.0
        for i in range(20):
            timed.append((at, "resize %d %d" % (900 + 25 * i, 600 + 15 * (i % 7))))
            at += 0.4
        timed.append((at, "resize 1280 800"))
        steps = ["enlarge 1", "enlarge 1", "dialog camera", "dialog cancel",
                 "dialog preferences", "dialog cancel", "dialog about", "dialog cancel",
                 "language zh", "language en", "fullscreen on", "fullscreen off"]
        for step in steps:
            at += 0.8
            timed.append((at, step))
        events, errors = run_client(tolvik, home, work, "run", timed, at + 2.0, scale)
        # Connections are counted once the client has ended.
        logins, opens = sim.count(DEVICE_LOGIN), sim.count(RTSP_OPEN)
    finally:
        sim.stop()
    if errors:
        return errors
    if len(action_times(events, "resize")) != 21 or len(action_times(events, "dialog")) != 6:
        return ["not every action ran: %s" % [e["name"] for e in events if e["event"] == "action"]]
    if (logins, opens) != (2, 1):
        errors.append("the simulator saw %d device logins and %d RTSP sessions, not 2 and 1"
                      % (logins, opens))
    since = action_times(events, "resize")[0] - 500 * scale
    until = action_times(events, "fullscreen")[-1] + 1000 * scale
    on, off = action_times(events, "enlarge")
    hidden = [(on, off)]
    gaps = {}
    for tile in TILES:
        times = [f["t"] for f in frames(events, tile, since, until)]
        gaps[tile] = longest_gap(times, hidden if tile != 1 else ())
        # The same tile's longest gap in the quiet 2 s before: a machine so
        # busy that it leaves gaps of over 120 ms with nothing happening gets
        # twice that as the bound, and the run says so.
        before = longest_gap([f["t"] for f in frames(events, tile, since - 2000 * scale, since)])
        bound = 200 * scale if before <= 120 * scale else max(200 * scale, 2 * before)
        if bound > 200 * scale:
            print("note: tile %d went %d ms without a picture while nothing happened; "
                  "allowed %d" % (tile, before, bound))
        if len(times) < 10 or times[0] > since + 200 * scale or times[-1] < until - 200 * scale:
            errors.append("tile %d showed %d pictures through the steps" % (tile, len(times)))
        elif gaps[tile] > bound:
            errors.append("tile %d went %d ms without a picture (%d ms at most in the 2 s before)"
                          % (tile, gaps[tile], before))
    changed = [(e["tile"], e["text"]) for e in events if e["event"] == "status"
               and since <= e["t"] < until]
    if changed:
        errors.append("tiles changed their state during the steps: %s" % changed)
    if not errors:
        print("ok: %d device logins, %d RTSP sessions; longest gaps %s ms"
              % (logins, opens, {k: int(v) for k, v in gaps.items()}))
    return errors


def outage_case(tolvik, device, work, home, scale):
    sim = Simulator(device, onvif=False)
    try:
        errors = save_logins(tolvik, home, sim)
        if errors:
            return errors
        chaos, times = outage(sim, 6 * scale, 3)
        events, errors = run_client(tolvik, home, work, "run",
                                    [(0.3 + 0.05 * i, a) for i, a in enumerate(ASSIGN)],
                                    24.0, scale)
        chaos.join()
    finally:
        sim.stop()
    if errors:
        return errors
    if len(times) != 2:
        return ["the outage did not end: %s" % times]
    stopped, restarted = times
    bound = (pending_step((restarted - stopped) / 1000.0) + 2) * 1000 * scale
    resumed = {}
    for tile in TILES:
        if len(frames(events, tile, 0, stopped)) < 10:
            errors.append("tile %d drew too few pictures before the outage" % tile)
            continue
        after = frames(events, tile, restarted)
        if not after:
            errors.append("tile %d never came back" % tile)
            continue
        resumed[tile] = int(after[0]["t"] - restarted)
        if resumed[tile] > bound:
            errors.append("tile %d came back %d ms after the restart, allowed %d"
                          % (tile, resumed[tile], bound))
        said = [e["text"] for e in events if e["event"] == "status" and e.get("tile") == tile
                and e.get("window") == 1 and stopped <= e["t"] < after[0]["t"]]
        if not any(re.fullmatch(r"No video since \d\d:\d\d:\d\d", text) for text in said):
            errors.append("tile %d showed no stale mark in the outage: %s" % (tile, said))
        # Once it plays again the tile says nothing more.
        last = [e["text"] for e in events if e["event"] == "status" and e.get("tile") == tile]
        if last and last[-1]:
            errors.append("tile %d still says %r at the end" % (tile, last[-1]))
    if not errors:
        print("ok: pictures back %s ms after the restart (allowed %d)" % (resumed, bound))
    return errors


def run_case(name, case, tolvik, device, work, scale):
    work = os.path.join(work, name)
    home = fresh_home(work)
    return {"layout-back": layout_back_case, "keep-streams": keep_streams_case,
            "outage": outage_case}[name](tolvik, device, work, home, scale)


if __name__ == "__main__":
    sys.exit(run_cases(CASES, run_case))
