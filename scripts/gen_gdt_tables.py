#!/usr/bin/env python3
"""Writes the geodetic tables of the installation (install/GDT_DATA/*.dat).

Ellipsoids, datums and datum shifts come from the EPSG data set as Debian's proj-data ships it
(/usr/share/proj/proj.db); projection rows are the published definitions of the grids named.
Output is deterministic: running the script again gives the same files.

usage: gen_gdt_tables.py [proj.db] [output directory]
"""
import math
import os
import re
import sqlite3
import sys

DB = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/proj/proj.db"
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "install", "GDT_DATA")

ARCSEC = math.pi / (180 * 3600)
MICRORAD = 1e-6

# Datum key: (EPSG datum code, origin of the datum as published)
DATUMS = [
    ("WGS84", 6326, "Earth centre of mass"),
    ("WGS72", 6322, "Earth centre of mass"),
    ("GDA94", 6283, "Earth centre of mass (ITRF92)"),
    ("GDA2020", 1168, "Earth centre of mass (ITRF2014)"),
    ("NAD27", 6267, "Meades Ranch"),
    ("NAD83", 6269, "Earth centre of mass"),
    ("AGD66", 6202, "Johnston Geodetic Station"),
    ("AGD84", 6203, "Johnston Geodetic Station"),
    ("ED50", 6230, "Potsdam Helmert Tower"),
    ("ETRS89", 6258, "Earth centre of mass (ITRS 1989)"),
    ("OSGB36", 6277, "Herstmonceux"),
    ("NZGD49", 6272, "Papatahi"),
    ("NZGD2000", 6167, "Earth centre of mass (ITRF96)"),
    ("TOKYO", 6301, "Tokyo Observatory"),
    ("SAD69", 6618, "Chua"),
    ("DHDN", 6314, "Rauenberg"),
    ("CH1903", 6149, "Bern Observatory"),
    ("AMERSFOORT", 6289, "Amersfoort"),
]
# Spheroid-only datums: no datum shifts lead to them.
SPHEROIDS = [("USINT24", 7022, "none (International 1924 spheroid)")]

# Datum changes: (source, target, EPSG transformation code).
CHANGES = [
    ("AGD66", "WGS84", 15980),
    ("AGD84", "WGS84", 1669),
    ("AGD66", "GDA94", 15979),
    ("AGD84", "GDA94", 1280),
    ("GDA94", "WGS84", 1150),
    ("GDA2020", "WGS84", 8450),
    ("NAD27", "WGS84", 1173),
    ("NAD83", "WGS84", 1188),
    ("ED50", "WGS84", 1133),
    ("ETRS89", "WGS84", 1149),
    ("OSGB36", "WGS84", 1314),
    ("WGS72", "WGS84", 1237),
    ("NZGD49", "WGS84", 1564),
    ("NZGD2000", "WGS84", 1565),
    ("TOKYO", "WGS84", 15484),
    ("SAD69", "WGS84", 1864),
    ("DHDN", "WGS84", 1777),
    ("CH1903", "WGS84", 1766),
    ("AMERSFOORT", "WGS84", 15934),
]


def num(x):
    return repr(float(x))


def write(name, header, comment, rows):
    with open(os.path.join(OUT, name + ".dat"), "w", newline="\n") as f:
        f.write(",".join(header) + "\n")
        for line in comment:
            f.write("# " + line + "\n")
        for row in rows:
            f.write(",".join(row) + "\n")


def ellipsoid(db, code):
    name, a, rf, b = db.execute(
        "select name, semi_major_axis, inv_flattening, semi_minor_axis from ellipsoid "
        "where auth_name='EPSG' and code=?", (code,)).fetchone()
    if rf:
        f = 1 / rf
        e = math.sqrt(2 * f - f * f)
    else:
        e = math.sqrt(1 - (b * b) / (a * a))
    return name, a, e

# EPSG parameter codes and the units of angles in the conversion table.
P_LAT_NAT, P_LON_NAT, P_K_NAT, P_FE, P_FN = 8801, 8802, 8805, 8806, 8807
P_LAT_C, P_LON_C, P_AZ, P_GAMMA, P_K_C = 8811, 8812, 8813, 8814, 8815
P_LAT_F, P_LON_F, P_LAT_1, P_LAT_2, P_E_F, P_N_F = 8821, 8822, 8823, 8824, 8826, 8827


