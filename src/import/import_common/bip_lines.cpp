// The band-interleaved-by-pixel line loop.

#include "bip_lines.h"

#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"

#include <vector>

namespace kestrum::imp {

int64_t bip_bytes_needed(const BipLayout &l) {
    const int64_t pixel = int64_t{l.bands} * l.cell_bytes;
    return l.header_skip + int64_t{l.last_line} * l.cells * pixel + (l.last_cell + 1) * pixel;
}

// The input is read strictly forward, after one skip to the window's first cell. The window must
// lie inside the raster, since its bounds are not tested here.
bool bip_copy(ksm_generic_file *in, const BipLayout &l, RasterHandle *out, const char *program) {
    const int64_t pixel = int64_t{l.bands} * l.cell_bytes;
    const int64_t line_bytes = pixel * l.cells;
    const int64_t window_cells = l.last_cell - l.first_cell + 1;
    const bool verbose = ix_selected_verbose() != 0;
    const bool gui = ix_selected_gui() != 0;
    if (verbose) {
        ix_verbose_text("Input data format is %s\n",
                        l.sixteen_bit ? "Binary 16 BIT BIP (Band Interleave by Pixel)"
                                      : "Binary BIP (Band Interleave by Pixel)");
        ix_verbose_text("Allocating line buffers\n");
    }
    std::vector<unsigned char> line(static_cast<size_t>(line_bytes + 1));
    const int64_t band_bytes = window_cells * l.cell_bytes;
    // One block holds an output line for each selected band, and the bands array points into it.
    // The block must not be resized afterwards, or those pointers would dangle.
    std::vector<unsigned char> lines(static_cast<size_t>(band_bytes * l.out_bands + 1));
    std::vector<void *> bands(static_cast<size_t>(l.out_bands));
    for (int32_t j = 0; j < l.out_bands; ++j)
        bands[static_cast<size_t>(j)] = lines.data() + j * band_bytes;
    if (verbose)
        ix_verbose_text("Allocation of line buffers complete\n\nWriting file...\n");

    // From the window's first cell on, each read of one line's length ends at the same cell of
    // the next line; the last line's read stops at the window's last cell.
    const int64_t start = l.header_skip + int64_t{l.first_line} * line_bytes + l.first_cell * pixel;
    // The line buffer is lent to the skip as working space, as it holds nothing yet. Any result
    // other than the full distance means the input ended or failed before the window.
    if (skip_bytes(in, start, line.data(), line_bytes) != start) {
        if (l.sixteen_bit)
            ix_error_text("\n%s: Error reading line # %d\n", program, l.first_line);
        else
            ix_verbose_text("ERROR : ksm_generic_lseek failed {%s}\n", KSS_error_text());
        return false;
    }
    const int32_t count = l.last_line - l.first_line + 1;
    for (int32_t i = l.first_line; i <= l.last_line; ++i) {
        // With 100 cells and a window of cells 20 to 59, a read takes cells 20 to 99 of this line
        // and 0 to 19 of the next, so no seek is needed between lines. The last read takes just 40
        // cells, which agrees with the end that bip_bytes_needed computes.
        const int64_t want = i < l.last_line ? line_bytes : window_cells * pixel;
        if (read_fully(in, line.data(), want) != want) {
            if (l.sixteen_bit)
                ix_error_text("\n%s: Error reading line # %d\n", program, i);
            else
                ix_verbose_text("KSS Error: %s\n", KSS_error_text());
            return false;
        }
        if (verbose && !gui)
            ix_verbose_text(l.sixteen_bit ? "16bit line #%d\r" : "8bit line #%d\r", i + 1);
        for (int32_t j = 0; j < l.out_bands; ++j) {
            // Without a selection, output band j is simply input band j. With one, the indexes are
            // zero-based and may reorder bands.
            int32_t c = l.band_indexes ? l.band_indexes[j] : j;
            // The window's cells lie at the front of the buffer, so window_cells limits the copy
            // and the part that belongs to the next line is ignored.
            gather_bip_band(static_cast<unsigned char *>(bands[static_cast<size_t>(j)]),
                            line.data(), window_cells, l.bands, c, l.cell_bytes);
        }
        if (gui)
            ix_update_gauge(static_cast<int>(int64_t{i - l.first_line + 1} * 100 / count));
        // One call appends one line of all the bands, so the lines have to be handed over in
        // order.
        if (ep_raster(out, bands.data(), 1) != 0) {
            ix_error_text("%s: Error Writing scanline # %d\n%s\n", program, i, KSS_error_text());
            return false;
        }
    }
    return true;
}

} // namespace kestrum::imp
