#!/usr/bin/env python3
"""Pacing of tolvik-device with many clients at once: starts the simulator,
connects CLIENTS raw clients (each asks for its own channel, cycling through
the device's cameras), drains their streams for SECONDS and prints, per
connection and over all: frames per second sent and received, and the
timing jitter of the sends (how far each send, as tolvik-device --verbose
stamps it, lies behind the schedule of one frame every 1/fps seconds,
anchored to the connection's earliest send; 95th percentile and maximum).
Also prints the simulator's processor time per second. The first second is
left out (the connections start one after another).

    bench/device-pacing.py [--build DIR] [--clients 16] [--seconds 10]
                           [--size 352x288] [--fps 25] [--bitrate 512k]
                           [--noise 0]

Targets: every connection at the frame rate (at least fps - 1), jitter p95
at most one frame interval.
"""
import argparse
import os
import re
import selectors
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools",
                                "device"))
from device_port import listening_port  # noqa: E402


def packet(marker, records):
    body = struct.pack("<I", marker) + b"".join(
        struct.pack("<HH", t, len(p)) + p for t, p in records)
    return struct.pack(">I", len(body)) + body


def login_packet(channel):
    payload = (b"admin".ljust(32, b"\0") + b"admin".ljust(16, b"\0") + struct.pack("<I", 1) +
               bytes([0, channel, 0, 0]))
    return packet(1, [(40, struct.pack("<HH", 4, 1)), (41, payload)])


def request_packet(channel):
    return packet(2, [(44, struct.pack("<IBBH", 1, channel, channel, 0))])


class Client:
    def __init__(self, port, channel):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setblocking(False)
        self.channel = channel
        self.buffer = bytearray()
        self.arrivals = []  # monotonic seconds of each frame packet
        self.sock.sendall(login_packet(channel) + request_packet(channel))

    def read(self, now):
        try:
            data = self.sock.recv(1 << 20)
        except BlockingIOError:
            return True
        if not data:
            return False
        self.buffer += data
        while len(self.buffer) >= 4:
            length = struct.unpack_from(">I", self.buffer)[0]
            if len(self.buffer) < 4 + length:
                break
            if length >= 12 and struct.unpack_from("<H", self.buffer, 8)[0] == 99:
                self.arrivals.append(now)
            del self.buffer[:4 + length]
        return True


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100.0 * (len(values) - 1))))]


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--clients", type=int, default=16)
    ap.add_argument("--seconds", type=float, default=10)
    ap.add_argument("--size", default="352x288")
    ap.add_argument("--fps", type=int, default=25)
    ap.add_argument("--bitrate", default="512k")
    ap.add_argument("--noise", default="0", help="passed on to tolvik-device")
    args = ap.parse_args()

    device = os.path.join(args.build, "tools", "device", "tolvik-device")
    log = tempfile.TemporaryFile("w+")
    proc = subprocess.Popen([device, "--port", "0", "--verbose", "--size", args.size, "--fps",
                             str(args.fps), "--bitrate", args.bitrate, "--noise", args.noise],
                            stdout=log)
    try:
        port = listening_port(log)
        if port is None:
            sys.exit("device-pacing: the device did not start")
        start_mono = time.monotonic()
        clients = [Client(port, k % 16) for k in range(args.clients)]
        selector = selectors.DefaultSelector()
        for c in clients:
            selector.register(c.sock, selectors.EVENT_READ, c)
        cpu_start = cpu_seconds(proc.pid)
        while time.monotonic() - start_mono < args.seconds:
            for key, _ in selector.select(0.1):
                if not key.data.read(time.monotonic()):
                    selector.unregister(key.fileobj)
        cpu = cpu_seconds(proc.pid) - cpu_start
        elapsed = time.monotonic() - start_mono
        end_mono = time.monotonic()
    finally:
        proc.terminate()
        proc.wait()

    # Send times per connection, in CLOCK_MONOTONIC milliseconds (the clock
    # of time.monotonic() on Linux).
    log.seek(0)
    sends = {}
    for line in log:
        m = re.match(r"frame ts=\d+ mono=(\d+) .*conn=(\d+)", line)
        if m:
            sends.setdefault(int(m.group(2)), []).append(int(m.group(1)))
    first_ms = (start_mono + 1.0) * 1000
    end_ms = end_mono * 1000
    interval = 1000.0 / args.fps
    rates, all_jitter = [], []
    for conn in range(1, args.clients + 1):
        steady = [m for m in sends.get(conn, []) if first_ms <= m <= end_ms]
        client = clients[conn - 1]
        got = [t for t in client.arrivals if first_ms <= t * 1000 <= end_ms]
        received = len(got) * 1000.0 / (end_ms - first_ms)
        if len(steady) < 2:
            print("connection %2d channel %2d: %d frames sent" % (conn, client.channel, len(steady)))
            rates.append(0)
            continue
        rate = (len(steady) - 1) * 1000.0 / (steady[-1] - steady[0])
        offsets = [m - n * interval for n, m in enumerate(steady)]
        jitter = [o - min(offsets) for o in offsets]
        rates.append(min(rate, received))
        all_jitter += jitter
        print("connection %2d channel %2d: sent %5.2f/s received %5.2f/s, jitter p95 %5.1f ms, "
              "max %5.1f ms" % (conn, client.channel, rate, received, pct(jitter, 95), max(jitter)))
    print("clients %d size %s fps %d" % (args.clients, args.size, args.fps))
    print("min_frames_per_second %.2f" % min(rates))
    if all_jitter:
        print("jitter_ms p50 %.1f p95 %.1f max %.1f" %
              (pct(all_jitter, 50), pct(all_jitter, 95), max(all_jitter)))
    print("device_cpu_per_second %.3f" % (cpu / elapsed))


if __name__ == "__main__":
    main()
