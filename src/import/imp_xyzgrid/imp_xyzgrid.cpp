// XYZ regular grids. Each triple's z lands in the cell centred on its x and y; cells that no
// triple reaches keep the null value (zero when there is none).

#include "imp_xyzgrid.h"

#include "classic_run.h"
#include "import_common.h"
#include "xyz_lines.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstring>

namespace kestrum::imp {

namespace {

// Only the pointer from the last build_str call is printed, so the table relies on build_str
// adding each piece to the text of the calls before it. The first call must therefore stay first
// and the verbose print last.
void print_contents(const import_info *info, bool helava) {
    using kestrum::text::format_text;
    const char *t = build_str(helava ? "----IMPORT Helava ASCII XYZ Grid: file Table of "
                                       "Contents-----\n"
                                     : "----IMPORT ASCII XYZ Grid: file Table of Contents-----\n");
    t = build_str(format_text("File name   : %s\n", info->input_name).c_str());
    t = build_str("File format : ASCII XYZ Grid File format\n");
    t = build_str(format_text("# of lines  : %d\n", info->input_lines).c_str());
    t = build_str(format_text("# of cells  : %d\n", info->input_cells).c_str());
    t = build_str(format_text("# of bands  : %d\n", info->input_bands).c_str());
    t = build_str("---------------------------------------------\n");
    ix_verbose_text("%s", t);
}

void gui_progress(int percent) {
    ix_update_gauge(percent);
}

// Needs g.bad_line to have been set by the step that failed, either the search for the extent or
// place_xyz, so it is called only after one of them stopped.
void bad_line(const import_info *info, const XyzGrid &g) {
    import_message(info, "%s: Line %lld of '%s' is not an x y z triple\n", progname,
                   static_cast<long long>(g.bad_line), info->input_name);
}

// A datum or projection counts as unset when it is null, empty or exactly "RAW". The comparison is
// case-sensitive, so "raw" is kept as a given value.
bool absent_or_raw(const char *text) {
    return !text || !*text || std::strcmp(text, "RAW") == 0;
}

// The extent from the triples or the header lines; false after the message.
bool find_grid(import_info *info, FILE *in, bool helava, XyzGrid *g) {
    // A Helava header supplies the size, origin and spacing directly. The plain format has no
    // header, so its whole file is read once here for the extent, before place_xyz goes over the
    // triples.
    if (helava) {
        bool spacing_missing = false;
        const XyzStatus s = read_helava_header(in, g, &spacing_missing);
        // A grid that is too large shares the message of a missing size.
        if (s == XyzStatus::no_size || s == XyzStatus::too_large) {
            import_message(info, "%s: Could not find line/cell information in header: '%s'\n",
                           progname, info->input_name);
            return false;
        }
        // Missing spacing is only a warning and the import goes on. It is tested before the
        // origin, so a header that lacks both gets both messages.
        if (spacing_missing)
            import_message(info,
                           "%s: Warning could not find cell size information in header: '%s'\n",
                           progname, info->input_name);
        if (s == XyzStatus::no_origin) {
            import_message(info, "%s: Could not find origin information in header: '%s'\n",
                           progname, info->input_name);
            return false;
        }
        return true;
    }
    ix_verbose_text("Reading entire input file to get extents and increment\n\tinformation. This "
                    "may take some time...\n");
    switch (find_xyz_extent(in, g)) {
    case XyzStatus::ok:
        return true;
    case XyzStatus::x_step:
        import_message(info, "Error: This is not a regularly gridded file:\n    X cell size must "
                             "be constant\n");
        return false;
    case XyzStatus::y_step:
        import_message(info, "Error: This is not a regularly gridded file:\n    Y cell size must "
                             "be constant\n");
        return false;
    case XyzStatus::bad_line:
        bad_line(info, *g);
        return false;
    case XyzStatus::too_large:
        import_message(info,
                       "Error: This is not a regularly gridded file:\n    it would have "
                       "more than %lld cells\n",
                       static_cast<long long>(kMaxCells));
        return false;
    // Any status without a case of its own ends here with the zero cell size message, so a new
    // XyzStatus value that means something else needs its own case above.
    default:
        import_message(info, "Error: This is not a regularly gridded file:\n\tX or Y cell size is "
                             "zero.\n");
        return false;
    }
}

// The extent has to be known first, because the size goes into info before import_setup runs. The
// output is created only after the table of contents has had its chance to return, so a
// contents-only run writes no dataset.
int run_xyz(import_info *info, int argc, char **argv, bool helava) {
    using kestrum::text::set_out;
    const InputFile input = open_classic_input(info, argc, argv);
    if (!input)
        return 1;
    FILE *in = input.get();
    XyzGrid g;
    if (!find_grid(info, in, helava, &g))
        return 1;
    set_one_band_input(info, 4, CellType_IEEE4ByteReal, g.lines, g.cells);
    // The search covers all of argv[0], directories included, and argv[0] may be null when the
    // program is started with no arguments at all.
    const bool charisma = !helava && argv[0] && std::strstr(argv[0], "charisma");
    info->title = strsave(helava     ? "Helava ASCII XYZ Regular Grid File data"
                          : charisma ? "Charisma ASCII XYZ Regular Grid File data"
                                     : "ASCII XYZ Regular Grid File data");
    if (import_setup(info) != 0)
        return 1;
    // Must come before the fill value is taken from the input header below, which would otherwise
    // be read without a default.
    null_value_defaults_to_zero(info);
    if (info->toc_only) {
        print_contents(info, helava);
        return 0;
    }
    // The null value is narrowed to a 4-byte real once, and this same narrowed value fills the
    // grid and later goes into the output header. A null of 0.1 becomes about 0.100000001 in both
    // places, so cells that no triple reached still compare equal to the header's null value.
    const float fill = to_float(info->input_header->rasterinfo.NullCellValue);
    GridImage grid;
    Outputs outputs;
    // The image has the size of the output window, not of the whole input. That is why place_xyz
    // is given the skipped lines and cells, to shift each triple's position into the window.
    if (!start_grid_import(info, &grid, info->output_lines, info->output_cells, 4, &fill, &outputs))
        return 1;
    if (!helava)
        ix_verbose_text("Importing data...\n");
    XyzRegistration reg;
    // A null progress pointer turns the gauge off when there is no graphical interface.
    bool ok = place_xyz(in, &g, helava, info->lines_skipped_before, info->cells_skipped_before,
                        &grid, &reg, info->gui ? gui_progress : nullptr);
    if (!ok)
        bad_line(info, g);
    // The image is written only when every triple could be placed. After a failure the code still
    // runs on through the header fields, which does no harm because finish_classic_import writes
    // the header only when ok is true.
    ok = ok && grid.write(&info->raster) == 0;

    DatasetHeader *h = info->output_header;
    CoordSpace &cs = h->coordspace;
    RasterInfo &r = h->rasterinfo;
    r.cellinfo.Xdimension = g.dx;
    r.cellinfo.Ydimension = g.dy;
    r.null_value_set = 1;
    r.NullCellValue = fill;
    // When place_xyz reports no registration point, the registration fields keep what the setup
    // gave them.
    if (reg.found) {
        r.RegistrationCoord.x = reg.x;
        r.RegistrationCoord.y = reg.y;
        r.RegistrationCellX = reg.cell + 0.5;
        r.RegistrationCellY = reg.line + 0.5;
    }
    // Spacing in radians means geographic coordinates, so the projection is replaced whatever it
    // was, while a datum that was given is kept. The cell size is turned into degrees: 0.001
    // radian becomes about 0.0573 degree. This overwrites the dimensions set above.
    if (helava && g.radians) {
        if (absent_or_raw(cs.datum))
            set_out(&cs.datum, "WGS84");
        set_out(&cs.projection, "GEODETIC");
        cs.coordinate_type = CoordSys_LL;
        r.cellinfo.Xdimension = g.dx * 180 / M_PI;
        r.cellinfo.Ydimension = g.dy * 180 / M_PI;
    } else {
        // Here a datum and a projection that were given are both kept, and only absent or "RAW"
        // ones get the defaults.
        if (absent_or_raw(cs.datum))
            set_out(&cs.datum, "USINT24");
        if (absent_or_raw(cs.projection))
            set_out(&cs.projection, "LOCAL");
        cs.coordinate_type = CoordSys_EN;
    }
    // Helava output takes "natural" units even when others were given; the plain format only fills
    // in missing ones.
    if (helava || !cs.units || !*cs.units)
        set_out(&cs.units, "natural");
    return finish_classic_import(info, ok, outputs);
}

// run_classic_program takes a plain function pointer with no room for the helava flag, so each
// program has its own small adapter with the flag fixed.
int run_xyzgrid(import_info *info, int argc, char **argv) {
    return run_xyz(info, argc, argv, false);
}

int run_helava(import_info *info, int argc, char **argv) {
    return run_xyz(info, argc, argv, true);
}

} // namespace

int imp_xyzgrid_main(int argc, char **argv, bool helava) {
    return run_classic_program(helava ? run_helava : run_xyzgrid, argc, argv);
}

} // namespace kestrum::imp
