#!/usr/bin/env bash
# The replay buffer's processor cost: the same packets of a CIF and a 1080p
# clip (key frame every 2 s) fed with and without replay buffers, and
# `ffmpeg -c copy` moving the same clip into nothing as a peer. Prints the
# processor time per packet of each and, for 16 CIF streams at 25 frames a
# second, the share of one core the buffers add.
# Usage: bench/replay.sh [BUILD_DIR] [SECONDS_OF_STREAM]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
seconds="${2:-600}"
feed="$build/bench/tolvik-replay-feed"
[[ -x "$feed" ]] || { echo "missing $feed: build the target tolvik-replay-feed first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for size in 352x288 1920x1080; do
  clip="$work/$size.h264"
  ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v 250 \
    -c:v libx264 -preset veryfast -b:v $([[ $size == 352x288 ]] && echo 512k || echo 4M) \
    -bf 0 -g 50 -pix_fmt yuv420p -f h264 "$clip"
  none=$("$feed" "$clip" none "$seconds" | sed 's/.*ns_per_packet \([0-9]*\).*/\1/')
  one=$("$feed" "$clip" buffer "$seconds")
  sixteen=$("$feed" "$clip" buffers16 "$seconds")
  one_ns=$(sed 's/.*ns_per_packet \([0-9]*\).*/\1/' <<<"$one")
  sixteen_ns=$(sed 's/.*ns_per_packet \([0-9]*\).*/\1/' <<<"$sixteen")
  # The peer: ffmpeg reading the clip (250 packets, its start-up included)
  # and copying it to nothing, per packet.
  peer_s=$( { /usr/bin/time -f "%U %S" ffmpeg -hide_banner -loglevel error -i "$clip" -c copy -f null - ; } 2>&1 | tail -1 | awk '{print $1+$2}')
  peer_ns=$(awk -v s="$peer_s" 'BEGIN{printf "%.0f", s*1e9/250}')
  echo "$size: per packet, receive copy only ${none} ns, with one buffer ${one_ns} ns, 16 buffers of one pool ${sixteen_ns} ns; ffmpeg -c copy ${peer_ns} ns"
  echo "  one buffer: $one"
  echo "  16 buffers: $sixteen"
  added=$(awk -v a="$sixteen_ns" -v b="$none" 'BEGIN{printf "%.3f", (a-b)*25*16/1e9*100}')
  echo "  added by buffering, 16 streams at 25 frames a second: ${added}% of one core"
  echo "  ratio_buffered_vs_ffmpeg_copy $(awk -v a="$sixteen_ns" -v b="$peer_ns" 'BEGIN{printf "%.3f", a/b}')"
done
