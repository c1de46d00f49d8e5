#pragma once
// The page of an algorithm laid out for printing (block PageSize) and the placement hints of a
// legend rule (block MapHints).

#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"

#include <cstdint>

struct KssMember;

extern "C" {

enum PageConstraint : int32_t {
    PageConstraint_None = 0,
    PageConstraint_Page = 1,
    PageConstraint_Border = 2,
    PageConstraint_Scale = 3,
};

// Sizes and borders in inches on paper; the map scale is 1 : Scale.
struct PageSize {
    int32_t PageConstraint;
    double PageWidth;
    double PageHeight;
    double TopBorder;
    double BottomBorder;
    double LeftBorder;
    double RightBorder;
    double Scale;
    Extents PageExtents;    // in the algorithm's coordinate space
    Extents ContentExtents; // in the algorithm's coordinate space
};

// Fractions of the page (or of the map content) where a legend item goes.
struct MapHints {
    int32_t FastPreviewHint;
    int32_t PageRelativeHint;
    int32_t SquareHint;
    double WidthHint;
    double HeightHint;
    double LeftMarginHint;
    double RightMarginHint;
    double TopMarginHint;
    double BottomMarginHint;
};

int ea_pagesize(PageSize **page);
int ef_pagesize(PageSize *page);
int ee_pagesize(KssMember **table);
// The rectangles are read and written in the given coordinate space.
int eg_pagesize_spec(PageSize **page, const char *path, const CoordSpace *space);
int eg_pagesize_spec_noalloc(PageSize *page, const char *path, const CoordSpace *space);
int ep_pagesize_spec(PageSize *page, const char *path, const CoordSpace *space);
int cp_pagesize_noalloc(PageSize *destination, const PageSize *source);

int ea_maphints(MapHints **hints);
int ef_maphints(MapHints *hints);
int ee_maphints(KssMember **table);
int eg_maphints(MapHints **hints, const char *path);
int eg_maphints_noalloc(MapHints *hints, const char *path);
int ep_maphints(MapHints *hints, const char *path);
int cp_maphints_noalloc(MapHints *destination, const MapHints *source);
int df_maphints(MapHints **hints);
int df_maphints_noalloc(MapHints *hints);

} // extern "C"
