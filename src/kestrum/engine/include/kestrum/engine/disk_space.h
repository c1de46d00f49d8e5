#pragma once
// Whether a raster dataset fits on the file system that is to hold it.

struct DatasetHeader;

extern "C" {

// True when the free blocks, together with those of the header file and data file that the
// dataset will replace, cover its cells and a header. Otherwise false with *message a new string
// (the library's error text when the file system cannot be asked, else "Not enough disk space
// (%d blocks needed, %d available)"); the caller frees it with safe_free.
bool enough_diskspace_for_dataset(const DatasetHeader *header, char **message);

} // extern "C"
