"""Writes the radar library's test files into the directory given, with numpy's signatures of
the pixels and windows that the test asks for: <case>_co.f64 and <case>_cross.f64 (31 x 31
doubles each, rows consecutive)."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.environ["KESTRUM_SOURCE_DIR"], "tests", "radar"))
import radar_data as rd  # noqa: E402

out = sys.argv[1]


def heights(sig):
    """The height words: (level << 24) | 0x646464, level numpy's truncation (of the level less
    1e-9 from a whole number, that number), rows bottom-up."""
    lo, hi = sig.min(), sig.max()
    level = np.zeros_like(sig) if hi == lo else np.minimum(np.trunc((sig - lo) / (hi - lo) * 255 + 1e-9), 255)
    return ((level.astype(np.uint32) << 24) | 0x646464)[::-1]


def save(case, k, ostep=6, estep=3):
    co, cross = rd.signatures(k, ostep, estep)
    co.astype("<f8").tofile(os.path.join(out, case + "_co.f64"))
    cross.astype("<f8").tofile(os.path.join(out, case + "_cross.f64"))
    heights(co).astype("<u4").tofile(os.path.join(out, case + "_co.u32"))
    heights(cross).astype("<u4").tofile(os.path.join(out, case + "_cross.u32"))


# Targets side by side on one line: sphere, dihedrals at 0 and 22.5 degrees, horizontal dipole.
targets = np.stack([rd.SPHERE, rd.dihedral(0.0), rd.dihedral(22.5), rd.DIPOLE])[np.newaxis]
rd.write_polarimetric(os.path.join(out, "targets.kss"), targets)
for i, name in enumerate(["sphere", "dihedral0", "dihedral22", "dipole"]):
    save(name, targets[0, i].astype(np.float32).astype(float))

# A 5 x 4 file of random symmetric matrices (values exact in IEEE4) for the windows.
rng = np.random.default_rng(7)
m = rng.integers(-64, 64, size=(4, 5, 4, 4)) / 8.0
m = m + m.transpose(0, 1, 3, 2)
rd.write_polarimetric(os.path.join(out, "random.kss"), m)
save("random_2_1", m[1, 2])
save("random_w_1_0_3_2", m[0:2, 1:4].mean(axis=(0, 1)))
save("random_w_0_0_5_4", m.mean(axis=(0, 1)))
save("random_2_1_steps_10_5", m[1, 2], 10, 5)
save("reference", rd.REFERENCE)
save("random_w3_at_1_1", m[0:3, 0:3].mean(axis=(0, 1)))

# A pixel with a NaN element, a two-band file, a file of IEEE8 bands, a data file cut short.
bad = m.copy()
bad[2, 3, 1, 2] = np.nan
rd.write_polarimetric(os.path.join(out, "nan.kss"), bad)
rd.write_dataset(os.path.join(out, "twoband.kss"), np.zeros((2, 3, 3), np.float32))
rd.write_dataset(os.path.join(out, "ieee8.kss"), np.zeros((16, 3, 3), np.float64))
rd.write_polarimetric(os.path.join(out, "short.kss"), m)
with open(os.path.join(out, "short"), "r+b") as f:
    f.truncate(4 * 5 * 16 * 4 - 4)
# A header whose sizes multiply past 64 bits, over the same small data file.
rd.write_polarimetric(os.path.join(out, "huge.kss"), m)
with open(os.path.join(out, "huge.kss")) as f:
    text = f.read().replace("NrOfLines\t= 4", "NrOfLines\t= 2147483647")
with open(os.path.join(out, "huge.kss"), "w") as f:
    f.write(text.replace("NrOfCellsPerLine\t= 5", "NrOfCellsPerLine\t= 2147483647"))
