#include "nlaps_header.h"

#include "kestrum/platform/text.h"
#include "kestrum/util/angles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace nlaps {

using kestrum::text::format_text;

namespace {

double real_of(const std::string &v) {
    const double d = std::strtod(v.c_str(), nullptr);
    return std::isfinite(d) ? d : 0.0;
}

int integer_of(const std::string &v) {
    const long n = std::strtol(v.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, -1000000000L, 1000000000L));
}

std::vector<double> reals_of(const std::string &v, size_t count) {
    std::vector<double> out(count, 0.0);
    size_t at = 0;
    for (size_t k = 0; k < count && at <= v.size(); ++k) {
        const size_t comma = v.find(',', at);
        out[k] = real_of(v.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return out;
}

std::vector<std::string> fields_of(const std::string &v) {
    std::vector<std::string> out;
    size_t at = 0;
    while (true) {
        const size_t comma = v.find(',', at);
        out.push_back(v.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            return out;
        at = comma + 1;
    }
}

std::string dms(double degrees) {
    // Degrees:minutes:seconds for any angle a header can sensibly give.
    if (!(std::fabs(degrees) < 1e6))
        return format_text("%g", degrees);
    char text[64];
    d_to_dmsstr(text, sizeof text, degrees);
    return text;
}

} // namespace

double packed_degrees(const std::string &text) {
    size_t k = 0;
    while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
        ++k;
    const std::string t = text.substr(k);
    if (t.size() < 6)
        return 0;
    const double d = real_of(t.substr(0, 3)), m = real_of(t.substr(3, 2));
    char *end = nullptr;
    const std::string rest = t.substr(5);
    double s = std::strtod(rest.c_str(), &end);
    if (!std::isfinite(s))
        s = 0;
    const char letter = end && *end ? *end : ' ';
    const double v = d + m / 60 + s / 3600;
    return (letter == 'S' || letter == 's' || letter == 'W' || letter == 'w') ? -v : v;
}

Result parse(std::string_view text, Header *h, bool verbose, int *unknown,
             const std::function<void(const std::string &)> &say) {
    auto tell = [&](const std::string &message) {
        if (verbose)
            say(message);
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        const bool last = end == std::string_view::npos;
        std::string line(text.substr(at, last ? std::string_view::npos : end - at));
        at = last ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kLineBytes)
            line.resize(kLineBytes);
        if (line == "END_OF_HDR;")
            return Result::kOk;
        // The key and the value: the first two pieces between "=" and ";".
        std::vector<std::string> pieces;
        size_t k = 0;
        while (k < line.size() && pieces.size() < 2) {
            while (k < line.size() && (line[k] == '=' || line[k] == ';'))
                ++k;
            const size_t start = k;
            while (k < line.size() && line[k] != '=' && line[k] != ';')
                ++k;
            if (k > start)
                pieces.push_back(line.substr(start, k - start));
        }
        if (pieces.size() < 2)
            continue;
        const std::string &key = pieces[0], &v = pieces[1];
        auto is = [&](const char *name) { return strcasecmp(key.c_str(), name) == 0; };
        if (is("NDF_REVISION")) {
            h->revision = real_of(v);
            tell(format_text("NLAPS revision = %lf\n", h->revision));
        } else if (is("DATA_SET_TYPE")) {
            tell(format_text("NLAPS data type = %s\n", v.c_str()));
        } else if (is("PRODUCT_NUMBER")) {
            h->product_number = v;
            tell(format_text("NLAPS product number = %s\n", v.c_str()));
        } else if (is("TAPE_SPANNING_FLAG")) {
            tell(format_text("tape span = %s\n", v.c_str()));
        } else if (is("START_LINE_NUMBER")) {
            tell(format_text("Starting Line # = %d - important for multiple tapes\n",
                             integer_of(v)));
        } else if (is("START_DATA_FILE")) {
            tell(format_text("Starting File # = %d - again for multiple tapes\n", integer_of(v)));
        } else if (is("PIXEL_FORMAT")) {
            tell(format_text("Pixel Format = %s\n", v.c_str()));
        } else if (is("PIXEL_ORDER")) {
            tell(format_text("Pixel Order = %s\n", v.c_str()));
        } else if (is("DATA_ORIENTATION")) {
            tell(format_text("Data Orientation = %s\n", v.c_str()));
        } else if (is("DATA_FILE_INTERLEAVING")) {
            h->bil = strcasecmp(v.c_str(), "BIL") == 0;
            tell(format_text("NLAPS interleaving = %s\n", h->bil ? "BIL" : "BSQ"));
        } else if (is("USGS_PROJECTION_NUMBER")) {
            h->projection_number = integer_of(v);
            tell(format_text("Projection Number = %d\n", h->projection_number));
        } else if (is("MAP_PROJECTION_NAME")) {
            h->map_projection = v;
            tell(format_text("Map Projection Name = %s\n", v.c_str()));
        } else if (is("USGS_MAP_ZONE")) {
            h->zone = integer_of(v);
            tell(format_text("Zone Number = %d\n", h->zone));
        } else if (is("HORIZONTAL_DATUM")) {
            h->datum = v.substr(0, 31);
            tell(format_text("Datum = %s\n", v.c_str()));
        } else if (is("SATELLITE")) {
            h->satellite = v;
            tell(format_text("Satellite = %s\n", v.c_str()));
        } else if (is("ACQUISITION_DATE/TIME")) {
            h->acquisition = v;
            tell(format_text("Acquisition Date/Time = %s\n", v.c_str()));
        } else if (is("PROCESSING_DATE/TIME")) {
            h->processing_date = v;
            tell(format_text("Processing Date/Time = %s\n", v.c_str()));
        } else if (is("USGS_PROJECTION_PARAMETERS")) {
            h->parameters = v;
            tell(format_text("USGS Projection Parameters = %s\n", v.c_str()));
        } else if (is("SATELLITE_INSTRUMENT")) {
            h->instrument = v;
            tell(format_text("Instrument = %s\n", v.c_str()));
        } else if (is("PRODUCT_SIZE")) {
            h->product_size = v;
            tell(format_text("Product Size = %s\n", v.c_str()));
        } else if (is("EARTH_ELLIPSOID_SEMI-MAJOR_AXIS")) {
            h->semi_major = real_of(v);
            tell(format_text("Semi-Major Axis = %lf\n", h->semi_major));
        } else if (is("EARTH_ELLIPSOID_SEMI-MINOR_AXIS")) {
            h->semi_minor = real_of(v);
            tell(format_text("Semi-Minor Axis = %lf\n", h->semi_minor));
        } else if (is("SUN_ELEVATION")) {
            h->sun_elevation = real_of(v);
            tell(format_text("Sun elevation = %lf\n", h->sun_elevation));
        } else if (is("SUN_AZIMUTH")) {
            h->sun_azimuth = real_of(v);
            tell(format_text("Sun azimuth = %lf\n", h->sun_azimuth));
        } else if (is("REFERENCE_POINT")) {
            tell(format_text("Ref point = %s\n", v.c_str()));
        } else if (is("BITS_PER_PIXEL")) {
            h->bits = integer_of(v);
            tell(format_text("Dataset Type = %d\n", h->bits));
        } else if (is("PIXELS_PER_LINE")) {
            h->cells = integer_of(v);
            tell(format_text("# of pixels = %d\n\n", h->cells));
        } else if (is("LINES_PER_DATA_FILE")) {
            h->lines_per_file = integer_of(v);
            tell(format_text("# of lines = %d\n", h->lines_per_file));
        } else if (is("LINES_PER_VOLUME")) {
            h->lines_per_volume = integer_of(v);
            tell(format_text("# of lines in volume = %d\n", h->lines_per_volume));
        } else if (is("RECORD_SIZE")) {
            h->record_size = integer_of(v);
            tell(format_text("record_size = %d\n", h->record_size));
        } else if (is("BLOCKING_FACTOR")) {
            h->blocking = integer_of(v);
            tell(format_text("blocking factor = %d\n", h->blocking));
        } else if (is("NUMBER_OF_BANDS_IN_VOLUME")) {
            h->bands = std::clamp(integer_of(v), 0, 1000);
            h->band.assign(size_t(h->bands) + 1, Band{});
            tell(format_text("# of bands = %d\n", h->bands));
        } else if (strncasecmp(key.c_str(), "BAND", 4) == 0) {
            const int n = key.size() > 4 ? integer_of(key.substr(4)) : 0;
            const std::string suffix = key.size() > 5 ? key.substr(5) : "";
            if (n >= 1 && n <= h->bands + 1 && !h->band.empty()) {
                Band &b = h->band[size_t(n - 1)];
                if (strcasecmp(suffix.c_str(), "_NAME") == 0) {
                    b.comment = v;
                } else if (strcasecmp(suffix.c_str(), "_WAVELENGTHS") == 0) {
                    const std::vector<double> w = reals_of(v, 2);
                    b.width = w[1] - w[0];
                    b.value = format_text("%lf", (w[0] + w[1]) / 2);
                    b.given = true;
                }
            }
        } else if (is("NUMBER_OF_DATA_FILES")) {
            h->data_files = integer_of(v);
            tell(format_text("# of data files = %d\n", h->data_files));
        } else if (is("UPPER_LEFT_CORNER") || is("UPPER_RIGHT_CORNER") || is("LOWER_LEFT_CORNER") ||
                   is("LOWER_RIGHT_CORNER") || is("REFERENCE_POSITION")) {
            const std::vector<std::string> f = fields_of(v);
            Corner c;
            c.longitude = f.size() > 0 ? packed_degrees(f[0]) : 0;
            c.latitude = f.size() > 1 ? packed_degrees(f[1]) : 0;
            c.easting = f.size() > 2 ? real_of(f[2]) : 0;
            c.northing = f.size() > 3 ? real_of(f[3]) : 0;
            if (is("UPPER_LEFT_CORNER"))
                h->upper_left = c;
            tell(format_text("latitude of  %s = %s\n", key.c_str(), dms(c.latitude).c_str()));
            tell(format_text("longitude of %s = %s\n", key.c_str(), dms(c.longitude).c_str()));
            tell(format_text("eastings of  %s = %lf\n", key.c_str(), c.easting));
            tell(format_text("northings of %s = %lf\n", key.c_str(), c.northing));
        } else if (is("EARTH_ELLIPSOID_ORIGIN_OFFSET")) {
            const std::vector<double> o = reals_of(v, 3);
            std::copy(o.begin(), o.end(), h->origin_offset);
            tell(format_text("x ellipsoid offset = %lf\n", o[0]));
            tell(format_text("y ellipsoid offset = %lf\n", o[1]));
            tell(format_text("z ellipsoid offset = %lf\n", o[2]));
        } else if (is("EARTH_ELLIPSOID_ROTATION_OFFSET")) {
            const std::vector<double> o = reals_of(v, 3);
            std::copy(o.begin(), o.end(), h->rotation_offset);
            tell(format_text("x ellipsoid rotation offset = %lf\n", o[0]));
            tell(format_text("y ellipsoid rotation offset = %lf\n", o[1]));
            tell(format_text("z ellipsoid rotation offset = %lf\n", o[2]));
        } else if (is("PIXEL_SPACING")) {
            const std::vector<double> p = reals_of(v, 2);
            h->pixel_x = p[0];
            h->pixel_y = p[1];
            tell(format_text("x pixel size = %lf\n", p[0]));
            tell(format_text("y pixel size = %lf\n", p[1]));
        } else if (is("PIXEL_SPACING_UNITS")) {
            tell(format_text("Pixel Spacing Units = %s\n", v.c_str()));
        } else if (is("WRS")) {
            h->wrs = v;
            tell(format_text("WRS Path/Row = %s\n", v.c_str()));
        } else if (is("PROCESSING_LEVEL")) {
            h->processing_level = v;
            tell(format_text("Processing Level = %s\n", v.c_str()));
        } else if (is("RESAMPLING")) {
            h->resampling = v;
            tell(format_text("Resampling = %s\n", v.c_str()));
        } else if (is("PROCESSING_SOFTWARE")) {
            h->processing_software = v;
            tell(format_text("Processing Software = %s\n", v.c_str()));
        } else if (is("REFERENCE_OFFSET")) {
            const std::vector<double> o = reals_of(v, 2);
            tell(format_text("x offset = %lf\n", o[0]));
            tell(format_text("y offset = %lf\n", o[1]));
        } else if (is("ORIENTATION")) {
            h->orientation = real_of(v);
            tell(format_text("Angular Orientation = %lf\n", h->orientation));
        } else if (key.size() > 100) {
            return Result::kNotNlaps;
        } else {
            say(format_text("Unknown keyword: %s\n", key.c_str()));
            if (++*unknown > 50) {
                say("Too many errors in header file - aborting import:\n");
                return Result::kTooManyErrors;
            }
        }
    }
    return Result::kNotNlaps;
}

} // namespace nlaps
