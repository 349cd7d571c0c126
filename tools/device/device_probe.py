#!/usr/bin/env python3
"""Small client for checking tolvik-device by hand: logs in, asks for a
channel's live video, counts frames and can save the access units to an
H.264 file (play or inspect it with ffmpeg)."""
import argparse
import socket
import struct
import sys
import time


def packet(marker, records):
    body = struct.pack("<I", marker) + b"".join(
        struct.pack("<HH", t, len(p)) + p for t, p in records)
    return struct.pack(">I", len(body)) + body


def login_packet(user, password, channel):
    payload = (user.encode()[:32].ljust(32, b"\0") + password.encode()[:16].ljust(16, b"\0") +
               struct.pack("<I", 1) + bytes([0, channel if channel < 16 else 255, 0, 0]))
    return packet(1, [(40, struct.pack("<HH", 4, 1)), (41, payload)])


def request_packet(channel):
    return packet(2, [(44, struct.pack("<IBBH", 1, channel, channel, 0))])


def ptz_packet(channel, code):
    return packet(0, [(51, struct.pack("<IBBH", 1, channel, code, 0))])


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=34598)
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="admin")
    ap.add_argument("--channel", type=int, default=0)
    ap.add_argument("--seconds", type=float, default=3.0)
    ap.add_argument("--ptz", type=int, action="append", default=[], help="PTZ code to send after login")
    ap.add_argument("--dump", help="write the received access units to this file")
    args = ap.parse_args()

    sock = socket.create_connection((args.host, args.port), timeout=10)
    sock.sendall(login_packet(args.user, args.password, args.channel))
    sock.sendall(request_packet(args.channel))
    for code in args.ptz:
        sock.sendall(ptz_packet(args.channel, code))
    out = open(args.dump, "wb") if args.dump else None
    frames = keys = nbytes = 0
    last_ts = None
    end = time.monotonic() + args.seconds
    try:
        while time.monotonic() < end:
            length = struct.unpack(">I", read_exact(sock, 4))[0]
            body = read_exact(sock, length)
            pos = 4
            while pos + 4 <= len(body):
                t, n = struct.unpack_from("<HH", body, pos)
                payload = body[pos + 4:pos + 4 + n]
                pos += 4 + n
                if t == 42:
                    print("login result", struct.unpack_from("<H", payload)[0])
                elif t == 70:
                    print("identity", payload[:16].split(b"\0")[0].decode(errors="replace"))
                elif t == 199:
                    mode = struct.unpack_from("<b", payload, 2)[0]
                    rate, w, h = struct.unpack_from("<IHH", payload, 8)
                    print(f"format mode={mode} bitrate={rate} size={w}x{h} fps={payload[16]}")
                elif t == 99:
                    ts = struct.unpack_from("<I", payload, 8)[0]
                    if last_ts is not None and ts <= last_ts:
                        print("time stamp went back", last_ts, ts)
                    last_ts = ts
                elif t in (100, 102):
                    frames += 1
                    keys += t == 100
                    nbytes += n
                    if out:
                        out.write(payload)
    except EOFError:
        print("connection closed by the device")
    print(f"frames={frames} keys={keys} bytes={nbytes} last_ts={last_ts}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
