#!/usr/bin/env python3
"""Writes the geodetic tables of the installation (install/GDT_DATA/*.dat).

Ellipsoids, datums and datum shifts come from the EPSG data set as Debian's proj-data ships it
(/usr/share/proj/proj.db); projection rows are the published definitions of the grids named.
Output is deterministic: running the script again gives the same files.

usage: gen_gdt_tables.py [proj.db] [output directory]
"""
import math
import os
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


if __name__ == "__main__":
    main()
