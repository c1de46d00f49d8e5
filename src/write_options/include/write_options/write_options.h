#pragma once
// The options of a raster output from the user's preferences, read when the output is opened:
// "WriteWorldFileOnSave" for the world file of a translated output, "savegeo" for a GeoTIFF's
// georeferencing keys and "NITFSaveGeo" for a NITF's corner coordinates.

#include "kestrum/engine/raster.h"

RasterWriteOptions raster_write_options_from_preferences();
