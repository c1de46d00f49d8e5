// The region list of a raster dataset header: find, add, delete, names, class names, and the
// regions of the statistics file beside the header.

#include "kestrum/records/region_list.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/paths.h"

#include <vector>

using namespace kestrum::records;

namespace {

bool named(const RegionInfo *r, const char *name) {
    return r->RegionName != nullptr && name != nullptr && KSS_strcasecmp(r->RegionName, name) == 0;
}

} // namespace

extern "C" {

int KSS_find_region(RegionInfo **region, const DatasetHeader *h, const char *name) {
    *region = nullptr;
    if (h != nullptr)
        for (RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next)
            if (named(r, name)) {
                *region = r;
                return 0;
            }
    return kss_error::cannot_find_region(name ? name : "");
}

int KSS_add_region(DatasetHeader *h, RegionInfo *region) {
    if (h == nullptr)
        return kss_error::null_dataset_header();
    RegionInfo **tail = &h->rasterinfo.regions;
    for (; *tail != nullptr; tail = &(*tail)->next)
        if (named(*tail, region->RegionName))
            return kss_error::region_exists(region->RegionName);
    region->next = nullptr;
    *tail = region;
    return 0;
}

int KSS_delete_region(DatasetHeader *h, const char *name) {
    if (h != nullptr)
        for (RegionInfo **p = &h->rasterinfo.regions; *p != nullptr; p = &(*p)->next)
            if (named(*p, name)) {
                RegionInfo *r = *p;
                *p = r->next;
                r->next = nullptr;
                ef_regioninfo(r);
                return 0;
            }
    return kss_error::cannot_find_region(name ? name : "");
}

int KSS_get_rname_array(char ***names, int32_t *count, const DatasetHeader *h) {
    std::vector<const char *> found;
    if (h != nullptr && h->DataType == DataType_Raster)
        for (const RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next)
            if (r->RegionName != nullptr)
                found.push_back(r->RegionName);
    char **array = alloc_array<char *>(found.size() + 1);
    for (size_t i = 0; i < found.size(); ++i)
        array[i] = strsave(found[i]);
    *names = array;
    if (count != nullptr)
        *count = static_cast<int32_t>(found.size());
    return 0;
}

void KSS_free_rname_array(char ***names) {
    if (names == nullptr || *names == nullptr)
        return;
    for (char **p = *names; *p != nullptr; ++p)
        safe_free(*p);
    safe_free(*names);
    *names = nullptr;
}

const char *KSS_find_class_name(const DatasetHeader *h, int32_t class_number) {
    if (h != nullptr)
        for (const RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next)
            if (r->Type == Region_Class && r->ClassNumber == class_number)
                return r->RegionName;
    return nullptr;
}

int KSS_attach_statsfile(DatasetHeader *h) {
    if (h == nullptr || h->DataType != DataType_Raster || is_empty(h->Name))
        return 0;
    char *path = KSM_replace_ext(h->Name, ".stats");
    if (path == nullptr || !fileexists(path)) {
        safe_free(path);
        return 0;
    }
    StatsFile *file = nullptr;
    int result = eg_statsfile(&file, path);
    safe_free(path);
    RegionInfo **tail = &h->rasterinfo.regions;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = file->regions;
    file->regions = nullptr;
    ef_statsfile(file);
    return result;
}

} // extern "C"
