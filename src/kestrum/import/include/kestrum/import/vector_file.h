#pragma once
// Vector dataset files opened for the import framework: the data file of a vector header,
// opened for reading or writing. The vector layer replaces this file with its full form.

struct DatasetHeader;
struct VectorFile;

extern "C" {

// Opens the header's data file in mode "r" or "w" into a new VectorFile: for the vector types
// KSS (2, the old binary format) and KSVEC (3, text). Error 1 with the file name when it cannot
// be opened, 8 with the type number for any other type.
int eo_vector(VectorFile **file, const DatasetHeader *header, const char *mode);
// Closes and frees the file; 0. A null file is accepted.
int ec_vector(VectorFile *file);

} // extern "C"
