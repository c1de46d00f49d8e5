"""numpy's evaluation of the published speckle filters and backscatter laws that the radar
programs compute, written from the papers' formulas over whole arrays (NaN marks a null or
missing cell), independently of the programs' loops."""

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view


def windows(img, null, size):
    """(lines, cells, side * side) windows in scan order, NaN outside the image and at nulls."""
    half = size // 2
    a = img.astype(float).copy()
    a[null] = np.nan
    p = np.pad(a, half, constant_values=np.nan)
    side = 2 * half + 1
    w = sliding_window_view(p, (side, side))
    return w.reshape(img.shape[0], img.shape[1], side * side), side


def lee(centre, selected, sigma_v):
    """Lee (1980): mean + k (z - mean), k = var_x / var_z in [0, 1]."""
    m = np.nanmean(selected, axis=-1)
    v = np.nanvar(selected, axis=-1)
    s2 = sigma_v ** 2
    with np.errstate(divide="ignore", invalid="ignore"):
        k = np.clip((v - m * m * s2) / ((1 + s2) * v), 0, 1)
    return np.where(v > 0, m + k * (centre - m), m)


def speckle(filt, img, null, size, p):
    w, side = windows(img, null, size)
    c = img.astype(float)
    mid = side * side // 2
    if filt == 1:  # Frost et al. (1982): weights exp(-K C^2 |t|)
        half = side // 2
        oy, ox = np.mgrid[-half:half + 1, -half:half + 1]
        dist = np.sqrt(ox ** 2 + oy ** 2).ravel()
        m = np.nanmean(w, axis=-1)
        v = np.nanvar(w, axis=-1)
        with np.errstate(divide="ignore", invalid="ignore"):
            c2 = v / (m * m)
            wt = np.exp(-p * c2[..., None] * dist)
            wt = np.where(np.isnan(w), 0, wt)
            out = np.nansum(wt * np.nan_to_num(w), axis=-1) / wt.sum(axis=-1)
        out = np.where((m == 0) | (v <= 0), m, out)
    elif filt == 2:
        out = lee(c, w, p)
    elif filt == 3:  # Davis and Rosenfeld (1978): the centre and its K nearest in value
        nb = np.delete(w, mid, axis=-1)
        dist = np.where(np.isnan(nb), np.inf, np.abs(nb - c[..., None]))
        order = np.argsort(dist, axis=-1, kind="stable")
        rank = np.empty_like(order)
        np.put_along_axis(rank, order, np.arange(nb.shape[-1])[None, None, :], axis=-1)
        k = (2 * (~np.isnan(nb)).sum(axis=-1) + 2) // 3
        chosen = np.where(rank < k[..., None], nb, np.nan)
        out = lee(c, np.concatenate([c[..., None], chosen], axis=-1), p)
    elif filt == 4:  # Harwood et al. (1987): of each mirrored pair the one nearer the centre
        a = w[..., :mid]
        b = w[..., ::-1][..., :mid]
        da, db = np.abs(a - c[..., None]), np.abs(b - c[..., None])
        pick = np.where(np.isnan(a), b, np.where(np.isnan(b), a, np.where(db < da, b, a)))
        out = lee(c, np.concatenate([c[..., None], pick], axis=-1), p)
    elif filt == 8:
        # Lee (1983): the mean of the cells inside z (1 -/+ n), sigma_v = 1; where no more than
        # K cells lie inside (the centre among them), K = 2 for a 5 x 5 window and 3 for 7 x 7 as
        # the paper recommends (half the side, at least 1), the mean of the four immediate
        # neighbours that exist.
        lo = np.minimum(c * (1 - p), c * (1 + p))
        hi = np.maximum(c * (1 - p), c * (1 + p))
        inside = (w >= lo[..., None]) & (w <= hi[..., None])
        count = inside.sum(axis=-1)
        four = w[..., [mid - side, mid - 1, mid + 1, mid + side]]
        present = (~np.isnan(four)).sum(axis=-1)
        with np.errstate(divide="ignore", invalid="ignore"):  # null centres, set below
            out = np.where(inside, w, 0).sum(axis=-1) / count
            spots = np.nansum(four, axis=-1) / present
        out = np.where((count <= max(side // 2, 1)) & (present > 0), spots, out)
    else:
        raise ValueError(filt)
    return np.where(null, img, out)


def horn_cos_incidence(z, null, dx, dy, azimuth, elevation, z_scale):
    """cos of the local incidence angle, the normal by Horn (1981); a neighbour outside or null
    counts as the centre."""
    h = z.astype(float) * z_scale
    p = np.pad(np.where(null, np.nan, h), 1, constant_values=np.nan)
    lines, cells = z.shape

    def nb(oy, ox):
        v = p[1 + oy:1 + oy + lines, 1 + ox:1 + ox + cells]
        return np.where(np.isnan(v), h, v)

    a, b, c = nb(-1, -1), nb(-1, 0), nb(-1, 1)
    d, f = nb(0, -1), nb(0, 1)
    g, hh, i = nb(1, -1), nb(1, 0), nb(1, 1)
    dzdx = ((c + 2 * f + i) - (a + 2 * d + g)) / (8 * dx)
    dzdy = ((a + 2 * b + c) - (g + 2 * hh + i)) / (8 * dy)
    az, el = np.radians(azimuth), np.radians(elevation)
    s = np.array([np.sin(az) * np.cos(el), np.cos(az) * np.cos(el), np.sin(el)])
    return (-dzdx * s[0] - dzdy * s[1] + s[2]) / np.sqrt(dzdx ** 2 + dzdy ** 2 + 1)


def backscatter(law, cos_t):
    """Muhleman (1964) for Magellan (2), cos^2 for Lambert (3); 0 facing away."""
    ct = np.clip(cos_t, 0, 1)
    st = np.sqrt(1 - ct * ct)
    if law == 2:
        out = 0.0118 * ct / (st + 0.111 * ct) ** 3
    else:
        out = ct * ct
    return np.where(cos_t > 0, out, 0.0)