def dms(v):
    """An EPSG "sexagesimal DMS" value (DDD.MMSSsss) in degrees."""
    sign = -1 if v < 0 else 1
    text = "%.10f" % abs(v)
    d, frac = text.split(".")
    m, s = int(frac[0:2]), float(frac[2:4] + "." + frac[4:])
    return sign * (int(d) + m / 60.0 + s / 3600.0)


def epsg_system(db, crs):
    """The conversion parameters (code -> value in degrees or metres), name, ellipsoid and
    method of an EPSG projected system."""
    conv, name, geo = db.execute(
        "select conversion_code, name, geodetic_crs_code from projected_crs "
        "where auth_name='EPSG' and code=?", (crs,)).fetchone()
    row = db.execute("select * from conversion_table where auth_name='EPSG' and code=?",
                     (conv,)).fetchone()
    cols = [c[1] for c in db.execute("pragma table_info(conversion_table)")]
    d = dict(zip(cols, row))
    params = {}
    for i in range(1, 8):
        code = d["param%d_code" % i]
        if code is None:
            continue
        value, uom = d["param%d_value" % i], str(d["param%d_uom_code" % i])
        params[int(code)] = dms(value) if uom == "9110" else value
    ell_code, = db.execute(
        "select d.ellipsoid_code from geodetic_crs g join geodetic_datum d on "
        "d.auth_name=g.datum_auth_name and d.code=g.datum_code where g.auth_name='EPSG' and "
        "g.code=?", (geo,)).fetchone()
    return params, name, ellipsoid(db, ell_code), int(d["method_code"])


def lcc_northing_of_central_parallel(p, a, e):
    """The northing, on a two-parallel Lambert conformal conic grid, of the point on its
    central meridian at its central parallel asin(n), and that parallel."""
    def m(f):
        return math.cos(f) / math.sqrt(1 - (e * math.sin(f)) ** 2)

    def t(f):
        es = e * math.sin(f)
        return math.tan(math.pi / 4 - f / 2) / ((1 - es) / (1 + es)) ** (e / 2)
    f1, f2, ff = (math.radians(p[c]) for c in (P_LAT_1, P_LAT_2, P_LAT_F))
    n = (math.log(m(f1)) - math.log(m(f2))) / (math.log(t(f1)) - math.log(t(f2)))
    big_f = m(f1) / (n * t(f1) ** n)
    f0 = math.asin(n)
    return p[P_N_F] + a * big_f * (t(ff) ** n - t(f0) ** n), f0


