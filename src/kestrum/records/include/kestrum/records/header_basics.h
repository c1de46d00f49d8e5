#pragma once
// Small records that larger ones embed: the identity of a raster band (block BandId), the cell
// size and overlap of a raster (block CellInfo) and a 16-bit colour (block RGBcolour).

#include <cstdint>

struct KssMember;

extern "C" {

struct BandId {
    char *Value;
    double Width; // 0 when not given
    char *Units;
    char *Comment;
};

struct CellInfo {
    double Xdimension;
    double Ydimension;
    double Zdimension;
    double Xoverlap;
    double Yoverlap;
    double Zoverlap;
};

// Components 0 to 65535; an 8-bit component c is c * 65535 / 255, fraction dropped.
struct RGBcolour {
    uint16_t Red;
    uint16_t Green;
    uint16_t Blue;
};

int ea_bandid(BandId **band);
int ee_bandid(KssMember **table);
int ef_bandid(BandId *band);
int ef_bandid_contents(BandId *band);
int eg_bandid(BandId **band, const char *path);
int eg_bandid_noalloc(BandId *band, const char *path);
int ep_bandid(BandId *band, const char *path);
int cp_bandid_noalloc(BandId *destination, const BandId *source);
// Replaces an existing band id in place; a null source makes it empty. Error 107 for a null band.
int cp_bandid(BandId *band, const BandId *source);

int ea_cellinfo(CellInfo **cell);
int ee_cellinfo(KssMember **table);
int ef_cellinfo(CellInfo *cell);
int eg_cellinfo(CellInfo **cell, const char *path);
int eg_cellinfo_noalloc(CellInfo *cell, const char *path);
// Writes nothing at all for the default cell information.
int ep_cellinfo(CellInfo *cell, const char *path);
int cp_cellinfo_noalloc(CellInfo *destination, const CellInfo *source);
int df_cellinfo(CellInfo **cell);
// Dimensions that are 0 or not a number become 1.0; overlaps stay.
int setup_cellinfo_defaults(CellInfo *cell);

int ea_rgbcolour(RGBcolour **colour);
int ee_rgbcolour(KssMember **table);
int ef_rgbcolour(RGBcolour *colour);
int eg_rgbcolour(RGBcolour **colour, const char *path);
int eg_rgbcolour_noalloc(RGBcolour *colour, const char *path);
int ep_rgbcolour(RGBcolour *colour, const char *path);
// Writes the three members under the given block name.
int ep_rgbcolour_spec(RGBcolour *colour, const char *path, const char *block);

} // extern "C"
