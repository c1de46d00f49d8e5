// imp_hdf: the product typed and its band list built by the HDF product library; the chosen
// bands resampled onto one grid at the finest chosen resolution, in their common cell type; a
// raster image's palette written as a look-up table. With -t only the product is described, in a
// temporary header and a list of its bands.

#include "imp_hdf.h"

#include "import_common.h"
#include "ix_run.h"
#include "ksmhdf/ksmhdf.h"

#include "kestrum/engine/band_list.h"
#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr uint32_t kSwitches = IX_GUI | IX_VERBOSE | IX_OVERWRITE | IX_DEBUG | IX_TOC |
                               IX_BAND_RANGE | IX_NULL_VALUE | IX_USAGE_AND_EXIT;
// The status the program ends with where a product cannot be opened or the switches are wrong.
constexpr int kFailed = 255;

// Replaces an owned string with a copy of `value`, or with null. The old string is freed first, so
// `value` must not point into the field itself.
void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = value ? strsave(value) : nullptr;
}

// The products whose bands are sized by the resolution that goes with the band number; settle_grid
// and read_line must both use this test, or the grid and the resampling ratios would disagree.
bool is_aster_level1(int32_t code) {
    return code == HDF_PRODUCT_ASTER_L1A || code == HDF_PRODUCT_ASTER_L1B ||
           code == HDF_PRODUCT_ASTER_L1B_NIGHT;
}

// One product from opening to the end of the run. It owns `info`, whose interfaces are ended
// before it is freed, so pass it by reference. The order of `selected` is the order of the output
// bands; the type and sizes stay 0 until settle_grid has run.
struct Product {
    hdfinfo *info = nullptr;
    std::vector<int32_t> selected; // band indexes, in selection order
    int32_t out_type = 0;
    int32_t cells = 0, lines = 0;
    Product() { ea_hdfinfo(&info); }
    ~Product() {
        ksmhdf::end_interfaces(info);
        ef_hdfinfo(info);
    }
};

// The product typed, opened and its bands listed, with the header's coordinate space: 0, 1 when
// an HDF interface cannot be started, 169 when the file is no product this program reads.
int open_product(const char *input, DatasetHeader *h, Product &p) {
    // A metadata name stands for the product beside it: "scene.hdf.met" opens "scene.hdf". The
    // length test keeps a bare ".met" from becoming an empty name.
    std::string file = input;
    if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".met") == 0)
        file.resize(file.size() - 4);
    // Defaults for a product that brings no coordinate space of its own. They are set before the
    // product is typed, so the setup calls further down can replace them.
    CoordSpace &cs = h->coordspace;
    set_text(&cs.datum, "WGS84");
    set_text(&cs.projection, "LOCAL");
    set_text(&cs.units, "NATURAL");
    cs.coordinate_type = CoordSys_EN;
    cs.rotation = 0;
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_KSStorage;
    RasterInfo &r = h->rasterinfo;
    r.cellinfo.Xdimension = r.cellinfo.Ydimension = 1;
    r.null_value_set = 0;
    // The pointer is cleared after the free so that the header keeps no reference to the old
    // algorithm.
    ef_algorithm(h->algorithm);
    h->algorithm = nullptr;
    h->HeaderOffset = 0;
    h->ByteOrder = byteorder();

    // Held until the function returns, so that typing, opening and the coordinate space setup run
    // as one unit against other users of the HDF library.
    std::lock_guard lock(ksmhdf::hdf_lock());
    hdfinfo *info = p.info;
    int32_t code = HDF_PRODUCT_NONE;
    int rc = ksm_hdf_get_hdf_product_type(h, file.c_str(), &code);
    if (rc != 0)
        return rc;
    info->product_code = code;
    // For these two products the index file found from the name as given takes the place of the
    // input. The name is copied before the library's string is freed.
    if (code == HDF_PRODUCT_L7_L1R || code == HDF_PRODUCT_L7_L1G) {
        char *index = nullptr;
        if (ksm_hdf_landsat_get_index_file(h, input, &index, &code) != 0)
            return 169;
        file = index;
        safe_free(index);
    }
    info->file_name = strsave(file.c_str());
    if (const int open = ksmhdf::open_interfaces(info, file.c_str(), h); open != 0)
        return open;
    // Zero or less means that the product has no nominal size; the cells then stay at the 1 set
    // above.
    const double nominal = ksmhdf::nominal_cell_size(code);
    if (nominal > 0)
        r.cellinfo.Xdimension = r.cellinfo.Ydimension = nominal;
    // Tested ahead of is_aster, so that an elevation model does not get 0 as its null value here.
    if (code == HDF_PRODUCT_ASTER_DEM) {
        ksm_hdf_aster_dem_setup_cspace(info, h);
    } else if (ksmhdf::is_aster(code)) {
        r.null_value_set = 1;
        r.NullCellValue = 0;
        ksm_hdf_aster_get_origin(info, h);
        ksm_hdf_aster_setup_cspace(info, h);
    } else if (code == HDF_PRODUCT_VEGETATION) {
        r.null_value_set = 1;
        r.NullCellValue = 0;
    } else if (code == HDF_PRODUCT_L7_L1R || code == HDF_PRODUCT_L7_L1G) {
        ksm_hdf_landsat_setup_cspace(info, h);
    }
    return 0;
}

