#pragma once
// What the raster/vector clash check needs from a dataset header: whether it is a virtual
// dataset and the name of its data file. A small reader of its own until the dataset header
// reader (eg_dshdr) is available; then read_clash_header should call that instead.

#include <string>

namespace kestrum {

struct ClashHeader {
    bool is_virtual = false; // an Algorithm block is present
    std::string data_file;   // absolute; the header's path without extension when not given
};

// Reads the header file at path (absolute). False when it is not a readable DatasetHeader.
bool read_clash_header(const std::string &path, ClashHeader &out);

// The same on a header's text; header_path is where it was read from: relative data file
// names are made absolute against its directory, and without a DataFile member the data file
// is header_path without its extension.
bool parse_clash_header(const std::string &text, const std::string &header_path, ClashHeader &out);

} // namespace kestrum
