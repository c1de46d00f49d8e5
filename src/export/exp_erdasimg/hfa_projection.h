#pragma once
// The projection and map information of an IMAGINE export.

#include "hfa_writer.h"

struct DatasetHeader;

namespace kestrum::exp {

// The map information of the window (1-based, inclusive) of a dataset: none for a raw dataset
// or a projection of a type the file does not describe; 0, or 1 after the message for a
// projection or datum that the tables lack.
int hfa_projection(const DatasetHeader *header, int first_line, int last_line, int first_cell,
                   int last_cell, HfaMapInfo *map);

} // namespace kestrum::exp
