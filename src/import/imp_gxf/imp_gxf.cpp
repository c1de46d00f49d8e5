// imp_gxf: an uncompressed grid exchange file into a dataset of 4-byte reals. The grid points
// are the centres of the dataset's cells; the origin is the first point, in the corner that the
// sense names.

#include "gxf_reader.h"
#include "import_common.h"
#include "ix_run.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <numbers>

namespace kestrum::imp {

namespace {

constexpr uint32_t kSwitches = 0x2787;
// The same number as the default dummy of GxfGrid. The header takes it as the null value and,
// narrowed to a 4-byte real, it fills the empty cells, so the two uses must stay one constant.
constexpr double kNull = -1.0000000331813535e+32;

void gauge(int percent) {
    ix_update_gauge(percent);
}

// Goes on only when the parse status is negative; zero or more ends the run with that status. The
// keywords, the header and all the values are dealt with before the output is opened, so bad input
// ends with 1 and no output begun.
int run_gxf(IxRun &run, int argc, char **argv) {
    using kestrum::text::set_out;
    DatasetHeader *h = run.header;
    ImportControl *c = run.control;
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    const bool debug = ix_selected_debug() != 0;
    const std::string &header_name = kestrum::import::ix_output_name().header;
    if (debug) {
        ix_verbose_text("Debug: Input Geosoft Gxf file name is %s\n", c->file_name);
        ix_verbose_text("Debug: Output Kestrum file name is %s\n", h->DataFile);
        ix_verbose_text("Debug: Output kss file name is %s\n", header_name.c_str());
    }
    IxFiles files;
    files.in = fopen(c->file_name, "re");
    if (!files.in) {
        ix_error_text("%s: Error: Could not open input file [%s]\n", run.program, c->file_name);
        ix_error_text("%s: ERROR: Unable to open files\n", run.program);
        return 1;
    }
    GxfGrid g;
    switch (read_gxf_keywords(files.in, regular_file_size(files.in), &g)) {
    case GxfStatus::compressed:
        ix_error_text("Gtype %d Compression is not currently supported\n", g.compression);
        ix_error_text("Try using GXF files with Gtype = 0 or Geosoft GRD files \n");
        return 1;
    case GxfStatus::no_grid:
        ix_error_text("%s: no #GRID in the file\n", run.program);
        return 1;
    case GxfStatus::bad_sense:
        ix_error_text("%s: grid sense %d is not supported\n", run.program, g.sense);
        return 1;
    case GxfStatus::too_large:
        ix_error_text("%s: Warning - Bad import; %s file may be suspect\n", run.program, ".kss");
        return 1;
    default:
        break;
    }
    int32_t lines = 0, cells = 0;
    // The dataset's lines and cells follow the sense, so they need not be the file's rows and
    // points in that order.
    gxf_size(g, &lines, &cells);
    c->input_lines = lines;
    c->input_cells = cells;
    c->input_bands = 1;

    set_out(&h->Description, g.title);
    h->DataType = DataType_Raster;
    RasterInfo &r = h->rasterinfo;
    set_one_band_of_reals(&r, kNull);
    CoordSpace &cs = h->coordspace;
    cs.coordinate_type = CoordSys_EN;
    if (!ix_selected_datum()) {
        set_out(&cs.datum, "WGS84");
        ix_verbose_text("Warning defaulting datum to %s\n", "WGS84");
    }
    if (!ix_selected_projection()) {
        set_out(&cs.projection, "LOCAL");
        ix_verbose_text("Warning defaulting projection to %s\n", "LOCAL");
    }
    // True for the senses in which the points of a file row run up or down the dataset, so that
    // the next row is one cell to the side. With sense 2, a point separation of 50 and a row
    // separation of 25, the cells are 25 wide and 50 high.
    const bool columns = g.sense == 2 || g.sense == 4 || g.sense == -3 || g.sense == -1;
    r.NrOfLines = lines;
    r.NrOfCellsPerLine = cells;
    r.cellinfo.Xdimension = columns ? g.row_separation : g.point_separation;
    r.cellinfo.Ydimension = columns ? g.point_separation : g.row_separation;
    // The cell position and the coordinate below are one pair: the origin coordinate belongs to
    // the centre of the file's first value, in whichever corner the sense puts it.
    gxf_origin_cell(g, &r.RegistrationCellX, &r.RegistrationCellY);
    r.RegistrationCoord.x = g.x_origin;
    r.RegistrationCoord.y = g.y_origin;
    // The file gives degrees and the header holds radians: 90 becomes 1.5708. A rotation chosen on
    // the command line is left alone.
    if (!ix_selected_rotation())
        cs.rotation = g.rotation * std::numbers::pi / 180;
    set_out(&h->Comments, "Obtained from GeoSoft Gxf Ascii Import");
    if (fill_dshdr_import(c, h, nullptr) != 0)
        return 1;

    if (ix_selected_verbose())
        ix_verbose_text("Allocating memory\n");
    // The grid is held whole because, with a column-wise sense, one output line takes a value from
    // each row of the file.
    std::vector<float> values;
    if (ix_selected_verbose())
        ix_verbose_text("Reading Grid");
    if (!read_gxf_values(files.in, g, static_cast<float>(kNull), &values, gauge)) {
        ix_output_text("%s: Warning - Bad import; %s file may be suspect\n", run.program, ".kss");
        ix_show_text();
        return 1;
    }
    Outputs outputs;
    if (!run.open_output(&files.out, header_name, &outputs))
        return 1;
    ix_verbose_text("Writing data to file\n");
    std::vector<float> line(static_cast<size_t>(cells));
    for (int32_t k = 0; k < lines; ++k) {
        gxf_line(g, values, k, line.data());
        // ep_raster takes an array with one pointer per band; with a single band the address of
        // this pointer is that array.
        void *band = line.data();
        if (ep_raster(&files.out, &band, 1) != 0) {
            ix_error_text("%s: Error Writing scanline # %d\n%s\n", run.program, k,
                          KSS_error_text());
            outputs.remove();
            return 1;
        }
    }
    ix_update_gauge(100);
    // Success is reported only after the header is written and the raster closed; if either fails
    // the output is removed, as it is after a failed line.
    if (!run.write_header(header_name) || ec_raster(&files.out) != 0) {
        outputs.remove();
        return 1;
    }
    run.say_success(false);
    ix_verbose_text("\nImport Complete.\n");
    return 0;
}

} // namespace

int imp_gxf_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_gxf", kSwitches, run_gxf);
}

} // namespace kestrum::imp
