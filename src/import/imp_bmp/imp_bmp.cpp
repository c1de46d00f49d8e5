// imp_bmp: a Windows bitmap into a three-band dataset of unsigned 8-bit red, green and blue
// cells, top row first; the line, cell and band switches choose a window of it.

#include "bmp_reader.h"
#include "import_common.h"
#include "ix_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <vector>

namespace kestrum::imp {

namespace {

// The set of switches is fixed here and handed to run_ix_program together with run_bmp.
constexpr uint32_t kSwitches = 0x27F7;
// Indexed by source band, in the order in which decode_bmp lays out the three lines of a row.
const char *const kBands[] = {"Red", "Green", "Blue"};

int run_bmp(IxRun &run, int argc, char **argv) {
    DatasetHeader *h = run.header;
    ImportControl *c = run.control;
    // A status of 0 or more ends the run with that status; a negative one means go on.
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    const bool debug = ix_selected_debug() != 0;
    IxFiles files;
    if (debug)
        ix_verbose_text("Debug: Input file name is %s\n", c->file_name);
    files.in = fopen(c->file_name, "rbe");
    if (!files.in) {
        ix_error_text("%s: Error: Could not open input file [%s]\n", run.program, c->file_name);
        ix_error_text("%s: ERROR: Unable to open files\n", run.program);
        return 1;
    }
    if (!run.read_sensor())
        return 1;
    kestrum::text::set_out(&h->Description, "Obtained from a Windows BMP data file");
    h->DataType = DataType_Raster;
    h->ByteOrder = ByteOrder_MSBFirst;
    h->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    h->rasterinfo.CellSize = 1;

    BmpInfo info;
    if (!read_bmp_header(files.in, regular_file_size(files.in), &info))
        return 1;
    // The size of the whole image has to stand in the control before settle runs, because the
    // window that write_row applies is read from the control afterwards.
    c->input_lines = info.height;
    c->input_cells = info.width;
    c->input_bands = 3;
    c->header_bytes_to_skip = 0;
    if (!run.settle())
        return 1;
    const RasterInfo &r = h->rasterinfo;
    std::vector<int32_t> bands(static_cast<size_t>(r.NrOfBands));
    for (int32_t j = 0; j < r.NrOfBands; ++j) {
        // Output band j takes source band bands[j]: with band_indexes {2, 0} output band 0 is Blue
        // and band 1 is Red.
        bands[static_cast<size_t>(j)] = c->band_indexes ? c->band_indexes[j] : j;
        kestrum::text::set_out(&r.bandids[j].Value, kBands[bands[static_cast<size_t>(j)]]);
    }

    const std::string header_name = run.output_header_name();
    Outputs outputs;
    if (!run.open_output(&files.out, header_name, &outputs))
        return 1;

    int32_t rows_done = 0;
    auto write_row = [&](int32_t row, const unsigned char *rgb) {
        // Counts rows as they arrive instead of using the row number, which runs downwards for a
        // bottom-up file. The third of 200 rows shows 2 * 100 / 200 = 1.
        ix_update_gauge(static_cast<int>(int64_t{rows_done++} * 100 / info.height));
        // A row outside the window still returns true, since false would stop the decoding and
        // count as a bad import.
        if (row < c->first_line || row > c->last_line)
            return true;
        for (int32_t j = 0; j < r.NrOfBands; ++j) {
            // With a width of 640, source band 2 and first cell 10, the line starts at byte 2 *
            // 640 + 10 = 1290.
            const unsigned char *from =
                rgb + int64_t{bands[static_cast<size_t>(j)]} * info.width + c->first_cell;
            if (ep_raster_1band_1line(&files.out, from, j, row - c->first_line) != 0) {
                ix_error_text("%s: Error Writing scanline # %d\n%s\n", run.program, row,
                              KSS_error_text());
                return false;
            }
        }
        return true;
    };
    if (!decode_bmp(files.in, info, write_row)) {
        ix_error_text("%s: Warning - Bad import; %s file may be suspect\n", run.program, ".kss");
        outputs.remove();
        return 1;
    }
    ix_update_gauge(100);
    // Success is reported only once the header is written and the raster closed; a failure of
    // either removes the outputs.
    if (put_dshdr_import(h, header_name.c_str()) != 0 || ec_raster(&files.out) != 0) {
        outputs.remove();
        return 1;
    }
    run.say_success();
    return 0;
}

} // namespace

int imp_bmp_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_bmp", kSwitches, run_bmp);
}

} // namespace kestrum::imp
