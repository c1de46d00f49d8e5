#pragma once
// Conversion between ARC/INFO coverages in memory and vector objects with a vector dataset
// header. A coverage's arcs, polygons, label points and annotation texts become poly line,
// polygon, point and text objects; each element's coverage data travel as its object's attribute
// text ("arc N ..."), and the tics, tolerances, projection and attribute item definitions of the
// coverage as "INFO tic" ... "END" sections in the header's Comments, so that a coverage survives
// the trip back. Errors are recorded as error 144 with the message text; the result is then 1.

#include "kestrum/arcinfo/arc_coverage.h"

struct CoordSpace;
struct DatasetHeader;
struct VectorFile;
struct VectorObject;

extern "C" {

// Flags: 1 arcs, 2 polygons, 3 both (label points and texts are always converted). With an output
// field name, the element text of arcs (flags 1) or polygons (otherwise) is that AAT or PAT
// item's value alone. The objects form a new list (last, first); the header is a new default
// vector header of the file name in the coordinate space, with the objects' extents.
int ksmarc_arc_cover_to_ksv_with_cspace(ArcCoverage *coverage, VectorObject **last,
                                        VectorObject **first, DatasetHeader **header,
                                        double line_width, int flags, const char *file_name,
                                        const char *output_field, const CoordSpace *space);
// The same in datum "NAD27", projection "NUTM11", coordinate type EN.
int ksmarc_arc_cover_to_ksv(ArcCoverage *coverage, VectorObject **last, VectorObject **first,
                            DatasetHeader **header, double line_width, int flags,
                            const char *file_name, const char *output_field);
// A new coverage from the map (not page-relative) objects of the list that begins at `first`.
int ksmarc_ksv_to_arc_cover(const DatasetHeader *header, const VectorFile *file,
                            VectorObject *first, ArcCoverage **coverage);

} // extern "C"
