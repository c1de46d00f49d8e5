// Reading an ARC/INFO ".hdr" header: keyword lines matched by their leading characters, any
// case, the first matching keyword winning. Only band interleaving by line is served.

#include "arcinfo_hdr.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/vector/vector_file.h" // ksm_strtod

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace arcinfo_hdr {

namespace {

// Bounds the pieces that next_line cuts; the value itself counts a terminator, hence the 1023.
constexpr size_t kLineSize = 1024; // a line holds at most 1023 characters
// A file that shows no keyword within this many lines is given up as not being a header.
constexpr int kLinesBeforeKeyword = 1000;

// What a line means, apart from how it is spelled: several keywords may share one key. kIgnored
// and kGeoSpotIgnored lines store no value but still mark the file as a header, while kNotKeyword
// lines are passed over as if unknown.
enum Key {
    kCols,
    kRows,
    kBands,
    kXdim,
    kYdim,
    kNbits,
    kDataType,
    kPixelType,
    kSkipBytes,
    kByteOrder,
    kUlx,
    kUly,
    kLayout,
    kInterleaving,
    kNodata,
    kMapUnits,
    kMapUnitsWord,
    kIgnored,
    kComment,
    kBandRgb,
    kGeoSpotIgnored,
    kNotKeyword,
    kSpheroid,
    kProjection,
    kRasterName,
};

struct Keyword {
    const char *name;
    // May be shorter than the name, and then the rest of the word is free: UL_X_COORDINATE is
    // compared on "UL_X_C" alone.
    size_t compared; // 0: the whole name
    Key key;
};

// In the order in which they are tried.
const Keyword kKeywords[] = {
    {"NCOLS", 5, kCols},
    {"COLS", 4, kCols},
    {"COLUMNS", 7, kCols},
    {"NROWS", 5, kRows},
    {"ROWS", 4, kRows},
    {"NBANDS", 6, kBands},
    {"BANDS", 5, kBands},
    {"XDIM", 4, kXdim},
    {"PIXEL_WIDTH", 11, kXdim},
    {"YDIM", 4, kYdim},
    {"PIXEL_HEIGHT", 12, kYdim},
    {"NBITS", 5, kNbits},
    {"DATATYPE", 8, kDataType},
    {"PIXELTYPE", 9, kPixelType},
    {"SKIPBYTES", 9, kSkipBytes},
    {"BYTEORDER", 9, kByteOrder},
    {"ULXMAP", 6, kUlx},
    {"UL_X_COORDINATE", 6, kUlx},
    {"ULYMAP", 6, kUly},
    {"UL_Y_COORDINATE", 6, kUly},
    {"LAYOUT", 6, kLayout},
    {"INTERLEAVING", 12, kInterleaving},
    {"NODATA", 6, kNodata},
    {"MAPUNITS", 8, kMapUnits},
    {"MAP_UNITS", 9, kMapUnitsWord},
    {"TOTALROWBYTES", 13, kIgnored},
    {"BANDGAPBYTES", 12, kIgnored},
    {"BANDROWBYTES", 12, kIgnored},
    {"#", 1, kComment},
    {"!", 1, kComment},
    {"BAND_RGB", 8, kBandRgb},
    // GeoSPOT keywords.
    {"PRE_PROCESSING_LEVEL", 0, kGeoSpotIgnored},
    {"LOCATION", 0, kGeoSpotIgnored},
    {"PROJ_ID", 0, kGeoSpotIgnored},
    {"PROJ_ZONE", 0, kGeoSpotIgnored},
    {"PROJ_CODE", 0, kGeoSpotIgnored},
    {"HORIZ_DATUM", 0, kGeoSpotIgnored},
    {"DELTA_X_ORIGIN", 0, kGeoSpotIgnored},
    {"DELTA_Y_ORIGIN", 0, kGeoSpotIgnored},
    {"NW_X_PIXEL", 0, kGeoSpotIgnored},
    {"NW_Y_PIXEL", 0, kGeoSpotIgnored},
    {"NE_X_PIXEL", 0, kGeoSpotIgnored},
    {"NE_Y_PIXEL", 0, kGeoSpotIgnored},
    {"SW_X_PIXEL", 0, kGeoSpotIgnored},
    {"SW_Y_PIXEL", 0, kGeoSpotIgnored},
    {"SE_X_PIXEL", 0, kGeoSpotIgnored},
    {"SE_Y_PIXEL", 0, kGeoSpotIgnored},
    {"RECORDSKIPBYTES", 0, kGeoSpotIgnored},
    {"N_RESERVED_VALUES", 0, kGeoSpotIgnored},
    {"RESERVED_VALUE", 0, kGeoSpotIgnored},
    {"R_VALUE_COLOR", 13, kNotKeyword},
    {"SPHEROID_NAME", 13, kSpheroid},
    {"PROJECTION_NAME", 15, kProjection},
    {"RASTER_NAME", 11, kRasterName},
};

const char *const kBilOnly = "The ARC/INFO raster translator only supports BIL format data.";

// The next line without its line end (a line feed, and a carriage return before it): false at
// the end of the file. A longer line is cut into pieces of kLineSize - 1 characters. *bad is set
// when the line holds a character that is neither printable nor a tab.
bool next_line(FILE *in, std::string *line, bool *bad) {
    line->clear();
    *bad = false;
    int c = 0;
    // The size is tested before the read, so no character is lost at a cut. A line of exactly 1023
    // characters leaves its line feed for the next call, which then returns an empty line that
    // parse_hdr skips.
    while (line->size() < kLineSize - 1 && (c = std::getc(in)) != EOF && c != '\n')
        line->push_back(static_cast<char>(c));
    if (line->empty() && c == EOF)
        return false;
    if (!line->empty() && line->back() == '\r' && (c == '\n' || c == EOF))
        line->pop_back();
    for (char ch : *line) {
        const auto u = static_cast<unsigned char>(ch);
        if (!(u == '\t' || (u >= 0x20 && u < 0x7F)))
            *bad = true;
    }
    return true;
}

// The value after the keyword's word and the white space that follows it.
const char *value_of(const char *line) {
    // Skips the word as it stands in the file and not by the table's length, because a keyword may
    // match on its first characters only. A keyword with nothing after it yields an empty string.
    while (*line != '\0' && !std::isspace(static_cast<unsigned char>(*line)))
        ++line;
    while (std::isspace(static_cast<unsigned char>(*line)))
        ++line;
    return line;
}

// Text without leading digits gives 0, and a number out of range is held at the nearest int64_t
// limit. Anything after the digits is ignored.
int64_t integer_of(const char *text) {
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    return errno == ERANGE ? (v < 0 ? INT64_MIN : INT64_MAX) : v;
}

double real_of(const char *text) {
    return ksm_strtod(text, nullptr);
}

bool starts_with(const char *text, const char *prefix) {
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The rest of the line after the keyword and one separating character.
std::string rest_of(const std::string &line, size_t keyword_length) {
    // For "SPHEROID_NAME WGS 84" the length 13 gives the text from position 14, "WGS 84". Inner
    // blanks are kept, unlike in values cut at white space; a line that ends at the separator
    // gives an empty string.
    return line.size() > keyword_length + 1 ? line.substr(keyword_length + 1) : std::string();
}

// Compares prefixes, so a longer word that begins with a keyword matches too. A new entry that is
// a prefix of another must stand after it, or it would hide the longer one.
const Keyword *keyword_of(const char *line) {
    for (const Keyword &k : kKeywords) {
        const size_t n = k.compared ? k.compared : std::strlen(k.name);
        if (strncasecmp(line, k.name, n) == 0)
            return &k;
    }
    return nullptr;
}

} // namespace

// Fills *f line by line; a repeated keyword overwrites the earlier value. Returns 0 once a keyword
// was seen, the unknown file type when the text does not look like a header, and a raster error
// with *message set when it is a header of an unsupported kind. *f may be partly filled on
// failure, and its any_keyword must be false on entry.
int parse_hdr(FILE *in, HdrFields *f, std::string *message) {
    std::string line;
    bool bad = false;
    for (int count = 1; next_line(in, &line, &bad); ++count) {
        // Blank lines, comments and the pieces of a cut line count as well. Once a keyword has
        // been seen there is no limit.
        if (!f->any_keyword && count > kLinesBeforeKeyword)
            return KSS_ERR_RASTER_FILETYPE_UNKNOWN;
        // One such character rejects the whole file, even after valid keywords.
        if (bad)
            return KSS_ERR_RASTER_FILETYPE_UNKNOWN;
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        // Puts the keyword at position 0, which the fixed offsets for MAPUNITS, SPHEROID_NAME and
        // PROJECTION_NAME below depend on. Only blanks are removed, so a line indented by a tab
        // matches no keyword.
        line.erase(0, start);
        const Keyword *k = keyword_of(line.c_str());
        if (k == nullptr || k->key == kNotKeyword)
            continue;
        // A comment does not identify the file: one made up of "#" lines alone ends as an unknown
        // type.
        if (k->key != kComment)
            f->any_keyword = true;
        const char *value = value_of(line.c_str());
        switch (k->key) {
        case kCols:
            f->have_cols = true;
            f->cols = integer_of(value);
            break;
        case kRows:
            f->rows = integer_of(value);
            break;
        case kBands:
            f->bands = integer_of(value);
            break;
        case kXdim:
            f->xdim = real_of(value);
            break;
        case kYdim:
            f->ydim = real_of(value);
            break;
        case kNbits:
            // 64 bits has no case below: the flag records it and the cell type stays as it was, as
            // it does for other unlisted counts. The types set here are unsigned; PIXELTYPE is
            // kept apart in pixel_type, so the two lines may come in either order.
            f->nbits64 = integer_of(value) == 64;
            switch (integer_of(value)) {
            case 1:
            case 4:
                *message = "The ARC/INFO raster translator does not support 1-bit and 4-bit BIL "
                           "data";
                return KSS_ERR_RASTER_ERROR;
            case 8:
                f->cell_type = CellType_Unsigned8BitInteger;
                break;
            case 16:
                f->cell_type = CellType_Unsigned16BitInteger;
                break;
            case 32:
                f->cell_type = CellType_Unsigned32BitInteger;
                break;
            default:
                break;
            }
            break;
        case kDataType:
            // A later DATATYPE overrides NBITS: "NBITS 64" followed by "DATATYPE U16" leaves a
            // 16-bit type and a cleared flag.
            f->nbits64 = false;
            if (starts_with(value, "U8"))
                f->cell_type = CellType_Unsigned8BitInteger;
            else if (starts_with(value, "U16"))
                f->cell_type = CellType_Unsigned16BitInteger;
            else if (starts_with(value, "U32"))
                f->cell_type = CellType_Unsigned32BitInteger;
            else {
                *message = "The ARC/INFO raster translator does not support other than U8, U16 "
                           "and U32  data";
                return KSS_ERR_RASTER_ERROR;
            }
            break;
        case kPixelType:
            // Anything but the two tested words counts as unsigned. "UNSIGNEDINT" does not match
            // the first test, since the comparison begins at its "U".
            f->pixel_type = starts_with(value, "SIGNEDINT") ? HdrFields::kSignedInt
                            : starts_with(value, "FLOAT")   ? HdrFields::kFloat
                                                            : HdrFields::kUnsignedInt;
            break;
        case kSkipBytes:
            f->skipbytes = integer_of(value);
            break;
        case kByteOrder:
            // Only the first character of the value is looked at.
            f->byte_order = *value == 'I' ? 2 : 1;
            break;
        case kUlx:
            f->have_ulx = true;
            f->ulx = real_of(value);
            break;
        case kUly:
            f->have_uly = true;
            f->uly = real_of(value);
            break;
        case kLayout:
            if (starts_with(value, "bip") || starts_with(value, "bsq")) {
                *message = kBilOnly;
                return KSS_ERR_RASTER_ERROR;
            }
            break;
        case kInterleaving:
            if (!starts_with(value, "BIL")) {
                *message = kBilOnly;
                return KSS_ERR_RASTER_ERROR;
            }
            break;
        case kNodata:
            f->have_nodata = true;
            f->nodata = real_of(value);
            break;
        case kMapUnits:
            // The keyword matched 8 characters, so the offset reaches at most the terminator. The
            // comparison wants exactly one blank before FEET, and units is left alone here.
            if (strncasecmp(line.c_str() + 8, " FEET", 5) == 0)
                f->feet = true;
            break;
        case kMapUnitsWord:
            if (starts_with(value, "FEET")) {
                f->feet = true;
                // Keeps the word as spelled in the file, up to the next blank or tab. Units other
                // than feet change neither field.
                f->units.assign(value, std::strcspn(value, " \t"));
            }
            break;
        case kBandRgb: {
            char *end = nullptr;
            // Each call resumes where the previous one stopped: "BAND_RGB 3 2 1" gives red 3,
            // green 2, blue 1. A missing number reads as 0 and leaves the position unchanged, so
            // "BAND_RGB 3 2" gives blue 0.
            f->red = std::strtol(value, &end, 10);
            f->green = std::strtol(end, &end, 10);
            f->blue = std::strtol(end, &end, 10);
            f->have_rgb = true;
            break;
        }
        case kSpheroid:
            f->have_datum = true;
            f->datum = rest_of(line, 13);
            break;
        case kProjection:
            f->have_projection = true;
            f->projection = rest_of(line, 15);
            break;
        case kRasterName: {
            // The value is cut at the first blank or tab before the quotes are removed, so a
            // quoted name with a blank inside keeps only its first word.
            std::string name(value, std::strcspn(value, " \t"));
            std::string unquoted;
            for (char c : name)
                if (c != '"')
                    unquoted.push_back(c);
            f->geospot = true;
            f->raster_name = unquoted;
            // Ends the parse with success at once; lines after RASTER_NAME are not read, so
            // whatever the header has to give must come before it.
            return 0;
        }
        default:
            break;
        }
    }
    return f->any_keyword ? 0 : KSS_ERR_RASTER_FILETYPE_UNKNOWN;
}

} // namespace arcinfo_hdr