// The axes of a band can stand at any place among its dimensions: sizes 7, 2030, 1354 with x_dim 2
// give a width of 1354.
int32_t band_width(const bandinfo *b) {
    return b->dim_sizes[b->x_dim];
}
int32_t band_height(const bandinfo *b) {
    return b->dim_sizes[b->y_dim];
}

// A band's size of cells of `resolution` metres in cells of `cell` metres, truncated; the sizes
// come from the file as they stand, so the product is taken in doubles and held to 32 bits.
int32_t scaled_size(int32_t size, int resolution, double cell) {
    // A band 700 cells wide at 90 metres, on a grid of 15 metres, covers 700 * 90 / 15 = 4200
    // cells.
    return ksm_trunc_int32(static_cast<double>(size) * resolution / cell);
}

// The output grid, cell size and cell type of the selected bands.
void settle_grid(DatasetHeader *h, Product &p) {
    // Needs the selection made and the product open. Both the table of contents and the import
    // call it, so the described grid is worked out as the imported one is.
    const hdfinfo *info = p.info;
    RasterInfo &r = h->rasterinfo;
    const int32_t code = info->product_code;
    const double nominal =
        ksmhdf::nominal_cell_size(code) > 0 ? ksmhdf::nominal_cell_size(code) : 1;
    double cx = 1, cy = 1;
    // The finest positive resolution among the selected bands wins: 90, 15 and 30 settle on 15. A
    // zero in `smallest` means that none has been taken yet.
    if (is_aster_level1(code)) {
        int smallest = 0;
        for (int32_t b : p.selected) {
            const int res = ksmhdf::aster_resolution(info->bands[b]->band_number);
            if (smallest == 0 || (res > 0 && res < smallest))
                smallest = res;
        }
        cx = cy = smallest > 0 ? smallest : nominal;
    } else if (code != HDF_PRODUCT_GENERIC) {
        // Zero marks a size not yet set. A band's cell is the nominal one times the ratio of the
        // largest band to it: with a nominal 250 and a largest width of 5416, a band 1354 wide has
        // cells of 1000. Selected alone it gives a 1000 grid; with a full-width band beside it the
        // grid is 250.
        cx = cy = 0;
        for (int32_t b : p.selected) {
            const bandinfo *band = info->bands[b];
            const double x = static_cast<double>(info->largest_width) / band_width(band) * nominal;
            const double y =
                static_cast<double>(info->largest_height) / band_height(band) * nominal;
            cx = cx == 0 ? x : std::min(cx, x);
            cy = cy == 0 ? y : std::min(cy, y);
        }
    }
    r.cellinfo.Xdimension = cx;
    r.cellinfo.Ydimension = cy;
    // The grid must hold the largest selected band. Level 1 sizes are first converted to output
    // cells, since a coarse band has fewer cells for the same ground; for the others the widest
    // and the tallest band are taken as they are.
    p.cells = p.lines = 0;
    for (int32_t b : p.selected) {
        const bandinfo *band = info->bands[b];
        int32_t w = band_width(band), hgt = band_height(band);
        if (is_aster_level1(code)) {
            const int res = ksmhdf::aster_resolution(band->band_number);
            w = scaled_size(w, res, cx);
            hgt = scaled_size(hgt, res, cy);
        }
        p.cells = std::max(p.cells, w);
        p.lines = std::max(p.lines, hgt);
    }
    // A raster image keeps the type of its first band, whichever bands are selected, because its
    // cells are copied without conversion to another type; other products need one type to hold
    // all the selected bands.
    p.out_type = code == HDF_PRODUCT_RASTER
                     ? info->bands[0]->cell_type
                     : ksmhdf::common_cell_type(info, p.selected.data(),
                                                static_cast<int32_t>(p.selected.size()));
    r.CellType = p.out_type;
    r.CellSize = celltypesize(p.out_type);
    r.NrOfCellsPerLine = p.cells;
    r.NrOfLines = p.lines;
    // The band records follow the selection, not the file: with a selection of 3, 0 the first
    // output band carries the name of band 3.
    ea_rasterinfo_bandids(&r, static_cast<int32_t>(p.selected.size()));
    for (size_t k = 0; k < p.selected.size(); ++k)
        r.bandids[k].Value = strsave(info->bands[p.selected[k]]->display_name);
}