def conic_azimuthal_oblique(db):
    """Rows of the conic, azimuthal, pseudocylindrical, Cassini and oblique Mercator
    projections: projection table rows and one parameter table per type, each row copying an
    EPSG system (the column "source" names it), plus a modifiable row MOD_<TYPE> per type."""
    rad = lambda deg: num(math.radians(deg))
    project, tables = [], {}

    def table(type_, columns):
        tables[type_] = (["projection"] + columns + ["source"], [])

    def add(key, type_, values, source, ell=None):
        tables[type_][1].append([key] + values + [source])
        radius, ecc = ("", "") if ell is None else (num(ell[1]), num(ell[2]))
        project.append([key, type_, "1.0", radius, ecc, "GREENWICH" if ell else ""])

    def copy(key, type_, crs, fields):
        p, name, ell, _ = epsg_system(db, crs)
        values = [f(p) for f in fields]
        add(key, type_, values, "EPSG:%d %s" % (crs, name), ell)
        return p, ell

    def deg(code):
        return lambda p: rad(p[code])

    def val(code):
        return lambda p: num(p[code])

    def const(v):
        return lambda p: num(v)

    table("coniced", ["false_east", "false_north", "centre_merid", "centre_lat", "first_paral",
                      "second_paral"])
    table("lambert1", ["false_east", "false_north", "scale_factor", "centre_merid",
                       "centre_lat"])
    table("lambert2", ["false_east", "false_north", "scale_factor", "centre_merid", "centre_lat",
                       "first_paral", "second_paral"])
    table("albersea", ["false_east", "false_north", "first_paral", "second_paral", "origin_lat",
                       "origin_long"])
    table("azimuted", ["false_east", "false_north", "origin_lat", "origin_long"])
    table("obmerc_b", ["false_east", "false_north", "scale_factor", "azimuth_angl",
                       "origin_lat", "origin_long"])
    table("lambazea", ["false_east", "false_north", "scale_factor", "centre_merid",
                       "centre_lat"])
    table("eckertiv", ["false_east", "false_north", "centre_merid"])
    table("eckertvi", ["false_east", "false_north", "centre_merid"])
    table("cassini", ["false_east", "false_north", "centre_merid", "centre_lat"])
    table("bioconco", ["false_east", "false_north", "centre_merid"])
    table("borneo", ["scale_factor"])
    table("labordom", ["false_east", "false_north", "scale_factor", "origin_lat", "origin_long",
                       "true_bearing", "tissot_ind"])
    table("bonne", ["false_east", "false_north", "centre_merid", "centre_lat"])
    table("gnomonic", ["false_east", "false_north", "origin_lat", "origin_long"])
    table("lamcon1", ["false_east", "false_north", "scale_factor", "centre_merid",
                      "centre_lat"])
    table("lamcon2", ["false_east", "false_north", "centre_merid", "first_paral",
                      "second_paral", "centre_lat"])
    table("obmerc_c", ["false_east", "false_north", "scale_factor", "azimuth_angl",
                       "origin_lat", "origin_long"])

    albers = [val(P_E_F), val(P_N_F), deg(P_LAT_1), deg(P_LAT_2), deg(P_LAT_F), deg(P_LON_F)]
    copy("ALBERS_AUS", "albersea", 3577, albers)
    copy("ALBERS_CONUS", "albersea", 5070, albers)
    lcc2 = [val(P_E_F), val(P_N_F), deg(P_LON_F), deg(P_LAT_1), deg(P_LAT_2), deg(P_LAT_F)]
    copy("LCC_AUS", "lamcon2", 3112, lcc2)
    copy("LCC_EUROPE", "lamcon2", 3034, lcc2)
    lcc1 = [val(P_FE), val(P_FN), val(P_K_NAT), deg(P_LON_NAT), deg(P_LAT_NAT)]
    copy("LCC_JAMAICA", "lamcon1", 3448, lcc1)
    copy("LAMBERT_JAMAICA", "lambert1", 3448, lcc1)
    # The series form measures its northing from the central parallel: the false northing is
    # the EPSG grid's northing there.
    p, name, ell, _ = epsg_system(db, 3112)
    fn, f0 = lcc_northing_of_central_parallel(p, ell[1], ell[2])
    add("LAMBERT_AUS", "lambert2",
        [num(p[P_E_F]), num(fn), "1.0", rad(p[P_LON_F]), num(f0), rad(p[P_LAT_1]),
         rad(p[P_LAT_2])], "EPSG:3112 %s" % name, ell)
    laea = [val(P_FE), val(P_FN), const(1.0), deg(P_LON_NAT), deg(P_LAT_NAT)]
    copy("LAEA_EUROPE", "lambazea", 3035, laea)
    copy("LAEA_CANADA", "lambazea", 3573, laea)
    copy("SOLDNER_BERLIN", "cassini", 3068, [val(P_FE), val(P_FN), deg(P_LON_NAT),
                                              deg(P_LAT_NAT)])
    # Hotine variant A grids rotated by the azimuth of their central line.
    hotine = [val(P_FE), val(P_FN), val(P_K_C), deg(P_AZ), deg(P_LAT_C), deg(P_LON_C)]
    for key, crs in (("ALASKA_1", 26931), ("MICHIGAN_OM", 3078)):
        p, _, _, method = epsg_system(db, crs)
        assert method == 9812 and abs(p[P_GAMMA] - p[P_AZ]) < 1e-9, crs
        copy(key, "obmerc_b", crs, hotine)
    copy("LABORDE", "labordom", 8441, [val(P_FE), val(P_FN), val(P_K_C), deg(P_LAT_C),
                                        deg(P_LON_C), deg(P_AZ), const(1.0)])

    # Modifiable rows: parameters that initialise, to be changed through the modify call.
    mod = {
        "coniced": [0, 0, 0, 40, 20, 60], "lambert1": [0, 0, 1, 0, 45],
        "lambert2": [0, 0, 1, 0, math.degrees(0.7891520), 30, 60],
        "albersea": [0, 0, 20, 60, 40, 0], "azimuted": [0, 0, 90, 0],
        "obmerc_b": [0, 0, 1, 45, 45, 0], "lambazea": [0, 0, 1, 0, 52],
        "eckertiv": [0, 0, 0], "eckertvi": [0, 0, 0], "cassini": [0, 0, 0, 0],
        "bioconco": [0, 0, 0], "borneo": [0.99984],
        "labordom": [0, 0, 0.9995, -18.9, 46.4372291667, 18.9, 1],
        "bonne": [0, 0, 0, 45], "gnomonic": [0, 0, 90, 0], "lamcon1": [0, 0, 1, 0, 45],
        "lamcon2": [0, 0, 0, 30, 60, 45], "obmerc_c": [0, 0, 1, 45, 45, 0],
    }
    for type_, values in mod.items():
        columns = tables[type_][0][1:-1]
        row = [num(v) if c in ("false_east", "false_north", "scale_factor", "tissot_ind")
               else rad(v) for c, v in zip(columns, values)]
        add("MOD_" + type_.upper(), type_, row, "modifiable")
    return project, tables


