/*
 * Recognises DOQ rasters with either of two headers, fixed columns in four records (version 1) or
 * 80-byte keyword records (version 2), fills a DatasetHeader from them and reads image lines.
 * version() tells the two apart from the first bytes, and the matching dataset function sets size,
 * cell type, bands, coordinate space and the offset of the image. open_image copies that geometry
 * from a DatasetHeader filled beforehand and finds the interleaving in the file itself. The
 * exported line readers work on the Image held in the handle's translator_data.
 */
#include "doq_reader.h"

#include "kestrum/engine/raster.h"
#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace doq {

using kestrum::text::format_text;

namespace {
constexpr FieldKind T = kText, I = kInteger, R = kReal;
} // namespace

// Each row gives the record, first column (from 1), width, kind, number of values and, where they
// differ, the separate widths. parse_records uses one index for this table and for Header::values,
// so the rows must stay in the order of the Field values. NLNS, for example, holds two six-column
// numbers, in columns 145-150 and 151-156.
const FieldSpec kFields[kFieldCount] = {
    {"QUADNAME", 1, 1, 38, T, 1, {}},
    {"QUADRANT", 1, 39, 2, T, 1, {}},
    {"NATIONS", 1, 41, 2, T, 2, {}},
    {"STATES", 1, 45, 2, T, 4, {}},
    {"ST1COS", 1, 53, 3, T, 5, {}},
    {"ST2COS", 1, 68, 3, T, 5, {}},
    {"ST3COS", 1, 83, 3, T, 5, {}},
    {"ST4COS", 1, 98, 3, T, 5, {}},
    {"FILLER", 1, 115, 23, T, 1, {}},
    {"PRODUCER", 1, 138, 4, T, 1, {}},
    {"DATORDER", 1, 142, 3, I, 1, {}},
    {"NLNS", 1, 145, 6, I, 2, {}},
    {"BANDTYPS", 1, 157, 3, I, 1, {}},
    {"ELEVSTOR", 1, 160, 3, I, 1, {}},
    {"BESTORE", 1, 163, 3, I, 1, {}},
    {"VERTDAT", 1, 166, 2, I, 1, {}},
    {"PRHORDAT", 1, 168, 2, I, 1, {}},
    {"SDHORDAT", 1, 170, 2, I, 1, {}},
    {"ANGLE", 1, 172, 24, R, 1, {}},
    {"GRID", 1, 196, 3, I, 1, {}},
    {"ZONE", 1, 199, 6, I, 1, {}},
    {"XYUNITS", 1, 205, 3, I, 1, {}},
    {"PRQCORSW", 1, 208, 24, R, 2, {}},
    {"PRQCORNW", 1, 256, 24, R, 2, {}},
    {"PRQCORNE", 1, 304, 24, R, 2, {}},
    {"PRQCORSE", 1, 352, 24, R, 2, {}},
    {"PRXFORMA", 2, 1, 24, R, 1, {}},
    {"PRXFORMB", 2, 25, 24, R, 1, {}},
    {"PRXFORMC", 2, 49, 24, R, 1, {}},
    {"PRXFORMD", 2, 73, 24, R, 1, {}},
    {"PRXFORME", 2, 97, 24, R, 1, {}},
    {"PRXFORMF", 2, 121, 24, R, 1, {}},
    {"PRXFORMX", 2, 145, 24, R, 1, {}},
    {"PRXFORMY", 2, 169, 24, R, 1, {}},
    {"SDQCORSW", 2, 193, 24, R, 2, {}},
    {"SDQCORNW", 2, 241, 24, R, 2, {}},
    {"SDQCORNE", 2, 289, 24, R, 2, {}},
    {"SDQCORSE", 2, 337, 24, R, 2, {}},
    {"SDXFORMA", 3, 1, 24, R, 1, {}},
    {"SDXFORMB", 3, 25, 24, R, 1, {}},
    {"SDXFORMC", 3, 49, 24, R, 1, {}},
    {"SDXFORMD", 3, 73, 24, R, 1, {}},
    {"SDXFORME", 3, 97, 24, R, 1, {}},
    {"SDXFORMF", 3, 121, 24, R, 1, {}},
    {"SDXFORMX", 3, 145, 24, R, 1, {}},
    {"SDXFORMY", 3, 169, 24, R, 1, {}},
    {"PRQCLSSW", 3, 193, 6, I, 2, {}},
    {"PRQCLSNW", 3, 205, 6, I, 2, {}},
    {"PRQCLSNE", 3, 217, 6, I, 2, {}},
    {"PRQCLSSE", 3, 229, 6, I, 2, {}},
    {"SDQCLSSW", 3, 241, 6, I, 2, {}},
    {"SDQCLSNW", 3, 253, 6, I, 2, {}},
    {"SDQCLSNE", 3, 265, 6, I, 2, {}},
    {"SDQCLSSE", 3, 277, 6, I, 2, {}},
    {"X1Y1P", 3, 289, 24, R, 2, {}},
    {"X1Y1S", 3, 337, 24, R, 2, {}},
    {"ELEVUNIT", 4, 1, 3, I, 1, {}},
    {"MINELEV", 4, 4, 10, R, 1, {}},
    {"MAXELEV", 4, 14, 10, R, 1, {}},
    {"XGRNDRES", 4, 24, 12, R, 1, {}},
    {"YGRNDRES", 4, 36, 12, R, 1, {}},
    {"ZGRNDRES", 4, 48, 12, R, 1, {}},
    {"XPIXRES", 4, 60, 12, R, 1, {}},
    {"YPIXRES", 4, 72, 12, R, 1, {}},
    {"ZPIXRES", 4, 84, 12, R, 1, {}},
    {"MAXCONIN", 4, 96, 5, I, 1, {}},
    {"MAXCONUN", 4, 101, 1, I, 1, {}},
    {"MINCONIN", 4, 102, 5, I, 1, {}},
    {"MINCONUN", 4, 107, 1, I, 1, {}},
    {"SUSAREAC", 4, 108, 2, I, 1, {}},
    {"HORIZACC", 4, 110, 6, R, 1, {}},
    {"VERTACC", 4, 116, 6, R, 1, {}},
    {"NUMHORTP", 4, 122, 4, I, 1, {}},
    {"PIXPROAL", 4, 126, 2, I, 1, {}},
    {"PRODSYST", 4, 128, 24, T, 1, {}},
    {"PRODDATE", 4, 152, 0, I, 3, {6, 2, 2}},
    {"FILMTYPE", 4, 162, 24, T, 1, {}},
    {"PHOTOID", 4, 186, 24, T, 1, {}},
    {"MOSCODE", 4, 210, 3, I, 1, {}},
    {"LOFFFLAG", 4, 213, 2, T, 1, {}},
    {"PHOTODAT", 4, 215, 0, I, 3, {4, 2, 2}},
    {"FOCALLEN", 4, 223, 8, R, 1, {}},
    {"FLYHGT", 4, 231, 10, I, 1, {}},
    {"SCANTYPE", 4, 241, 24, T, 1, {}},
    {"XYSCRES", 4, 265, 6, R, 2, {}},
    {"XYSSRES", 4, 277, 6, R, 2, {}},
    {"RADRES", 4, 289, 3, I, 1, {}},
    {"RESMPRES", 4, 292, 6, R, 1, {}},
    {"COMPFLAG", 4, 299, 1, T, 1, {}},
    {"COMPSIZE", 4, 301, 9, I, 1, {}},
    {"COMPSFTW", 4, 311, 20, T, 1, {}},
    {"COMPLOSS", 4, 332, 1, T, 1, {}},
    {"COMPQUAL", 4, 334, 4, I, 1, {}},
};

