#!/usr/bin/env python3
"""Packs a workspace holding one coverage named "cov" (plain naming) into the input format of
fuzz/arc_cover_fuzz.cpp:  pack.py WORKSPACE OUTPUT"""
import os
import struct
import sys

FILES = ["info/arcdr9", "info/arc000nit", "info/arc001nit", "cov/arc", "cov/arx", "cov/pal",
         "cov/pax", "cov/cnt", "cov/cnx", "cov/lab", "cov/tic", "cov/bnd", "cov/tol", "cov/prj",
         "cov/txt", "cov/txx", "cov/aat", "cov/pat", "cov/dbltic", "cov/dblbnd"]
ws, out = sys.argv[1:3]
packed = b""
for number, name in enumerate(FILES):
    path = os.path.join(ws, name)
    if os.path.exists(path):
        data = open(path, "rb").read()
        packed += struct.pack("<BI", number, len(data)) + data
open(out, "wb").write(packed)
