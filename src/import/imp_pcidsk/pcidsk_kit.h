#pragma once
// The PCIDSK operations imp_pcidsk needs, on GDAL's PCIDSK driver: image size, pixel ground
// size, band types, the pseudo-colour segment, georeferencing and line reads.

#include <cstdint>
#include <string>

namespace kestrum::imp::pcidsk {

struct Handle;

enum BandType { kMissing = 0, kByte = 1, kInt16 = 2, kUInt16 = 3, kFloat32 = 4 };

// Georeferencing codes.
enum Georef { kUtmNoZone = 1, kUtm = 2, kGeographic = 3, kMetres = 4, kNone = 5, kOther = 6 };

constexpr int kPseudoColourSegment = 171;

void initialise();
// Null when the file cannot be opened as PCIDSK.
Handle *open(const char *path);
void close(Handle *handle);
void image_size(Handle *h, int32_t *cells, int32_t *lines, int32_t *bands);
// Pixel sizes and the 8-character unit field ("METER   " for a projected system).
void pixel_ground_size(Handle *h, float *x, float *y, char unit[9]);
int band_type(Handle *h, int band); // band from 1
// A segment's flag and type: the pseudo-colour table is segment 1, flag 'A', type 171, when a
// band has a colour table; other segments are empty (' ', 0).
void segment_information(Handle *h, int segment, char *flag, int *type);
// 256 triples red, green, blue.
bool read_pseudo_colour(Handle *h, int segment, unsigned char (&table)[768]);
// The georeferencing code, its text ("UTM nn" for a zone) and the upper-left origin and sizes.
int georeferencing(Handle *h, std::string *text, double *x0, double *dx, double *y0, double *dy);
// Whether a UTM georeferencing is of the southern hemisphere.
bool utm_south(Handle *h);
// The datum of the georeferencing by its name here, for WGS 84, NAD83 and NAD27; null for others.
const char *datum_name(Handle *h);
// One line of a channel from cell `first`, count cells: bytes, 32-bit integers or 32-bit reals.
bool read_line_byte(Handle *h, int line, int first, int count, int channel, unsigned char *out);
bool read_line_int(Handle *h, int line, int first, int count, int channel, int32_t *out);
bool read_line_real(Handle *h, int line, int first, int count, int channel, float *out);

} // namespace kestrum::imp::pcidsk
