#!/usr/bin/env python3
"""channel_code.py against real pictures: tolvik-device (7 cameras) sends a
3 x 3 page and a single camera, --record keeps the streams, ffmpeg decodes
their last picture to PNGs (at full size and scaled down as a client's
video area or wall tile would show them), and every cell must read as its
own camera, the cells of missing cameras as no code.

    channel_code_test.py TOLVIK_DEVICE
"""
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from channel_code import read_channel_code, read_png  # noqa: E402
from device_port import listening_port  # noqa: E402


def packet(marker, records):
    body = struct.pack("<I", marker) + b"".join(
        struct.pack("<HH", t, len(p)) + p for t, p in records)
    return struct.pack(">I", len(body)) + body


def ask(port, selection):
    sock = socket.create_connection(("127.0.0.1", port))
    login = (b"admin".ljust(32, b"\0") + b"admin".ljust(16, b"\0") + struct.pack("<I", 1) +
             bytes([0, selection if selection < 16 else 255, 0, 0]))
    sock.sendall(packet(1, [(40, struct.pack("<HH", 4, 1)), (41, login)]) +
                 packet(2, [(44, struct.pack("<IBBH", 1, selection, selection, 0))]))
    return sock


def main():
    device = sys.argv[1]
    errors = []
    with tempfile.TemporaryDirectory() as work:
        log = open(os.path.join(work, "device.log"), "w+")
        proc = subprocess.Popen([device, "--port", "0", "--channels", "7", "--record", work],
                                stdout=log)
        try:
            port = listening_port(log)
            if port is None:
                sys.exit("the device did not start")
            clients = [ask(port, 20), ask(port, 5)]
            end = time.monotonic() + 1.5
            while time.monotonic() < end:  # drain, so that the device keeps sending
                for c in clients:
                    c.settimeout(0.05)
                    try:
                        c.recv(1 << 20)
                    except socket.timeout:
                        pass
        finally:
            proc.terminate()
            proc.wait()

        def last_picture(stream, size):
            png = os.path.join(work, "%s-%s.png" % (stream, size))
            subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "h264", "-i",
                            os.path.join(work, stream), "-vf",
                            "scale=%s:flags=bilinear" % size.replace("x", ":"), "-pix_fmt",
                            "rgb24", "-update", "1", png], check=True)
            return read_png(png)

        # The 3 x 3 page of cameras 1-9 (selections 0-8): cells split on even lines.
        for size in ("352x288", "240x192"):
            w, h, brightness = last_picture("conn1-ch20.h264", size)
            for i in range(9):
                x0, x1 = (352 * (i % 3) // 3) & ~1, (352 * (i % 3 + 1) // 3) & ~1
                y0, y1 = (288 * (i // 3) // 3) & ~1, (288 * (i // 3 + 1) // 3) & ~1
                if i % 3 == 2:
                    x1 = 352
                if i // 3 == 2:
                    y1 = 288
                sx, sy = w / 352.0, h / 288.0
                got = read_channel_code(brightness, int(x0 * sx), int(y0 * sy),
                                        int((x1 - x0) * sx), int((y1 - y0) * sy))
                want = i if i < 7 else -1
                if got != want:
                    errors.append("page at %s, cell %d: read %d, not %d" % (size, i, got, want))
        # One camera as a small wall tile would show it.
        for size in ("352x288", "120x96", "60x48"):
            w, h, brightness = last_picture("conn2-ch5.h264", size)
            got = read_channel_code(brightness, 0, 0, w, h)
            if got != 5:
                errors.append("camera 6 at %s: read %d, not 5" % (size, got))
    for e in errors:
        print("FAIL: " + e)
    print("channel codes: %s" % ("ok" if not errors else "%d failures" % len(errors)))
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
