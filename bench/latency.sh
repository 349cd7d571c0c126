#!/usr/bin/env bash
# Time from the device sending a frame to the client drawing it, and from the
# connect tap to the first picture: tolvik-device --verbose prints the time
# stamp and the monotonic time of every frame it sends, tolvik --headless
# --events prints the monotonic time of every picture drawn with its time
# stamp; the two are joined on the time stamp. The connect button is pressed
# again near the end (disconnect): handlers that keep the window busy over
# 50 ms are reported.
#
#   bench/latency.sh [BUILD_DIR] [SECONDS] [DEVICE OPTIONS...]   (defaults: build, 12)
# Targets at 352x288, 25 fps, stream mode 1 on loopback: median <= 50 ms,
# 95th percentile <= 100 ms, first picture <= 1000 ms after the tap. Device
# options are passed on to the simulator. With --bframes N the stream's
# reordering is added to the targets: the median may grow by the pictures the
# decoder holds back (at most N frame intervals of 40 ms); the 95th percentile,
# which the reference pictures make, by twice that, since such a picture is
# sent up to N frames before it is shown and then waits behind the held ones.
#
# Then the same run for an RTSP camera of the simulator, through each RTSP
# client layer, beside ffplay on the same server (bench/latency-rtsp.sh:
# median <= 12 ms, 95th percentile <= 25 ms, first picture <= 1000 ms).
# LATENCY_RTSP=0 leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-12}
shift $(($# < 2 ? $# : 2))
device_options=("$@")
reorder_ms=0
for ((i = 0; i < ${#device_options[@]}; i++)); do
  case ${device_options[i]} in
    --bframes) reorder_ms=$((${device_options[i + 1]:-0} * 40)) ;;
    --bframes=*) reorder_ms=$((${device_options[i]#--bframes=} * 40)) ;;
  esac
done
tolvik=$build/ui/tolvik
device=$build/tools/device/tolvik-device
for binary in "$tolvik" "$device"; do
  [[ -x $binary ]] || { echo "latency: $binary is missing (build tolvik and tolvik-device)"; exit 1; }
done

work=$(mktemp -d)
trap 'kill "${device_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
"$device" --port 0 --verbose --size 352x288 --fps 25 --mode 1 \
  ${device_options[@]+"${device_options[@]}"} >"$work/device.log" 2>&1 &
device_pid=$!
for _ in $(seq 1 50); do
  grep -q "listening port=" "$work/device.log" && break
  sleep 0.1
done
port=$(sed -n 's/^listening port=\([0-9]*\).*/\1/p' "$work/device.log" | head -n 1)
[[ -n $port ]] || { cat "$work/device.log"; echo "latency: the device did not start"; exit 1; }

"$tolvik" --home "$work/home" --save-login 127.0.0.1 "$port" admin admin
printf '1.0 connect\n%s connect\n' "$((seconds - 2))" >"$work/run.script"
"$tolvik" --home "$work/home" --headless --script "$work/run.script" \
  --events "$work/events.jsonl" --run-for "$seconds" >/dev/null 2>&1
kill "$device_pid" 2>/dev/null || true
wait "$device_pid" 2>/dev/null || true

python3 - "$work/device.log" "$work/events.jsonl" "$reorder_ms" <<'PY'
import json, re, sys
sent = {}
for line in open(sys.argv[1]):
    m = re.match(r"frame ts=(\d+) mono=(\d+)", line)
    if m and int(m.group(1)) not in sent:
        sent[int(m.group(1))] = int(m.group(2))
events = [json.loads(l) for l in open(sys.argv[2])]
tap = next((e["t"] for e in events if e["event"] == "action" and e["name"] == "connect"), None)
frames = [e for e in events if e["event"] == "frame"]
latencies = sorted(e["t"] - sent[e["ts"]] for e in frames if e["ts"] in sent)
if not latencies or tap is None:
    print("latency: no frames were drawn")
    sys.exit(1)
def pct(p):
    return latencies[min(len(latencies) - 1, int(round(p / 100.0 * (len(latencies) - 1))))]
median, p95 = pct(50), pct(95)
reorder = int(sys.argv[3])
extra = lambda ms: " + %d reordering" % ms if ms else ""
first = frames[0]["t"] - tap
ok = lambda v, target: "ok" if v <= target else "MISSED"
print("latency: %d frames joined of %d drawn, %d sent" % (len(latencies), len(frames), len(sent)))
print("latency: send to draw median %d ms (target <= 50%s: %s)"
      % (median, extra(reorder), ok(median, 50 + reorder)))
print("latency: send to draw p95    %d ms (target <= 100%s: %s)"
      % (p95, extra(2 * reorder), ok(p95, 100 + 2 * reorder)))
print("latency: send to draw max    %d ms" % latencies[-1])
print("latency: tap to first picture %d ms (target <= 1000: %s)" % (first, ok(first, 1000)))
slow = [e for e in events if e["event"] == "slow-handler" and e["command"] != 1000]
if slow:
    worst = max(slow, key=lambda e: e["ms"])
    print("window: %d handlers over 50 ms, longest %d ms (message %d, command %d)"
          % (len(slow), worst["ms"], worst["message"], worst["command"]))
else:
    print("window: no handler kept the window busy over 50 ms")
PY

if [[ ${LATENCY_RTSP:-1} != 0 ]]; then
  echo "rtsp: 352x288, 25 fps, TCP on loopback, beside ffplay in the same run"
  bench/latency-rtsp.sh "$build" "$seconds"
fi
