#!/usr/bin/env bash
# The camera wall under load: the device simulator (its pattern with
# sensor-like noise, so that the streams carry their whole bit rate) and
# `tolvik --headless` showing a wall through the scripted action `wall N 1`,
# or the desktop application's layout of 16 tiles (`--layout desktop`, the
# actions `layout 16` and `assign K 1 K`: tile K plays camera K), for three
# cases:
#   wall16     16 tiles of 352 x 288, 25 frames/s, 512 kbit/s
#   wall4       4 tiles of 704 x 576, 25 frames/s, 2 Mbit/s
#   desktop16  as wall16, in the desktop application's window
# each for SECONDS. Printed per case:
#   - pictures drawn per tile per second, the minimum over the tiles (counted
#     from 2 s after the wall action, when every tile has had time to connect);
#   - the client's processor time (user + system) from the wall action to
#     its exit against `ffmpeg -threads 1 -f h264 -i STREAM -f null -`
#     decoding the same streams alone, one process per stream, processor time
#     summed, less each process's start (measured by decoding only the first
#     picture); the streams are the very bytes the simulator sent the client
#     in this run (tolvik-device --record). The peer runs twice: one process
#     after another (each decoder alone on an idle machine), and every
#     process at once reading its stream at the frame rate (-re), which is
#     how the wall decodes: many decoders in turn on the same processors,
#     each evicting the others' data from the caches. The ratio against
#     the second is the target's;
#   - the client's processor time per second of run (cores used);
#   - resident memory, the largest of samples taken every 0.5 s;
#   - the time from the simulator sending a frame to the client drawing it in
#     its tile, median and 95th percentile over all tiles (frame lines of
#     tolvik-device --verbose joined with the client's frame events on the
#     tile's channel and the time stamp; both clocks are CLOCK_MONOTONIC);
#   - how evenly the simulator sent (frames per second per connection and
#     lateness against the 40 ms schedule), to tell its faults from the client's.
# The last line, ratio_vs_decode_only, is the largest of the cases' ratios.
#
#   bench/wall.sh [BUILD_DIR] [SECONDS] [REPLAY_MINUTES] [CASE...]
#                                       (defaults: build, 30, 5, every case)
# REPLAY_MINUTES is the client's "replayminutes" setting: 0 runs the wall
# without replay buffers, to measure what the buffers cost (run it both ways).
# Targets: every tile >= 24 pictures/s; processor time <= 1.15 x decoding
# alone; the 16-tile wall (and desktop layout) within one core; resident memory <= 150 MiB;
# send to draw median <= 50 ms, 95th percentile <= 100 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-30}
replay_minutes=${3:-5}
tolvik=$build/ui/tolvik
device=$build/tools/device/tolvik-device
for binary in "$tolvik" "$device"; do
  [[ -x $binary ]] || { echo "wall: $binary is missing (build tolvik and tolvik-device)"; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "wall: ffmpeg is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$tolvik" "$device" "$seconds" "$work" "$replay_minutes" "${@:4}" <<'PY'
import json, os, re, resource, statistics, subprocess, sys, time

tolvik, device, seconds, work = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
replay_minutes = int(sys.argv[5])
only = sys.argv[6:]
CASES = [  # name, tiles, picture size, bit rate, window
    ("wall16", 16, "352x288", "512k", "skin"),
    ("wall4", 4, "704x576", "2M", "skin"),
    ("desktop16", 16, "352x288", "512k", "desktop"),
]
FPS = 25
# Sensor-like noise in the simulator's pattern: without it the mostly still
# pattern needs a fraction of the bit rate, and its decoding costs little.
NOISE = 8
# The simulator encodes this many seconds of each stream and then replays
# them: encoding 16 noisy streams live took it half a core and, on a busy
# machine, made it send late or fewer than 25 frames a second.
LOOP = 2
WALL_AT = 1.5  # seconds after start when the script shows the wall (start-up is over)


def run_measured(argv, sample=False, **kwargs):
    """Runs a command to its end. Returns its exit code, its processor seconds
    and, with sample, the largest resident memory in KiB and a list of
    (CLOCK_MONOTONIC ms, processor seconds so far) taken every 0.25 s."""
    proc = subprocess.Popen(argv, **kwargs)
    rss, cpu_samples = 0, []
    tick = os.sysconf("SC_CLK_TCK")
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG if sample else 0)
        if pid:
            break
        try:
            with open("/proc/%d/stat" % proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu_samples.append((time.monotonic() * 1000, (int(fields[11]) + int(fields[12])) / tick))
            with open("/proc/%d/status" % proc.pid) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss = max(rss, int(line.split()[1]))
        except (OSError, IndexError):
            pass
        time.sleep(0.25)
    proc.returncode = os.waitstatus_to_exitcode(status)
    return proc.returncode, usage.ru_utime + usage.ru_stime, rss, cpu_samples


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


def ok(good):
    return "ok" if good else "MISSED"


def run_case(name, tiles, size, bitrate, window):
    case_dir = os.path.join(work, name)
    record = os.path.join(case_dir, "streams")
    home = os.path.join(case_dir, "home")
    os.makedirs(record)
    device_log = open(os.path.join(case_dir, "device.log"), "w+")
    sim = subprocess.Popen([device, "--port", "0", "--verbose", "--size", size, "--fps", str(FPS),
                            "--bitrate", bitrate, "--noise", str(NOISE), "--loop", str(LOOP),
                            "--record", record],
                           stdout=device_log, stderr=subprocess.STDOUT)
    port = None
    for _ in range(100):
        device_log.seek(0)
        m = re.search(r"^listening port=(\d+)", device_log.read(), re.M)
        if m:
            port = m.group(1)
            break
        time.sleep(0.1)
    if port is None:
        sim.kill()
        sys.exit("wall: the device did not start")
    os.makedirs(home)
    with open(os.path.join(home, "settings.ini"), "w") as f:
        f.write("[software]\ntolvik\\brasmo\\settings\\replayminutes=dword:%08x\n" % replay_minutes)
    try:
        subprocess.run([tolvik, "--home", home, "--save-login", "127.0.0.1", port, "admin",
                        "admin"], check=True, stdout=subprocess.DEVNULL)
        script = os.path.join(case_dir, "run.script")
        with open(script, "w") as f:
            if window == "desktop":
                # The layout first (its action's time is the start), then each
                # tile's camera: tile K shows selection K - 1, as on the wall.
                f.write("%.1f layout %d\n" % (WALL_AT, tiles))
                f.write("".join("%.1f assign %d 1 %d\n" % (WALL_AT, k, k)
                                for k in range(1, tiles + 1)))
            else:
                f.write("%.1f wall %d 1\n" % (WALL_AT, tiles))
        events_path = os.path.join(case_dir, "events.jsonl")
        code, client_cpu, rss_kib, cpu_samples = run_measured(
            [tolvik, "--home", home, "--headless", "--layout", window, "--script", script,
             "--events", events_path, "--run-for", "%g" % (seconds + WALL_AT)],
            sample=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        sim.terminate()
        sim.wait()
    device_log.seek(0)
    sent_lines = device_log.read().splitlines()
    if code != 0:
        sys.exit("wall: %s: the client exited with code %d" % (name, code))

    # The peer: ffmpeg decoding each recorded stream alone, one after another.
    # An ffmpeg process spends about 0.2 s of processor time starting (and
    # probing its input) whatever it decodes, more than a 30-second CIF
    # stream takes to decode; that start is measured per stream (decoding
    # only its first picture, median of three) and taken off, as the
    # client's own start-up is left out of its time.
    peer_cpu = peer_start = 0.0
    streams = sorted(os.listdir(record))
    decode = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "1", "-f", "h264", "-i"]
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for stream in streams:
        path = os.path.join(record, stream)
        peer_cpu += run_measured(decode + [path, "-f", "null", "-"], **quiet)[1]
        peer_start += statistics.median(
            run_measured(decode + [path, "-frames:v", "1", "-f", "null", "-"], **quiet)[1]
            for _ in range(3))
    peer_decode = peer_cpu - peer_start

    # The same decoding as the wall does it: every stream's ffmpeg at once,
    # each reading its stream at the frame rate (-re), so that the decoders
    # share the processors and their caches as the wall's tiles do.
    # decode[:-3] leaves out "-f h264 -i": the input options come again
    # after -re (an option left behind would take "-re" as its value, and
    # the processes would decode as fast as they can instead of paced).
    paced_started = time.monotonic()
    paced = [subprocess.Popen(decode[:-3] + ["-re", "-framerate", str(FPS), "-f", "h264", "-i",
                                             os.path.join(record, s), "-f", "null", "-"], **quiet)
             for s in streams]
    paced_cpu = 0.0
    for proc in paced:
        usage = os.wait4(proc.pid, 0)[2]
        paced_cpu += usage.ru_utime + usage.ru_stime
    paced_decode = paced_cpu - peer_start
    paced_seconds = time.monotonic() - paced_started

    events = [json.loads(l) for l in open(events_path)]
    marker = "layout" if window == "desktop" else "wall"
    wall_t = next((e["t"] for e in events if e["event"] == "action" and e["name"] == marker), None)
    end_t = next((e["t"] for e in events if e["event"] == "exit"), events[-1]["t"])
    frames = [e for e in events if e["event"] == "frame" and "tile" in e
              and ("window" not in e or e["t"] >= wall_t)]
    if wall_t is None or not frames:
        sys.exit("wall: %s: no tile drew a picture" % name)

    # Pictures per tile per second over the steady part of the run.
    start = wall_t + 2000
    span = (end_t - start) / 1000.0
    per_tile = {k: 0 for k in range(1, tiles + 1)}
    for e in frames:
        if start <= e["t"] <= end_t:
            per_tile[e["tile"]] = per_tile.get(e["tile"], 0) + 1
    rates = {k: n / span for k, n in per_tile.items()}
    worst_tile = min(rates, key=rates.get)

    # Send to draw: tile K of page 1 shows selection K - 1; a time stamp sent
    # more than once (a tile that reconnected) joins the latest send before the draw.
    sent = {}
    sends_per_conn = {}
    for line in sent_lines:
        m = re.match(r"frame ts=(\d+) mono=(\d+) .*channel=(\d+) conn=(\d+)", line)
        if m:
            ts, mono, channel, conn = map(int, m.groups())
            sent.setdefault((channel, ts), []).append(mono)
            sends_per_conn.setdefault(conn, []).append(mono)
    latencies = []
    for e in frames:
        monos = [m for m in sent.get((e["tile"] - 1, e.get("ts")), []) if m <= e["t"]]
        if monos:
            latencies.append(e["t"] - max(monos))

    # The simulator's own pacing: sends per second and lateness per connection.
    interval = 1000.0 / FPS
    device_rates, lateness = [], []
    for monos in sends_per_conn.values():
        steady = [m for m in monos if start <= m <= end_t]
        if len(steady) < 2:
            continue
        device_rates.append((len(steady) - 1) * 1000.0 / (steady[-1] - steady[0]))
        offsets = [m - n * interval for n, m in enumerate(steady)]
        lateness += [o - min(offsets) for o in offsets]

    # The client's time from the wall action on (start-up left out), against
    # the decoding of the streams the wall asked for from that moment on.
    before_wall = [cpu for t, cpu in cpu_samples if t <= wall_t]
    wall_cpu = client_cpu - (before_wall[-1] if before_wall else 0.0)
    cores = wall_cpu / ((end_t - wall_t) / 1000.0)
    ratio_alone = wall_cpu / peer_decode if peer_decode > 0 else float("inf")
    ratio = wall_cpu / paced_decode if paced_decode > 0 else float("inf")
    rss_mib = rss_kib / 1024.0
    stream_bytes = sum(os.path.getsize(os.path.join(record, s)) for s in streams)
    kbits = stream_bytes * 8 / max(1, len(streams)) / (end_t - wall_t)
    print("%s: %d tiles of %s, %d frames/s, %s bit/s (sent: %.0f kbit/s a stream), %g s"
          % (name, tiles, size, FPS, bitrate, kbits, seconds))
    print("%s pictures_per_tile_per_second min %.2f (tile %d) (target >= 24: %s), median %.2f"
          % (name, rates[worst_tile], worst_tile, ok(rates[worst_tile] >= 24),
             statistics.median(rates.values())))
    print("%s cpu_s client %.2f (whole run %.2f) ffmpeg_decode_only one after another %.2f "
          "(%d processes %.2f, less their start %.2f) ratio %.3f; with the starts %.3f"
          % (name, wall_cpu, client_cpu, peer_decode, len(streams), peer_cpu, peer_start,
             ratio_alone, wall_cpu / peer_cpu if peer_cpu > 0 else float("inf")))
    print("%s cpu_s ffmpeg_decode_only all at once at %d frames/s %.2f (less their start; "
          "they took %.1f s) ratio %.3f (target <= 1.15: %s)"
          % (name, FPS, paced_decode, paced_seconds, ratio, ok(ratio <= 1.15)))
    print("%s client_cores %.3f%s" % (name, cores, (" (target <= 1: %s)" % ok(cores <= 1.0))
                                      if tiles == 16 else ""))
    print("%s rss_max_mib %.1f (target <= 150: %s)" % (name, rss_mib, ok(rss_mib <= 150)))
    if latencies:
        median, p95 = pct(latencies, 50), pct(latencies, 95)
        print("%s send_to_draw_ms median %d (target <= 50: %s) p95 %d (target <= 100: %s), "
              "%d of %d pictures joined" % (name, median, ok(median <= 50), p95, ok(p95 <= 100),
                                            len(latencies), len(frames)))
    else:
        why = ("the desktop application's frame events carry no time stamp"
               if window == "desktop" else "no picture could be joined with its send")
        print("%s send_to_draw_ms: not measured (%s)" % (name, why))
    if device_rates:
        print("%s device sends_per_connection_per_second min %.2f, lateness_ms p95 %.1f max %.1f"
              % (name, min(device_rates), pct(lateness, 95), max(lateness)))
    sys.stdout.flush()
    return ratio


ratios = [run_case(*case) for case in CASES if not only or case[0] in only]
print("ratio_vs_decode_only %.3f" % max(ratios))
PY
