#pragma once
// Band lists as users give them: band numbers from 1 and ranges joined by "-", separated by
// commas ("1,3,5-7"), or "All".

#include <cstdint>

struct DatasetHeader;

extern "C" {

// The header's NrOfBands is the number of bands available. true with a new array of the
// selected zero-based indexes, ascending and without repeats, and their count; an empty list,
// "All" (any case) or a list selecting nothing selects every band. false, with the outputs
// untouched, when an item is not a number or range within 1 to the number of bands.
bool bandlist_to_bindex_array(const char *text, const DatasetHeader *header, int32_t **indexes,
                              int32_t *count);

} // extern "C"