namespace {

// Byte ranges (from 1, inclusive) of each record where a "D" marks an exponent.
struct Span {
    int record, from, to;
};
// Record 1 starts at column 142, just past its last text field, PRODUCER, so a "D" in a quadrangle
// name or state is left alone.
constexpr Span kExponentSpans[] = {{1, 142, 399}, {2, 1, 399},   {3, 1, 399},  {4, 1, 120},
                                   {4, 146, 154}, {4, 204, 233}, {4, 259, 399}};

double column_number(const char *column, int width, bool integer) {
    // Neighbouring columns touch without a separator, so the field is copied out to keep the
    // conversion from running on into the next one.
    std::string text(column, static_cast<size_t>(width));
    const char *begin = text.c_str();
    char *end = nullptr;
    const double v =
        integer ? static_cast<double>(std::strtol(begin, &end, 10)) : std::strtod(begin, &end);
    // A blank column converts nothing and leaves end at begin; it reads as 0, as do infinities and
    // NaN.
    if (end == begin || !std::isfinite(v))
        return 0;
    return v;
}

bool equal_prefix_ci(std::string_view text, const char *prefix) {
    // The length is compared first because a view has no terminator to stop at. A longer word that
    // begins with the prefix matches too.
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

// The blank-separated words of a record after its keyword.
std::vector<std::string> words_after(std::string_view record, size_t keyword) {
    std::vector<std::string> out;
    size_t k = keyword;
    while (k < record.size()) {
        // The cast matters: isspace is undefined for negative char values, which bytes above 127
        // can be.
        while (k < record.size() && std::isspace(static_cast<unsigned char>(record[k])))
            ++k;
        const size_t start = k;
        while (k < record.size() && !std::isspace(static_cast<unsigned char>(record[k])))
            ++k;
        // Trailing blanks bring k to the end with nothing after start, and no empty word is added.
        if (k > start)
            out.emplace_back(record.substr(start, k - start));
    }
    return out;
}

void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = value ? strsave(value) : nullptr;
}

void set_bands(DatasetHeader *h, int bands) {
    RasterInfo &r = h->rasterinfo;
    ea_rasterinfo_bandids(&r, bands);
    // Names count from 1 while the array counts from 0, so three bands become "band 1" to "band
    // 3".
    for (int b = 0; b < bands; ++b)
        r.bandids[b].Value = strsave(format_text("band %d", b + 1).c_str());
}

void set_cell_type(DatasetHeader *h, int32_t type, int size) {
    h->rasterinfo.CellType = type;
    h->rasterinfo.CellSize = size;
}

int64_t file_size(FILE *f) {
    // The position is remembered and restored, so callers can measure the file in the middle of
    // reading it; a failed seek gives -1.
    const off_t at = ::ftello(f);
    if (::fseeko(f, 0, SEEK_END) != 0)
        return -1;
    const int64_t size = ::ftello(f);
    ::fseeko(f, at, SEEK_SET);
    return size;
}

bool utm_projection(DatasetHeader *h, int zone) {
    char name[16];
    // A zone the lookup refuses leaves the projection already in the header as it was.
    if (ksm_utm_projection_name(name, sizeof name, zone, 0) != 0)
        return false;
    set_text(&h->coordspace.projection, name);
    return true;
}

} // namespace

