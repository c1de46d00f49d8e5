// The HDF translator (read only): MODIS, ASTER, Landsat 7, SPOT Vegetation products, plain HDF
// raster images and other HDF files as datasets, through the HDF product library. Every band is
// delivered in the product's common cell type on the grid of its largest band; coarser bands are
// read at their own resolution and repeated.

#include "ksmhdf/ksmhdf.h"

#include "raster_translators/translator_base.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/numbers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using raster_translators::selected_band;
using raster_translators::set_text;

// Answers a header query and serves reads from one hdfinfo record. The query detects the product
// code, opens the interfaces, copies size, cell type, null value and band names into the header,
// and ends the interfaces again. The open repeats the detection but leaves the interfaces open and
// hands the record to the handle's translator_data, where line and point reads share one routine
// until the close. Both hold the library lock while they work. The closer frees only the record,
// so the interfaces must be ended explicitly before it runs.
struct HdfCloser {
    void operator()(hdfinfo *info) const { ef_hdfinfo(info); }
};
using HdfPtr = std::unique_ptr<hdfinfo, HdfCloser>;

// True for whatever stat can reach, a directory included; a path that cannot be examined counts as
// absent.
bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool ends_with_ci(const std::string &s, const char *tail) {
    const size_t n = std::strlen(tail);
    // The length test comes first, so the pointer never lands before the start of the string. For
    // "a.MET" and ".met" the comparison starts at offset 5 - 4 = 1 and ignores case.
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// Header query. The chosen HDF file of a ".met" name, then typing and the band list.
int build_header(DatasetHeader *h, const char *file) {
    if (!file)
        return kss_error::raster_filetype_unknown();
    std::string chosen = file;
    if (ends_with_ci(chosen, ".met")) {
        // "scene.met" gives the stem "scene" and picks "scene.hdf" if that exists. "scene.hdf.met"
        // gives "scene.hdf"; with no "scene.hdf.hdf" beside it, the stem itself is the data file.
        const std::string stem = chosen.substr(0, chosen.size() - 4);
        chosen = exists(stem + ".hdf") ? stem + ".hdf" : stem;
    }
    set_text(&h->DataFile, chosen.c_str());
    set_text(&h->Version, "7.1");
    raster_translators::set_space(&h->coordspace, "WGS84", "LOCAL", "NATURAL", CoordSys_EN);
    h->DataType = DataType_Raster;
    RasterInfo &r = h->rasterinfo;
    r.null_value_set = 0;
    set_text(&h->Name, nullptr);
    set_text(&h->Description, nullptr);
    set_text(&h->SourceDataset, nullptr);
    h->HeaderOffset = 0;
    h->DataSetType = DataSetType_Translated;
    // The pointer is cleared right after the free, so the header does not keep a freed algorithm
    // record.
    ef_algorithm(h->algorithm);
    h->algorithm = nullptr;
    // A default that stands unless the product has a nominal cell size above 0, or a coordinate
    // space setup below changes it.
    r.cellinfo.Xdimension = r.cellinfo.Ydimension = 1.0;
    h->ByteOrder = byteorder();

    // Declared before info, so it is destroyed after it: the record is still freed under the lock
    // on every return below.
    std::lock_guard lock(ksmhdf::hdf_lock());
    int32_t code = HDF_PRODUCT_NONE;
    int rc = ksm_hdf_get_hdf_product_type(h, chosen.c_str(), &code);
    // Code 169 is reported as an unknown file type, other failures as a file that cannot be
    // opened. The same split applies to open_interfaces.
    if (rc != 0)
        return rc == 169 ? kss_error::raster_filetype_unknown() : kss_error::cannot_open_file(file);
    hdfinfo *raw = nullptr;
    ea_hdfinfo(&raw);
    HdfPtr info(raw);
    info->product_code = code;
    std::string data_file = chosen;
    // These two Landsat products are opened through an index file. Its path also replaces DataFile
    // in the header, because open_read prefers that name and must reach the same file.
    if (code == HDF_PRODUCT_L7_L1R || code == HDF_PRODUCT_L7_L1G) {
        char *index = nullptr;
        int32_t found = code;
        if (ksm_hdf_landsat_get_index_file(h, file, &index, &found) != 0)
            return kss_error::raster_filetype_unknown();
        // The path is copied into the string before the buffer from the lookup is freed; index
        // must not be used afterwards.
        data_file = index;
        safe_free(index);
        set_text(&h->DataFile, data_file.c_str());
    }
    rc = ksmhdf::open_interfaces(info.get(), data_file.c_str(), h);
    if (rc == 0) {
        const double nominal = ksmhdf::nominal_cell_size(code);
        if (nominal > 0) {
            r.cellinfo.Xdimension = nominal;
            r.cellinfo.Ydimension = nominal;
        }
        // The DEM is tested ahead of the general ASTER case, so it does not take the null value of
        // 0 that the other ASTER products get here.
        if (code == HDF_PRODUCT_ASTER_DEM) {
            ksm_hdf_aster_dem_setup_cspace(info.get(), h);
        } else if (ksmhdf::is_aster(code)) {
            r.null_value_set = 1;
            r.NullCellValue = 0;
            ksm_hdf_aster_get_origin(info.get(), h);
            ksm_hdf_aster_setup_cspace(info.get(), h);
        } else if (code == HDF_PRODUCT_VEGETATION) {
            r.null_value_set = 1;
            r.NullCellValue = 0;
        } else if (code == HDF_PRODUCT_L7_L1R || code == HDF_PRODUCT_L7_L1G) {
            ksm_hdf_landsat_setup_cspace(info.get(), h);
        }
        r.CellType = info->common_cell_type;
        r.CellSize = info->common_cell_size;
        // The grid is that of the largest band; a file with no bands yields 0 lines and 0 cells.
        r.NrOfLines = info->band_count > 0 ? info->largest_height : 0;
        r.NrOfCellsPerLine = info->band_count > 0 ? info->largest_width : 0;
        // The band entries must be allocated before the names are filled in. Names go through
        // strsave because info is freed on return while the header lives on.
        ea_rasterinfo_bandids(&r, info->band_count);
        for (int32_t k = 0; k < info->band_count; ++k)
            r.bandids[k].Value = strsave(info->bands[k]->display_name);
    }
    // Runs on success and failure alike, and only after the last use of info's bands; rc is
    // examined afterwards so that no error return skips it.
    ksmhdf::end_interfaces(info.get());
    if (rc == 169)
        return kss_error::raster_filetype_unknown();
    if (rc != 0)
        return kss_error::cannot_open_file(file);
    return 0;
}

// The palette of a plain raster image as a look-up table named after the data file, unless the
// table is there already. Written beside its place and renamed, so that a table is whole or
// absent; a failure leaves the open going on.
void write_palette(const hdfinfo *info, const char *data_file) {
    // Without the KESTRUM environment variable no table is written.
    if (!std::getenv("KESTRUM"))
        return;
    // Only the last path component names the table: "/data/a.hdf" is looked up as "a.hdf".
    const char *slash = std::strrchr(data_file, '/');
    char path[KSM_INSTALL_PATH_SIZE + 1] = "";
    if (KSM_get_lut_name(slash ? slash + 1 : data_file, path) != 0 || !*path || exists(path))
        return;
    LookUpTable *lut = ksmhdf::palette_lut(info);
    if (!lut)
        return;
    std::string temp = std::string(path) + ".XXXXXX";
    // mkstemp creates the file and so reserves a unique name; the descriptor is not needed, since
    // ep_lut writes by name.
    const int fd = ::mkstemp(temp.data());
    if (fd >= 0) {
        ::close(fd);
        if (ep_lut(lut, temp.c_str()) == 0) {
            // A table another open wrote meanwhile stays as it is.
            if (::link(temp.c_str(), path) != 0 && !exists(path))
                std::rename(temp.c_str(), path);
        }
        ::unlink(temp.c_str());
    }
    ef_lut(lut);
}

// Takes the data file from the header if it has one, else from the handle. On success the handle
// owns the hdfinfo, with its interfaces open, until close_dataset; on failure translator_data is
// left untouched.
int open_read(RasterHandle *handle, DatasetHeader *header) {
    const char *data_file = header && header->DataFile ? header->DataFile : handle->file_name;
    if (!data_file)
        return kss_error::raster_filetype_unknown();
    std::lock_guard lock(ksmhdf::hdf_lock());
    int32_t code = HDF_PRODUCT_NONE;
    const int rc = ksm_hdf_get_hdf_product_type(header, data_file, &code);
    if (rc != 0)
        return rc == 169 ? kss_error::raster_filetype_unknown()
                         : kss_error::cannot_open_file(data_file);
    hdfinfo *raw = nullptr;
    ea_hdfinfo(&raw);
    HdfPtr info(raw);
    info->file_name = strsave(data_file);
    info->product_code = code;
    const int open = ksmhdf::open_interfaces(info.get(), data_file, header);
    if (open != 0) {
        // HdfCloser frees the record but does not end its interfaces, so a failed open has to do
        // this itself before returning.
        ksmhdf::end_interfaces(info.get());
        return open == 169 ? kss_error::raster_filetype_unknown()
                           : kss_error::cannot_open_file(data_file);
    }
    if (code == HDF_PRODUCT_RASTER && info->has_palette)
        write_palette(info.get(), data_file);
    // Ownership passes to the handle here. A new error return belongs above this line, where info
    // still frees the record.
    handle->translator_data = info.release();
    return 0;
}

// Grid cells per band cell across a line. In the general case a band 1200 wide under a largest
// width of 4800 gives 4.0, so each of its cells serves four. The ASTER L1 products take the ratio
// from the band number instead, halved for night scenes: 6 would become 3.
double x_ratio_of(const hdfinfo *info, const bandinfo *b) {
    const int32_t code = info->product_code;
    if (code == HDF_PRODUCT_ASTER_L1A || code == HDF_PRODUCT_ASTER_L1B)
        return ksmhdf::aster_ratio(b->band_number);
    if (code == HDF_PRODUCT_ASTER_L1B_NIGHT)
        return ksmhdf::aster_ratio(b->band_number) * 0.5;
    return static_cast<double>(info->largest_width) / b->dim_sizes[b->x_dim];
}

// For the ASTER L1 products the ratio is the same in both directions; otherwise it comes from the
// heights, so x and y may differ.
double y_ratio_of(const hdfinfo *info, const bandinfo *b) {
    const int32_t code = info->product_code;
    if (code == HDF_PRODUCT_ASTER_L1A || code == HDF_PRODUCT_ASTER_L1B ||
        code == HDF_PRODUCT_ASTER_L1B_NIGHT)
        return x_ratio_of(info, b);
    return static_cast<double>(info->largest_height) / b->dim_sizes[b->y_dim];
}

// Fills buffers[k] with the handle's k-th selected band, one line after another, stride bytes
// apart. It stops at the first failure, so lines read before it remain in the buffers. A count
// below 1 succeeds without reading.
int read_cells(RasterHandle *h, void **buffers, int32_t first_line, int32_t count,
               int32_t first_cell, int32_t cells, int64_t stride, bool point) {
    auto *info = static_cast<hdfinfo *>(h->translator_data);
    if (!info)
        return kss_error::raster_error("No translator data. Could not read lines.");
    if (count < 1)
        return 0;
    const int32_t code = info->product_code;
    // A product code outside these families returns 0 with the buffers untouched.
    if (code != HDF_PRODUCT_RASTER && !ksmhdf::is_modis_or_generic(code) &&
        !ksmhdf::is_aster(code) && code != HDF_PRODUCT_VEGETATION && code != HDF_PRODUCT_L7_L1R &&
        code != HDF_PRODUCT_L7_L1G)
        return 0;
    // Kept outside the loops so that its storage can be reused from line to line and band to band.
    std::vector<unsigned char> scratch;
    for (int32_t l = 0; l < count; ++l) {
        const int32_t line = first_line + l;
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int band = selected_band(h, k);
            // Must precede the lookup in info->bands, which has band_count entries.
            if (band < 0 || band >= info->band_count)
                return kss_error::invalid_band_number();
            const bandinfo *b = info->bands[band];
            auto *out = static_cast<unsigned char *>(buffers[k]) + stride * l;
            int rc;
            // Plain raster images are read without ratios or a target type. The other products
            // pass both ratios and the common cell type, through one reader for points and another
            // for windows.
            if (code == HDF_PRODUCT_RASTER)
                rc = ksmhdf::read_raster_cells(info, band, line, first_cell, cells, out, &scratch);
            else if (point)
                rc = ksmhdf::read_band_cells(info, band, line, x_ratio_of(info, b),
                                             y_ratio_of(info, b), first_cell, cells,
                                             info->common_cell_type, out, &scratch);
            else
                rc = ksmhdf::read_band_cells_ahead(info, band, line, x_ratio_of(info, b),
                                                   y_ratio_of(info, b), first_cell, cells,
                                                   info->common_cell_type, out, &scratch);
            if (rc != 0) {
                using kestrum::text::format_text;
                if (point)
                    return kss_error::raster_error(
                        format_text("Error reading cell %d from line %d from file %s.", first_cell,
                                    line, info->file_name)
                            .c_str());
                return kss_error::raster_error(
                    format_text("Error reading line %d from file %s. first cell nr %d nr cells %d",
                                first_line, info->file_name, first_cell, cells)
                        .c_str());
            }
        }
    }
    return 0;
}

