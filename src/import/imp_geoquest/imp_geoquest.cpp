// GeoQuest ASCII grids. The minimum x and y register the dataset's first cell; values of
// -1.0E30 are null.

#include "imp_geoquest.h"

#include "classic_run.h"
#include "import_common.h"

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

// Spelled as the double that the 4-byte real widens to, so a null cell read as a float still
// compares equal to it.
constexpr double kGeoquestNull = -1.0000000150474662e+30; // -1.0E30 as a 4-byte real

// The buffer must hold at least 101 bytes, the size passed on here.
bool header_line(FILE *in, char *line) {
    return read_text_line(in, line, 101);
}

} // namespace

bool read_geoquest_header(FILE *in, GeoquestGrid *g) {
    char line[101], word[101];
    int first = 0, second = 0;
    // All five items must convert, though the word and the two numbers after it are then dropped.
    // The width 100 leaves room in the array for the terminator.
    if (!header_line(in, line) ||
        std::sscanf(line, "%100s %d %d %d %d ", word, &first, &second, &g->cells, &g->lines) != 5)
        return false;
    if (!header_line(in, line) ||
        std::sscanf(line, "%f%f%f%f", &g->min_x, &g->max_x, &g->min_y, &g->max_y) != 4)
        return false;
    if (!header_line(in, line))
        return false;
    // Cuts at the first CR or LF; without either, the zero lands on the existing terminator.
    line[std::strcspn(line, "\r\n")] = 0;
    g->description = line;
    return true;
}

// The image must already have g.lines lines of at least g.cells 4-byte cells, because the values
// are stored straight into its memory.
bool read_geoquest_values(FILE *in, const GeoquestGrid &g, GridImage *image, int32_t *line,
                          int32_t *missing, void (*progress)(int32_t)) {
    for (int32_t a = 1; a <= g.lines; ++a) {
        // Called before the line is read, with the line number from 1; a null pointer turns
        // reporting off.
        if (progress)
            progress(a);
        float *out = reinterpret_cast<float *>(image->line(g.lines - a));
        for (int32_t c = 0; c < g.cells; ++c) {
            if (!scan_float(in, out + c)) {
                *line = a;
                *missing = g.cells - c;
                return false;
            }
        }
    }
    return true;
}

