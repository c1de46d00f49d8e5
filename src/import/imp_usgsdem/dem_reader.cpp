// USGS DEM records: fixed-width text fields, reals with "D" exponents, elevations as words.

#include "dem_reader.h"

#include "import_common.h"

#include "kestrum/platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestrum::imp {

// Skips leading blanks, then takes characters up to the next blank, which is consumed too. A word
// longer than width comes back empty rather than cut, so with width 6 "1234567" yields "" and
// integer() makes 0 of it.
std::string DemStream::line_feed_word(size_t width) {
    int c;
    while ((c = std::fgetc(in_)) != EOF && (c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
    }
    std::string text;
    while (c != EOF && c != ' ' && c != '\n' && c != '\r' && c != '\t') {
        text.push_back(static_cast<char>(c));
        c = std::fgetc(in_);
    }
    return text.size() > width ? std::string() : text;
}

// Control characters are dropped and not counted, so a field runs on across a line break. The
// result is shorter than width only when the input ends.
std::string DemStream::fixed(int width) {
    if (line_feeds_)
        return line_feed_word(static_cast<size_t>(width));
    std::string text;
    int c;
    // The size is tested before the read, so a full field leaves the character after it in the
    // stream.
    while (static_cast<int>(text.size()) < width && (c = std::fgetc(in_)) != EOF)
        if (c >= ' ')
            text.push_back(static_cast<char>(c));
    return text;
}

std::string DemStream::word() {
    if (line_feeds_)
        return line_feed_word(std::string::npos);
    int c;
    while ((c = std::fgetc(in_)) != EOF && c <= ' ') {
    }
    std::string text;
    // Only a space ends the word here; a line break inside it is dropped, so "12", a line feed and
    // "34" give "1234". In line-feed mode the same text gives two words.
    for (; c != EOF && c != ' '; c = std::fgetc(in_))
        if (c > ' ')
            text.push_back(static_cast<char>(c));
    return text;
}

// A blank or non-numeric field gives 0, and a number beyond 32 bits is held at the nearest limit.
int32_t DemStream::integer(int width) {
    const std::string text = fixed(width);
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

double DemStream::real(int width) {
    std::string text = fixed(width);
    // strtod does not know the "D" exponent: "0.3D+02" becomes "0.3E+02", which is 30.
    std::replace(text.begin(), text.end(), 'D', 'E');
    const double value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(value) ? value : 0;
}

// Works on pending_, which holds what is left of the last word. "120-35" gives 120 and leaves
// "-35" for the next call; a new word is read only once pending_ is empty.
bool DemStream::elevation(long *value) {
    if (pending_.empty())
        pending_ = word();
    const char *start = pending_.c_str();
    char *end = nullptr;
    *value = std::strtol(start, &end, 10);
    // A number may stop only at the word's end or at a sign. "12.5" is refused whole, and so is
    // the empty word that the end of the input gives.
    if (end == start || (*end && *end != '-' && *end != '+')) {
        pending_.clear();
        return false;
    }
    pending_.erase(0, static_cast<size_t>(end - start));
    return true;
}

// Text left over from the last profile is dropped first, or it would be taken as the next
// profile's first elevation. The search takes the first "1" it meets, so the stream must already
// be past the current record's values.
bool DemStream::next_record() {
    pending_.clear();
    int c;
    while ((c = std::fgetc(in_)) != EOF && c != '1') {
    }
    if (c == EOF)
        return false;
    // The position is one past the "1", the last of six characters: a "1" at offset 1029 gives
    // 1030, and the field starts at 1024.
    const long at = std::ftell(in_);
    return std::fseek(in_, std::max(0L, at - 6), SEEK_SET) == 0;
}

void DemStream::skip_white() {
    int c;
    while ((c = std::fgetc(in_)) != EOF && std::isspace(c)) {
    }
    if (c != EOF)
        std::ungetc(c, in_);
}

// Fields are read strictly in record order. Those whose values are not kept are still read,
// because each read moves the stream to the next field.
bool read_dem_header(DemStream &in, DemHeader *h) {
    std::string description = in.fixed(144);
    if (description.size() < 144)
        return false;
    // For an all-blank description find_last_not_of gives npos, and npos + 1 is 0, so everything
    // is erased; the second erase then works on an empty string.
    description.erase(description.find_last_not_of(" \t\r\n") + 1);
    description.erase(0, description.find_first_not_of(" \t\r\n"));
    h->description = description;
    in.integer(6); // level
    h->pattern = in.integer(6);
    h->system = in.integer(6);
    h->zone = in.integer(6);
    for (int i = 0; i < 15; ++i)
        in.real(24);
    h->units = in.integer(6);
    in.integer(6); // elevation units
    h->sides = in.integer(6);
    for (double &corner : h->corners)
        corner = in.real(24);
    in.real(24);
    in.real(24);
    h->angle = in.real(24);
    in.integer(6); // accuracy
    for (double &r : h->resolution)
        r = in.real(12);
    h->rows = in.integer(6);
    // Taken as text because integer() gives 0 both for a blank field and at the end of the file.
    const std::string columns = in.fixed(6);
    if (columns.empty())
        return false;
    h->columns = static_cast<int32_t>(std::strtol(columns.c_str(), nullptr, 10));
    // Contour intervals and their units, source and revision dates, the revision and validation
    // flags, the void flag and the vertical datum (26 characters), then the horizontal datum.
    // Read ahead and stepped back over: the seek to the first B record starts here.
    if (const long at = std::ftell(in.file()); at >= 0) {
        const std::string rest = in.fixed(28);
        h->datum_field_end = std::ftell(in.file());
        if (rest.size() == 28)
            h->horizontal_datum =
                static_cast<int32_t>(std::strtol(rest.substr(26).c_str(), nullptr, 10));
        // The seek also clears the end-of-file state that reading ahead may have set in a short
        // file.
        std::fseek(in.file(), at, SEEK_SET);
    }
    // Posts lie a positive distance apart across and along the profiles: a profile's first
    // line counts from the south edge by the spacing.
    if (!(h->resolution[0] > 0 && h->resolution[1] > 0))
        return false;

    // Each edge is the outer one of the two corners on its side, so a slanted quadrangle lies
    // wholly inside the box.
    const double *k = h->corners;
    h->east = std::max(k[4], k[6]);
    h->west = std::min(k[0], k[2]);
    h->north = std::max(k[5], k[3]);
    h->south = std::min(k[1], k[7]);
    align_dem_extent(h, 0, 0);
    return true;
}

const char *dem_datum_name(int32_t code) {
    switch (code) {
    case 1:
        return "NAD27";
    case 2:
        return "WGS72";
    case 3:
        return "WGS84";
    case 4:
        return "NAD83";
    default:
        return nullptr;
    }
}

// Starts from the edges as read, not the aligned ones, so it can be called again with another
// origin.
void align_dem_extent(DemHeader *h, double x0, double y0) {
    // The posts lie on a grid of the resolution's steps through (x0, y0); the aligned edges are
    // the outermost posts inside the extent. A few thousandths of a step absorb the rounding of
    // corners written with a decimal resolution.
    constexpr double kSlack = 1e-3;
    const double xres = h->resolution[0], yres = h->resolution[1];
    // With x0 = 0, a step of 30, west 20 and east 100, the aligned edges are 30 and 90.
    h->east_aligned = x0 + std::floor((h->east - x0) / xres + kSlack) * xres;
    h->west_aligned = x0 + std::ceil((h->west - x0) / xres - kSlack) * xres;
    h->north_aligned = y0 + std::floor((h->north - y0) / yres + kSlack) * yres;
    h->south_aligned = y0 + std::ceil((h->south - y0) / yres - kSlack) * yres;
    // Both edges are posts, hence the + 1: 30 to 90 by 30 is three cells.
    const double cells = std::round((h->east_aligned - h->west_aligned) / xres) + 1;
    const double lines = std::round((h->north_aligned - h->south_aligned) / yres) + 1;
    // The range is tested before the cast, which is undefined for a double that does not fit. A
    // size of 0 marks an extent that holds no usable grid.
    h->cells = std::isfinite(cells) && cells > 0 && cells < 4e9 ? static_cast<int64_t>(cells) : 0;
    h->lines = std::isfinite(lines) && lines > 0 && lines < 4e9 ? static_cast<int64_t>(lines) : 0;
}

bool first_profile_start(DemStream &in, double *x, double *y) {
    // Steps over the record's row and column numbers and its two sizes, which stand before the
    // start point.
    for (int i = 0; i < 4; ++i)
        in.integer(6);
    *x = in.real(24);
    *y = in.real(24);
    in.clear();
    return std::isfinite(*x) && std::isfinite(*y);
}

// The stream must stand at the start of the first B record. Profile f fills column f of the grid.
int read_dem_profiles(DemStream &in, const DemHeader &h, GridImage *grid, DemProfileSink *sink) {
    using kestrum::text::format_text;
    const int32_t cells = grid->cells(), lines = grid->lines();
    const double yres = h.resolution[1], zres = h.resolution[2];
    for (int32_t f = 0; f < cells; ++f) {
        // The product is taken in 64 bits, as 100 times a large column number can pass 32 bits.
        sink->progress(static_cast<int>(int64_t{100} * (f + 1) / cells));
        const int32_t row_id = in.integer(6);
        const std::string column_text = in.fixed(6);
        const int32_t column_id =
            static_cast<int32_t>(std::strtol(column_text.c_str(), nullptr, 10));
        const int32_t m = in.integer(6);
        const int32_t fourth = in.integer(6);
        // Declarators are evaluated from left to right, so the fields are read in their order in
        // the record.
        const double x = in.real(24), y = in.real(24), datum = in.real(24);
        const double low = in.real(24), high = in.real(24);
        if (sink->debug >= 2) {
            sink->message(format_text("profileid[0] %d\n", row_id).c_str());
            sink->message(format_text("profileid[1] %d\n", column_id).c_str());
            sink->message(format_text("profilesize[0] %d\n", m).c_str());
            sink->message(format_text("profilesize[1] %d\n", fourth).c_str());
            sink->message(format_text("Min Elev %g Max Elev %g\n", low, high).c_str());
        }
        // The column number shows whether the fields were cut at the right places. A mismatch asks
        // for a second reading in line-feed mode, and is final when already in that mode.
        if (column_id != f + 1) {
            if (in.line_feeds()) {
                sink->message(
                    format_text("expected profile column number of %d; got %d\n", f + 1, column_id)
                        .c_str());
                sink->message("File may be corrupted with EOF characters\n");
                sink->message("Unable to import data\n");
                return 2;
            }
            sink->message(format_text("expected profile column number of %d; got %s\n", f + 1,
                                      column_text.c_str())
                              .c_str());
            sink->message("trying data reads again with different assumption for line feeds\n");
            return 1;
        }
        // Governs only the message, so that it comes once a profile; elevations whose rows fall
        // inside the grid are still stored.
        bool out_of_range = false;
        const double slack_x = 1e-3 * h.resolution[0], slack_y = 1e-3 * yres;
        if (x < h.west_aligned - slack_x || x > h.east_aligned + slack_x) {
            sink->message(
                format_text("profile start coordinate of %f out of data range\n", x).c_str());
            out_of_range = true;
        } else if (y < h.south_aligned - slack_y || y > h.north_aligned + slack_y) {
            sink->message(
                format_text("profile start coordinate of %f out of data range\n", y).c_str());
            out_of_range = true;
        }
        // The nearest row: posts written with a decimal resolution lie a little off its steps.
        const double r0 = y > h.south_aligned ? std::round((y - h.south_aligned) / yres) : 0;
        // A start too far north to be a row number becomes INT32_MAX, so the conversion stays
        // defined. With south 3000 and a step of 30, y = 3089.9 gives 2.997, which rounds to row
        // 3.
        const int64_t first = std::isfinite(r0) && r0 < 4e9 ? static_cast<int64_t>(r0) : INT32_MAX;
        for (int64_t i = first; i < first + std::max(m, 0); ++i) {
            if (i == 145 || i == 315)
                in.skip_white();
            long elevation = 0;
            if (!in.elevation(&elevation)) {
                // Fields that do not hold what their places say: in the first reading, records
                // broken by line feeds.
                if (!in.line_feeds()) {
                    sink->message(
                        "trying data reads again with different assumption for line feeds\n");
                    return 1;
                }
                sink->message("Unable to import data\n");
                return 2;
            }
            // The value has been read by now, so clipping it keeps the stream in step with the
            // record.
            if (i >= lines) {
                // A profile that runs past the grid is clipped.
                if (!out_of_range)
                    sink->message(
                        format_text("profile start coordinate of %f out of data range\n", y)
                            .c_str());
                out_of_range = true;
                continue;
            }
            // The void is compared before scaling, which would change it. Other values lose their
            // fraction towards zero: 123 at a scale of 0.1 and datum 0 is 12.3, stored as 12.
            const double value =
                elevation == kDemVoid ? kDemNull : std::trunc(elevation * zres + datum);
            const int16_t cell = static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
            std::memcpy(grid->at(lines - 1 - static_cast<int32_t>(i), f), &cell, 2);
        }
        // No search follows the last profile, since the file may end there.
        if (f + 1 < cells && !in.next_record()) {
            sink->message("Unable to import data\n");
            return 2;
        }
    }
    return 0;
}

} // namespace kestrum::imp