// The temporary header of a table of contents, in TEMP or the temporary directory: its name
// without ".kss", or empty when none can be made.
std::string temporary_header_stem() {
    const char *temp = std::getenv("TEMP");
    std::string dir;
    if (temp && *temp) {
        dir = temp;
    } else {
        char *t = KSM_get_temp_dir();
        dir = t ? t : "/tmp";
        safe_free(t);
    }
    std::string name = dir + "/tempXXXXXX.kss";
    // Creates the file as well as the name, which reserves it; the 4 is the length of ".kss", left
    // untouched behind the replaced letters. The caller writes the header over this empty file or
    // unlinks it.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    name.resize(name.size() - 4);
    return name;
}

// Describes the product with all its bands selected and leaves the temporary header in place for
// the reader of the list. A header that cannot be written does not fail the run.
int table_of_contents(const char *input, DatasetHeader *h, Product &p) {
    const int rc = open_product(input, h, p);
    if (rc == 1) {
        ix_error_text("Unable to open %s\n", input);
        return kFailed;
    }
    if (rc != 0) {
        ix_error_text("Input file does not appear to be\n");
        ix_error_text("a valid HDF file, or is an\n");
        ix_error_text("unsupported product.\n");
        return kFailed;
    }
    // settle_grid works from the selection, so it is filled first.
    for (int32_t k = 0; k < p.info->band_count; ++k)
        p.selected.push_back(k);
    settle_grid(h, p);
    const std::string stem = temporary_header_stem();
    std::string header_name;
    if (!stem.empty()) {
        set_text(&h->DataFile, stem.c_str());
        if (im_ep_dshdr(h) == 0)
            header_name = stem + ".kss";
        else
            ::unlink((stem + ".kss").c_str());
    }
    const hdfinfo *info = p.info;
    if (info->band_count == 0)
        ix_verbose_text("No usable bands\n");
    ix_verbose_text("Product: %s\n", ksmhdf::product_description(info->product_code));
    // Printed even when no header was written; the line is then blank, and the rotation still
    // comes on the line after it.
    ix_verbose_text("%s\n", header_name.c_str());
    // The header holds radians and the list gives degrees: 0.5 is printed as 28.647890.
    ix_verbose_text("%f\n", h->coordspace.rotation * 57.29577951308232);
    for (int32_t k = 0; k < info->band_count; ++k) {
        // Bands are numbered from 1 here, and the sizes are the band's own, not those of the
        // settled grid.
        const bandinfo *b = info->bands[k];
        ix_verbose_text("Band: %d  %s Cells: %d Lines: %d Celltype: %s\n", k + 1, b->display_name,
                        band_width(b), band_height(b), ksmhdf::cell_type_name(b->cell_type));
    }
    return 0;
}