// Gives the first value with its padding blanks; a numeric field has no texts and yields an empty
// string.
std::string Header::text(Field f) const {
    const Value &v = values[f];
    return v.texts.empty() ? std::string() : v.texts[0];
}

int Header::integer(Field f, int k) const {
    const Value &v = values[f];
    // The conversion to size_t turns a negative k into a huge index, so one comparison refuses
    // both ends and the result is 0.
    return size_t(k) < v.numbers.size() ? static_cast<int>(v.numbers[size_t(k)]) : 0;
}

double Header::real(Field f, int k) const {
    const Value &v = values[f];
    return size_t(k) < v.numbers.size() ? v.numbers[size_t(k)] : 0.0;
}

// Maps the BANDTYPS code to a number of bands; a missing or unlisted code counts as one band. It
// needs no other field, which lets record_length_of call it on a nearly empty header.
int Header::bands() const {
    switch (integer(BANDTYPS)) {
    case 5:
        return 3;
    case 6:
    case 8:
        return 4;
    case 7:
        return 2;
    case 9:
        return 5;
    default:
        return 1;
    }
}

// Must agree with the cell type version_1_dataset sets from the same RADRES value, since the
// image's size in bytes is worked out from this.
int Header::cell_size() const {
    return integer(RADRES) == 2 ? 2 : 1;
}

int version(const unsigned char *first, size_t size) {
    if (size >= 21 &&
        strncasecmp(reinterpret_cast<const char *>(first), "BEGIN_USGS_DOQ_HEADER", 21) == 0)
        return 2;
    // The test below reads bytes 38 to 41, so 42 bytes are the least that can be judged.
    if (size < 42)
        return 0;
    // Offsets 38 and 40 are columns 39 and 41, the QUADRANT field and the first NATIONS value in
    // kFields.
    const std::string quadrant(reinterpret_cast<const char *>(first) + 38, 2);
    const std::string nation(reinterpret_cast<const char *>(first) + 40, 2);
    auto one_of = [](const std::string &s, std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (strcasecmp(s.c_str(), n) == 0)
                return true;
        return false;
    };
    return one_of(quadrant, {"NW", "NE", "SW", "SE"}) && one_of(nation, {"US", "CA", "MX"}) ? 1 : 0;
}

