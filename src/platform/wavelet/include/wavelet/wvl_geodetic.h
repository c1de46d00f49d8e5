#pragma once
// Geodetic look-ups of the compression libraries: EPSG codes of coordinate systems to the
// projection and datum names of the geodetic tables, and back. The table is "epsg_names.dat" of
// the geodetic data folder (lines "code,projection,datum" after a header line; rows in the order
// in which they are searched, the first match winning; an empty name is a system the tables have
// no name for).

// CWVLJP2FileView's static look-ups, declared with the class (wvl_compress.h):
//   SetGDTPath (folder): the geodetic data folder of the process (WVLSetGDTPath; default:
//     $KESTRUM/GDT_DATA). The table is read again from the new folder on the next look-up.
//   GetProjectionAndDatum (code): the names of a code, new strings the caller frees with WVLFree.
//     A row without a projection name gives "LOCAL", one without a datum name "WGS84", as a GeoTIFF
//     reader names them.
//   GetEPSGCode (projection, datum): the code of the first row whose projection and datum equal
//     the names (any case).

#include "wavelet/wvl_compress.h"
