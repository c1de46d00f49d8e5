"""Hardcopy control files someone sends, printed through the installed engine: a stage that names
a program other than a listed hardcopy filter or output program, or a word that leaves the
print's folder, is refused with the word named and nothing started (strace of the print); a
plain name is written in the folder. Every shipped control file prints what its own programs
make of the engine's stream. A layer of an EPS file is printed with the file's drawing, as
Ghostscript draws the file."""
import glob
import os
import re
import shlex
import shutil
import subprocess

import numpy as np

from hardcopy_support import (BIN, HEIGHT, WIDTH, check, finish, read_pnm, tool, workdir,
                              write_algorithm, write_control_file, write_dataset)

CONTROL = os.path.join(os.environ["KESTRUM"], "hardcopy")


def control_file(path, filter_program, output_program):
    return write_control_file(path, "sent", filter_program, output_program)


def ksmhe(folder, home, *words, trace=None):
    """The engine run in `folder` with its own HOME (under strace -f when `trace` names the log):
    status and messages."""
    env = dict(os.environ, HOME=home, PWD=folder)
    command = [os.path.join(BIN, "ksmhe")] + list(words)
    if trace:
        # LeakSanitizer cannot stop the world of a traced process.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        command = ["strace", "-f", "-qq", "-e", "trace=execve", "-o", trace] + command
    r = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True, timeout=300)
    return r.returncode, r.stdout + r.stderr


def started(trace):
    """The programs that the traced print started, its own start left out."""
    with open(trace) as f:
        programs = re.findall(r'execve\("([^"]*)"', f.read())
    return programs[1:]


def picture_of(path):
    """The picture of an image file as GDAL reads it."""
    ppm = path + ".gdal.ppm"
    tool("gdal_translate", "-q", "-of", "PNM", path, ppm)
    with open(ppm, "rb") as f:
        data = f.read()
    os.unlink(ppm)
    return read_pnm(data)


def refusals(work, home, pic):
    """A sent control file whose stage starts another program of the suite, or writes outside the
    print's folder, starts nothing and writes nothing; its message names the word."""
    folder = os.path.join(work, "print")
    os.makedirs(os.path.join(folder, "sub"))
    for name in ("pic", "pic.kss", "pic.alg"):
        shutil.copy(os.path.join(work, name), folder)
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    bashrc = os.path.join(home, ".bashrc")
    # A layer whose set-up starts a program (ksminit_kss): the refusal comes before the layers
    # are loaded.
    write_algorithm(folder, "grid.alg",
                    "\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDataset\t= \"pic.kss\"\n"
                    "\t\t\tFilterProgramName\t= \"ksmps_en_grid\"\n"
                    "\t\t\tInitialisationProgram\t= \"ksminit_kss\"\n\t\t\tFileExtent\t= \"\"\n"
                    "\t\tStream End\n")
    with open(os.path.join(folder, "payload.sh"), "w") as f:
        f.write("echo owned\n")
    with open(bashrc, "w") as f:
        f.write("# the user's own\n")
    # (what, filter, output, the word the message names, switches after -h)
    cases = [
        ("an import writing the user's shell start-up",
         "imp_bil -w -d 2 -i 1 -j 36 -k 1 %s %s" % (shlex.quote(folder + "/payload.sh"),
                                                      shlex.quote(home + "/.bashrc.kss")),
         "NONE", "imp_bil", []),
        ("an export", "exp_tiff pic.kss out.tif", "NONE", "exp_tiff", []),
        ("the engine itself", "ksmhe -a pic.alg -h other.hc", "NONE", "ksmhe", []),
        ("the main program's batch script", "g_kestrum -b script.bat", "NONE", "g_kestrum", []),
        ("an import as the output program", "hc_ppm", "imp_bil -w pic.kss x", "imp_bil", []),
        ("an export, printing layers that start programs", "exp_tiff pic.kss out.tif", "NONE",
         "exp_tiff", ["-a", "grid.alg"]),
        ("a batch script as the second stage", "sh -c 'hc_ppm | g_kestrum -b script.bat'",
         "NONE", "g_kestrum", []),
        ("a TIFF over the user's shell start-up", "hc_tiff -c 5 %s" % shlex.quote(bashrc), "NONE",
         bashrc, []),
        ("separations into the home folder through HOME", "hc_epssep -o $HOME", "NONE", home,
         []),
        ("a TIFF above the folder", "hc_tiff -c 5 ../escape.tif", "NONE", "../escape.tif", []),
        ("a TIFF above the folder through a sub-folder", "hc_tiff sub/../../escape.tif",
         "NONE", "sub/../../escape.tif", []),
        ("an output file outside", "hc_ppm", "hc_numfile %s" % shlex.quote(elsewhere + "/out.ppm"),
         "%s/out.ppm" % elsewhere, []),
        ("a switch joined to a path",
         "hc_colorps -s A4 %s" % shlex.quote("-o%s/out.eps" % elsewhere), "NONE",
         "-o%s/out.eps" % elsewhere, []),
        ("separations into another folder", "hc_epssep -d 300 -o %s" % shlex.quote(elsewhere),
         "NONE", elsewhere, []),
        # -F is the user's own command, but it too starts only hardcopy programs.
        ("an import given with -F", "hc_ppm", "NONE", "imp_bil",
         ["-F", "imp_bil -w pic.kss x"]),
    ]
    for n, (what, filter_program, output_program, word, more) in enumerate(cases):
        hc = control_file(os.path.join(folder, "sent%d.hc" % n), filter_program, output_program)
        trace = os.path.join(work, "trace%d" % n)
        before = sorted(os.listdir(folder)), sorted(os.listdir(elsewhere)), sorted(os.listdir(home))
        status, out = ksmhe(folder, home, "-a", "pic.alg", "-h", hc, *more, "-D", "40,40", "-f",
                            trace=trace)
        check(status == 7, "%s: status %d: %s" % (what, status, out))
        check('"%s"' % word in out and "refused" in out, "%s: %r not named: %s" % (what, word, out))
        check(started(trace) == [], "%s: started %s" % (what, started(trace)))
        after = sorted(os.listdir(folder)), sorted(os.listdir(elsewhere)), sorted(os.listdir(home))
        check(after == before, "%s: files %s, were %s" % (what, after, before))
    with open(bashrc) as f:
        check(f.read() == "# the user's own\n", "the user's shell start-up was changed")

    # Plain names, and names inside the folder, are written there; so is a name of the user's own
    # -F wherever it is.
    allowed = [("a plain name", "hc_tiff -c 5 plain.tif", [], os.path.join(folder, "plain.tif")),
               ("a sub-folder", "hc_tiff -c 5 sub/in.tif", [], os.path.join(folder, "sub/in.tif")),
               ("the folder by its full name", "hc_tiff %s" % shlex.quote(folder + "/full.tif"), [],
                os.path.join(folder, "full.tif")),
               ("the user's own -F", "hc_ppm",
                ["-F", "hc_tiff %s" % shlex.quote(elsewhere + "/chosen.tif")],
                os.path.join(elsewhere, "chosen.tif"))]
    for n, (what, filter_program, more, out_file) in enumerate(allowed):
        hc = control_file(os.path.join(folder, "plain%d.hc" % n), filter_program, "NONE")
        trace = os.path.join(work, "plain_trace%d" % n)
        status, out = ksmhe(folder, home, "-a", "pic.alg", "-h", hc, *more, "-D",
                            "%d,%d" % (WIDTH, HEIGHT), "-f", trace=trace)
        check(status == 0, "%s: status %d: %s" % (what, status, out))
        check([os.path.basename(p) for p in started(trace)] == ["hc_tiff"],
              "%s: started %s" % (what, started(trace)))
        if check(os.path.exists(out_file), "%s: no %s" % (what, out_file)):
            check(np.array_equal(picture_of(out_file), pic), "%s: not the picture" % what)


