#pragma once
// The library ksm_raster_arcinfo_hdr: band-interleaved files described by an ARC/INFO ".hdr"
// header (GeoSPOT headers name a TIFF instead), and a TIFF/GeoTIFF translator of its own with its
// GeoTIFF key tables and palette generation. These are its exports, beside the translator entry
// points, and what its sources share.

#include <cstdint>
#include <cstdio>
#include <string>

struct DatasetHeader;
struct RasterHandle;
struct RasterTranslator;
struct RasterRGBStats;

extern "C" {

// Writes the ".hdr" of a header at its Name: 0, or 171 when the file cannot be created.
int ksm_raster_arcinfo_write_header(DatasetHeader *header);

// The TIFF/GeoTIFF translator.
int ksm_raster_get_trans_info_geotiff(RasterTranslator *record);
int ksm_raster_get_file_attrs_geotiff(DatasetHeader *header, const char *file);
int ksm_raster_get_dshdr_geotiff(DatasetHeader *header, const char *file);
int ksm_raster_open_read_geotiff(RasterHandle *handle, DatasetHeader *header);
int ksm_raster_read_geotiff(RasterHandle *handle, void **buffers, int32_t first_line,
                            int32_t count);
int ksm_raster_close_geotiff(RasterHandle *handle);
int ksm_raster_read_point_geotiff(RasterHandle *handle, void **values, int32_t line, int32_t cell);
int ksm_raster_seek_geotiff(RasterHandle *handle, void **buffers, int32_t count, int64_t offset);
void ksm_raster_free_info_geotiff(void *state);
int ksm_raster_open_write_geotiff(RasterHandle *handle, DatasetHeader *header);
int ksm_raster_write_geotiff(RasterHandle *handle, void **buffers);
// Fills the colour arrays (8-bit values in 16-bit entries) and turns every occupied cell of the
// statistics' colour cube into its palette index (-1 for an empty cell); 0.
int ksm_raster_geotiff_gen_cmaps(int colours, DatasetHeader *header, uint16_t *red, uint16_t *green,
                                 uint16_t *blue, RasterRGBStats *stats);
// Whether the running program's file name is `module`, case ignored.
int ksm_is_called_by_given_module(const char *module);

} // extern "C"

namespace arcinfo_hdr {

// What a ".hdr" says, as read from its lines.
struct HdrFields {
    bool any_keyword = false;
    bool have_cols = false;
    int64_t cols = 0, rows = 0, bands = 0;
    double xdim = 0, ydim = 0;
    int32_t cell_type = 0; // 0: unchanged
    bool nbits64 = false;  // the last cell size given was NBITS 64, which sets no cell type
    // PIXELTYPE: SIGNEDINT gives the integer cells a sign; FLOAT makes cells of 32 or 64 bits
    // IEEE reals.
    enum PixelType { kUnsignedInt, kSignedInt, kFloat } pixel_type = kUnsignedInt;
    int64_t skipbytes = 0;
    int32_t byte_order = 2;
    bool have_ulx = false, have_uly = false;
    double ulx = 0, uly = 0;
    bool have_nodata = false;
    double nodata = 0;
    bool feet = false;
    std::string units; // MAP_UNITS FEET...
    bool have_rgb = false;
    int64_t red = 0, green = 0, blue = 0;
    bool have_datum = false, have_projection = false;
    std::string datum, projection;
    bool geospot = false;
    std::string raster_name;
};

// Reads the header's lines: 0, 169 (not a header) or 171 with the refusal's text in *message.
int parse_hdr(FILE *in, HdrFields *fields, std::string *message);

} // namespace arcinfo_hdr
