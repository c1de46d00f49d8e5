#pragma once
// What the reader and the writer of vector text records share.

#include "kestrum/platform/file_replace.h"
#include "kestrum/vector/vector_file.h"

#include <cstdlib>
#include <string>

// The state of an open vector dataset: the line buffer of the reader, whether a garbage record
// or groups nested too deeply have ended the reading, and the replacement of the data file
// being written.
struct VectorFileState {
    char *buffer = nullptr;
    size_t capacity = 0;
    bool terminated = false;
    int depth = 0; // groups open around the record being read
    bool writing = false;
    kestrum::FileReplacement out;
    ~VectorFileState() { free(buffer); }
};

namespace kestrum::vector {

// The coordinate type of the file's header (1 RAW when there is none).
int file_coordtype(const VectorFile *file);
// The records of a header whose Version is at most 4.2 are read in the 4.2 layout; they are
// written in it only when the header also keeps its version.
bool old_layout_read(const VectorFile *file);
bool old_layout_write(const VectorFile *file);
// The directory that relative paths in map-item attributes are relative to: that of the header's
// data file, or of its name.
std::string map_item_directory(const DatasetHeader *header);
// The attribute of a map box or map polygon with its file paths made absolute against (or, for
// writing, relative to) the directory; the attribute itself when it is not a map item.
std::string map_item_paths(const char *attribute, const std::string &directory, bool absolute);

} // namespace kestrum::vector
