#pragma once
// The gridding program's run: the first grid of a project gridded band by band into a native
// dataset. Everything but main, so that its tests and benchmark grid in their own process.
#include <cstdint>
#include <vector>

struct KSMProjectinfo;
struct KSMProjectgridinfo;
struct TinTriangle;

namespace ksm_grid {

// The output grid's cells: centres x0 + (i + 0.5) dx across and y0 + (j + 0.5) dy down (dy
// negative where lines run southwards).
struct GridGeometry {
    int cells = 0, lines = 0;
    double x0 = 0, y0 = 0, dx = 1, dy = -1;
};

// Fills `values` (cells x lines, line by line) with each triangle's plane at the centres of
// the cells inside it (edges included); other cells keep their value.
void rasterize_triangles(const TinTriangle *triangles, int32_t count, const GridGeometry &g,
                         std::vector<double> &values);

// Where the run reports: messages, and percentages (the final 100 or 99 is the caller's).
struct Reporter {
    virtual ~Reporter() = default;
    virtual void message(const char *text) = 0;
    virtual void percent(int value) = 0;
};

// Grids the project file's first grid and writes its dataset, replacing the header and the data
// file as one; 0, or 1 after a failure (the reason given to the reporter, with the system's own;
// an old dataset of the output's name stays as it was, and a new one leaves nothing). A kill
// request (end_replacements, end_replaced_files) puts the old files back too.
int run_project(const char *project_file, Reporter &reporter);

} // namespace ksm_grid