// The translator's entry points; a single cell is read as a window of one.
struct HdfTranslator : raster_translators::Translator<HdfTranslator> {
    static int get_info(RasterTranslator *t) {
        raster_translators::describe(t, "Aster/Modis/Landsat7/EODIS/Spot Vegetation",
                                     ".hdf;.met;.l1r;.l1g", "1.0", TRANSLATOR_READ);
        return 0;
    }
    static constexpr auto get_dataset_header = build_header;
    static constexpr auto open_dataset_read = open_read;
    // Reads the handle's current cell window; lines are packed with no padding, so the stride is
    // nr_cells times the cell size.
    static int read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
        return read_cells(h, buffers, first_line, count, h->first_cell_nr, h->nr_cells,
                          int64_t{h->nr_cells} * h->cellsizeof, false);
    }
    // With a count of 1 the line index stays 0, so a stride of 0 is enough.
    static int read_point(RasterHandle *h, void **values, int32_t line, int32_t cell) {
        return read_cells(h, values, line, 1, cell, 1, 0, true);
    }
    // Interfaces end before the record holding them is freed. Clearing the pointer makes a second
    // close do nothing and a later read fail with an error.
    static int close_dataset(RasterHandle *h) {
        auto *info = static_cast<hdfinfo *>(h->translator_data);
        if (info) {
            ksmhdf::end_interfaces(info);
            ef_hdfinfo(info);
            h->translator_data = nullptr;
        }
        return 0;
    }
};

} // namespace

KESTRUM_RASTER_TRANSLATOR(HdfTranslator, GetInfo, FreeInfo, GetFileAttrs, GetDatasetHeader,
                          OpenDatasetRead, ReadLines, ReadPoint, CloseDataset)
