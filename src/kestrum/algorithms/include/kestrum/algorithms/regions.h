#pragma once
// Vector annotation objects turned into polygon regions of a raster dataset header, and the
// header written back.

#include "kestrum/records/dshdr.h"

#include <cstdint>

extern "C" {

enum VectorObjectType : int32_t {
    VO_Polyline = 0,
    VO_Box = 1,
    VO_Oval = 2,
    VO_Text = 3,
    VO_Polygon = 4,
    VO_Group = 5,
    VO_Symbol = 6,
    VO_Icon = 7,
    VO_Point = 8,
    VO_VerticalText = 9,
    VO_MapBox = 10,
    VO_MapPolygon = 11,
};

struct VectorPoint {
    double x;
    double y;
};

// A vector object as the region conversion reads it, in the vector file's coordinates.
struct VectorObject {
    VectorObject *previous;
    VectorObject *next;
    int32_t type;    // VectorObjectType
    int32_t flags;   // 0 for an object that may be converted
    char *attribute; // names the region; null when absent
    double x1, y1;   // a box's corners
    double x2, y2;
    int32_t point_count; // a polygon's points
    VectorPoint *points;
    VectorObject *members; // a group's, symbol's or icon's objects, linked by next
    int16_t red;           // 0 to 255, -1 when not set
    int16_t green;
    int16_t blue;
};

// A name list of one conversion: the names of the regions made so far.
struct RegionNameList;

// Turns the polygons and boxes of the list into regions (keeping only the class regions of the
// header first when replace is set) and writes the header to the file. Report lines are appended
// to *report_text (a new string) when report is set and report_text is given.
int KSS_write_regions(VectorObject *objects, DatasetHeader *header, const char *file, int replace,
                      int report, char **report_text);
// One object (a group's members in turn): 0 or an error code.
int region_process_obj(const CoordSpace *space, DatasetHeader *header, VectorObject *object,
                       RegionNameList **names, int32_t unnamed_number, int report,
                       char **report_text);
void region_free_names(RegionNameList **names);

} // extern "C"
