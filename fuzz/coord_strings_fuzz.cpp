// Coordinate and length texts as a user types them: latitude and longitude read into a
// geographic space and written back, and lengths with units.
#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

void lengths(int width, const std::string &text) {
    double metres = str_to_len(text.c_str());
    const char *written = generic_len_to_str(metres, width);
    size_t length = strlen(written);
    // At most the width (or 3) characters of number and a unit of at most two letters.
    if (metres != 0 && std::isfinite(metres) &&
        length > static_cast<size_t>(std::max(width, 3)) + 2)
        abort();
    // A length written with its unit reads back to within the three decimals kept, as long as
    // the cut kept the whole number.
    if (std::isfinite(metres) && metres != 0 && std::fabs(metres) < 1e6 &&
        std::fabs(metres) > 1e-12 && width >= 12) {
        double back = str_to_len(written);
        if (std::fabs(back - metres) > std::fabs(metres) * 1e-3)
            abort();
    }
    len_to_str(metres);
}

void positions(const std::string &latitude, const std::string &longitude) {
    CoordSpace ll{};
    ll.datum = const_cast<char *>("WGS84");
    ll.projection = const_cast<char *>("GEODETIC");
    ll.coordinate_type = CoordSys_LL;
    Dscoord point{0, 0, 0};
    if (KSS_ll_strings_to_coords(latitude.c_str(), longitude.c_str(), &point, nullptr, &ll, 1) != 0)
        abort(); // a geographic space reads any text
    char *lat = nullptr, *lon = nullptr;
    KSS_coords_to_ll_strings(&lat, &lon, &point, nullptr, &ll);
    if (strlen(lat) >= 20 || strlen(lon) >= 20)
        abort();
    double lat_d = point.y * kDegrees, lon_d = point.x * kDegrees;
    if (*lat && *lon && std::fabs(lat_d) < 1e6 && std::fabs(lon_d) < 1e6) {
        Dscoord back{0, 0, 0};
        if (KSS_ll_strings_to_coords(lat, lon, &back, nullptr, &ll, 1) != 0)
            abort();
        double tolerance = 0.0051 / 3600 + 1e-9;
        if (std::fabs(back.y * kDegrees - lat_d) > tolerance)
            abort();
        double turn = std::remainder(back.x * kDegrees - lon_d, 360.0);
        if (std::fabs(turn) > tolerance)
            abort();
    }
    safe_free(lat);
    safe_free(lon);
    Dscoord offset{};
    KSS_ll_strings_to_coords(latitude.c_str(), longitude.c_str(), &point, &offset, &ll, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();
    if (data[0] & 0x80) {
        // Latitude and longitude separated by the first "|".
        size_t bar = text.find('|');
        positions(text.substr(0, bar), bar == std::string::npos ? "" : text.substr(bar + 1));
    } else {
        lengths(data[0] % 64 - 8, text);
    }
    return 0;
}
