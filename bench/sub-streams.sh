#!/usr/bin/env bash
# A wall of 16 cameras with sub-streams in the desktop application: the
# simulator's RTSP server serves 16 channels of 1920 x 1080 main streams
# (2 Mbit/s) and 352 x 288 sub-streams (512 kbit/s), 25 frames a second, with
# sensor-like noise so that they carry their whole bit rate; each
# stream size is encoded once (--loop) and looped for every channel, so that
# 16 full-size streams do not need 16 live encoders. The client shows a 4 x 4
# layout full screen on a 1920 x 1080 X server (Xvfb), tile K playing camera
# K (its main and sub-stream addresses saved as an RTSP login). Two runs:
#   sub   the tiles choose by size: a 480 x 270 tile plays the sub-stream;
#   main  the same wall with every tile fixed to main (`stream K main`).
# Over SECONDS of steady playback the client's processor time (user + system,
# from /proc) is set beside 16 `ffmpeg -threads 1 -re` decoding a recorded
# sub-stream at once (as the wall decodes: many decoders paced, in turn),
# less each process's start (decoding only the first picture). Printed: the
# sub wall against ffmpeg (target <= 1.15), the sub wall against the main wall
# (target <= 0.15), the sub wall's largest resident memory (target <= 200 MiB)
# and the pictures drawn per tile per second.
#
#   bench/sub-streams.sh [BUILD_DIR] [SECONDS]     (defaults: build, 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-20}
tolvik=$build/ui/tolvik
device=$build/tools/device/tolvik-device
for binary in "$tolvik" "$device"; do
  [[ -x $binary ]] || { echo "sub-streams: $binary is missing (build tolvik and tolvik-device)"; exit 1; }
