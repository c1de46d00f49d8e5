// imp_geosoft: a Geosoft binary grid into a dataset of 4-byte reals, written through a mapping
// of the data file. Grid points are the centres of the dataset's cells; the origin is the point
// at the lower left.

#include "geosoft_grid.h"
#include "import_common.h"
#include "ix_run.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/fmap.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <numbers>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr uint32_t kSwitches = 0x270F;
constexpr double kNull = -1.0000000331813535e+32;

void print_contents(const char *input, const GeosoftHeader &g) {
    auto optional = [](const char *label, int32_t value) {
        if (value == kGeosoftNotAvailable)
            ix_verbose_text("%s: not available\n", label);
        else
            ix_verbose_text("%s: %d\n", label, value);
    };
    ix_verbose_text("----GEOSOFT GRID FORMAT: Table of Contents----\n");
    ix_verbose_text("File name\t: %s\n", input);
    ix_verbose_text("#lines\t\t: %d\n", g.lines);
    ix_verbose_text("#cells\t\t: %d\n", g.cells);
    ix_verbose_text("cell size\t: %d bytes\n", g.element_size);
    ix_verbose_text("celltype\t: %d\n", CellType_IEEE4ByteReal);
    ix_verbose_text("#bands\t\t: 1\n");
    ix_verbose_text("sign flag\t: %d\n", g.sign);
    ix_verbose_text("KX value\t: %d\n", g.kx);
    ix_verbose_text("dist_cell\t: %f\n", g.dist_cell);
    ix_verbose_text("dist_line\t: %f\n", g.dist_line);
    ix_verbose_text("x-origin\t: %f\n", g.x_origin);
    ix_verbose_text("y-origin\t: %f\n", g.y_origin);
    ix_verbose_text("rotation\t: %f\n", g.rotation);
    ix_verbose_text("base\t\t: %f\n", g.base);
    ix_verbose_text("multiplier\t: %f\n", g.multiplier);
    optional("projection\t", g.projection);
    optional("x_dist\t\t", g.x_dist);
    optional("y_dist\t\t", g.y_dist);
    optional("#valid pts\t", g.valid_points);
    ix_verbose_text("----------------------------------------------\n");
}

void fill_header(DatasetHeader *h, const char *input, const GeosoftHeader &g) {
    using kestrum::text::set_out;
    set_out(&h->Description, std::string("KSS file imported from the GeoSoft GRD file - ") + input);
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_KSStorage;
    RasterInfo &r = h->rasterinfo;
    set_one_band_of_reals(&r, kNull);
    r.bandids = static_cast<BandId *>(calloc_or_null(1, sizeof(BandId)));
    if (!r.bandids)
        Fatal("out of memory");
    r.bandids[0].Value = strsave("Band1");
    CoordSpace &cs = h->coordspace;
    if (!ix_selected_rotation())
        cs.rotation = g.rotation * std::numbers::pi / 180;
    if (!ix_selected_projection()) {
        set_out(&cs.projection, "LOCAL");
        ix_verbose_text("Warning defaulting projection to %s\n", "LOCAL");
    }
    if (!ix_selected_datum()) {
        set_out(&cs.datum, "WGS84");
        ix_verbose_text("Warning defaulting datum to %s\n", "WGS84");
    }
    cs.coordinate_type = CoordSys_EN;
    if (!cs.units || !*cs.units)
        set_out(&cs.units, "natural");
    const bool rows = g.kx == 1;
    r.NrOfLines = g.lines;
    r.NrOfCellsPerLine = g.cells;
    r.cellinfo.Xdimension = rows ? g.dist_cell : g.dist_line;
    r.cellinfo.Ydimension = rows ? g.dist_line : g.dist_cell;
    r.RegistrationCellX = 0.5;
    r.RegistrationCellY = g.lines - 0.5;
    r.RegistrationCoord.x = g.x_origin;
    r.RegistrationCoord.y = g.y_origin;
}

int run_geosoft(IxRun &run, int argc, char **argv) {
    DatasetHeader *h = run.header;
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    const char *input = run.control->file_name;
    FILE *in = fopen(input, "rbe");
    if (!in) {
        ix_error_text("%s: Could not open input dataset '%s'\n", run.program, input);
        return 1;
    }
    struct Closer {
        FILE *f;
        ~Closer() { fclose(f); }
    } closer{in};
    unsigned char bytes[512];
    if (fread(bytes, 1, sizeof bytes, in) != sizeof bytes) {
        ix_error_text("%s: Could not read from input file\n", run.program);
        return 1;
    }
    GeosoftHeader g{};
    if (const char *message = parse_geosoft_header(bytes, regular_file_size(in), &g)) {
        ix_error_text(message, run.program, g.kx);
        return 1;
    }
    fill_header(h, input, g);
    if (ix_selected_toc()) {
        print_contents(input, g);
        return 0;
    }

    const std::string &header_name = kestrum::import::ix_output_name().header;
    if (!output_is_not_input(input, header_name.c_str(), h->DataFile))
        return 1;
    Outputs outputs;
    outputs.name(run.program, header_name, h->DataFile);
    const int64_t bytes_out = int64_t{g.lines} * g.cells * 4;
    FMAP_FD fd = INVALID_FMAP_FD;
    char *error = nullptr;
    void *view = bytes_out <= UINT32_MAX
                     ? ksm_fmap(h->DataFile, "cw", static_cast<uint32_t>(bytes_out), 0, &fd, &error)
                     : nullptr;
    if (!view) {
        ix_error_text("Unable to mmap file: %s \n", error ? error : "the grid is too large");
        safe_free(error);
        outputs.remove();
        return 1;
    }
    float *grid = static_cast<float *>(view);
    const int64_t vector_bytes = int64_t{g.elements} * g.element_size;
    std::vector<unsigned char> vector(static_cast<size_t>(vector_bytes));
    bool ok = fseeko(in, 512, SEEK_SET) == 0;
    for (int32_t v = 0; ok && v < g.vectors; ++v) {
        ix_update_gauge(static_cast<int>(int64_t{v + 1} * 100 / g.vectors));
        if (fread(vector.data(), 1, vector.size(), in) != vector.size()) {
            ix_error_text("%s: Could not read from input file\n", run.program);
            ok = false;
            break;
        }
        place_geosoft_vector(g, v, vector.data(), grid);
    }
    if (ksm_funmap(view, static_cast<uint32_t>(bytes_out), &fd, 1, &error) != 1) {
        ix_error_text("Unable to unmap file: %s \n", error ? error : "");
        ok = false;
    }
    safe_free(error);
    if (!ok || im_ep_dshdr(h) != 0) {
        if (ok)
            ix_error_text("%s\n", KSS_error_text());
        outputs.remove();
        return 1;
    }
    return 0;
}

} // namespace

int imp_geosoft_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_geosoft", kSwitches, run_geosoft);
}

} // namespace kestrum::imp
