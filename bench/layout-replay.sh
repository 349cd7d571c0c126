#!/usr/bin/env bash
# A layout replayed in step: the device simulator sends 16 CIF cameras
# (352 x 288, 25 frames/s, 512 kbit/s with sensor-like noise) to the desktop
# application's 16-tile layout; after LIVE seconds the whole layout replays
# BACK seconds back and plays for PLAY seconds (then a step back and a step
# forward, then play again at speed 2), RUNS times. Printed per run:
#   - the tiles' clocks: while the layout plays at speed 1, each tile's
#     pictures are drawn a constant time after their wall-clock (arrival)
#     times; the medians of that offset per tile differ by so much between
#     tiles, and a tile's pictures are drawn up to so much later than its
#     median (95th percentile); their sum is how far apart the tiles' replays
#     are (target <= one frame interval, 40 ms);
#   - the spread of the wall-clock times of the pictures all tiles show at
#     each replayed picture drawn (each tile's newest), median, 95th
#     percentile and worst, from the moment every tile has shown one. The
#     cameras send 40 ms apart each but not at the same instants, and the
#     window takes pictures on 16 ms display ticks, so this spread is up to
#     about 40 + 16 ms even for tiles on one clock;
#   - how evenly the pictures arrived (steps between a tile's pictures).
#
#   bench/layout-replay.sh [BUILD_DIR] [RUNS] [LIVE] [BACK] [PLAY]
#                                     (defaults: build, 2, 20, 15, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-2}
live=${3:-20}
back=${4:-15}
play=${5:-10}
tolvik=$build/ui/tolvik
device=$build/tools/device/tolvik-device
for binary in "$tolvik" "$device"; do
  [[ -x $binary ]] || { echo "layout-replay: $binary is missing (build tolvik and tolvik-device)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$tolvik" "$device" "$work" "$runs" "$live" "$back" "$play" <<'PY'
import json, os, re, statistics, subprocess, sys, time

tolvik, device, work = sys.argv[1:4]
runs, live, back, play = int(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7])
TILES, FRAME_MS = 16, 40


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


def spreads(events, since, until):
    """The spread of the tiles' shown wall-clock times at each replayed
    picture drawn between since and until (monotonic ms), from the moment
    every tile has shown one."""
    shown, out = {}, []
    for e in events:
        if e.get("event") != "frame" or not e.get("replay") or not since <= e["t"] < until:
            continue
        shown[e["tile"]] = e["wall"]
        if len(shown) == TILES:
            out.append(max(shown.values()) - min(shown.values()))
    return out


def run(index):
    case = os.path.join(work, "run%d" % index)
    home = os.path.join(case, "home")
    os.makedirs(home)
    log = open(os.path.join(case, "device.log"), "w+")
    sim = subprocess.Popen([device, "--port", "0", "--size", "352x288", "--fps", "25",
                            "--bitrate", "512k", "--noise", "8", "--loop", "2"],
                           stdout=log, stderr=subprocess.STDOUT)
    port = None
    for _ in range(100):
        log.seek(0)
        m = re.search(r"^listening port=(\d+)", log.read(), re.M)
        if m:
            port = m.group(1)
            break
        time.sleep(0.1)
    if port is None:
        sim.kill()
        sys.exit("layout-replay: the device did not start")
    try:
        subprocess.run([tolvik, "--home", home, "--save-login", "127.0.0.1", port, "admin",
                        "admin"], check=True, stdout=subprocess.DEVNULL)
        script = os.path.join(case, "run.script")
        at = live + 1.0
        steps = [(at, "replay %d" % back), (at + 0.2, "play"), (at + play, "step -1"),
                 (at + play + 0.5, "step 1"), (at + play + 1.0, "speed 2"),
                 (at + play + 1.1, "play"), (at + play + 4.0, "live")]
        with open(script, "w") as f:
            f.write("1.0 layout 16\n")
            f.write("".join("1.0 assign %d 1 %d\n" % (k, k) for k in range(1, TILES + 1)))
            f.write("".join("%.2f %s\n" % step for step in steps))
        events_path = os.path.join(case, "events.jsonl")
        subprocess.run([tolvik, "--home", home, "--headless", "--layout", "desktop", "--script",
                        script, "--events", events_path, "--run-for", "%g" % (at + play + 5)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        sim.terminate()
        sim.wait()
    events = [json.loads(line) for line in open(events_path) if line.strip()]
    seek = next((e for e in events if e.get("event") == "replay" and e.get("state") == "seek"), None)
    end = next((e["t"] for e in events if e.get("event") == "replay" and e.get("state") == "live"),
               None)
    if not seek or end is None or len(seek.get("tiles", [])) != TILES:
        sys.exit("layout-replay: run %d: the layout did not replay: %s" % (index, seek))
    # Each tile's lateness: when it drew a picture against the picture's
    # wall-clock time (one constant apart), the median per tile; tiles whose
    # medians differ keep different clocks, a wide spread within a tile is
    # pictures drawn late.
    # Measured while the layout plays at speed 1 (from 2 s after the jump to
    # the step). The pictures' wall-clock times are their arrival times: the
    # steps between a tile's pictures show how evenly they arrived.
    step = next((e["t"] for e in events if e.get("event") == "action" and e.get("name") == "step"),
                end)
    per_tile, steps, last = {}, [], {}
    for e in events:
        if e.get("event") == "frame" and e.get("replay") and seek["t"] + 2000 <= e["t"] < step:
            per_tile.setdefault(e["tile"], []).append(e["t"] - e["wall"])
            if e["tile"] in last:
                steps.append(e["wall"] - last[e["tile"]])
            last[e["tile"]] = e["wall"]
    medians = [statistics.median(v) for v in per_tile.values()]
    jitter = [pct(v, 95) - statistics.median(v) for v in per_tile.values()]
    if len(medians) != TILES or not steps:
        sys.exit("layout-replay: run %d: not every tile replayed at speed 1" % index)
    clock_spreads.append(max(medians) - min(medians) + max(jitter))
    if medians and steps:
        print("run %d: tiles' median draw offsets differ by %d ms, p95 - median within a tile up "
              "to %d ms; arrival steps between a tile's pictures p5 %d median %d p95 %d ms" %
              (index, max(medians) - min(medians), max(jitter), pct(steps, 5),
               statistics.median(steps), pct(steps, 95)))
    return spreads(events, seek["t"], end)


worst_all, clock_spreads = [], []
for index in range(1, runs + 1):
    values = run(index)
    if not values:
        sys.exit("layout-replay: run %d: no replayed pictures in every tile" % index)
    worst_all.append(max(values))
    print("run %d: %d pictures drawn, spread_ms median %d p95 %d worst %d" %
          (index, len(values), statistics.median(values), pct(values, 95), max(values)))
print("layout_replay_wall_spread_ms worst %d (cameras' phases and display ticks included)" %
      max(worst_all))
clock = max(clock_spreads)
print("layout_replay_clock_spread_ms %d (target <= %d: %s)" %
      (clock, FRAME_MS, "ok" if clock <= FRAME_MS else "MISSED"))
PY
