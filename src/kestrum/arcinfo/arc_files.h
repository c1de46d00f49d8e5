#pragma once
// Mapped coverage files of a handle: opening one file (and its index) as whole read-only views,
// and closing it again.
#include "kestrum/arcinfo/arc_cover.h"

#include <string>

namespace arcinfo {

// Opens file `name` (and `index_name` for indexed files) of the handle's coverage: fails when the
// file is not present or does not exist; maps both whole, allocates the record buffer, reads the
// header kind and sets the record count.
int open_cover_file_mapping(ArcCoverHandle *h, ArcCoverFile *f, int layout, const char *name,
                            const char *index_name, int record_size, int32_t *count);
// Unmaps and frees everything of the file and marks it closed; its present flag stays.
void close_mapped_file(ArcCoverFile *f);
// Maps a whole file read-only (an empty file gives no view and succeeds).
bool map_whole(const std::string &path, const uint8_t **view, int64_t *size, FMAP_FD *handles);

} // namespace arcinfo
