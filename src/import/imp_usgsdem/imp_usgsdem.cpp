// imp_usgsdem: a USGS DEM into a dataset of signed 16-bit elevations, on UTM or geographic
// coordinates of the datum the A record names (NAD27 for UTM and WGS84 for geographic ones when
// it names none). The posts are the centres of the dataset's cells; void elevations and cells
// that no profile reaches are null.

#include "classic_run.h"
#include "dem_reader.h"
#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <numbers>

namespace kestrum::imp {

namespace {

enum Units { kRadians = 0, kFeet = 1, kMetres = 2, kArcSeconds = 3 };

double to_degrees(double value, int units) {
    switch (units) {
    case kRadians:
        return value * 180 / std::numbers::pi;
    case kFeet:
        value *= 0.3048;
        [[fallthrough]];
    case kMetres:
        if (value < -15 || value > 15)
            ix_verbose_text("possible accuracy loss converting to %s\n", "degrees");
        return value * 360 / 40030139.78;
    case kArcSeconds:
        return value / 3600;
    default:
        ix_verbose_text("unknown units code of %d\n", units);
        return 0;
    }
}

double to_metres(double value, int units) {
    switch (units) {
    case kRadians:
        ix_verbose_text("possible accuracy loss converting to %s\n", "meters");
        return value * 6.371e6;
    case kFeet:
        return value * 30.48 / 100;
    case kMetres:
        return value;
    case kArcSeconds:
        ix_verbose_text("possible accuracy loss converting to %s\n", "meters");
        return value / 3600 * std::numbers::pi / 180 * 6.371e6;
    default:
        ix_verbose_text("unknown units code of %d\n", units);
        return 0;
    }
}

struct Sink : DemProfileSink {
    const import_info *info;
    explicit Sink(const import_info *i) : info(i) { debug = i->debug; }
    void message(const char *text) override { import_message(info, "%s", text); }
    void progress(int percent) override {
        if (info->gui)
            ix_update_gauge(percent);
    }
};

void print_contents(const import_info *info, const DemHeader &h, double cell_x, double cell_y) {
    ix_verbose_text("Table of contents for %s:\n", info->input_name);
    if (!h.description.empty())
        ix_verbose_text("description = \"%s\"\n", h.description.c_str());
    ix_verbose_text("rows = %s\n", std::to_string(info->input_lines).c_str());
    ix_verbose_text("columns = %s\n", std::to_string(info->input_cells).c_str());
    ix_verbose_text("bands = %s:\n", std::to_string(info->input_bands).c_str());
    ix_verbose_text("datum = \"%s\"\n", info->datum);
    ix_verbose_text("projection = \"%s\"\n", info->projection);
    if (cell_x > 0)
        ix_verbose_text("cell size x = %g\n", cell_x);
    if (cell_y > 0)
        ix_verbose_text("cell size y = %g\n", cell_y);
}

int run_dem(import_info *info, int argc, char **argv) {
    using kestrum::text::set_out;
    if (!start_classic_import(info, argc, argv, DataType_Raster, 0))
        return 1;
    FILE *in = fopen(info->input_name, "re");
    if (!in) {
        import_message(info, "couldn't open '%s'\n", info->input_name);
        return 1;
    }
    struct Closer {
        FILE *f;
        ~Closer() { fclose(f); }
    } closer{in};
    DemStream stream(in);
    DemHeader h;
    if (!read_dem_header(stream, &h)) {
        import_message(info, "Unable to import data\n");
        return 1;
    }
    stream.next_record();
    if (const long at = std::ftell(in); at < 1022 || at > 1027) {
        // The search stopped on a "1" of the A record's later fields: the B records begin after
        // the A record's line or its 1024 characters, whichever ends first (one character later
        // would shift every field of the first B record).
        std::fseek(in, 0, SEEK_SET);
        int c;
        while (std::ftell(in) < 1024 && (c = std::fgetc(in)) != EOF && c != '\r' && c != '\n') {
        }
    }
    const long data_start = std::ftell(in);
    const bool datum_field = h.datum_field_end <= data_start && h.horizontal_datum != 0;
    const char *record_datum = datum_field ? dem_datum_name(h.horizontal_datum) : nullptr;
    // The first profile's start is a post: the grid runs through it. Where it cannot be read
    // or lies outside the extent, the posts are taken on multiples of the resolution.
    if (double x1, y1; first_profile_start(stream, &x1, &y1) && x1 >= h.west - h.resolution[0] &&
                       x1 <= h.east + h.resolution[0] && y1 >= h.south - h.resolution[1] &&
                       y1 <= h.north + h.resolution[1])
        align_dem_extent(&h, x1, y1);
    std::fseek(in, data_start, SEEK_SET);
    if (h.pattern != 1) {
        import_message(info, "DEM elevationPattern=%d can't be handled because not=1 (regular)\n",
                       h.pattern);
        return 1;
    }
    if (h.sides != 4)
        import_message(info, "DEM region shape with %d sides cannot be handled because not=4\n",
                       h.sides);
    // Every profile needs its B record header in the file, every line at least one elevation.
    const int64_t size = regular_file_size(in);
    if (h.cells < 1 || h.lines < 1 || !cells_fit(h.lines, h.cells) ||
        (size >= 0 && (h.cells * 144 > size || h.lines * 2 > size))) {
        import_message(info, "Unable to import data\n");
        return 1;
    }
    if (h.cells != h.columns)
        ix_verbose_text("Warning: number of cells across inconsistent within DEM file\n"
                        "Continuing...\n");

    const bool utm = h.system == 1;
    if (h.system != 0 && !utm)
        ix_verbose_text("projection unsupported for DEM import; will use %s\n", "geodetic");
    const char *datum = record_datum ? record_datum : utm ? "NAD27" : "WGS84";
    if (datum_field && !record_datum)
        ix_verbose_text("horizontal datum code %d is not one this import knows; will use %s\n",
                        h.horizontal_datum, datum);
    double reg_x = 0, reg_y = 0;
    if (utm) {
        // The installation names zones 1 to 9 with one digit (NUTM5): two digits for them would
        // name no projection.
        char projection[32];
        // A southern zone is written as a negative number: its northings, which count from
        // 10,000 km south of the equator, are positive like those of the north.
        const bool south = h.zone < 0 || !(h.corners[5] > 0);
        const int zone = static_cast<int>(std::min<int64_t>(std::llabs(int64_t{h.zone}), 99));
        if (ksm_utm_projection_name(projection, sizeof projection, zone, south) != 0)
            std::snprintf(projection, sizeof projection, "%cUTM%1d%1d", south ? 'S' : 'N',
                          (zone / 10) % 10, zone % 10);
        set_out(&info->datum, datum);
        set_out(&info->projection, projection);
        info->cell_size_x = h.resolution[0];
        info->cell_size_y = h.resolution[1];
        // The first cell is the north-west post, not the corner of the coverage polygon.
        reg_x = to_metres(h.west_aligned, h.units);
        reg_y = to_metres(h.north_aligned, h.units);
    } else {
        set_out(&info->datum, datum);
        set_out(&info->projection, "GEODETIC");
        info->cell_size_x = h.resolution[0] / 3600;
        info->cell_size_y = h.resolution[1] / 3600;
        reg_x = to_degrees(h.corners[2], h.units) * std::numbers::pi / 180;
        reg_y = to_degrees(h.corners[3], h.units) * std::numbers::pi / 180;
    }
    if (info->rotation_given)
        info->rotation = h.angle;
    info->title = strsave(h.description.c_str());
    info->input_bytes_per_cell = 2;
    info->output_cell_type = CellType_Signed16BitInteger;
    info->input_bands = 1;
    info->input_lines = static_cast<int32_t>(h.lines);
    info->input_cells = static_cast<int32_t>(h.cells);
    if (import_setup(info) != 0)
        return 1;
    if (info->toc_only) {
        print_contents(info, h, info->cell_size_x, info->cell_size_y);
        return 0;
    }
    info->input_header->rasterinfo.NullCellValue = kDemNull;
    info->input_header->rasterinfo.null_value_set = 1;
    GridImage grid;
    Outputs outputs;
    if (!start_grid_import(info, &grid, static_cast<int32_t>(h.lines),
                           static_cast<int32_t>(h.cells), 2, &kDemNull, &outputs))
        return 1;
    Sink sink(info);
    int read = read_dem_profiles(stream, h, &grid, &sink);
    if (read == 1) {
        stream.set_line_feeds();
        stream.clear();
        std::fseek(in, data_start, SEEK_SET);
        grid.allocate(static_cast<int32_t>(h.lines), static_cast<int32_t>(h.cells), 2, &kDemNull);
        read = read_dem_profiles(stream, h, &grid, &sink);
        if (read == 1)
            read = 2;
    }
    bool ok = read == 0;
    if (ok) {
        if (int rc = grid.write(&info->raster, info->lines_skipped_before, info->output_lines,
                                info->cells_skipped_before);
            rc != 0) {
            import_message(info, "internal error writing file: ep_raster return code = %d\n", rc);
            ok = false;
        }
    }
    DatasetHeader *out = info->output_header;
    CoordSpace &cs = out->coordspace;
    set_out(&cs.datum, info->datum);
    set_out(&cs.projection, info->projection);
    cs.coordinate_type = utm ? CoordSys_EN : CoordSys_LL;
    RasterInfo &r = out->rasterinfo;
    r.cellinfo.Xdimension = info->cell_size_x;
    r.cellinfo.Ydimension = info->cell_size_y;
    r.null_value_set = 1;
    r.NullCellValue = kDemNull;
    // The north-west post is the centre of the grid's first cell.
    r.RegistrationCoord.x = reg_x;
    r.RegistrationCoord.y = reg_y;
    r.RegistrationCellX = 0.5 - info->cells_skipped_before;
    r.RegistrationCellY = 0.5 - info->lines_skipped_before;
    return finish_classic_import(info, ok, outputs, "Unable to write dataset header file\n");
}

} // namespace

int imp_usgsdem_main(int argc, char **argv) {
    return run_classic_program(run_dem, argc, argv);
}

} // namespace kestrum::imp
