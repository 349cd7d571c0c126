#!/usr/bin/python3
"""Draws the default player skin: RuvuzedudEdiz.pds and its three GIF pictures.

Usage: tools/skin/make-default-skin.py [OUTPUT_DIR]   (default: skin/ of the source tree)
Needs Pillow (Debian: python3-pil) and the DejaVu fonts (fonts-dejavu-core).

Everything is drawn at four times the size and scaled down, so edges are
smooth at 240 x 320. Background and Buttons share one palette, so a pushed
button copied from Buttons fits the Background around it pixel for pixel.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

W, H = 240, 320
S = 4  # supersampling factor
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# Colours.
SCREEN = (11, 13, 17)
TOPBAR_TOP, TOPBAR_BOTTOM = (33, 40, 51), (21, 26, 33)
TOOLROW = (255, 255, 255)
TOOLROW_LINE = (206, 212, 220)
PANEL_TOP, PANEL_BOTTOM = (24, 29, 36), (15, 18, 23)
PANEL_LINE = (44, 52, 63)
KEY_TOP, KEY_BOTTOM = (52, 61, 73), (36, 42, 51)
KEY_EDGE = (6, 8, 11)
KEY_SHINE = (74, 85, 100)
KEY_ICON = (205, 214, 224)
ACCENT_TOP, ACCENT_BOTTOM = (77, 148, 255), (37, 99, 235)
ACCENT_EDGE = (23, 58, 150)
ACCENT_SHADE = (29, 78, 190)
ACCENT_SOFT = (110, 170, 255)
PUSHED_ICON = (255, 255, 255)
GHOST = (38, 45, 55)
QUIT_FILL = (52, 30, 34)
QUIT_EDGE = (120, 52, 60)
QUIT_ICON = (255, 170, 175)
WORDMARK = (232, 237, 243)

# Rectangles: left, top, width, height (window coordinates).
VIEWPORT = (0, 54, 240, 196)
CONTROL_TOP = 264
PTZ = {
    "ControltopButton": (22, 266, 23, 17),
    "ControlleftButton": (3, 283, 19, 18),
    "ControlrightButton": (45, 283, 19, 18),
    "ControldownButton": (22, 301, 23, 17),
}
LENS = {
    "ControladdButton": (70, 267, 36, 24),
    "ControlreduceButton": (70, 294, 36, 24),
    "ControlFocusaddBtn": (111, 267, 36, 24),
    "ControlFocusreduceBtn": (111, 294, 36, 24),
    "ControlCircleaddBtn": (152, 267, 36, 24),
    "ControlCirclereduceBtn": (152, 294, 36, 24),
}
PHOTO = {"ControlPhotoBtn": (194, 267, 43, 51)}
# The key back to the camera wall, in the top bar. The Background leaves its
# place empty; the client shows the key (cut from Buttons) only in a live view
# opened from a wall, and writes its label beside the icon.
WALL_KEY = {"WallButton": (144, 4, 64, 17)}
# Blocks the client parses but does not draw: they name the window's own
# controls, so that a skin tool shows where they sit.
OTHERS = {
    "PlayButton": (120, 26, 65, 21),
    "StopButton": (120, 26, 65, 21),
    "Time": (180, 0, 60, 15),
    "PlaylistView": (44, 26, 72, 21),
    "MediaView": VIEWPORT,
    "SetupButton": (188, 26, 48, 21),
}
QUIT_ZONE = (212, 2, 25, 25)  # the window's own quit zone (right and bottom exclusive)


def s(v):
    return int(round(v * S))


def box(rect, inset=0):
    x, y, w, h = rect
    return [s(x + inset), s(y + inset), s(x + w - inset) - 1, s(y + h - inset) - 1]


def vgradient(draw, rect, top, bottom):
    x0, y0, x1, y1 = rect
    span = max(1, y1 - y0)
    for y in range(y0, y1 + 1):
        t = (y - y0) / span
        c = tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
        draw.line([(x0, y), (x1, y)], fill=c)


def rounded_gradient(img, rect, radius, top, bottom):
    """Fills a rounded rectangle (supersampled coordinates) with a vertical gradient."""
    x0, y0, x1, y1 = rect
    fill = Image.new("RGB", (x1 - x0 + 1, y1 - y0 + 1))
    vgradient(ImageDraw.Draw(fill), (0, 0, x1 - x0, y1 - y0), top, bottom)
    mask = Image.new("L", fill.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, x1 - x0, y1 - y0), radius=radius, fill=255)
    img.paste(fill, (x0, y0), mask)


def key(img, rect, pushed, radius=4):
    """A raised key, or a pressed one in the accent colour."""
    d = ImageDraw.Draw(img)
    outer = box(rect, 0.5)
    d.rounded_rectangle(outer, radius=s(radius), fill=ACCENT_EDGE if pushed else KEY_EDGE)
    inner = box(rect, 1.25)
    if pushed:
        rounded_gradient(img, inner, s(radius - 1), ACCENT_BOTTOM, ACCENT_TOP)
        # A shade along the top edge reads as "pressed in".
        x0, y0, x1, _ = inner
        d.line([(x0 + s(2), y0 + s(0.6)), (x1 - s(2), y0 + s(0.6))], fill=ACCENT_SHADE, width=s(1))
    else:
        rounded_gradient(img, inner, s(radius - 1), KEY_TOP, KEY_BOTTOM)
        x0, y0, x1, _ = inner
        d.line([(x0 + s(2), y0 + s(0.5)), (x1 - s(2), y0 + s(0.5))], fill=KEY_SHINE, width=s(0.75))


def icon_colour(pushed):
    return PUSHED_ICON if pushed else KEY_ICON


def centre(rect, pushed):
    x, y, w, h = rect
    return x + w / 2, y + h / 2 + (0.75 if pushed else 0)


def arrow(img, rect, direction, pushed):
    d = ImageDraw.Draw(img)
    cx, cy = centre(rect, pushed)
    a = 4.5  # half size
    pts = {
        "up": [(cx, cy - a + 0.5), (cx - a - 0.5, cy + a - 1.5), (cx + a + 0.5, cy + a - 1.5)],
        "down": [(cx, cy + a - 0.5), (cx - a - 0.5, cy - a + 1.5), (cx + a + 0.5, cy - a + 1.5)],
        "left": [(cx - a + 0.5, cy), (cx + a - 1.5, cy - a - 0.5), (cx + a - 1.5, cy + a + 0.5)],
        "right": [(cx + a - 0.5, cy), (cx - a + 1.5, cy - a - 0.5), (cx - a + 1.5, cy + a + 0.5)],
    }[direction]
    d.polygon([(s(x), s(y)) for x, y in pts], fill=icon_colour(pushed))


def sign(d, cx, cy, plus, colour, half=3.0, weight=1.6):
    d.rectangle([s(cx - half), s(cy - weight / 2), s(cx + half) - 1, s(cy + weight / 2) - 1], fill=colour)
    if plus:
        d.rectangle([s(cx - weight / 2), s(cy - half), s(cx + weight / 2) - 1, s(cy + half) - 1], fill=colour)


def magnifier(d, cx, cy, colour):
    r = 4.2
    d.ellipse([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], outline=colour, width=s(1.4))
    d.line([(s(cx + r * 0.7), s(cy + r * 0.7)), (s(cx + r + 3.2), s(cy + r + 3.2))], fill=colour, width=s(2))


def focus_frame(d, cx, cy, colour):
    r, arm, wgt = 5.5, 3.0, 1.3
    for sx in (-1, 1):
        for sy in (-1, 1):
            x, y = cx + sx * r, cy + sy * r
            d.line([(s(x), s(y)), (s(x - sx * arm), s(y))], fill=colour, width=s(wgt))
            d.line([(s(x), s(y)), (s(x), s(y - sy * arm))], fill=colour, width=s(wgt))
    d.ellipse([s(cx - 1.4), s(cy - 1.4), s(cx + 1.4), s(cy + 1.4)], fill=colour)


def sun(d, cx, cy, colour):
    import math
    r = 2.6
    d.ellipse([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], fill=colour)
    for i in range(8):
        a = i * math.pi / 4
        x0, y0 = cx + math.cos(a) * 4.3, cy + math.sin(a) * 4.3
        x1, y1 = cx + math.cos(a) * 6.2, cy + math.sin(a) * 6.2
        d.line([(s(x0), s(y0)), (s(x1), s(y1))], fill=colour, width=s(1.2))


def lens_key(img, name, rect, pushed):
    key(img, rect, pushed)
    d = ImageDraw.Draw(img)
    cx, cy = centre(rect, pushed)
    colour = icon_colour(pushed)
    plus = "add" in name
    gx = cx - 6
    if name.startswith("ControladdButton") or name.startswith("Controlreduce"):
        magnifier(d, gx - 1, cy - 1.2, colour)
    elif "Focus" in name:
        focus_frame(d, gx, cy, colour)
    else:
        sun(d, gx, cy, colour)
    sign(d, cx + 8.5, cy, plus, colour)


def camera(d, cx, cy, colour, hole):
    bw, bh = 22, 15
    d.rounded_rectangle([s(cx - bw / 2), s(cy - bh / 2 + 1.5), s(cx + bw / 2), s(cy + bh / 2 + 1.5)],
                        radius=s(2.5), fill=colour)
    d.rounded_rectangle([s(cx - 4.5), s(cy - bh / 2 - 1.5), s(cx + 4.5), s(cy - bh / 2 + 2)],
                        radius=s(1), fill=colour)
    r = 5.2
    d.ellipse([s(cx - r), s(cy - r + 1.5), s(cx + r), s(cy + r + 1.5)], fill=hole)
    r2 = 3.0
    d.ellipse([s(cx - r2), s(cy - r2 + 1.5), s(cx + r2), s(cy + r2 + 1.5)], fill=colour)


def photo_key(img, rect, pushed):
    key(img, rect, pushed, radius=6)
    d = ImageDraw.Draw(img)
    cx, cy = centre(rect, pushed)
    colour = PUSHED_ICON if pushed else ACCENT_SOFT
    hole = ACCENT_BOTTOM if pushed else KEY_BOTTOM
    camera(d, cx, cy, colour, hole)


def wall_key(img, rect):
    """The key back to the wall: a raised key with a small 2 x 2 grid at its left."""
    key(img, rect, False)
    d = ImageDraw.Draw(img)
    x, y, _, h = rect
    cell, gap = 4, 1.2
    left, top = x + 5, y + (h - 2 * cell - gap) / 2
    for col in range(2):
        for row in range(2):
            cx, cy = left + col * (cell + gap), top + row * (cell + gap)
            d.rectangle([s(cx), s(cy), s(cx + cell) - 1, s(cy + cell) - 1], fill=ACCENT_SOFT)


def dpad_hub(img):
    d = ImageDraw.Draw(img)
    cx, cy = 33.5, 292
    d.ellipse([s(cx - 7), s(cy - 7), s(cx + 7), s(cy + 7)], fill=KEY_EDGE)
    d.ellipse([s(cx - 6), s(cy - 6), s(cx + 6), s(cy + 6)], fill=(30, 35, 43))
    d.ellipse([s(cx - 2), s(cy - 2), s(cx + 2), s(cy + 2)], fill=(70, 80, 94))


def draw_keys(img, pushed):
    for name, rect in PTZ.items():
        key(img, rect, pushed)
        direction = {"Controltop": "up", "Controldown": "down", "Controlleft": "left",
                     "Controlright": "right"}[name.replace("Button", "")]
        arrow(img, rect, direction, pushed)
    for name, rect in LENS.items():
        lens_key(img, name, rect, pushed)
    photo_key(img, PHOTO["ControlPhotoBtn"], pushed)


def background():
    img = Image.new("RGB", (s(W), s(H)), SCREEN)
    d = ImageDraw.Draw(img)
    # Top bar with the wordmark and the quit key.
    vgradient(d, (0, 0, s(W) - 1, s(24) - 1), TOPBAR_TOP, TOPBAR_BOTTOM)
    d.ellipse([s(6), s(6), s(18), s(18)], outline=ACCENT_TOP, width=s(2))
    d.ellipse([s(10), s(10), s(14), s(14)], fill=ACCENT_TOP)
    font = ImageFont.truetype(FONT_BOLD, s(12))
    d.text((s(23), s(12)), "Tolvik", font=font, fill=WORDMARK, anchor="lm")
    qx, qy = 215, 4
    d.rounded_rectangle([s(qx), s(qy), s(qx + 18) - 1, s(qy + 17) - 1], radius=s(4), fill=QUIT_FILL,
                        outline=QUIT_EDGE, width=s(1))
    cx, cy, a = qx + 9, qy + 8.5, 3.6
    d.line([(s(cx - a), s(cy - a)), (s(cx + a), s(cy + a))], fill=QUIT_ICON, width=s(1.7))
    d.line([(s(cx - a), s(cy + a)), (s(cx + a), s(cy - a))], fill=QUIT_ICON, width=s(1.7))
    # Tool row behind the channel label, channel box and the two buttons.
    d.rectangle([0, s(24), s(W) - 1, s(52) - 1], fill=TOOLROW)
    d.rectangle([0, s(51), s(W) - 1, s(52) - 1], fill=TOOLROW_LINE)
    # Video area and the status strip stay black.
    d.rectangle([0, s(52), s(W) - 1, s(CONTROL_TOP) - 1], fill=(0, 0, 0))
    # Control panel.
    vgradient(d, (0, s(CONTROL_TOP), s(W) - 1, s(H) - 1), PANEL_TOP, PANEL_BOTTOM)
    d.rectangle([0, s(CONTROL_TOP), s(W) - 1, s(CONTROL_TOP + 1) - 1], fill=PANEL_LINE)
    for x in (66.5, 108.5, 149.5, 190.5):
        d.line([(s(x), s(270)), (s(x), s(314))], fill=(30, 36, 44), width=s(1))
    dpad_hub(img)
    return img


def cache_back():
    """The picture shown in the video area until video arrives."""
    img = Image.new("RGB", (s(VIEWPORT[2]), s(VIEWPORT[3])), (0, 0, 0))
    d = ImageDraw.Draw(img)
    w, h = VIEWPORT[2], VIEWPORT[3]
    inset, arm = 12, 14
    for sx, x in ((1, inset), (-1, w - inset)):
        for sy, y in ((1, inset), (-1, h - inset)):
            d.line([(s(x), s(y)), (s(x + sx * arm), s(y))], fill=GHOST, width=s(2))
            d.line([(s(x), s(y)), (s(x), s(y + sy * arm))], fill=GHOST, width=s(2))
    camera(d, w / 2, h / 2 - 2, GHOST, (0, 0, 0))
    return img


def shrink(img):
    return img.resize((img.width // S, img.height // S), Image.LANCZOS)


def skin_text():
    def block(name, rect, pushed=True):
        x, y, w, h = rect
        lines = ["[%s]" % name, "Left=%d" % x, "Top=%d" % y, "Width=%d" % w, "Height=%d" % h]
        if pushed:
            lines += ["PushedLeft=%d" % x, "PushedTop=%d" % y]
        return lines + [""]

    lines = ["; Tolvik default player skin, 240 x 320. Made by tools/skin/make-default-skin.py.", "", "[PocketPC]", ""]
    for name, rect in OTHERS.items():
        lines += block(name, rect)
    for name in ("ControladdButton", "ControlreduceButton"):
        lines += block(name, LENS[name])
    for name in ("ControlleftButton", "ControlrightButton", "ControltopButton", "ControldownButton"):
        lines += block(name, PTZ[name])
    for name in ("ControlCircleaddBtn", "ControlCirclereduceBtn", "ControlFocusaddBtn",
                 "ControlFocusreduceBtn"):
        lines += block(name, LENS[name])
    lines += block("ControlPhotoBtn", PHOTO["ControlPhotoBtn"])
    lines += block("WallButton", WALL_KEY["WallButton"])
    lines += block("ViewPort", VIEWPORT, pushed=False)
    lines += ["[Files]", "Background=background.gif", "Buttons=buttons.gif", "CacheBack=cacheback.gif", ""]
    return "\r\n".join(lines) + "\r\n"


def save_gif(img, path):
    # No transparency and no comment: a plain palette picture.
    img.save(path, "GIF", optimize=False)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "skin")
    os.makedirs(out, exist_ok=True)
    back = background()
    pushed = back.copy()
    draw_keys(back, False)
    draw_keys(pushed, True)
    wall_key(pushed, WALL_KEY["WallButton"])
    back, pushed, cache = shrink(back), shrink(pushed), shrink(cache_back())
    # Outside the button rectangles Buttons is Background exactly (scaling
    # spreads a little colour past the edges, so the pushed keys are pasted).
    keys = back.copy()
    for rect in (list(PTZ.values()) + list(LENS.values()) + list(PHOTO.values())
                 + list(WALL_KEY.values())):
        x, y, w, h = rect
        keys.paste(pushed.crop((x, y, x + w, y + h)), (x, y))
    pushed = keys

    # One palette for both screen pictures, no dithering.
    both = Image.new("RGB", (W, H * 2))
    both.paste(back, (0, 0))
    both.paste(pushed, (0, H))
    both = both.quantize(colors=256, method=Image.MEDIANCUT, dither=Image.Dither.NONE)
    save_gif(both.crop((0, 0, W, H)), os.path.join(out, "background.gif"))
    save_gif(both.crop((0, H, W, 2 * H)), os.path.join(out, "buttons.gif"))
    save_gif(cache.quantize(colors=64, method=Image.MEDIANCUT, dither=Image.Dither.NONE),
             os.path.join(out, "cacheback.gif"))
    with open(os.path.join(out, "RuvuzedudEdiz.pds"), "wb") as f:
        f.write(skin_text().encode("ascii"))


if __name__ == "__main__":
    main()
