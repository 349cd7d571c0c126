#!/usr/bin/env bash
# The age of the picture shown against the time from sending to drawing: the
# desktop application plays one camera of the simulator in a one-tile layout
# with the tile's age overlay on (script action `age 1`); each frame event
# carries the picture's age (age_ms: from the arrival of its frame's last
# byte to the tile taking it to draw), and the simulator's --verbose lines
# the monotonic time each frame left it. Joined on the time stamp, on
# loopback the two should agree: printed per picture are send-to-draw, the
# shown age and their difference (median, 95th percentile, largest), for the
# device protocol and for an RTSP camera over TCP (GStreamer's client).
#
#   bench/age.sh [BUILD_DIR] [SECONDS]          (defaults: build, 12)
# Target: the shown age agrees with send-to-draw within 5 ms (95th
# percentile of the difference).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-12}
tolvik=$build/ui/tolvik
device=$build/tools/device/tolvik-device
for binary in "$tolvik" "$device"; do
  [[ -x $binary ]] || { echo "age: $binary is missing (build tolvik and tolvik-device)"; exit 1; }
done
python3 - "$tolvik" "$device" "$seconds" <<'PY'
import json, os, re, shutil, subprocess, sys, tempfile, threading

tolvik, device, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


def run(kind):
    work = tempfile.mkdtemp()
    try:
        argv = [device, "--port", "0", "--verbose", "--size", "352x288", "--fps", "25"]
        if kind == "rtsp":
            argv += ["--rtsp", "0"]
        sim = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        lines, port = [], None
        pattern = r"rtsp port=(\d+)" if kind == "rtsp" else r"listening port=(\d+)"
        while port is None:
            line = sim.stdout.readline()
            if not line:
                sys.exit("age: the simulator did not start")
            m = re.match(pattern, line)
            port = m and m.group(1)
        threading.Thread(target=lambda: lines.extend(sim.stdout), daemon=True).start()
        home = os.path.join(work, "home")
        login = ["rtsp://127.0.0.1:%s/ch1" % port] if kind == "rtsp" else ["127.0.0.1"]
        subprocess.run([tolvik, "--home", home, "--save-login"] + login + [port, "admin", "admin"],
                       check=True, stdout=subprocess.DEVNULL)
        script = os.path.join(work, "run.script")
        with open(script, "w") as f:
            f.write("1.0 layout 1\n1.0 assign 1 1 1\n1.0 age 1\n")
        events_path = os.path.join(work, "events.jsonl")
        subprocess.run([tolvik, "--home", home, "--headless", "--layout", "desktop", "--script",
                        script, "--events", events_path, "--run-for", "%g" % seconds],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sim.terminate()
        sim.wait()
        events = [json.loads(l) for l in open(events_path)]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    frames = [e for e in events if e["event"] == "frame" and "age_ms" in e]
    stats = [e for e in events if e["event"] == "stats"]
    if kind == "rtsp":
        sent = {}
        for line in lines:
            m = re.match(r"rtsp-frame path=/ch1 n=(\d+) rtp=(\d+) mono=(\d+)", line)
            if m:
                sent[int(m.group(1))] = (int(m.group(2)), int(m.group(3)))
        # The client's time stamps count from the first frame it received:
        # the base that joins the most pictures is taken.
        def joined(base):
            return {((rtp - base) % 2**32 * 1000 + 45000) // 90000: t for rtp, t in sent.values()}
        stamps = [e["ts"] for e in frames]
        bases = [sent[n][0] for n in range(10) if n in sent]
        by_ts = max((joined(b) for b in bases), key=lambda m: sum(ts in m for ts in stamps),
                    default={})
    else:
        by_ts = {}
        for line in lines:
            m = re.match(r"frame ts=(\d+) mono=(\d+) .*channel=0 ", line)
            if m:
                by_ts[int(m.group(1))] = int(m.group(2))
    pairs = [(e["t"] - by_ts[e["ts"]], e["age_ms"]) for e in frames if e["ts"] in by_ts]
    if not pairs:
        print("%s: no picture could be joined with its send (%d frames with an age)"
              % (kind, len(frames)))
        return False
    draw = [d for d, _ in pairs]
    age = [a for _, a in pairs]
    diff = [abs(d - a) for d, a in pairs]
    print("%s: %d pictures joined; send_to_draw_ms median %.1f p95 %.1f; shown age_ms median %.1f "
          "p95 %.1f; |difference| ms median %.1f p95 %.1f max %.1f (target p95 <= 5: %s)"
          % (kind, len(pairs), pct(draw, 50), pct(draw, 95), pct(age, 50), pct(age, 95),
             pct(diff, 50), pct(diff, 95), max(diff), "ok" if pct(diff, 95) <= 5 else "MISSED"))
    if stats:
        print("%s: last stats event: %s" % (kind, json.dumps(stats[-1])))
    return pct(diff, 95) <= 5


results = [run(kind) for kind in ("device", "rtsp")]
sys.exit(0 if all(results) else 1)
PY
