#pragma once
// The operations of a KWV output on the compression libraries' compress client: allocation with
// its defaults, filling from the output header and the run, open, run and close of the file
// object, and the conversion of a strip line to the compressor's single-precision values.

#include "kwv_output.h"

struct DatasetHeader;
struct WVLKwvCompressClient;

namespace ksswarp {

// The compressor of the compression libraries, the one a run uses.
extern const KwvCompressor kKwvLibraryCompressor;

// A new client with the defaults (ratio 10, greyscale, blocks of 64 x 64, unit increments, "RAW"
// names), or null when memory is short.
WVLKwvCompressClient *kwv_alloc_client();
// The output's name, ratio, colour format, size, bands, origin, increments, units and names.
void fill_kwv_client(WVLKwvCompressClient *client, const WarpRun &run);
// Cell increments and units of an output header: y negative for a map space; increments in the
// space's own units (metres per unit 0.30480061: units 3; other factors: 4; "GEODETIC": 2).
void kwv_client_increments(const DatasetHeader &to, double *x_increment, double *y_increment,
                           int *units);
// Increments in metres turned into the space's units by its metres per unit, and the units' code.
void kwv_scale_increments(double meters_per_unit, double *x_increment, double *y_increment,
                          int *units);
// 0 or an error code of the libraries; 47 for a client that was never opened.
int kwv_open_compress(WVLKwvCompressClient *client);
int kwv_run_compress(WVLKwvCompressClient *client);
int kwv_close_compress(WVLKwvCompressClient *client);
// `count` cells of the given cell type, in the machine's byte order, as single precision.
void convert_kwv_line(const unsigned char *cells, int cell_type, int count, float *out);

} // namespace ksswarp