namespace {

// The length of each header record (an image line) from the first record; 0 when shorter than
// the bytes read of a record.
int64_t record_length_of(const unsigned char *first) {
    const char *text = reinterpret_cast<const char *>(first);
    Header probe;
    // A header with one field filled is enough to reuse the band count; offset 156 is column 157,
    // where BANDTYPS starts.
    probe.values[BANDTYPS].numbers = {column_number(text + 156, 3, true)};
    // The second NLNS value, the cells in a line, is read straight from its columns because the
    // full parse cannot start until the record length is known.
    const int64_t samples = static_cast<int64_t>(column_number(text + 150, 6, true));
    const int storage = static_cast<int>(column_number(text + 162, 3, true));
    // With storage codes 3 and 4 a record holds the cells of all bands: 7000 samples with band
    // code 5 give 7000 * 3 = 21000. With other codes it holds one band's cells.
    const int64_t length = (storage == 3 || storage == 4) ? samples * probe.bands() : samples;
    return length >= kRecordBytesRead ? length : 0;
}

// Fills the header from the first bytes of the four records (kRecordBytesRead each, in order).
void parse_records(std::vector<unsigned char> records, int64_t length, Header *h, bool *unusual) {
    *unusual = false;
    // Looks at the bytes before the exponents are rewritten. A control character or lower-case
    // letter raises the flag, but parsing goes on and the caller decides what it means.
    for (unsigned char c : records)
        if (c < ' ' || (c >= 'a' && c <= 'z'))
            *unusual = true;
    // strtod does not know "D" as an exponent mark: "0.1D+05" would stop at 0.1, while "0.1E+05"
    // gives 10000.
    for (const Span &s : kExponentSpans)
        for (int k = s.from; k <= s.to; ++k) {
            // Spans count records and columns from 1, the buffer from 0. They reach column 399, so
            // kRecordBytesRead must not fall below that.
            unsigned char &c = records[size_t(s.record - 1) * kRecordBytesRead + size_t(k - 1)];
            if (c == 'D')
                c = 'E';
        }
    h->record_length = length;
    for (int f = 0; f < kFieldCount; ++f) {
        const FieldSpec &spec = kFields[f];
        Value &v = h->values[f];
        // Emptied first, so a Header that is parsed into again does not pile up old values.
        v.texts.clear();
        v.numbers.clear();
        int at = spec.start - 1;
        for (int k = 0; k < spec.count; ++k) {
            // A nonzero first width switches to the separate widths: PRODDATE starts at column 152
            // with 6, 2 and 2, giving columns 152-157, 158-159 and 160-161.
            const int width = spec.widths[0] ? spec.widths[k] : spec.width;
            const char *column = reinterpret_cast<const char *>(records.data()) +
                                 size_t(spec.record - 1) * kRecordBytesRead + size_t(at);
            if (spec.kind == kText)
                v.texts.emplace_back(column, size_t(width));
            else
                v.numbers.push_back(column_number(column, width, spec.kind == kInteger));
            at += width;
        }
    }
}

} // namespace

// The counterpart of read_version_1 for bytes already in memory. They must reach kRecordBytesRead
// bytes into the fourth record; when false is returned, neither h nor unusual has been written.
bool parse_version_1(const unsigned char *data, size_t size, Header *h, bool *unusual) {
    if (size < size_t{kRecordBytesRead})
        return false;
    const int64_t length = record_length_of(data);
    if (length == 0)
        return false;
    std::vector<unsigned char> records(4 * size_t{kRecordBytesRead});
    for (int r = 0; r < 4; ++r) {
        const uint64_t at = static_cast<uint64_t>(length) * uint64_t(r);
        if (at + kRecordBytesRead > size)
            return false;
        std::memcpy(records.data() + size_t(r) * kRecordBytesRead, data + at, kRecordBytesRead);
    }
    parse_records(std::move(records), length, h, unusual);
    return true;
}

// Records are counted from the stream's current position, not from the start of the file, so the
// caller places the stream first. Afterwards the position lies inside the fourth record.
bool read_version_1(FILE *f, Header *h, bool *unusual) {
    const off_t start = ::ftello(f);
    std::vector<unsigned char> records(4 * size_t{kRecordBytesRead});
    if (start < 0 || std::fread(records.data(), 1, kRecordBytesRead, f) != kRecordBytesRead)
        return false;
    const int64_t length = record_length_of(records.data());
    if (length == 0)
        return false;
    // The first record is already in the buffer, since its columns gave the length that places the
    // other three.
    for (int r = 1; r < 4; ++r)
        if (::fseeko(f, static_cast<off_t>(start + r * length), SEEK_SET) != 0 ||
            std::fread(records.data() + size_t(r) * kRecordBytesRead, 1, kRecordBytesRead, f) !=
                size_t{kRecordBytesRead})
            return false;
    parse_records(std::move(records), length, h, unusual);
    return true;
}

