#pragma once
// Vector annotation objects turned into polygon regions of a raster dataset header, and the
// header written back.

#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"

#include <cstdint>

extern "C" {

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
