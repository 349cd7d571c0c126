#!/usr/bin/env python3
"""The live view keeps playing and recovers by itself, end to end: the
headless client plays a device, RTSP or ONVIF login of the simulator in the
skinned window, the desktop layout or full screen while the simulator goes
away and comes back on the same ports. Pictures must come again within the
back-off step that was pending when it came back plus 2 s; a gap long
enough shows the last picture marked "No video since" (a `mark` event) until
they do; the window runs every scripted action on time throughout. A device
that stops sending without closing shows the stale status. A wrong password
ends after one login. Opening and cancelling Setting, Ok without a change, a
language switch, full screen on and off, and choosing the playing login again
from History make no new connection and leave no gap in the pictures.

Usage: live_recovery_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [--list] [CASE...]
"""
import os
import subprocess
import sys
import time

from e2e_support import (Simulator, fresh_home, late_shot_and_exit, outage, pending_step,
                         read_events, run_cases, save_login, statuses_in_order)

STALE_S = 5

# What a new connection of each kind prints at the simulator.
CONNECTION_LINE = {"device": "login ", "rtsp": "rtsp-open ", "onvif": "rtsp-open "}


def outage_case(kind, view, seconds=3, slow=True):
    return dict(kind=kind, view=view, outage=seconds, slow=slow)


# kind: device, rtsp or onvif; view: skin, desktop or fullscreen (the skinned
# window's); outage: seconds the simulator is away; stall: its option
# (device); password; keep: the window actions that must leave the stream.
CASES = {}
for _kind in ("device", "rtsp", "onvif"):
    for _view in ("skin", "desktop", "fullscreen"):
        CASES["%s-%s-outage" % (_kind, _view)] = outage_case(_kind, _view)
CASES["device-skin-minute-outage"] = outage_case("device", "skin", 60)
CASES["rtsp-desktop-minute-outage"] = outage_case("rtsp", "desktop", 60)
CASES["onvif-fullscreen-minute-outage"] = outage_case("onvif", "fullscreen", 60)
CASES["device-fullscreen-stall"] = dict(kind="device", view="fullscreen", stall=3, slow=True)
CASES["device-desktop-stall"] = dict(kind="device", view="desktop", stall=3, slow=True)
CASES["device-wrong-password"] = dict(kind="device", view="skin", password="wrong")
CASES["onvif-wrong-password"] = dict(kind="onvif", view="desktop", password="wrong")
CASES["device-skin-windows-keep-stream"] = dict(kind="device", view="skin", keep=True, slow=True)
CASES["device-desktop-windows-keep-stream"] = dict(kind="device", view="desktop", keep=True,
                                                  slow=True)
CASES["rtsp-desktop-windows-keep-stream"] = dict(kind="rtsp", view="desktop", keep=True, slow=True)


def login_args(kind, sim, password):
    if kind == "device":
        return ["127.0.0.1", str(sim.port), "admin", password]
    if kind == "rtsp":
        return ["rtsp://127.0.0.1:%d/ch1" % sim.rtsp, str(sim.rtsp), "admin", password]
    return ["onvif://127.0.0.1", str(sim.onvif), "admin", password]


def ok_action(kind, sim):
    """The scripted Setting, Ok without changing anything."""
    if kind == "device":
        return "login admin admin 127.0.0.1 %d" % sim.port
    if kind == "rtsp":
        return "login rtsp rtsp://127.0.0.1:%d/ch1 admin admin" % sim.rtsp
    return "login onvif 127.0.0.1 %d admin admin" % sim.onvif


def live_frames(events):
    return [e for e in events if e["event"] == "frame" and "tile" not in e]


def check_on_time(events, script, slack_ms, scale):
    """Every scripted action ran within slack_ms of its time (the window was
    never held up), counted from the first action; the script's times are
    written `scale` times longer (sanitizer builds)."""
    actions = [e for e in events if e["event"] == "action"]
    if len(actions) != len(script):
        return ["%d actions ran of %d scripted" % (len(actions), len(script))]
    start = actions[0]["t"] - script[0][0] * 1000 * scale
    late = [(a["name"], round(at * scale, 2), a["t"] - start - at * 1000 * scale)
            for a, (at, _) in zip(actions, script)
            if a["t"] - start - at * 1000 * scale > slack_ms]
    return ["actions late (name, at s, ms late): %s" % late] if late else []


