/*
 * Decodes the fixed-position text header of a satellite scene and cuts a blocked byte source into
 * length-prefixed records. decode finds the layout with revision_of and then takes each value at
 * its byte offset through small text helpers. date_text and datum_of_ellipsoid turn decoded values
 * into the wording a dataset needs. PrefixedRecords keeps its block and position between calls, so
 * next can join a record that runs over the end of a block.
 */
#include "fast_header.h"

#include "kestrum/util/angles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace fast {

namespace {

// The offset and width must lie within the record; nothing is tested here. The copy gives the C
// number functions a terminator, which the raw record does not have.
std::string field(const unsigned char *record, int offset, int width) {
    return std::string(reinterpret_cast<const char *>(record) + offset, size_t(width));
}

// The text of a record from an offset to its end, for reading a number or a word.
std::string rest(const unsigned char *record, int offset) {
    return field(record, offset, kRecordBytes - offset);
}

// Skips leading blanks and stops at the first character that is no digit; text without a number
// gives 0. The clamp keeps a long run of digits within an int.
int integer_at(const unsigned char *record, int offset) {
    const std::string t = rest(record, offset);
    const long v = std::strtol(t.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, -1000000000L, 1000000000L));
}

double real_at(const unsigned char *record, int offset) {
    const std::string t = rest(record, offset);
    const double v = std::strtod(t.c_str(), nullptr);
    // An overflowing number, or text such as "inf" or "nan", becomes 0.
    return std::isfinite(v) ? v : 0.0;
}

std::string word_at(const unsigned char *record, int offset, size_t most) {
    const std::string t = rest(record, offset);
    size_t k = 0;
    while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k])))
        ++k;
    size_t end = k;
    while (end < t.size() && !std::isspace(static_cast<unsigned char>(t[end])) && t[end] != '\0')
        ++end;
    return t.substr(k, std::min(end - k, most));
}

// For digits that touch the next field. In "19990704" the year must be cut to four characters
// first; integer_at would read all eight digits as one number.
int number_of_field(const std::string &text) {
    return std::atoi(text.c_str());
}

// Degrees of a degrees, minutes and seconds field (3 or 2 digits of degrees).
double dms(const unsigned char *record, int offset, int degrees, char negative_letter,
           int letter_offset) {
    // Digits such as 0833015.1234 become "083:30:15.1234", the form that dmsstr_to_d is given; the
    // sign is applied afterwards from the letter.
    const std::string text = field(record, offset, degrees) + ":" +
                             field(record, offset + degrees, 2) + ":" +
                             field(record, offset + degrees + 2, 7);
    double v = dmsstr_to_d(text.c_str());
    if (record[letter_offset] == negative_letter)
        v = -v;
    return v;
}

void bands_present(const unsigned char *record, int offset, bool liss3, Header *h) {
    // Seven one-character places; a blank or other character adds nothing. "12345 7" gives 1, 2,
    // 3, 4, 5, 7, and with LISS3 "2345" gives 1, 2, 3, 4.
    for (int k = 0; k < 7; ++k) {
        const char c = static_cast<char>(record[offset + k]);
        if (c == 'P')
            h->bands.push_back(1);
        else if (c >= '0' && c <= '9')
            h->bands.push_back(c - '0' - (liss3 ? 1 : 0));
    }
}

struct Pair {
    const char *ellipsoid;
    const char *datum;
};
// Matched whole and with case, so spelling variants need rows of their own.
constexpr Pair kDatums[] = {
    {"CLARKE_1866", "NAD27"},
    {"CLARKE1866", "NAD27"},
    {"CLARKE_1880", "USC80MOD"},
    {"INTERNATIONAL_1967", "USINT67"},
    {"INTERNATIONAL_1909", "USINT24"},
    {"INTERNATL_1967", "USINT67"},
    {"INTERNATL_1909", "USINT24"},
    {"WGS_66", "WGS72DOD"},
    {"WGS_72", "WGS72DOD"},
    {"GRS_1980", "WGS84"},
    {"WGS84", "WGS84"},
    {"AIRY", "USAIRY"},
    {"MODIFIED_AIRY", "USAIRYMOD"},
    {"EVEREST", "USEV67"},
    {"MODIFIED_EVEREST", "USEV37AD"},
    {"MERCURY_1960", "WGS84"},
    {"MODIFIED_MERCURY_1968", "WGS84"},
    {"BESSEL", "USBESS"},
    {"WALBECK", "WGS84"},
    {"SOUTHEAST_ASIA", "WGS84"},
    {"AUSTRALIAN_NATIONAL", "AGD66"},
    {"KRASSOVSKY", "BEIJING"},
    {"HOUGH", "WGS84"},
    {"6370997_SPHERE", "SPHERE"},
};

constexpr const char *kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

// The record must hold at least 1536 bytes. The tests run in order, B, then A, then C, for which a
// lone 'C' at 1535 is enough; 0 means that none matched.
char revision_of(const unsigned char *r) {
    if (std::memcmp(r + 1532, "REVB", 4) == 0)
        return 'B';
    if (std::memcmp(r, "SCENE", 5) == 0)
        return 'A';
    if (std::memcmp(r + 1532, "REVC", 4) == 0 || r[1535] == 'C')
        return 'C';
    return 0;
}

