// The text raster importer: every value is read as " %f" reads it, so that the file's line
// structure does not matter; the values fill the lines of the window in the role's order.

#include "imp_asciibip.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cstring>
#include <string>
#include <vector>

namespace kestrum::imp {

namespace {

const char *description(AsciiOrder order) {
    switch (order) {
    case AsciiOrder::bip:
        return "Band Interleaved by Pixel(BIP) ASCII data";
    case AsciiOrder::bsq:
        return "Band Sequential(BSQ) ASCII data";
    default:
        return "Band Interleaved by Line(BIL) ASCII data";
    }
}

// The numbers have no fixed width, so skipping means parsing each one. A count of 0 reads nothing
// and succeeds.
bool skip_values(FILE *in, int64_t count) {
    float v = 0;
    for (int64_t i = 0; i < count; ++i)
        if (!scan_float(in, &v))
            return false;
    return true;
}

// The positions in the message count from 1. It returns false in every case, so that a caller can
// report and fail in one statement.
bool eof_message(const import_info *info, int line, int band, int cell) {
    import_message(info, "\n%s: unexpected EOF while reading line,band,cell:%d,%d,%d\n", progname,
                   line, band, cell);
    return false;
}

// The output band of input band b (from 0), or -1 when b is not selected.
int output_band(const import_info *info, int32_t b) {
    // The list holds band numbers from 1, in output order: with {3, 1}, input band 2 goes to
    // output 0, band 0 to output 1, and band 1 is not selected. Without a list, each band keeps
    // its place.
    if (!info->band_list)
        return b;
    for (int32_t k = 0; k < info->band_count; ++k)
        if (info->band_list[k] == b + 1)
            return k;
    return -1;
}

} // namespace

// Looks for the name anywhere in the program path; a null pointer or another name gives the BIL
// order.
AsciiOrder ascii_order_of(const char *program) {
    if (program && strstr(program, "imp_asciibip"))
        return AsciiOrder::bip;
    if (program && strstr(program, "imp_asciibsq"))
        return AsciiOrder::bsq;
    return AsciiOrder::bil;
}

// Reads strictly forward, so values outside the window must still be parsed to reach those inside
// it. Returns false at the first missing value or failed write.
bool ascii_copy(FILE *in, AsciiOrder order, import_info *info) {
    const int32_t cells = info->input_cells;
    const int32_t bands = info->input_bands;
    // The values in one line of the file: 100 cells and 3 bands make 300 when bands are
    // interleaved, but 100 in band sequential order. The product is formed in 64 bits so that it
    // cannot overflow 32.
    const int64_t line_values = order == AsciiOrder::bsq ? cells : int64_t{cells} * bands;
    if (info->verbose && info->lines_skipped_before > 0)
        import_message(info, "Skipping %d lines at start of import file\n",
                       info->lines_skipped_before);
    if (!skip_values(in, line_values * info->lines_skipped_before)) {
        import_message(info, "%s: EOF while seeking to first line to read.\n", progname);
        return false;
    }
    // The buffer is filled as floats, which matches the 4-byte real cell type that run_ascii sets.
    float *line = reinterpret_cast<float *>(info->line_buffer);
    const int32_t out_lines = info->output_lines;
    if (order != AsciiOrder::bsq) {
        for (int32_t c = info->output_first_line; c <= info->output_last_line; ++c) {
            if (info->verbose)
                import_message(info, "\rreading line %d\n", c);
            // Percent of the window done, counting the current line: the third of 10 lines gives
            // 30.
            ix_update_gauge(
                static_cast<int>(int64_t{c - info->output_first_line + 1} * 100 / out_lines));
            if (order == AsciiOrder::bip) {
                // Pixel order is rearranged into one run per band: with 4 cells, band index 2 of
                // cell index 1 goes to 2 * 4 + 1 = 9. Both interleaved orders thus leave the same
                // layout for the single raster call below.
                for (int32_t i = 0; i < cells; ++i)
                    for (int32_t j = 0; j < bands; ++j)
                        if (!scan_float(in, &line[int64_t{j} * cells + i]))
                            return eof_message(info, c, j + 1, i + 1);
            } else {
                for (int32_t j = 0; j < bands; ++j) {
                    if (info->verbose > 1)
                        import_message(info, ", band %d\n", j + 1);
                    for (int32_t i = 0; i < cells; ++i)
                        if (!scan_float(in, &line[int64_t{j} * cells + i]))
                            return eof_message(info, c, j + 1, i + 1);
                }
            }
            if (!line_written(
                    info,
                    ep_raster(&info->raster, reinterpret_cast<void **>(info->band_pointers), 1), c))
                return false;
        }
        // Lines after the window are left unread here, since no further band follows them.
        return true;
    }
    for (int32_t b = 0; b < bands; ++b) {
        // The lines before the window were already skipped for the first band, ahead of the
        // branch; each later band has its own to pass over.
        if (b > 0 && !skip_values(in, line_values * info->lines_skipped_before))
            return eof_message(info, info->output_first_line, b + 1, 1);
        // A band that is not selected gets -1. Its lines are still read, because the next band
        // starts after them, but they are not written.
        const int k = output_band(info, b);
        for (int32_t c = info->output_first_line; c <= info->output_last_line; ++c) {
            if (info->verbose)
                import_message(info, "\rBand: %-2d reading line %d\n", b + 1, c);
            ix_update_gauge(static_cast<int>(int64_t{b} * 100 / bands +
                                             int64_t{c - info->output_first_line + 1} * 100 /
                                                 (int64_t{bands} * out_lines)));
            for (int32_t i = 0; i < cells; ++i)
                if (!scan_float(in, &line[i]))
                    return eof_message(info, c, b + 1, i + 1);
            // The whole line is read, and the pointer is then moved past the cells left of the
            // window. The output line counts from 0 at the first line of the window.
            if (k >= 0 && !line_written(info,
                                        ep_raster_1band_1line(&info->raster,
                                                              line + info->cells_skipped_before, k,
                                                              c - info->output_first_line),
                                        c))
                return false;
        }
        // Needed to reach the next band. It also runs after the last one, so a band sequential
        // file must contain its trailing lines too, which is why run_ascii counts all input lines
        // for this order.
        if (!skip_values(in, line_values * info->lines_skipped_after))
            return eof_message(info, info->output_last_line + 1, b + 1, 1);
    }
    return true;
}

namespace {

void print_contents(const import_info *info, AsciiOrder order) {
    using kestrum::text::format_text;
    const char *text = build_str("----IMPORT ASCII: file Table of Contents-----\n");
    text = build_str(format_text("Import Desc : %s\n", description(order)).c_str());
    text = build_str(format_text("File name   : %s\n", info->input_name).c_str());
    text = build_str("File format : Floating Point numbers separated by spaces or new-lines\n");
    text = build_str(format_text("# of lines  : %d (you specify)\n", info->input_lines).c_str());
    text = build_str(format_text("# of cells  : %d (you specify)\n", info->input_cells).c_str());
    text = build_str(format_text("# of bands  : %d (you specify)\n", info->input_bands).c_str());
    text = build_str("---------------------------------------------\n");
    ix_verbose_text("%s", text);
}

int run_ascii(import_info *info, int argc, char **argv) {
    const AsciiOrder order = ascii_order_of(argc > 0 ? argv[0] : nullptr);
    const InputFile input = open_classic_input(info, argc, argv);
    if (!input)
        return 1;
    FILE *in = input.get();
    info->input_bytes_per_cell = 4;
    info->output_cell_type = CellType_IEEE4ByteReal;
    info->title = strsave(description(order));
    if (import_setup(info) != 0)
        return 1;
    null_value_defaults_to_zero(info);
    // A request for the contents ends here, before the size check and before an output is created.
    if (info->toc_only) {
        print_contents(info, order);
        return 0;
    }
    // Every value of the window and before it is one number of at least one character and a
    // separator: a file too short for them cannot hold the raster.
    const int64_t lines_read =
        order == AsciiOrder::bsq ? info->input_lines : info->output_last_line;
    // Ten lines of 20 cells and 3 bands are 600 values and need at least 2 * 600 - 1 = 1199 bytes,
    // as the last value needs no separator. A negative size skips the comparison.
    const int64_t size = regular_file_size(in);
    if (!cells_fit(info->input_lines, info->input_cells, info->input_bands) ||
        (size >= 0 && size < 2 * lines_read * info->input_cells * info->input_bands - 1))
        return eof_message(info, info->output_first_line, 1, 1) ? 0 : 1;

    // Nothing is created until the size check has passed, so an input that is too short leaves no
    // output behind.
    if (allocate_ie_scanline(info) != 0 || import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    Outputs outputs;
    outputs.name(progname, info->output_header_name, info->output_data_name);
    bool ok = ascii_copy(in, order, info);
    if (info->verbose > 1)
        import_message(info, "\n");
    // The result of the copy is handed on with the output names, so a failed copy goes through the
    // same final step as a good one.
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_asciibip_main(int argc, char **argv) {
    return run_classic_program(run_ascii, argc, argv);
}

} // namespace kestrum::imp
