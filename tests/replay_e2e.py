#!/usr/bin/env python3
"""Replay, export and recording end to end in the desktop application against
the device simulator (cameras 1-4 of one device in a 2x2 layout; the
simulator writes what it sends each connection).

Usage: replay_e2e.py TOLVIK TOLVIK_DEVICE WORKDIR [--slow] [CASE...]
       replay_e2e.py --list

Cases:
  layout   the whole layout replays BACK seconds back after PLAY seconds:
           every tile shows a replayed picture from just before that moment,
           all within one frame interval of each other; a step back and
           forth moves every tile by one picture; play and live; then 10 s
           of camera 4 are exported and the file's packets are exactly the
           camera's (ffprobe -show_packets -show_data on both) and its
           decoded pictures the same as the camera's stream's; the clip
           opened in the client plays in the tile on its own timeline.
           Short form: BACK 5 after 14 s of play.
  layout-30  the same, 30 s back after 40 s.
  kill     recording on, the client killed with SIGKILL: every segment opens
           in ffprobe and the last holds all but about a second before the
           kill.
  skin     the skinned window's replay key: R replays the last 30 s of the
           camera shown (pictures marked as replayed, with their wall-clock
           times, moving on), Space pauses and plays, R again returns to
           live; the script's replay 3 and live do the same; screenshots of
           the marked picture in English and Chinese.
  open     a clip exported from camera 1 opens in the empty, enlarged tile 2
           (read off the window thread): it plays there on the clip's own
           timeline, and live leaves the tile empty again.
  full     recording onto a small tmpfs (a mount namespace of its own; skipped
           where one cannot be made): recording stops with "disk is full" in
           the record event, every segment written opens in ffprobe, and the
           other files of the application folder are still there, whole.
"""
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Simulator, clean_exit, fresh_home, read_events,  # noqa: E402
                         run_cases, save_login)

# Every case runs the client for 10 s or more.
CASES = {"layout": {"back": 5, "play": 14, "slow": True},
         "layout-30": {"back": 30, "play": 40, "slow": True}, "kill": {"slow": True},
         "full": {"slow": True}, "skin": {"slow": True},
         "open": {"slow": True}}
TILES = [1, 2, 3, 4]
ASSIGN = ["layout 4", "assign 1 1 1", "assign 2 1 2", "assign 3 1 3", "assign 4 1 4"]
FRAME_MS = 40  # the simulator's 25 frames a second


def write_script(path, timed, scale):
    with open(path, "w") as f:
        f.write("".join("%.2f %s\n" % (at * scale, action) for at, action in timed))


def client_args(tolvik, home, script, events, run_for, scale):
    return [tolvik, "--home", home, "--headless", "--layout", "desktop", "--script", script,
            "--events", events, "--run-for", "%.2f" % (run_for * scale)]


def ffprobe_packets(path, fmt=None):
    """The packets of a file as ffprobe reads them: each a list of NAL units
    (the bytes after a start code or a length prefix, trailing zero bytes
    dropped); None when ffprobe cannot open it."""
    args = ["ffprobe", "-v", "error"] + (["-f", fmt] if fmt else []) + [
        "-select_streams", "v:0", "-show_packets", "-show_data", path]
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        return None
    packets, data, inside = [], bytearray(), False
    for line in run.stdout.splitlines():
        if line == "[PACKET]":
            data, inside = bytearray(), True
        elif line == "[/PACKET]":
            packets.append(bytes(data))
            inside = False
        elif inside:
            m = re.match(r"^[0-9a-f]{8}: ((?:[0-9a-f]{2,4} ?)+)", line)
            if m:
                data += bytes.fromhex(m.group(1).replace(" ", ""))
    return [nal_units(p, annexb=(fmt == "h264")) for p in packets]


def nal_units(data, annexb):
    units = []
    if annexb:
        for part in re.split(b"\x00\x00\x01", data):
            part = part.rstrip(b"\x00")
            if part:
                units.append(part)
    else:
        i = 0
        while i + 4 <= len(data):
            n = int.from_bytes(data[i:i + 4], "big")
            units.append(data[i + 4:i + 4 + n].rstrip(b"\x00"))
            i += 4 + n
    return units


