// imp_mapview: a GeoQuest MapView ASCII grid into one band of 4-byte reals. The file's rows run
// from the southern edge up; each is written at its place counted from the top, so the output's
// first line is the northern edge. Cell sizes and the registration stay in the grid's own units.

#include "mapview_records.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cstring>
#include <numbers>
#include <vector>

namespace kestrum::imp {

namespace {

using kestrum::text::format_text;
using kestrum::text::set_out;

// Codes other than 1 and 2 are taken as meters, in line with run_mapview, which sets FEET for code
// 1 alone.
const char *xy_units_text(int code) {
    switch (code) {
    case 1:
        return "values in feet";
    case 2:
        return "values in meters";
    default:
        return "undefined (meters assumed)";
    }
}

// Only the result of the last build_str call is printed, so the table depends on build_str
// gathering the pieces passed to it one after another.
void print_contents(const import_info *info, const MapviewHeader &h) {
    const char *t = build_str("----IMPORT MapView: file Table of Contents-----\n");
    t = build_str(format_text("File name    : %s\n", info->input_name).c_str());
    t = build_str("File format  : GeoQuest MapView ASCII format\n");
    t = build_str(format_text("# of lines   : %d \n", h.rows).c_str());
    t = build_str(format_text("# of cells   : %d \n", h.columns).c_str());
    t = build_str("# of bands   : 1 \n");
    t = build_str(
        format_text("Z  Units     : %d [%s]\n", h.z_units, mapview_z_units(h.z_units).text)
            .c_str());
    t = build_str(
        format_text("XY Units     : %d [%s]\n", h.xy_units, xy_units_text(h.xy_units)).c_str());
    t = build_str(format_text("X Cell width : %10lg\n", h.cell_width).c_str());
    t = build_str(format_text("Y Cell height: %10lg\n", h.cell_height).c_str());
    t = build_str(format_text("X Min        : %10lg\n", h.x_min).c_str());
    t = build_str(format_text("X Max        : %10lg\n", h.x_max).c_str());
    t = build_str(format_text("Y Min        : %10lg\n", h.y_min).c_str());
    t = build_str(format_text("Y Max        : %10lg\n", h.y_max).c_str());
    t = build_str(format_text("X Origin     : %10lg\n", h.x_origin).c_str());
    t = build_str(format_text("Y Origin     : %10lg\n", h.y_origin).c_str());
    t = build_str(format_text("Azimuth      : %10lg (deg)\n", h.azimuth).c_str());
    if (h.has_names) {
        t = build_str(format_text("Horizon Name : %s\n", h.horizon.c_str()).c_str());
        t = build_str(format_text("Title        : %s\n", h.title.c_str()).c_str());
    }
    t = build_str("---------------------------------------------\n");
    ix_verbose_text("%s", t);
}

// Reads the header first, since import_setup needs the grid size, then takes the values from the
// same open file in sequence. Lines are counted from the southern edge on input and from the
// northern edge on output.
int run_mapview(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, kGuiMessages | kSkipFiles))
        return 1;
    InputFile in(std::fopen(info->input_name, "re"));
    if (!in) {
        import_message(info, "%s: Could not open input file '%s'\n", progname, info->input_name);
        return 1;
    }
    MapviewHeader h;
    int bad = 0;
    if (!read_mapview_header(in.get(), &h, &bad)) {
        import_message(info, "%s: Unexpected EOF while reading header record\n", progname);
        return 1;
    }
    // Checked before the sizes are used for the row buffer and the dataset.
    if (h.rows < 1 || h.columns < 1 || !cells_fit(h.rows, h.columns)) {
        import_message(info, "%s: Bad grid size of %d rows and %d columns\n", progname, h.rows,
                       h.columns);
        return 1;
    }
    set_one_band_input(info, 4, CellType_IEEE4ByteReal, h.rows, h.columns);
    // A datum of RAW replaces the projection as well, whatever projection was asked for.
    if (KSS_strcasecmp(info->datum, "RAW") == 0) {
        set_out(&info->datum, "USINT24");
        set_out(&info->projection, "LOCAL");
    }
    if (import_setup(info) != 0)
        return 1;
    // Listing the contents ends here, before any dataset is created.
    if (info->toc_only) {
        print_contents(info, h);
        return 0;
    }
    Outputs outputs;
    if (import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    outputs.name(progname, info->output_header_name, info->output_data_name);
    // Continues at the file's current position, so it must come after the header has been read.
    MapviewValues values(in.get());
    const int32_t first = info->output_first_line, rows = info->output_lines;
    const int32_t first_cell = info->output_first_cell - 1;
    bool ok = true;
    float v = 0;
    if (first > 1) {
        if (info->verbose)
            ix_verbose_text("Skipping %d lines at start of import file\n", first - 1);
        for (int64_t k = 0; ok && k < int64_t{first - 1} * h.columns; ++k)
            if (!values.next(&v)) {
                import_message(info, "%s: EOF while seeking to first line to read.\n", progname);
                ok = false;
            }
    }
    std::vector<float> row(static_cast<size_t>(h.columns));
    for (int32_t k = 0; ok && k < rows; ++k) {
        if (info->verbose)
            ix_verbose_text("\rreading line %d\n", k);
        if (info->gui)
            ix_verbose_text("COMPLETE: %d\r", static_cast<int>(int64_t{k + 1} * 100 / rows));
        // The whole row is read even for a narrower window, or the next row would start at the
        // wrong value. The window's first cell is applied only when writing.
        for (int32_t c = 0; ok && c < h.columns; ++c)
            if (!values.next(&row[static_cast<size_t>(c)])) {
                import_message(info, "%s: Premature end of data at line %d, cell %d\n", progname, k,
                               c);
                ok = false;
            }
        if (ok &&
            ep_raster_1band_1line(&info->raster, row.data() + first_cell, 0, rows - 1 - k) != 0) {
            import_message(info, "%s: Unable to write line %d (%s)\n", progname, k,
                           KSS_error_text());
            ok = false;
        }
    }
    if (ok && info->verbose >= 2)
        ix_verbose_text("\n");
    // Reached after a failed copy too; ok carries the failure on to finish_classic_import.
    DatasetHeader *out = info->output_header;
    RasterInfo &r = out->rasterinfo;
    // A null value that is already set is kept.
    if (!r.null_value_set) {
        r.NullCellValue = -1e30;
        r.null_value_set = 1;
    }
    // Cell sizes and registration both in the grid's units.
    r.cellinfo.Xdimension = h.cell_width;
    r.cellinfo.Ydimension = h.cell_height;
    CoordSpace &cs = out->coordspace;
    cs.coordinate_type = CoordSys_EN;
    set_out(&cs.units, h.xy_units == 1 ? "FEET" : "METERS");
    // A rotation given by the user takes the place of the grid's azimuth. Both are in degrees and
    // are stored in radians.
    cs.rotation = (info->rotation_given ? info->rotation : h.azimuth) * std::numbers::pi / 180.0;
    // The centre of the window's bottom-left cell.
    r.RegistrationCoord.x = h.x_origin + first_cell * h.cell_width;
    // The window's offset is added to the origin. With a y origin of 1000, a cell height of 50 and
    // a first line of 3, this gives 1100.
    r.RegistrationCoord.y = h.y_origin + (first - 1) * h.cell_height;
    r.RegistrationCellX = 0.5;
    // The southern row is the last output line, so the registration sits at the centre of that
    // line: 9.5 for 10 rows.
    r.RegistrationCellY = rows - 0.5;
    const MapviewZUnits z = mapview_z_units(h.z_units);
    // An unknown Z code has no band name, and the band's labels are then left alone.
    if (z.band && r.bandids) {
        set_out(&r.bandids[0].Value, z.band);
        set_out(&r.bandids[0].Units, z.units);
    }
    return finish_classic_import(info, ok, outputs);
}

} // namespace

int imp_mapview_main(int argc, char **argv) {
    return run_classic_program(run_mapview, argc, argv);
}

} // namespace kestrum::imp
