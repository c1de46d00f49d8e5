"""The keyboard in the GUI glue library's dialogs, under Xvfb with openbox and xdotool: in the
value entry, the line/cell/band entry, the band chooser and the save-as dialog, what is typed
and then Return answers as OK does and Escape as Cancel; in the datum chooser End chooses the
last row and a name's first letters choose that name; the header editor opens on its first
field and Tab runs through its fields before its buttons."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_dialogs as x  # noqa: E402

x.in_session(os.path.abspath(__file__))
check = x.check


def answered(probe, pattern, what):
    m = probe.expect(pattern, timeout=10)
    check(m is not None, "%s: no answer like %r: %s" % (what, pattern, probe.seen[-5:]))
    return m


def entry_dialogs(session):
    # The value entry: typed text and Return; Escape.
    p = x.Probe(session, "serve-getval")
    w = p.ready()
    x.type_text(w, "42")
    x.keys(w, "Return")
    answered(p, r"answer 42 1$", "value entry, Return")
    p.stop()
    p = x.Probe(session, "serve-getval")
    w = p.ready()
    x.type_text(w, "42")
    x.keys(w, "Escape")
    answered(p, r"answer \(null\) 0$", "value entry, Escape")
    p.stop()
    # Lines, cells and bands: Tab between the fields, Return in the last; Escape.
    p = x.Probe(session, "serve-lcb")
    w = p.ready()
    for text, key in (("10", "Tab"), ("20", "Tab"), ("3", "Return")):
        x.type_text(w, text)
        x.keys(w, key)
    answered(p, r"answer 10 20 3 1$", "line/cell/band entry, Return")
    p.stop()
    p = x.Probe(session, "serve-lcb")
    w = p.ready()
    x.type_text(w, "10")
    x.keys(w, "Escape")
    answered(p, r"answer -1 -1 -1 0$", "line/cell/band entry, Escape")
    p.stop()


def band_chooser(session):
    # Four bands: Home, Shift+End chooses them all, Return answers as OK; Escape as Cancel
    # (without a parent window the chooser answers nothing chosen).
    p = x.Probe(session, "serve-band")
    w = p.ready()
    x.keys(w, "Home", "shift+End", "Return")
    answered(p, r"answer 1-4$", "band chooser, Return")
    p.stop()
    p = x.Probe(session, "serve-band")
    w = p.ready()
    x.keys(w, "Home", "Escape")
    answered(p, r"answer \(null\)$", "band chooser, Escape")
    p.stop()


def save_as(session):
    alg = x.write_algorithm(session)
    for key, done in (("Return", "1"), ("Escape", "0")):
        p = x.Probe(session, "saveas", alg, "serve")
        w = p.ready()
        _, items = p.items()
        x.click(w, items["output_null_value"])
        x.keys(w, "ctrl+a")
        x.type_text(w, "7")
        x.keys(w, key)
        answered(p, r"done %s$" % done, "save as, " + key)
        p.stop()


def datum_chooser(session):
    p = x.Probe(session, "serve-datum")
    w = p.ready()
    rows = p.rows("datum_list")
    check(len(rows) > 3, "datum chooser: rows %s" % rows)
    x.keys(w, "End", "Return")
    answered(p, r"answer %s$" % rows[-1], "datum chooser, End")
    p.stop()
    # A name in the middle whose first three letters no other row starts with.
    names = [r for r in rows[1:-1] if sum(o[:3] == r[:3] for o in rows) == 1]
    check(names, "datum chooser: no row with first letters of its own: %s" % rows)
    if names:
        p = x.Probe(session, "serve-datum")
        w = p.ready()
        x.keys(w, "Home")
        x.type_text(w, names[len(names) // 2][:3].lower())
        x.keys(w, "Return")
        answered(p, r"answer %s$" % names[len(names) // 2], "datum chooser, typed letters")
        p.stop()
    p = x.Probe(session, "serve-datum")
    w = p.ready()
    x.keys(w, "End", "Escape")
    answered(p, r"answer \(null\)$", "datum chooser, Escape")
    p.stop()


def header_editor(session):
    kss = session.path("scene.kss")
    with open(kss, "w") as f:
        f.write(x.HEADER)
    p = x.Probe(session, "hdredit", kss, "0", "serve", "header")
    w = p.ready()
    _, items = p.items()
    fields = sorted((t for t, i in items.items() if i[0] in ("text", "menu")),
                    key=lambda t: (items[t][2], items[t][1]))
    x.activate(w)
    first = p.expect(r"focus (\S+)$", timeout=5)
    check(first and first.group(1) == fields[0],
          "header editor: opens on %s, not its first field %s" %
          (first and first.group(1), fields[0]))
    order = [first.group(1)] if first else []
    for _ in range(len(items) + 2):
        x.keys(w, "Tab")
        m = p.expect(r"focus (\S+)$", timeout=5)
        if not m or m.group(1) == order[0]:
            break
        order.append(m.group(1))
    kinds = [items[t][0] for t in order]
    check(order[:len(fields)] == fields,
          "header editor: Tab runs %s, not the fields top to bottom %s first" % (order, fields))
    check("button" in kinds and all(k == "button" for k in kinds[len(fields):]),
          "header editor: after the fields come %s" % order[len(fields):])
    p.stop()


session = x.Session()
try:
    for part in (entry_dialogs, band_chooser, save_as, datum_chooser, header_editor):
        part(session)
finally:
    session.close()
x.finish()
