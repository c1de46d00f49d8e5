// imp_bip8 and imp_bip16: band-interleaved-by-pixel files copied cell for cell into native
// datasets, each band of the window sorted into its own output line.

#include "imp_bip.h"

#include "bip_lines.h"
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
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <climits>

namespace kestrum::imp {

namespace {

// Closes both sides on every return from run_bip. After a successful run ec_raster has already
// been called on out, so this is a second call on the same handle.
struct Files {
    ksm_generic_file *in = nullptr;
    RasterHandle out{};
    ~Files() {
        if (in)
            ksm_generic_close(in);
        ec_raster(&out);
    }
};

// Both programs share these steps, and sixteen chooses between a fixed cell type with questions to
// the user and values taken from the switches. A parse status of zero or more ends the run at
// once, and a negative one lets it go on.
int run_bip(IxRun &run, int argc, char **argv, bool sixteen) {
    DatasetHeader *h = run.header;
    ImportControl *c = run.control;
    h->DataType = DataType_Raster;
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    const bool debug = ix_selected_debug() != 0;
    RasterInfo &r = h->rasterinfo;
    // The starting value of 2 is the size used for 16-bit input, where cell_type_of_code is not
    // called; the other branch overwrites it.
    int cell_bytes = 2;
    if (sixteen)
        r.CellType = CellType_Unsigned16BitInteger;
    else
        r.CellType = cell_type_of_code(r.CellType, &cell_bytes);
    r.CellSize = cell_bytes;
    kestrum::text::set_out(
        &h->Description,
        sixteen ? "Obtained from a Binary 16BIT BIP (Band Interleave by Pixel) data file"
                : "Obtained from a Binary BIP (Band Interleave by Pixel) data file");
    // Just the value 1 selects most significant byte first, and everything else means least
    // significant first.
    if (!sixteen)
        h->ByteOrder = c->input_byte_order == 1 ? ByteOrder_MSBFirst : ByteOrder_LSBFirst;

    Files files;
    if (debug)
        ix_verbose_text("Debug: Input file name is %s\n", c->file_name);
    if (ksm_generic_open(&files.in, c->file_name) != 0) {
        if (sixteen)
            ix_error_text("%s: Error: Could not open input file [%s]\n", run.program, c->file_name);
        else
            ix_error_text("%s: %s\n", run.program, KSS_error_text());
        ix_error_text("%s: ERROR: Unable to open files\n", run.program);
        return 1;
    }
    // Asked after the input has been opened, so a user whose file cannot be opened is not
    // questioned first.
    if (sixteen)
        h->ByteOrder = ix_get_answer("If data is in MSB format press YES else press NO for LSB")
                           ? ByteOrder_MSBFirst
                           : ByteOrder_LSBFirst;
    if (!run.read_sensor() || !run.settle())
        return 1;
    int64_t skip = std::max(0, c->header_bytes_to_skip);
    // For 16-bit input the answer replaces the length from the switches entirely, and a negative
    // answer counts as 0.
    if (sixteen)
        skip = std::max(0, ix_get_integer("Please enter the length of the header in bytes [0]"));

    // The window is taken after settle, once the layout in the control record is final, and with
    // the cell size chosen above.
    BipLayout l{raw_window(c, cell_bytes)};
    l.header_skip = skip;
    l.out_bands = r.NrOfBands;
    l.band_indexes = r.NrOfBands != c->input_bands ? c->band_indexes : nullptr;
    l.sixteen_bit = sixteen;
    const int64_t size = regular_file_size(c->file_name);
    // The order of the tests matters: bip_bytes_needed is reached only when the dimensions fit and
    // one line of all bands stays below INT_MAX. 1000 cells of 3 bands and 2 bytes make 6000
    // bytes. A negative size, as for a tape, leaves out the last test.
    if (!cells_fit(l.lines, l.cells, l.bands) ||
        int64_t{l.cells} * l.bands * cell_bytes >= INT_MAX ||
        (size >= 0 && size < bip_bytes_needed(l))) {
        if (sixteen)
            ix_error_text("\n%s: Error reading line # %d\n", run.program, l.last_line);
        else
            ix_verbose_text("KSS Error: %s\n", "end of input before the last line");
        return 1;
    }

    const std::string header_name = run.output_header_name();
    Outputs outputs;
    if (!run.open_output(&files.out, header_name, &outputs))
        return 1;

    // The header is written after the copy has succeeded and before the raster is closed. A
    // failure in any of these three steps removes the outputs, so no partial dataset is left under
    // the output names.
    if (!bip_copy(files.in, l, &files.out, run.program)) {
        ix_error_text("%s: Warning - Bad import; %s file may be suspect\n", run.program, ".kss");
        outputs.remove();
        return 1;
    }
    if (!run.write_header(header_name)) {
        outputs.remove();
        return 1;
    }
    run.say_success();
    // The close is checked rather than left to the destructor, which drops the result, because a
    // failure here must still fail the import.
    if (ec_raster(&files.out) != 0) {
        ix_error_text("%s: %s\n", run.program, KSS_error_text());
        outputs.remove();
        return 1;
    }
    ix_verbose_text("\nImport Complete.\n");
    return 0;
}

} // namespace

// run_ix_program calls back with three arguments, so each lambda supplies the fourth, which tells
// the programs apart. The two also differ in the set of switches they pass.
int imp_bip_main(int argc, char **argv, bool sixteen_bit) {
    if (sixteen_bit)
        return run_ix_program(argc, argv, "imp_bip16", 0x27F7u,
                              [](IxRun &r, int n, char **v) { return run_bip(r, n, v, true); });
    return run_ix_program(argc, argv, "imp_bip8", 0xFE027F7u,
                          [](IxRun &r, int n, char **v) { return run_bip(r, n, v, false); });
}

} // namespace kestrum::imp
