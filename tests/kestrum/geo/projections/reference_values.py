#!/usr/bin/env python3
"""Grid coordinates of projections at points where PROJ is itself off by more than a millimetre
(near the poles, the equator, the central meridian and the origin), from the projections'
formulae evaluated with mpmath to 40 digits. One line a point: case, longitude, latitude (degrees),
easting, northing. The cases and their parameters are those of the projection table of the tests
(tests/support/projection_cases.cpp)."""

from mpmath import asin, atan, atan2, atanh, cos, findroot, log, mp, mpf, pi, sin, sqrt, tan

mp.dps = 40
D = pi / 180
SPHERE = mpf(6371000)


def ellipsoid(a, rf):
    f = 1 / mpf(rf)
    return mpf(a), 2 * f - f * f


WGS84 = ellipsoid(6378137, "298.257223563")
GRS80 = ellipsoid(6378137, "298.257222101")
CLARKE66 = ellipsoid("6378206.4", "294.978698213898")


def laea_polar(lon0, south):
    a, e2 = WGS84
    e = sqrt(e2)

    def q(phi):
        s = sin(phi)
        return (1 - e2) * (s / (1 - e2 * s * s) - log((1 - e * s) / (1 + e * s)) / (2 * e))

    def project(lon, lat):
        dl = (lon - lon0) * D
        if south:
            rho = a * sqrt(q(pi / 2) + q(lat * D))
            return rho * sin(dl), rho * cos(dl)
        rho = a * sqrt(q(pi / 2) - q(lat * D))
        return rho * sin(dl), -rho * cos(dl)

    return project


def eckert4(lon, lat):
    k = 2 + pi / 2
    target = k * sin(lat * D)
    theta = findroot(lambda t: t + sin(t) * cos(t) + 2 * sin(t) - target, lat * D / 2)
    if abs(lat) == 90:
        theta = pi / 2 if lat > 0 else -pi / 2
    c1 = 2 / sqrt(pi * (4 + pi)) * SPHERE
    c2 = 2 * sqrt(pi / (4 + pi)) * SPHERE
    return 300 + c1 * (lon + 20) * D * (1 + cos(theta)), -200 + c2 * sin(theta)


def grinten(lon, lat):
    dl, phi = (lon - 20) * D, lat * D
    s = abs(2 * phi / pi)
    theta = asin(s)
    g = cos(theta) / (s + cos(theta) - 1)
    p = g * (2 / s - 1)
    aa = abs(pi / dl - dl / pi) / 2
    q = (g - p * p) / (p * p + aa * aa)
    x = q * aa + sqrt(q * q * aa * aa - (g * g - p * p) / (p * p + aa * aa))
    y = sqrt(1 - x * x - 2 * aa * x)
    x = x if dl > 0 else -x
    y = y if phi > 0 else -y
    return 1000 + pi * SPHERE * x, 1000 + pi * SPHERE * y


def meridian_distance(phi, a, e2):
    """The meridian distance as the projections compute it (the series to e^6)."""
    e4, e6 = e2 * e2, e2 * e2 * e2
    return a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi
                - (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * sin(2 * phi)
                + (15 * e4 / 256 + 45 * e6 / 1024) * sin(4 * phi)
                - (35 * e6 / 3072) * sin(6 * phi))


def polyconic_brazil(lon, lat):
    a, e2 = GRS80
    phi, dl = lat * D, (lon + 54) * D
    s = sin(phi)
    n_cot = a / sqrt(1 - e2 * s * s) / tan(phi)
    e = dl * s
    return (5000000 + n_cot * sin(e),
            10000000 + meridian_distance(phi, a, e2) + n_cot * (1 - cos(e)))


def winkel(lon, lat):
    dl, phi = (lon + 40) * D, lat * D
    alpha = 2 * asin(sqrt(sin(phi / 2) ** 2 + cos(phi) * sin(dl / 4) ** 2))
    d = alpha / sin(alpha) if alpha != 0 else 1
    x = (2 * d * cos(phi) * sin(dl / 2) + dl) / 2
    y = (d * sin(phi) + phi) / 2
    return 300 + SPHERE * x, 400 + SPHERE * y


def mollweide(lon, lat):
    # theta + sin(theta) = pi sin(lat) from the pole: eps - sin(eps) = pi (1 - sin|lat|) with
    # eps = pi - |theta|, a simple root.
    c = pi * (1 - sin(abs(lat) * D))
    eps = findroot(lambda t: t - sin(t) - c, (6 * c) ** (mpf(1) / 3)) if c > 0 else 0
    theta = pi - eps if lat > 0 else eps - pi
    x = sqrt(8) / pi * SPHERE * (lon - 150) * D * cos(theta / 2)
    return 1000 + x, -2000 + sqrt(2) * SPHERE * sin(theta / 2)


