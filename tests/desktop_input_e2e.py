#!/usr/bin/env python3
"""The desktop application used as a new user would, with a real pointer and
real keys (the X server's XTEST extension), on two monitors of 1920 x 1080
side by side (one wide Xvfb screen split into two RandR monitors).

Usage: desktop_input_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [en|zh ...]

For each language (LANG=en_US.UTF-8, LANG=zh_CN.UTF-8), from an empty folder:
the tool bar's Add camera opens the camera dialog; a port of 70000 is refused
beside its field with OK disabled; Test with a wrong password says so; the
device login and then an RTSP camera are added; the tool bar's 1+5 button
and three drags from the camera list (two cameras of the device, the RTSP
camera) fill tiles 1-3; Ctrl+S saves the layout as "Front"; a double-click
enlarges tile 2 and another returns; F11 shows the layout full screen and Esc
leaves; New window opens a second window on the second monitor, where the
RTSP camera is dragged into its first tile (from saving to here the
simulator sees no new connection); Ctrl+Q ends the client. At the
next start both windows are back on their monitors with their layouts, the
cameras playing (the client's frame events). The script only asks where the
widgets are (the "where" action); everything else is the pointer and the
keys. Every step's screenshot stays in WORKDIR/LANG/.
"""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Simulator  # noqa: E402
from x_input import XInput  # noqa: E402

MONITOR_W, MONITOR_H = 1920, 1080
TEXTS = {
    "en": {"lang": "en_US.UTF-8", "wrong": "Wrong user name or password",
           "port": "Port must be 1 to 65535"},
    "zh": {"lang": "zh_CN.UTF-8", "wrong": "用户名或密码错误", "port": "端口须为 1 到 65535"},
}


class Failure(Exception):
    pass


def start_xvfb(work):
    """One 3840 x 1080 screen on a free display, kept as it is between clients
    (-noreset), split into two monitors."""
    number_path = os.path.join(work, "display")
    with open(number_path, "w") as number_file:
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(number_file.fileno()), "-screen", "0",
                                 "%dx%dx24" % (2 * MONITOR_W, MONITOR_H), "-nolisten", "tcp",
                                 "-noreset", "-br"],
                                pass_fds=(number_file.fileno(),),
                                stderr=open(os.path.join(work, "xvfb.log"), "w"))
    for _ in range(100):
        number = open(number_path).read().strip()
        if number.isdigit() and proc.poll() is None:
            time.sleep(0.2)
            display = ":" + number
            person = XInput(display)
            person.split_monitors(MONITOR_W, MONITOR_H)
            return proc, display, person
        time.sleep(0.05)
    proc.kill()
    raise Failure("Xvfb did not start")


