#!/usr/bin/env bash
# A replay jump in a 5-minute buffer of a 1080p stream with a key frame every
# 2 s: the time from the jump to its picture (tolvik-replay-seek, 40 jumps to
# moments spread over the buffer), against ffmpeg showing the same kind of
# moment of the same stream from an MP4 file (-ss before -i: it seeks to the
# key frame before and decodes up to the moment), less ffmpeg's start (the
# same command at the first picture), median of as many runs.
# Usage: bench/replay-seek.sh [BUILD_DIR] [JUMPS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
jumps="${2:-40}"
seek="$build/bench/tolvik-replay-seek"
[[ -x "$seek" ]] || { echo "missing $seek: build the target tolvik-replay-seek first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
clip="$work/clip.h264"
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 250 \
  -c:v libx264 -preset veryfast -b:v 4M -bf 0 -g 50 -pix_fmt yuv420p -f h264 "$clip"
ffmpeg -hide_banner -loglevel error -r 25 -f h264 -i "$clip" -c copy "$work/clip.mp4"
ours=$("$seek" "$clip" "$jumps")
echo "$ours"
python3 - "$work/clip.mp4" "$jumps" <<'PY'
import random, statistics, subprocess, sys, time
clip, jumps = sys.argv[1], int(sys.argv[2])
def shown(at):
    start = time.monotonic()
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-threads", "0", "-ss",
                    "%.3f" % at, "-i", clip, "-frames:v", "1", "-f", "null", "-"], check=True)
    return (time.monotonic() - start) * 1000
random.seed(29)
base = statistics.median(shown(0) for _ in range(5))
times = sorted(max(0.0, shown(random.uniform(0, 9.9)) - base) for _ in range(jumps))
print("ffmpeg_jump_ms median %.1f worst %.1f (its start %.0f ms taken off)"
      % (statistics.median(times), times[-1], base))
PY
