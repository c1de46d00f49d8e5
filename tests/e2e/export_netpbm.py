"""exp_netpbm under its role names and hc_netpbm: the files they leave read back through netpbm's
own converters as the dataset's picture (or ppmquant's reduction of it), exp_rgb3's three planes
beside the export as its bands; a refused input starts nothing; no temporary file is left
behind."""
import os
import subprocess

import numpy as np

from export_support import check, finish, make_dataset, read, run, workdir

BIN = os.environ["KESTRUM_BIN"]


def picture(path, reader):
    """The PNM bytes netpbm's reader makes of a file."""
    with open(path, "rb") as f:
        r = subprocess.run([reader], stdin=f, capture_output=True, timeout=600)
    return r.stdout if r.returncode == 0 else None


def ppm(data):
    bands, lines, cells = data.shape
    planes = np.stack([data[min(b, bands - 1)] for b in range(3)], axis=-1)
    return b"P6\n%d %d\n255\n" % (cells, lines) + planes.astype(np.uint8).tobytes()


def main():
    work = workdir()
    temporary = os.path.join(work, "tmp")
    os.mkdir(temporary)
    env = {"KSMTMP": temporary}
    rng = np.random.default_rng(4)
    # Fewer than 256 colours, so that a GIF holds the picture as it is.
    palette = rng.integers(0, 256, (40, 3), dtype=np.uint8)
    data = palette[rng.integers(0, 40, (9, 13))].transpose(2, 0, 1)
    kss, _ = make_dataset(work, "pic", np.ascontiguousarray(data))
    expected = ppm(data)

    os.symlink(os.path.join(BIN, "exp_netpbm"), os.path.join(work, "exp_nothing"))
    cases = [(os.path.join(BIN, "exp_tiff"), "pic.tif", "tifftopnm"),
             (os.path.join(work, "exp_nothing"), "pic.pcx", "pcxtoppm"),
             (os.path.join(BIN, "exp_gif"), "pic.gif", "giftopnm")]
    for program, name, reader in cases:
        out = os.path.join(work, name)
        status, said, err = run(program, [kss, out], work, env=env)
        got = picture(out, reader) if status == 0 else None
        check(status == 0 and got is not None and got.endswith(expected[-data.size:]),
              "%s: status %d, picture differs: %s %s" % (program, status, said, err))

    # exp_rgb3: ppmtorgb3's three planes beside the export, each a graymap of one band.
    out = os.path.join(work, "pic.rgb")
    status, said, err = run("exp_rgb3", [kss, out], work, env=env)
    planes = [picture(out + plane, "pamtopnm") if os.path.exists(out + plane) else None
              for plane in (".red", ".grn", ".blu")]
    check(status == 0 and all(p is not None and p.endswith(data[b].tobytes())
                              for b, p in enumerate(planes)),
          "exp_rgb3: status %d, planes %s: %s %s" % (status, [p is not None for p in planes],
                                                     said, err))

    # hc_netpbm: the output name chooses the converter; the colours are ppmquant's.
    out = os.path.join(work, "pic_exp_gif.img")
    status, said, err = run("hc_netpbm", [kss, out], work, env=env)
    pnm = os.path.join(work, "pic_reference.pnm")
    run("exp_pnm", [kss, pnm], work)
    with open(pnm, "rb") as f:
        reduced = subprocess.run(["ppmquant", "255"], stdin=f, capture_output=True).stdout
    got = picture(out, "giftopnm") if status == 0 else None
    check(status == 0 and got is not None and got[-data.size:] == reduced[-data.size:],
          "hc_netpbm: status %d, not ppmquant's picture: %s %s" % (status, said, err))

    # Refused before any child starts: an algorithm. A failed exp_pnm (reals) starts no converter.
    alg = os.path.join(os.environ["KESTRUM"], "examples", "rgb_composite.alg")
    out = os.path.join(work, "alg.gif")
    status, _, err = run("exp_gif", [alg, out], work, env=env)
    check(status == 1 and "Cannot export an algorithm." in err and "exp_pnm" not in err and
          not os.path.exists(out), "exp_gif on an algorithm: status %d %r" % (status, err))
    reals, _ = make_dataset(work, "reals", rng.normal(0, 1, (1, 3, 3)).astype(np.float32))
    out = os.path.join(work, "reals.gif")
    status, _, err = run("exp_gif", [reals, out], work, env=env)
    check(status == 1 and "An error has occured in exp_pnm" in err and not os.path.exists(out),
          "exp_gif on reals: status %d %r" % (status, err))

    # A program of the chain missing from the installation's bin/linux: named, status 1, no
    # output, no temporary left.
    installed = os.environ["KESTRUM"]

    def installation_without(missing):
        home = os.path.join(work, "without_" + os.path.basename(missing))
        for entry in os.listdir(installed):
            if entry != "bin":
                os.makedirs(home, exist_ok=True)
                os.symlink(os.path.join(installed, entry), os.path.join(home, entry))
        for directory in ("bin/linux", "bin/linux/ksm_pbmplus"):
            os.makedirs(os.path.join(home, directory))
            for entry in os.listdir(os.path.join(installed, directory)):
                name = os.path.join(directory, entry)
                if name != os.path.join("bin/linux", missing) and \
                        name != "bin/linux/ksm_pbmplus":
                    os.symlink(os.path.join(installed, name), os.path.join(home, name))
        return dict(env, KESTRUM=home)
    for number, (program, missing, said) in enumerate((
            ("exp_gif", "exp_pnm", "Error starting exp_pnm: "),
            ("exp_gif", "ksm_pbmplus/ppmtogif", "Error starting filter: "),
            ("exp_gif", "he_writetofile", "Error starting ksm_writetofile: "),
            ("hc_netpbm", "ksm_pbmplus/ppmquant", "Error starting ppmquant: "))):
        out = os.path.join(work, "pic_%d_exp_gif.gif" % number)
        status, _, err = run(program, [kss, out], work, env=installation_without(missing))
        check(status == 1 and said in err and not os.path.exists(out),
              "%s without %s: status %d %r" % (program, missing, status, err))

    many_colours(work, env, rng)
    special_outputs(work, env, kss)
    left = [os.path.join(d, f) for d, _, files in os.walk(temporary) for f in files]
    check(left == [], "temporary files left: %s" % left)
    finish()


