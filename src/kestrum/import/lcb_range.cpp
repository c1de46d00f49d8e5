// The line, cell and band request of an import or export: sizes asked for when unknown, and
// the request checked against the input.

#include "kestrum/engine/band_list.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Range messages are cut at 511 characters.
int range_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Returns 1 so that a check can report and fail in one statement. The finished text goes out
// through "%s", so a percent sign in a user's band list is not taken as a conversion.
int range_error(const char *format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = kestrum::text::vformat_text(format, args).substr(0, 511);
    va_end(args);
    ix_error_text("%s", text.c_str());
    return 1;
}

} // namespace

extern "C" {

// Returns the number of bands to process, or 0 on failure, when the sizes could not be obtained or
// the band list is bad. Past the first call the three input sizes are positive, which the
// subtractions below rely on.
int set_lcb_range(ImportControl *control, DatasetHeader *header) {
    if (ix_get_lcb_input("\n Enter number of rows (Lines) in dataset:\t", &control->input_lines,
                         " Enter number of cells (Columns) in dataset:\t", &control->input_cells,
                         " Enter number of bands in dataset:\t", &control->input_bands) != 0)
        return 0;
    // Last line and last cell count from 0, and 0 is taken as not given: an input of 750 lines
    // sets last_line to 749.
    if (control->last_line == 0)
        control->last_line = control->input_lines - 1;
    if (control->last_cell == 0)
        control->last_cell = control->input_cells - 1;
    RasterInfo &raster = header->rasterinfo;
    if (raster.NrOfLines <= 0)
        raster.NrOfLines = control->input_lines;
    if (raster.NrOfCellsPerLine <= 0)
        raster.NrOfCellsPerLine = control->input_cells;
    if (control->band_list) {
        // The parser receives the header and not control, so the input's band count is put there
        // first; on success the number of bands chosen replaces it. With a list naming 5 of 10
        // bands, the field goes from 10 to 5.
        raster.NrOfBands = control->input_bands;
        int32_t *indexes = nullptr;
        int32_t count = 0;
        if (!bandlist_to_bindex_array(control->band_list, header, &indexes, &count)) {
            // Taking every band instead of the ones asked for would write the wrong dataset.
            range_error("ERROR: Bad band list %s (maximum %d)\n", control->band_list,
                        control->input_bands);
            return 0;
        }
        // The old array is released only once the new one exists, so a bad list leaves control
        // with its previous indexes. From here control owns the new array.
        safe_free(control->band_indexes);
        control->band_indexes = indexes;
        control->band_index_count = count;
        raster.NrOfBands = count;
    }
    if (raster.NrOfBands <= 0)
        raster.NrOfBands = control->input_bands;
    return raster.NrOfBands;
}

// Returns 0 when the request fits or the dataset is not raster, and 1 after reporting the first
// limit that is exceeded.
int check_lcb_range(ImportControl *control, DatasetHeader *header,
                    const DatasetHeader *input_header) {
    if (header->DataType != DataType_Raster)
        return 0;
    // The input header, which may be null, only fills in sizes that are not yet positive; sizes
    // already given win.
    if (input_header && input_header->DataType == DataType_Raster) {
        const RasterInfo &in = input_header->rasterinfo;
        if (control->input_lines <= 0)
            control->input_lines = in.NrOfLines;
        if (control->input_cells <= 0)
            control->input_cells = in.NrOfCellsPerLine;
        if (control->input_bands <= 0)
            control->input_bands = in.NrOfBands;
    }
    const RasterInfo &out = header->rasterinfo;
    if (control->last_line >= control->input_lines)
        return range_error("ERROR: Bad last line %d (maximum %d)\n", control->last_line + 1,
                           control->input_lines);
    if (control->last_cell >= control->input_cells)
        return range_error("ERROR: Bad last cell %d (maximum %d)\n", control->last_cell + 1,
                           control->input_cells);
    // These are counts on both sides, so equality is allowed: 7 bands out of 7 pass.
    if (out.NrOfBands > control->input_bands)
        return range_error("ERROR: Bad number of bands %d (maximum %d)\n", out.NrOfBands,
                           control->input_bands);
    if (out.NrOfLines > control->input_lines)
        return range_error("ERROR: Bad number of lines %d (maximum %d)\n", out.NrOfLines,
                           control->input_lines);
    if (out.NrOfCellsPerLine > control->input_cells)
        return range_error("ERROR: Bad number of cells %d (maximum %d)\n", out.NrOfCellsPerLine,
                           control->input_cells);
    return 0;
}

} // extern "C"
