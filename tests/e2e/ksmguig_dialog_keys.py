"""The keyboard in the GUI glue library's dialogs, under Xvfb with openbox and xdotool: in the
value entry, the line/cell/band entry, the band chooser and the save-as dialog, what is typed
and then Return answers as OK does and Escape as Cancel, and the probe ends cleanly after the
window it answered has gone; in the datum chooser End chooses the last row and a name's first
letters choose that name; the header editor opens on its first field and Tab runs through its
fields before its buttons."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import x_dialogs as x  # noqa: E402

x.in_session(os.path.abspath(__file__))
check = x.check


def answered(probe, pattern, what):
    m = probe.expect(pattern, timeout=600)
    check(m is not None, "%s: no answer like %r: %s" % (what, pattern, probe.seen[-5:]))
    return m


def answers(session, what, words, steps, pattern):
    """Opens the window the probe serves with `words`, works it by the steps (("type", TEXT),
    ("keys", KEY...) or ("click", ITEM)) and checks the answer it prints."""
    p = x.Probe(session, *words)
    w = p.ready()
    # Keys reach the dialog's items only once the toolkit has moved the focus into it; on a busy
    # machine that can come well after the window manager has made the window active.
    focused = False
    for _ in range(3):
        x.activate(w)
        if p.expect(r"focus \S+$", timeout=10):
            focused = True
            break
    check(focused, "%s: the focus never reached the dialog: %s" % (what, p.seen[-5:]))
    for step, *args in steps:
        if step == "type":
            x.type_text(w, args[0])
        elif step == "keys":
            x.keys(w, *args)
        else:
            _, items = p.items()
            x.click(w, items[args[0]])
    answered(p, pattern, what)
    # The window the answer closed is gone without a fault: the probe ends cleanly.
    status = p.stop()
    check(status == 0, "%s: the probe ended with status %s" % (what, status))


def datum_rows(session):
    p = x.Probe(session, "serve-datum")
    p.ready()
    rows = p.rows("datum_list")
    p.stop()
    check(len(rows) > 3, "datum chooser: rows %s" % rows)
    return rows


def dialogs(session):
    alg = x.write_algorithm(session)
    rows = datum_rows(session)
    # A name in the middle whose first three letters no other row starts with.
    names = [r for r in rows[1:-1] if sum(o[:3] == r[:3] for o in rows) == 1]
    check(names, "datum chooser: no row with first letters of its own: %s" % rows)
    name = names[len(names) // 2] if names else "(none)"
    lcb = [("type", "10"), ("keys", "Tab"), ("type", "20"), ("keys", "Tab"), ("type", "3")]
    null_value = [("click", "output_null_value"), ("keys", "ctrl+a"), ("type", "7")]
    cases = [
        ("value entry, Return", ["serve-getval"], [("type", "42"), ("keys", "Return")],
         r"answer 42 1$"),
        ("value entry, Escape", ["serve-getval"], [("type", "42"), ("keys", "Escape")],
         r"answer \(null\) 0$"),
        ("line/cell/band entry, Return", ["serve-lcb"], lcb + [("keys", "Return")],
         r"answer 10 20 3 1$"),
        ("line/cell/band entry, Escape", ["serve-lcb"], lcb + [("keys", "Escape")],
         r"answer -1 -1 -1 0$"),
        # Four bands: Home, Shift+End chooses them all. Cancel without a parent window answers
        # nothing chosen.
        ("band chooser, Return", ["serve-band"], [("keys", "Home", "shift+End", "Return")],
         r"answer 1-4$"),
        ("band chooser, Escape", ["serve-band"], [("keys", "Home", "Escape")],
         r"answer \(null\)$"),
        ("save as, Return", ["saveas", alg, "serve"], null_value + [("keys", "Return")],
         r"done 1$"),
        ("save as, Escape", ["saveas", alg, "serve"], null_value + [("keys", "Escape")],
         r"done 0$"),
        ("datum chooser, End", ["serve-datum"], [("keys", "End", "Return")],
         r"answer %s$" % rows[-1]),
        ("datum chooser, typed letters", ["serve-datum"],
         [("keys", "Home"), ("type", name[:3].lower()), ("keys", "Return")],
         r"answer %s$" % name),
        ("datum chooser, Escape", ["serve-datum"], [("keys", "End", "Escape")],
         r"answer \(null\)$"),
    ]
    for case in cases:
        answers(session, *case)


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
    first = p.expect(r"focus (\S+)$", timeout=600)
    check(first and first.group(1) == fields[0],
          "header editor: opens on %s, not its first field %s" %
          (first and first.group(1), fields[0]))
    order = [first.group(1)] if first else []
    for _ in range(len(items) + 2):
        x.keys(w, "Tab")
        m = p.expect(r"focus (\S+)$", timeout=600)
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
    for part in (dialogs, header_editor):
        part(session)
finally:
    session.close()
x.finish()