// Takes a fresh Header, because the bands are appended to what it holds. Revision C needs three
// records in memory; the other layouts use only the first.
void decode(const unsigned char *records, Header *h) {
    const unsigned char *r = records;
    h->revision = revision_of(r);
    if (h->revision == 'C') {
        const unsigned char *r3 = records + 2 * kRecordBytes;
        h->year = number_of_field(field(r, 70, 4));
        h->month = number_of_field(field(r, 74, 2));
        h->day = number_of_field(field(r, 76, 2));
        h->liss3 = strncasecmp(reinterpret_cast<const char *>(r) + 110, "LISS3", 5) == 0;
        h->cells = integer_at(r, 842);
        h->lines = integer_at(r, 864);
        h->start_line = integer_at(r, 894);
        h->blocking = integer_at(r, 917);
        h->record_length = integer_at(r, 935);
        h->pixel_size = real_at(r, 954);
        bands_present(r, 1055, h->liss3, h);
        h->projection = word_at(r3, 31, 6);
        h->ellipsoid = word_at(r3, 47, 20);
        const double zone = real_at(r3, 160);
        // The zone is read as a real; the range test comes first because a cast of a value too
        // large for an int is undefined.
        h->zone = std::fabs(zone) < 1e6 ? static_cast<int>(zone) : 0;
        h->longitude = dms(r3, 566, 3, 'W', 577);
        h->latitude = dms(r3, 579, 2, 'S', 590);
        h->easting = real_at(r3, 592);
        h->northing = real_at(r3, 606);
        h->hemisphere = static_cast<char>(r3[750]);
        h->angle = real_at(r3, 995);
        return;
    }
    // A header of no known revision is read with the offsets of B. A differs from it only in the
    // cells and lines, which start one byte later.
    const bool a = h->revision == 'A';
    h->year = number_of_field(field(r, 54, 4));
    h->month = number_of_field(field(r, 58, 2));
    h->day = number_of_field(field(r, 60, 2));
    h->satellite[0] = static_cast<char>(r[74]);
    h->satellite[1] = static_cast<char>(r[75]);
    h->start_line = integer_at(r, 455);
    h->angle = real_at(r, 494);
    h->projection = word_at(r, 513, 6);
    h->zone = integer_at(r, 559);
    h->ellipsoid = word_at(r, 972, 20);
    h->pixel_size = real_at(r, 1063);
    h->cells = integer_at(r, a ? 1086 : 1085);
    h->lines = integer_at(r, a ? 1108 : 1107);
    h->longitude = dms(r, 1116, 3, 'W', 1128);
    h->latitude = dms(r, 1130, 2, 'S', 1141);
    h->easting = real_at(r, 1143);
    h->northing = real_at(r, 1157);
    h->hemisphere = static_cast<char>(r[1257]);
    bands_present(r, 1360, false, h);
    h->blocking = integer_at(r, 1385);
    h->record_length = integer_at(r, 1405);
}

std::string date_text(const Header &h) {
    // The month indexes kMonths, so one outside 1 to 12 gives an empty text.
    if (h.month < 1 || h.month > 12)
        return std::string();
    char text[64];
    // The weekday and the time are fixed text: 5 July 1999 gives "Sun Jul 05 12:00:00 GMT 1999".
    // The clamps hold the day to two digits and the year to four.
    std::snprintf(text, sizeof text, "Sun %s %02d 12:00:00 GMT %04d", kMonths[h.month - 1],
                  std::clamp(h.day, 0, 99), std::clamp(h.year, 0, 9999));
    return text;
}

// Null when the name is not in the table, which the caller must test for.
const char *datum_of_ellipsoid(const std::string &ellipsoid) {
    for (const Pair &p : kDatums)
        if (ellipsoid == p.ellipsoid)
            return p.datum;
    return nullptr;
}

// Replaces the block, dropping what was left of it. One empty read is tried again; a second one,
// or an error, ends the data.
bool PrefixedRecords::fill() {
    block_.assign(65536, 0);
    int n = read_(block_.data(), static_cast<int>(block_.size()));
    if (n == 0)
        n = read_(block_.data(), static_cast<int>(block_.size()));
    if (n <= 0) {
        block_.clear();
        at_ = 0;
        return false;
    }
    block_.resize(size_t(n));
    at_ = 0;
    return true;
}

// Returns the record's length, 0 at the end, -1 when the data ends inside a record and -2 when the
// record is larger than `size`.
int PrefixedRecords::next(unsigned char *out, int size) {
    // The length: four bytes at the current position; four zero bytes (or the block's end)
    // end the block's records.
    auto length_here = [&]() -> int64_t {
        if (at_ + 4 > block_.size())
            return 0;
        const unsigned char *p = block_.data() + at_;
        // High byte first: 0, 0, 18, 52 is 18 * 256 + 52 = 4660. In 64 bits a high first byte
        // cannot make it negative.
        return (int64_t{p[0]} << 24) | (int64_t{p[1]} << 16) | (int64_t{p[2]} << 8) | p[3];
    };
    int64_t length = length_here();
    if (length == 0) {
        if (!fill())
            return 0;
        length = length_here();
        if (length == 0)
            return 0;
    }
    // Nothing has been consumed yet, so another call meets the same record.
    if (length > size)
        return -2;
    at_ += 4;
    int64_t copied = 0;
    // A record may continue in the next block, without a new length: of 5000 bytes with 3000 left,
    // 3000 are copied, the block is refilled and 2000 follow.
    while (copied < length) {
        if (at_ >= block_.size() && !fill())
            return -1;
        const int64_t take = std::min<int64_t>(length - copied, int64_t(block_.size() - at_));
        std::memcpy(out + copied, block_.data() + at_, size_t(take));
        copied += take;
        at_ += size_t(take);
    }
    return static_cast<int>(length);
}

} // namespace fast
