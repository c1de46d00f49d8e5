"""Runs one algorithm of three formula layers through ksm_runalg compiled and interpreted, and
judges the bands against each other and against gdal_calc.py."""
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

import numpy as np

BIN = os.environ["KESTRUM_BIN"]
INSTALL = os.environ["KESTRUM"]
EXAMPLES = os.path.join(INSTALL, "examples")
failures = []

USER_CODE = r"""
double ufhalf(double x, void *alg, void *layer, void *data) {
    (void)alg; (void)layer; (void)data;
    return x * 0.5;
}
"""
# A library that says when it is loaded.
PLANTED = r"""
#include <stdio.h>
#include <stdlib.h>
__attribute__((constructor)) static void loaded(void) {
    FILE *f = fopen(getenv("PLANTED_MARKER"), "w");
    if (f) fclose(f);
}
double planted(double x, void *alg, void *layer, void *data) {
    (void)alg; (void)layer; (void)data;
    return x;
}
"""

LAYERS = [
    "IF I1 > 60 THEN NULL ELSE I1",
    "MIN(I1, I2) + MAX(I2, I3) + ufhalf(I3)",
    "I1 / (I2 - I3)",
]


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def compile_so(source, path):
    with open(path + ".c", "w") as f:
        f.write(source)
    subprocess.run(["gcc", "-shared", "-fPIC", "-o", path, path + ".c"], check=True)
    os.unlink(path + ".c")


def layer(formula, number):
    used = [i for i in (1, 2, 3) if "I%d" % i in formula]
    args = "".join(
        "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= %d\n\t\t\t\t\tBandNumber\t= %d\n"
        "\t\t\t\tFormulaArg End\n" % (i, i) for i in used)
    inputs = "".join("\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= %d\n"
                     "\t\t\tStreamInput End\n" % i for i in used)
    return ("\t\tStream Begin\n\t\t\tType\t\t= Pseudo\n\t\t\tDescription\t= \"band%d\"\n" % number
            + "\t\t\tDataset\t\t= \"valley_image.kss\"\n"
            + inputs + "\t\t\tFormula Begin\n\t\t\t\tFormula\t\t= \"%s\"\n" % formula + args
            + "\t\t\tFormula End\n\t\tStream End\n")


def algorithm(formulae):
    with open(os.path.join(EXAMPLES, "ndvi_dataset.alg")) as f:
        text = f.read()
    head = text[: text.index("\tSurface Begin")]
    head = head.replace("\tOutputType\t= IEEE4ByteReal\n",
                        "\tOutputType\t= IEEE8ByteReal\n\tDoCompilation\t= Yes\n")
    return (head + "\tSurface Begin\n\t\tName\t\t= \"bands\"\n\t\tColorMode\t= DATASET\n"
            + "".join(layer(f, i + 1) for i, f in enumerate(formulae)) + "\tSurface End\nAlgorithm End\n")


