// The records of the HDF product library, its lock, the typing of a file into a product code and
// the readers of metadata text from attributes and Vdata records.

#include "hdf_internal.h"

#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ksmhdf {

std::recursive_mutex &hdf_lock() {
    static std::recursive_mutex lock;
    return lock;
}

bool read_attribute_text(int32 object, const char *attribute, std::string *text) {
    const int32 index = SDfindattr(object, attribute);
    if (index == FAIL)
        return false;
    char name[H4_MAX_NC_NAME + 1] = "";
    int32 type = 0, count = 0;
    if (SDattrinfo(object, index, name, &type, &count) == FAIL || count < 0)
        return false;
    const int32 size = DFKNTsize(type);
    if (size <= 0 || int64_t{count} * size > kMaxAttributeBytes)
        return false;
    std::vector<char> buffer(static_cast<size_t>(count) * static_cast<size_t>(size) + 10, 0);
    if (SDreadattr(object, index, buffer.data()) == FAIL)
        return false;
    buffer.back() = 0;
    text->assign(buffer.data());
    return true;
}

std::string directory_of(const char *file) {
    const char *slash = std::strrchr(file, '/');
    if (!slash)
        return {};
    return std::string(file, static_cast<size_t>(slash - file + 1));
}

} // namespace ksmhdf

using namespace ksmhdf;

