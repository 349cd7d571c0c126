#!/usr/bin/env python3
"""Fault injection end to end: the headless client against tolvik-device in a
fault mode, driven by script.

Every case starts the simulator with its fault options on a free loopback
port, saves a login for it in a fresh application folder, connects by script,
and checks the status texts and states the client shows (in order), the
number of logins the device saw (reconnects), the pictures drawn, that the
client still answers late in the run (a screenshot taken then is a PNG), and
that it exits cleanly (exit code 0, the exit event last).

Usage: faults.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [--list] [CASE...]
"""
import json
import os
import subprocess
import sys
import time

from e2e_support import Device, fresh_home, late_shot_and_exit, run_cases, save_login, statuses_in_order

# A lost connection: the source's text, then the next attempt's (the status
# poll, once a second, may see either alone).
RECONNECT = ("Offline", "Connecting...", "Logining...")

# The client's back-off between attempts (s), then every 30 s.
RETRY_STEPS = [1, 2, 4, 8, 16]


def attempts_within(seconds, attempt_s=0.0):
    """The most attempts that fit in `seconds` from the first one when each
    attempt lasts at least `attempt_s` and is followed by the back-off."""
    attempts, at = 1, attempt_s
    for step in RETRY_STEPS + [30] * 100:
        at += step
        if at > seconds:
            break
        attempts += 1
        at += attempt_s
    return attempts


# name: device options, run time (s), extra script lines (time, action),
#   statuses: texts (or tuples of texts) that must appear in this order, each
#             with its state when one is given as (text, state or states); a
#             refusal's text may come with the stopping or stopped state, as
#             the stop it starts can run before the label's state is read;
#             a refusal's text stays (no further attempt)
#   logins: (min, max) login packets the device saw, or a function of the
#             run's seconds after the first connect (sanitizer runs are
#             longer, so more back-off steps fit); frames: (min, max) drawn
#   device: lines the device must have printed; slow: label for long cases
#   settings: numbers written to the settings store before the run
CASES = {
    "close-mid-packet-connecting": dict(
        device=["--close-mid-packet"], run=8,
        script=[(5.0, "connect")],
        statuses=[("Offline", 3)],
        # Tried again after 1 s, 2 s, 4 s ... (each attempt is closed the same way).
        logins=lambda seconds: (2, attempts_within(seconds)), frames=(0, 0),
        expect=["fault close-mid-packet"]),
    "close-mid-packet-playing": dict(
        device=["--close-mid-packet", "--fault-after", "2"], run=9,
        statuses=[("Playing", 1), RECONNECT, ("Playing", 1)],
        logins=(2, 9), frames=(10, None), expect=["fault close-mid-packet"]),
    # Stale after 5 s without a picture, lost and tried again after 10 s.
    "silent-10s": dict(
        device=["--stall-after", "2"], run=20, slow=True,
        statuses=[("Playing", 1), RECONNECT, ("Playing", 1)],
        logins=(2, 4), frames=(10, None), expect=["fault stall-after"],
        silence=(10, 12)),
    "foreign-identity": dict(
        device=["--identity", "0000000000000000"], run=6,
        statuses=[("Invalid Device", 19)],
        logins=(1, 1), frames=(0, 0)),
    "short-identity": dict(
        device=["--identity-length", "8"], run=6,
        statuses=[("Invalid Device", 19)],
        logins=(1, 1), frames=(0, 0)),
    "long-identity": dict(
        device=["--identity-length", "100"], run=5,
        statuses=[("Playing", 1)], logins=(1, 1), frames=(10, None)),
    "login-result-2": dict(
        device=["--login-result", "2"], run=5,
        statuses=[("Invalid user", 18)],
        logins=(1, 1), frames=(0, 0)),
    "login-result-7": dict(
        device=["--login-result", "7"], run=5,
        statuses=[("Login failed...", 16)],
        logins=(1, 1), frames=(0, 0)),
    "absurd-length": dict(
        device=["--bad-length", "--fault-after", "2"], run=9,
        statuses=[("Playing", 1), RECONNECT, ("Playing", 1)],
        logins=(2, 9), frames=(10, None), expect=["fault bad-length"]),
    # A plausible wrong length desyncs the stream until a length word read from
    # the middle of the data is absurd; constant-rate filler makes that come soon.
    "length-desyncs-stream": dict(
        device=["--bad-length=100000", "--fault-after", "2", "--cbr", "--bitrate", "1M"], run=16,
        statuses=[("Playing", 1), RECONNECT, ("Playing", 1)],
        logins=(2, 9), frames=(10, None), expect=["fault bad-length"]),
    "zero-length": dict(
        device=["--zero-length", "--fault-after", "2"], run=9,
        statuses=[("Playing", 1), RECONNECT, ("Playing", 1)],
        logins=(2, 9), frames=(10, None), expect=["fault zero-length"]),
    "one-byte-pieces": dict(
        device=["--fragment", "1", "--fragment-delay", "0"], run=7,
        statuses=[("Playing", 1)], logins=(1, 1), frames=(10, None)),
    # Every frame dropped: logged in, never a picture (tried again after 15 s).
    "oversize-packets": dict(
        device=["--oversize"], run=6,
        statuses=[("Logining...", 3)], logins=lambda seconds: (1, attempts_within(seconds, 15)),
        frames=(0, 0)),
    "corrupt-h264": dict(
        device=["--corrupt"], run=7,
        statuses=[("Playing", 1)], logins=(1, 1), frames=(0, None)),
    # Stream mode 2 holds frames until the buffered video passes the buffer
    # time; the view's refresh must poll the buffer so that the stream starts.
    "stream-mode-2": dict(
        device=["--mode", "2"], run=7, settings={"buffertime": 0},
        statuses=[("Playing", 1)], logins=(1, 1), frames=(10, None)),
}


