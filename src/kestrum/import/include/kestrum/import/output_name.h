#pragma once
// The output dataset an import's command line names, worked out once as its switches are read,
// so that the overwrite checks, the files the import writes and those a failed import removes are
// one and the same.

#include <string>

namespace kestrum::import {

struct OutputName {
    // The data file: the name given without the extension of its last component (a name that
    // starts with a dot has none), absolute against the current directory.
    std::string data;
    // The header of a raster output: the data file with ".kss".
    std::string header;
    // The header of a vector output: the data file with ".ksv".
    std::string vector_header() const { return data + ".ksv"; }
};

OutputName output_name_of(const char *given);

// The output that the last parse of an import's switches named; empty before one, in export mode
// and with a table of contents only.
const OutputName &ix_output_name();

} // namespace kestrum::import
