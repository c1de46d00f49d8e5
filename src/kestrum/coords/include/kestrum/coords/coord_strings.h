#pragma once
// Positions as the user sees and types them: latitude and longitude as degrees:minutes:seconds
// with a hemisphere letter, eastings and northings, and cell positions of a dataset. With a
// second coordinate the texts describe the difference between the two instead of a point.

#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"

extern "C" {

// Two new texts (the caller frees them), such as "10:0:0.0W"; a text that would reach 20
// characters is left empty. An EN space is converted to latitude and longitude of its datum and
// projection; a RAW space, no space, or a failed conversion gives 0.
void KSS_coords_to_ll_strings(char **latitude, char **longitude, const Dscoord *p, const Dscoord *q,
                              const CoordSpace *space);
// Two new texts such as "500000.00E" and "0.0N".
void KSS_coords_to_en_strings(char **eastings, char **northings, const Dscoord *p, const Dscoord *q,
                              const CoordSpace *space);
// Without result the texts give a point, stored in base; with result an offset from base,
// stored in result. 0, or -1 when valid is 0, the space or the base is missing, or a conversion
// fails.
int KSS_en_to_coords(double eastings, double northings, Dscoord *base, Dscoord *result,
                     const CoordSpace *space, int valid);
int KSS_ll_strings_to_coords(const char *latitude, const char *longitude, Dscoord *base,
                             Dscoord *result, const CoordSpace *space, int valid);
int KSS_cellxy_strings_to_coords(const char *cell_x, const char *cell_y, Dscoord *base,
                                 Dscoord *result, const CoordSpace *space,
                                 const DatasetHeader *header);

} // extern "C"
