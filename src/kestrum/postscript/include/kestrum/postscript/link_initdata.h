#pragma once
// The start record of a map-composition link: what a dynamic-link program is told about its page
// by its fifteen command-line fields, and what the map grids work in.

#include "kestrum/records/coordspace.h"

#include <cstdint>

struct DatasetHeader;

extern "C" {

struct LinkInitData {
    // Datum, projection, coordinate type (1 RAW, 2 EN, 3 LL), units, rotation (radians) and
    // metres per unit (1.0 unless the type is EN).
    CoordSpace coordspace;
    Dscoord TopLeftCorner; // the link's area in map coordinates
    Dscoord BottomRightCorner;
    DatasetHeader *dshdr; // the map's cell space; owned by the record's holder, may be absent
    int32_t WidthI;       // the area's size in device cells
    int32_t HeightI;
    double DotsPerInchAcross;
    double DotsPerInchDown;
    char *params; // the link's parameter string
    int32_t grid_type;
    double grid_spacing_x; // 0: chosen from the extent
    double grid_spacing_y;
};

// Fills the record from a link program's arguments: the program name and the fifteen fields
// (fewer give error 12). Arguments that begin with a double quote lose
// it and are cut at their next double quote, in place. The program name becomes the name under
// which the library reports the program.
int grid_get_link_initdata(LinkInitData *link, int argc, char **argv);

// Frees the strings the record holds (not its dataset header) and clears it.
void free_link_initdata(LinkInitData *link);

} // extern "C"
