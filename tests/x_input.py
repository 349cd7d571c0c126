"""A person at an X server, for end-to-end runs: the pointer, its buttons and
the keys through the XTEST extension, and two monitors side by side on one
wide screen through RandR monitors (what a desktop with two displays shows
its programs). libX11, libXtst and libXrandr through ctypes."""
import ctypes
import time


class XRRMonitorInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]


class XRRScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong),
                ("ncrtc", ctypes.c_int), ("crtcs", ctypes.POINTER(ctypes.c_ulong)),
                ("noutput", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]


class XInput:
    """The pointer, buttons and keys of the X server on `display`."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.tst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.tst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_int, ctypes.c_ulong]
        self.tst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                  ctypes.c_ulong]
        self.tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                               ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)

    def close(self):
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay(self.dpy)

    def _sync(self):
        self.x11.XSync(self.dpy, 0)

    def move(self, x, y):
        self.tst.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        self._sync()

    def press(self, number=1):
        self.tst.XTestFakeButtonEvent(self.dpy, number, 1, 0)
        self._sync()

    def release(self, number=1):
        self.tst.XTestFakeButtonEvent(self.dpy, number, 0, 0)
        self._sync()

    def click(self, x, y, number=1, times=1):
        self.move(x, y)
        time.sleep(0.15)
        for i in range(times):
            self.press(number)
            time.sleep(0.04)
            self.release(number)
            time.sleep(0.08)

    def drag(self, start, end, steps=20):
        """Presses at `start`, moves in steps (a drag starts only after the
        pointer has moved a little), and releases at `end`."""
        self.move(*start)
        time.sleep(0.2)
        self.press(1)
        time.sleep(0.2)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i // steps,
                      start[1] + (end[1] - start[1]) * i // steps)
            time.sleep(0.03)
        time.sleep(0.3)
        self.release(1)
        time.sleep(0.3)

    def _code(self, name):
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        if not code:
            raise ValueError("no key " + name)
        return code

    def key(self, name, modifiers=()):
        """Presses and releases key `name` (an X keysym name: "F11", "Escape",
        "a"), with the modifier keys in `modifiers` held ("Control_L")."""
        held = [self._code(m) for m in modifiers]
        for code in held:
            self.tst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        code = self._code(name)
        self.tst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self._sync()
        time.sleep(0.03)
        self.tst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        for code in reversed(held):
            self.tst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self._sync()
        time.sleep(0.05)

    def type(self, text):
        """Types ASCII text key by key."""
        names = {" ": "space", ".": "period", ":": "colon", "/": "slash", "-": "minus",
                 "_": "underscore", "@": "at"}
        shifted = set(":_@") | set("ABCDEFGHIJKLMNOPQRSTUVWXYZ")
        for ch in text:
            name = names.get(ch, ch)
            self.key(name, ("Shift_L",) if ch in shifted else ())

    def split_monitors(self, width, height, count=2):
        """Makes `count` RandR monitors of `width` x `height` side by side on
        the one wide screen; the first keeps the screen's output."""
        xrr = ctypes.CDLL("libXrandr.so.2")
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xrr.XRRGetScreenResources.restype = ctypes.POINTER(XRRScreenResources)
        xrr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xrr.XRRQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_int)]
        xrr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.POINTER(XRRMonitorInfo)]
        # The library speaks RandR 1.5 (monitors) once the versions are agreed.
        major, minor = ctypes.c_int(), ctypes.c_int()
        xrr.XRRQueryVersion(self.dpy, ctypes.byref(major), ctypes.byref(minor))
        root = self.x11.XDefaultRootWindow(self.dpy)
        resources = xrr.XRRGetScreenResources(self.dpy, root)
        output = (ctypes.c_ulong * 1)(resources.contents.outputs[0])
        for i in range(count):
            info = XRRMonitorInfo()
            info.name = self.x11.XInternAtom(self.dpy, ("MONITOR-%d" % (i + 1)).encode(), 0)
            info.primary = 1 if i == 0 else 0
            info.x, info.y, info.width, info.height = i * width, 0, width, height
            info.mwidth, info.mheight = width * 254 // 960, height * 254 // 960
            info.noutput = 1 if i == 0 else 0
            info.outputs = output if i == 0 else None
            xrr.XRRSetMonitor(self.dpy, root, ctypes.byref(info))
        self._sync()