// Line `line` of a selected band on the output grid; false after the library's error is set.
bool read_line(const char *input, const DatasetHeader *h, const Product &p, int32_t band,
               int32_t line, unsigned char *out, std::vector<unsigned char> *scratch) {
    const hdfinfo *info = p.info;
    const bandinfo *b = info->bands[band];
    int rc;
    // A raster image is read cell for cell, with no resampling.
    if (info->product_code == HDF_PRODUCT_RASTER) {
        rc = ksmhdf::read_raster_cells(info, band, line, 0, p.cells, out, scratch);
    } else {
        // Output cells per band cell. A 30 metre band on a 15 metre grid has a ratio of 2, so each
        // of its cells serves two output cells across and two lines down. The other products take
        // the ratio from the sizes, in doubles, since an integer division would drop the fraction.
        double xr, yr;
        if (is_aster_level1(info->product_code)) {
            const int res = ksmhdf::aster_resolution(b->band_number);
            xr = res / h->rasterinfo.cellinfo.Xdimension;
            yr = res / h->rasterinfo.cellinfo.Ydimension;
        } else {
            xr = static_cast<double>(p.cells) / band_width(b);
            yr = static_cast<double>(p.lines) / band_height(b);
        }
        rc =
            ksmhdf::read_band_cells(info, band, line, xr, yr, 0, p.cells, p.out_type, out, scratch);
    }
    if (rc != 0) {
        kss_error::raster_error(
            kestrum::text::format_text("Error reading line %d from file %s. ", line, input)
                .c_str());
        return false;
    }
    return true;
}

// The palette of a raster image as the output's look-up table, unless one of that name exists.
void write_palette(const Product &p, const std::string &output_header) {
    bool private_folder = false;
    const std::string path = import_lut_path(output_header, &private_folder);
    struct stat st;
    // An existing table of that name is kept as it is.
    if (path.empty() || ::stat(path.c_str(), &st) == 0)
        return;
    LookUpTable *lut = ksmhdf::palette_lut(p.info);
    if (!lut)
        return;
    // A failure here is only reported; the import goes on without the look-up table.
    if (ep_lut(lut, path.c_str()) == 0)
        ix_verbose_text("Look-up table written to %s\n", path.c_str());
    else
        ix_error_text("%s\n", KSS_error_text());
    ef_lut(lut);
}

