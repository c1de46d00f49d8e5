#!/usr/bin/python3
# Region statistics of a fixed three-band sample and the class statistics that numpy derives from
# them, one figure set a line: "<name> <values...>", matrices row after row. The sample's figures
# come first (what a header's statistics hold), then for each band choice "select <bands>" and
# its expected figures.
import numpy as np

rng = np.random.default_rng(20261217)
n = 400
base = rng.normal(size=n)
data = np.stack([
    100 + 10 * base + 3 * rng.normal(size=n),
    50 - 5 * base + 4 * rng.normal(size=n),
    20 + 2 * rng.normal(size=n),
])
nulls = [3, 0, 7]


def line(name, values):
    print(name, " ".join(repr(float(v)) for v in np.ravel(values)))


line("nonnull", [n] * 3)
line("null", nulls)
line("min", data.min(axis=1))
line("max", data.max(axis=1))
line("mean", data.mean(axis=1))
line("median", np.median(data, axis=1))
line("cov", np.cov(data))
for bands in ([0, 1, 2], [0, 2], [2, 1]):
    d = data[bands]
    cov = np.cov(d)
    corr = np.corrcoef(d)
    print("select", " ".join(str(b) for b in bands))
    line("std", d.std(axis=1, ddof=0))
    line("std1", d.std(axis=1, ddof=1))
    line("corr", corr)
    line("covdet", [np.linalg.det(cov)])
    line("corrdet", [np.linalg.det(corr)])
    line("coveig", np.sort(np.linalg.eigvalsh(cov))[::-1])
    line("correig", np.sort(np.linalg.eigvalsh(corr))[::-1])
    line("inv", np.linalg.inv(cov))
