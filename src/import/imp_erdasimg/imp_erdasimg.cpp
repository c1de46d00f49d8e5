// imp_erdasimg: the layers of an IMAGINE file, read with the file's own dictionary, copied line
// by line into a native dataset; the first layer gives the size, cell type, cell size,
// registration and coordinate space. The line, cell and band ranges select a window of the
// image, and the registration moves with the window's corner.

#include "imp_erdasimg.h"

#include "classic_run.h"
#include "hfa_reader.h"
#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/geo/foreign_projections.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cstring>
#include <vector>

namespace kestrum::imp {

namespace {

using kestrum::text::set_out;

// An informational message (framed for a front end).
void note(const std::string &text) {
    ix_output_text("%s", text.c_str());
    ix_show_text();
    std::fflush(ksm_ReturnStdOut());
}

void print_contents(const std::vector<hfa::LayerInfo> &layers) {
    const hfa::LayerInfo &l = layers.front();
    note(text::format_text("Bands = %zu\n", layers.size()));
    note(text::format_text("For the first band%s:",
                           layers.size() > 1 ? " (and presumably all the others)" : ""));
    note(text::format_text("Width = %d\n", l.width));
    note(text::format_text("Height = %d\n", l.height));
    note(text::format_text("Band Type = %s\n", l.layer_type_name.c_str()));
    note(text::format_text("Pixel Type = %s\n", l.pixel_type_name.c_str()));
    note(text::format_text("Block Width = %d\n", l.block_width));
    note(text::format_text("Block Height = %d\n", l.block_height));
    note(text::format_text("Bits Per Pixel = %d\n", l.bits_per_pixel));
    note(
        text::format_text("Pixels Per Block = %lld\n", static_cast<long long>(l.pixels_per_block)));
    note(text::format_text("Total block memory allocation = %lu (see help file for details)\n",
                           static_cast<unsigned long>(l.block_bytes * l.blocks_across *
                                                      static_cast<int64_t>(layers.size()))));
    if (l.has_map_info) {
        note(text::format_text("Projection Name = %s\n", l.projection_name.c_str()));
        ix_verbose_text("X ULC = %g\n", l.ulx);
        ix_verbose_text("Y ULC = %g\n", l.uly);
        ix_verbose_text("X LRC = %g\n", l.lrx);
        ix_verbose_text("Y LRC = %g\n", l.lry);
        ix_verbose_text("Pixel Width = %g\n", l.pixel_width);
        ix_verbose_text("Pixel Height = %g\n", l.pixel_height);
        ix_verbose_text("Units = %s\n", l.units.c_str());
    } else {
        note("No projection information in band\n");
    }
}

// The datum of a geographic or UTM layer: its own for NAD27 and NAD83 (WGS 84 for a grid of
// either would put it up to hundreds of metres away), else WGS84.
const char *layer_datum(const hfa::LayerInfo &l) {
    return l.datum_name == "NAD27" ? "NAD27" : l.datum_name == "NAD83" ? "NAD83" : "WGS84";
}

// Datum and projection of the first layer, when neither was given.
void map_coordinate_space(import_info *info, const hfa::LayerInfo &l) {
    const bool raw_datum = std::strcmp(info->datum, "RAW") == 0;
    const bool raw_projection = std::strcmp(info->projection, "RAW") == 0;
    if (raw_datum && raw_projection) {
        char projection[64] = "RAW", datum[64] = "RAW";
        switch (l.projection) {
        case hfa::kGeographic:
            std::strcpy(datum, layer_datum(l));
            std::strcpy(projection, "GEODETIC");
            break;
        case hfa::kUtm:
            std::strcpy(datum, layer_datum(l));
            if (ksm_utm_projection_name(projection, sizeof projection, l.zone,
                                        l.hemisphere > 0 ? 0 : 1) != 0)
                std::strcpy(projection, "RAW");
            break;
        case hfa::kStatePlane:
            state_plane2gdt_code(l.zone, projection, datum);
            break;
        default:
            break;
        }
        set_out(&info->datum, datum);
        set_out(&info->projection, projection);
    }
    if ((std::strcmp(info->datum, "RAW") == 0) != (std::strcmp(info->projection, "RAW") == 0)) {
        note("Matching projection and datum could not be found\nDefaulting to RAW coordinate "
             "space\n");
        set_out(&info->datum, "RAW");
        set_out(&info->projection, "RAW");
    }
}

// The cell type of a layer's pixels: by their width, unsigned, except that signed and real pixels
// keep their own types (in unsigned cells of their width their values would read as others).
int32_t cell_type_of(const hfa::LayerInfo &l) {
    switch (l.pixel_type) {
    case hfa::kSigned8:
        return CellType_Signed8BitInteger;
    case hfa::kSigned16:
        return CellType_Signed16BitInteger;
    case hfa::kSigned32:
        return CellType_Signed32BitInteger;
    case hfa::kReal32:
        return CellType_IEEE4ByteReal;
    case hfa::kReal64:
        return CellType_IEEE8ByteReal;
    default:
        return l.bits_per_pixel <= 8    ? CellType_Unsigned8BitInteger
               : l.bits_per_pixel <= 16 ? CellType_Unsigned16BitInteger
                                        : CellType_Unsigned32BitInteger;
    }
}

// The selected layers' lines of the window, each band a line of the output. False after the
// message of a read or write that failed.
bool copy_lines(import_info *info, hfa::File &file, std::vector<hfa::LayerInfo> &layers) {
    const hfa::LayerInfo &first = layers.front();
    const int cb = first.cell_bytes();
    std::vector<unsigned char> line(static_cast<size_t>(first.width) * static_cast<size_t>(cb));
    const int32_t first_line = info->output_first_line - 1;
    const int32_t first_cell = info->output_first_cell - 1;
    const size_t window = static_cast<size_t>(info->output_cells) * static_cast<size_t>(cb);
    for (int32_t k = 0; k < info->output_lines; ++k) {
        ix_update_gauge(static_cast<int>(int64_t{k} * 100 / info->output_lines));
        for (int32_t j = 0; j < info->output_bands; ++j) {
            const int32_t layer = info->band_list ? info->band_list[j] - 1 : j;
            try {
                file.read_line(layers[static_cast<size_t>(layer)], first_line + k, line.data());
            } catch (const hfa::Fault &fault) {
                ix_error_text("%s: %s", progname, fault.what());
                return false;
            }
            std::memcpy(info->band_pointers[j], line.data() + int64_t{first_cell} * cb, window);
        }
        if (int rc = ep_raster(&info->raster, reinterpret_cast<void **>(info->band_pointers), 1);
            rc != 0) {
            ix_error_text("internal error: ep_raster return code = %d\nis your disk full?", rc);
            return false;
        }
    }
    ix_update_gauge(100);
    return true;
}

int run_erdasimg(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, kGuiMessages))
        return 1;
    const bool verbose = info->verbose > 0;
    if (verbose)
        ix_verbose_text("Reading file %s\n", "header \"tree\"");
    std::vector<hfa::LayerInfo> layers;
    std::unique_ptr<hfa::File> file;
    try {
        file = std::make_unique<hfa::File>(info->input_name, note);
        hfa::Node *root = file->root();
        hfa::File::expect_type(root, "root");
        std::vector<hfa::Node *> nodes;
        for (hfa::Node *n = hfa::File::child(root); n; n = n->next)
            if (n->entry.type == "Eimg_Layer")
                nodes.push_back(n);
        if (verbose)
            ix_verbose_text("Found %zu bands in file\n", nodes.size());
        if (nodes.empty())
            throw hfa::Fault("got lost moving around tree; we were surprised to find type of "
                             "Eimg_Layer\n");
        if (verbose)
            ix_verbose_text("Processing band info & locating %s for each band\n", "block pointers");
        for (hfa::Node *n : nodes)
            layers.push_back(file->layer_info(*n));
        // Every band is copied through one line buffer of the first layer's shape.
        for (const hfa::LayerInfo &l : layers)
            if (l.width != layers[0].width || l.height != layers[0].height ||
                l.cell_bytes() != layers[0].cell_bytes())
                throw hfa::Fault("layers differ in size or pixel type\n");
    } catch (const hfa::Fault &fault) {
        ix_error_text("%s: %s", progname, fault.what());
        return 1;
    }
    if (info->toc_only) {
        print_contents(layers);
        return 0;
    }
    const hfa::LayerInfo &l = layers.front();
    map_coordinate_space(info, l);
    info->input_lines = l.height;
    info->input_cells = l.width;
    info->input_bands = static_cast<int32_t>(layers.size());
    set_out(&info->title, "IMAGINE");
    info->input_bytes_per_cell = l.cell_bytes();
    info->output_cell_type = cell_type_of(l);
    info->cell_size_x = l.pixel_width;
    info->cell_size_y = l.pixel_height;
    if (import_setup(info) != 0)
        return 1;
    // The registration is the corner of the window's first cell.
    if (l.has_map_info) {
        info->registration_eastings = l.ulx + (info->output_first_cell - 1) * l.pixel_width;
        info->registration_northings = l.uly - (info->output_first_line - 1) * l.pixel_height;
    }
    Outputs outputs;
    if (import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return 1;
    outputs.name(progname, info->output_header_name, info->output_data_name);
    if (verbose)
        ix_verbose_text("Now writing %s\n", info->output_header_name);
    if (import_write_dshdr(info) != 0)
        return finish_classic_import(info, false, outputs);
    if (verbose)
        ix_verbose_text("Now reading %s\n", "raster data");
    const bool ok = copy_lines(info, *file, layers);
    const int status = finish_classic_import(info, ok, outputs);
    if (status == 0 && verbose)
        ix_verbose_text("Completed import without %s\n", "known errors");
    return status;
}

} // namespace

int imp_erdasimg_main(int argc, char **argv) {
    return run_classic_program(run_erdasimg, argc, argv);
}

} // namespace kestrum::imp