def stage_commands(hc):
    """The filter's stages and the output program of a control file, as word lists."""
    with open(hc) as f:
        text = f.read()
    filter_program, output_program = (re.search(key + r'\s*=\s*"([^"]*)"', text).group(1)
                                      for key in ("FilterProgram", "OutputProgram"))
    none = ("", "NONE")
    return ([] if filter_program.upper() in none else
            [shlex.split(stage) for stage in filter_program.split("|")],
            [] if output_program.upper() in none else [shlex.split(output_program)])


def engine_stream(folder, home, hc):
    """The stream the engine sends for a print with the control file `hc`, caught by a copying
    filter in place of its programs: its bytes and its picture."""
    with open(hc) as f:
        text = re.sub(r'FilterProgram\s*=\s*"[^"]*"', 'FilterProgram\t= "he_writetofile stream"',
                      f.read())
    capture = os.path.join(folder, "capture.hc")
    with open(capture, "w") as f:
        f.write(re.sub(r'OutputProgram\s*=\s*"[^"]*"', 'OutputProgram\t= "NONE"', text))
    status, out = ksmhe(folder, home, "-a", "pic.alg", "-h", capture, "-D", "64,48", "-f")
    check(status == 0, "%s: the stream: status %d: %s" % (hc, status, out))
    with open(os.path.join(folder, "stream"), "rb") as f:
        stream = f.read()
    for name in ("stream", "capture.hc"):
        os.unlink(os.path.join(folder, name))
    across, down = np.frombuffer(stream[:8], "<i4")
    cells = np.frombuffer(stream[8:], "<u4").reshape(down, across)
    return stream, np.stack([(cells >> s) & 255 for s in (16, 8, 0)], axis=2).astype(np.uint8)