P_LAT_TS, P_LON_ORIGIN, P_E_C, P_N_C = 8832, 8833, 8816, 8817


def esri_system(db, code):
    """Name and parameters (by their WKT names) of one of ESRI's world projections in proj.db."""
    name, wkt = db.execute("select name, text_definition from projected_crs where "
                           "auth_name='ESRI' and code=?", (str(code),)).fetchone()
    return name, {k: float(v) for k, v in re.findall(r'PARAMETER\["(\w+)",([-0-9.eE]+)\]', wkt)}


# The modified-stereographic systems on the Clarke 1866 ellipsoid (J. P. Snyder, Map
# Projections: A Working Manual, USGS Professional Paper 1395, table 22): centre latitude and
# longitude in degrees, then the coefficient pairs (real, imaginary).
MODSTERO = [
    ("GS50", "the 50 United States", 45, -120,
     [(0.9827497, 0.0), (0.0210669, 0.0053804), (-0.1031415, -0.0571664),
      (-0.0323337, -0.0322847), (0.0502303, 0.1211983), (0.0251805, 0.0895678),
      (-0.0012315, -0.1416121), (0.0072202, -0.1317091), (-0.0194029, 0.0759677),
      (-0.0210072, 0.0834037)]),
    ("ALASKA", "Alaska", 64, -152,
     [(0.9945303, 0.0), (0.0052083, -0.0027404), (0.0072721, 0.0048181),
      (-0.0151089, -0.1932526), (0.0642675, -0.1381226), (0.3582802, -0.2884586)]),
]