def contiguous_in(part, whole):
    """Where `part` is a contiguous run of `whole`, else -1."""
    if not part:
        return -1
    for start in range(len(whole) - len(part) + 1):
        if whole[start] == part[0] and whole[start:start + len(part)] == part:
            return start
    return -1


def replay_frames(events, tile, since):
    return [e for e in events if e["event"] == "frame" and e.get("tile") == tile
            and e.get("replay") and e["t"] >= since]


def layout_case(tolvik, device, work, home, case, scale):
    errors = []
    back, play = case["back"], case["play"]
    record = os.path.join(work, "sent")
    os.makedirs(record)
    sim = Simulator(device, options=["--record", record], rtsp=False, onvif=False)
    clip = os.path.join(work, "clips", "camera 4.mp4")
    try:
        if save_login(tolvik, home, ["127.0.0.1", str(sim.port), "admin", "admin"]) != 0:
            return ["--save-login failed"]
        timed = [(0.3 + 0.05 * i, a) for i, a in enumerate(ASSIGN)]
        timed += [(play, "replay %d" % back), (play + 1.0, "step -1"), (play + 1.5, "step 1"),
                  (play + 2.0, "speed 2"), (play + 2.1, "play"), (play + 3.0, "pause"),
                  (play + 3.2, "export 10 " + clip), (play + 4.0, "live"),
                  (play + 5.0, "open " + clip), (play + 5.5, "play")]
        script = os.path.join(work, "run.script")
        write_script(script, timed, scale)
        events_path = os.path.join(work, "events.jsonl")
        run = subprocess.run(client_args(tolvik, home, script, events_path, play + 7.5, scale),
                             timeout=120 * scale, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
    finally:
        sim.stop()
    if run.returncode != 0:
        return ["client exited with %d:\n%s" % (run.returncode, run.stdout[-2000:])]
    events, errors = read_events(events_path)
    errors += [e["message"] for e in events if e["event"] == "script-error"]
    errors += clean_exit(events)
    replays = [e for e in events if e["event"] == "replay"]
    seek = next((e for e in replays if e["state"] == "seek"), None)
    if not seek or seek.get("tiles") != TILES:
        return errors + ["no replay of tiles 1-4: %s" % replays]
    moment = seek["wall"]
    # The jump: each tile's first replayed picture arrived by the moment, at
    # most a frame interval (and the machine's slack) before it, all in step.
    firsts = {}
    for tile in TILES:
        shown = replay_frames(events, tile, seek["t"])
        if not shown:
            errors.append("tile %d showed no replayed picture" % tile)
            continue
        firsts[tile] = shown[0]
        if not moment - 3 * FRAME_MS <= shown[0]["wall"] <= moment:
            errors.append("tile %d replayed %d ms from the moment" % (tile, shown[0]["wall"] - moment))
    if len(firsts) == len(TILES):
        walls = [f["wall"] for f in firsts.values()]
        if max(walls) - min(walls) > FRAME_MS:
            errors.append("the tiles' first replayed pictures are %d ms apart" %
                          (max(walls) - min(walls)))
    # A step back shows an earlier picture in every tile, a step forth a later one.
    steps = [e["t"] for e in events if e["event"] == "action" and e["name"] == "step"]
    if len(steps) == 2:
        for tile in TILES:
            back_walls = [e["wall"] for e in replay_frames(events, tile, steps[0])
                          if e["t"] < steps[1]]
            forth_walls = [e["wall"] for e in replay_frames(events, tile, steps[1])]
            if not back_walls or tile not in firsts or back_walls[-1] >= firsts[tile]["wall"]:
                errors.append("tile %d: step -1 showed no earlier picture" % tile)
            elif not forth_walls or forth_walls[0] <= back_walls[-1]:
                errors.append("tile %d: step 1 showed no later picture" % tile)
    live = next((e["t"] for e in events if e["event"] == "replay" and e["state"] == "live"), None)
    opened = next((e for e in events if e["event"] == "open"), None)
    until = opened["t"] if opened else float("inf")
    after_live = [e for e in events if e["event"] == "frame" and live and live < e["t"] < until]
    if not after_live or any(e.get("replay") for e in after_live[8:]):
        errors.append("the tiles did not go back to live pictures")
    # The exported clip holds exactly packets the camera sent.
    export = next((e for e in events if e["event"] == "export"), None)
    if not export or "error" in export or export.get("file") != clip:
        return errors + ["export failed: %s" % export]
    if export.get("ms", 0) < 9500:
        errors.append("the clip is %s ms long, not 10 s" % export.get("ms"))
    exported = ffprobe_packets(clip)
    if not exported:
        return errors + ["ffprobe cannot read the clip"]
    sent_files = [f for f in os.listdir(record) if f.endswith("-ch3.h264")]
    if len(sent_files) != 1:
        return errors + ["the simulator wrote %s for camera 4" % sent_files]
    sent = ffprobe_packets(os.path.join(record, sent_files[0]), "h264")
    start = contiguous_in(exported, sent or [])
    if start < 0:
        return errors + ["the clip's %d packets are not a run of the %d the camera sent" %
                         (len(exported), len(sent or []))]
    # Opened in the client, the clip plays in the shown tile on its own
    # timeline: replayed pictures from its first to its last.
    if not opened or "error" in opened or opened.get("tile") != 4:
        errors.append("opening the clip failed: %s" % opened)
    else:
        shown = replay_frames(events, 4, opened["t"])
        if len(shown) < 5:
            errors.append("the opened clip showed %d pictures" % len(shown))
        elif any(not opened["first"] <= e["wall"] <= opened["last"] for e in shown):
            errors.append("the opened clip showed pictures outside its timeline")
        if opened.get("packets") != len(exported):
            errors.append("the opened clip has %s packets, the file %d" %
                          (opened.get("packets"), len(exported)))
    # Its pictures are those of the camera's stream, bit for bit (the clip
    # starts at a key frame).
    clip_sums = frame_md5(clip)
    sent_sums = frame_md5(os.path.join(record, sent_files[0]), "h264")
    if not clip_sums or clip_sums != sent_sums[start:start + len(clip_sums)]:
        errors.append("the clip's %d pictures differ from the camera's from picture %d" %
                      (len(clip_sums), start))
    return errors


def frame_md5(path, fmt=None):
    """The MD5 of each decoded picture, in order."""
    args = ["ffmpeg", "-v", "error"] + (["-f", fmt] if fmt else []) + [
        "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "framemd5", "-"]
    run = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return [line.rsplit(",", 1)[1].strip() for line in run.stdout.splitlines()
            if line and not line.startswith("#")]


def kill_case(tolvik, device, work, home, scale):
    sim = Simulator(device, rtsp=False, onvif=False)
    try:
        if save_login(tolvik, home, ["127.0.0.1", str(sim.port), "admin", "admin"]) != 0:
            return ["--save-login failed"]
        timed = [(0.3 + 0.05 * i, a) for i, a in enumerate(ASSIGN)] + [(2.0, "record on")]
        script = os.path.join(work, "run.script")
        write_script(script, timed, scale)
        events_path = os.path.join(work, "events.jsonl")
        proc = subprocess.Popen(client_args(tolvik, home, script, events_path, 60, scale),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        record_on = None
        deadline = time.monotonic() + 30 * scale
        while record_on is None and time.monotonic() < deadline:
            time.sleep(0.1)
            events, _ = read_events(events_path) if os.path.exists(events_path) else ([], [])
            record_on = next((e for e in events if e["event"] == "record"), None)
        time.sleep(6.0 * scale)
        proc.send_signal(signal.SIGKILL)
        proc.wait()
    finally:
        sim.stop()
    if not record_on:
        return ["no record event"]
    folder = record_on["folder"]
    segments = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.endswith(".mp4"))
    if len(segments) != 4:
        return ["%d segments after the kill, not one per camera: %s" % (len(segments), segments)]
    errors = []
    for segment in segments:
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                                "-of", "csv=p=0", segment], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        if probe.returncode != 0 or probe.stderr.strip():
            errors.append("%s does not open: %s" % (segment, probe.stderr.strip()))
            continue
        # Recorded from the first key frame after "record on" (the simulator
        # sends one every 2 s) to the kill, less at most the last second.
        duration = float(probe.stdout.strip() or 0)
        if duration < 6.0 * scale - 2.0 - 1.2:
            errors.append("%s holds %.1f s of about 6 s" % (segment, duration))
    return errors


def full_case(tolvik, device, work, home, scale):
    if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIP: no mount namespace here")
        return []
    sim = Simulator(device, rtsp=False, onvif=False)
    folder = os.path.join(home, "recordings")
    kept = os.path.join(work, "kept")
    os.makedirs(folder, exist_ok=True)
    os.makedirs(kept, exist_ok=True)
    try:
        if save_login(tolvik, home, ["127.0.0.1", str(sim.port), "admin", "admin"]) != 0:
            return ["--save-login failed"]
        before = {f: open(os.path.join(home, f), "rb").read() for f in os.listdir(home)
                  if os.path.isfile(os.path.join(home, f))}
        timed = [(0.3 + 0.05 * i, a) for i, a in enumerate(ASSIGN)]
        timed += [(2.0, "record on"), (12.0, "record off")]
        script = os.path.join(work, "run.script")
        write_script(script, timed, scale)
        events_path = os.path.join(work, "events.jsonl")
        # The recordings folder on a 600 KiB tmpfs seen by the client only;
        # the segments are copied out before the namespace goes.
        wrapper = ('mount --make-rprivate / && mount -t tmpfs -o size=600k tmpfs "$0" && '
                   '"$@"; code=$?; cp "$0"/*.mp4 "%s"/ 2>/dev/null; exit $code' % kept)
        run = subprocess.run(["unshare", "-m", "sh", "-c", wrapper, folder] +
                             client_args(tolvik, home, script, events_path, 14.0, scale),
                             timeout=120 * scale, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
    finally:
        sim.stop()
    if run.returncode != 0:
        return ["client exited with %d:\n%s" % (run.returncode, run.stdout[-2000:])]
    events, errors = read_events(events_path)
    off = next((e for e in events if e["event"] == "record" and e["state"] == "off"), None)
    if not off:
        return errors + ["no record off event"]
    if not any("disk is full" in e or "No space" in e for e in off.get("errors", [])):
        errors.append("no full-disk error in %s" % off)
    segments = sorted(os.path.join(kept, f) for f in os.listdir(kept))
    if not segments:
        errors.append("no segment was written")
    for segment in segments:
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                                "-of", "csv=p=0", segment], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        if probe.returncode != 0 or probe.stderr.strip():
            errors.append("%s does not open: %s" % (segment, probe.stderr.strip()))
    for name, data in before.items():
        path = os.path.join(home, name)
        if data and (not os.path.isfile(path) or os.path.getsize(path) == 0):
            errors.append("%s was harmed" % name)
    return errors


def skin_case(tolvik, device, work, home, scale):
    sim = Simulator(device, rtsp=False, onvif=False)
    shots = [os.path.join(work, "replay-%s.png" % lang) for lang in ("en", "zh")]
    try:
        if save_login(tolvik, home, ["127.0.0.1", str(sim.port), "admin", "admin"]) != 0:
            return ["--save-login failed"]
        timed = [(0.3, "connect"), (8.0, "key r"), (9.5, "key space"), (9.7, "screenshot " + shots[0]),
                 (10.5, "key space"), (11.5, "key r"), (13.0, "language zh"),
                 (13.5, "replay 3"), (14.5, "screenshot " + shots[1]), (15.0, "live")]
        script = os.path.join(work, "run.script")
        write_script(script, timed, scale)
        events_path = os.path.join(work, "events.jsonl")
        run = subprocess.run([tolvik, "--home", home, "--headless", "--layout", "skin", "--script",
                              script, "--events", events_path, "--run-for", "%.2f" % (17 * scale)],
                             timeout=120 * scale, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
    finally:
        sim.stop()
    if run.returncode != 0:
        return ["client exited with %d:\n%s" % (run.returncode, run.stdout[-2000:])]
    events, errors = read_events(events_path)
    errors += [e["message"] for e in events if e["event"] == "script-error"]
    errors += clean_exit(events)
    states = [e["state"] for e in events if e["event"] == "replay"]
    if states != ["seek", "pause", "play", "live", "seek", "live"]:
        return errors + ["replay events: %s" % states]
    at = [e["t"] for e in events if e["event"] == "replay"]
    frames = [e for e in events if e["event"] == "frame"]

    def between(start, end):
        return [e for e in frames if start < e["t"] < end]

    # Replayed pictures between the key and the pause: marked, from well
    # before the key, moving on.
    replayed = [e for e in between(at[0], at[1]) if e.get("replay")]
    if len(replayed) < 10:
        errors.append("%d replayed pictures after the replay key" % len(replayed))
    else:
        # 30 s back is before the first kept picture: the replay starts there,
        # seconds before the key.
        seek = next(e for e in events if e["event"] == "replay")
        if not seek["wall"] <= replayed[0]["wall"] <= seek["now"] - 5000:
            errors.append("the replay started %d ms before the key" %
                          (seek["now"] - replayed[0]["wall"]))
        if replayed[-1]["wall"] <= replayed[0]["wall"]:
            errors.append("the replay did not move on")
    # Paused: no new pictures until Space again; then replayed ones again.
    if between(at[1] + 300, at[2]):
        errors.append("pictures drawn while paused")
    if len([e for e in between(at[2], at[3]) if e.get("replay")]) < 5:
        errors.append("no replayed pictures after play")
    # Back to live: live pictures (no replay mark) until the next replay.
    live = between(at[3] + 300, at[4])
    if len(live) < 5 or any(e.get("replay") for e in live):
        errors.append("not back to live pictures after the second key")
    again = [e for e in between(at[4], at[5]) if e.get("replay")]
    if len(again) < 5:
        errors.append("the script's replay showed %d pictures" % len(again))
    for shot in shots:
        if not os.path.exists(shot):
            errors.append("no screenshot " + shot)
    return errors


def open_case(tolvik, device, work, home, scale):
    sim = Simulator(device, rtsp=False, onvif=False)
    clip = os.path.join(work, "clips", "camera 1.mp4")
    try:
        if save_login(tolvik, home, ["127.0.0.1", str(sim.port), "admin", "admin"]) != 0:
            return ["--save-login failed"]
        timed = [(0.3, "layout 4"), (0.4, "assign 1 1 1"), (8.0, "export 5 " + clip),
                 (9.0, "enlarge 2"), (9.5, "open " + clip), (10.0, "play"), (12.5, "live")]
        script = os.path.join(work, "run.script")
        write_script(script, timed, scale)
        events_path = os.path.join(work, "events.jsonl")
        run = subprocess.run(client_args(tolvik, home, script, events_path, 14.5, scale),
                             timeout=120 * scale, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
    finally:
        sim.stop()
    if run.returncode != 0:
        return ["client exited with %d:\n%s" % (run.returncode, run.stdout[-2000:])]
    events, errors = read_events(events_path)
    errors += [e["message"] for e in events if e["event"] == "script-error"]
    errors += clean_exit(events)
    opened = next((e for e in events if e["event"] == "open"), None)
    if not opened or "error" in opened or opened.get("tile") != 2:
        return errors + ["opening the clip in the empty tile failed: %s" % opened]
    live = next((e["t"] for e in events if e["event"] == "replay" and e["state"] == "live"), None)
    shown = [e for e in replay_frames(events, 2, opened["t"]) if not live or e["t"] < live]
    if len(shown) < 20:
        errors.append("the clip showed %d pictures in tile 2" % len(shown))
    elif any(not opened["first"] <= e["wall"] <= opened["last"] for e in shown):
        errors.append("the clip showed pictures outside its timeline")
    if not live:
        errors.append("no live event")
    elif [e for e in events if e["event"] == "frame" and e.get("tile") == 2 and e["t"] > live + 300]:
        errors.append("tile 2 showed pictures after live")
    return errors


def run_case(name, case, tolvik, device, work, scale):
    work = os.path.join(work, name)
    home = fresh_home(work)
    if name == "kill":
        return kill_case(tolvik, device, work, home, scale)
    if name == "full":
        return full_case(tolvik, device, work, home, scale)
    if name == "open":
        return open_case(tolvik, device, work, home, scale)
    if name == "skin":
        return skin_case(tolvik, device, work, home, scale)
    return layout_case(tolvik, device, work, home, case, scale)


if __name__ == "__main__":
    sys.exit(run_cases(CASES, run_case))