class Client:
    """The client running on `display`; its events read as they come."""

    def __init__(self, tolvik, home, display, lang, events_path, run_for=600):
        script = events_path + ".script"
        with open(script, "w") as f:
            # Where the widgets are, three times a second; nothing else.
            f.write("".join("%.2f where\n" % (0.5 + i / 3.0) for i in range(int(run_for * 3))))
        env = dict(os.environ, DISPLAY=display, LANG=lang, LC_ALL=lang, LANGUAGE="")
        env.pop("QT_QPA_PLATFORM", None)
        self.events_path = events_path
        self.events = []
        self._offset = 0
        self.proc = subprocess.Popen([tolvik, "--home", home, "--layout", "desktop", "--script",
                                      script, "--events", events_path, "--run-for",
                                      str(run_for)], env=env, stdout=subprocess.DEVNULL,
                                     stderr=open(events_path + ".stderr", "w"))

    def poll(self):
        if not os.path.exists(self.events_path):
            return
        with open(self.events_path, "rb") as f:
            f.seek(self._offset)
            data = f.read()
        end = data.rfind(b"\n") + 1
        self._offset += end
        for line in data[:end].splitlines():
            self.events.append(json.loads(line))

    def widgets(self):
        self.poll()
        for e in reversed(self.events):
            if e["event"] == "widgets":
                return e
        return None

    def wait(self, what, test, timeout=20):
        """Waits for test(widgets event) to give a true value; that value."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise Failure("the client ended (%d) while waiting for %s"
                              % (self.proc.returncode, what))
            w = self.widgets()
            found = test(w) if w else None
            if found:
                return found
            time.sleep(0.15)
        raise Failure("waited %d s for %s; widgets: %s" % (timeout, what,
                                                             json.dumps(self.widgets())[:3000]))

    def frames(self, window, tile, since):
        self.poll()
        return [e for e in self.events if e["event"] == "frame" and e.get("window") == window
                and e.get("tile") == tile and e["t"] >= since]

    def now(self):
        self.poll()
        return self.events[-1]["t"] if self.events else 0

    def wait_playing(self, window, tiles, timeout=20, least=10):
        """Waits until each tile of `window` has shown `least` new pictures."""
        since = self.now()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            counts = {t: len(self.frames(window, t, since)) for t in tiles}
            if all(c >= least for c in counts.values()):
                return counts
            time.sleep(0.2)
        raise Failure("window %d tiles %s did not play: %s pictures" % (window, tiles, counts))

    def end(self, timeout=30):
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure("the client did not end")
        self.poll()
        if self.proc.returncode != 0 or not self.events or self.events[-1]["event"] != "exit":
            raise Failure("the client ended with %d, last event %s"
                          % (self.proc.returncode, self.events[-1:]))


def window_of(w, number):
    return next((x for x in w["windows"] if x["window"] == number), None)


def centre(rect):
    return rect[0] + rect[2] // 2, rect[1] + rect[3] // 2


def item(dialog, name):
    return next((i for i in dialog["items"] if i["name"] == name), None) if dialog else None


def button(window, name):
    found = next((b for b in window["buttons"] if b["name"] == name), None)
    if not found:
        raise Failure("no tool bar button %s in %s" % (name, [b["name"] for b in window["buttons"]]))
    return found


def row(window, login, camera):
    found = next((r for r in window["rows"] if r["login"] == login and r["camera"] == camera), None)
    if not found:
        raise Failure("no camera list row %d/%d in %s" % (login, camera, window["rows"]))
    return found


def tile(window, number):
    found = next((t for t in window["tiles"] if t["tile"] == number), None)
    if not found:
        raise Failure("no tile %d in %s" % (number, window["tiles"]))
    return found


class Run:
    """One language's walk through the application."""

    def __init__(self, tolvik, sim, display, person, work, language):
        self.tolvik, self.sim, self.display, self.person = tolvik, sim, display, person
        self.work = os.path.join(work, language)
        shutil.rmtree(self.work, ignore_errors=True)
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.texts = TEXTS[language]
        self.language = language
        self.step = 0
        self.shots = []

    def shot(self, name):
        self.step += 1
        path = os.path.join(self.work, "%02d-%s.png" % (self.step, name))
        subprocess.run(["import", "-window", "root", path], check=True,
                       env=dict(os.environ, DISPLAY=self.display))
        self.shots.append(path)

    def start(self, name):
        return Client(self.tolvik, self.home, self.display, self.texts["lang"],
                      os.path.join(self.work, name + ".jsonl"))

    def field(self, client, name, text):
        """Clicks the dialog's field `name`, selects what it holds and types `text`."""
        dialog = client.wait("the dialog's field " + name, lambda w: w["dialog"])
        found = item(dialog, name)
        if not found:
            raise Failure("no field %s in the dialog: %s" % (name, [i["name"] for i in dialog["items"]]))
        self.person.click(*centre(found["rect"]))
        self.person.key("a", ("Control_L",))
        self.person.type(text)

    def add_camera(self, client, kind_steps, fields, test_password=None):
        w = client.wait("the main window", lambda w: window_of(w, 1) and window_of(w, 1)["buttons"]
                        and w)
        self.person.click(*centre(button(window_of(w, 1), "addCamera")["rect"]))
        dialog = client.wait("the camera dialog", lambda w: item(w["dialog"], "kind") and w["dialog"])
        if kind_steps:
            # The kind's drop-down list: opened with a click, chosen with the keys.
            self.person.click(*centre(item(dialog, "kind")["rect"]))
            time.sleep(0.4)
            for _ in range(kind_steps):
                self.person.key("Down")
            self.person.key("Return")
            client.wait("the kind's fields", lambda w: item(w["dialog"], fields[0][0]))
        for name, text in fields:
            self.field(client, name, text)
        if test_password is not None:
            good = dict(fields)["password"]
            self.field(client, "password", test_password)
            self.person.click(*centre(item(client.wait("the dialog", lambda w: w["dialog"]),
                                           "test")["rect"]))
            client.wait("Test's answer", lambda w: item(w["dialog"], "testResult") and
                        self.texts["wrong"] in item(w["dialog"], "testResult")["text"], timeout=30)
            self.shot("test-wrong-password")
            self.field(client, "password", good)
        ok = client.wait("OK enabled", lambda w: item(w["dialog"], "ok") and
                         item(w["dialog"], "ok")["enabled"] and item(w["dialog"], "ok"))
        self.person.click(*centre(ok["rect"]))
        client.wait("the dialog closed", lambda w: w["dialog"] is None)

    def tile_menu(self, client, w, sim):
        """A right-click on a tile opens its menu: open alone, enlarge, full
        screen, snapshot, PTZ where the camera has it (the device's, not the
        RTSP camera's), remove, properties; Properties names the codec, size
        and rates and hides the password."""
        entries = {}
        for number in (1, 3):
            self.person.click(*centre(tile(w, number)["rect"]), number=3)
            entries[number] = client.wait("tile %d's menu" % number, lambda x: x["menu"])
            self.shot("tile-%d-menu" % number)
            if number == 1:
                self.person.key("Escape")
                client.wait("the menu closed", lambda x: not x["menu"])
        names = {n: [e["name"] for e in m] for n, m in entries.items()}
        texts = {n: [e["text"] for e in m] for n, m in entries.items()}
        wanted = ["fullScreen", "snapshot", "removeFromTile", "properties"]
        ptz = {"en": "PTZ", "zh": "\u4e91\u53f0"}[self.language]
        # Open alone and enlarge (unnamed) come first; PTZ only where the camera has it.
        if (any(name not in names[n] for name in wanted for n in (1, 3))
                or ptz not in texts[1] or ptz in texts[3]
                or any(len(texts[n]) < len(wanted) + 2 for n in (1, 3))):
            raise Failure("tile menus: device %s, RTSP %s" % (texts[1], texts[3]))
        self.person.click(*centre(next(e for e in entries[3] if e["name"] == "properties")["rect"]))
        box = client.wait("the properties", lambda x: x["dialog"] and
                          item(x["dialog"], "qt_msgbox_label") and x["dialog"])
        text = item(box, "qt_msgbox_label")["text"]
        needed = ["rtsp://", "127.0.0.1:%d" % sim.rtsp, "H.264", "352 \u00d7 288", "kbit/s"]
        if any(n not in text for n in needed) or "admin:admin" in text or ":admin@" in text:
            raise Failure("the RTSP camera's properties say %r" % text)
        self.shot("properties")
        self.person.click(*centre(next(i for i in box["items"]
                                       if i["class"] == "QPushButton")["rect"]))
        client.wait("the properties closed", lambda x: x["dialog"] is None)

    def first_run(self):
        sim = self.sim
        client = self.start("first")
        try:
            w = client.wait("the first window", lambda w: window_of(w, 1) and window_of(w, 1)["tiles"]
                            and w)
            time.sleep(1.0)
            self.shot("empty")
            # The device: a port out of range is refused beside the field.
            w = window_of(w, 1)
            self.person.click(*centre(button(w, "addCamera")["rect"]))
            client.wait("the camera dialog", lambda w: item(w["dialog"], "host"))
            self.field(client, "host", "127.0.0.1")
            self.field(client, "port", "70000")
            refused = client.wait("the port refused", lambda w: item(w["dialog"], "portError") and
                                  item(w["dialog"], "portError")["text"] and w["dialog"])
            if self.texts["port"] not in item(refused, "portError")["text"]:
                raise Failure("the port's error says %r" % item(refused, "portError")["text"])
            if item(refused, "ok")["enabled"]:
                raise Failure("OK is enabled with port 70000")
            self.shot("port-refused")
            self.person.click(*centre(item(refused, "cancel")["rect"]))
            client.wait("the dialog closed", lambda w: w["dialog"] is None)
            self.add_camera(client, 0, [("host", "127.0.0.1"), ("port", str(sim.port)),
                                        ("user", "admin"), ("password", "admin")],
                            test_password="wrong")
            self.add_camera(client, 1, [("address", "rtsp://127.0.0.1:%d/ch1" % sim.rtsp),
                                        ("user", "admin"), ("password", "admin")])
            # Newest first: the RTSP camera is login 1, the device login 2.
            w = client.wait("both logins listed", lambda w: len({r["login"] for r in
                                                                  window_of(w, 1)["rows"]}) >= 2
                            and window_of(w, 1))
            self.person.click(*centre(button(w, "layout 1+5")["rect"]))
            w = client.wait("the 1+5 layout", lambda w: len(window_of(w, 1)["tiles"]) == 6 and
                            window_of(w, 1))
            device_rows = [r for r in w["rows"] if r["login"] == 2 and r["camera"] >= 1]
            if len(device_rows) < 2:
                raise Failure("the device's cameras are not listed: %s" % w["rows"])
            for number, source in ((1, row(w, 2, 1)), (2, row(w, 2, 2)),
                                   (3, next(r for r in w["rows"] if r["login"] == 1))):
                self.person.drag(centre(source["rect"]), centre(tile(w, number)["rect"]))
                client.wait("tile %d filled" % number,
                            lambda x, n=number: tile(window_of(x, 1), n)["camera"] > 0)
            client.wait_playing(1, [1, 2, 3])
            playing = (sim.count("login user="), sim.count("rtsp-open "))
            self.shot("layout-1+5")
            self.tile_menu(client, w, sim)
            # Ctrl+S: the layout's name, typed.
            self.person.click(*centre(tile(w, 4)["rect"]))
            self.person.key("s", ("Control_L",))
            dialog = client.wait("the save dialog", lambda w: w["dialog"])
            edit = next(i for i in dialog["items"] if i["class"] == "QLineEdit")
            self.person.click(*centre(edit["rect"]))
            self.person.key("a", ("Control_L",))
            self.person.type("Front")
            self.shot("save-front")
            self.person.key("Return")
            w = client.wait("the layout named Front", lambda w: window_of(w, 1)["layout"] == "Front"
                            and w["dialog"] is None and window_of(w, 1))
            if "Front" not in w["title"]:
                raise Failure("the title %r does not name the layout" % w["title"])
            # Double-click enlarges tile 2, and again returns.
            before = tile(w, 2)["rect"]
            self.person.click(*centre(before), times=2)
            big = client.wait("tile 2 enlarged", lambda w: len(window_of(w, 1)["tiles"]) == 1 and
                              window_of(w, 1))
            if tile(big, 2)["rect"][2] <= 2 * before[2]:
                raise Failure("enlarged tile 2 is %s, was %s" % (tile(big, 2)["rect"], before))
            client.wait_playing(1, [2], least=5)
            self.shot("enlarged")
            self.person.click(*centre(tile(big, 2)["rect"]), times=2)
            w = client.wait("tile 2 back", lambda w: len(window_of(w, 1)["tiles"]) == 6 and
                            window_of(w, 1))
            if tile(w, 2)["rect"] != before:
                raise Failure("tile 2 came back at %s, was %s" % (tile(w, 2)["rect"], before))
            self.shot("back")
            # F11: the layout full screen without bars; Esc leaves.
            self.person.key("F11")
            # The window covers the first monitor, without bars or the list.
            client.wait("full screen over the first monitor",
                        lambda w: window_of(w, 1)["fullscreen"] and
                        window_of(w, 1)["rect"] == [0, 0, MONITOR_W, MONITOR_H] and
                        not window_of(w, 1)["buttons"] and not window_of(w, 1)["rows"])
            client.wait_playing(1, [1, 2, 3], least=5)
            self.shot("fullscreen")
            self.person.key("Escape")
            w = client.wait("full screen left", lambda w: not window_of(w, 1)["fullscreen"] and
                            window_of(w, 1)["buttons"] and window_of(w, 1))
            self.shot("windowed")
            # New window: on the second monitor, with its own layout.
            self.person.click(*centre(button(w, "newWindow")["rect"]))
            second = client.wait("the second window", lambda w: window_of(w, 2) and
                                 window_of(w, 2)["tiles"] and window_of(w, 2)["rows"] and
                                 window_of(w, 2))
            if second["screenRect"][0] != MONITOR_W:
                raise Failure("the new window is on %s %s, not the second monitor"
                              % (second["screen"], second["screenRect"]))
            self.person.click(*centre(button(second, "layout 1")["rect"]))
            second = client.wait("window 2 in layout 1", lambda w: len(window_of(w, 2)["tiles"]) == 1
                                 and window_of(w, 2))
            source = next(r for r in second["rows"] if r["login"] == 1)
            self.person.drag(centre(source["rect"]), centre(second["tiles"][0]["rect"]))
            client.wait("window 2's tile filled", lambda w: window_of(w, 2)["tiles"][0]["camera"])
            client.wait_playing(2, [1])
            client.wait_playing(1, [1, 2, 3], least=5)
            self.shot("two-windows")
            # Full screen on its own monitor.
            self.person.click(*centre(window_of(client.widgets(), 2)["tiles"][0]["rect"]))
            self.person.key("F11")
            client.wait("window 2 full screen over the second monitor",
                        lambda w: window_of(w, 2)["fullscreen"] and
                        window_of(w, 2)["rect"] == [MONITOR_W, 0, MONITOR_W, MONITOR_H])
            client.wait_playing(2, [1], least=5)
            self.shot("second-fullscreen")
            self.person.key("Escape")
            client.wait("window 2 windowed", lambda w: not window_of(w, 2)["fullscreen"])
            # Saving, enlarging, full screen, the new window showing a camera
            # that plays already: no new connection.
            connections = (sim.count("login user="), sim.count("rtsp-open "))
            if connections != playing:
                raise Failure("device logins and RTSP sessions went from %s to %s"
                              % (playing, connections))
            # A click on an empty tile gives the window the keys.
            self.person.click(*centre(window_of(client.widgets(), 1)["tiles"][3]["rect"]))
            self.person.key("q", ("Control_L",))
            client.end()
        finally:
            if client.proc.poll() is None:
                client.proc.kill()
                client.proc.wait()
        return connections

    def second_run(self):
        client = self.start("second")
        try:
            w = client.wait("both windows back", lambda w: window_of(w, 2) and w)
            one, two = window_of(w, 1), window_of(w, 2)
            if one["layout"] != "Front" or [t["camera"] for t in one["tiles"][:3]] != [1, 2, 1]:
                raise Failure("window 1 came back with %r, tiles %s" % (one["layout"], one["tiles"]))
            if one["screenRect"][0] != 0 or two["screenRect"][0] != MONITOR_W:
                raise Failure("the windows came back on %s and %s" % (one["screen"], two["screen"]))
            if len(two["tiles"]) != 1 or not two["tiles"][0]["camera"]:
                raise Failure("window 2 came back with tiles %s" % two["tiles"])
            counts = client.wait_playing(1, [1, 2, 3])
            client.wait_playing(2, [1])
            self.shot("restarted")
            self.person.click(*centre(one["tiles"][3]["rect"]))
            self.person.key("q", ("Control_L",))
            client.end()
        finally:
            if client.proc.poll() is None:
                client.proc.kill()
                client.proc.wait()
        return counts


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    tolvik, device, work = sys.argv[1:4]
    languages = sys.argv[4:] or ["en", "zh"]
    os.makedirs(work, exist_ok=True)
    xvfb, display, person = start_xvfb(work)
    failed = False
    try:
        for language in languages:
            sim = Simulator(device, onvif=False)
            run = Run(tolvik, sim, display, person, work, language)
            try:
                connections = run.first_run()
                counts = run.second_run()
                print("ok %s: cameras added through the dialog (port refused, wrong password"
                      " reported), 1+5 layout by drags saved as Front, enlarged and back, full"
                      " screen and Esc, a second window on the second monitor; after the restart"
                      " both windows back playing %s; simulator sessions %s; %d screenshots in %s"
                      % (language, counts, connections, len(run.shots), run.work))
            except Failure as error:
                failed = True
                try:
                    run.shot("failed")
                except subprocess.CalledProcessError:
                    pass
                print("FAIL %s: %s" % (language, error))
            finally:
                sim.stop()
    finally:
        person.close()
        xvfb.terminate()
        xvfb.wait(timeout=10)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
