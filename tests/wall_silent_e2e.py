#!/usr/bin/env python3
"""A wall of 16 tiles whose device address never answers: the window keeps
answering script actions on time while every tile hangs in its connection,
and leaving the wall (for another wall, the live view, or the exit) never
stops the window.

Usage: wall_silent_e2e.py TOLVIK WORKDIR [--slow]

The address is a loopback listener that never accepts, its queue already
full, so each connection's handshake goes unanswered.
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import fail, fresh_home, save_device_login, speed  # noqa: E402
from wall_e2e import blocked_handlers, run_client  # noqa: E402


def silent_listener():
    """A listening socket that never accepts, and the connections that fill its queue."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    fillers = []
    for _ in range(3):
        filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        filler.setblocking(False)
        filler.connect_ex(listener.getsockname())
        fillers.append(filler)
    time.sleep(0.1)
    return listener, fillers


def main():
    tolvik, work = sys.argv[1], sys.argv[2]
    scale, _ = speed(sys.argv)
    home = fresh_home(work)
    listener, fillers = silent_listener()
    try:
        save_device_login(tolvik, home, str(listener.getsockname()[1]))
        # Scheduled times of the actions, in seconds from the first.
        plan = [(0.3, "wall 16 1"), (1.3, "screenshot " + os.path.join(work, "wall16.png")),
                (2.0, "wall 9 2"), (2.6, "wall 4 1"), (3.2, "channel 1"),
                (4.0, "wall 16 1"), (5.0, "screenshot " + os.path.join(work, "again.png"))]
        script = "".join("%.2f %s\n" % (at * scale, action) for at, action in plan)
        started = time.monotonic()
        events = run_client(tolvik, home, work, script, "%g" % (6.0 * scale), scale)
        took = time.monotonic() - started
    finally:
        for s in fillers + [listener]:
            s.close()

    errors = blocked_handlers(events, scale)
    actions = [e for e in events if e["event"] == "action"]
    if len(actions) != len(plan):
        errors.append("%d of %d actions ran: %s" % (len(actions), len(plan), actions))
    else:
        first = actions[0]["t"] - plan[0][0] * scale * 1000
        for (at, action), event in zip(plan, actions):
            late = event["t"] - first - at * scale * 1000
            if late > 1000 * scale:
                errors.append("'%s' ran %d ms late" % (action, late))
    for shot in ("wall16.png", "again.png"):
        if not os.path.exists(os.path.join(work, shot)):
            errors.append("no screenshot " + shot)
    tiles = {e["tile"] for e in events if e["event"] == "status" and "tile" in e}
    if len(tiles) < 16:
        errors.append("only tiles %s reported a status" % sorted(tiles))
    if any(e["event"] == "frame" for e in events):
        errors.append("a picture came from an address that never answers")
    # The run lasts 6 s; leaving 16 hanging connections at the exit must not add seconds.
    if took > 6.0 * scale + 5.0 * scale:
        errors.append("the client took %.1f s for a %.0f s run" % (took, 6.0 * scale))
    if errors:
        fail("\n".join(errors))
    print("ok: %d actions on time, %d tiles reported, run took %.1f s"
          % (len(actions), len(tiles), took))


if __name__ == "__main__":
    main()
