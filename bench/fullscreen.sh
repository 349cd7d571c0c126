#!/usr/bin/env bash
# Full-screen playback on a 1920 x 1080 X server (Xvfb): the simulator plays a
# 1920 x 1080 clip (25 frames a second, every frame under 64 KiB) and the
# client shows it full screen. Over SECONDS of steady playback the client's
# processor time (user + system, from /proc) per picture is set beside
#   ffmpeg -threads 1 -i CLIP -vf scale=1920:1080 -pix_fmt rgb565le -f null -
# on the same clip in the same run (median of three, per picture), with the
# pictures drawn a second (into the window's picture, and repaints of the
# screen) and whether every repaint stayed inside the picture's rectangle.
# A second run does the same in the classic desktop layout's 1280 x 720 window (not
# full screen), with ffmpeg scaling to the size the picture is shown at; its
# repaints outside the picture (the status bar's once-a-second texts) are
# counted separately. For reference each run also times that ffmpeg reading
# the clip at its frame rate (-re), as the client receives it. The last line
# is the full-screen ratio, client time over ffmpeg's time per picture.
# Before it, the desktop application's digital zoom: the client's time per
# picture full screen zoomed 8x over the same unzoomed (target <= 1; the
# repaints alone: tolvik-zoom-bench).
#
#   bench/fullscreen.sh [BUILD_DIR] [SECONDS]     (defaults: build, 20)
# Targets: ratio <= 1.3; at least 24 pictures a second drawn and repainted;
# no repaint outside the picture (full screen), only the status bar's outside
# it (desktop window).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-20}
tolvik=$build/ui/tolvik
device=$build/tools/device/tolvik-device
for binary in "$tolvik" "$device"; do
  [[ -x $binary ]] || { echo "fullscreen: $binary is missing (build tolvik and tolvik-device)"; exit 1; }
done
for tool in Xvfb ffmpeg python3; do
  command -v "$tool" >/dev/null || { echo "fullscreen: $tool is not installed"; exit 1; }
done

