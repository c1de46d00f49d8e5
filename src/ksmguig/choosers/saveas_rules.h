#pragma once
// The save-as dialog's rules that need no toolkit: the null value checked against a cell type,
// the file-size estimate and its text, and the sizes that follow the extents' shape. Shared by
// the dialog, its fuzz target and its benchmark.
#include <cstdint>
#include <string>

namespace saveas {

// The null value record of the save-as information: value and whether the output has one.
struct NullValue {
    double value = 0.0;
    int32_t set = 0;
};

// Rewrites `text` (the null value item) in the form of `cell_type` (a CellType code) and updates
// `null`: a number is converted to the type; an empty text clears the null value; any other word
// (infinity words aside, which a real type keeps) brings back the last good value.
void check_null_value(int32_t cell_type, std::string &text, NullValue &null);

// Bytes per cell of a cell type (1 for anything unknown).
int32_t bytes_per_cell(int32_t cell_type);
// The system's own format: width × height × bands × bytes, in 64-bit arithmetic (0 when a
// factor is not positive).
int64_t own_format_estimate(int32_t width, int32_t height, int32_t bands, int32_t bytes);
// "File Size: Unknown" for 0, else "File Size:%.2f%s" in bytes, Kb, MB or GB.
std::string file_size_text(int64_t estimate);
// True when a translator of that description cannot take an output of that size
// ("GeoTIFF/TIFF" and more than 4,294,967,295 bytes).
bool exceeds_format_limit(const char *translator_description, int64_t estimate);

// The other dimension in cells when one follows the extents' shape: `cells` × `along` /
// `across`, rounded to nearest (halves away from zero); 0 when it cannot be computed or does
// not fit in 32 bits.
int32_t follow_extent(int32_t cells, double along, double across);
// Cells on paper: the whole part of `dpi` × `inches` (0 when it does not fit in 32 bits).
int32_t cells_from_inches(int32_t dpi, double inches);
// Cells from a cell size: the whole part of `cells` / (`size` / `nominal`), at most INT32_MAX.
int32_t cells_from_cell_size(int32_t cells, double size, double nominal);

} // namespace saveas
