// exp_geosoft: the keyword header of a Geosoft text grid, then each band row of each line as
// integers of eight characters, ten to a text line.

#include "exp_geosoft.h"

#include "export_file.h"
#include "export_framework.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <limits>
#include <string>

namespace kestrum::exp {
namespace {

const char *kTitle = "----EXPORT GEOSOFT: Input file Table of Contents-----\n";
const char *kRule = "---------------------------------------------\n";
// Also written under #DUMMY in the header, so the cells and the header must use the same value.
constexpr int kDummy = -32767;

std::string number(const char *format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The first point of the grid: the centre of the window's top-left cell, or 0 and 0 for a
// latitude and longitude dataset.
bool origin(const ExportState &st, double *x, double *y) {
    *x = *y = 0;
    // Only datasets with no coordinate type, raw ones and those in eastings and northings get a
    // converted origin; the others succeed with 0 and 0.
    const int type = st.header->coordspace.coordinate_type;
    if (type != CoordSys_None && type != CoordSys_RAW && type != CoordSys_EN)
        return true;
    Dscoord c{};
    // Cells are numbered from 1 but converted from the grid's edge, so cell 1 has its centre at
    // 0.5.
    if (cvt_cell_to_coord(st.header, st.first_cell - 0.5, st.first_line - 0.5, &c) != 0)
        return false;
    *x = c.x;
    *y = c.y;
    return true;
}

// Each keyword stands on a line of its own with its value on the next. #GRID has no value, because
// the cells follow it.
bool write_header(FILE *f, const ExportState &st, double x, double y) {
    const DatasetHeader *h = st.header;
    // A missing or empty description is replaced, so that the line after #TITLE is not blank.
    const char *title =
        h->Description && *h->Description ? h->Description : "Kestrum GeoSoft Export";
    const std::string items[][2] = {
        {"#TITLE", title},
        {"#POINTS", std::to_string(st.cells)},
        {"#ROWS", std::to_string(st.lines)},
        {"#PTSEPARATION", number("%f", h->rasterinfo.cellinfo.Xdimension)},
        {"#RWSEPARATION", number("%f", h->rasterinfo.cellinfo.Ydimension)},
        {"#XORIGIN", number("%f", x)},
        {"#YORIGIN", number("%f", y)},
        {"#SENSE", "-2"},
        {"#DUMMY", std::to_string(kDummy)},
    };
    for (const auto &item : items)
        if (std::fprintf(f, "%s\n%s\n", item[0].c_str(), item[1].c_str()) < 0)
            return false;
    return std::fprintf(f, "%s\n", "#GRID") >= 0;
}

// A value as the grid holds it: null cells as the dummy, others truncated toward zero into the
// range of a 32-bit integer.
int grid_value(double v, bool has_null, double null) {
    if (has_null && v == null)
        return kDummy;
    // NaN never equals anything, itself included, so the null test above cannot catch it. It has
    // to be caught before the cast, which is undefined for NaN.
    if (std::isnan(v))
        return kDummy;
    const double t = std::trunc(v);
    // The limits are applied before the cast, which is undefined for a value outside int: 3e9
    // becomes 2147483647, while -2.7 is simply truncated to -2.
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// export_each_band supplies the cells; the first callback reports a failed read and the second
// writes one band row, returning false to report a failed write.
bool write_grid(FILE *f, ExportState &st) {
    const RasterInfo &r = st.header->rasterinfo;
    const bool written = export_each_band(
        st, "\rreading line %d", 0,
        [&st] {
            ix_error_text("%s Error: Unable to read dataset: %s\n", st.command.c_str(),
                          KSS_error_text());
        },
        [&](int line, int b, const unsigned char *cells) {
            for (int i = 0; i < st.cells; ++i) {
                const int v = grid_value(export_cell_value(cells, i, st.cell_type),
                                         r.null_value_set != 0, r.NullCellValue);
                // A text line ends after ten values and at the end of each band row, so 23 cells
                // take lines of 10, 10 and 3, and 20 cells take two lines with no empty one after
                // them.
                const bool end = (i + 1) % 10 == 0 || i + 1 == st.cells;
                if (std::fprintf(f, "%8d", v) < 0 || (end && std::fputc('\n', f) == EOF)) {
                    ix_error_text("\n%s: unexpected EOF while writing line,band,cell:%d,%d,%d\n",
                                  st.command.c_str(), line, b, i);
                    return false;
                }
            }
            return true;
        });
    if (!written)
        return false;
    ix_update_gauge(100);
    if (st.verbose >= 1)
        ix_verbose_text("\n");
    return true;
}

} // namespace

// Returns 0 on success and 1 after a message, unless export_start has already settled the status.
int exp_geosoft_main(int argc, char **argv) {
    ExportState st;
    int rc = export_start(st, argc, argv, kTitle, kRule);
    // A status of 0 or more ends the run here; a negative one means that the export goes on.
    if (rc >= 0)
        return rc;
    double x, y;
    // Worked out before the output is created, so a failed conversion ends the run before
    // export_create is reached.
    if (!origin(st, &x, &y)) {
        ix_error_text("%s Error: Unable to read dataset: %s\n", st.command.c_str(),
                      KSS_error_text());
        return 1;
    }
    ExportFile out;
    if (!export_create(st, out))
        return 1;
    if (!write_header(out.stream(), st, x, y)) {
        ix_error_text("%s, Error writing output file\n", st.command.c_str());
        return 1;
    }
    if (!write_grid(out.stream(), st))
        return 1;
    // Written text may still be in the stream's buffer, so a write error such as a full disk may
    // show only here.
    if (!out.close()) {
        ix_error_text("%s, Error writing output file\n", st.command.c_str());
        return 1;
    }
    export_close_input(st);
    return 0;
}

} // namespace kestrum::exp
