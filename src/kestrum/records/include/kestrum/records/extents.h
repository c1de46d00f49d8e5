#pragma once
// Corner pairs (Extents, read and written under a block name the caller gives) and the target
// coordinate space of a map-to-map rectification (block MapToMapInfo).

#include "kestrum/records/coordspace.h"

struct KssMember;

extern "C" {

struct Extents {
    Dscoord TopLeftCorner;
    Dscoord BottomRightCorner;
};

struct MapToMapInfo {
    CoordSpace CoordinateSpace;
};

int ea_extents(Extents **extents);
int ef_extents(Extents *extents);
int ee_extents(KssMember **table);
int eg_extents_spec_noalloc_internal(Extents *extents, const char *path, const CoordSpace *space,
                                     const char *block);
int ep_extents_spec_internal(Extents *extents, const char *path, const CoordSpace *space,
                             const char *block);
int cp_extents_noalloc(Extents *destination, const Extents *source);

int ea_map_to_map_info(MapToMapInfo **info);
int ef_map_to_map_info(MapToMapInfo *info);
int eg_map_to_map_info_spec(MapToMapInfo **info, const char *path);
int eg_map_to_map_info_spec_noalloc(MapToMapInfo *info, const char *path);
int ep_map_to_map_info_spec(MapToMapInfo *info, const char *path);
int cp_map_to_map_info_noalloc(MapToMapInfo *destination, const MapToMapInfo *source);

} // extern "C"
