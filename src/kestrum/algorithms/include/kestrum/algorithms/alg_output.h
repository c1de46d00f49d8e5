#pragma once
// An algorithm opened for output into a file: the one way Save As Dataset and the export
// translators open the algorithm they write.

#include "kestrum/engine/translator.h"
#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>

extern "C" {

// Makes `file` the algorithm's output (null: none), of width x height cells of the cell type at
// the given resolution, with the null value; its output transforms are deleted where asked.
void alg_set_output(Algorithm *algorithm, const char *file, int32_t width, int32_t height,
                    int32_t cell_type, double null_value, double dpi_across, double dpi_down,
                    int delete_transforms);

// Sizes the algorithm to width x height cells at the given resolution (ksm_rethink_alg) and opens
// it: output mode 3 as the values of its layers (vds_open_alg_tods, no 24-bit colour), any other
// mode as 24-bit colour with the layers' colours set up and no histograms (vds_open_alg_rgbh).
// Null when it cannot be opened; *error then holds the engine's set-up messages (a new string
// the caller frees, possibly null), as after the vds_open_alg_ calls.
VDataset *alg_open_for_output(Algorithm *algorithm, int output_mode, int32_t width, int32_t height,
                              double dpi_across, double dpi_down, char **error);

// The null value of an output of data values for which none was chosen: the least value of the
// cell type for the signed and real types, the largest for the unsigned ones; values that an
// image seldom holds as data.
double alg_output_default_null(int32_t cell_type);
// Writes the null value (in the line's cell type) into every cell of the line of `cells` cells
// that lies outside the valid segments (the cells the engine has no value for); 1 when there was
// such a cell, else 0.
int alg_output_fill_nulls(void *line, int32_t cell_type, int32_t cells, const RasterLineSeg *valid,
                          double null_value);

// What the header of an output holds beyond what the algorithm gives it.
struct AlgOutputRequest {
    int output_mode;         // as alg_open_for_output: 3 values, 1 RGB, 2 colour table, else grey
    const char *output_file; // the name the user gave: the header's, or the translated file's
    int32_t cell_type;
    double cell_width, cell_height; // in the algorithm's coordinate units
    int null_value_set;             // the null value the output declares
    double null_value;
    RasterTranslator *translator;             // null for a native dataset
    const raster_feature_set *format_options; // the translator's options (may be null)
    int32_t dpi_across, dpi_down;
};

// The header of the output of a virtual dataset opened with alg_open_for_output: for values the
// engine's (PE_setup_output_dsh), else a picture of the algorithm (PE_setup_picture_dsh, the bands
// of the mode in native byte order), with the request's cell size and null value; through a
// translator also the file's name, the format options with the resolution and output mode in
// their words, and the translator. A colour-table output still needs its colour cube
// (alg_output_colour_cube). 1 with a new header in *header (the caller's); 0 with *error a new
// message (the caller frees it; possibly null) and *header null.
int alg_output_header(VDataset *vds, const Algorithm *algorithm, const AlgOutputRequest *request,
                      DatasetHeader **header, char **error);
// The colour cube of the algorithm's colours (read through it once more) in the header's feature
// block, which *stats then points into; free it with alg_output_free_colour_cube before the
// header. 0, or the library's error code (with its text) after which *stats is null or freeable.
int alg_output_colour_cube(Algorithm *algorithm, DatasetHeader *header, RasterRGBStats **stats);
void alg_output_free_colour_cube(RasterRGBStats **stats);
// A line of 24-bit colour words of a picture output into its band lines of the cell type: mode 1
// red, green and blue into three bands, mode 2 the colour cube's entry of each colour (0 without
// a cube), any other mode the grey of each colour.
void alg_output_colour_line(const uint32_t *colours, int32_t width, int output_mode,
                            int32_t cell_type, const RasterRGBStats *stats, void *const *lines);

} // extern "C"
