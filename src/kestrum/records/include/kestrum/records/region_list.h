#pragma once
// The regions of a raster dataset header (named polygons and classes with their statistics):
// finding, adding and deleting them, their names, the statistics file beside a header (block
// StatsFile, extension ".stats"), and the band groups of an algorithm's layers.

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <cstdint>

extern "C" {

// A list of regions (block StatsFile).
struct StatsFile {
    RegionInfo *regions;
};

int ea_statsfile(StatsFile **file);
int ef_statsfile(StatsFile *file);
// Appends each region as it is read: a region whose read fails stays in the list.
int eg_statsfile(StatsFile **file, const char *path);
int ep_statsfile(StatsFile *file, const char *path);
int cp_statsfile(StatsFile **out, const StatsFile *source);

// Names compare without regard to case.
int KSS_find_region(RegionInfo **region, const DatasetHeader *header, const char *name);
// The header takes the region; error 36 when one of that name exists.
int KSS_add_region(DatasetHeader *header, RegionInfo *region);
int KSS_delete_region(DatasetHeader *header, const char *name);
// A null-terminated array of copies of the region names (count may be null).
int KSS_get_rname_array(char ***names, int32_t *count, const DatasetHeader *header);
void KSS_free_rname_array(char ***names);
// The name of the class region of that number, the header's own string; null when none.
const char *KSS_find_class_name(const DatasetHeader *header, int32_t class_number);
// Appends the regions of the statistics file beside a raster header; 0 or the reader's code.
int KSS_attach_statsfile(DatasetHeader *header);

// One group of layers of a surface with the same name ("Vector" for links, else the description,
// else the type's name, compared without regard to case).
struct MsInfo {
    MsInfo *next;
    char *name;
    Surface *surface;
    Stream **layers; // in algorithm order
    int32_t count;
};

int KSS_setup_msinfo(MsInfo **list, const Algorithm *algorithm);
int KSS_setup_msinfo_surface(MsInfo **list, const Surface *surface);
void KSS_free_msinfos(MsInfo **list);

} // extern "C"
