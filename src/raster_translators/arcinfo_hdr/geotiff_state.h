#pragma once
// The state of one TIFF open for reading or writing, and what the reader, the writer and the
// GeoTIFF key translation share.

#include <cstdint>
#include <string>
#include <vector>

#include <tiffio.h>

struct DatasetHeader;
struct RasterRGBStats;
typedef struct gtiff GTIF;

namespace arcinfo_hdr {

struct GeoTiffState {
    TIFF *tif = nullptr;
    GTIF *gtif = nullptr;
    std::string file;
    std::string last_error; // the TIFF library's last error about this file

    // Keys and georeferencing tags.
    int key_versions[3] = {0, 0, 0};
    int model_type = 1, raster_type = 1;
    int pcs_code = 0, coord_trans = 0, gcs_code = 0;
    bool have_pcs = false, have_coord_trans = false, have_gcs = false;
    double pixel_scale[3] = {1, 1, 0};
    double tie_point[6] = {0, 0, 0, 0, 0, 0};
    bool have_tie_point = false, have_pixel_scale = false;
    double rotation = 0; // degrees, from a model transformation

    // Image tags.
    uint16_t samples = 1, bits = 8, sample_format = 1, photometric = 0, planar = 1;
    uint16_t compression = 1, fill_order = 1;
    uint32_t width = 0, length = 0;
    bool tiled = false;
    uint32_t tile_width = 0, tile_length = 0;
    int64_t tile_size = 0;
    uint32_t rows_per_strip = 0;
    bool have_colour_map = false;
    uint16_t *red_map = nullptr, *green_map = nullptr, *blue_map = nullptr; // owned by the TIFF

    // Reading.
    std::vector<unsigned char> work; // a scanline, strips (one per plane) or a row of tiles
    int64_t strip_bytes = 0;         // bytes of one strip in `work`
    int64_t cached_strip = -1;       // strip (of plane 0) held in `work`
    int64_t cached_tile_row = INT64_MAX;
    uint32_t cached_tile_first = 0, cached_tile_last = 0; // tile columns held
    std::vector<unsigned char> row; // rows of the selected planes for one line

    // Writing.
    int32_t colour_mode = 0, byte_order = 2;
    int32_t bands = 0, cell_size = 1;
    uint32_t rows_written = 0;
    std::vector<unsigned char> scanline;
    RasterRGBStats *stats = nullptr; // palette mode: the cube maps colours to indices (not owned)
    std::vector<uint16_t> palette[3];

    GeoTiffState() = default;
    GeoTiffState(const GeoTiffState &) = delete;
    GeoTiffState &operator=(const GeoTiffState &) = delete;
    ~GeoTiffState();
};

// Opens the TIFF for reading or writing ("r", "w") with the GeoTIFF tags known and the library's
// messages kept in the state; false when it does not open.
bool open_tiff(GeoTiffState *s, const char *file, const char *mode);

// Reading the keys and georeferencing tags into the state, and from the state into a header's
// coordinate space, registration, cell sizes and rotation.
void read_keys(GeoTiffState *s);
void georeference_header(GeoTiffState *s, DatasetHeader *h);

// Writing a header's georeferencing as keys and tags (none but a local space's tie point and scale
// when `georeferencing` is false: the program's "savegeo" choice): 0 or an error; *notice receives
// the text to show (empty for none).
int write_keys(GeoTiffState *s, DatasetHeader *h, bool georeferencing, std::string *notice);

} // namespace arcinfo_hdr
