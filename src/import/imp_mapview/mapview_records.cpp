// MapView header and data records.

#include "mapview_records.h"

#include "import_common.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kestrum::imp {

namespace {

bool read_record(FILE *in, char (&record)[kMapviewRecord]) {
    if (!std::fgets(record, kMapviewRecord, in))
        return false;
    // No newline means the line was longer than the buffer, or was the last one in the file. The
    // rest is dropped so that the next call starts at a new line.
    if (!std::strchr(record, '\n')) {
        int c;
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
        }
    }
    return true;
}

// A fixed-width field read as a number.
double field_value(const char *field) {
    return std::strtod(field, nullptr);
}

// Only trailing blanks and line ends are cut; leading blanks stay, and text of nothing but blanks
// becomes empty.
std::string trimmed(const char *text) {
    std::string s = text;
    const size_t end = s.find_last_not_of(" \r\n");
    return end == std::string::npos ? "" : s.substr(0, end + 1);
}

} // namespace

// bad_record is set to a record's number before that record is read, so on failure it names the
// culprit; it is 0 on success. Only type B has record 3, and only types A and B have record 4.
bool read_mapview_header(FILE *in, MapviewHeader *h, int *bad_record) {
    char record[kMapviewRecord];
    char c = 0;
    // One byte longer than the 15-character fields and zeroed, because %15c adds no terminator.
    char a[16] = {}, b[16] = {}, d[16] = {}, e[16] = {};
    *bad_record = 1;
    if (!read_record(in, record) ||
        std::sscanf(record, "%c%c%2d%2d%5d%5d%15c%15c", &c, &h->type, &h->z_units, &h->xy_units,
                    &h->columns, &h->rows, a, b) != 8)
        return false;
    h->cell_width = field_value(a);
    h->cell_height = field_value(b);
    *bad_record = 2;
    if (!read_record(in, record) || std::sscanf(record, "%c%15c%15c%15c%15c", &c, a, b, d, e) != 5)
        return false;
    h->x_min = field_value(a);
    h->x_max = field_value(b);
    h->y_min = field_value(d);
    h->y_max = field_value(e);
    // The lower-left corner serves as origin with no rotation, unless a type B record replaces
    // them below.
    h->x_origin = h->x_min;
    h->y_origin = h->y_min;
    h->azimuth = 0;
    if (h->type == 'B') {
        *bad_record = 3;
        char azimuth[11] = {}, extra = 0;
        // The character after the azimuth is optional, so four converted fields are enough.
        if (!read_record(in, record) ||
            std::sscanf(record, "%c%15c%15c%10c%c", &c, a, b, azimuth, &extra) < 4)
            return false;
        h->x_origin = field_value(a);
        h->y_origin = field_value(b);
        h->azimuth = field_value(azimuth);
    }
    if (h->type == 'A' || h->type == 'B') {
        *bad_record = 4;
        char horizon[17] = {}, unused[4] = {}, title[61] = {};
        if (!read_record(in, record))
            return false;
        // The result is not needed: names missing from a short record leave their zeroed buffers
        // empty.
        std::sscanf(record, "%c%16c%3c%60c", &c, horizon, unused, title);
        h->horizon = trimmed(horizon);
        h->title = trimmed(title);
        h->has_names = true;
    }
    *bad_record = 0;
    return true;
}

bool MapviewValues::next(float *value) {
    // A loop rather than a single read, since a record without a decimal point yields no values
    // and is passed over.
    while (used_ >= count_) {
        if (!read_record(in_, record_))
            return false;
        // As many values as the record has decimal points, at most eight.
        const int dots = static_cast<int>(std::count(record_, record_ + std::strlen(record_), '.'));
        count_ = std::min(dots, 8);
        used_ = 0;
    }
    char field[16] = {};
    // Column 0 is skipped and each value takes 15 columns, so the third value (used_ = 2) starts
    // at column 31.
    const size_t at = 1 + static_cast<size_t>(used_) * 15;
    const size_t length = std::strlen(record_);
    // Copies at most 15 bytes into 16 zeroed ones, so the text stays terminated. A field beyond
    // the end of the record stays empty and reads as 0.
    if (at < length)
        std::memcpy(field, record_ + at, std::min<size_t>(15, length - at));
    ++used_;
    *value = to_float(std::atof(field));
    return true;
}

// The sign of the code matters: 2 is depth in feet, -2 elevation in feet. Unknown codes return
// null names, which run_mapview tests before labelling the band.
MapviewZUnits mapview_z_units(int code) {
    switch (code) {
    case 1:
        return {"time in ms", "Time", "mSec"};
    case 2:
        return {"depth in feet", "Depth", "Feet"};
    case 3:
        return {"depth in meters", "Depth", "Meters"};
    case 4:
        return {"velocity in feet/sec", "Velocity", "Feet/Sec"};
    case 5:
        return {"velocity in meters/sec", "Velocity", "Meters/Sec"};
    case -1:
        return {"delta time (isochron)", "Delta Time", "(Isochron)"};
    case -2:
        return {"elevation in feet", "Elevation", "Feet"};
    case -3:
        return {"elevation in meters", "Elevation", "Meters"};
    default:
        return {"undefined", nullptr, nullptr};
    }
}

} // namespace kestrum::imp