def main():
    work = tempfile.mkdtemp(prefix="compiled_formula_")
    try:
        # An installation of links to the build's, with a user-code directory of its own.
        root = os.path.join(work, "kestrum")
        os.mkdir(root)
        for entry in os.listdir(INSTALL):
            if entry != "usercode":
                os.symlink(os.path.join(INSTALL, entry), os.path.join(root, entry))
        # The user-code tree is a directory of this installation's own, so that nothing is
        # written into the build's; its other kinds of user code are the build's.
        os.mkdir(os.path.join(root, "usercode"))
        shipped = os.path.join(INSTALL, "usercode")
        for kind in os.listdir(shipped) if os.path.isdir(shipped) else []:
            if kind != "formula":
                os.symlink(os.path.join(shipped, kind), os.path.join(root, "usercode", kind))
        usercode = os.path.join(root, "usercode", "formula", "linux")
        os.makedirs(usercode)
        compile_so(USER_CODE, os.path.join(usercode, "ufhalf.so"))
        data = os.path.join(work, "data")
        os.mkdir(data)
        for f in glob.glob(os.path.join(EXAMPLES, "valley_image*")):
            shutil.copy(f, data)
        # gcc seen through a wrapper that notes each run.
        wrap = os.path.join(work, "wrap")
        os.mkdir(wrap)
        runs = os.path.join(work, "gcc_runs")
        with open(os.path.join(wrap, "gcc"), "w") as f:
            f.write("#!/bin/sh\necho run >> %s\nexec /usr/bin/gcc \"$@\"\n" % shlex.quote(runs))
        os.chmod(os.path.join(wrap, "gcc"), 0o755)
        tmp = os.path.join(work, "tmp")
        os.mkdir(tmp)
        env = dict(os.environ, KESTRUM=root, KSMBIN=os.path.join(root, "bin", "linux"),
                   KSM_MACHINE_TYPE="linux", KSMTMP=tmp,
                   PATH=wrap + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                   PLANTED_MARKER=os.path.join(work, "planted_loaded"))
        env.pop("KSM_FORMULA_UCPATH", None)
        env.pop("KSM_NO_DYNAMIC_COMPILER", None)
        alg = os.path.join(data, "three.alg")
        with open(alg, "w") as f:
            f.write(algorithm(LAYERS))

        def run(out, extra):
            r = subprocess.run([os.path.join(BIN, "ksm_runalg"), alg, os.path.join(work, out)],
                               env=dict(env, **extra), capture_output=True, text=True,
                               timeout=600, cwd=data)
            check(r.returncode == 0, "%s: ksm_runalg failed: %s" % (out, r.stderr))
            return os.path.join(work, out[:-4])

        compiled = run("compiled.kss", {})
        check(os.path.exists(runs), "the compiled run ran no compiler")
        if os.path.exists(runs):
            os.unlink(runs)
        interpreted = run("interpreted.kss", {"KSM_NO_DYNAMIC_COMPILER": "1"})
        check(not os.path.exists(runs), "KSM_NO_DYNAMIC_COMPILER=1 still ran the compiler")
        left = [p for p in glob.glob(os.path.join(tmp, "**", "ksmpe*"), recursive=True)]
        check(left == [], "build files left: %s" % left)
        subprocess.run(["cmp", compiled, interpreted], check=False)
        check(subprocess.run(["cmp", "-s", compiled, interpreted]).returncode == 0,
              "compiled and interpreted bands differ")

        # gdal_calc.py on the same bands (ENVI views of the raw files).
        lines, cells = 120, 160
        with open(os.path.join(data, "valley_image.hdr"), "w") as f:
            f.write("ENVI\nsamples = %d\nlines = %d\nbands = 4\nheader offset = 0\n"
                    "file type = ENVI Standard\ndata type = 1\ninterleave = bil\n"
                    "byte order = 0\n" % (cells, lines))
        src = os.path.join(data, "valley_image")
        # In reals: gdal_calc.py computes in the bands' own 8-bit type.
        calcs = ["where(A > 60, -9999, A * 1.0)", "minimum(A, B) * 1.0 + maximum(B, C) + C * 0.5",
                 "A / (B * 1.0 - C)"]
        ours = np.fromfile(compiled, dtype="<f8").reshape(lines, 3, cells)
        inputs = np.fromfile(src, dtype="u1").reshape(lines, 4, cells).astype(float)
        for band, calc in enumerate(calcs):
            out = os.path.join(work, "calc%d" % band)
            subprocess.run(["gdal_calc.py", "--quiet", "--overwrite", "-A", src, "--A_band=1",
                            "-B", src, "--B_band=2", "-C", src, "--C_band=3",
                            "--type=Float64", "--format=ENVI", "--calc=" + calc,
                            "--outfile=" + out], check=True, capture_output=True,
                           env=dict(os.environ))
            theirs = np.fromfile(out, dtype="<f8").reshape(lines, cells)
            mine = ours[:, band, :]
            if band == 2:
                denominator = inputs[:, 1, :] - inputs[:, 2, :]
                zero = denominator == 0
                check(zero.any() and (~zero).any(), "the division layer divides by zero somewhere")
                check(np.array_equal(mine[~zero], theirs[~zero]),
                      "I1 / (I2 - I3) differs from gdal_calc.py")
                a = inputs[:, 0, :][zero]
                want = np.where(a == 0, 0.0, np.where(a > 0, np.finfo(float).max,
                                                      -np.finfo(float).max))
                check(np.array_equal(mine[zero], want), "division by zero is not 0 or +-DBL_MAX")
            else:
                check(np.array_equal(mine, theirs), "layer %d differs from gdal_calc.py" % (band + 1))
        check((ours[:, 0, :] == -9999).any(), "the IF layer has no null cells")

        # A user-function library beside the dataset (and in the working directory) is not loaded.
        compile_so(PLANTED, os.path.join(data, "planted.so"))
        with open(alg, "w") as f:
            f.write(algorithm(["planted(I1) + I2 * 0 + I3 * 0"]))
        for extra in ({}, {"KSM_NO_DYNAMIC_COMPILER": "1"}):
            r = subprocess.run([os.path.join(BIN, "ksm_runalg"), alg,
                                os.path.join(work, "planted.kss")],
                               env=dict(env, **extra), capture_output=True, text=True,
                               timeout=600, cwd=data)
            check(r.returncode != 0, "an algorithm calling a planted library ran")
            check("planted.so" in r.stderr and "not found" in r.stderr,
                  "no not-found message: " + r.stderr)
            check(not os.path.exists(env["PLANTED_MARKER"]), "the planted library was loaded")
        left = [p for p in glob.glob(os.path.join(tmp, "**", "ksmpe*"), recursive=True)]
        check(left == [], "build files left after a failed open: %s" % left)
    finally:
        print(work) if os.environ.get("KEEP") else shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("ok")


main()
