"""KWV output of the installed ksswarp, judged by GDAL's JPEG 2000 driver and numpy: the size,
bands, file size and quality of one- and three-band images at ratio 10 against the native output
of the same run, the exact cells at ratio 0, the header beside the file, the georeference box,
a child run's last percentage, and an output that stops growing at the file-size limit."""

import json
import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import warp_data as wd  # noqa: E402

GEOREF_UUID = bytes([0x6b, 0x77, 0x76, 0x67, 0x65, 0x6f, 0x2d, 0x31,
                     0x9b, 0x3e, 0x47, 0x1c, 0xa2, 0x58, 0x0d, 0x61])


def image(side, seed):
    """Smooth structure at several scales with a little grain, like a scanned photograph."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:side, 0:side].astype(np.float64)
    v = (np.sin(x / (9.0 + seed)) * np.cos(y / 13.0) + 0.5 * np.sin((x + 2 * y) / 31.0)
         + 0.05 * rng.standard_normal((side, side)))
    v = (v - v.min()) / (v.max() - v.min())
    return (1 + v * 253).astype(np.uint8)


def scan(work, name, side, bands, seed=1):
    data = np.stack([image(side, seed + b) for b in range(bands)])
    pts = wd.affine_turn_points(20, 10.0, 500000.0, 6000000.0, side, side, step=side // 4)
    return wd.write_dataset(os.path.join(work, name + ".kss"), data,
                            warp=wd.warp_block("Polynomial", pts, "WGS84", "NUTM55", "EN"))


def boxes(path):
    """The top-level boxes of a JP2 file as (type, contents)."""
    out = []
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    while pos + 8 <= len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8].decode("latin-1")
        head = 8
        if n == 1:
            (n,) = struct.unpack(">Q", data[pos + 8:pos + 16])
            head = 16
        elif n == 0:
            n = len(data) - pos
        out.append((kind, data[pos + head:pos + n]))
        pos += n
    if pos != len(data):
        wd.fail(f"{path}: boxes end at {pos} of {len(data)} bytes")
    return out


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return float("inf") if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def ratios_against_native(work):
    for bands in (1, 3):
        src = scan(work, f"in{bands}", 300, bands, bands)
        native, nh = wd.rectify(["-tpoly"], src, os.path.join(work, f"n{bands}.kss"))
        native = native.reshape(bands, int(nh["NrOfLines"]), int(nh["NrOfCellsPerLine"]))
        for ratio in (10, 0):
            out = os.path.join(work, f"out{bands}_{ratio}.kwv")
            wd.run([wd.ksswarp(), "-tpoly", f"-qCompRatio={ratio}", src, out], check=True)
            info = json.loads(subprocess.run(["gdalinfo", "-json", out], capture_output=True,
                                             text=True, check=True).stdout)
            if not info["driverShortName"].startswith("JP2") or \
                    info["size"] != [native.shape[2], native.shape[1]] or \
                    len(info["bands"]) != bands:
                wd.fail(f"{out}: {info['driverShortName']} {info['size']} "
                        f"{len(info['bands'])} bands, native {native.shape}")
            decoded = wd.gdal_read(out)
            h = wd.read_header(out[:-4] + ".kss")
            if h["DataSetType"] != "Translated" or h["CellType"] != "Unsigned8BitInteger" or \
                    h["DataFile"] != os.path.basename(out) or h["NrOfBands"] != str(bands):
                wd.fail(f"{out}: header {h}")
            quality = psnr(decoded, native)
            raw = native.size
            size = os.path.getsize(out)
            if ratio == 10:
                if quality < 30 or abs(size - raw / 10) > 0.2 * raw / 10:
                    wd.fail(f"{out}: PSNR {quality:.1f} dB, {size} bytes for {raw} raw")
            elif not np.array_equal(decoded, native):
                wd.fail(f"{out}: lossless output differs in {np.sum(decoded != native)} cells")
            print(f"{bands} band(s), ratio {ratio}: {size} bytes of {raw}, PSNR {quality:.1f} dB")
        # The georeference after the code stream: the header's origin and cells, y downwards.
        kinds = [k for k, _ in boxes(out)]
        geo = [b for k, b in boxes(out) if k == "uuid" and b[:16] == GEOREF_UUID]
        if kinds[:2] != ["jP  ", "ftyp"] or "jp2c" not in kinds or len(geo) != 1:
            wd.fail(f"{out}: boxes {kinds}")
        fields = dict(line.split("=", 1) for line in geo[0][16:].decode().splitlines())
        expect = {"OriginX": float(nh["Eastings"]), "OriginY": float(nh["Northings"]),
                  "CellIncrementX": float(nh["Xdimension"]),
                  "CellIncrementY": -float(nh["Ydimension"]), "CellSizeUnits": 1.0}
        if any(float(fields[k]) != v for k, v in expect.items()) or \
                fields["Datum"] != "WGS84" or fields["Projection"] != "NUTM55":
            wd.fail(f"{out}: georeference {fields}, expected {expect}")


def frames(data):
    out, pos = [], 0
    while pos < len(data):
        (n,) = struct.unpack(">i", data[pos:pos + 4])
        out.append(data[pos + 4:pos + 4 + n][:-1].decode())
        pos += 4 + n
    return out


def child_run(work):
    src = scan(work, "child", 200, 1, 7)
    p = subprocess.run([wd.ksswarp(), "-X", "dummyport", "-tpoly",
                        src, os.path.join(work, "child_out.kwv")], capture_output=True,
                       env=dict(os.environ, KSSWARP_FAIL_PAUSE="0"))
    texts = frames(p.stdout)
    if p.returncode != 0 or not texts or texts[-1] != "COMPLETE: 100\n" or frames(p.stderr):
        wd.fail(f"child run: {p.returncode} {texts} {frames(p.stderr)}")
    print(f"child run: {len(texts)} progress frames, the last 100")


def size_limit(work):
    src = scan(work, "big", 1200, 3, 11)
    out = os.path.join(work, "limited.kwv")
    before = sorted(os.listdir(work))

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (60000, 60000))

    start = time.monotonic()
    p = subprocess.run([wd.ksswarp(), "-X", "dummyport", "-tpoly", "-qCompRatio=2", src, out],
                       capture_output=True, preexec_fn=limit, timeout=60,
                       env=dict(os.environ, KSSWARP_FAIL_PAUSE="0"))
    took = time.monotonic() - start
    values = [int(t[10:]) for t in frames(p.stdout)]
    errors = "".join(frames(p.stderr))
    left = sorted(set(os.listdir(work)) - set(before))
    if p.returncode != 1 or not values or values[-1] != 99 or left or \
            "Could not write KWV file" not in errors:
        wd.fail(f"size limit: status {p.returncode}, {values[-3:]}, left {left}, {errors!r}")
    print(f"size limit: status 1 after {took:.1f} s, last 99, nothing left: {errors.strip()!r}")


def main():
    with tempfile.TemporaryDirectory() as work:
        ratios_against_native(work)
        child_run(work)
        size_limit(work)
    print("PASS")


main()