namespace {

// The progress callback receives only a line number, so the rest of what it needs is kept here.
const import_info *g_progress_info = nullptr;
int32_t g_lines = 1;

void line_progress(int32_t a) {
    if (g_progress_info->verbose)
        import_message(g_progress_info, "\rreading line %d\n", a);
    // Widened before the multiplication by 100, which could overflow 32 bits for a large line
    // count.
    if (g_progress_info->gui)
        ix_update_gauge(static_cast<int>(int64_t{a + 1} * 100 / g_lines));
}

// Takes the sizes from info, so run_geoquest must have filled them in first.
void print_contents(const import_info *info, const GeoquestGrid &g) {
    using kestrum::text::format_text;
    const char *t = build_str("----IMPORT GEOQUEST: file Table of Contents-----\n");
    t = build_str(format_text("File name   : %s\n", info->input_name).c_str());
    t = build_str("File format : Floating Point numbers separated by spaces or new-lines\n");
    t = build_str(format_text("# of lines  : %d\n", info->input_lines).c_str());
    t = build_str(format_text("# of cells  : %d\n", info->input_cells).c_str());
    t = build_str(format_text("#Easting    : %f\n", static_cast<double>(g.min_x)).c_str());
    t = build_str(format_text("#Northing   : %f\n", static_cast<double>(g.min_y)).c_str());
    t = build_str(format_text("Cell size(x): %f\n", info->cell_size_x).c_str());
    t = build_str(format_text("Cell size(y): %f\n", info->cell_size_y).c_str());
    t = build_str("---------------------------------------------\n");
    ix_verbose_text("%s", t);
}

// Checks the header against the file size, describes the grid in info, then either prints the
// contents or reads the whole grid into memory and writes it. Returns 1 on the early failures;
// after reading, finish_classic_import decides the result.
int run_geoquest(import_info *info, int argc, char **argv) {
    const InputFile input = open_classic_input(info, argc, argv);
    if (!input)
        return 1;
    FILE *in = input.get();
    GeoquestGrid g;
    // The result is tested further down, together with the size check, so that both failures share
    // one message.
    const bool read = read_geoquest_header(in, &g);
    // A number and a separator for each value, after the header.
    const int64_t size = regular_file_size(in);
    const long at = std::ftell(in);
    // The order matters: the counts are known to be positive before cells_fit and the product use
    // them. The last value needs no separator, so 2 lines of 3 cells need at least 11 bytes. A
    // negative size skips the length check.
    if (!read || g.lines < 1 || g.cells < 1 || !cells_fit(g.lines, g.cells) ||
        (size >= 0 && size - at < 2 * int64_t{g.lines} * g.cells - 1)) {
        import_message(info, "\n%s: unexpected EOF while reading line,band,cell:%d, %d\n", progname,
                       0, read && g.lines > 0 && g.cells > 0 ? g.cells : 0);
        return 1;
    }
    // The counts were checked above, so neither division is by zero. An x range of 0 to 100 over
    // 50 cells gives 2.
    const float cell_x = (g.max_x - g.min_x) / static_cast<float>(g.cells);
    const float cell_y = (g.max_y - g.min_y) / static_cast<float>(g.lines);
    if (info->debug) {
        ix_verbose_text("Cells: %d\tLines: %d\n", g.cells, g.lines);
        ix_verbose_text("maxX: %f\nmaxY; %f\nminX: %f\nminY: %f\n", static_cast<double>(g.max_x),
                        static_cast<double>(g.max_y), static_cast<double>(g.min_x),
                        static_cast<double>(g.min_y));
        ix_verbose_text("Description: %s\n", g.description.c_str());
        ix_verbose_text("X_cellsize: %7.2f\t\tY_cellsize: %7.2f\n", static_cast<double>(cell_x),
                        static_cast<double>(cell_y));
    }
    // import_setup is given the grid's shape through info, so these fields are set before the
    // call.
    info->input_cells = g.cells;
    info->input_lines = g.lines;
    info->input_first_cell = 1;
    info->input_bytes_per_cell = 4;
    info->output_cell_type = CellType_IEEE4ByteReal;
    info->input_bands = 1;
    info->registration_eastings = g.min_x;
    info->registration_northings = g.min_y;
    info->cell_size_x = cell_x;
    info->cell_size_y = cell_y;
    if (import_setup(info) != 0)
        return 1;
    // The input header is touched only once import_setup has succeeded.
    info->input_header->rasterinfo.NullCellValue = kGeoquestNull;
    info->input_header->rasterinfo.null_value_set = 1;
    // Leaves before the grid is set up or any value is read.
    if (info->toc_only) {
        print_contents(info, g);
        return 0;
    }
    GridImage grid;
    // Passed by address with a cell width of 4, matching the floats that read_geoquest_values
    // stores.
    const float fill = static_cast<float>(kGeoquestNull);
    Outputs outputs;
    if (!start_grid_import(info, &grid, g.lines, g.cells, 4, &fill, &outputs))
        return 1;
    if (info->verbose)
        import_message(info, "#Cells: %d\t#Lines: %d\n", g.cells, g.lines);
    // Both must be set before reading starts, because line_progress uses the pointer without a
    // check and divides by the count.
    g_progress_info = info;
    g_lines = g.lines;
    int32_t line = 0, missing = 0;
    bool ok = read_geoquest_values(in, g, &grid, &line, &missing, line_progress);
    if (!ok)
        import_message(info, "\n%s: unexpected EOF while reading line,band,cell:%d, %d\n", progname,
                       line, missing);
    // A failed read skips the write, but finish_classic_import below is still called and learns of
    // it through ok.
    ok = ok && grid.write(&info->raster, info->lines_skipped_before, info->output_lines,
                          info->cells_skipped_before) == 0;
    // The output header gets the same null value as the input header, so the null cells copied to
    // the output keep their meaning.
    RasterInfo &r = info->output_header->rasterinfo;
    r.null_value_set = 1;
    r.NullCellValue = kGeoquestNull;
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_geoquest_main(int argc, char **argv) {
    return run_classic_program(run_geoquest, argc, argv);
}

} // namespace kestrum::imp
