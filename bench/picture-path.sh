#!/usr/bin/env bash
# Times the client's decoder and picture path (into 240 x 192 pictures) against
# the ffmpeg command line on the same clips, in the same run:
#   ffmpeg -threads 1 -i CLIP -vf scale=240:192 -pix_fmt rgb565le -f null -
#   ffmpeg -threads 1 -i CLIP -f null -          (decode alone)
# Clips (CIF and 1080p without B-frames, 1080p High profile with three B-frames
# in a pyramid) are made with ffmpeg's test source and libx264.
# Times are the processor time (user + system) of each run, which a shared,
# busy machine disturbs far less than the wall clock; the wall-clock medians
# are printed too. Prints the medians and ratios per clip; the last two lines
# are the ratios of the 1080p clip without B-frames (client time over peer
# time, processor time):
#   ratio_vs_ffmpeg_decode_scale X
#   ratio_vs_decode_only Y
# Usage: bench/picture-path.sh [BUILD_DIR] [RUNS]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
runs="${2:-5}"
driver="$build/bench/tolvik-picture-path"
if [[ ! -x "$driver" ]]; then
  echo "missing $driver: build the target tolvik-picture-path first" >&2
  exit 1
fi
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

make_clip() {  # name size frames [x264 options]
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25" \
    -frames:v "$3" -c:v libx264 -preset veryfast -bf 0 -g 50 -pix_fmt yuv420p ${4:-} \
    -f h264 "$work/$1.h264"
}

# Prints the processor time (user + system) of a command, then its wall time,
# in seconds.
time_of() {
  local out
  out=$( { TIMEFORMAT='%3U %3S %3R'; time "$@" >/dev/null 2>&1; } 2>&1 )
  awk '{ printf "%.3f %.3f", $1 + $2, $3 }' <<<"$out"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

measure() {  # name
  local clip="$work/$1.h264" client=() scale=() decode=() wall_c=() wall_s=() wall_d=() t
  # One warm-up pass of each, so that every run reads the clip from the cache.
  "$driver" "$clip" >/dev/null
  ffmpeg -hide_banner -loglevel error -threads 1 -i "$clip" -f null - >/dev/null 2>&1
  for ((i = 0; i < runs; i++)); do
    t=$(time_of "$driver" "$clip"); client+=("${t% *}"); wall_c+=("${t#* }")
    t=$(time_of ffmpeg -hide_banner -loglevel error -threads 1 -i "$clip" \
      -vf scale=240:192 -pix_fmt rgb565le -f null -); scale+=("${t% *}"); wall_s+=("${t#* }")
    t=$(time_of ffmpeg -hide_banner -loglevel error -threads 1 -i "$clip" -f null -)
    decode+=("${t% *}"); wall_d+=("${t#* }")
  done
  c=$(median "${client[@]}")
  s=$(median "${scale[@]}")
  d=$(median "${decode[@]}")
  echo "$1 cpu_s client $c ffmpeg_decode_scale $s ffmpeg_decode_only $d"
  echo "$1 wall_s client $(median "${wall_c[@]}") ffmpeg_decode_scale $(median "${wall_s[@]}")" \
    "ffmpeg_decode_only $(median "${wall_d[@]}")"
  rs=$(awk -v c="$c" -v p="$s" 'BEGIN { printf "%.3f", c / p }')
  rd=$(awk -v c="$c" -v p="$d" 'BEGIN { printf "%.3f", c / p }')
}

make_clip cif 352x288 500
make_clip hd1080 1920x1080 150
make_clip hd1080_bframes 1920x1080 150 "-profile:v high -bf 3 -b-pyramid normal"
"$driver" "$work/cif.h264"
"$driver" "$work/hd1080.h264"
"$driver" "$work/hd1080_bframes.h264"

measure cif
echo "cif ratio_vs_ffmpeg_decode_scale $rs"
echo "cif ratio_vs_decode_only $rd"
measure hd1080_bframes
echo "hd1080_bframes ratio_vs_ffmpeg_decode_scale $rs"
echo "hd1080_bframes ratio_vs_decode_only $rd"
measure hd1080
echo "ratio_vs_ffmpeg_decode_scale $rs"
echo "ratio_vs_decode_only $rd"
