// Surfer binary grids: a 56-byte header and rows of 4-byte reals from the southern row up, all
// least significant byte first; the nodes are the centres of the dataset's cells.

#include "imp_surfer.h"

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
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <bit>
#include <cstring>
#include <strings.h>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr uint32_t kSwitches = 0x2307;
constexpr double kBlank = 1.701410009187828e+38; // 1.70141e38 as a 4-byte real, widened

template <typename T> T little(const unsigned char *p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &value, sizeof b);
        for (size_t i = 0; i < sizeof b / 2; ++i)
            std::swap(b[i], b[sizeof b - 1 - i]);
        std::memcpy(&value, b, sizeof b);
    }
    return value;
}

} // namespace

bool read_surfer_header(FILE *in, SurferGrid *g) {
    unsigned char h[56];
    if (std::fread(h, 1, sizeof h, in) != sizeof h)
        return false;
    std::memcpy(g->tag, h, 4);
    g->nx = little<uint16_t>(h + 4);
    g->ny = little<uint16_t>(h + 6);
    g->x_low = little<double>(h + 8);
    g->x_high = little<double>(h + 16);
    g->y_low = little<double>(h + 24);
    g->y_high = little<double>(h + 32);
    g->z_low = little<double>(h + 40);
    g->z_high = little<double>(h + 48);
    return true;
}

SurferKind surfer_kind(const SurferGrid &g) {
    if (strncasecmp(g.tag, "DSBB", 4) == 0)
        return SurferKind::binary;
    if (strncasecmp(g.tag, "DSAA", 4) == 0)
        return SurferKind::text;
    return SurferKind::other;
}

bool read_surfer_row(FILE *in, const SurferGrid &g, float *row) {
    if (std::fread(row, 4, g.nx, in) != g.nx)
        return false;
    if constexpr (std::endian::native == std::endian::big)
        for (uint32_t i = 0; i < g.nx; ++i)
            row[i] = little<float>(reinterpret_cast<unsigned char *>(row + i));
    return true;
}