int version_1_dataset(DatasetHeader *h, FILE *f) {
    Header d;
    bool unusual = false;
    // The header is read from the current position, so the stream must go back to the start
    // whatever the caller did with it.
    std::rewind(f);
    if (!read_version_1(f, &d, &unusual))
        return kss_error::raster_error("Could not read the DOQ header records");
    const int datum = d.integer(PRHORDAT);
    // Datum codes 1 and 4 are the two accepted, which is why the choice of datum name further down
    // needs to test for 1 alone.
    if ((datum != 1 && datum != 4) || d.integer(GRID) != 1 || d.integer(XYUNITS) != 2)
        return kss_error::raster_error("Unsupported coordinate system\n");
    std::string quad = d.text(QUADNAME);
    // The name fills a fixed 38 columns, so its padding is cut off; an all-blank name becomes
    // empty.
    while (!quad.empty() && quad.back() == ' ')
        quad.pop_back();
    set_text(&h->Description, quad.c_str());
    RasterInfo &r = h->rasterinfo;
    // Lines come first and cells second here, the reverse of SAMPLES_AND_LINES in version 2.
    r.NrOfLines = d.integer(NLNS, 0);
    r.NrOfCellsPerLine = d.integer(NLNS, 1);
    if (r.NrOfLines < 1 || r.NrOfCellsPerLine < 1)
        return kss_error::raster_error("Could not read the DOQ header records");
    const int bands = d.bands();
    set_bands(h, bands);
    if (d.integer(RADRES) == 2)
        set_cell_type(h, CellType_Unsigned16BitInteger, 2);
    else
        set_cell_type(h, CellType_Unsigned8BitInteger, 1);
    r.cellinfo.Xdimension = d.real(XPIXRES);
    r.cellinfo.Ydimension = d.real(YPIXRES);
    r.RegistrationCoord = Dscoord{d.real(X1Y1P, 0), d.real(X1Y1P, 1), 0};
    // With zone 0 the coordinate space is left as the caller had it, though cell size and
    // registration point are already set.
    if (d.integer(ZONE) != 0) {
        h->coordspace.coordinate_type = CoordSys_EN;
        if (!utm_projection(h, d.integer(ZONE)))
            return kss_error::raster_error("Unsupported coordinate system\n");
        set_text(&h->coordspace.datum, datum == 1 ? "NAD27" : "NAD83");
        set_text(&h->coordspace.units, "natural");
        h->coordspace.rotation = 0;
    }
    // The image ends the file.
    const int64_t image = int64_t{bands} * r.NrOfCellsPerLine * r.NrOfLines * d.cell_size();
    const int64_t size = file_size(f);
    // This also catches the -1 of a size that could not be found, because image is at least 1
    // here.
    if (size < image)
        return kss_error::raster_error("The DOQ file is shorter than its image");
    // For 3 one-byte bands of 7500 lines by 7000 cells the image takes 157500000 bytes; in a file
    // of 157584000 it starts at 84000, just after four records of 21000.
    h->HeaderOffset = size - image;
    return 0;
}

