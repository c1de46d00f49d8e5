// imp_zycor: a Zycor (ASCII) grid exchange file into a dataset of 4-byte reals. The nodes are
// the centres of the dataset's cells; values equal to the file's null value stay as they are and
// the header's null value marks them.

#include "classic_run.h"
#include "import_common.h"
#include "zycor_reader.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cstring>

namespace kestrum::imp {

namespace {

// Needs the header already read into g. As each build_str result replaces the last and only the
// final one is printed, the text depends on build_str adding to what came before.
void print_contents(const import_info *info, const ZycorGrid &g) {
    using kestrum::text::format_text;
    const char *t = build_str("----IMPORT Zycor: file Table of Contents-----\n");
    t = build_str(format_text("File name   : %s\n", info->input_name).c_str());
    t = build_str("File format : Zycor (ASCII) Grid Exchange File format\n");
    t = build_str(format_text("# of lines  : %d\n", info->input_lines).c_str());
    t = build_str(format_text("# of cells  : %d\n", info->input_cells).c_str());
    t = build_str(format_text("# of bands  : %d\n", info->input_bands).c_str());
    t = build_str(format_text("Format group name : %s\n", g.group.c_str()).c_str());
    t = build_str(format_text("File Type   : %s\n", g.type.c_str()).c_str());
    t = build_str(format_text("Null Value  : %lf\n", g.null_value).c_str());
    t = build_str(format_text("Minimum X Value  : %lf\n", g.min_x).c_str());
    t = build_str(format_text("Maximum X Value  : %lf\n", g.max_x).c_str());
    t = build_str(format_text("Minimum Y Value  : %lf\n", g.min_y).c_str());
    t = build_str(format_text("Maximum Y Value  : %lf\n", g.max_y).c_str());
    t = build_str(format_text("Reach Distance from Cell Grid   : %lf\n", g.reach).c_str());
    t = build_str(format_text("Distance Beyond X Grid Boundary : %lf\n", g.beyond_x).c_str());
    t = build_str(format_text("Distance Beyond Y Grid Boundary : %lf\n", g.beyond_y).c_str());
    t = build_str(format_text("History Group:\n%s\n", g.history.c_str()).c_str());
    t = build_str("---------------------------------------------\n");
    ix_verbose_text("%s", t);
}

// The progress callback receives nothing but a column number, so the import record and the column
// count reach it through these two variables. run_zycor sets both before it calls
// read_zycor_values; the pointer is null until then and column_progress does not test it.
const import_info *g_progress_info = nullptr;
int32_t g_columns = 1;

// Called with columns counted from 1, before the values of that column are read. The product is
// formed in 64 bits so that a large column count cannot overflow it.
void column_progress(int32_t c) {
    if (g_progress_info->verbose)
        import_message(g_progress_info, "\r  reading column %d\n", c);
    if (g_progress_info->gui)
        ix_update_gauge(static_cast<int>(int64_t{c + 1} * 100 / g_columns));
}

int run_zycor(import_info *info, int argc, char **argv) {
    using kestrum::text::set_out;
    const InputFile input = open_classic_input(info, argc, argv);
    if (!input)
        return 1;
    FILE *in = input.get();
    ZycorGrid g;
    // The result is tested together with the sizes below, so a header cut short and one with
    // unusable numbers end in the same message.
    const bool read = read_zycor_header(in, &g);
    // The grid needs two nodes each way for its spacing, and a number and a separator for each
    // of its values in the file.
    const int64_t size = regular_file_size(in);
    // The order of the tests matters: cells_fit is asked before rows and columns are multiplied,
    // and two nodes each way keep the divisors of the cell size below from being zero. By the file
    // size test, 100 rows of 50 columns need at least 2 * 5000 - 1 = 9999 bytes, so a header that
    // promises far more than the file holds is refused before the grid is allocated. A negative
    // size skips that test.
    if (!read || g.rows < 2 || g.columns < 2 || !cells_fit(g.rows, g.columns) ||
        (size >= 0 && size < 2 * int64_t{g.rows} * g.columns - 1)) {
        import_message(info,
                       "\n%s: Premature end of file while trying to read header:\n  File might "
                       "not be a Zycor Grid Exchange file\n",
                       progname);
        return 1;
    }
    set_one_band_input(info, 4, CellType_IEEE4ByteReal, g.rows, g.columns);
    info->title = strsave("Zycor (ASCII) Grid Exchange File data");
    if (import_setup(info) != 0)
        return 1;
    null_value_defaults_to_zero(info);
    // Contents-only runs stop here with status 0, before the grid is allocated or an output is
    // created.
    if (info->toc_only) {
        print_contents(info, g);
        return 0;
    }
    GridImage grid;
    const float zero = 0;
    Outputs outputs;
    // The image holds the whole grid rather than the window, because the file runs column by
    // column while the output is written by lines. The zero fill is overwritten by every complete
    // read.
    if (!start_grid_import(info, &grid, g.rows, g.columns, 4, &zero, &outputs))
        return 1;
    g_progress_info = info;
    g_columns = g.columns;
    int32_t row = 0, column = 0;
    bool ok = read_zycor_values(in, g, &grid, &row, &column, column_progress);
    // On failure the reader has set row, counted from 0, and column, counted from 1.
    if (!ok)
        import_message(info, "\n%s: unexpected EOF while reading line,cell:%d,%d\n", progname, row,
                       column);
    // The window is cut out only now: the write starts after the skipped lines and cells and
    // covers output_lines lines.
    ok = ok && grid.write(&info->raster, info->lines_skipped_before, info->output_lines,
                          info->cells_skipped_before) == 0;

    DatasetHeader *h = info->output_header;
    CoordSpace &cs = h->coordspace;
    if (!cs.projection || strcmp(cs.projection, "RAW") == 0) {
        set_out(&cs.projection, "LOCAL");
        ix_verbose_text("WARNING: No projection specified. Setting to LOCAL\n");
    }
    if (!cs.datum || strcmp(cs.datum, "RAW") == 0) {
        set_out(&cs.datum, "WGS84");
        ix_verbose_text("WARNING: No datum specified. Setting to WGS84\n");
    }
    cs.coordinate_type = CoordSys_EN;
    if (!cs.units || !*cs.units)
        set_out(&cs.units, "natural");
    RasterInfo &r = h->rasterinfo;
    // The extremes are node positions, and a row of n nodes has n - 1 steps between them. With x
    // from 0 to 100 and 11 columns the cell is 10 wide, not 100 / 11.
    r.cellinfo.Xdimension = (g.max_x - g.min_x) / (g.columns - 1);
    r.cellinfo.Ydimension = (g.max_y - g.min_y) / (g.rows - 1);
    r.null_value_set = 1;
    // The file's own null value replaces the default of zero that was set before the grid was
    // read.
    r.NullCellValue = g.null_value;
    // The upper left corner of the lower left cell, in the window's cells.
    r.RegistrationCoord.x = g.min_x - r.cellinfo.Xdimension / 2;
    // Nodes are cell centres, so the corner lies half a cell to the west of min_x and half a cell
    // to the north of min_y. With both minimums 0 and cells of 10, the corner is at x -5 and y 5.
    r.RegistrationCoord.y = g.min_y + r.cellinfo.Ydimension / 2;
    r.RegistrationCellX = -info->cells_skipped_before;
    r.RegistrationCellY = g.rows - 1 - info->lines_skipped_before;
    // Without history lines the header's comments stay as the setup left them.
    if (!g.history.empty())
        set_out(&h->Comments, g.history);
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_zycor_main(int argc, char **argv) {
    return run_classic_program(run_zycor, argc, argv);
}

} // namespace kestrum::imp