namespace {

int run_surfer(IxRun &run, int argc, char **argv) {
    DatasetHeader *h = run.header;
    if (int status = run.parse(argc, argv); status >= 0)
        return status;
    const bool verbose = ix_selected_verbose() != 0;
    const std::string &header_name = kestrum::import::ix_output_name().header;
    if (ix_selected_debug()) {
        ix_verbose_text("Debug: Input Surfer grid file name is %s\n", run.control->file_name);
        ix_verbose_text("Debug: Output kss file name is %s\n", header_name.c_str());
    }
    IxFiles files;
    if (verbose)
        ix_verbose_text("Opening input file...\n");
    files.in = fopen(run.control->file_name, "rbe");
    if (!files.in) {
        ix_error_text("%s: Error: Could not open input file [%s]\n", run.program,
                      run.control->file_name);
        ix_error_text("Error whilst opening input file\nExiting...\n");
        return 1;
    }
    if (verbose) {
        const CoordSpace &cs = h->coordspace;
        ix_verbose_text("Datum: %s \n", cs.datum ? cs.datum : "");
        ix_verbose_text("Projection: %s \n", cs.projection ? cs.projection : "");
        ix_verbose_text("CoordUnits: %s \n", cs.units ? cs.units : "");
        ix_verbose_text("Rotation: %lf \n", cs.rotation);
        ix_verbose_text("Set up default dataset header OK\nReading header data from input "
                        "file\nReading Surfer grid file header\n");
    }
    SurferGrid g;
    if (!read_surfer_header(files.in, &g)) {
        ix_error_text("Can't read header from input file\nExiting...\n");
        return 1;
    }
    switch (surfer_kind(g)) {
    case SurferKind::text:
        ix_error_text("The input file specified is a Surfer ASCII Grid format file\nSince this "
                      "import handles Binary grid files only, you will\nneed to convert the "
                      "specified input file into a binary grid using Surfer\nbefore using this "
                      "import program\n");
        return 1;
    case SurferKind::other:
        ix_error_text("The input file is not a Surfer Grid format file\nExiting...\n");
        return 1;
    default:
        break;
    }
    // A grid needs two nodes each way for its spacing, and every row in the file.
    if (g.nx < 2 || g.ny < 2) {
        ix_error_text("The input file is not a Surfer Grid format file\nExiting...\n");
        return 1;
    }
    const int64_t size = regular_file_size(files.in);
    const int64_t row_bytes = int64_t{g.nx} * 4;
    if (size >= 0 && size < 56 + row_bytes * g.ny) {
        ix_error_text("Read failed on data at line %d\nExiting...\n",
                      static_cast<int>(std::max<int64_t>(0, size - 56) / row_bytes));
        return 1;
    }

    CoordSpace &cs = h->coordspace;
    if (!ix_selected_datum()) {
        kestrum::text::set_out(&cs.datum, "WGS84");
        ix_error_text("Warning - no datum is specified. Setting datum to WGS84\n");
    }
    if (!ix_selected_projection()) {
        kestrum::text::set_out(&cs.projection, "LOCAL");
        ix_error_text("WARNING: No projection is specified. Setting projection to LOCAL\n");
    }
    cs.rotation = 0;
    cs.coordinate_type = CoordSys_EN;
    kestrum::text::set_out(&cs.units, "NATURAL");
    RasterInfo &r = h->rasterinfo;
    set_one_band_of_reals(&r, kBlank);
    r.bandids = static_cast<BandId *>(calloc_or_null(1, sizeof(BandId)));
    if (!r.bandids) {
        ix_error_text("Can't allocate memory for band ID structure\nExiting...\n");
        return 1;
    }
    r.bandids[0].Value = strsave("band 1");
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_KSStorage;
    r.NrOfCellsPerLine = static_cast<int32_t>(g.nx);
    r.NrOfLines = static_cast<int32_t>(g.ny);
    r.cellinfo.Xdimension = (g.x_high - g.x_low) / (g.nx - 1);
    r.cellinfo.Ydimension = (g.y_high - g.y_low) / (g.ny - 1);
    r.RegistrationCoord.x = g.x_low;
    r.RegistrationCoord.y = g.y_high;
    r.RegistrationCellX = 0.5;
    r.RegistrationCellY = 0.5;

    if (verbose)
        ix_verbose_text("Opening Kestrum output data file...\n");
    Outputs outputs;
    if (!run.open_output(&files.out, header_name, &outputs,
                         "Error whilst opening input file\nExiting...\n"))
        return 1;
    if (verbose)
        ix_verbose_text("Importing data values...\n");
    std::vector<float> row(g.nx);
    for (uint32_t i = 0; i < g.ny; ++i) {
        ix_update_gauge(static_cast<int>(int64_t{i + 1} * 100 / g.ny));
        if (!read_surfer_row(files.in, g, row.data())) {
            ix_error_text("Read failed on data at line %d\nExiting...\n", static_cast<int>(i));
            outputs.remove();
            return 1;
        }
        if (ep_raster_1band_1line(&files.out, row.data(), 0, static_cast<int32_t>(g.ny - 1 - i)) !=
            0) {
            ix_error_text("Write to output BIL file failed\nExiting...\n");
            outputs.remove();
            return 1;
        }
    }
    if (verbose)
        ix_verbose_text("Now creating Kestrum .kss file\n");
    if (ix_selected_debug())
        ix_verbose_text("Writing %s header\n", ".kss");
    if (put_dshdr_import(h, header_name.c_str()) != 0) {
        ix_error_text("%s: Can't write dataset header file\n", run.program);
        outputs.remove();
        return 1;
    }
    if (ec_raster(&files.out) != 0) {
        ix_error_text("Write to output BIL file failed\nExiting...\n");
        outputs.remove();
        return 1;
    }
    if (verbose)
        ix_verbose_text("Import was successful\n");
    return 0;
}

} // namespace

int imp_surfer_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_surfer", kSwitches, run_surfer);
}

} // namespace kestrum::imp