def check_outage(case, events, times, scale):
    errors = []
    frames = live_frames(events)
    if len(times) != 2:
        return ["the simulator did not go away and come back"]
    down, back = times
    before = [f for f in frames if f["t"] < down]
    after = [f for f in frames if f["t"] > back]
    if len(before) < 10:
        errors.append("%d pictures before the outage" % len(before))
    if not after:
        return errors + ["no picture after the simulator came back"]
    bound = (pending_step((back - down) / 1000.0) + 2) * 1000 * scale
    if after[0]["t"] - back > bound:
        errors.append("pictures came %d ms after the simulator did, allowed %d" %
                      (after[0]["t"] - back, bound))
    if len(after) < 10:
        errors.append("%d pictures after the outage" % len(after))
    gap_from, gap_to = before[-1]["t"] if before else down, after[0]["t"]
    marks = [e for e in events if e["event"] == "mark"]
    marked = [m for m in marks if gap_from < m["t"] < gap_to and m["text"]]
    if gap_to - gap_from > (STALE_S + 1.5) * 1000:
        if not marked or not marked[0]["text"].startswith("No video since "):
            errors.append("no 'No video since' mark in a %d ms gap: %s" %
                          (gap_to - gap_from, marks))
        elif marked[0]["t"] - gap_from > (STALE_S + 1.5) * 1000 * scale:
            errors.append("marked %d ms after the last picture" % (marked[0]["t"] - gap_from))
        elif marked[0]["fullscreen"] != (case["view"] == "fullscreen"):
            errors.append("mark in the wrong view: %s" % marked[0])
    elif any(m["t"] < gap_from + STALE_S * 1000 for m in marked):
        errors.append("marked before the pictures were %d s old: %s" % (STALE_S, marked))
    if marks and marks[-1]["text"]:
        errors.append("the mark stayed after pictures came again: %s" % marks[-1])
    if case["view"] == "fullscreen" and not all(f["fullscreen"] for f in after):
        errors.append("pictures after the outage left full screen")
    statuses = [e for e in events if e["event"] == "status"]
    lost = [s for s in statuses if down < s["t"] < gap_to]
    if not lost or all(s["text"] == "Playing" for s in lost):
        errors.append("no status said the stream was lost: %s" %
                      [(s["text"], s["state"]) for s in statuses])
    # The text alone: an RTSP source says Playing as it connects, and a status
    # event is written when the text changes.
    if statuses and statuses[-1]["text"] != "Playing":
        errors.append("the last status is not Playing: %s" % statuses[-1])
    return errors


def check_stall(events, scale):
    errors = []
    statuses = [e for e in events if e["event"] == "status"]
    stale = [s for s in statuses if s["text"].startswith("No video since ") and s["state"] == 1]
    if not stale:
        return ["no stale status: %s" % [(s["text"], s["state"]) for s in statuses]]
    frames = live_frames(events)
    last = [f["t"] for f in frames if f["t"] < stale[0]["t"]]
    if not last:
        return ["stale before any picture"]
    waited = stale[0]["t"] - last[-1]
    if not STALE_S * 1000 <= waited <= (STALE_S + 1.5) * 1000 * scale:
        errors.append("stale %d ms after the last picture" % waited)
    marks = [e for e in events if e["event"] == "mark" and e["text"]]
    if not marks or marks[0]["text"] != stale[0]["text"]:
        errors.append("the picture was not marked as the status says: %s" % marks)
    if not [f for f in frames if f["t"] > stale[0]["t"]]:
        errors.append("no picture after the stall")
    errors += statuses_in_order(statuses, [(["Playing"], (1,)), ([stale[0]["text"]], (1,)),
                                           (["Playing"], (1,))])
    return errors


def check_keep(events, sim, kind, script_start_ms):
    errors = []
    connections = sim.count(CONNECTION_LINE[kind])
    if connections != 1:
        errors.append("%d connections at the simulator, expected 1" % connections)
    frames = live_frames(events)
    if len(frames) < 20:
        return errors + ["%d pictures" % len(frames)]
    # From a second after the first picture to the end of the actions.
    times = [f["t"] for f in frames if frames[0]["t"] + 1000 < f["t"] < script_start_ms]
    gaps = [(b - a, a) for a, b in zip(times, times[1:]) if b - a > 200]
    if gaps:
        errors.append("gaps in the pictures (ms, at): %s" % gaps[:5])
    # "Playing" in either language.
    statuses = [(s["text"], s["state"]) for s in events if s["event"] == "status"]
    playing = {("Playing", 1), ("\u6b63\u5728\u64ad\u653e", 1)}
    if ("Playing", 1) not in statuses:
        errors.append("never Playing: %s" % statuses)
    elif not set(statuses[statuses.index(("Playing", 1)):]) <= playing:
        errors.append("the status left Playing: %s" % statuses)
    return errors


