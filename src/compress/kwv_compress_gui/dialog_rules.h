#pragma once
// The compressor dialog's rules without a window: the output kind of a name, the compression
// type entries, the ratio and bit-depth limits and the open-file filters.
#include <string>
#include <utility>
#include <vector>

namespace kwv_compress_gui {

// 1 the wavelet format (".kwv"), 2 JPEG 2000, 0 other.
int output_kind_of(const std::string &name);

// The compression type entry (0 "Color (RGB)", 1 "Grayscale", 2 "Multiband") and the
// compressor's colour space (4 RGB, 1 greyscale, 3 multi-band).
int colour_space_of_entry(int entry);
int entry_of_colour_space(int colour_space);

// A typed ratio: the value when it lies in 1 to 100, else the previous one.
unsigned accepted_ratio(long typed, unsigned previous);
// A ratio moved by a spin step, clamped to 1 to 100.
unsigned stepped_ratio(unsigned ratio, int step);
// Output bits: at least 2 when signed and 1 when unsigned, at most 28.
int clamped_bits(long bits, bool is_signed);

// A translator's extension text (".tiff;.tif" or ".tiff|.tif") as patterns ("*.tiff; *.tif").
std::string extension_patterns(const std::string &extensions);
// The input chooser's filters, as description and patterns separated by blanks, from the
// readable translators' descriptions and extension texts.
std::vector<std::pair<std::string, std::string>>
input_filters(const std::vector<std::pair<std::string, std::string>> &translators);

// The output chooser's typed name after the file type changed to the wavelet format (kwv) or to
// JPEG 2000: its extension becomes ".kwv" or ".jp2" and a "_jp2" or "_kwv" at the end of its stem
// follows; an empty name becomes "*" and the extension.
std::string name_for_file_type(const std::string &typed, bool kwv);
// Whether a file dropped on the dialog can be its input: its extension is ".alg" or one
// translator's whole extension text, in any letter case.
bool droppable_input(const std::string &path,
                     const std::vector<std::string> &translator_extensions);

} // namespace kwv_compress_gui
