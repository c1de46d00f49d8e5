// Radar image description of a dataset header (block RadarInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_records.h"

using namespace kestrum::records;

namespace {

enum {
    RADARINFO_IMAGETYPE = 1,
    RADARINFO_PLATFORM = 2,
    RADARINFO_RANGEDIR = 3,
    RADARINFO_RANGECELL = 4,
    RADARINFO_AZIMUTHCELL = 5,
    RADARINFO_LOOKS = 6,
    RADARINFO_LOOKANGLE = 7,
    RADARINFO_ALTITUDE_OLD = 8,
    RADARINFO_ALTITUDE = 9,
    RADARINFO_NEAR = 10,
    RADARINFO_FAR = 11,
};

const KssEnum image_types[] = {{0, "Unknown"}, {1, "SlantRange"}, {2, "GroundRange"}, {0, nullptr}};
const KssEnum platform_types[] = {{0, "Unknown"}, {1, "Aircraft"}, {2, "Spacecraft"}, {0, nullptr}};

const KssMember radarinfo_table[] = {
    {RADARINFO_IMAGETYPE, "ImageType", VTYPE_ENUM, image_types},
    {RADARINFO_PLATFORM, "SensorPlatformType", VTYPE_ENUM, platform_types},
    {RADARINFO_RANGEDIR, "RangeDirection", VTYPE_DMS, nullptr},
    {RADARINFO_RANGECELL, "RangeCellSize", VTYPE_FLOAT, nullptr},
    {RADARINFO_AZIMUTHCELL, "AzimuthCellSize", VTYPE_FLOAT, nullptr},
    {RADARINFO_LOOKS, "NumberOfLooks", VTYPE_INT, nullptr},
    {RADARINFO_LOOKANGLE, "LookAngle", VTYPE_DMS, nullptr},
    {RADARINFO_ALTITUDE_OLD, "AltitudeAboveTerrane", VTYPE_FLOAT, nullptr},
    {RADARINFO_ALTITUDE, "AltitudeAboveTerrain", VTYPE_FLOAT, nullptr},
    {RADARINFO_NEAR, "NearRangeDistance", VTYPE_FLOAT, nullptr},
    {RADARINFO_FAR, "FarRangeDistance", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_radarinfo_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<RadarInfo *>(record);
    switch (v->code) {
    case RADARINFO_IMAGETYPE:
        r->ImageType = v->v.i;
        r->present = 1;
        break;
    case RADARINFO_PLATFORM:
        r->SensorPlatformType = v->v.i;
        break;
    case RADARINFO_RANGEDIR:
        r->RangeDirection = v->v.d * kPi / 180.0;
        break;
    case RADARINFO_RANGECELL:
        r->RangeCellSize = v->v.d;
        break;
    case RADARINFO_AZIMUTHCELL:
        r->AzimuthCellSize = v->v.d;
        break;
    case RADARINFO_LOOKS:
        r->NumberOfLooks = v->v.i;
        break;
    case RADARINFO_LOOKANGLE:
        r->LookAngle = v->v.d * kPi / 180.0;
        break;
    case RADARINFO_ALTITUDE_OLD:
    case RADARINFO_ALTITUDE:
        r->AltitudeAboveTerrain = v->v.d;
        break;
    case RADARINFO_NEAR:
        r->NearRangeDistance = v->v.d;
        break;
    case RADARINFO_FAR:
        r->FarRangeDistance = v->v.d;
        break;
    default:
        break;
    }
}

void write_radarinfo_members(const void *record) {
    const auto *r = static_cast<const RadarInfo *>(record);
    ep_line(&r->ImageType, RADARINFO_IMAGETYPE, radarinfo_table);
    ep_line(&r->SensorPlatformType, RADARINFO_PLATFORM, radarinfo_table);
    double range_direction = r->RangeDirection * 180.0 / kPi;
    ep_line(&range_direction, RADARINFO_RANGEDIR, radarinfo_table);
    ep_line(&r->RangeCellSize, RADARINFO_RANGECELL, radarinfo_table);
    ep_line(&r->AzimuthCellSize, RADARINFO_AZIMUTHCELL, radarinfo_table);
    ep_line(&r->NumberOfLooks, RADARINFO_LOOKS, radarinfo_table);
    double look_angle = r->LookAngle * 180.0 / kPi;
    ep_line(&look_angle, RADARINFO_LOOKANGLE, radarinfo_table);
    ep_line(&r->AltitudeAboveTerrain, RADARINFO_ALTITUDE, radarinfo_table);
    ep_line(&r->NearRangeDistance, RADARINFO_NEAR, radarinfo_table);
    ep_line(&r->FarRangeDistance, RADARINFO_FAR, radarinfo_table);
}

void radarinfo_write_nothing(const void *) {}

} // namespace

extern "C" {

int ea_radarinfo(RadarInfo **radar) {
    *radar = alloc_record<RadarInfo>();
    return 0;
}

int ee_radarinfo(KssMember **table) {
    return copy_member_table(table, radarinfo_table);
}

int ef_radarinfo(RadarInfo *radar) {
    safe_free(radar);
    return 0;
}

int eg_radarinfo_noalloc(RadarInfo *radar, const char *path) {
    *radar = RadarInfo{};
    radar->present = 1;
    radar->ImageType = 1; // SlantRange
    radar->RangeCellSize = 1.0;
    radar->AzimuthCellSize = 1.0;
    return eg_general(radar, path, "RadarInfo", radarinfo_table, read_radarinfo_member);
}

int eg_radarinfo(RadarInfo **radar, const char *path) {
    ea_radarinfo(radar);
    return eg_radarinfo_noalloc(*radar, path);
}

int ep_radarinfo(RadarInfo *radar, const char *path) {
    if (radar != nullptr && radar->present == 0)
        return 0;
    return ep_general(radar, path, "RadarInfo", write_radarinfo_members);
}

int ep_radarinfo_vds(RadarInfo *radar, const char *path) {
    static const RadarInfo empty{};
    return ep_general(radar ? radar : &empty, path, "RadarInfo", radarinfo_write_nothing);
}

int cp_radarinfo_noalloc(RadarInfo *destination, const RadarInfo *source) {
    *destination = *source;
    return 0;
}

} // extern "C"
