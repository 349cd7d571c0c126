"""The port a tolvik-device started with --port 0 listens on, read from the
file its standard output goes to (its first line, "listening port=N")."""
import re
import time


def listening_port(log, seconds=10.0):
    """Polls the open file `log` for the device's first line; the port, or
    None when it has not come within `seconds`."""
    end = time.monotonic() + seconds
    while True:
        log.seek(0)
        m = re.match(r"listening port=(\d+)", log.readline())
        if m:
            return int(m.group(1))
        if time.monotonic() >= end:
            return None
        time.sleep(0.1)
