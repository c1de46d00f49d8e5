// exp_erdasimg: the window's lines gathered into one row of blocks at a time, each row written
// when its last line is in, then the entry tree and the dictionary.

#include "exp_erdasimg.h"

#include "export_file.h"
#include "export_framework.h"
#include "hfa_projection.h"
#include "hfa_writer.h"

#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace kestrum::exp {
namespace {

const char *kTitle = "----EXPORT IMAGINE: Input file Table of Contents----\n";
const char *kRule = "----------------------------------------------------\n";

// Returns false so that a caller can report and fail in one statement.
bool write_error() {
    ix_error_text("%s error\n", "write");
    return false;
}

// Cuts the window's lines into blocks. The buffer holds one row of blocks for every band: all of
// band 0's blocks from left to right, then band 1's, and so on, each block line by line.
bool write_blocks(ExportFile &out, ExportState &st, const HfaLayout &l) {
    const size_t block = size_t(l.bytes_per_block);
    const size_t band_row = block * size_t(l.blocks_across);
    std::vector<unsigned char> row(band_row * size_t(l.bands));
    const size_t line_bytes = size_t(l.block_width) * size_t(l.cell_bytes);
    int rows_written = 0;
    for (int a = 0; a < l.lines; ++a) {
        if (st.verbose >= 1)
            ix_verbose_text("\rreading line %d", a);
        if (export_read_line(st, a) != 0) {
            ix_error_text("Error reading scan line %s\n", std::to_string(a).c_str());
            return false;
        }
        const size_t in_block = size_t(a % int(l.block_height)) * line_bytes;
        for (int b = 0; b < l.bands; ++b) {
            if (st.verbose >= 2)
                ix_verbose_text(", band %d", b);
            const unsigned char *cells = st.buffers[size_t(b)].data();
            for (int x = 0; x < l.blocks_across; ++x) {
                const int64_t first = int64_t(x) * l.block_width;
                // The last block may reach past the window: 100 cells in blocks 64 wide give
                // counts of 64 and 36. The rest of the block keeps the buffer's zeros.
                const int64_t count = std::min<int64_t>(l.block_width, l.cells - first);
                if (count > 0)
                    std::memcpy(row.data() + size_t(b) * band_row + size_t(x) * block + in_block,
                                cells + first * l.cell_bytes, size_t(count) * l.cell_bytes);
            }
        }
        // A row goes out when its last line is in, or at the window's last line even if the row is
        // only partly filled.
        if ((a + 1) % int(l.block_height) == 0 || a + 1 == l.lines) {
            if (!out.write(row.data(), row.size()))
                return write_error();
            // Without this, a partly filled last row would repeat lines of the row before it below
            // the window's end.
            std::fill(row.begin(), row.end(), 0);
            ++rows_written;
        }
    }
    // Rows of the layout that no line reached are written as zeros, so the file holds blocks_down
    // rows.
    for (; rows_written < l.blocks_down; ++rows_written)
        if (!out.write(row.data(), row.size()))
            return write_error();
    if (st.verbose >= 1)
        ix_verbose_text("\n");
    return true;
}

} // namespace

int exp_erdasimg_main(int argc, char **argv) {
    ExportState st;
    int rc = export_start(st, argc, argv, kTitle, kRule);
    if (rc >= 0)
        return rc;
    HfaLayout layout;
    if (!hfa_layout(st.cell_type, st.cells, st.lines, st.bands, &layout)) {
        ix_error_text("Input file has unknown cell type of %s\n",
                      std::to_string(st.cell_type).c_str());
        return 1;
    }
    HfaMapInfo map;
    // hfa_projection has already given its message when it fails.
    if (hfa_projection(st.header, st.first_line, st.last_line, st.first_cell, st.last_cell, &map) !=
        0)
        return 1;
    const int32_t sense_date = static_cast<int32_t>(st.header->SenseDate);
    uint32_t dictionary = 0;
    // The end of the file is built first because it sets the dictionary position that
    // hfa_file_start needs. This works before any block is written since the layout alone fixes
    // the positions.
    const std::string end = hfa_file_end(layout, map, sense_date, &dictionary);
    // Every position in the file is a 32-bit number.
    if (layout.entries_start + end.size() > std::numeric_limits<uint32_t>::max()) {
        ix_error_text("%s: The export is too large for an IMAGINE file\n", progname);
        return 1;
    }
    const std::string start = hfa_file_start(layout, dictionary);
    ExportFile out;
    // Reached only once the cell type, projection and size have been accepted.
    if (!export_create(st, out))
        return 1;
    // A developer's line: the progress text a person reads shows it only with debug on.
    if (st.debug > 0)
        ix_verbose_text(
            "Malloced [%d] tile data :: nTilesX[%d] ie.e_num_bands[%d] sizeof(void *)[%d]\n",
            layout.bands * layout.blocks_across * 4, layout.blocks_across, layout.bands, 4);
    // The comma gives the message first and then returns 1 as the exit status.
    if (!out.write(start.data(), start.size()))
        return write_error(), 1;
    if (!write_blocks(out, st, layout))
        return 1;
    // Closing counts as part of the write, so its failure also ends with status 1.
    if (!out.write(end.data(), end.size()) || !out.close())
        return write_error(), 1;
    export_close_input(st);
    return 0;
}

} // namespace kestrum::exp
