// Coordinate texts: points and differences as latitude and longitude, eastings and northings,
// and cell positions, written and read in the user's coordinate space.

#include "kestrum/coords/coord_strings.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/angles.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

// The same datum and projection with another coordinate type.
CoordSpace with_type(const CoordSpace *space, int32_t type) {
    CoordSpace s = *space;
    s.coordinate_type = type;
    return s;
}

// Latitude and longitude of p in degrees, 0 where they cannot be had.
void to_degrees(const Dscoord *p, const CoordSpace *space, double *latitude, double *longitude) {
    *latitude = *longitude = 0;
    if (!p || !space)
        return;
    if (space->coordinate_type == CoordSys_LL) {
        *latitude = p->y * kDegrees;
        *longitude = p->x * kDegrees;
    } else if (space->coordinate_type == CoordSys_EN) {
        CoordSpace ll = with_type(space, CoordSys_LL);
        Dscoord out{};
        if (cvt_coord_to_coord(space, p, &ll, &out) == 0) {
            *latitude = out.y * kDegrees;
            *longitude = out.x * kDegrees;
        }
    }
}

void to_en(const Dscoord *p, const CoordSpace *space, double *e, double *n) {
    *e = *n = 0;
    if (!p || !space)
        return;
    if (space->coordinate_type == CoordSys_EN) {
        *e = p->x;
        *n = p->y;
    } else if (space->coordinate_type == CoordSys_LL) {
        CoordSpace en = with_type(space, CoordSys_EN);
        Dscoord out{};
        if (cvt_coord_to_coord(space, p, &en, &out) == 0) {
            *e = out.x;
            *n = out.y;
        }
    }
}

// "d:m:s" with two decimals and the letter; empty when it would reach 20 characters.
char *dms_text(double degrees, const char *letter) {
    char buffer[512];
    d_to_dmsstr_spec(buffer, sizeof buffer, degrees, 2);
    std::string text = std::string(buffer) + letter;
    return strsave(text.size() >= 20 ? "" : text.c_str());
}

// The last character that is not white space, or 0.
char last_letter(const char *text) {
    size_t n = text ? strlen(text) : 0;
    while (n > 0 && isspace(static_cast<unsigned char>(text[n - 1])))
        --n;
    return n > 0 ? text[n - 1] : '\0';
}

} // namespace

