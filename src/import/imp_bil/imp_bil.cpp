// imp_bil: a raw band-interleaved-by-line file (disk file or tape) whose layout the switches give
// or the user answers, copied cell for cell into a native dataset: the header states the input's
// cell type and byte order.

#include "imp_bil.h"

#include "import_common.h"
#include "ix_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr uint32_t kSwitches = 0xFE027F7;

// Holds what one run has open, so that go can return from any step without its own cleanup. go
// settles the layout and opens both sides, then copy_lines uses in, out and cell_bytes as go left
// them.
struct Bil {
    explicit Bil(IxRun &r) : run(r) {}
    IxRun &run;
    ksm_generic_file *in = nullptr;
    RasterHandle out{};
    Outputs outputs;
    int cell_bytes = 1;

    ~Bil() {
        if (in)
            ksm_generic_close(in);
        // This runs on every path, including those where the output was never opened, so out has
        // to start as an empty handle.
        ec_raster(&out);
    }

    int go(int argc, char **argv);
    bool copy_lines();
};

// The order matters: the switches are parsed, the cell type fixes the cell size, the sensor is
// read and the layout settled, and after that the sizes can be computed and checked.
int Bil::go(int argc, char **argv) {
    DatasetHeader *h = run.header;
    ImportControl *c = run.control;
    h->DataType = DataType_Raster;
    // A negative status means carry on. Zero or more ends the program with that status, and a
    // value other than zero is reported as an error.
    if (int status = run.parse(argc, argv); status >= 0) {
        if (status != 0)
            ix_error_text("Error parsing command-line arguments\n");
        return status;
    }
    RasterInfo &r = h->rasterinfo;
    // CellType holds a code until this call replaces it with the cell type. The call also fills
    // cell_bytes, on which every size below depends.
    r.CellType = cell_type_of_code(r.CellType, &cell_bytes);
    r.CellSize = cell_bytes;
    if (!ix_selected_byte_order())
        h->ByteOrder = ByteOrder_LSBFirst;
    if (ix_selected_debug())
        ix_verbose_text("Debug: Input file name is %s\n", c->file_name);
    if (ksm_generic_open(&in, c->file_name) != 0) {
        ix_error_text("%s: %s\n", run.program, KSS_error_text());
        return 1;
    }
    if (!run.read_sensor()) {
        ix_error_text("Can't get sensor information from sensor file %s", h->SensorName);
        return 1;
    }
    if (!run.settle())
        return 1;
    // A negative header length would make the needed size too small, so it counts as no header.
    if (c->header_bytes_to_skip < 0)
        c->header_bytes_to_skip = 0;

    // The input must hold every line up to the last one asked for.
    const int64_t line_bytes = int64_t{c->input_bands} * c->input_cells * cell_bytes;
    // The size is negative when the input has no known file size, as with a tape. The size test is
    // then left out, and a shortage shows up while copy_lines reads.
    const int64_t size = regular_file_size(c->file_name);
    // Lines are numbered from 0, hence the added 1. Three bands of 1000 two-byte cells make lines
    // of 6000 bytes, so a last line of 9 after a 128-byte header needs 60128 bytes.
    const int64_t needed = c->header_bytes_to_skip + (int64_t{c->last_line} + 1) * line_bytes;
    if (!cells_fit(c->input_lines, c->input_cells, c->input_bands) || line_bytes >= INT_MAX ||
        (size >= 0 && size < needed)) {
        int64_t whole = size >= 0 && line_bytes > 0
                            ? std::max<int64_t>(0, size - c->header_bytes_to_skip) / line_bytes
                            : c->first_line;
        ix_error_text("\n%s: Unexpected EOF while reading line %d of input.\n", run.program,
                      static_cast<int>(std::max<int64_t>(whole, c->first_line)));
        return 1;
    }

    // The output is opened after the size check, so a layout that does not fit the file creates
    // nothing.
    const std::string header_name = run.output_header_name();
    if (!run.open_output(&out, header_name, &outputs, "", "output data file"))
        return 1;

    // copy_lines runs while the arguments are evaluated, so the copying is over when
    // finish_raw_copy starts, and a failed copy is handled there too.
    return finish_raw_copy(run, copy_lines(), header_name, &in, &out, outputs);
}

bool Bil::copy_lines() {
    ImportControl *c = run.control;
    const RasterInfo &r = run.header->rasterinfo;
    const int64_t line_bytes = int64_t{c->input_bands} * c->input_cells * cell_bytes;
    // The file header is read into the same buffer, so the larger of the two sizes counts: lines
    // of 100 bytes after a 512-byte header need 513. The extra byte keeps the buffer from being
    // empty.
    std::vector<unsigned char> line(
        static_cast<size_t>(std::max<int64_t>(line_bytes, c->header_bytes_to_skip) + 1));
    // The header is read and dropped instead of seeked over, so this works on a tape as well.
    if (c->header_bytes_to_skip > 0 &&
        read_fully(in, line.data(), c->header_bytes_to_skip) != c->header_bytes_to_skip) {
        ix_error_text("KSS Error: %s\n", KSS_error_text());
        return false;
    }
    if (c->first_line > 0 && ix_selected_verbose())
        ix_verbose_text("Skipping %d lines at start of import file\n", c->first_line);
    for (int32_t i = 0; i < c->first_line; ++i) {
        if (read_fully(in, line.data(), line_bytes) != line_bytes) {
            ix_error_text("%s: Unexpected EOF while skipping to first line to read.\n",
                          run.program);
            return false;
        }
    }
    // The selected bands in input order, each from the window's first cell.
    std::vector<void *> bands(static_cast<size_t>(r.NrOfBands));
    // The pointers are set up once because each read refills the same buffer, which must not be
    // resized from here on. Band 2 of 1000-cell lines with first cell 10 and two-byte cells starts
    // at (2000 + 10) * 2 = byte 4020. Without an index list the bands are taken in order from 0.
    for (int32_t j = 0; j < r.NrOfBands; ++j) {
        int32_t b = c->band_indexes && j < c->band_index_count ? c->band_indexes[j] : j;
        bands[static_cast<size_t>(j)] =
            line.data() + (int64_t{b} * c->input_cells + c->first_cell) * cell_bytes;
    }
    const int32_t count = c->last_line - c->first_line + 1;
    for (int32_t i = c->first_line; i <= c->last_line; ++i) {
        if (ix_selected_verbose())
            ix_verbose_text("\rreading line %d\n", i);
        // Counting from 1 makes the last line give exactly 100, and the 64-bit product cannot
        // overflow for large images.
        ix_update_gauge(static_cast<int>(int64_t{i - c->first_line + 1} * 100 / count));
        if (read_fully(in, line.data(), line_bytes) != line_bytes) {
            ix_error_text("\n%s: Unexpected EOF while reading line %d of input.\n", run.program, i);
            return false;
        }
        // bands picks the chosen bands and the first cell out of the full input line, so no cells
        // are moved before the write.
        if (ep_raster(&out, bands.data(), 1) != 0) {
            ix_error_text("\n%s: Unable to write line %d to output\nERROR: %s\n", run.program, i,
                          KSS_error_text());
            return false;
        }
    }
    return true;
}

// The Bil object lives for just this call, so its destructor closes the files after go has worked
// out the status.
int run_bil(IxRun &run, int argc, char **argv) {
    Bil bil(run);
    return bil.go(argc, argv);
}

} // namespace

int imp_bil_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_bil", kSwitches, run_bil);
}

} // namespace kestrum::imp
