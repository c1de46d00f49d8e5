// The HDF interfaces of an open product, started and ended as its product code needs, and the
// palette of a raster image.

#include "hdf_internal.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/lut.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ksmhdf {

namespace {

bool reads_data_sets(int32_t code) {
    return is_modis_or_generic(code) || is_aster(code) || code == HDF_PRODUCT_VEGETATION ||
           code == HDF_PRODUCT_L7_L1R || code == HDF_PRODUCT_L7_L1G;
}

// The V interface is started for every product but raster images and vegetation products.
bool uses_vgroups(int32_t code) {
    return code != HDF_PRODUCT_RASTER && code != HDF_PRODUCT_VEGETATION;
}

} // namespace

int open_interfaces(hdfinfo *info, const char *file, void *arg) {
    const int32_t code = info->product_code;
    std::lock_guard lock(hdf_lock());
    if (code != HDF_PRODUCT_RASTER && !reads_data_sets(code))
        return 169;
    // A file damaged since it was typed is one that cannot be opened.
    if (!structure_is_sound(file))
        return 1;
    if (code == HDF_PRODUCT_RASTER) {
        info->file_id = Hopen(file, DFACC_READ, 0);
        if (info->file_id == FAIL || (info->gr_id = GRstart(info->file_id)) == FAIL)
            return 1;
    } else {
        info->sd_id = SDstart(file, DFACC_READ);
        info->file_id = Hopen(file, DFACC_READ, 0);
        if (info->sd_id == FAIL || info->file_id == FAIL)
            return 1;
        if (info->data_fd < 0)
            info->data_fd = open(file, O_RDONLY | O_CLOEXEC);
        if (code == HDF_PRODUCT_L7_L1R || code == HDF_PRODUCT_L7_L1G) {
            const std::string dir = directory_of(file);
            HXsetdir(dir.empty() ? "." : dir.c_str());
        }
        if (uses_vgroups(code) && Vinitialize(info->file_id) == FAIL) {
            Hclose(info->file_id);
            info->file_id = -1;
            return 1;
        }
    }
    ksm_hdf_read_band_info(info, arg);
    return 0;
}

void end_interfaces(hdfinfo *info) {
    std::lock_guard lock(hdf_lock());
    for (int32_t k = 0; k < info->band_count; ++k)
        if (info->bands[k]->sds_id != -1) {
            SDendaccess(info->bands[k]->sds_id);
            info->bands[k]->sds_id = -1;
        }
    if (info->raster_id != -1)
        GRendaccess(info->raster_id);
    // Ending the V interface where it was not started leaks HDF4's ids.
    if (info->file_id != -1 && uses_vgroups(info->product_code))
        Vfinish(info->file_id);
    if (info->gr_id != -1)
        GRend(info->gr_id);
    if (info->file_id != -1)
        Hclose(info->file_id);
    if (info->sd_id != -1)
        SDend(info->sd_id);
    info->raster_id = info->gr_id = info->file_id = info->sd_id = -1;
    if (info->data_fd >= 0)
        close(info->data_fd);
    info->data_fd = -1;
}

LookUpTable *palette_lut(const hdfinfo *info) {
    unsigned char palette[768] = {};
    {
        std::lock_guard lock(hdf_lock());
        int32 ncomp = 0, nt = 0, interlace = 0, entries = 0;
        const int32 lut = GRgetlutid(info->raster_id, 0);
        if (lut == FAIL || GRgetlutinfo(lut, &ncomp, &nt, &interlace, &entries) == FAIL ||
            ncomp != 3 || entries < 1 || entries > 256 || DFKNTsize(nt) != 1)
            return nullptr;
        // GRreadlut reads the palette's whole element, however long the file says it is: one
        // longer than its entries would run past the buffer.
        const uint16 ref = GRluttoref(lut);
        int32 bytes = Hlength(info->file_id, DFTAG_LUT, ref);
        if (bytes == FAIL)
            bytes = Hlength(info->file_id, DFTAG_IP8, ref);
        if (bytes != ncomp * entries || GRreadlut(lut, palette) == FAIL)
            return nullptr;
    }
    LookUpTable *table = nullptr;
    ea_lut(&table);
    table->LoadMethod = LutLoad_Truncate;
    table->NrEntries = 256;
    table->entries = static_cast<LutEntry *>(malloc_or_die(256 * sizeof(LutEntry)));
    for (int i = 0; i < 256; ++i)
        table->entries[i] = LutEntry{i, static_cast<uint16_t>(palette[3 * i] * 256),
                                     static_cast<uint16_t>(palette[3 * i + 1] * 256),
                                     static_cast<uint16_t>(palette[3 * i + 2] * 256)};
    return table;
}

} // namespace ksmhdf