done
for tool in Xvfb ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "sub-streams: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
cleanup() {
  kill "${xvfb_pid:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 50); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { cat "$work/xvfb.log"; echo "sub-streams: Xvfb did not start"; exit 1; }
display=":$(head -n 1 "$work/display")"

DISPLAY=$display python3 - "$tolvik" "$device" "$work" "$seconds" <<'PY'
import json, os, re, socket, statistics, subprocess, sys, time
tolvik, device, work, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
TILES, FPS = 16, 25
START = 1.0     # the layout and its cameras, then full screen
SETTLE = 8.0    # every tile connected and past its first key frames
ticks = os.sysconf("SC_CLK_TCK")
quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cpu_of(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks


def rss_kib(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


rtsp = free_port()
sim_log = open(os.path.join(work, "device.log"), "w+")
sim = subprocess.Popen([device, "--port", "0", "--rtsp", str(rtsp), "--size", "1920x1080",
                        "--bitrate", "2M", "--sub-size", "352x288", "--sub-bitrate", "512k",
                        "--fps", str(FPS), "--key-interval", "100", "--loop", "4",
                        "--noise", "8"],
                       stdout=sim_log, stderr=subprocess.STDOUT)


def run(mode):
    home = os.path.join(work, "home-" + mode)
    for k in range(1, TILES + 1):
        url = "rtsp://127.0.0.1:%d/ch%d" % (rtsp, k)
        subprocess.run([tolvik, "--home", home, "--save-login", url, str(rtsp), "admin", "admin",
                        url + "/sub"], check=True, timeout=60, **quiet)
    script = os.path.join(work, mode + ".script")
    with open(script, "w") as f:
        f.write("%.1f layout 16\n" % START)
        f.write("".join("%.1f assign %d %d\n" % (START, k, k) for k in range(1, TILES + 1)))
        if mode == "main":
            f.write("".join("%.1f stream %d main\n" % (START, k) for k in range(1, TILES + 1)))
        f.write("%.1f fullscreen on\n" % (START + 0.5))
    events_path = os.path.join(work, "events-%s.jsonl" % mode)
    start = time.monotonic()
    client = subprocess.Popen([tolvik, "--home", home, "--layout", "desktop", "--script", script,
                               "--events", events_path, "--run-for",
                               str(START + SETTLE + seconds + 1.5)], **quiet)
    time.sleep(max(0.0, start + START + SETTLE - time.monotonic()))
    t0, c0 = time.monotonic(), cpu_of(client.pid)
    rss = 0
    while time.monotonic() < t0 + seconds:
        rss = max(rss, rss_kib(client.pid))
        time.sleep(0.5)
    t1, c1 = time.monotonic(), cpu_of(client.pid)
    client.wait()
    events = [json.loads(l) for l in open(events_path)]
    frames = [e for e in events if e["event"] == "frame" and t0 * 1000 <= e["t"] < t1 * 1000]
    per_tile = [len([e for e in frames if e.get("tile") == k]) / (t1 - t0)
                for k in range(1, TILES + 1)]
    streams = sorted({(e.get("stream"), e.get("width"), e.get("height")) for e in frames},
                     key=str)
    return c1 - c0, t1 - t0, rss, per_tile, streams


try:
    for _ in range(100):
        sim_log.seek(0)
        if re.search(r"^rtsp port=", sim_log.read(), re.M):
            break
        time.sleep(0.1)
    else:
        sys.exit("sub-streams: the simulator's RTSP server did not start")
    results = {mode: run(mode) for mode in ("sub", "main")}
    # The peer's stream: a sub-stream as the simulator sends it.
    clip = os.path.join(work, "sub.h264")
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp",
                    "-i", "rtsp://admin:admin@127.0.0.1:%d/ch1/sub" % rtsp, "-t", str(seconds),
                    "-c", "copy", "-f", "h264", clip], check=True, timeout=seconds + 30, **quiet)
finally:
    sim.terminate()
    sim.wait()

decode = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1"]


def cpu_of_children(procs):
    total = 0.0
    for proc in procs:
        usage = os.wait4(proc.pid, 0)[2]
        total += usage.ru_utime + usage.ru_stime
    return total


start_cost = statistics.median(
    cpu_of_children([subprocess.Popen(decode + ["-f", "h264", "-i", clip, "-frames:v", "1",
                                                "-f", "null", "-"], **quiet)])
    for _ in range(3))
paced_started = time.monotonic()
paced = cpu_of_children([subprocess.Popen(decode + ["-re", "-framerate", str(FPS), "-f", "h264",
                                                    "-i", clip, "-f", "null", "-"], **quiet)
                         for _ in range(TILES)])
paced_span = time.monotonic() - paced_started
peer = (paced - TILES * start_cost) * seconds / paced_span  # per the client's span

ok = lambda good: "ok" if good else "MISSED"
for mode in ("sub", "main"):
    cpu, span, rss, per_tile, streams = results[mode]
    print("%s wall: client cpu %.2f s over %.1f s (%.2f cores), resident %.0f MiB, "
          "pictures per tile per second min %.1f, streams %s"
          % (mode, cpu, span, cpu / span, rss / 1024, min(per_tile), streams))
print("ffmpeg -threads 1 -re, 16 sub-streams at once: %.2f s over %.1f s (less %.3f s start each)"
      % (paced, paced_span, start_cost))
sub_cpu = results["sub"][0] * seconds / results["sub"][1]
main_cpu = results["main"][0] * seconds / results["main"][1]
rss_mib = results["sub"][2] / 1024
print("sub_wall_memory_mib %.0f (target <= 200: %s)" % (rss_mib, ok(rss_mib <= 200)))
print("sub_wall_vs_main_wall %.3f (target <= 0.15: %s)"
      % (sub_cpu / main_cpu, ok(sub_cpu / main_cpu <= 0.15)))
print("sub_wall_ratio_vs_paced_ffmpeg %.3f (target <= 1.15: %s)"
      % (sub_cpu / peer, ok(sub_cpu / peer <= 1.15)))
PY
