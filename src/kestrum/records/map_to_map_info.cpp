// Target coordinate space of a map-to-map rectification (block MapToMapInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"

using namespace kestrum::records;

namespace {

const KssMember map_to_map_table[] = {
    {0, "CoordinateSpace", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_map_to_map_info_member(void *record, KssMemberValue *v) {
    if (v->code != 0)
        return;
    read_nested_coordspace(&static_cast<MapToMapInfo *>(record)->CoordinateSpace);
}

void write_map_to_map_info_members(const void *record) {
    auto *m = static_cast<MapToMapInfo *>(const_cast<void *>(record));
    ep_coordspace(&m->CoordinateSpace, nullptr);
}

} // namespace

extern "C" {

int ea_map_to_map_info(MapToMapInfo **info) {
    *info = alloc_record<MapToMapInfo>();
    (*info)->CoordinateSpace.unit_factor = 1.0;
    return 0;
}

int ef_map_to_map_info(MapToMapInfo *info) {
    if (info != nullptr)
        ef_coordspace_contents(&info->CoordinateSpace);
    safe_free(info);
    return 0;
}

int eg_map_to_map_info_spec_noalloc(MapToMapInfo *info, const char *path) {
    return eg_general(info, path, "MapToMapInfo", map_to_map_table, read_map_to_map_info_member);
}

int eg_map_to_map_info_spec(MapToMapInfo **info, const char *path) {
    ea_map_to_map_info(info);
    return eg_map_to_map_info_spec_noalloc(*info, path);
}

int ep_map_to_map_info_spec(MapToMapInfo *info, const char *path) {
    return ep_general(info, path, "MapToMapInfo", write_map_to_map_info_members);
}

int cp_map_to_map_info_noalloc(MapToMapInfo *destination, const MapToMapInfo *source) {
    return cp_coordspace_noalloc(&destination->CoordinateSpace, &source->CoordinateSpace);
}

} // extern "C"
