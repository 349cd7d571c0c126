"""What the end-to-end scripts share: their start (speed flag, a fresh
folder, failing), the device simulator running in the background (also with
its RTSP and ONVIF servers on fixed ports, stopped and started again for an
outage), the skin's
button rectangles, saved logins, the checks that every fault case ends with
(statuses in order, a late screenshot, a clean exit) and the main of a
script of named cases."""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import time


def fail(message):
    """Ends the script as failed, saying why."""
    print("FAIL: " + message)
    sys.exit(1)


def speed(argv):
    """The time scale of a run (3 with --slow, for the sanitizer builds, else
    1) and a function giving a scaled time as a client script writes it."""
    scale = 3 if "--slow" in argv else 1
    return scale, lambda seconds: "%.2f" % (seconds * scale)


def fresh_home(work):
    """Empties the work folder and makes the client's folder in it; its path."""
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    return home


class Device:
    """tolvik-device started with `args` (a free port unless they name one),
    its output gathered in the background; `port` is the port it listens on.
    Raises RuntimeError when it does not start."""

    def __init__(self, path, args=()):
        args = list(args)
        if "--port" not in args:
            args = ["--port", "0"] + args
        self.proc = subprocess.Popen([path] + args, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
        self.lines = []
        first = self.proc.stdout.readline()
        match = re.match(r"listening port=(\d+)", first)
        if not match:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("device did not start: " + first)
        self.port = match.group(1)
        self.reader = threading.Thread(target=lambda: self.lines.extend(self.proc.stdout),
                                       daemon=True)
        self.reader.start()

    def stop(self, kill=False):
        """Ends the device (killed: no chance to close its connections) and
        returns everything it printed."""
        if self.proc.poll() is None:
            self.proc.kill() if kill else self.proc.terminate()
            self.proc.wait(timeout=10)
        self.reader.join(timeout=5)
        return "".join(self.lines)


def free_port():
    """A TCP port on the loopback address that nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Simulator:
    """tolvik-device with `options`, --verbose, its device protocol, RTSP
    server and ONVIF camera on ports chosen once (`port`, `rtsp`, `onvif`), so
    that it can be stopped and started again where the client looks for it.
    Its output is gathered in the background (`lines`), without the frame
    lines of --verbose. Raises RuntimeError when it does not start."""

    def __init__(self, path, options=(), rtsp=True, onvif=True):
        self.path, self.options, self.lines = path, list(options), []
        self.port = free_port()
        self.rtsp = free_port() if rtsp else None
        self.onvif = free_port() if onvif else None
        self.proc = None
        self.start()

    def start(self):
        args = [self.path, "--port", str(self.port), "--verbose"]
        if self.rtsp:
            args += ["--rtsp", str(self.rtsp)]
        if self.onvif:
            args += ["--onvif", str(self.onvif)]
        # A port the last run listened on may linger for a moment.
        for _ in range(20):
            self.proc = subprocess.Popen(args + self.options, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT, text=True)
            first = self.proc.stdout.readline()
            if first.startswith("listening port="):
                break
            self.proc.wait()
            time.sleep(0.25)
        else:
            raise RuntimeError("simulator did not start: " + first)
        self.lines.append(first)
        last = "onvif port=" if self.onvif else "rtsp port=" if self.rtsp else None
        while last:
            line = self.proc.stdout.readline()
            self.lines.append(line)
            if not line or line.startswith(last):
                break
        self.reader = threading.Thread(target=lambda p=self.proc: self.lines.extend(
            l for l in p.stdout if not l.startswith(("frame ", "rtsp-frame "))), daemon=True)
        self.reader.start()

    def stop(self, kill=False):
        """Ends the simulator (killed: no chance to close its connections)."""
        if self.proc.poll() is None:
            self.proc.kill() if kill else self.proc.terminate()
            self.proc.wait(timeout=15)
        self.reader.join(timeout=5)

    def output(self):
        """Everything printed so far, over every start."""
        return "".join(self.lines)

    def count(self, prefix):
        """Lines printed so far that start with `prefix` (e.g. "login ")."""
        return sum(1 for line in list(self.lines) if line.startswith(prefix))


# The client's retry delays after 1, 2, ... failed attempts (seconds), and
# the one after them for as long as the stream is held.
RETRY_STEPS = [1, 2, 4, 8, 16]
STEADY_RETRY = 30


def pending_step(away_s):
    """The retry delay in force when a source away for `away_s` seconds
    (counted from the lost connection) comes back: the attempt after it
    waits at most that long."""
    at = 0
    for step in RETRY_STEPS + [STEADY_RETRY] * 1000:
        if at + step >= away_s:
            return step
        at += step
    return STEADY_RETRY


def read_events(path):
    """The events a client wrote to `path`, and the errors reading them."""
    try:
        with open(path) as f:
            return [json.loads(line) for line in f], []
    except (OSError, ValueError) as e:
        return [], ["no readable events: %s" % e]


def outage(sim, at, seconds, kill=True):
    """In the background: stops `sim` `at` seconds from now (killed, as a
    device that loses power, unless kill is false) and starts it again on the
    same ports `seconds` later. Returns the thread (join it before the
    simulator is stopped for good) and a list that gets the MONOTONIC times
    in ms of the stop and of the start, comparable with the events' "t"."""
    times = []

    def run():
        time.sleep(at)
        sim.stop(kill=kill)
        times.append(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)
        time.sleep(seconds)
        sim.start()
        times.append(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    return thread, times


def skin_button(pds_text, name):
    """(left, top, width, height) of a skin block."""
    block = pds_text[pds_text.index("[PocketPC]"):]
    start = block.index("[" + name + "]")
    end = block.find("\r\n\r\n", start)
    body = block[start:end if end >= 0 else len(block)]
    value = lambda key: int(re.search(r"(?<![A-Za-z])" + key + r"=(-?\d+)", body).group(1))
    return value("Left"), value("Top"), value("Width"), value("Height")


def skin_centre(pds_text, name):
    """The centre of a skin block's rectangle, where a tap hits it."""
    left, top, width, height = skin_button(pds_text, name)
    return left + width // 2, top + height // 2


def read_skin(home):
    """The default skin's text as the client copied it into its folder."""
    with open(os.path.join(home, "skin", "RuvuzedudEdiz.pds"), encoding="latin-1") as f:
        return f.read()


def save_login(tolvik, home, login, timeout=60, env=None):
    """Saves a login (SERVER PORT USER PASSWORD) in `home`; the exit code."""
    return subprocess.run([tolvik, "--home", home, "--save-login"] + list(login),
                          timeout=timeout, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, env=env).returncode


def save_device_login(tolvik, home, port, extra=(), env=None):
    """Saves the simulator's login (127.0.0.1 PORT admin admin, then the
    options in `extra`) in `home`, or fails the script."""
    rc = save_login(tolvik, home, ["127.0.0.1", port, "admin", "admin"] + list(extra),
                    timeout=30, env=env)
    if rc != 0:
        fail("--save-login exited with %d" % rc)


def statuses_in_order(statuses, wanted):
    """Errors for the wanted statuses not seen in this order; each wanted one
    is (texts, states), any of the texts with any of the states (None: any)."""
    at = 0
    for texts, states in wanted:
        while at < len(statuses) and not (statuses[at]["text"] in texts and
                                          (states is None or statuses[at]["state"] in states)):
            at += 1
        if at == len(statuses):
            return ["status %s not seen in order in %s" % (
                (texts, states), [(s["text"], s["state"]) for s in statuses])]
        at += 1
    return []


def late_shot_and_exit(shot, events):
    """Errors unless the screenshot taken late in the run is a PNG (the client
    still answered) and the run ended with a clean exit event."""
    errors = []
    try:
        with open(shot, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                errors.append("late screenshot is not a PNG")
    except OSError:
        errors.append("no late screenshot: the client did not answer")
    return errors + clean_exit(events)


def clean_exit(events):
    """Errors unless the run ended with a clean exit event."""
    if not events or events[-1]["event"] != "exit" or events[-1].get("code") != 0:
        return ["the last event is not a clean exit: %s" % (events[-1:] or None)]
    return []


def run_cases(cases, run_case):
    """The main of a script of named cases. With --list it prints a line per
    case, its name and " slow" after a long one (`slow` set in the case);
    otherwise its arguments are TOLVIK TOLVIK_DEVICE WORKDIR
    [--slow] [CASE...], and it runs the cases named (all when none is) by
    run_case(name, case, tolvik, device, work, scale), which returns errors,
    and prints those of each failed case. The exit code."""
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if "--list" in sys.argv:
        for name, case in cases.items():
            print(name + (" slow" if case.get("slow") else ""))
        return 0
    tolvik, device, work = args[:3]
    scale, _ = speed(sys.argv)
    failed = 0
    for name in args[3:] or list(cases):
        errors = run_case(name, cases[name], tolvik, device, work, scale)
        if errors:
            failed += 1
            print("FAIL %s:\n  %s" % (name, "\n  ".join(errors)))
    return 1 if failed else 0