def run_case(name, case, tolvik, device, work, scale):
    errors = []
    work = os.path.join(work, name)
    home = fresh_home(work)
    if case.get("settings"):  # numbers under the default settings key
        with open(os.path.join(home, "settings.ini"), "w") as f:
            f.write("[software]\n" + "".join("tolvik\\brasmo\\settings\\%s=dword:%08x\n" % item
                                            for item in case["settings"].items()))
    # Device times stretch with the script's under the sanitizers.
    options = list(case["device"])
    for i, option in enumerate(options[:-1]):
        if option in ("--fault-after", "--close-after"):
            options[i + 1] = "%g" % (float(options[i + 1]) * scale)
    try:
        dev = Device(device, options)
    except RuntimeError as e:
        return [str(e)]
    t = lambda seconds: "%.2f" % (seconds * scale)
    run_for = case["run"]
    events_path = os.path.join(work, "events.jsonl")
    shot = os.path.join(work, "late.png")
    try:
        rc = save_login(tolvik, home, ["127.0.0.1", dev.port, "admin", "admin"])
        if rc != 0:
            return ["--save-login exited with %d" % rc]
        script = ["%s connect" % t(0.3)]
        script += ["%s %s" % (t(at), action) for at, action in case.get("script", [])]
        script.append("%s screenshot %s" % (t(run_for - 0.7), shot))
        script_path = os.path.join(work, "run.script")
        with open(script_path, "w") as f:
            f.write("\n".join(script) + "\n")
        started = time.time()
        run = subprocess.run([tolvik, "--home", home, "--headless", "--script", script_path,
                              "--events", events_path, "--run-for", t(run_for)],
                             timeout=60 + run_for * scale * 2, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        elapsed = time.time() - started
        if run.returncode != 0:
            errors.append("client exited with %d:\n%s" % (run.returncode, run.stdout[-3000:]))
        if elapsed > run_for * scale + 10 * scale:
            errors.append("client took %.1f s to end a %s s run" % (elapsed, t(run_for)))
    except subprocess.TimeoutExpired:
        return ["client did not end"]
    finally:
        device_log = dev.stop()

    try:
        events = [json.loads(line) for line in open(events_path)]
    except (OSError, ValueError) as e:
        return errors + ["no readable events: %s" % e]
    kinds = lambda kind: [e for e in events if e["event"] == kind]
    wanted = []
    for want in case["statuses"]:
        if isinstance(want, tuple) and isinstance(want[1], str):
            wanted.append((want, None))  # any of these texts
        else:
            wanted.append(((want[0],), want[1] if isinstance(want[1], tuple) else (want[1],)))
    errors += statuses_in_order(kinds("status"), wanted)
    frames = kinds("frame")
    low, high = case["frames"]
    if len(frames) < low or (high is not None and len(frames) > high):
        errors.append("%d pictures drawn, expected %s..%s" % (len(frames), low, high))
    logins = device_log.count("login user=")
    expected = case["logins"]
    if callable(expected):
        expected = expected((run_for - 0.3) * scale)
    if not expected[0] <= logins <= expected[1]:
        errors.append("device saw %d logins, expected %s..%s" % (logins, *expected))
    for line in case.get("expect", []):
        if line not in device_log:
            errors.append("device did not print %r" % line)
    if "silence" in case:
        stamps = [e["t"] for e in events if e["event"] in ("frame",)]
        gap = max((b - a for a, b in zip(stamps, stamps[1:])), default=0) / 1000.0
        low, high = case["silence"]
        if not low <= gap <= high + 5 * scale:
            errors.append("longest gap between pictures %.1f s, expected %s..%s" % (gap, low, high))
    errors += late_shot_and_exit(shot, events)
    if errors:
        errors.append("device output:\n" + device_log[-2000:])
    else:
        print("ok %s: statuses %s, %d logins, %d pictures" % (
            name, [s["text"] for s in kinds("status")], logins, len(frames)))
    return errors


def main():
    return run_cases(CASES, run_case)


if __name__ == "__main__":
    sys.exit(main())