int version_2_dataset(DatasetHeader *h, std::string_view text, int64_t size) {
    RasterInfo &r = h->rasterinfo;
    // Starting values for keywords that may not occur: without SAMPLES_AND_LINES the size stays 0
    // by 0, and without other word the image is one band of 8-bit cells.
    r.NrOfCellsPerLine = 0;
    r.NrOfLines = 0;
    h->HeaderOffset = 0;
    set_bands(h, 1);
    set_cell_type(h, CellType_Unsigned8BitInteger, 1);
    // Keywords that are recognised but set nothing. Being listed keeps a record from being
    // searched for the end marker below.
    static const char *const kSkipped[] = {"QUADRANGLE_NAME",
                                           "QUADRANT",
                                           "WEST_LONGITUDE",
                                           "EAST_LONGITUDE",
                                           "NORTH_LATITUDE",
                                           "SOUTH_LATITUDE",
                                           "PRODUCTION_DATE",
                                           "RASTER_ORDER",
                                           "BAND_ORGANIZATION",
                                           "SECONDARY_HORIZONTAL_DATUM",
                                           "SECONDARY_XY_ORIGIN",
                                           "NATION",
                                           "STATE",
                                           "NW_QUAD_CORNER_XY",
                                           "NE_QUAD_CORNER_XY",
                                           "SE_QUAD_CORNER_XY",
                                           "SW_QUAD_CORNER_XY",
                                           "SECONDARY_NW_QUAD_XY",
                                           "SECONDARY_NE_QUAD_XY",
                                           "SECONDARY_SE_QUAD_XY",
                                           "SECONDARY_SW_QUAD_XY",
                                           "RMSE_XY",
                                           "IMAGE_SOURCE",
                                           "SOURCE_IMAGE_ID",
                                           "SOURCE_IMAGE_DATE",
                                           "SOURCE_DEM_DATE",
                                           "AGENCY",
                                           "PRODUCER",
                                           "PRODUCTION_SYSTEM",
                                           "METADATA_DATE",
                                           "DATA_FILE_SIZE"};
    auto keyword = [](std::string_view record, const char *k) {
        return equal_prefix_ci(record, k);
    };
    constexpr size_t kRecord = 80;
    // Starts at the second record, since the first carries the opening keyword that version() has
    // matched.
    for (size_t at = kRecord; at < text.size(); at += kRecord) {
        const std::string_view record = text.substr(at, kRecord);
        auto words = [&](const char *k) { return words_after(record, std::strlen(k)); };
        // A missing word gives 0, and so does one that does not start with a number.
        auto number = [](const std::vector<std::string> &w, size_t k) {
            return k < w.size() ? std::strtod(w[k].c_str(), nullptr) : 0.0;
        };
        auto integer = [&](const std::vector<std::string> &w, size_t k) {
            const double v = number(w, k);
            // Converting a double outside the range of int is undefined, so the value is bounded
            // first; 2e9 lies just inside the 32-bit limit.
            return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
        };
        bool known = true;
        if (keyword(record, "BAND_CONTENT")) {
            const std::vector<std::string> w = words("BAND_CONTENT");
            const std::string v = w.empty() ? "" : w[0];
            // Other contents leave the number of bands alone, so a GREEN or BLUE record after a
            // RED one keeps the 3.
            if (equal_prefix_ci(v, "BLACK&WHITE"))
                set_bands(h, 1);
            else if (equal_prefix_ci(v, "RED"))
                set_bands(h, 3);
        } else if (keyword(record, "BITS_PER_PIXEL")) {
            // A keyword without a value reads as 0 bits and is refused like any other unsupported
            // depth.
            const int bits = integer(words("BITS_PER_PIXEL"), 0);
            if (bits == 8)
                set_cell_type(h, CellType_Unsigned8BitInteger, 1);
            else if (bits == 16)
                set_cell_type(h, CellType_Unsigned16BitInteger, 2);
            else if (bits == 32)
                set_cell_type(h, CellType_Unsigned32BitInteger, 4);
            else
                return kss_error::raster_error(
                    format_text("Bits per pixel not supported for DOQ format [%d].", bits).c_str());
        } else if (keyword(record, "SAMPLES_AND_LINES")) {
            const std::vector<std::string> w = words("SAMPLES_AND_LINES");
            r.NrOfCellsPerLine = integer(w, 0);
            r.NrOfLines = integer(w, 1);
        } else if (keyword(record, "HORIZONTAL_DATUM")) {
            const std::vector<std::string> w = words("HORIZONTAL_DATUM");
            set_text(&h->coordspace.datum, w.empty() ? "" : w[0].c_str());
        } else if (keyword(record, "HORIZONTAL_COORDINATE_SYSTEM")) {
            const std::vector<std::string> w = words("HORIZONTAL_COORDINATE_SYSTEM");
            const std::string v = w.empty() ? "" : w[0];
            // Other coordinate systems end the reading at once, with the header filled as far as
            // the records before this one.
            if (!equal_prefix_ci(v, "UTM"))
                return kss_error::raster_error(
                    format_text("DOQ translator found unsupported coordinate system [%s].",
                                v.c_str())
                        .c_str());
            h->coordspace.coordinate_type = CoordSys_EN;
        } else if (keyword(record, "COORDINATE_ZONE")) {
            const int zone = integer(words("COORDINATE_ZONE"), 0);
            if (!utm_projection(h, zone))
                return kss_error::raster_error(
                    format_text("DOQ translator found unsupported coordinate zone [%d].", zone)
                        .c_str());
        } else if (keyword(record, "HORIZONTAL_UNITS")) {
            const std::vector<std::string> w = words("HORIZONTAL_UNITS");
            const bool metres = !w.empty() && equal_prefix_ci(w[0], "METERS");
            set_text(&h->coordspace.units, metres ? "meters" : "natural");
        } else if (keyword(record, "HORIZONTAL_RESOLUTION")) {
            const double v = number(words("HORIZONTAL_RESOLUTION"), 0);
            // One resolution serves both directions, so cells are square.
            r.cellinfo.Xdimension = r.cellinfo.Ydimension = v;
        } else if (keyword(record, "XY_ORIGIN")) {
            const std::vector<std::string> w = words("XY_ORIGIN");
            r.RegistrationCoord = Dscoord{number(w, 0), number(w, 1), 0};
        } else if (keyword(record, "STANDARD_VERSION")) {
            const std::vector<std::string> w = words("STANDARD_VERSION");
            // The second word after the keyword becomes the version; if there is none, the text is
            // "0".
            set_text(&h->Version, format_text("%d", integer(w, 1)).c_str());
        } else if (keyword(record, "BYTE_COUNT")) {
            // Taken as it stands here and held against the file's size once all records are read.
            h->HeaderOffset = integer(words("BYTE_COUNT"), 0);
        } else {
            known = std::any_of(std::begin(kSkipped), std::end(kSkipped),
                                [&](const char *k) { return keyword(record, k); });
        }
        // An unlisted record without the marker is passed over, so unfamiliar keywords do not stop
        // the reading.
        if (!known && record.find("END_USGS_HEADER") != std::string_view::npos)
            break;
        // Each record must carry a '*' in column 79. The test comes after the keyword was handled,
        // so a record that fails it still counts but is the last one. Asking for 79 bytes lets the
        // final record lack its 80th.
        if (record.size() < 79 || record[78] != '*')
            break;
    }
    // An offset equal to the file's size passes, and so does the 0 left when there was no
    // BYTE_COUNT.
    if (h->HeaderOffset < 0 || h->HeaderOffset > size)
        return kss_error::raster_error("The DOQ header's byte count lies outside the file");
    return 0;
}