// Returns 0 with the dataset complete, otherwise 1 or kFailed. The order is open, select, settle
// the grid, check, create the output, write the lines, close, and last write the header; each step
// relies on what the ones before it have set.
int import(IxRun &ix, const char *input, Product &p) {
    DatasetHeader *h = ix.header;
    const std::string data_file = h->DataFile ? h->DataFile : "";
    const std::string &header_name = kestrum::import::ix_output_name().header;
    if (open_product(input, h, p) != 0) {
        ix_error_text("Unable to open %s\n", input);
        return kFailed;
    }
    // The output's data file: set_text in open_product leaves DataFile as the parser made it.
    set_text(&h->DataFile, data_file.c_str());
    if (ix.control->band_list && *ix.control->band_list) {
        h->rasterinfo.NrOfBands = p.info->band_count;
        int32_t *indexes = nullptr;
        int32_t count = 0;
        const bool valid = bandlist_to_bindex_array(ix.control->band_list, h, &indexes, &count);
        h->rasterinfo.NrOfBands = 0; // the count of the list only; no band records yet
        if (!valid) {
            ix_error_text("Invalid band specification\n");
            return 1;
        }
        // The selection keeps the order of the indexes that the list gave. Without a list, all the
        // bands are taken in file order.
        p.selected.assign(indexes, indexes + count);
        safe_free(indexes);
    } else {
        for (int32_t k = 0; k < p.info->band_count; ++k)
            p.selected.push_back(k);
    }
    // Tested before settle_grid, which takes the grid from the selected bands and has nothing to
    // work from without one.
    if (p.selected.empty()) {
        ix_error_text("No usable bands\n");
        return 1;
    }
    settle_grid(h, p);
    ix.control->input_bands = p.info->band_count;
    // The sizes come from the file, so they are tested before the output is created and the line
    // buffers are allocated.
    if (!cells_fit(p.lines, p.cells, static_cast<int64_t>(p.selected.size()))) {
        ix_error_text("Unable to open %s\n", input);
        return kFailed;
    }
    h->rasterinfo.translator = nullptr;
    Outputs outputs;
    RasterHandle out{};
    // Must come before im_eow_raster, which opens the output for writing and could destroy an
    // input of the same name.
    if (!output_is_not_input(input, header_name.c_str(), h->DataFile))
        return 1;
    if (im_eow_raster(&out, h, nullptr) != 0) {
        ix_error_text("%s\n", KSS_error_text());
        ec_raster(&out);
        return 1;
    }
    // Named only once the output is open, so the returns above leave files of these names alone;
    // from here on a failure calls remove.
    outputs.name(ix.program, header_name, data_file);
    const size_t line_bytes =
        static_cast<size_t>(p.cells) * static_cast<size_t>(h->rasterinfo.CellSize);
    // One line buffer per selected band, in selection order. The outer vector must not grow after
    // the pointers to its buffers are taken.
    std::vector<std::vector<unsigned char>> lines(p.selected.size(),
                                                  std::vector<unsigned char>(line_bytes));
    std::vector<void *> pointers;
    for (auto &l : lines)
        pointers.push_back(l.data());
    std::vector<unsigned char> scratch;
    bool ok = true;
    // Each turn gathers the same line of all the bands and writes them with one call. The first
    // failure ends both loops, and its error text is printed below.
    for (int32_t line = 0; ok && line < p.lines; ++line) {
        for (size_t k = 0; ok && k < p.selected.size(); ++k)
            ok = read_line(input, h, p, p.selected[k], line, lines[k].data(), &scratch);
        if (ok)
            ok = ep_raster(&out, pointers.data(), 1) == 0;
        // The product is taken in 64 bits, as a line number from 21474837 on times 100 would pass
        // the 32-bit limit.
        if (ok)
            ix_update_gauge(static_cast<int>(int64_t{line} * 100 / p.lines));
    }
    if (!ok) {
        ix_error_text("%s\n", KSS_error_text());
        ec_raster(&out);
        outputs.remove();
        return 1;
    }
    ix_update_gauge(100);
    // A close that fails counts as a failed write, and the output is removed.
    if (ec_raster(&out) != 0) {
        ix_error_text("%s\n", KSS_error_text());
        outputs.remove();
        return 1;
    }
    if (p.info->product_code == HDF_PRODUCT_RASTER && p.info->has_palette)
        write_palette(p, header_name);
    // Written after the data is closed, so a header is not left describing a raster that failed.
    if (im_ep_dshdr(h) != 0) {
        ix_error_text("%s\n", KSS_error_text());
        outputs.remove();
        return 1;
    }
    return 0;
}

int run_hdf(IxRun &ix, int argc, char **argv) {
    // A negative result means go on; 0 ends the run well, and a positive one becomes kFailed.
    const int parsed = ix.parse(argc, argv);
    if (parsed >= 0)
        return parsed == 0 ? 0 : kFailed;
    const char *input = ix.control->file_name;
    if (!input) {
        ix_usage();
        return kFailed;
    }
    Product product;
    // Handled before the test of the output name, because the table of contents needs none.
    if (ix_selected_toc())
        return table_of_contents(input, ix.header, product);
    if (!ix.header->DataFile || !*ix.header->DataFile) {
        ix_usage();
        return kFailed;
    }
    return import(ix, input, product);
}

} // namespace

int imp_hdf_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_hdf", kSwitches, run_hdf);
}

} // namespace kestrum::imp
