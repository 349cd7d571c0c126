#!/usr/bin/env python3
"""Disk faults: the client with a read-only and with a full application folder.

The folder is a small tmpfs mounted in a private mount namespace (so that the
test works as root, where permission bits stop nothing). Set up with a saved
login, settings and a first run; then, read-only and full in turn: save another
login, change a setting, and run headless with a connect and a snapshot. The
record file and the settings file must keep their bytes, no process may die
of a signal, the headless run must exit cleanly, and each failure must leave a
line saying what failed (in the log file, or on standard error when the log
itself cannot be written).

Usage: disk_faults.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow]   (exit 77: cannot mount, skipped)
"""
import json
import os
import shutil
import subprocess
import sys

from e2e_support import Device, read_skin, skin_centre, speed

INSIDE = "TOLVIK_DISK_FAULTS_INSIDE"


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace", timeout=120, **kw)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def inside(tolvik, device, work, t):
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    if run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", home]).returncode != 0:
        print("skipped: cannot mount a tmpfs")
        return 77
    dev = Device(device)
    port = dev.port
    errors = []
    try:
        if run([tolvik, "--home", home, "--save-login", "127.0.0.1", port, "admin", "admin"]).returncode:
            return fail("setup: --save-login failed")
        if run([tolvik, "--home", home, "--auto-connect", "off"]).returncode:
            return fail("setup: --auto-connect failed")
        photo = skin_centre(read_skin(home), "ControlPhotoBtn")
        script = os.path.join(work, "run.script")
        # The snapshot key twice, the second for when the first came before
        # the first picture (a slow start under load).
        with open(script, "w") as f:
            f.write("%s connect\n%s tap %d %d\n%s tap %d %d\n"
                    % ((t(0.3), t(2.5)) + photo + (t(3.5),) + photo))

        def headless(tag):
            events = os.path.join(work, tag + ".jsonl")
            result = run([tolvik, "--home", home, "--headless", "--script", script,
                          "--events", events, "--run-for", t(4.5)])
            try:
                lines = [json.loads(l) for l in open(events)]
            except (OSError, ValueError):
                lines = []
            return result, lines

        result, events = headless("setup")
        if result.returncode or not any(e["event"] == "snapshot" for e in events):
            return fail("setup run: exit %d, no snapshot\n%s" % (result.returncode, result.stdout))
        keep = {name: read(os.path.join(home, name)) for name in ("record.dll", "settings.ini")}
        if None in keep.values():
            return fail("setup left no record file or settings file: %s" % os.listdir(home))
        photos = sorted(os.listdir(os.path.join(home, "photo")))

        for fault in ("read-only", "full"):
            if fault == "read-only":
                run(["mount", "-o", "remount,ro", home])
            else:
                run(["mount", "-o", "remount,rw", home])
                filler = os.path.join(home, "filler")
                fd = os.open(filler, os.O_WRONLY | os.O_CREAT, 0o644)
                for block in (65536, 1):
                    try:
                        while True:
                            os.write(fd, b"\0" * block)
                    except OSError:
                        pass
                os.close(fd)
            log_before = read(os.path.join(home, "Tolviklog.txt")) or b""
            outputs = []
            saved = run([tolvik, "--home", home, "--save-login", "127.0.0.2", "1234", "other", "pw"])
            outputs.append(("saving a login", saved, "record.dll"))
            setting = run([tolvik, "--home", home, "--auto-connect", "on"])
            outputs.append(("writing a setting", setting, "settings"))
            result, events = headless(fault)
            outputs.append(("a run with a snapshot", result, "TakeSnapshot"))
            log = (read(os.path.join(home, "Tolviklog.txt")) or b"").decode("latin-1")
            if log.startswith(log_before.decode("latin-1")):
                log = log[len(log_before):]
            for what, proc, word in outputs:
                if proc.returncode < 0:
                    errors.append("%s: %s: died of signal %d" % (fault, what, -proc.returncode))
                said = [l for l in (proc.stdout + log).splitlines() if word in l]
                if said:
                    print("%s, %s: %s" % (fault, what, said[0].strip()))
                else:
                    errors.append("%s: %s: no line mentions %s\noutput: %s\nlog: %s"
                                  % (fault, what, word, proc.stdout[-1500:], log[-1500:]))
            if result.returncode != 0 or not events or events[-1] != {**events[-1], "event": "exit",
                                                                       "code": 0}:
                errors.append("%s: headless run did not exit cleanly (exit %d, last event %s)"
                              % (fault, result.returncode, events[-1:] or None))
            if any(e["event"] == "snapshot" for e in events):
                errors.append("%s: a snapshot was reported although none can be written" % fault)
            for name, content in keep.items():
                if read(os.path.join(home, name)) != content:
                    errors.append("%s: %s changed or was lost" % (fault, name))
            if sorted(os.listdir(os.path.join(home, "photo"))) != photos:
                errors.append("%s: the photo folder changed" % fault)
            if fault == "full":
                os.remove(filler)
            if not errors:
                print("ok %s: %s" % (fault, "; ".join(
                    "%s -> exit %d" % (what, proc.returncode) for what, proc, _ in outputs)))
    finally:
        dev.stop()
        run(["umount", "-l", home])
    if errors:
        return fail("\n".join(errors))
    return 0


def fail(message):
    print("FAIL: " + message)
    return 1


def main():
    tolvik, device, work = sys.argv[1:4]
    _, t = speed(sys.argv)
    if os.environ.get(INSIDE) == "1":
        return inside(tolvik, device, work, t)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, **{INSIDE: "1"})
    try:
        probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        probe = None
    if probe is None or probe.returncode != 0:
        print("skipped: no private mount namespace here")
        return 77
    return subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable,
                           os.path.abspath(__file__)] + sys.argv[1:], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