def run_case(name, case, tolvik, device, work, scale):
    work = os.path.join(work, name)
    home = fresh_home(work)
    kind = case["kind"]
    options = ["--stall-after", str(case["stall"])] if "stall" in case else []
    sim = Simulator(device, options)
    events_path = os.path.join(work, "events.jsonl")
    shot = os.path.join(work, "late.png")
    t = lambda seconds: "%.2f" % (seconds * scale)
    errors = []
    times = []
    restarter = None
    try:
        rc = save_login(tolvik, home, login_args(kind, sim, case.get("password", "admin")))
        if rc != 0:
            return ["--save-login exited with %d" % rc]
        outage_at = 5
        if "outage" in case:
            run = outage_at + case["outage"] + 1.5 + pending_step(case["outage"] + 1.5) + 2 + 4
        elif "stall" in case:
            run = 24
        elif "keep" in case:
            run = 19
        else:
            run = 8
        script = [(0.3, "connect")]
        if case["view"] == "fullscreen":
            script.append((2.5, "fullscreen on"))
        if "keep" in case:
            script += [(3.0, "autoconnect off"), (5.0, "language zh"), (7.0, "language en"),
                       (9.0, ok_action(kind, sim)), (11.0, "fullscreen on"),
                       (13.0, "fullscreen off"), (15.0, "history-select 0")]
        # Screenshots through the run: the window answers.
        at = 1.0
        while at < run - 1.5:
            script.append((at, "screenshot %s" % os.path.join(work, "shot-%04.1f.png" % at)))
            at += 2.0
        script.append((run - 0.7, "screenshot %s" % shot))
        script.sort(key=lambda item: item[0])
        script_path = os.path.join(work, "run.script")
        with open(script_path, "w") as f:
            f.write("".join("%s %s\n" % (t(at), action) for at, action in script))
        layout = "classic" if case["view"] == "desktop" else "skin"
        args = [tolvik, "--home", home, "--headless", "--layout", layout, "--script",
                script_path, "--events", events_path, "--run-for", t(run)]
        client = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  text=True)
        if "outage" in case:
            restarter, times = outage(sim, outage_at * scale, case["outage"])
        try:
            output, _ = client.communicate(timeout=60 + run * scale * 2)
        except subprocess.TimeoutExpired:
            client.kill()
            client.communicate()
            return ["client did not end"]
        if client.returncode != 0:
            errors.append("client exited with %d:\n%s" % (client.returncode, output[-3000:]))
    finally:
        if restarter:
            restarter.join(timeout=120)
        sim.stop()

    events, unreadable = read_events(events_path)
    if unreadable:
        return errors + unreadable
    statuses = [e for e in events if e["event"] == "status"]
    if "outage" in case:
        errors += check_outage(case, events, times, scale)
    elif "stall" in case:
        errors += check_stall(events, scale)
    elif "keep" in case:
        end = [e["t"] for e in events if e["event"] == "action"][-1]
        errors += check_keep(events, sim, kind, end)
    else:
        errors += statuses_in_order(statuses, [(["Invalid user"], (18,))])
        logins = sim.count("login ") if kind == "device" else sim.count("onvif refused")
        if logins != 1:
            errors.append("%d login attempts, expected 1" % logins)
        if live_frames(events):
            errors.append("pictures with a wrong password")
    errors += check_on_time(events, script, 1000 * scale, scale)
    errors += late_shot_and_exit(shot, events)
    if errors:
        errors.append("statuses: %s" % [(s["text"], s["state"]) for s in statuses])
        errors.append("marks: %s" % [(m["t"], m["text"]) for m in events if m["event"] == "mark"])
        errors.append("simulator output:\n" + sim.output()[-2000:])
    else:
        frames = live_frames(events)
        print("ok %s: %d pictures, statuses %s" % (name, len(frames),
                                                    [s["text"] for s in statuses]))
    return errors


def main():
    return run_cases(CASES, run_case)


if __name__ == "__main__":
    sys.exit(main())
