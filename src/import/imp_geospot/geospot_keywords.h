#pragma once
// What imp_geospot makes of the keywords of a product's description files: the run-control record
// and the output header set line by line, the projection parameters kept, and after the reads the
// coordinate space settled (a UTM zone name, a state-plane projection, or a search of the
// geodetic projection tables by the product's parameters).

#include "geospot_reader.h"

#include <cstdint>
#include <string>
#include <vector>

struct DatasetHeader;
struct ImportControl;

namespace kestrum::imp::geospot {

struct Product {
    ImportControl *control = nullptr;
    DatasetHeader *header = nullptr;
    DatasetHeader **sensor = nullptr;
    bool datum_given = false, projection_given = false, rotation_given = false;
    bool sensor_given = false, debug = false, verbose = false;
    std::string output_stem; // the output dataset's name without directory and extension

    // Layout of the data file.
    int bytes_per_cell = 0;
    int64_t header_offset = 0, pre_skip = 0, post_skip = 0, line_fill = 0, band_row_bytes = 0;

    // Projection parameters (metres, radians) and identification.
    double false_east = 0, false_north = 0, scale = 0, central_meridian = 0, origin_latitude = 0;
    double first_parallel = 0, second_parallel = 0, meridian_origin = 0;
    std::string proj_id;
    bool state_plane = false;
    int zone = -999;
    std::string unmatched;
    bool projection_set = false;
    bool easting_seen = false, northing_seen = false;

    std::string mission, mode;
    int mission_number = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    struct FileEntry {
        std::string name;
        int index;
    };
    std::vector<FileEntry> files;
    int bil = -1, hdr = -1, rep = -1;
    struct Reserved {
        std::vector<long long> values;
        int index;
    };
    std::vector<Reserved> reserved;
    int null_index = -1;
    bool null_pending = true;
};

// Installs the handlers of every value type on the reader.
void install_handlers(Reader &reader, Product &product);
// The projection and datum after the header and report have been read.
void settle_projection(Product &product);

} // namespace kestrum::imp::geospot
