#pragma once
// The dataset header that an import of the ix framework writes: completed from the import
// settings and written; and sensor headers that describe a known sensor's bands and cells. The
// names under which the geodetic tables know a datum or projection read from a foreign file live
// in the geodesy layer, below both the import framework and the raster translators.

#include "kestrum/geo/geodetic_lookups.h"

struct DatasetHeader;
struct ImportControl;

extern "C" {

// Completes the header (input: the sensor's or input's header, or null). 0, or 1 with a message
// on standard error.
int fill_dshdr_import(ImportControl *control, DatasetHeader *header, const DatasetHeader *input);
// 0, or 1 with a message on standard error.
int put_dshdr_import(DatasetHeader *header, const char *file_name);
// The sensor header named (installed under cameras_and_sensors/Sensors unless absolute). 0, or 1
// with a message on standard error.
int get_sensor_dshdr(DatasetHeader **header, const char *name);
} // extern "C"
