#pragma once
// Raster headers and algorithms over a raw coordinate space, for the engine's tests.

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

namespace kestrum_test {

// A raw-space raster header of `cells` x `lines` unsigned 8-bit cells of `size` map units, its
// top-left corner at (x, y) (y grows down in a raw space).
inline DatasetHeader *raw_header(int cells, int lines, double size = 1, double x = 0,
                                 double y = 0) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "/nowhere/data", cells, lines, 1, CellType_Unsigned8BitInteger);
    h->ByteOrder = ByteOrder_LSBFirst; // df_raster_dshdr gives it a raw space
    h->rasterinfo.cellinfo.Xdimension = size;
    h->rasterinfo.cellinfo.Ydimension = size;
    h->rasterinfo.RegistrationCoord = {x, y, 0};
    return h;
}

// A new algorithm over a raw space of 100 x 50 output cells of one unit from (0, 0).
inline Algorithm *raw_algorithm() {
    Algorithm *a = nullptr;
    ea_algorithm(&a);
    a->coordspace.datum = strsave("RAW");
    a->coordspace.projection = strsave("RAW");
    a->coordspace.units = strsave("METERS");
    a->coordspace.coordinate_type = CoordSys_RAW;
    a->TopLeftCorner = {0, 0, 0};
    a->BottomRightCorner = {100, 50, 0};
    a->OutputWidth = a->CanvasWidth = 100;
    a->OutputHeight = a->CanvasHeight = 50;
    return a;
}

} // namespace kestrum_test