def stereographic_to_national_grids(db):
    """Rows of the stereographic, polyconic, world and national-grid projections: named systems
    copied from the EPSG data set and from ESRI's world projections in proj.db, Snyder's
    modified-stereographic systems, the Danish regional grids, and a modifiable row MOD_<TYPE>
    per type. The column "source" names where each row comes from."""
    rad = lambda deg: num(math.radians(deg))
    project, tables = [], {}

    def add(key, type_, columns, values, source, ell=None):
        header, rows = tables.setdefault(type_, (["projection"] + columns + ["source"], []))
        rows.append([key] + values + [source.replace(",", ";")])  # the tables separate by ","
        radius, ecc = ("", "") if ell is None else (num(ell[1]), num(ell[2]))
        project.append([key, type_, "1.0", radius, ecc, "GREENWICH" if ell else ""])

    def modifiable(type_, columns, values):
        add("MOD_" + type_.upper(), type_, columns, values, "modifiable")

    fe_fn = ["false_east", "false_north"]
    cols = fe_fn + ["scale_factor", "centre_merid", "origin_lat", "true_lat"]
    for key, crs in (("ANTARCTICPS", 3031), ("NSIDCNORTHPS", 3413)):
        p, name, ell, _ = epsg_system(db, crs)  # polar stereographic, variant B
        pole = -90 if p[P_LAT_TS] < 0 else 90
        add(key, "stereo", cols, [num(p[P_FE]), num(p[P_FN]), "1.0", rad(p[P_LON_ORIGIN]),
                                  rad(pole), rad(p[P_LAT_TS])], "EPSG:%d %s" % (crs, name), ell)
    p, name, ell, _ = epsg_system(db, 32661)  # polar stereographic, variant A
    add("UPSNORTH", "stereo", cols, [num(p[P_FE]), num(p[P_FN]), num(p[P_K_NAT]),
                                     rad(p[P_LON_NAT]), rad(p[P_LAT_NAT]), rad(p[P_LAT_NAT])],
        "EPSG:32661 " + name, ell)
    modifiable("stereo", cols, ["0.0", "0.0", "1.0", "0.0", "0.0", "0.0"])
    modifiable("orthog", fe_fn + ["origin_lat", "origin_long"], ["0.0"] * 4)
    cols = fe_fn + ["scale_factor", "centre_merid", "centre_lat"]
    p, name, ell, _ = epsg_system(db, 5880)
    add("BRAZILPOLY", "regpol", cols, [num(p[P_FE]), num(p[P_FN]), "1.0", rad(p[P_LON_NAT]),
                                       rad(p[P_LAT_NAT])], "EPSG:5880 " + name, ell)
    modifiable("regpol", cols, ["0.0", "0.0", "1.0", "0.0", "0.0"])
    modifiable("modpol", ["centre_merid", "centre_lat", "first_paral", "second_paral"],
               ["0.0", rad(44), rad(40), rad(44)])
    # World projections on a sphere of the datum's radius.
    cols = fe_fn + ["centre_merid"]
    for type_, key, code in (("mollweid", "MOLLWEIDE", 54009), ("sinusoid", "SINUSOIDAL", 54008),
                             ("robinson", "ROBINSON", 54030),
                             ("grinten", "VANDERGRINTEN", 54029)):
        name, p = esri_system(db, code)
        add(key, type_, cols, [num(p["False_Easting"]), num(p["False_Northing"]),
                               rad(p["Central_Meridian"])], "ESRI:%d %s" % (code, name))
        modifiable(type_, cols, ["0.0", "0.0", "0.0"])
    modifiable("winktrip", fe_fn + ["scale_factor", "centre_merid", "centre_lat"],
               ["0.0", "0.0", "1.0", "0.0", "0.0"])
    # National grids.
    cols = fe_fn + ["centre_merid", "centre_lat"]
    p, name, ell, _ = epsg_system(db, 27200)
    add("NZMG", "nzmapgrd", cols, [num(p[P_FE]), num(p[P_FN]), rad(p[P_LON_NAT]),
                                   rad(p[P_LAT_NAT])], "EPSG:27200 " + name, ell)
    modifiable("nzmapgrd", cols, ["0.0"] * 4)
    p, name, ell, _ = epsg_system(db, 21781)  # the grid's origin is the projection centre
    add("SWISSLV03", "swiss", cols, [num(p[P_E_C]), num(p[P_N_C]), rad(p[P_LON_C]),
                                     rad(p[P_LAT_C])], "EPSG:21781 " + name, ell)
    modifiable("swiss", cols, ["0.0"] * 4)
    p, name, ell, _ = epsg_system(db, 28992)  # the series fix the origin
    add("RDNEW", "dutch", fe_fn, [num(p[P_FE]), num(p[P_FN])], "EPSG:28992 " + name, ell)
    modifiable("dutch", fe_fn, ["0.0", "0.0"])
    cols = fe_fn + ["centre_merid", "centre_lat", "num_const"] + \
        ["coeff_a%d" % j for j in range(1, 11)] + ["coeff_b%d" % j for j in range(1, 11)]
    clarke1866 = ellipsoid(db, 7008)
    for key, what, lat0, lon0, pairs in MODSTERO:
        count = len(pairs)
        pairs = pairs + [(0.0, 0.0)] * (10 - count)
        add(key, "modstero", cols, ["0.0", "0.0", rad(lon0), rad(lat0), str(count)] +
            [num(a) for a, _ in pairs] + [num(b) for _, b in pairs],
            "Snyder's modified-stereographic conformal projection of " + what, clarke1866)
    modifiable("modstero", cols, ["0.0", "0.0", "0.0", "0.0", "1", "1.0"] + ["0.0"] * 19)
    cols = ["sub_proj_type", "xdirection"]
    intl = ellipsoid(db, 7022)
    for grid, key, what in ((1, "S34J", "System 34 Jylland"), (2, "S34S", "System 34 Sjaelland"),
                            (3, "S45B", "System 45 Bornholm")):
        add(key, "danish_uts", cols, [str(grid), "0"],
            what + " from UTM on ED50 (the Danish National Survey and Cadastre's polynomials)",
            intl)
    modifiable("danish_uts", cols, ["1", "0"])
    return project, tables


