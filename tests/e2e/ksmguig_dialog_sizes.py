"""Window sizes and frames of the GUI glue library's windows under Xvfb with openbox: the splash
window is a splash screen without a frame; the save-as dialog and the datum chooser enlarged to
1.5 times their size grow their fields and lists and keep OK and Cancel at the bottom right;
shrinking them below their minimum size (WM_NORMAL_HINTS) is refused by the window manager."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_dialogs as x  # noqa: E402

x.in_session(os.path.abspath(__file__))
check = x.check


def splash(session):
    p = x.Probe(session, "serve-splash")
    m = p.expect(r"splash (\d+)$")
    check(m is not None, "splash: never shown: %s" % p.seen)
    if m:
        # The window manager gives the window its frame extents once it manages it, which a loaded
        # machine may take a while to do after the window shows.
        for _ in range(600):
            props = x.xprop("-id", m.group(1), "_NET_WM_WINDOW_TYPE", "_NET_FRAME_EXTENTS")
            extents = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = ([\d, ]+)", props)
            if extents:
                break
            time.sleep(0.1)
        check("_NET_WM_WINDOW_TYPE_SPLASH" in props, "splash: window type: %s" % props)
        check(extents and [int(v) for v in extents.group(1).split(",")] == [0, 0, 0, 0],
              "splash: the window manager frames it: %s" % props)
    check(p.stop() == 0, "splash: status")


def wait_for_size(probe, size):
    """The dialog's items once the dialog has the size (the window manager's resize may come in
    steps)."""
    for _ in range(600):
        got, items = probe.items()
        if got == size:
            return items
        time.sleep(0.1)
    check(False, "%s: never %dx%d: %dx%d" % (probe.name, size[0], size[1], got[0], got[1]))
    return items


def resizes(session, name, probe, grows, buttons):
    """Enlarged to 1.5 times, the items `grows` get wider (lists taller too) and the buttons keep
    their distances to the right and bottom edges; shrunk to 20 x 20, the window stays at its
    minimum size."""
    w = probe.ready()
    size, natural = probe.items()
    big = (size[0] * 3 // 2, size[1] * 3 // 2)
    x.xdotool("windowsize", "--sync", w, *big)
    grown = wait_for_size(probe, big)
    for tag in grows:
        kind, _, _, nw, nh = natural[tag]
        _, _, _, gw, gh = grown.get(tag, natural[tag])
        check(gw > nw, "%s: %s does not grow wider: %d to %d" % (name, tag, nw, gw))
        if kind == "list":
            check(gh > nh, "%s: %s does not grow taller: %d to %d" % (name, tag, nh, gh))
    for tag in buttons:
        _, nx, ny, nw, nh = natural[tag]
        _, gx, gy, gw, gh = grown[tag]
        check((size[0] - nx - nw, size[1] - ny - nh) == (big[0] - gx - gw, big[1] - gy - gh),
              "%s: %s leaves the bottom right: %s at %dx%d, %s at %dx%d" %
              (name, tag, natural[tag], size[0], size[1], grown[tag], big[0], big[1]))
        check(gx > big[0] // 2 and gy > big[1] * 3 // 4,
              "%s: %s is not at the bottom right: %s" % (name, tag, grown[tag]))
    hint = x.min_size_hint(w)
    check(hint and 100 < hint[0] <= size[0] and 50 < hint[1] <= size[1],
          "%s: minimum size hint %s (natural %s)" % (name, hint, size))
    x.xdotool("windowsize", "--sync", w, 20, 20)
    # The window manager's answer and the dialog's own size may come in steps.
    for _ in range(600):
        got = x.geometry(w)
        small, _ = probe.items()
        if got == hint and small == got:
            break
        time.sleep(0.1)
    check(hint and got == hint, "%s: shrunk to 20x20 it is %s, not its minimum %s" %
          (name, got, hint))
    check(small == got, "%s: the dialog says %s, the X server %s" % (name, small, got))
    check(probe.stop() == 0, "%s: status" % name)


session = x.Session()
try:
    splash(session)
    resizes(session, "save as", x.Probe(session, "saveas", x.write_algorithm(session), "serve"),
            ["output_mode", "output_null_value", "output_width", "output_height",
             "output_file_size"], ["output_ok", "output_cancel"])
    resizes(session, "datum chooser", x.Probe(session, "serve-datum"), ["datum_list"],
            ["ok", "cancel"])
finally:
    session.close()
x.finish()
