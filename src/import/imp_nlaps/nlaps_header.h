#pragma once
// NLAPS Data Format headers: lines of KEY=value; up to the line "END_OF_HDR;", read from the
// first bytes of the header file.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nlaps {

constexpr size_t kHeaderBytes = 3000;
constexpr size_t kLineBytes = 611;

struct Band {
    bool given = false;
    std::string value; // the midpoint of its wavelengths, "%lf"
    double width = 0;
    std::string comment;
};

struct Corner {
    double longitude = 0, latitude = 0, easting = 0, northing = 0; // degrees; metres
};

struct Header {
    double revision = 0;
    bool bil = false;
    int projection_number = 0, zone = 0;
    std::string datum; // at most 31 characters
    std::string map_projection;
    int bits = 8, cells = 0, lines_per_file = 0, lines_per_volume = 0, record_size = 0;
    int blocking = 0, bands = 0, data_files = 0;
    std::vector<Band> band; // bands + 1 entries once the number of bands is read
    Corner upper_left;
    double pixel_x = 0, pixel_y = 0, orientation = 0;
    double semi_major = 0, semi_minor = 0, sun_elevation = 0, sun_azimuth = 0;
    double origin_offset[3] = {0, 0, 0}, rotation_offset[3] = {0, 0, 0};
    // Texts by key, for the output's comments and the verbose listing.
    std::string product_number, satellite, instrument, acquisition, processing_date,
        processing_level, processing_software, resampling, wrs, product_size, parameters;
};

enum class Result { kOk, kNotNlaps, kTooManyErrors };

// Parses the text. Each message (the verbose texts of known keys with `verbose`, and the notices
// of unknown keys) goes to `say`; `unknown` counts unknown keys over the calls of a run.
Result parse(std::string_view text, Header *h, bool verbose, int *unknown,
             const std::function<void(const std::string &)> &say);

// A packed angle "DDDMMSS.SSSSH": degrees, negative for "S" and "W".
double packed_degrees(const std::string &text);

} // namespace nlaps