// The Image owns its stream, so it has to outlive every read made through the handle that points
// to it.
Image::~Image() {
    if (file)
        std::fclose(file);
}

int open_image(const DatasetHeader *h, Image *image) {
    const char *name = h->DataFile ? h->DataFile : "";
    image->name = name;
    image->file = std::fopen(name, "rb");
    if (!image->file)
        return kss_error::cannot_open_file(name);
    // Bands and cell size are raised to at least 1 because every offset and read length in
    // read_lines is multiplied by them.
    image->bands = std::max(1, h->rasterinfo.NrOfBands);
    image->cell_size = std::max(1, h->rasterinfo.CellSize);
    image->cells = h->rasterinfo.NrOfCellsPerLine;
    image->header_offset = h->HeaderOffset;
    unsigned char first[80] = {};
    const size_t got = std::fread(first, 1, sizeof first, image->file);
    // Passing the number of bytes read keeps a file shorter than 80 bytes from being judged by the
    // buffer's zero filling.
    const int v = version(first, got);
    if (v == 2) {
        // The interleaving: the header's BAND_ORGANIZATION line.
        std::string text(static_cast<size_t>(std::max<int64_t>(h->HeaderOffset, 0)), '\0');
        // The first 80 bytes were consumed by the version test, so the header is read again from
        // the start and then cut to what the file really held.
        std::rewind(image->file);
        text.resize(std::fread(text.data(), 1, text.size(), image->file));
        const size_t at = text.find("BAND_ORGANIZATION");
        if (at != std::string::npos) {
            // The search for "BIP" stops at the end of that line; without a newline it covers the
            // rest of the header.
            const size_t end = text.find_first_of("\n", at);
            image->by_pixel =
                text.substr(at, end == std::string::npos ? end : end - at).find("BIP") !=
                std::string::npos;
        }
    } else if (v == 1) {
        Header d;
        bool unusual = false;
        std::rewind(image->file);
        // When the records cannot be read, by_pixel keeps its initial value and opening still
        // succeeds.
        if (read_version_1(image->file, &d, &unusual))
            image->by_pixel = d.integer(BESTORE) == 4;
    }
    return 0;
}