work=$(mktemp -d)
cleanup() {
  kill "${device_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The clip is as long as the measured stretch, so that ffmpeg and the client
# handle the same number of pictures; the simulator loops it.
frames=$((seconds * 25))
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" \
  -frames:v "$frames" -c:v libx264 -preset veryfast -bf 0 -g 50 -b:v 2M -maxrate 2M \
  -bufsize 1M -pix_fmt yuv420p -f h264 "$work/clip.h264"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 50); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { cat "$work/xvfb.log"; echo "fullscreen: Xvfb did not start"; exit 1; }
display=":$(head -n 1 "$work/display")"

"$device" --port 0 --source "$work/clip.h264" --fps 25 >"$work/device.log" 2>&1 &
device_pid=$!
for _ in $(seq 1 50); do grep -q "listening port=" "$work/device.log" && break; sleep 0.1; done
port=$(sed -n 's/^listening port=\([0-9]*\).*/\1/p' "$work/device.log" | head -n 1)
[[ -n $port ]] || { cat "$work/device.log"; echo "fullscreen: the device did not start"; exit 1; }

"$tolvik" --home "$work/home" --save-login 127.0.0.1 "$port" admin admin
# Full screen: connect, then full screen. Desktop window: connect only.
printf '1.0 connect\n2.5 fullscreen on\n' >"$work/fullscreen.script"
printf '1.0 connect\n' >"$work/desktop.script"

# The help text read whole first: grep -q would end the pipe early, and
# the client's broken pipe would fail the test under pipefail.
help_text=$("$tolvik" --help 2>&1 || true)
layout_flag=()
[[ $help_text == *classic* ]] && layout_flag=(--layout classic)

measure() {
  DISPLAY=$display python3 - "$tolvik" "$work" "$seconds" "$1" "${layout_flag[@]}" <<'PY'
import json, os, resource, statistics, subprocess, sys, time
tolvik, work, seconds, mode = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
extra = sys.argv[5:]
full = mode == "fullscreen"
clip = os.path.join(work, "clip.h264")
settle = 5.0  # connected, full screen entered, first pictures past
ticks = os.sysconf("SC_CLK_TCK")

def cpu_of(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime

events_path = os.path.join(work, "events.jsonl")
start = time.monotonic()
client = subprocess.Popen(
    [tolvik, "--home", os.path.join(work, "home"), "--script",
     os.path.join(work, mode + ".script"), "--events", events_path,
     "--run-for", str(settle + seconds + 1.5)] + extra,
    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(max(0.0, start + settle - time.monotonic()))
t0, c0 = time.monotonic(), cpu_of(client.pid)
time.sleep(max(0.0, t0 + seconds - time.monotonic()))
t1, c1 = time.monotonic(), cpu_of(client.pid)
client.wait()

events = [json.loads(l) for l in open(events_path)]
window = lambda e: t0 * 1000 <= e["t"] < t1 * 1000
frames = [e for e in events
          if e["event"] == "frame" and bool(e.get("fullscreen")) == full and window(e)]
paints = [e for e in events if e["event"] == "paint" and window(e)]
if not frames:
    print("%s: no pictures were drawn" % mode)
    sys.exit(1)
span = t1 - t0
width, height = frames[-1]["width"], frames[-1]["height"]
# The picture's rectangle: the frame event's own, else the whole screen.
x, y, w, h = frames[-1].get("rect", [0, 0, 1920, 1080])
outside = [p for p in paints
           if p["rect"][0] < x or p["rect"][1] < y or p["rect"][0] + p["rect"][2] > x + w
           or p["rect"][1] + p["rect"][3] > y + h]
client_ms = (c1 - c0) * 1000 / len(frames)

def ffmpeg_cpu(paced=False):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1"]
                   + (["-re"] if paced else []) + ["-i", clip,
                    "-vf", "scale=%d:%d" % (w, h), "-pix_fmt", "rgb565le", "-f", "null", "-"],
                   check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

ffmpeg_cpu()  # warm-up: the clip in the page cache
peer = statistics.median(ffmpeg_cpu() for _ in range(3))
peer_ms = peer * 1000 / (seconds * 25)
# For reference: the same ffmpeg reading the clip at its frame rate (-re), as
# the client gets its pictures. A decoder woken every 40 ms starts on cold
# caches and costs more than one decoding back to back.
paced_ms = ffmpeg_cpu(paced=True) * 1000 / (seconds * 25)
drawn_rate = len(frames) / span
paint_rate = len(paints) / span
ok = lambda good: "ok" if good else "MISSED"
print("%s: %dx%d pictures at %d,%d %dx%d on a 1920x1080 screen, %.1f s measured"
      % (mode, width, height, x, y, w, h, span))
print("%s: client cpu %.2f ms per picture (%.2f s for %d pictures)"
      % (mode, client_ms, c1 - c0, len(frames)))
print("%s: ffmpeg decode+scale to %dx%d cpu %.2f ms per picture (median %.2f s for %d)"
      % (mode, w, h, peer_ms, peer, seconds * 25))
print("%s: pictures drawn %.1f/s, repaints %.1f/s (target >= 24: %s)"
      % (mode, drawn_rate, paint_rate, ok(drawn_rate >= 24 and paint_rate >= 24)))
if full:
    print("%s: repaints outside the picture %d of %d (target 0: %s)"
          % (mode, len(outside), len(paints), ok(not outside)))
else:
    print("%s: repaints outside the picture %d of %d (%.1f/s: the status bar's texts)"
          % (mode, len(outside), len(paints), len(outside) / span))
if outside:
    print("%s: first outside repaint %s" % (mode, outside[0]["rect"]))
print("%s: ffmpeg the same at 25 frames/s (-re) cpu %.2f ms per picture; client over it %.3f "
      "(for reference)" % (mode, paced_ms, client_ms / paced_ms))
ratio = client_ms / peer_ms
print("%s %.3f (target <= 1.3: %s)"
      % ("ratio_vs_ffmpeg_decode_scale" if full else "desktop_ratio_vs_ffmpeg_decode_scale",
         ratio, ok(ratio <= 1.3)))
PY
}

# The desktop application's digital zoom: one camera full screen in a
# one-tile layout, unzoomed and zoomed 8x (the shown eighth of the picture
# scaled onto the whole screen, and the inset), twice each in turns; the
# client's processor time per picture drawn, zoomed over unzoomed (medians).
printf '1.0 layout 1\n1.0 assign 1 1 1\n1.5 fullscreen on\n' >"$work/desktop-whole.script"
printf '1.0 layout 1\n1.0 assign 1 1 1\n1.5 fullscreen on\n2.5 zoom 1 8\n' >"$work/desktop-zoom.script"
measure_zoom() {
  DISPLAY=$display python3 - "$tolvik" "$work" "$seconds" <<'PY'
import json, os, statistics, subprocess, sys, time
tolvik, work, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
settle = 5.0
ticks = os.sysconf("SC_CLK_TCK")

def cpu_of(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks

def run(mode):
    events_path = os.path.join(work, "events-%s.jsonl" % mode)
    start = time.monotonic()
    client = subprocess.Popen(
        [tolvik, "--home", os.path.join(work, "home"), "--layout", "desktop", "--script",
         os.path.join(work, "desktop-%s.script" % mode), "--events", events_path,
         "--run-for", str(settle + seconds + 1.5)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(max(0.0, start + settle - time.monotonic()))
    t0, c0 = time.monotonic(), cpu_of(client.pid)
    time.sleep(max(0.0, t0 + seconds - time.monotonic()))
    t1, c1 = time.monotonic(), cpu_of(client.pid)
    client.wait()
    events = [json.loads(l) for l in open(events_path)]
    frames = [e for e in events if e["event"] == "frame" and e.get("tile") == 1
              and t0 * 1000 <= e["t"] < t1 * 1000]
    zooms = [e for e in events if e["event"] == "zoom"]
    if not frames:
        sys.exit("zoom: no pictures were drawn (%s)" % mode)
    if mode == "zoom" and (not zooms or zooms[-1]["scale"] < 7.99):
        sys.exit("zoom: the tile was not zoomed")
    rect = frames[-1]["rect"]
    return (c1 - c0) * 1000 / len(frames), len(frames) / (t1 - t0), rect

runs = {"whole": [], "zoom": []}
for _ in range(2):
    for mode in ("whole", "zoom"):
        runs[mode].append(run(mode))
for mode, label in (("whole", "unzoomed"), ("zoom", "zoomed 8x")):
    ms = statistics.median(r[0] for r in runs[mode])
    rate = statistics.median(r[1] for r in runs[mode])
    print("desktop-zoom: %s full screen %s: client cpu %.2f ms per picture, %.1f pictures/s"
          % (label, runs[mode][-1][2], ms, rate))
ratio = (statistics.median(r[0] for r in runs["zoom"])
         / statistics.median(r[0] for r in runs["whole"]))
print("desktop_zoom_ratio_vs_unzoomed %.3f (target <= 1: %s)"
      % (ratio, "ok" if ratio <= 1.0 else "MISSED"))
PY
}

# The desktop window first, so that the full-screen ratio is the last line.
[[ ${#layout_flag[@]} -gt 0 ]] && measure desktop
[[ $help_text == *"zoom K FACTOR"* ]] && measure_zoom
measure fullscreen
