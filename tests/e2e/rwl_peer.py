#!/usr/bin/env python3
# A read/write link program written from the wire table alone: it joins the main program's pipe
# named in RWL_INFO, logs every event it receives (type, length, fields) to RWL_PEER_LOG and
# plays the part RWL_PEER_MODE names:
#   talk     CONNECT, five events, QUERY_STATUS 7, INVALIDATE_RECT 5 10 30 20, a BATCH_STRING
#            (RWL_PEER_BATCH), DISCONNECT
#   regular  a CONNECT naming the regular file RWL_PEER_FILE
#   short    a CONNECT, then a frame whose length word is 4
import atexit, os, select, shutil, stat, struct, sys, tempfile, time

log = open(os.environ["RWL_PEER_LOG"], "a", buffering=1)
mode = os.environ.get("RWL_PEER_MODE", "talk")
main = os.environ.get("RWL_INFO", "")


def note(text):
    log.write(text + "\n")


st = os.stat(main)
note("main pipe: %s %o dir %o" % ("fifo" if stat.S_ISFIFO(st.st_mode) else "other",
                                 st.st_mode & 0o777,
                                 os.stat(os.path.dirname(main)).st_mode & 0o777))
note("pid: %d" % os.getpid())
out = os.open(main, os.O_WRONLY)


def string_section(text):
    b = text.encode()
    return struct.pack("<i", len(b)) + b + b"\0"


def send(type_, fixed=b"", strings=()):
    # the fixed part after the length and type, then one section per string
    body = fixed + b"".join(string_section(s) for s in strings)
    os.write(out, struct.pack("<ii", 8 + len(body), type_) + body)


if mode == "regular":
    send(20, b"\0\0\0\0", [os.environ["RWL_PEER_FILE"]])
    time.sleep(2)
    sys.exit(0)

own_dir = tempfile.mkdtemp()
# Gone with its pipe however the peer ends.
atexit.register(shutil.rmtree, own_dir, ignore_errors=True)
own = os.path.join(own_dir, "peer")
os.mkfifo(own, 0o600)
inp = os.open(own, os.O_RDONLY | os.O_NONBLOCK)
send(20, b"\0\0\0\0", [own])

buffer = b""


def read_exact(n, timeout=20):
    global buffer
    end = time.time() + timeout
    while len(buffer) < n:
        left = end - time.time()
        if left <= 0:
            raise SystemExit("peer: timed out")
        r, _, _ = select.select([inp], [], [], left)
        if r:
            chunk = os.read(inp, 65536)
            if chunk:
                buffer += chunk
            else:
                time.sleep(0.01)
    data, buffer = buffer[:n], buffer[n:]
    return data


def strings(raw, at, count):
    found = []
    for _ in range(count):
        (n,) = struct.unpack_from("<i", raw, at)
        found.append(raw[at + 4:at + 4 + n].decode())
        at += 5 + n
    return found


def receive():
    length, type_ = struct.unpack("<ii", read_exact(8))
    raw = struct.pack("<ii", length, type_) + read_exact(length - 8)
    if type_ == 1:
        wid, backing, cmap = struct.unpack_from("<iii", raw, 8)
        (display,) = strings(raw, 24, 1)
        fields = "windowid %d backing %d colormap %d display '%s'" % (wid, backing, cmap, display)
    elif type_ == 2:
        (kind,) = struct.unpack_from("<i", raw, 8)
        (rotation,) = struct.unpack_from("<d", raw, 16)
        datum, projection, units = strings(raw, 40, 3)
        fields = "type %d rotation %r datum %s projection %s units %s" % (
            kind, rotation, datum, projection, units)
    elif type_ in (4, 19, 28):
        fields = "rect %d %d %d %d" % struct.unpack_from("<iiii", raw, 8)
    elif type_ == 6:
        fields = "file %s" % strings(raw, 12, 1)[0]
    elif type_ == 7:
        fields = "rgb %r %r %r" % struct.unpack_from("<ddd", raw, 8)
    elif type_ == 8:
        tlx, tly, brx, bry = struct.unpack_from("<dddd", raw, 8)
        w, h = struct.unpack_from("<ii", raw, 40)
        dx, dy = struct.unpack_from("<dd", raw, 48)
        fields = "extents %r %r %r %r size %d %d dpi %r %r" % (tlx, tly, brx, bry, w, h, dx, dy)
    elif type_ in (21, 22):
        fields = "id %d" % struct.unpack_from("<i", raw, 8)
    else:
        fields = ""
    note("event %d length %d %s" % (type_, length, fields))
    return type_


def receive_until(wanted):
    while receive() != wanted:
        pass


for _ in range(5):
    receive()
if mode == "short":
    os.write(out, struct.pack("<ii", 4, 3))
    time.sleep(2)
    sys.exit(0)
send(22, struct.pack("<i", 7))
receive_until(21)
send(19, struct.pack("<iiii", 5, 10, 30, 20))
receive_until(4)
send(24, b"\0\0\0\0", [os.environ["RWL_PEER_BATCH"]])
marker = os.environ.get("RWL_PEER_MARKER", "")
end = time.time() + 20
while marker and os.path.exists(marker) and time.time() < end:
    time.sleep(0.05)
note("marker: %s" % ("gone" if marker and not os.path.exists(marker) else "there"))
send(9)
note("done")
os.close(inp)
sys.exit(0)