namespace {

// Fills one buffer for each selected band, each taking lines * nr_cells * cell_size bytes.
// by_pixel tells how the file is laid out, and list whether band_index names every band or just
// the first of a run. An error can leave some buffers already filled.
int read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap,
               bool by_pixel, bool list) {
    auto *image = static_cast<Image *>(h->translator_data);
    if (!image || !image->file)
        return kss_error::raster_error("No translator data. Could not read lines.");
    const int cs = image->cell_size;
    // Bytes of one band across the full image width, not just the cells asked for; 64 bits keep
    // the offsets below from overflowing on large images.
    const int64_t band_line = int64_t{image->cells} * cs;
    const size_t cells = static_cast<size_t>(std::max(h->nr_cells, 0));
    for (int32_t i = 0; i < lines; ++i) {
        const int64_t line = int64_t{first_line} + i;
        if (by_pixel) {
            // All bands of the wanted cells are read once for each line, and the loop over bands
            // then picks from this run without going back to the file.
            const size_t run = cells * size_t(cs) * size_t(image->bands);
            image->run.resize(run);
            const int64_t at = image->header_offset + line * band_line * image->bands +
                               int64_t{h->first_cell_nr} * cs * image->bands;
            if (::fseeko(image->file, static_cast<off_t>(at), SEEK_SET) != 0)
                return kss_error::cannot_seek_file(image->name.c_str());
            if (std::fread(image->run.data(), 1, run, image->file) != run)
                return kss_error::cannot_read_file(image->name.c_str());
        }
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int band = list ? h->band_index[k] : h->band_index[0] + k;
            // Checked for each band, as a run that starts at a valid band can still go past the
            // last one.
            if (band < 0 || band >= image->bands)
                return kss_error::invalid_band_number();
            auto *out = static_cast<unsigned char *>(buffers[k]) + size_t(i) * cells * size_t(cs);
            if (by_pixel) {
                // Cell 4 of band 2 among 3 one-byte bands lies at byte 4 * 3 + 2 = 14 of the run.
                for (size_t c = 0; c < cells; ++c)
                    std::memcpy(out + c * size_t(cs),
                                image->run.data() +
                                    (c * size_t(image->bands) + size_t(band)) * size_t(cs),
                                size_t(cs));
            } else {
                const int64_t at = image->header_offset + (line * image->bands + band) * band_line +
                                   int64_t{h->first_cell_nr} * cs;
                if (::fseeko(image->file, static_cast<off_t>(at), SEEK_SET) != 0)
                    return kss_error::cannot_seek_file(image->name.c_str());
                if (std::fread(out, 1, cells * size_t(cs), image->file) != cells * size_t(cs))
                    return kss_error::cannot_read_file(image->name.c_str());
            }
            // Bytes are reversed in the caller's buffer and not in the shared run, so a band
            // listed twice comes out the same both times. One-byte cells have no order to change.
            if (swap && cs > 1)
                for (size_t c = 0; c < cells; ++c)
                    std::reverse(out + c * size_t(cs), out + (c + 1) * size_t(cs));
        }
    }
    return 0;
}

} // namespace

} // namespace doq

extern "C" {

// The size is fixed at 80, so the caller must supply that many readable bytes.
int determine_doq_version(const char *first80) {
    return doq::version(reinterpret_cast<const unsigned char *>(first80), 80);
}

// Returns 0 when the header was read and 1 when not; in the second case unusual is set to 0, since
// the characters were never examined.
int headin(doq::Header *header, FILE *file, int *unusual) {
    bool flag = false;
    const bool read = doq::read_version_1(file, header, &flag);
    *unusual = flag ? 1 : 0;
    return read ? 0 : 1;
}

int extract_version_1_header_info(DatasetHeader *header, FILE *file) {
    return doq::version_1_dataset(header, file);
}

// This and the next three entries differ in the two flags they pass. None of them looks at the
// Image's by_pixel, so the caller must pick the bil or bip pair that fits the file.
int rd_bil_range(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap) {
    return doq::read_lines(h, buffers, first_line, lines, swap, false, false);
}

int rd_bil_list(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap) {
    return doq::read_lines(h, buffers, first_line, lines, swap, false, true);
}

int rd_bip_range(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap) {
    return doq::read_lines(h, buffers, first_line, lines, swap, true, false);
}

int rd_bip_list(RasterHandle *h, void **buffers, int32_t first_line, int32_t lines, int32_t swap) {
    return doq::read_lines(h, buffers, first_line, lines, swap, true, true);
}

} // extern "C"