def stereo_antarctic(lon, lat):
    a, e2 = WGS84
    e = sqrt(e2)

    def t(phi):
        s = sin(phi)
        return tan(pi / 4 - phi / 2) / ((1 - e * s) / (1 + e * s)) ** (e / 2)

    pc = 71 * D
    mc = cos(pc) / sqrt(1 - e2 * sin(pc) ** 2)
    rho = a * mc / t(pc) * t(-lat * D)
    return rho * sin(lon * D), rho * cos(lon * D)


def aeqd_sphere(lon0, lat0, fn):
    def project(lon, lat):
        p1, p, dl = lat0 * D, lat * D, (lon - lon0) * D
        c = 2 * asin(sqrt(sin((p - p1) / 2) ** 2 + cos(p) * cos(p1) * sin(dl / 2) ** 2))
        k = c / sin(c) if c != 0 else 1
        x = SPHERE * k * cos(p) * sin(dl)
        y = SPHERE * k * (cos(p1) * sin(p) - sin(p1) * cos(p) * cos(dl))
        return x, fn + y

    return project


def aeqd_guam(lon, lat):
    """The oblique ellipsoidal aspect by Clarke's series, for points due north or south of the
    origin (the azimuth 0 or pi, the distance the difference of the latitudes psi and phi1)."""
    a, e2 = CLARKE66
    e = sqrt(e2)
    p1, p = mpf("13.3") * D, lat * D
    n1 = a / sqrt(1 - e2 * sin(p1) ** 2)
    n = a / sqrt(1 - e2 * sin(p) ** 2)
    psi = atan((1 - e2) * tan(p) + e2 * n1 * sin(p1) / (n * cos(p)))
    sigma = abs(asin(cos(p1) * sin(psi) - sin(p1) * cos(psi)))
    cos_az = 1 if psi > p1 else -1
    g = e * sin(p1) / sqrt(1 - e2)
    h = e * cos(p1) * cos_az / sqrt(1 - e2)
    c = n1 * sigma * (1 - sigma ** 2 * h ** 2 * (1 - h ** 2) / 6
                      + sigma ** 3 * g * h * (1 - 2 * h ** 2) / 8
                      + sigma ** 4 * (h ** 2 * (4 - 7 * h ** 2) - 3 * g ** 2 * (1 - 7 * h ** 2)) / 120
                      - sigma ** 5 * g * h / 48)
    return 50000 + mpf(0), 50000 + c * cos_az


def tmerc_sphere(lon, lat):
    """The spherical transverse Mercator of the southern origin 30 S 147 E, scale 0.9996."""
    dl, phi = (lon - 147) * D, lat * D
    k = mpf("0.9996") * SPHERE
    return (500000 + k * atanh(cos(phi) * sin(dl)),
            10000000 + k * (atan2(tan(phi), cos(dl)) + 30 * D))


GUAM_LON = "144.7487507055556"

CASES = [
    ("Lambert azimuthal, north polar", laea_polar(-100, False),
     [("-70", "89.999999"), ("-160", "89.9999"), ("10", "89.99")]),
    ("Lambert azimuthal, south polar", laea_polar(30, True),
     [("30", "-89.999999"), ("100", "-89.9999"), ("-20", "-89.999")]),
    ("Eckert IV", eckert4,
     [("-100", "-89.997"), ("50", "89.9995"), ("-180", "89.99"), ("10", "-89.9992")]),
    ("Van der Grinten", grinten,
     [("60", "-0.000001"), ("-100", "0.00001"), ("20.000001", "45"), ("199.99", "-80"),
      ("20.0001", "0.0000001"), ("-150", "89.9999")]),
    ("polyconic, Brazil", polyconic_brazil,
     [("-28.0055555555556", "-0.000001"), ("-60", "0.0000001"), ("-40", "0.000003")]),
    ("Winkel tripel", winkel,
     [("-39.999999", "0.0000001"), ("-40.000001", "0.000001"), ("-40.00001", "89.99999")]),
    ("Mollweide", mollweide, [("-10", "89.9995"), ("310", "90"), ("100", "-89.9999")]),
    ("polar stereographic, Antarctic", stereo_antarctic,
     [("0", "-89.999999"), ("45", "-89.9999999"), ("-120", "-89.99999")]),
    ("azimuthal equidistant, oblique sphere", aeqd_sphere(-100, 40, -3000),
     [("-100", "39.99992"), ("-99.99999", "40.00001")]),
    ("azimuthal equidistant, equatorial sphere", aeqd_sphere(30, 0, 0),
     [("30.00008", "0"), ("29.999999", "0.000002")]),
    ("azimuthal equidistant, oblique ellipsoid, Guam", aeqd_guam,
     [(GUAM_LON, "13.2"), (GUAM_LON, "13.18"), (GUAM_LON, "13.5")]),
    ("transverse Mercator, sphere, southern origin", tmerc_sphere,
     [("120.333333333", "-0.000001"), ("170", "0"), ("130", "0.00005"), ("147.1", "-0.0000001")]),
]

for name, project, points in CASES:
    for lon, lat in points:
        x, y = project(mpf(lon), mpf(lat))
        print("%s|%s|%s|%s|%s" % (name, lon, lat, mp.nstr(x, 20), mp.nstr(y, 20)))