extern "C" {

int ea_hdfinfo(hdfinfo **info) {
    auto *r = static_cast<hdfinfo *>(malloc_or_die(sizeof(hdfinfo)));
    std::memset(r, 0, sizeof *r);
    r->file_id = r->sd_id = r->gr_id = -1;
    r->product_code = HDF_PRODUCT_NONE;
    r->palette_id = r->raster_id = -1;
    r->data_fd = -1;
    *info = r;
    return 0;
}

int ef_hdfinfo(hdfinfo *info) {
    if (!info)
        return 0;
    if (info->data_fd >= 0)
        close(info->data_fd);
    safe_free(info->file_name);
    safe_free(info->line_buffer);
    for (int32_t k = 0; k < info->band_count; ++k)
        ef_bandinfo(info->bands[k]);
    safe_free(info->bands);
    delete[] info->strips;
    safe_free(info);
    return 0;
}

int ea_bandinfo(bandinfo **band) {
    auto *b = static_cast<bandinfo *>(malloc_or_die(sizeof(bandinfo)));
    std::memset(b, 0, sizeof *b);
    b->x_dim = 1;
    b->y_dim = 0;
    b->rank = 2;
    b->scale = 1.0;
    b->offset = 0.0;
    b->sds_id = -1;
    *band = b;
    return 0;
}

int ef_bandinfo(bandinfo *band) {
    if (!band)
        return 0;
    safe_free(band->display_name);
    safe_free(band);
    return 0;
}

int ksm_hdf_attr_read_meta_object(const hdfinfo *info, const char *attribute, const char *object,
                                  char **value, int skip) {
    *value = nullptr;
    std::lock_guard lock(hdf_lock());
    std::string text, found;
    if (!read_attribute_text(info->sd_id, attribute, &text) ||
        !meta_object_value(text, object, skip, &found))
        return -1;
    *value = strsave(found.c_str());
    return 0;
}

char *ksm_hdf_class_read_meta_object(int32_t file_id, const char *class_name, const char *field) {
    std::lock_guard lock(hdf_lock());
    const int32 ref = VSfindclass(file_id, class_name);
    if (ref <= 0)
        return nullptr;
    const int32 vs = VSattach(file_id, ref, "r");
    if (vs == FAIL)
        return nullptr;
    int32 records = 0, interlace = 0, size = 0;
    char fields[VSFIELDMAX * FIELDNAMELENMAX + 1] = "";
    char name[VSNAMELENMAX + 1] = "";
    std::string text;
    bool ok = VSinquire(vs, &records, &interlace, fields, &size, name) != FAIL && records > 0 &&
              size > 0 && size <= kMaxRecordBytes && VSsetfields(vs, fields) != FAIL;
    if (ok) {
        std::vector<char> buffer(kMaxRecordBytes + 1, 0);
        ok = VSread(vs, reinterpret_cast<uint8 *>(buffer.data()), 1, interlace) == 1;
        if (ok)
            text.assign(buffer.data(), static_cast<size_t>(size));
    }
    VSdetach(vs);
    std::string value;
    if (!ok || !record_field_value(text, field, &value))
        return nullptr;
    return strsave(value.c_str());
}

bool ksm_hdf_is_basic_raster(const char *file) {
    std::lock_guard lock(hdf_lock());
    if (!structure_is_sound(file))
        return false;
    const int32 f = Hopen(file, DFACC_READ, 0);
    if (f == FAIL)
        return false;
    int32 images = 0;
    const int32 gr = GRstart(f);
    if (gr != FAIL) {
        int32 attrs = 0;
        if (GRfileinfo(gr, &images, &attrs) == FAIL)
            images = 0;
        GRend(gr);
    }
    Hclose(f);
    return images > 0;
}

bool ksm_hdf_is_vegetation(int32_t sd_id) {
    std::lock_guard lock(hdf_lock());
    return SDnametoindex(sd_id, "PIXEL DATA") != FAIL || SDnametoindex(sd_id, "PIXEL_DATA") != FAIL;
}

bool ksm_hdf_is_master(int32_t sd_id) {
    std::lock_guard lock(hdf_lock());
    return SDfindattr(sd_id, "title") != FAIL;
}

int ksm_hdf_get_modis_type(int32_t sd_id, int32_t, void *, const char *, int32_t *code) {
    std::lock_guard lock(hdf_lock());
    std::string text, name;
    if (!read_attribute_text(sd_id, "CoreMetadata.0", &text) || !short_name_of(text, &name))
        return 169;
    const int32_t c = modis_code_of(name);
    if (c < 0)
        return 169;
    *code = c;
    return 0;
}

int ksm_hdf_get_aster_type(int32_t sd_id, int32_t, void *, const char *file, int32_t *code) {
    std::lock_guard lock(hdf_lock());
    std::string text, name;
    if (!read_attribute_text(sd_id, "coremetadata.0", &text) || !short_name_of(text, &name))
        return 169;
    auto has_attribute = [&](const char *a) { return SDfindattr(sd_id, a) != FAIL; };
    auto has_vgroup = [&](const char *v) {
        if (!structure_is_sound(file))
            return false;
        const int32 f = Hopen(file, DFACC_READ, 0);
        if (f == FAIL)
            return false;
        bool found = false;
        if (Vinitialize(f) != FAIL) {
            found = Vfind(f, v) > 0;
            Vfinish(f);
        }
        Hclose(f);
        return found;
    };
    const int32_t c = aster_code_of(name, has_attribute, has_vgroup);
    if (c < 0)
        return 169;
    *code = c;
    return 0;
}

int ksm_hdf_get_landsat_type(void *, const char *file, int32_t *code) {
    std::lock_guard lock(hdf_lock());
    *code = HDF_PRODUCT_NONE;
    const std::string dir = directory_of(file);
    HXsetdir(dir.empty() ? "." : dir.c_str());
    if (!structure_is_sound(file))
        return 169;
    const int32 f = Hopen(file, DFACC_READ, 0);
    if (f == FAIL)
        return 169;
    char *type = nullptr;
    if (Vinitialize(f) != FAIL) {
        type = ksm_hdf_class_read_meta_object(f, "LPGS_Metadata", "PRODUCT_TYPE");
        Vfinish(f);
    }
    Hclose(f);
    if (!type)
        return 169;
    if (strcasecmp(type, "L1G") == 0)
        *code = HDF_PRODUCT_L7_L1G;
    else if (strcasecmp(type, "L1R") == 0)
        *code = HDF_PRODUCT_L7_L1R;
    else if (strcasecmp(type, "L0R") == 0)
        *code = HDF_PRODUCT_L7_L0R;
    safe_free(type);
    return 0;
}

namespace {
// Only regular files are handed to HDF's test, which opens them: a named pipe would wait for a
// writer, a device would be read.
bool regular_file(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

int ksm_hdf_landsat_get_index_file(void *arg, const char *file, char **hdf_file, int32_t *code) {
    *hdf_file = nullptr;
    if (!file)
        return 169;
    const std::string dir = directory_of(file);
    if (dir.empty())
        return 169;
    // Entries in name order: the order of a directory listing is the file system's own.
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::lock_guard lock(hdf_lock());
    for (const std::string &n : names) {
        if (n == "." || n == "..")
            continue;
        const std::string path = dir + n;
        int32_t c = HDF_PRODUCT_NONE;
        if (regular_file(path) && Hishdf(path.c_str()) &&
            ksm_hdf_get_landsat_type(arg, path.c_str(), &c) == 0) {
            *hdf_file = strsave(path.c_str());
            *code = c;
            return 0;
        }
    }
    return 169;
}

int ksm_hdf_get_hdf_product_type(void *arg, const char *file, int32_t *code) {
    *code = HDF_PRODUCT_NONE;
    if (!file)
        return 169;
    std::lock_guard lock(hdf_lock());
    if (!regular_file(file) || !Hishdf(file)) {
        char *found = nullptr;
        const int rc = ksm_hdf_landsat_get_index_file(arg, file, &found, code);
        safe_free(found);
        return rc;
    }
    // A damaged HDF file is one that cannot be opened.
    if (!structure_is_sound(file))
        return 1;
    if (ksm_hdf_is_basic_raster(file)) {
        *code = HDF_PRODUCT_RASTER;
        return 0;
    }
    const int32 sd = SDstart(file, DFACC_READ);
    if (sd == FAIL)
        return 1;
    const int32 aster = SDfindattr(sd, "coremetadata.0");
    if (aster != FAIL) {
        if (ksm_hdf_get_aster_type(sd, aster, arg, file, code) != 0)
            *code = HDF_PRODUCT_GENERIC;
    } else if (ksm_hdf_get_modis_type(sd, 0, arg, file, code) == 0) {
    } else if (ksm_hdf_is_vegetation(sd)) {
        *code = HDF_PRODUCT_VEGETATION;
    } else if (ksm_hdf_is_master(sd)) {
        *code = HDF_PRODUCT_MASTER;
    } else if (ksm_hdf_get_landsat_type(arg, file, code) != 0) {
        *code = HDF_PRODUCT_GENERIC;
    }
    SDend(sd);
    return 0;
}

} // extern "C"
