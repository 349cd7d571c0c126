#!/usr/bin/env bash
# Send-to-draw latency of an RTSP camera, for each of the client's RTSP layers
# (GStreamer's, the default, and libavformat's, TOLVIK_RTSP_CLIENT=libav),
# each beside ffplay's on the same server in the same run: tolvik-device --rtsp --verbose prints the RTP time and the
# monotonic time of every frame as its last packet leaves (rtsp-frame lines);
# the client (headless, an RTSP login to /ch1) prints every picture drawn with
# its time stamp (ms since the stream's first frame), joined on the RTP time
# relative to the stream's frame 0. ffplay -fflags nobuffer -flags low_delay
# -framedrop plays /ch2 at the same time (SDL's dummy video driver, so no
# display is needed); its pictures are timed when the showinfo filter hands
# them on, just before display (which favours ffplay by the display step),
# joined on the frame number. The first picture is timed from the connect tap
# (client) and from ffplay's start.
#
#   bench/latency-rtsp.sh [BUILD_DIR] [SECONDS] [CLIENTS]
#   (defaults: build, 12, "gstreamer libav")
# Targets at 352x288, 25 fps, TCP on loopback: median <= 12 ms, 95th
# percentile <= 25 ms, first picture <= 1000 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-12}
clients=${3:-gstreamer libav}
exec python3 - "$build" "$seconds" "$clients" <<'PY'
import json, os, re, subprocess, sys, tempfile, threading, time

build, seconds, clients = sys.argv[1], float(sys.argv[2]), sys.argv[3].split()
tolvik, device = build + "/ui/tolvik", build + "/tools/device/tolvik-device"
mono = lambda: time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0

def summary(name, latencies, first):
    latencies.sort()
    if not latencies:
        print("%s: no frames joined" % name)
        return
    pct = lambda p: latencies[min(len(latencies) - 1, int(round(p / 100.0 * (len(latencies) - 1))))]
    print("%-18s %5d frames  median %5.1f ms  p95 %5.1f ms  max %5.1f ms  first picture %5.0f ms"
          % (name, len(latencies), pct(50), pct(95), latencies[-1], first))
    return pct(50), pct(95), first

def run(client_name):
  work = tempfile.mkdtemp()

  sim = subprocess.Popen([device, "--port", "0", "--rtsp", "0", "--verbose", "--size", "352x288",
                          "--fps", "25"], stdout=subprocess.PIPE, text=True)
  lines = []
  port = None
  while port is None:
      line = sim.stdout.readline()
      if not line:
          sys.exit("latency-rtsp: the simulator did not start")
      m = re.match(r"rtsp port=(\d+)", line)
      port = m and m.group(1)
  threading.Thread(target=lambda: lines.extend(sim.stdout), daemon=True).start()
  address = "rtsp://127.0.0.1:%s/ch%%d" % port

  home = os.path.join(work, "home")
  subprocess.run([tolvik, "--home", home, "--save-login", address % 1, port, "admin", "admin"],
                 check=True, stdout=subprocess.DEVNULL)
  with open(os.path.join(work, "run.script"), "w") as f:
      f.write("1.0 connect\n")

  ffplay_frames = []  # (frame number, monotonic ms)
  def run_ffplay():
      env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
      p = subprocess.Popen(["ffplay", "-hide_banner", "-loglevel", "info", "-fflags", "nobuffer",
                            "-flags", "low_delay", "-framedrop", "-rtsp_transport", "tcp", "-an",
                            "-vf", "showinfo", "-autoexit",
                            "rtsp://admin:admin@127.0.0.1:%s/ch2" % port],
                           stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
      ffplay_frames.append((-1, mono()))
      for line in iter(p.stderr.readline, b""):
          m = re.search(rb"showinfo_0 @ [^\]]*\] n: *(\d+) ", line)
          if m:
              ffplay_frames.append((int(m.group(1)), mono()))
      p.wait()
  ff_thread = threading.Thread(target=run_ffplay, daemon=True)
  ff_thread.start()
  subprocess.run([tolvik, "--home", home, "--headless", "--script", os.path.join(work, "run.script"),
                  "--events", os.path.join(work, "events.jsonl"), "--run-for", "%g" % seconds],
                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                 env=dict(os.environ, TOLVIK_RTSP_CLIENT=client_name))
  subprocess.run(["pkill", "-P", str(os.getpid()), "-x", "ffplay"])
  sim.terminate()
  sim.wait()
  ff_thread.join(timeout=5)

  sent = {1: {}, 2: {}}
  for line in lines:
      m = re.match(r"rtsp-frame path=/ch(\d+) n=(\d+) rtp=(\d+) mono=(\d+)", line)
      if m and int(m.group(1)) in sent:
          sent[int(m.group(1))][int(m.group(2))] = (int(m.group(3)), int(m.group(4)))

  events = [json.loads(l) for l in open(os.path.join(work, "events.jsonl"))]
  tap = next(e["t"] for e in events if e["event"] == "action" and e["name"] == "connect")
  frames = [e for e in events if e["event"] == "frame"]
  # The client's time stamps count from the first frame it received, which may
  # be frame 0 or one of the next few (those sent while it was still setting
  # up): the base that joins the most pictures is taken.
  def joined(base):
      return {((rtp - base) % 2**32 * 1000 + 45000) // 90000: t for rtp, t in sent[1].values()}
  stamps = [e["ts"] for e in frames]
  bases = [sent[1][n][0] for n in range(10) if n in sent[1]]
  by_ms = max((joined(b) for b in bases), key=lambda m: sum(ts in m for ts in stamps), default={})
  client = summary("tolvik " + client_name, [e["t"] - by_ms[e["ts"]] for e in frames if e["ts"] in by_ms],
                   frames[0]["t"] - tap if frames else float("nan"))
  start = ffplay_frames[0][1] if ffplay_frames else 0
  ff = [(n, t) for n, t in ffplay_frames if n >= 0]
  peer = summary("ffplay (beside)", [t - sent[2][n][1] for n, t in ff if n in sent[2]],
                 ff[0][1] - start if ff else float("nan"))
  if client:
      ok = lambda v, target: "ok" if v <= target else "MISSED"
      print("targets: median <= 12 ms %s, p95 <= 25 ms %s, first picture <= 1000 ms %s"
            % (ok(client[0], 12), ok(client[1], 25), ok(client[2], 1000)))
  if client and peer:
      print("tolvik %s / ffplay: median %.2f, p95 %.2f"
            % (client_name, client[0] / max(peer[0], 0.1), client[1] / max(peer[1], 0.1)))

for name in clients:
  run(name)
PY
