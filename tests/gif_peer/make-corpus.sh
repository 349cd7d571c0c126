#!/bin/sh
# Makes the GIF files that the peer test decodes with both decoders.
# Needs ImageMagick's convert and python3. Output: corpus/ next to this script.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/corpus"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
rm -f "$out"/*.gif

c() { convert -seed 7 "$@"; }

c -size 17x9 pattern:checkerboard -colors 2 +dither "$out/two-colours-17x9.gif"
c -size 31x19 plasma:fractal -colors 4 +dither "$out/four-colours-31x19.gif"
c -size 63x40 gradient:red-blue -colors 16 "$out/sixteen-gradient-63x40.gif"
c -size 101x77 plasma:fractal -colors 64 "$out/sixty-four-101x77.gif"
c -size 200x150 plasma:fractal -colors 256 "$out/photo-256-200x150.gif"
c -size 257x3 plasma:fractal -colors 200 +dither "$out/wide-257x3.gif"
c -size 1x1 xc:orange "$out/single-pixel.gif"
c -size 3x37 plasma:fractal -colors 8 "$out/narrow-3x37.gif"
c -size 45x33 plasma:fractal -colors 32 -interlace GIF "$out/interlaced-45x33.gif"
c -size 7x3 plasma:fractal -colors 4 -interlace GIF "$out/interlaced-7x3.gif"
c -size 13x2 plasma:fractal -colors 4 -interlace GIF "$out/interlaced-13x2.gif"
c -size 40x30 xc:none -fill red -draw 'circle 20,15 20,5' -fill blue -draw 'rectangle 2,2 8,8' \
  "$out/transparent-40x30.gif"
c -size 20x10 plasma:fractal -colors 8 "GIF87:$out/gif87a-20x10.gif"
c -size 64x48 plasma:fractal -colors 255 -fill white -draw 'rectangle 10,10 30,30' \
  -transparent white "$out/transparent-255-64x48.gif"
c -size 50x50 plasma:fractal -colors 256 +dither -alpha set -channel A -fx 'i<25?0:1' +channel \
  "$out/transparent-256-50x50.gif"
c -size 30x20 plasma:fractal -colors 16 "$tmp/a.gif"
c -size 30x20 gradient:green-yellow -colors 32 "$tmp/b.gif"
c -delay 10 "$tmp/a.gif" "$tmp/b.gif" -loop 0 "$out/several-images-30x20.gif"
c -size 96x64 plasma:fractal -colors 128 "$tmp/local.gif"

# The same picture with its colour table moved from the screen to the image
# (a local table), and one with a local table in front of a global one.
python3 - "$tmp/local.gif" "$out" <<'PY'
import sys
src, out = sys.argv[1], sys.argv[2]
data = bytearray(open(src, "rb").read())
packed = data[10]
assert packed & 0x80
size = 3 * (2 << (packed & 7))
table = data[13:13 + size]
rest = data[13 + size:]
# Find the image descriptor (skip extensions).
i = 0
while rest[i] == 0x21:
    i += 2
    while rest[i]:
        i += rest[i] + 1
    i += 1
assert rest[i] == 0x2C
desc = bytearray(rest[i:i + 10])
desc[9] = (desc[9] & 0x40) | 0x80 | (packed & 7)
local_only = data[:10] + bytes([packed & 0x70]) + data[11:13] + rest[:i] + desc + table + rest[i + 10:]
open(out + "/local-table-96x64.gif", "wb").write(local_only)
grey = bytes(v for k in range(len(table) // 3) for v in (k, k, k))
both = data[:13] + grey + rest[:i] + desc + table + rest[i + 10:]
open(out + "/local-over-global-96x64.gif", "wb").write(both)
PY
ls -la "$out"
