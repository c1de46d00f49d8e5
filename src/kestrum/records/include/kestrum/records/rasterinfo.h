#pragma once
// The raster part of a dataset header (block RasterInfo), regions of a dataset (block
// RegionInfo) and region arguments of formulae (block RegionArg), with the cell types.

#include "kestrum/records/coordspace.h"
#include "kestrum/records/header_basics.h"

#include <cstdint>

struct KssMember;
struct KssEnum;
struct Stats;
struct WarpControl;
struct SensorInfo;
struct DatasetHeader;
struct RasterTranslator;

extern "C" {

enum CellTypeCode : int32_t {
    CellType_None = 0,
    CellType_Unknown = 1,
    CellType_Unsigned8BitInteger = 2,
    CellType_Unsigned16BitInteger = 3,
    CellType_Unsigned32BitInteger = 4,
    CellType_Signed8BitInteger = 5,
    CellType_Signed16BitInteger = 6,
    CellType_Signed32BitInteger = 7,
    CellType_IEEE4ByteReal = 8,
    CellType_IEEE8ByteReal = 9,
};

// The display names of the cell types, indexed by CellTypeCode ("Signed 16 Bit Integer").
extern const char *const DE_cell_type_string[10];

enum RegionType : int32_t { Region_Polygon = 0, Region_Class = 1 };

// One vertex of a region polygon, in cell coordinates (x along the line, y down the lines).
struct RegionPoint {
    RegionPoint *next;
    double x;
    double y;
};

// One polygon of a region.
struct SubRegion {
    SubRegion *next;
    RegionPoint *points;
};

struct RegionInfo {
    RegionInfo *next;
    int32_t Type; // RegionType
    char *RegionName;
    char *SourceDataset;
    RGBcolour colour;
    Stats *stats;          // owned, or null
    SubRegion *subregions; // polygons only
    int32_t ClassNumber;   // classes only
};

struct RegionArg {
    int32_t RegionNumber;
    char *RegionName;
};

// The output features chosen for a save through a raster translator (run-time only): nine words
// of which the first is the format's option value and the fifth the colour mode (1 RGB, 2
// palette, 3 multi-layer, 4 greyscale), the others carried for the format; an optional block of
// RASTER_FEATURE_BLOCK_SIZE bytes (a palette save puts the output's colour statistics there); and
// a list of entries of four words.
struct raster_feature_quad {
    int32_t words[4];
};

constexpr uint32_t RASTER_FEATURE_BLOCK_SIZE = 134264;

struct raster_feature_set {
    int32_t words[9];
    void *block; // owned, RASTER_FEATURE_BLOCK_SIZE bytes; a copy keeps its first 32-bit word
    uint8_t count;
    raster_feature_quad *items; // owned
};

// Copies into zero-filled storage of the caller; free the contents, which zeroes the set. Null
// arguments are ignored.
void cp_raster_feature_set_noalloc(raster_feature_set *target, const raster_feature_set *source);
void ef_raster_feature_set_contents(raster_feature_set *set);

struct RasterInfo {
    int32_t CellType; // CellTypeCode
    int32_t CellSize; // celltypesize(CellType)
    int32_t null_value_set;
    double NullCellValue;
    CellInfo cellinfo;
    int32_t NrOfLines;
    int32_t NrOfCellsPerLine;
    Dscoord RegistrationCoord; // in the header's coordinate space
    double RegistrationCellX;
    double RegistrationCellY;
    int32_t NrOfBands;
    BandId *bandids;           // NrOfBands records, owned
    RegionInfo *regions;       // owned list
    WarpControl *warp_control; // owned, or null
    SensorInfo *sensor_info;   // owned, or null
    // Run-time members.
    RasterTranslator *translator; // not owned
    int32_t translator_word;
    DatasetHeader *dshdr;           // owned
    raster_feature_set feature_set; // owned
};

int celltypesize(int32_t cell_type);

int ea_rasterinfo(RasterInfo **info);
int ee_rasterinfo(KssMember **table);
int ef_rasterinfo(RasterInfo *info);
int ef_rasterinfo_contents(RasterInfo *info);
// Replaces the band records with `count` empty ones (none for a count of 0 or less), which
// NrOfBands then counts.
void ea_rasterinfo_bandids(RasterInfo *info, int32_t count);
int eg_rasterinfo_spec(RasterInfo **info, const char *path, const CoordSpace *space);
int eg_rasterinfo_spec_noalloc(RasterInfo *info, const char *path, const CoordSpace *space);
int ep_rasterinfo_spec(RasterInfo *info, const char *path, const CoordSpace *space);
// The block of a virtual dataset: sensor information, warp control and regions only.
int ep_rasterinfo_vds(RasterInfo *info, const char *path);
int cp_rasterinfo_noalloc(RasterInfo *destination, const RasterInfo *source);
// Puts a polygon region "All" over the whole raster at the head of the list when none exists.
int setup_all_region(RasterInfo *info);

// Element lines of a SubRegion list: x and y rounded to 4 decimals, then the closing "}".
void ep_region_points(const RegionPoint *points);

int ea_regioninfo(RegionInfo **region);
int ef_regioninfo(RegionInfo *region);
int ee_regioninfo(KssMember **table);
int eg_regioninfo(RegionInfo **region, const char *path);
int ep_regioninfo(RegionInfo *region, const char *path);
int cp_regioninfo(RegionInfo **out, const RegionInfo *source);

int ea_regionarg(RegionArg **arg);
int ef_regionarg(RegionArg *arg);
int ef_regionarg_contents(RegionArg *arg);
int eg_regionarg(RegionArg **arg, const char *path);
int eg_regionarg_noalloc(RegionArg *arg, const char *path);
int ep_regionarg(RegionArg *arg, const char *path);
int cp_regionarg_noalloc(RegionArg *destination, const RegionArg *source);

} // extern "C"

namespace kestrum::records {
// The stored names of the cell types, by code, ending in a null name: the values of a header's
// CellType and an algorithm's OutputType.
extern const KssEnum cell_type_names[];
} // namespace kestrum::records