def many_colours(work, env, rng):
    """A picture of more colours than a GIF, a PICT or a sixel file holds: the converter refuses
    it, the export ends with 1, and no file is left where none was, the old file where one
    was."""
    kss, _ = make_dataset(work, "colours", rng.integers(0, 256, (6, 40, 50), dtype=np.uint8))
    for program in ("exp_gif", "exp_pict", "exp_sixel"):
        for old in (None, b"old picture\n"):
            out = os.path.join(work, "colours_%s%s" % (program, "_old" if old else ""))
            if old:
                with open(out, "wb") as f:
                    f.write(old)
            status, _, err = run(program, ["-w", kss, out], work, env=env)
            left = read(out) if os.path.exists(out) else None
            check(status == 1 and left == old,
                  "%s of 6 bands over %s: status %d, left %r: %s" % (program, old, status,
                                                                    left and left[:20], err))


def special_outputs(work, env, kss):
    """An output name that is a named pipe, a device or a folder is refused at once, with a
    message, and stays what it was: no export waits for a reader of a pipe or puts a file in its
    place."""
    nodes = os.path.join(work, "nodes")
    os.mkdir(nodes)
    fifo, folder, device = (os.path.join(nodes, n) for n in ("fifo", "folder", "device"))
    os.mkfifo(fifo)
    os.mkdir(folder)
    os.symlink(os.devnull, device)  # a link of our own is followed to the device
    kinds = {fifo: "a named pipe (FIFO)", folder: "a directory", device: "a device"}
    for program in ("exp_xyz", "exp_ascii", "exp_tiff", "exp_pgm", "exp_gif"):
        for node, kind in kinds.items():
            before = os.stat(node).st_mode
            status, _, err = run(program, ["-w", kss, node], work, env=env, timeout=600)
            check(status == 1 and "The output '%s' is %s, not a file" % (node, kind) in err and
                  os.stat(node).st_mode == before and sorted(os.listdir(nodes)) ==
                  ["device", "fifo", "folder"] and os.listdir(folder) == [],
                  "%s into %s: status %d, %s: %s" % (program, kind, status, os.listdir(nodes),
                                                     err))


if __name__ == "__main__":
    main()