def main():
    db = sqlite3.connect(DB)
    os.makedirs(OUT, exist_ok=True)
    epsg = "Source: EPSG data set (proj.db of Debian's proj-data)"

    sp_rows, datum_rows, radius_of = [], [], {}
    for key, code, origin in DATUMS:
        ell_code, = db.execute("select ellipsoid_code from geodetic_datum where auth_name='EPSG' "
                               "and code=?", (code,)).fetchone()
        name, a, e = ellipsoid(db, ell_code)
        radius_of[key] = (a, e)
        sp_rows.append([key, num(a), num(e), "1.0", "GREENWICH"])
        datum_rows.append([key, name, origin])
    for key, ell_code, origin in SPHEROIDS:
        name, a, e = ellipsoid(db, ell_code)
        radius_of[key] = (a, e)
        sp_rows.append([key, num(a), num(e), "1.0", "GREENWICH"])
        datum_rows.append([key, name, origin])
    write("datum_sp", ["datum", "radius", "eccentricity", "metre_factor", "prime_merid"],
          [epsg + ": ellipsoid semi-major axis (metres) and first eccentricity of each datum."],
          sp_rows)
    write("datum", ["datum", "spheroid_name", "origin_name"],
          [epsg + " (spheroid names); origins as the datums' definitions publish them."],
          datum_rows)

    cha_rows, bw_rows = [], []
    for src, dst, code in CHANGES:
        (method, tx, ty, tz, rx, ry, rz, rot_uom, scale, name) = db.execute(
            "select method_code, tx, ty, tz, rx, ry, rz, rotation_uom_code, scale_difference, "
            "name from helmert_transformation_table where auth_name='EPSG' and code=?",
            (code,)).fetchone()
        unit = {"9104": ARCSEC, "9109": MICRORAD, None: 0.0}[rot_uom and str(rot_uom)]
        rot = [(r or 0.0) * unit for r in (rx, ry, rz)]
        if str(method) == "9607":  # coordinate frame rotation: the opposite sense
            rot = [-r for r in rot]
        key = src + ">" + dst
        cha_rows.append([key, "bursawol", "EPSG:%d %s" % (code, name)])
        bw_rows.append([key, num(tx), num(ty), num(tz)] + [num(r) for r in rot] +
                       [num(scale or 0.0)])
    write("datumcha", ["datum_change", "change_type", "source"],
          [epsg + ": the transformation each row names."], cha_rows)
    write("bursawol", ["datum_change", "translation_x", "translation_y", "translation_z",
                       "rotation_x", "rotation_y", "rotation_z", "scale_change"],
          [epsg + ". Translations in metres; rotations in radians in the position-vector "
           "sense (X' = X - rz*Y + ry*Z ...; coordinate-frame rotations negated); scale change "
           "in parts per million."], bw_rows)
    for table in ("smith", "nadwin32", "ntv2"):
        write(table, ["datum_change", "control_file"],
              ["No grid datum changes are shipped; a row names grid files in this directory."],
              [])
    write("field", ["projection", "ref_proj_name", "ref_datum_name", "map_x_offset",
                    "map_y_offset", "map_x_xfact", "map_x_yfact"],
          ["Local grids over a reference projection; none are shipped."], [])

    # Projections. Angles in the parameter tables are radians.
    rad = lambda deg: num(math.radians(deg))
    ans = radius_of["AGD66"]
    airy = radius_of["OSGB36"]
    project = [[k, k.lower(), "1.0", "", "", ""] for k in
               ("RAW", "LOCAL", "GEODETIC", "GEOCENTRIC", "USGS")]
    utm = []
    for zone in range(1, 61):
        for prefix, hemi in (("NUTM", "N"), ("SUTM", "S")):
            project.append(["%s%d" % (prefix, zone), "utm", "1.0", "", "", ""])
            utm.append(["%s%d" % (prefix, zone), str(zone), hemi])
    for zone in range(49, 57):
        project.append(["TMAMG%d" % zone, "utm", "1.0", num(ans[0]), num(ans[1]), "GREENWICH"])
        utm.append(["TMAMG%d" % zone, str(zone), "S"])
    tranmerc = [
        # British National Grid (Ordnance Survey): origin 49N 2W, k0 0.9996012717.
        ["BNG", "400000.0", "-100000.0", "0.9996012717", rad(-2), rad(49)],
        ["MOD_TRANMERC", "0.0", "0.0", "1.0", "0.0", "0.0"],
    ]
    project.append(["BNG", "tranmerc", "1.0", num(airy[0]), num(airy[1]), "GREENWICH"])
    project.append(["MOD_TRANMERC", "tranmerc", "1.0", "", "", ""])
    stm = [["STMLO29", "0.0", "0.0", "1.0", rad(29), "0.0"]]  # South African Lo29 belt
    project.append(["STMLO29", "stm", "1.0", "", "", ""])
    mercator = [["MERCATOR", "0.0", "0.0", "1.0", "0.0"]]  # World Mercator (EPSG:3395)
    project.append(["MERCATOR", "mercator", "1.0", "", "", ""])
    millercy = [["MILLER", "0.0", "0.0", "0.0"]]  # World Miller cylindrical
    project.append(["MILLER", "millercy", "1.0", "", "", ""])
    placaree = [["PLATECARREE", "0.0", "0.0", "0.0", "0.0"]]  # World Equidistant Cylindrical
    project.append(["PLATECARREE", "placaree", "1.0", "", "", ""])

    extra_tables = {}
    for extra_project, tables in (conic_azimuthal_oblique(db),
                                  stereographic_to_national_grids(db)):
        project += extra_project
        extra_tables.update(tables)
    write("project", ["projection", "type", "metre_factor", "radius", "eccentricity",
                      "prime_merid"],
          ["Projections by name: UTM zones north (NUTM) and south (SUTM) on any datum, the AMG "
           "zones (TMAMG) on the Australian National Spheroid, and named grids as their "
           "agencies publish them; radius and eccentricity (" + epsg + ") tie a grid to its "
           "spheroid."], project)
    pars = "Parameters of each projection; angles in radians, lengths in metres."
    write("utm", ["projection", "zone", "hemisphere"], [pars], utm)
    write("tranmerc", ["projection", "false_east", "false_north", "scale_factor", "centre_merid",
                       "centre_lat"], [pars], tranmerc)
    write("stm", ["projection", "false_east", "false_north", "scale_factor", "centre_merid",
                  "centre_lat"], [pars], stm)
    write("mercator", ["projection", "false_east", "false_north", "scale_factor",
                       "centre_merid"], [pars], mercator)
    write("millercy", ["projection", "false_east", "false_north", "centre_merid"], [pars],
          millercy)
    write("placaree", ["projection", "false_east", "false_north", "centre_merid", "centre_lat"],
          [pars], placaree)
    for type_, (header, rows) in sorted(extra_tables.items()):
        write(type_, header, [pars], rows)


if __name__ == "__main__":
    main()
