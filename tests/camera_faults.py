#!/usr/bin/env python3
"""RTSP and ONVIF cameras end to end: the headless client against the
simulator's RTSP server and ONVIF camera, playing, steering, and in each
fault mode (refused credentials, a codec the client does not play, a stream
that stops, a server that restarts, camera faults, an unreachable stream
address). Every case checks the status texts and states in order, the
pictures drawn, the simulator's lines, and a clean exit.

Usage: camera_faults.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [--list] [CASE...]
"""
import os
import subprocess
import sys
import threading
import time

from e2e_support import (Simulator, free_port, fresh_home, late_shot_and_exit, read_events,
                          run_cases, save_login, statuses_in_order)

LEFT = (12, 292)  # the skin's left arrow

# name: kind (rtsp or onvif), device options, run time (s), password,
#   statuses in order ((text, state), text, or [any of these texts]; a lost
#   or failed attempt is tried again, with the connecting state 3),
#   frames (min, max),
#   expect: simulator lines, script: extra (time, action), restart: when (s),
#   slow: a long case
CASES = {
    "rtsp-plays": dict(kind="rtsp", run=5, statuses=[("Playing", 1)], frames=(10, None),
                       expect=["rtsp-open path=/ch1"]),
    "rtsp-h265-plays": dict(kind="rtsp", device=["--rtsp-codec", "h265"], run=5,
                            statuses=[("Playing", 1)], frames=(10, None)),
    "rtsp-mjpeg-plays": dict(kind="rtsp", device=["--rtsp-codec", "mjpeg"], run=5,
                             statuses=[("Playing", 1)], frames=(10, None)),
    "rtsp-wrong-password": dict(kind="rtsp", run=5, password="wrong",
                                statuses=[("Invalid user", 18)], frames=(0, 0)),
    "rtsp-unsupported-codec": dict(kind="rtsp", device=["--rtsp-codec", "vp8"], run=5,
                                   statuses=[("Invalid Device", 19)], frames=(0, 0)),
    "rtsp-stream-stops": dict(kind="rtsp", device=["--rtsp-stop-after", "2"], run=22,
                              slow=True,
                              statuses=["Playing", ("Offline", 3), ("Playing", 1)],
                              frames=(20, None), expect=["fault rtsp-stop path=/ch1"]),
    "rtsp-server-restarts": dict(kind="rtsp", run=10, restart=2.5, slow=True,
                                 statuses=[["Offline", "Connecting...", "Fail connect"],
                                           ("Playing", 1)],
                                 frames=(20, None)),
    "onvif-plays-and-steers": dict(kind="onvif", run=6,
                                   script=[(3.0, "tap %d %d 400" % LEFT)],
                                   statuses=[("Playing", 1)], frames=(10, None),
                                   expect=["onvif op=GetStreamUri", "ptz move -0.5 0 0",
                                           "ptz stop"]),
    "onvif-wrong-password": dict(kind="onvif", run=5, password="wrong",
                                 statuses=[("Invalid user", 18)], frames=(0, 0),
                                 expect=["onvif refused op=GetCapabilities reason=bad-credentials"]),
    "onvif-faults": dict(kind="onvif", device=["--onvif-faults"], run=6,
                         statuses=[("Fail connect", 3)], frames=(0, 0),
                         expect=["onvif fault op=GetCapabilities"], retries=2),
    "onvif-unreachable-stream": dict(kind="onvif", device=["--onvif-stream-port", "DEAD"], run=6,
                                     statuses=[("Fail connect", 3)], frames=(0, 0),
                                     expect=["onvif op=GetStreamUri"]),
}


def run_case(name, case, tolvik, device, work, scale):
    work = os.path.join(work, name)
    home = fresh_home(work)
    options = [str(free_port()) if o == "DEAD" else o for o in case.get("device", [])]
    sim = Simulator(device, options)
    errors = []
    t = lambda seconds: "%.2f" % (seconds * scale)
    events_path = os.path.join(work, "events.jsonl")
    shot = os.path.join(work, "late.png")
    restarter = None
    try:
        if case["kind"] == "rtsp":
            login = ["rtsp://127.0.0.1:%d/ch1" % sim.rtsp, str(sim.rtsp)]
        else:
            login = ["onvif://127.0.0.1", str(sim.onvif)]
        rc = save_login(tolvik, home, login + ["admin", case.get("password", "admin")])
        if rc != 0:
            return ["--save-login exited with %d" % rc]
        script = ["%s connect" % t(0.3)]
        script += ["%s %s" % (t(at), action) for at, action in case.get("script", [])]
        script.append("%s screenshot %s" % (t(case["run"] - 0.7), shot))
        script_path = os.path.join(work, "run.script")
        with open(script_path, "w") as f:
            f.write("\n".join(script) + "\n")
        if "restart" in case:
            def restart():
                time.sleep(case["restart"] * scale)
                sim.stop()
                sim.start()
            restarter = threading.Thread(target=restart, daemon=True)
            restarter.start()
        run = subprocess.run([tolvik, "--home", home, "--headless", "--script", script_path,
                              "--events", events_path, "--run-for", t(case["run"])],
                             timeout=60 + case["run"] * scale * 2, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            errors.append("client exited with %d:\n%s" % (run.returncode, run.stdout[-3000:]))
    except subprocess.TimeoutExpired:
        return ["client did not end"]
    finally:
        if restarter:
            restarter.join(timeout=30)
        sim.stop()

    events, unreadable = read_events(events_path)
    if unreadable:
        return errors + unreadable
    statuses = [e for e in events if e["event"] == "status"]
    # A list: any of these texts; a text alone; a (text, state) pair.
    errors += statuses_in_order(statuses, [
        (want, None) if isinstance(want, list) else ([want], None) if isinstance(want, str)
        else ([want[0]], (want[1],)) for want in case["statuses"]])
    frames = sum(1 for e in events if e["event"] == "frame")
    low, high = case["frames"]
    if frames < low or (high is not None and frames > high):
        errors.append("%d pictures drawn, expected %s..%s" % (frames, low, high))
    output = "".join(sim.lines)
    for line in case.get("expect", []):
        if line not in output:
            errors.append("simulator did not print %r" % line)
    if output.count(case.get("expect", [""])[-1]) < case.get("retries", 0):
        errors.append("the client did not try again: %r" % case["expect"][-1])
    errors += late_shot_and_exit(shot, events)
    if errors:
        errors.append("simulator output:\n" + output[-2000:])
    else:
        print("ok %s: statuses %s, %d pictures" % (name, [s["text"] for s in statuses], frames))
    return errors


def main():
    return run_cases(CASES, run_case)


if __name__ == "__main__":
    sys.exit(main())