extern "C" {

void KSS_coords_to_ll_strings(char **latitude, char **longitude, const Dscoord *p, const Dscoord *q,
                              const CoordSpace *space) {
    double lat = 0, lon = 0;
    to_degrees(p, space, &lat, &lon);
    const bool point = q == nullptr;
    if (!point) {
        double qlat = 0, qlon = 0;
        to_degrees(q, space, &qlat, &qlon);
        lat = lat - qlat;
        lon = qlon - lon;
    }

    if (lat == 0) {
        *latitude = strsave("0:0:0.0N");
    } else if (point) {
        const char *letter = lat < 0 ? "S" : "N";
        *latitude = dms_text(std::fabs(lat), letter);
    } else {
        *latitude = dms_text(lat, "");
    }

    if (lon == 0) {
        *longitude = strsave("0:0:0.0E");
    } else if (point) {
        lon = std::fmod(lon, 360.0);
        if (lon < 0)
            lon += 360.0;
        const char *letter = "E";
        if (std::isfinite(lon) && static_cast<long long>(std::trunc(lon)) / 180 % 2 == 1) {
            letter = "W";
            lon = 360.0 - lon;
        }
        *longitude = dms_text(lon, letter);
    } else {
        *longitude = dms_text(lon, "");
    }
}

void KSS_coords_to_en_strings(char **eastings, char **northings, const Dscoord *p, const Dscoord *q,
                              const CoordSpace *space) {
    double e = 0, n = 0;
    to_en(p, space, &e, &n);
    const bool point = q == nullptr;
    if (!point) {
        double qe = 0, qn = 0;
        to_en(q, space, &qe, &qn);
        e = qe - e;
        n = n - qn;
    }
    char buffer[400];
    if (e == 0) {
        *eastings = strsave("0.0E");
    } else {
        snprintf(buffer, sizeof buffer, "%.2lf%s", e, point ? "E" : "");
        *eastings = strsave(buffer);
    }
    if (n == 0) {
        *northings = strsave("0.0N");
    } else {
        snprintf(buffer, sizeof buffer, "%.2lf%s", n, point ? "N" : "");
        *northings = strsave(buffer);
    }
}

int KSS_en_to_coords(double e, double n, Dscoord *base, Dscoord *result, const CoordSpace *space,
                     int valid) {
    if (!valid || !space || !base)
        return -1;
    switch (space->coordinate_type) {
    case CoordSys_RAW:
        if (result) {
            result->x = base->x + e;
            result->y = base->y + n;
        } else {
            base->x = e;
            base->y = n;
        }
        return 0;
    case CoordSys_EN:
        if (result) {
            result->x = base->x + e;
            result->y = base->y - n;
        } else {
            base->x = e;
            base->y = n;
        }
        return 0;
    case CoordSys_LL: {
        CoordSpace en = with_type(space, CoordSys_EN);
        if (result) {
            Dscoord moved{};
            if (cvt_coord_to_coord(space, base, &en, &moved) != 0)
                return -1;
            moved.x += e;
            moved.y -= n;
            return cvt_coord_to_coord(&en, &moved, space, result) == 0 ? 0 : -1;
        }
        Dscoord point{e, n, base->z};
        return cvt_coord_to_coord(&en, &point, space, base) == 0 ? 0 : -1;
    }
    default:
        return 0;
    }
}

int KSS_ll_strings_to_coords(const char *latitude, const char *longitude, Dscoord *base,
                             Dscoord *result, const CoordSpace *space, int valid) {
    if (!valid || !space || !base)
        return -1;
    double lat = dmsstr_to_d(latitude);
    char lat_letter = last_letter(latitude);
    if (lat_letter == 'S' || lat_letter == 's')
        lat = -lat;
    bool has_lat_letter = strchr("NnSs", lat_letter) != nullptr && lat_letter != '\0';
    double lon = dmsstr_to_d(longitude);
    char lon_letter = last_letter(longitude);
    if (lon_letter == 'W' || lon_letter == 'w')
        lon = 360.0 - lon;
    bool has_lon_letter = strchr("EeWw", lon_letter) != nullptr && lon_letter != '\0';

    if (space->coordinate_type == CoordSys_LL) {
        if (result) {
            result->y = base->y - lat / kDegrees;
            result->x = base->x + lon / kDegrees;
            return 0;
        }
        if (!has_lat_letter && base->y < 0)
            lat = -std::fabs(lat);
        if (!has_lon_letter && lon >= 0 && lon < 1e18 &&
            static_cast<long long>(std::trunc(lon)) / 180 % 2 == 1)
            lon = 360.0 - lon;
        base->x = lon / kDegrees;
        base->y = lat / kDegrees;
        return 0;
    }
    if (space->coordinate_type == CoordSys_EN) {
        CoordSpace ll = with_type(space, CoordSys_LL);
        if (result) {
            Dscoord moved{};
            if (cvt_coord_to_coord(space, base, &ll, &moved) != 0)
                return -1;
            moved.y -= lat / kDegrees;
            moved.x += lon / kDegrees;
            return cvt_coord_to_coord(&ll, &moved, space, result) == 0 ? 0 : -1;
        }
        Dscoord point{lon / kDegrees, lat / kDegrees, base->z};
        return cvt_coord_to_coord(&ll, &point, space, base) == 0 ? 0 : -1;
    }
    return -1;
}

int KSS_cellxy_strings_to_coords(const char *cell_x, const char *cell_y, Dscoord *base,
                                 Dscoord *result, const CoordSpace *space,
                                 const DatasetHeader *header) {
    if (!header || !space || !base)
        return -1;
    double x = cell_x ? atof(cell_x) : 0;
    double y = cell_y ? atof(cell_y) : 0;
    if (!result)
        return cvt_cell_to_any_coord(header, x, y, space, base) == 0 ? 0 : -1;
    double cx = 0, cy = 0;
    if (cvt_any_coord_to_cell(space, base, header, &cx, &cy) != 0)
        return -1;
    return cvt_cell_to_any_coord(header, cx + x, cy + y, space, result) == 0 ? 0 : -1;
}

} // extern "C"
