// The raster part of a dataset header (block RasterInfo) and the cell types.

#include "kestrum/records/rasterinfo.h"

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/warp_control.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

using namespace kestrum::records;

const KssEnum kestrum::records::cell_type_names[] = {
    {CellType_None, "None"},
    {CellType_Unknown, "Unknown"},
    {CellType_Unsigned8BitInteger, "Unsigned8BitInteger"},
    {CellType_Unsigned16BitInteger, "Unsigned16BitInteger"},
    {CellType_Unsigned32BitInteger, "Unsigned32BitInteger"},
    {CellType_Signed8BitInteger, "Signed8BitInteger"},
    {CellType_Signed16BitInteger, "Signed16BitInteger"},
    {CellType_Signed32BitInteger, "Signed32BitInteger"},
    {CellType_IEEE4ByteReal, "IEEE4ByteReal"},
    {CellType_IEEE8ByteReal, "IEEE8ByteReal"},
    {0, nullptr},
};

namespace {

enum {
    RASTERINFO_CELLTYPE = 0,
    RASTERINFO_NULLVALUE = 1,
    RASTERINFO_CELLINFO = 2,
    RASTERINFO_LINES = 3,
    RASTERINFO_CELLS = 4,
    RASTERINFO_REGCOORD = 5,
    RASTERINFO_REGCELLX = 6,
    RASTERINFO_REGCELLY = 7,
    RASTERINFO_BANDS = 8,
    RASTERINFO_BANDID = 9,
    RASTERINFO_REGION = 10,
    RASTERINFO_WARP = 11,
    RASTERINFO_SENSOR = 12,
    RASTERINFO_CLIP = 13,
};

const KssMember rasterinfo_table[] = {
    {RASTERINFO_CELLTYPE, "CellType", VTYPE_ENUM, cell_type_names},
    {RASTERINFO_NULLVALUE, "NullCellValue", VTYPE_FLOAT, nullptr},
    {RASTERINFO_CELLINFO, "CellInfo", VTYPE_BLOCK, nullptr},
    {RASTERINFO_LINES, "NrOfLines", VTYPE_INT, nullptr},
    {RASTERINFO_CELLS, "NrOfCellsPerLine", VTYPE_INT, nullptr},
    {RASTERINFO_REGCOORD, "RegistrationCoord", VTYPE_BLOCK, nullptr},
    {RASTERINFO_REGCELLX, "RegistrationCellX", VTYPE_FLOAT, nullptr},
    {RASTERINFO_REGCELLY, "RegistrationCellY", VTYPE_FLOAT, nullptr},
    {RASTERINFO_BANDS, "NrOfBands", VTYPE_INT, nullptr},
    {RASTERINFO_BANDID, "BandId", VTYPE_BLOCK, nullptr},
    {RASTERINFO_REGION, "RegionInfo", VTYPE_BLOCK, nullptr},
    {RASTERINFO_WARP, "WarpControl", VTYPE_BLOCK, nullptr},
    {RASTERINFO_SENSOR, "SensorInfo", VTYPE_BLOCK, nullptr},
    {RASTERINFO_CLIP, "ClipInfo", VTYPE_BLOCK, nullptr},
    {RASTERINFO_REGCOORD, "Origin", VTYPE_BLOCK, nullptr},
    {RASTERINFO_REGCELLX, "OriginCellX", VTYPE_FLOAT, nullptr},
    {RASTERINFO_REGCELLY, "OriginCellY", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct RasterRead {
    RasterInfo *info;
    const CoordSpace *space;
    int32_t bands_read = 0;
    bool bands_refused = false; // the band records could not be made (reported once)
    RegionInfo **region_tail;
};

void free_bandids(RasterInfo *ri) {
    if (ri->bandids != nullptr)
        for (int32_t i = 0; i < ri->NrOfBands; ++i)
            ef_bandid_contents(&ri->bandids[i]);
    safe_free(ri->bandids);
    ri->bandids = nullptr;
}

void read_rasterinfo_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<RasterRead *>(record);
    RasterInfo *ri = r->info;
    switch (v->code) {
    case RASTERINFO_CELLTYPE:
        ri->CellType = v->v.i;
        ri->CellSize = celltypesize(v->v.i);
        break;
    case RASTERINFO_NULLVALUE:
        ri->NullCellValue = v->v.d;
        ri->null_value_set = 1;
        break;
    case RASTERINFO_CELLINFO:
        eg_cellinfo_noalloc(&ri->cellinfo, nullptr);
        break;
    case RASTERINFO_LINES:
        ri->NrOfLines = v->v.i;
        break;
    case RASTERINFO_CELLS:
        ri->NrOfCellsPerLine = v->v.i;
        break;
    case RASTERINFO_REGCOORD:
        eg_dscoord_spec_noalloc(&ri->RegistrationCoord, nullptr, r->space);
        break;
    case RASTERINFO_REGCELLX:
        ri->RegistrationCellX = v->v.d;
        break;
    case RASTERINFO_REGCELLY:
        ri->RegistrationCellY = v->v.d;
        break;
    case RASTERINFO_BANDS:
        free_bandids(ri);
        ri->NrOfBands = v->v.i;
        r->bands_read = 0;
        r->bands_refused = false;
        // The band records are made when the first BandId block comes: a count alone, however
        // large, allocates nothing.
        break;
    case RASTERINFO_BANDID:
        if (ri->bandids == nullptr && ri->NrOfBands > 0) {
            ri->bandids = static_cast<BandId *>(
                calloc_or_null(static_cast<size_t>(ri->NrOfBands), sizeof(BandId)));
            if (ri->bandids == nullptr) {
                // More band records than memory holds: the header is corrupt.
                char message[80];
                std::snprintf(message, sizeof message, "Number of bands %d is too large",
                              ri->NrOfBands);
                rf_report_error(message);
                ri->NrOfBands = 0;
                r->bands_refused = true;
            }
        }
        if (r->bands_read < ri->NrOfBands && ri->bandids != nullptr) {
            eg_bandid_noalloc(&ri->bandids[r->bands_read++], nullptr);
        } else {
            if (!r->bands_refused)
                rf_report_error("Number of bandids > number of bands");
            // The block is still read, so that the parse stays in step with the file.
            BandId extra{};
            eg_bandid_noalloc(&extra, nullptr);
            ef_bandid_contents(&extra);
        }
        break;
    case RASTERINFO_REGION: {
        RegionInfo *region = nullptr;
        eg_regioninfo(&region, nullptr);
        *r->region_tail = region;
        r->region_tail = &region->next;
        break;
    }
    case RASTERINFO_WARP:
        ef_warp_control(ri->warp_control);
        ri->warp_control = nullptr;
        eg_warp_control(&ri->warp_control, nullptr);
        break;
    case RASTERINFO_SENSOR:
        ef_sensorinfo(ri->sensor_info);
        ri->sensor_info = nullptr;
        eg_sensorinfo(&ri->sensor_info, nullptr);
        break;
    case RASTERINFO_CLIP: {
        ClipInfo discarded{};
        eg_clipinfo_noalloc(&discarded, nullptr);
        break;
    }
    default:
        break;
    }
}

bool bandid_is_zero(const BandId &b) {
    return b.Value == nullptr && b.Units == nullptr && b.Comment == nullptr && b.Width == 0.0;
}

void write_shared_members(const RasterInfo *ri) {
    if (ri->sensor_info != nullptr)
        ep_sensorinfo(ri->sensor_info, nullptr);
    if (ri->warp_control != nullptr)
        ep_warp_control(ri->warp_control, nullptr);
    for (RegionInfo *r = ri->regions; r != nullptr; r = r->next)
        ep_regioninfo(r, nullptr);
}

struct RasterWrite {
    RasterInfo *info;
    const CoordSpace *space;
};

void write_rasterinfo_members(const void *record) {
    const auto *w = static_cast<const RasterWrite *>(record);
    RasterInfo *ri = w->info;
    ep_line(&ri->CellType, RASTERINFO_CELLTYPE, rasterinfo_table);
    if (ri->null_value_set)
        ep_line(&ri->NullCellValue, RASTERINFO_NULLVALUE, rasterinfo_table);
    ep_cellinfo(&ri->cellinfo, nullptr);
    ep_line(&ri->NrOfLines, RASTERINFO_LINES, rasterinfo_table);
    ep_line(&ri->NrOfCellsPerLine, RASTERINFO_CELLS, rasterinfo_table);
    if (ri->RegistrationCoord.x != 0.0 || ri->RegistrationCoord.y != 0.0)
        ep_dscoord_spec(&ri->RegistrationCoord, nullptr, "RegistrationCoord", w->space);
    if (ri->RegistrationCellX != 0.0 || ri->RegistrationCellY != 0.0) {
        ep_line(&ri->RegistrationCellX, RASTERINFO_REGCELLX, rasterinfo_table);
        ep_line(&ri->RegistrationCellY, RASTERINFO_REGCELLY, rasterinfo_table);
    }
    ep_line(&ri->NrOfBands, RASTERINFO_BANDS, rasterinfo_table);
    if (ri->bandids != nullptr)
        for (int32_t i = 0; i < ri->NrOfBands; ++i)
            if (!bandid_is_zero(ri->bandids[i]))
                ep_bandid(&ri->bandids[i], nullptr);
    write_shared_members(ri);
}

void write_vds_members(const void *record) {
    write_shared_members(static_cast<const RasterInfo *>(record));
}

} // namespace

extern "C" {

void ea_rasterinfo_bandids(RasterInfo *info, int32_t count) {
    free_bandids(info);
    info->NrOfBands = count;
    if (count > 0)
        info->bandids =
            static_cast<BandId *>(malloc_array_or_die(static_cast<size_t>(count), sizeof(BandId)));
    for (int32_t k = 0; k < count; ++k)
        info->bandids[k] = BandId{};
}

const char *const DE_cell_type_string[10] = {
    "None",
    "Unknown",
    "Unsigned 8 Bit Integer",
    "Unsigned 16 Bit Integer",
    "Unsigned 32 Bit Integer",
    "Signed 8 Bit Integer",
    "Signed 16 Bit Integer",
    "Signed 32 Bit Integer",
    "IEEE 4 Byte Real",
    "IEEE 8 Byte Real",
};

int celltypesize(int32_t cell_type) {
    switch (cell_type) {
    case CellType_Unsigned8BitInteger:
    case CellType_Signed8BitInteger:
        return 1;
    case CellType_Unsigned16BitInteger:
    case CellType_Signed16BitInteger:
        return 2;
    case CellType_Unsigned32BitInteger:
    case CellType_Signed32BitInteger:
    case CellType_IEEE4ByteReal:
        return 4;
    case CellType_IEEE8ByteReal:
        return 8;
    default:
        return 0;
    }
}

int ea_rasterinfo(RasterInfo **info) {
    *info = alloc_record<RasterInfo>();
    return 0;
}

int ee_rasterinfo(KssMember **table) {
    return copy_member_table(table, rasterinfo_table);
}

int ef_rasterinfo_contents(RasterInfo *info) {
    if (info == nullptr)
        return 0;
    free_bandids(info);
    while (info->regions != nullptr) {
        RegionInfo *next = info->regions->next;
        ef_regioninfo(info->regions);
        info->regions = next;
    }
    ef_warp_control(info->warp_control);
    info->warp_control = nullptr;
    ef_sensorinfo(info->sensor_info);
    info->sensor_info = nullptr;
    if (info->dshdr != nullptr)
        ef_dshdr(info->dshdr);
    info->dshdr = nullptr;
    info->translator = nullptr;
    info->translator_word = 0;
    ef_raster_feature_set_contents(&info->feature_set);
    return 0;
}

int ef_rasterinfo(RasterInfo *info) {
    ef_rasterinfo_contents(info);
    safe_free(info);
    return 0;
}

int eg_rasterinfo_spec_noalloc(RasterInfo *info, const char *path, const CoordSpace *space) {
    HeaderLock lock;
    RasterRead r{info, space, 0, false, &info->regions};
    while (*r.region_tail != nullptr)
        r.region_tail = &(*r.region_tail)->next;
    int result = eg_general(&r, path, "RasterInfo", rasterinfo_table, read_rasterinfo_member);
    setup_cellinfo_defaults(&info->cellinfo);
    setup_all_region(info);
    return result;
}

int eg_rasterinfo_spec(RasterInfo **info, const char *path, const CoordSpace *space) {
    ea_rasterinfo(info);
    return eg_rasterinfo_spec_noalloc(*info, path, space);
}

int ep_rasterinfo_spec(RasterInfo *info, const char *path, const CoordSpace *space) {
    if (info == nullptr)
        return ep_general(nullptr, path, "RasterInfo", write_rasterinfo_members);
    RasterWrite w{info, space};
    return ep_general(&w, path, "RasterInfo", write_rasterinfo_members);
}

int ep_rasterinfo_vds(RasterInfo *info, const char *path) {
    return ep_general(info, path, "RasterInfo", write_vds_members);
}

int cp_rasterinfo_noalloc(RasterInfo *destination, const RasterInfo *source) {
    RasterInfo *d = destination;
    d->CellType = source->CellType;
    d->CellSize = source->CellSize;
    d->null_value_set = source->null_value_set;
    d->NullCellValue = source->NullCellValue;
    d->cellinfo = source->cellinfo;
    d->NrOfLines = source->NrOfLines;
    d->NrOfCellsPerLine = source->NrOfCellsPerLine;
    d->RegistrationCoord = source->RegistrationCoord;
    d->RegistrationCellX = source->RegistrationCellX;
    d->RegistrationCellY = source->RegistrationCellY;
    d->NrOfBands = source->NrOfBands;
    d->bandids = nullptr;
    if (source->bandids != nullptr && source->NrOfBands > 0) {
        d->bandids = alloc_array<BandId>(static_cast<size_t>(source->NrOfBands));
        for (int32_t i = 0; i < source->NrOfBands; ++i)
            if (!bandid_is_zero(source->bandids[i]))
                cp_bandid_noalloc(&d->bandids[i], &source->bandids[i]);
    }
    d->regions = nullptr;
    RegionInfo **tail = &d->regions;
    for (const RegionInfo *r = source->regions; r != nullptr; r = r->next) {
        cp_regioninfo(tail, r);
        tail = &(*tail)->next;
    }
    d->warp_control = nullptr;
    cp_warp_control(&d->warp_control, source->warp_control);
    d->sensor_info = nullptr;
    cp_sensorinfo(&d->sensor_info, source->sensor_info);
    d->translator = source->translator;
    d->translator_word = source->translator_word;
    return 0;
}

int setup_all_region(RasterInfo *info) {
    for (RegionInfo *r = info->regions; r != nullptr; r = r->next)
        if (r->RegionName != nullptr && KSS_strcasecmp(r->RegionName, "All") == 0)
            return 0;
    if (info->NrOfLines <= 0 && info->NrOfCellsPerLine <= 0)
        return 0;
    RegionInfo *all = nullptr;
    ea_regioninfo(&all);
    all->Type = Region_Polygon;
    all->RegionName = strsave("All");
    all->subregions = alloc_record<SubRegion>();
    const double corners[4][2] = {
        {0.0, 0.0},
        {0.0, static_cast<double>(info->NrOfLines)},
        {static_cast<double>(info->NrOfCellsPerLine), static_cast<double>(info->NrOfLines)},
        {static_cast<double>(info->NrOfCellsPerLine), 0.0}};
    RegionPoint **tail = &all->subregions->points;
    for (const auto &c : corners) {
        auto *p = alloc_record<RegionPoint>();
        p->x = c[0];
        p->y = c[1];
        *tail = p;
        tail = &p->next;
    }
    all->next = info->regions;
    info->regions = all;
    return 0;
}

} // extern "C"