def shipped(work, home):
    """Every shipped control file prints in a folder of its own what its programs, run on the
    engine's stream of the same print, write: the same files, byte for byte; pictures that GDAL
    reads are the picture the engine sent."""
    found = sorted(os.path.relpath(p, CONTROL)
                   for p in glob.glob(os.path.join(CONTROL, "**", "*.hc"), recursive=True))
    check(len(found) >= 26, "shipped control files: %s" % found)
    for rel in found:
        printed, direct = (os.path.join(work, "shipped", rel[:-3], k) for k in ("print", "own"))
        for d in (printed, direct):
            os.makedirs(d)
            for f in ("pic", "pic.kss", "pic.alg"):
                shutil.copy(os.path.join(work, f), d)
        inputs = set(os.listdir(printed))
        status, out = ksmhe(printed, home, "-a", "pic.alg", "-h", os.path.join(CONTROL, rel),
                            "-D", "64,48", "-f")
        check(status == 0, "%s: status %d: %s" % (rel, status, out))
        data, sent = engine_stream(direct, home, os.path.join(CONTROL, rel))
        filters, output = stage_commands(os.path.join(CONTROL, rel))
        stages = filters + output
        for i, words in enumerate(stages):
            p = subprocess.run([os.path.join(BIN, words[0])] + words[1:], input=data, cwd=direct,
                               capture_output=True, timeout=300, env=dict(os.environ, HOME=home))
            # hc_numfile always ends with 1.
            check(p.returncode == 0 or (output and i == len(stages) - 1),
                  "%s: %s ends with %d: %s" % (rel, words[0], p.returncode, p.stderr))
            data = p.stdout
        made = set(os.listdir(printed)) - inputs
        own = set(os.listdir(direct)) - inputs
        check(made and made == own, "%s: the print wrote %s, its programs %s" % (rel, made, own))
        for f in sorted(made & own):
            with open(os.path.join(printed, f), "rb") as a:
                with open(os.path.join(direct, f), "rb") as b:
                    check(a.read() == b.read(), "%s: %s differs from its programs' own" % (rel, f))
            if f.endswith((".tif", ".bmp", ".ppm")):
                check(np.array_equal(picture_of(os.path.join(printed, f)), sent),
                      "%s: %s is not the picture the engine sent" % (rel, f))


def eps_layer(work, home, pic):
    """An algorithm layer of an EPS file: the print is the picture with the file drawn over it,
    pixel for pixel as Ghostscript draws the file on a page of the picture's size."""
    folder = os.path.join(work, "eps")
    os.makedirs(folder)
    for name in ("pic", "pic.kss"):
        shutil.copy(os.path.join(work, name), folder)
    eps = os.path.join(folder, "drawing.eps")
    with open(eps, "w") as f:
        f.write("%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 %d %d\n%%%%EndComments\n"
                "1 0 0 setrgbcolor 20 30 moveto 140 30 lineto 140 100 lineto 20 100 lineto "
                "closepath fill\n0 0 1 setrgbcolor 200 150 moveto 300 150 lineto 250 240 lineto "
                "closepath fill\n0 0.5 0 setrgbcolor 4 setlinewidth 10 200 moveto 120 240 lineto "
                "stroke\nshowpage\n%%%%EOF\n" % (WIDTH, HEIGHT))
    write_algorithm(folder, "linked.alg",
                    "\t\tStream Begin\n\t\t\tType\t= DynamicLink\n\t\t\tDescription\t= \"EPS\"\n"
                    "\t\t\tDataset\t= \"%s\"\n\t\t\tFilterProgramName\t= \"ksmps_map_eps\"\n"
                    "\t\t\tLinkType\t= TrueColour\n\t\tStream End\n" % eps)
    out = os.path.join(folder, "kestrum.tif")
    status, text = ksmhe(folder, home, "-a", "linked.alg", "-h",
                         os.path.join(CONTROL, "Graphics", "TIFF_24bit_LZW.hc"), "-D",
                         "%d,%d" % (WIDTH, HEIGHT), "-f")
    check(status == 0 and "Unable to read" not in text, "EPS layer: status %d: %s" % (status, text))
    if not check(os.path.exists(out), "EPS layer: no picture"):
        return
    drawn = read_pnm(tool("gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw", "-r72",
                          "-g%dx%d" % (WIDTH, HEIGHT), "-sOutputFile=-", eps))
    ink = (drawn != 255).any(axis=2)
    want = np.where(ink[..., None], drawn, pic)
    differ = (picture_of(out) != want).any(axis=2)
    check(ink.sum() > 10000 and not differ.any(),
          "EPS layer: %d of %d drawn pixels differ from Ghostscript's, %d others" %
          (int((differ & ink).sum()), int(ink.sum()), int((differ & ~ink).sum())))


def main():
    work = workdir()
    home = os.path.join(work, "home")
    os.makedirs(home)
    bands = np.random.default_rng(110).integers(20, 220, size=(3, HEIGHT, WIDTH), dtype=np.uint8)
    write_dataset(work, bands)
    write_algorithm(work, "pic.alg")
    pic = bands.transpose(1, 2, 0)
    refusals(work, home, pic)
    shipped(work, home)
    eps_layer(work, home, pic)
    finish()


main()
