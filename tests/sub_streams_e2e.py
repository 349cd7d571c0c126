#!/usr/bin/env python3
"""An ONVIF camera's sub and main streams in the desktop application against
the simulator, whose streams run as a camera's encoder does (a new client
waits for the next key frame, 4 s apart, unless it asks for a
synchronisation point).

Usage: sub_streams_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [CASE...]
       sub_streams_e2e.py --list

Cases:
  enlarge  a 16-tile layout plays the camera's sub-stream; enlarging the tile
           switches to the main stream and back, twice: the tile's frame
           events go from the sub-stream's last picture straight to the main
           stream's first (and back) with no gap longer than 1.5 frame
           intervals plus the machine's own jitter; the simulator never plays
           two main streams of the camera at once, and the camera is asked
           for its profiles once.
  fixed    the tile menu's stream choice through its script action: a small
           tile fixed to main plays the main stream, fixed to sub keeps the
           sub-stream when enlarged, automatic then plays main again; each
           change without a gap.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Simulator, clean_exit, fresh_home, read_events,  # noqa: E402
                         run_cases, save_login)
from desktop_app_e2e import action_times, frames, run_client  # noqa: E402

CASES = {"enlarge": {"slow": True}, "fixed": {"slow": True}}
SIMULATOR = ["--size", "704x576", "--sub-size", "352x288", "--rtsp-running",
             "--key-interval", "100"]


def switches(tile_frames):
    """(time, from, to, gap in ms) of each change of stream in the frames."""
    out = []
    for a, b in zip(tile_frames, tile_frames[1:]):
        if a.get("stream") != b.get("stream"):
            out.append((b["t"], a.get("stream"), b.get("stream"), b["t"] - a["t"]))
    return out


def enlarge_case(tolvik, device, work, home, scale):
    sim = Simulator(device, SIMULATOR, rtsp=True, onvif=True)
    try:
        if save_login(tolvik, home, ["onvif://127.0.0.1", str(sim.onvif), "admin", "admin"],
                      timeout=30) != 0:
            return ["--save-login of the ONVIF camera failed"]
        timed = [(0.0, "layout 16"), (0.1, "assign 1 1"), (4.0, "enlarge 1"),
                 (7.0, "enlarge 1"), (10.0, "enlarge 1"), (13.0, "enlarge 1")]
        events, errors = run_client(tolvik, home, work, "enlarge", timed, 16.0, scale)
    finally:
        sim.stop()
    if errors:
        return errors
    shown = frames(events, 1)
    on = action_times(events, "enlarge")
    if len(on) != 4 or not shown:
        return ["%d enlarge actions, %d frames of tile 1" % (len(on), len(shown))]
    if shown[0].get("stream") != "sub" or [f for f in shown if f["t"] < on[0] and
                                           f.get("stream") != "sub"]:
        errors.append("the tile of 16 did not play the sub-stream alone before enlarging")
    changes = switches(shown)
    expected = [("sub", "main"), ("main", "sub")] * 2
    if [(c[1], c[2]) for c in changes] != expected:
        errors.append("stream changes %s, expected %s" % (changes, expected))
    # The frame interval at 25 pictures a second is 40 ms; the longest gap
    # around each switch is compared with the tile's longest gap while it
    # played one stream alone (the machine's own jitter).
    steady = [b["t"] - a["t"] for a, b in zip(shown, shown[1:]) if a["t"] > 1000
              and a.get("stream") == b.get("stream")]
    worst_steady = max(steady) if steady else 0
    if worst_steady > 1000 * scale:
        errors.append("tile 1 went %d ms without a picture while playing one stream"
                      % worst_steady)
    for t, a, b, gap in changes:
        if gap > max(1.5 * 40, worst_steady) * scale + 20:
            errors.append("%s -> %s at %d ms: %d ms without a picture (steady worst %d ms)"
                          % (a, b, t, gap, worst_steady))
    after = [c[0] - o for c, o in zip(changes, on)]
    lines = sim.output() if hasattr(sim, "output") else "".join(sim.lines)
    playing = 0
    for line in lines.splitlines():
        if line.startswith("rtsp-open path=/ch1") and not line.startswith("rtsp-open path=/ch1/"):
            playing += 1
        elif line.startswith("rtsp-closed path=/ch1") and "/sub" not in line:
            playing -= 1
        if playing > 1:
            errors.append("two main streams of the camera at once")
            break
    profiles = sum(1 for l in lines.splitlines() if l.startswith("onvif op=GetProfiles"))
    if profiles != 1:
        errors.append("the camera was asked for its profiles %d times" % profiles)
    if not errors:
        print("ok: switches %s; first picture of the other stream %s ms after the action; "
              "steady worst gap %d ms" % ([(a, b, gap) for _, a, b, gap in changes], after,
                                          worst_steady))
    return errors


def fixed_case(tolvik, device, work, home, scale):
    sim = Simulator(device, SIMULATOR, rtsp=True, onvif=True)
    try:
        if save_login(tolvik, home, ["onvif://127.0.0.1", str(sim.onvif), "admin", "admin"],
                      timeout=30) != 0:
            return ["--save-login of the ONVIF camera failed"]
        timed = [(0.0, "layout 16"), (0.1, "assign 1 1"), (3.0, "stream 1 main"),
                 (6.0, "stream 1 sub"), (7.0, "enlarge 1"), (9.0, "stream 1 auto")]
        events, errors = run_client(tolvik, home, work, "fixed", timed, 12.0, scale)
    finally:
        sim.stop()
    if errors:
        return errors
    shown = frames(events, 1)
    changes = switches(shown)
    expected = [("sub", "main"), ("main", "sub"), ("sub", "main")]
    if [(c[1], c[2]) for c in changes] != expected:
        errors.append("stream changes %s, expected %s" % (changes, expected))
    enlarged = action_times(events, "enlarge")
    if enlarged and [f for f in shown if enlarged[0] < f["t"] < changes[-1][0]
                     and f.get("stream") != "sub"]:
        errors.append("the tile fixed to sub played main when enlarged")
    for t, a, b, gap in changes:
        if gap > 1000 * scale:
            errors.append("%s -> %s at %d ms: %d ms without a picture" % (a, b, t, gap))
    if not errors:
        print("ok: switches %s" % [(a, b, gap) for _, a, b, gap in changes])
    return errors


def run_case(name, case, tolvik, device, work, scale):
    work = os.path.join(work, name)
    home = fresh_home(work)
    if name == "fixed":
        return fixed_case(tolvik, device, work, home, scale)
    return enlarge_case(tolvik, device, work, home, scale)


if __name__ == "__main__":
    sys.exit(run_cases(CASES, run_case))
