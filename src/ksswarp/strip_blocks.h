#pragma once
// The traversal every engine shares: the output in strips of B lines (B = strip_lines), each
// strip in square blocks of B columns, line by line inside a block; the band cursors at the
// block's first column of each line, the progress after every line of a block, a stop when the
// tile cache could not read, and the strip written when all its blocks are done.

#include "warp_run.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ksswarp {

// begin_block(first line, end line, first column, end column) runs before a block's lines;
// line(output line, first column, end column, band cursors) fills the cells of one line of the
// block, cell c of band b at cursors[b] + (c - first column) x in_cell_bytes. Either returns 0
// or the engine's failure, which ends the traversal.
template <class BeginBlock, class Line>
int for_each_block(WarpRun &run, BeginBlock &&begin_block, Line &&line) {
    const int B = run.out.strip_lines;
    const double total = static_cast<double>(run.out_cells) * static_cast<double>(run.out_lines);
    const size_t cb = static_cast<size_t>(run.in_cell_bytes);
    std::vector<unsigned char *> cursors(static_cast<size_t>(run.in_bands));
    double progress = 0;
    for (int l0 = 0; l0 < run.out_lines; l0 += B) {
        const int l1 = std::min(l0 + B, run.out_lines);
        for (int c0 = 0; c0 < run.out_cells; c0 += B) {
            const int c1 = std::min(c0 + B, run.out_cells);
            if (int rc = begin_block(l0, l1, c0, c1))
                return rc;
            const double step = (c1 - c0) * 100.0 / total;
            for (int l = l0; l < l1; ++l) {
                const size_t at =
                    (static_cast<size_t>(l - l0) * static_cast<size_t>(run.out_cells) +
                     static_cast<size_t>(c0)) *
                    cb;
                for (size_t b = 0; b < cursors.size(); ++b)
                    cursors[b] = run.out.strip[b] + at;
                if (int rc = line(l, c0, c1, cursors.data()))
                    return rc;
                if (run.cache.failed)
                    return 1;
                progress += step;
                report_progress(run, static_cast<int>(progress));
            }
        }
        if (write_strip(run, l1 - l0) != 0)
            return 1;
    }
    return 0;
}

inline int no_block_set_up(int, int, int, int) {
    return 0;
}

} // namespace ksswarp
