// The GIS-GEOSPOT description file reader: records, keyword lines, the dictionary's checks and
// the numbered messages.

#include "geospot_reader.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

using kestrum::text::all_digits;
using kestrum::text::format_text;

namespace kestrum::imp::geospot {

namespace {

// Reads keyword files line by line into a dictionary that doubles as the rule book: each entry
// holds both the limits for its keyword and the values read for it. read_file takes records from
// read_record, joins continuations, splits them into name, indexes and values, and hands them to
// process, which checks and stores them. Checks look up counts stored by earlier lines, so a count
// keyword has to precede the keywords that depend on it. Faults travel as numbers into kMessages,
// and report turns a number into a severity that decides whether reading goes on. If nothing worse
// than a warning occurred, final_check then looks for missing and contradictory entries.
constexpr int kRecordText = 78;
// This limit equals the count 99 that the dictionary uses to mark a variable number of values.
constexpr size_t kMaxValues = 99;
constexpr size_t kMaxValueBytes = 500;
// The 20th error is still reported as itself; the 21st is turned into message 27, which is fatal
// and ends the reading loop.
constexpr int kMaxErrors = 20;
// This is a marker used as a link, not a keyword. No dictionary entry has this name, so initialise
// has to exempt it from its link check.
const char kFirstKeyword[] = "(FIRST KEYWORD)";

// The position in this table is the message code used as a bare number throughout the reader, so
// entries must not be inserted or reordered. The first letter matters too: severity is derived
// from it, and rewording "ERROR" to "WARNING" would change whether reading stops.
const char *const kMessages[] = {
    "INFORMATION : Success",
    "FATAL ERROR : Wrong End Of Line",
    "ERROR : Unexpected End Of File",
    "ERROR : File Too Long - End of File expected",
    "FATAL ERROR : Unrecognized Line Type",
    "FATAL ERROR : Unexpected Continuation Character",
    "FATAL ERROR : Wrong Character - not printable character",
    "WARNING : Unknown Keyword",
    "ERROR : Syntax Error in Keyword name",
    "ERROR : Syntax Error in Value Field",
    "ERROR : Missing Value",
    "ERROR : Unexpected Value",
    "ERROR : Value Out Of Range",
    "ERROR : Unknown String",
    "ERROR : Unknown Unit",
    "ERROR : Wrong Unit",
    "ERROR : Wrong Index Number in Keyword name",
    "ERROR : Missing keyword",
    "ERROR : Keyword Redefinition",
    "ERROR : Unexpected Keyword",
    "ERROR : Unexpected Keyword - Bad File Type",
    "ERROR : Inconsistent Data",
    "ERROR : Missing Directory",
    "ERROR : File Not Found or access permission denied",
    "FATAL ERROR : Unable to Open Description File",
    "FATAL ERROR : Line Too Long - End of Line not found",
    "FATAL ERROR : Write Error in Description File",
    "FATAL ERROR : Too Many Errors - Aborting...",
    "UNKNOWN ERROR : Error",
    "INFORMATION : End Of File encountered",
    "SYSTEM ERROR : Memory Allocation Error",
    "SYSTEM ERROR : Keyword Dictionary Error",
    "INFORMATION : Undefined Keyword",
    "ERROR : Not a File name",
    "ERROR : Not a Subset name",
    "ERROR : Unrecognized File Type",
    "ERROR : Unexpected File Type",
    "FATAL ERROR : Data size not accepted",
    "FATAL ERROR : Format not accepted",
};

// A unit belongs to one of two classes, angle or length. Values are comparable only within a
// class, after multiplying by the factor.
struct Unit {
    const char *name;
    bool angle;
    double factor; // to the class's base unit; 0 for DMS
};
// Base units are the metre for lengths and the degree for angles, so 50 GON becomes 45 degrees.
// DMS has no linear factor because its digits are packed fields; the 0 sends it through
// dms_degrees instead.
const Unit kUnits[] = {{"M", false, 1.0},      {"CM", false, 0.01},      {"KM", false, 1000.0},
                       {"FT", false, 0.3048},  {"DEG", true, 1.0},       {"DMS", true, 0},
                       {"MNT", true, 1 / 60.}, {"SEC", true, 1 / 3600.}, {"GON", true, 0.9},
                       {"RD", true, 57.2958}};

// The match is exact and case-sensitive, so "km" is not found. Callers must handle the null
// result.
const Unit *find_unit(const std::string &name) {
    for (const Unit &u : kUnits)
        if (name == u.name)
            return &u;
    return nullptr;
}

// The dictionary, built once per reader.
std::vector<Keyword> make_dictionary() {
    std::vector<Keyword> d;
    // The reference returned points into the vector and lasts only until the next add, which may
    // reallocate. Finish setting limits, allowed strings and checks on an entry before adding
    // another.
    auto add = [&d](const char *name, bool required, int indexes, int kind, int type, int count = 1,
                    const char *link = "", unsigned flags = 0) -> Keyword & {
        Keyword k;
        k.name = name;
        k.required = required;
        k.indexes = indexes;
        k.kind = kind;
        k.type = type;
        k.count = count;
        k.link = link;
        k.flags = flags;
        d.push_back(std::move(k));
        return d.back();
    };
    // The two flags say whether each limit applies, so the 0 passed beside a false flag is just a
    // filler and not a limit of zero.
    auto range = [](Keyword &k, bool lower, double lo, bool upper, double hi) {
        k.has_lower = lower;
        k.lower = lo;
        k.has_upper = upper;
        k.upper = hi;
    };
    // Description file.
    add("GEOSPOT_FORMAT", true, 0, kDescription, kVersion);
    range(add("N_SUBSETS", true, 0, kDescription, kInteger), true, 1, true, 99);
    // Each ":::" stands for a three-digit index, and the link names the keyword holding the
    // highest index permitted. With N_SUBSETS 2, SUBSET_TYPE_001 and SUBSET_TYPE_002 are accepted
    // and SUBSET_TYPE_003 gives code 16.
    add("SUBSET_TYPE_:::", true, 1, kDescription, kString, 1, "N_SUBSETS", 0x2).allowed = {
        "GEOSPOT",     "SPOT_SCENE", "LANDSAT_SCENE",        "VEZ_SCENE",
        "RADAR_SCENE", "ORTHOPHOTO", "SCANNED_AERIAL_PHOTO", "OTHER"};
    add("SUBSET_TITLE_:::", true, 1, kDescription, kText, 1, "N_SUBSETS", 0x2);
    add("SUBSET_NAME_:::", true, 1, kDescription, kPath, 1, "N_SUBSETS", 0x2);
    // Report file.
    add("MAP_NUMBER", true, 0, kReport, kText);
    add("PRODUCTION_DATE", true, 0, kReport, kDate);
    add("MAP_NAME", false, 0, kReport, kText);
    add("LOCATION", false, 0, kReport, kText);
    range(add("GEOSPOT_N_FILES", true, 0, kReport, kInteger), true, 1, true, 999);
    add("FILE_NAME_:::", true, 1, kReport, kPath, 1, "GEOSPOT_N_FILES", 0x2);
    // A kStrVer value is a string followed by a version, as in DXF 1.0; the list applies to the
    // string half.
    add("FILE_FORMAT_:::", true, 1, kReport, kStrVer, 1, "GEOSPOT_N_FILES", 0x2).allowed = {
        "GEOSPOT", "MOSS", "DXF",         "USGS", "IGN",   "DTED",
        "TIFF",    "EPSF", "ARCI_EXPORT", "TEXT", "CUSTOM"};
    add("FILE_THEME_:::", false, 1, kReport, kText, 1, "GEOSPOT_N_FILES", 0x2);
    add("PROJ_ID", true, 0, kReport, kText);
    range(add("PROJ_ZONE", false, 0, kReport, kInteger), true, -60, true, 6000);
    // Two strings are expected here, and with no allowed list bounds accepts whatever they
    // contain.
    add("PROJ_CODE", false, 0, kReport, kString, 2);
    add("HORIZ_DATUM", true, 0, kReport, kText);
    add("MERIDIAN_NAME", false, 0, kReport, kText);
    add("MERIDIAN_ORIGIN", false, 0, kReport, kAngle);
    add("SPHEROID_NAME", true, 0, kReport, kText);
    add("SPHEROID_MAJ_AXIS", false, 0, kReport, kLinear);
    // The same check hangs on both optional axis and flattening entries, because final_check skips
    // absent optional entries and either one may be the one that is present.
    add("SPHEROID_MIN_AXIS", false, 0, kReport, kLinear).check = Check::kSpheroid;
    add("SPHEROID_FLAT", false, 0, kReport, kFloat).check = Check::kSpheroid;
    add("PROJ_PARALLEL", false, 0, kReport, kAngle);
    add("PROJ_MERIDIAN", false, 0, kReport, kAngle);
    range(add("PROJ_SCALE_FACTOR", false, 0, kReport, kFloat), true, 0.0, true, 1.0);
    // Names here must not contain digits after the first letter. read_file turns such digits into
    // colons before the lookup, so a keyword spelled with a literal digit would never be found.
    add("PROJ_STD_PARALLEL_I", false, 0, kReport, kAngle).check = Check::kParallels;
    add("PROJ_STD_PARALLEL_II", false, 0, kReport, kAngle).check = Check::kParallels;
    add("PROJ_LAT_TRUE_SCALE", false, 0, kReport, kAngle).check = Check::kParallels;
    add("GRID_DECLINATION", false, 0, kReport, kAngle);
    add("MAGNETIC_DECLINATION", false, 0, kReport, kAngle);
    // Flag 0x80 makes final_check demand that the linked keyword is also present, or report code
    // 21.
    add("MAG_DECL_ANNUAL_CHG", false, 0, kReport, kAngle, 1, "MAGNETIC_DECLINATION", 0x80);
    add("MAG_DECL_DATE", false, 0, kReport, kDate, 1, "MAGNETIC_DECLINATION", 0x80);
    add("SHEET_RECT_ELEVATION", false, 0, kReport, kLinear);
    add("SHEET_RECT_TYPE", false, 0, kReport, kString).allowed = {"SINGLE", "COMPOSITE", "OTHER"};
    add("EASTING_SIZE", false, 0, kReport, kAngLin).check = Check::kSizeUnits;
    add("NORTHING_SIZE", false, 0, kReport, kAngLin).check = Check::kSizeUnits;
    for (const char *corner : {"NW", "NE", "SW", "SE"}) {
        add(format_text("%s_LON", corner).c_str(), true, 0, kReport, kAngle);
        add(format_text("%s_LAT", corner).c_str(), true, 0, kReport, kAngle);
    }
    for (const char *corner : {"NW", "NE", "SW", "SE"}) {
        add(format_text("%s_X_COORD", corner).c_str(), false, 0, kReport, kLinear);
        add(format_text("%s_Y_COORD", corner).c_str(), false, 0, kReport, kLinear);
    }
    add("ORIGIN_X_COORD", false, 0, kReport, kLinear);
    add("ORIGIN_Y_COORD", false, 0, kReport, kLinear);
    range(add("PIXEL_ROTATION_SIN", false, 0, kReport, kFloat), true, -1, true, 1);
    range(add("PIXEL_ROTATION_COS", false, 0, kReport, kFloat), true, -1, true, 1);
    for (const char *name :
         {"RASTER_X_ORIGIN", "RASTER_Y_ORIGIN", "RASTER_X_SIZE", "RASTER_Y_SIZE"})
        add(name, true, 0, kReport, kLinear);
    for (const char *name : {"JOB_ID", "PRODUCT_ID", "CONTACT_INFO"})
        add(name, false, 0, kReport, kText);
    // Raster header file.
    range(add("DELTA_X_ORIGIN", true, 0, kRasterHeader, kLinear), true, 0, false, 0);
    range(add("DELTA_Y_ORIGIN", true, 0, kRasterHeader, kLinear), true, 0, false, 0);
    add("MAPUNITS", true, 0, kRasterHeader, kString).allowed = {"METERS", "FEET"};
    for (const char *name : {"ULXMAP", "ULYMAP", "XDIM", "YDIM"})
        add(name, true, 0, kRasterHeader, kLinear);
    for (const char *name : {"NCOLS", "NROWS", "NBANDS", "NBITS"})
        range(add(name, true, 0, kRasterHeader, kInteger), true, 0, false, 0);
    for (const char *corner : {"NW", "NE", "SW", "SE"}) {
        range(add(format_text("%s_X_PIXEL", corner).c_str(), false, 0, kRasterHeader, kInteger),
              true, 0, false, 0);
        range(add(format_text("%s_Y_PIXEL", corner).c_str(), false, 0, kRasterHeader, kInteger),
              true, 0, false, 0);
    }
    add("BYTEORDER", true, 0, kRasterHeader, kString).allowed = {"I", "INTEL", "M", "MOTOROLA"};
    for (const char *name : {"SKIPBYTES", "RECORDSKIPBYTES", "BANDROWBYTES", "TOTALROWBYTES"})
        range(add(name, false, 0, kRasterHeader, kInteger), true, 0, false, 0);
    add("LAYOUT", true, 0, kRasterHeader, kString).allowed = {"BIL"};
    // Flag 0x40 takes the upper limit from the linked keyword. With NBANDS 3, the values 1 2 4
    // fail with code 12. If NBANDS has not been stored yet, no upper limit applies.
    range(add("BAND_RGB", true, 0, kRasterHeader, kInteger, 3, "NBANDS", 0x40), true, 1, false, 0);
    Keyword &reserved = add("N_RESERVED_VALUES", false, 0, kRasterHeader, kInteger);
    range(reserved, true, 0, false, 0);
    reserved.check = Check::kReservedCount;
    // The count 99 means "decided while reading": value_count asks for one value per band, taken
    // from NBANDS, while the link to N_RESERVED_VALUES limits the index.
    Keyword &value =
        add("RESERVED_VALUE_:::", false, 1, kRasterHeader, kInteger, 99, "N_RESERVED_VALUES", 0x2);
    range(value, true, 0, false, 0);
    value.check = Check::kReservedValue;
    range(add("R_VALUE_COLOR_:::", false, 1, kRasterHeader, kInteger, 3, "N_RESERVED_VALUES", 0x2),
          true, -1, true, 255);
    add("PRE_PROCESSING_LEVEL", true, 0, kRasterHeader, kText);
    // Raster source information file.
    range(add("N_COMPONENTS", false, 0, kSourceInformation, kInteger, 1, kFirstKeyword, 0x1), true,
          0, true, 99);
    for (const char *name : {"SCENE_ID_:::", "GRID_REFERENCE_:::", "MISSION_:::", "SENSOR_:::",
                             "MODE_:::", "INPUT_LEVEL_:::", "THEORETICAL_RES_:::"})
        add(name, false, 1, kSourceInformation, kText, 1, "N_COMPONENTS", 0x2);
    range(add("SHIFT_VALUE_:::", false, 1, kSourceInformation, kInteger, 1, "N_COMPONENTS", 0x2),
          true, 0, true, 9);
    add("IMAGING_DATE_:::", false, 1, kSourceInformation, kDate, 1, "N_COMPONENTS", 0x2);
    add("IMAGING_TIME_:::", false, 1, kSourceInformation, kTime, 1, "N_COMPONENTS", 0x2);
    add("SCENE_RECT_ELEV_:::", false, 1, kSourceInformation, kLinear, 1, "N_COMPONENTS", 0x2);
    range(add("NBANDS_USED_:::", false, 1, kSourceInformation, kInteger, 1, "N_COMPONENTS", 0x2),
          true, 0, false, 0);
    // With two indexes the limits are chained: the first is bounded by N_COMPONENTS, reached
    // through the link of NBANDS_USED_:::, and the second by the NBANDS_USED value stored for that
    // first index.
    add("RSC_:::_BAND_:::", false, 2, kSourceInformation, kText, 1, "NBANDS_USED_:::", 0x2);
    for (const char *name : {"RSC_UL_LON_:::", "RSC_UL_LAT_:::", "RSC_UR_LON_:::", "RSC_UR_LAT_:::",
                             "RSC_LL_LON_:::", "RSC_LL_LAT_:::", "RSC_LR_LON_:::", "RSC_LR_LAT_:::",
                             "INCIDENCE_ANGLE_:::", "SUN_AZIMUTH_:::", "SUN_ELEVATION_:::"})
        add(name, false, 1, kSourceInformation, kAngle, 1, "N_COMPONENTS", 0x2);
    // The number of gains or offsets follows the component: if NBANDS_USED_002 is 4,
    // SENSOR_GAINS_002 must carry four values.
    for (const char *name : {"SENSOR_GAINS_:::", "SENSOR_OFFSETS_:::"})
        add(name, false, 1, kSourceInformation, kFloat, 99, "N_COMPONENTS", 0x2).check =
            Check::kSensorCount;
    return d;
}

// Accepts an optional sign and digits whose magnitude fits 2147483647. The two failures have
// different codes: 9 for bad characters, 12 for a number that is too large.
bool integer_syntax(const std::string &v, int *code) {
    size_t start = v.size() > 0 && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    if (!all_digits(v, start, v.size())) {
        *code = 9;
        return false;
    }
    // Leading zeros go first so that the length test below counts significant digits; the last
    // digit is kept, so "000" becomes "0".
    while (start + 1 < v.size() && v[start] == '0')
        ++start;
    const std::string magnitude = v.substr(start);
    // Two strings of ten digits compare in the same order as their numbers, which avoids
    // converting a value that might overflow. The sign is already gone, so -2147483648 is refused
    // like 2147483648.
    if (magnitude.size() > 10 || (magnitude.size() == 10 && magnitude > "2147483647")) {
        *code = 12;
        return false;
    }
    return true;
}

// The first character after the sign must be a digit, so ".5" fails while "12" and "1." pass. An
// exponent needs a capital E and a decimal digit before it: "1.5E+03" passes, "1.E+03" does not.
bool float_syntax(const std::string &v) {
    size_t k = v.size() > 0 && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    if (k >= v.size() || !std::isdigit(static_cast<unsigned char>(v[k])))
        return false;
    size_t dot = std::string::npos;
    for (; k < v.size(); ++k) {
        const char c = v[k];
        if (c == '.') {
            if (dot != std::string::npos)
                return false;
            dot = k;
        } else if (c == 'E') {
            // A "." at least two characters before, then exactly a sign and two digits.
            if (dot == std::string::npos || dot + 2 > k || k + 4 != v.size() ||
                (v[k + 1] != '+' && v[k + 1] != '-') || !all_digits(v, k + 2, k + 4))
                return false;
            return true;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// One or two dots are required: "1.0" and "2.1.3" pass, a bare "3" does not.
bool version_syntax(const std::string &v) {
    if (v.empty() || !std::isdigit(static_cast<unsigned char>(v[0])))
        return false;
    int dots = 0;
    for (char c : v) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 1 || dots == 2;
}

// Accepts a bare file name of one to eight characters with an optional extension of up to three.
// Letters, digits and underscores are allowed, but the name cannot start with an underscore, and a
// directory separator is refused.
bool path_syntax(const std::string &v) {
    const size_t dot = v.find('.');
    const std::string name = v.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : v.substr(dot + 1);
    if (name.empty() || name.size() > 8 || ext.size() > 3 ||
        !std::isalnum(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : v.substr(1))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.')
            return false;
    // A second dot slips through the character loop, so it is caught here: "A.B.C" has the
    // three-character extension "B.C".
    return ext.find('.') == std::string::npos;
}

// A (number, unit) pair: 0, or the code of its fault.
int pair_syntax(const std::string &number, const std::string &unit, int type) {
    if (!float_syntax(number))
        return 9;
    const Unit *u = find_unit(unit);
    if (!u)
        return 14;
    // kAngLin is absent from this test because it accepts either class; the sizes that use it are
    // compared with each other later, in consistency.
    if ((type == kLinear && u->angle) || ((type == kAngle || type == kAngNone) && !u->angle))
        return 15;
    if (u->factor == 0) {
        // DMS: seconds and minutes below 60.
        const std::string whole = number.substr(0, number.find('.'));
        // Dropping the sign leaves the packed digits, read from the right: two for seconds, two
        // for minutes, the rest degrees. For 0456100 the seconds are 00 and the minutes 61, which
        // gives code 9. Short numbers simply have no minutes to test.
        std::string d;
        for (char c : whole)
            if (std::isdigit(static_cast<unsigned char>(c)))
                d += c;
        if (d.size() >= 2 && std::atoi(d.substr(d.size() - 2).c_str()) >= 60)
            return 9;
        if (d.size() >= 4 && std::atoi(d.substr(d.size() - 4, 2).c_str()) >= 60)
            return 9;
    }
    return 0;
}

// A pair's value in its class's base unit.
double base_value(const std::string &number, const std::string &unit) {
    const double v = std::strtod(number.c_str(), nullptr);
    const Unit *u = find_unit(unit);
    // An unknown unit leaves the number unscaled. In process this is not reached, since syntax has
    // already refused such pairs.
    if (!u)
        return v;
    // 5 KM yields 5000, while a DMS number is unpacked rather than multiplied.
    return u->factor == 0 ? dms_degrees(v) : v * u->factor;
}

bool pair_type(int type) {
    return type == kLinear || type == kAngle || type == kAngLin || type == kAngNone;
}

// Reads one record: its text (padded to 78 characters) or a message code (29 at the end).
int read_record(FILE *in, std::string *text) {
    char buf[kRecordText + 2];
    int n = 0, c = 0;
    bool end = false;
    // One character beyond the text is read so that a full record still brings in its terminator.
    // A control character ends the loop and stays in the buffer, where the tests below examine it.
    while (n < kRecordText + 1) {
        c = std::fgetc(in);
        if (c == EOF) {
            end = true;
            break;
        }
        buf[n++] = static_cast<char>(c);
        if (std::iscntrl(c))
            break;
    }
    // End of file counts as a clean end only when no character was read; a partial last record
    // goes on to the terminator tests. This return also guarantees n is at least 1 below.
    if (n == 0 && end)
        return 29;
    auto pair = [](int a, int b) {
        return (a == '\r' && b == '\n') || (a == ' ' && (b == '\n' || b == ' ' || b == '\r'));
    };
    bool ok = false;
    const int last = static_cast<unsigned char>(buf[n - 1]);
    if (!end) {
        // Looks one character ahead for the second half of a two-character ending. For "\r\n" the
        // loop stopped on the carriage return, so the line feed is consumed here; otherwise it
        // would come back as an empty record and shift the line count. Any other character is
        // pushed back as the start of the next record.
        const int next = std::fgetc(in);
        if (next != EOF && pair(last, next)) {
            --n;
            ok = true;
        } else if (next != EOF) {
            std::ungetc(next, in);
        } else {
            end = true;
        }
    }
    // Here both halves of the ending are already in the buffer, as with a blank before a line
    // feed, so both are removed.
    if (!ok && n >= 2 && pair(static_cast<unsigned char>(buf[n - 2]), last)) {
        n -= 2;
        ok = true;
    }
    if (!ok && (last == '\r' || last == '\n')) {
        --n;
        ok = true;
    }
    if (!ok) {
        // No terminator was found, and the reason picks the code: the file ran out (2), the record
        // is too long (25), or a control character such as a tab stood in the text (6).
        if (end)
            return 2;
        if (!std::iscntrl(last))
            return 25;
        return 6;
    }
    text->assign(buf, static_cast<size_t>(n));
    for (char ch : *text)
        if (ch == '\r' || ch == '\n')
            return 1;
    // Padding lets callers read the first column of an empty line and find a blank after a keyword
    // that has no values.
    text->resize(kRecordText, ' ');
    return 0;
}

} // namespace

// A code outside the table yields the "UNKNOWN ERROR" text, so the result is never null.
const char *message_text(int code) {
    if (code < 0 || code > 38)
        return kMessages[28];
    return kMessages[code];
}

// The scale runs from 0 for information through 1 warning, 2 error, 3 fatal and 4 system error to
// 5 for unknown. read_file stops at 3 or more, so code 28 ends the reading too.
int severity(int code) {
    switch (message_text(code)[0]) {
    case 'I':
        return 0;
    case 'W':
        return 1;
    case 'E':
        return 2;
    case 'F':
        return 3;
    case 'S':
        return 4;
    default:
        return 5;
    }
}

// Unpacks a number written as DDDMMSS with optional decimals of a second. 453015.5 is 45 degrees,
// 30 minutes and 15.5 seconds, giving about 45.5043.
double dms_degrees(double packed) {
    const double sign = packed < 0 ? -1 : 1;
    const double a = std::fabs(packed);
    const double whole = std::floor(a);
    const double fraction = a - whole;
    char text[32];
    // The width of 7 pads short numbers with blanks, so the fields sit at fixed offsets: 453015
    // becomes " 453015" and splits into " 45", "30" and "15". The cap keeps larger numbers from
    // widening the text and shifting the fields.
    std::snprintf(text, sizeof text, "%7.0f", std::min(whole, 9999999.0));
    auto field = [&text](int from, int count) {
        // Four zeroed bytes leave a terminator after the longest field, three characters. A field
        // of blanks converts to 0.
        char part[4] = {};
        std::memcpy(part, text + from, static_cast<size_t>(count));
        return std::atof(part);
    };
    // The sign is applied to the finished sum, so minutes and seconds of a negative angle also
    // count away from zero.
    return sign * (field(0, 3) + field(3, 2) / 60 + (field(5, 2) + fraction) / 3600);
}

Reader::Reader() : dictionary_(make_dictionary()) {
    // The index holds positions rather than pointers, and the names must stay unchanged afterwards
    // for lookups to work.
    for (size_t k = 0; k < dictionary_.size(); ++k)
        index_[dictionary_[k].name] = k;
}

int Reader::initialise() {
    // Every link must name a keyword of the dictionary.
    for (const Keyword &k : dictionary_)
        if (!k.link.empty() && k.link != kFirstKeyword && !find(k.link))
            return 7;
    return 0;
}

// Returns null for an unknown name. The pointer leads to the entry itself, so changes made through
// it are seen by later checks.
Keyword *Reader::find(const std::string &name) {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &dictionary_[it->second];
}

// Looks up a count read earlier, using the first value of the given index slot; unused indexes are
// 0. False means the keyword has not been stored so far, which most callers answer with code 19.
bool Reader::stored_int(const std::string &name, int i1, int i2, long long *value) {
    Keyword *k = find(name);
    if (!k)
        return false;
    const auto it = k->values.find({i1, i2});
    if (it == k->values.end() || it->second.empty())
        return false;
    *value = std::atoll(it->second[0].c_str());
    return true;
}

// Returns the severity actually reported, which can be higher than that of the code passed in, so
// the reading loop must test this result. Information messages are not printed.
int Reader::report(FileState &s, int code, const std::string &before, const std::string &after) {
    // Only codes of severity 2 are counted; warnings can repeat without limit. The error that
    // crosses the limit is replaced by message 27, so its own text is not shown.
    if (severity(code) == 2 && ++s.errors > kMaxErrors)
        code = 27;
    const int sev = severity(code);
    s.highest = std::max(s.highest, sev);
    if (sev >= 1 && messages) {
        std::fputs((before + message_text(code) + after).c_str(), messages);
        std::fflush(messages);
    }
    return sev;
}

// Tries the path as given first, then in upper and lower case, then both with a ";1" suffix. The
// case change covers the whole path, directories included. The caller owns the returned file; null
// means that no variant opened.
FILE *open_case_variants(const std::string &path) {
    std::string upper = path, lower = path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string &p : {path, upper, lower, upper + ";1", lower + ";1"})
        if (FILE *f = std::fopen(p.c_str(), "rbe"))
            return f;
    return nullptr;
}

// Tests the form of the values without looking at other keywords, and returns the code of the
// first fault or 0. Later steps depend on it: bounds converts numbers and walks pairs without
// testing their form again.
int Reader::syntax(const Keyword &k, const std::vector<std::string> &values) const {
    int code = 0;
    switch (k.type) {
    case kInteger:
        for (const std::string &v : values)
            if (!integer_syntax(v, &code))
                return code;
        return 0;
    case kFloat:
        for (const std::string &v : values)
            if (!float_syntax(v))
                return 9;
        return 0;
    case kDate:
        for (const std::string &v : values)
            if (v.size() != 10 || !all_digits(v, 0, 4) || v[4] != '-' || !all_digits(v, 5, 7) ||
                v[7] != '-' || !all_digits(v, 8, 10))
                return 9;
        return 0;
    case kTime:
        for (const std::string &v : values)
            if (v.size() < 8 || !all_digits(v, 0, 2) || v[2] != ':' || !all_digits(v, 3, 5) ||
                v[5] != ':' || !all_digits(v, 6, 8) ||
                (v.size() > 8 && (v[8] != '.' || !all_digits(v, 9, v.size()))))
                return 9;
        return 0;
    case kText:
        // The quotes remain part of the value. The minimum length of 2 stops a single quote
        // character from serving as both the opening and the closing one.
        for (const std::string &v : values)
            if (v.size() < 2 || v.front() != '"' || v.back() != '"')
                return 9;
        return 0;
    case kPath:
        for (const std::string &v : values)
            if (!path_syntax(v))
                return 9;
        return 0;
    case kVersion:
        for (const std::string &v : values)
            if (!version_syntax(v))
                return 9;
        return 0;
    case kAngNone:
        if (values.size() == 1 && values[0] == "NONE")
            return 0;
        if (values.size() != 2)
            return 9;
        return pair_syntax(values[0], values[1], k.type);
    case kLinear:
    case kAngle:
    case kAngLin:
        // Values arrive as number, unit, number, unit, so an odd count means that a half is
        // missing.
        if (values.size() % 2 != 0)
            return 9;
        for (size_t p = 0; p + 1 < values.size(); p += 2)
            if (int c = pair_syntax(values[p], values[p + 1], k.type))
                return c;
        return 0;
    case kStrVer:
        if (values.size() % 2 != 0)
            return 9;
        // Starts at 1 to test the version halves; the string halves are compared with the allowed
        // list in bounds.
        for (size_t p = 1; p < values.size(); p += 2)
            if (!version_syntax(values[p]))
                return 9;
        return 0;
    default:
        return 0;
    }
}

// The expected number of values; 0, or the code when it cannot be known.
int Reader::value_count(const Keyword &k, int i1, int *expected) {
    *expected = k.count;
    // Any count other than 99 is fixed by the dictionary and is returned as it stands.
    if (k.count != 99)
        return 0;
    long long n = 0;
    if (k.flags & 0x4) {
        if (!stored_int(k.link, 0, 0, &n))
            return 19;
    } else if (k.check == Check::kReservedValue) {
        if (!stored_int("NBANDS", 0, 0, &n))
            return 19;
    } else if (k.check == Check::kSensorCount) {
        if (!stored_int("NBANDS_USED_:::", i1, 0, &n))
            return 19;
    }
    *expected = static_cast<int>(std::clamp<long long>(n, 0, 1000));
    return 0;
}

// Bounds of INTEGER and FLOAT values and of pairs, the allowed strings: 0 when all pass.
int Reader::bounds(const Keyword &k, int i1, const std::vector<std::string> &values, int *code) {
    (void)i1;
    if (k.type == kString || k.type == kStrVer) {
        if (k.allowed.empty())
            return 0;
        const size_t step = k.type == kStrVer ? 2 : 1;
        // The step of 2 skips the version after each string. The comparison is exact, so "dxf"
        // does not match "DXF" and gives code 13.
        for (size_t p = 0; p < values.size(); p += step)
            if (std::find(k.allowed.begin(), k.allowed.end(), values[p]) == k.allowed.end()) {
                *code = 13;
                return 1;
            }
        return 0;
    }
    bool has_lower = k.has_lower, has_upper = k.has_upper;
    double lower = k.lower, upper = k.upper;
    long long n = 0;
    if ((k.flags & 0x20) && stored_int(k.link, 0, 0, &n)) {
        has_lower = true;
        lower = static_cast<double>(n);
    }
    if ((k.flags & 0x40) && stored_int(k.link, 0, 0, &n)) {
        has_upper = true;
        upper = static_cast<double>(n);
    }
    if (k.check == Check::kReservedCount) {
        long long bits = 0, bands = 0;
        if (!stored_int("NBITS", 0, 0, &bits) || !stored_int("NBANDS", 0, 0, &bands)) {
            *code = 19;
            return 1;
        }
        // One reserved value covers a whole pixel, so its bits are those of all bands together.
        // Both factors were limited to 2147483647 when read, so the product fits in a long long.
        // More than 32 bits gives code 28, which stops the reading.
        if (bits * bands >= 33) {
            *code = 28;
            return 1;
        }
        has_upper = true;
        // The limit is the largest number the pixel's bits can hold: 8 bits in 3 bands give 2^24 -
        // 1, or 16777215.
        upper = std::ldexp(1.0, static_cast<int>(std::max(0LL, bits * bands))) - 1;
    } else if (k.check == Check::kReservedValue) {
        long long bits = 0;
        if (!stored_int("NBITS", 0, 0, &bits)) {
            *code = 19;
            return 1;
        }
        if (bits >= 33) {
            *code = 28;
            return 1;
        }
        has_upper = true;
        // Here the limit is per band, since RESERVED_VALUE lists one number for each: with NBITS 8
        // it is 255.
        upper = std::ldexp(1.0, static_cast<int>(std::max(0LL, bits))) - 1;
    }
    if (!has_lower && !has_upper)
        return 0;
    std::vector<double> numbers;
    if (k.type == kInteger || k.type == kFloat) {
        for (const std::string &v : values)
            numbers.push_back(std::strtod(v.c_str(), nullptr));
    } else if (pair_type(k.type)) {
        // Pairs are compared in metres or degrees, so limits in the dictionary must be given in
        // those units whatever unit the file uses.
        for (size_t p = 0; p + 1 < values.size(); p += 2)
            numbers.push_back(base_value(values[p], values[p + 1]));
    }
    for (double v : numbers)
        if ((has_lower && v < lower) || (has_upper && v > upper)) {
            *code = 12;
            return 1;
        }
    return 0;
}

// Runs the checks on one keyword line and returns 0 or the code of the first that fails. The order
// matters: later steps rely on the form tested by syntax, and storing comes last so that a refused
// line leaves no value behind.
int Reader::process(FileState &s, Keyword &k, int i1, int i2,
                    const std::vector<std::string> &values) {
    // These members are set before the handler is called, so they describe the line being
    // processed; read_file resets current_ afterwards.
    current_ = &k;
    index1_ = i1;
    index2_ = i2;
    // 3. Syntax, then the program's handler.
    if (int code = syntax(k, values))
        return code;
    // The handler runs before the index, count and range checks, so it can receive values that are
    // refused later. Its result counts only for integers, strings and string-version pairs; for
    // other types it is ignored.
    if (handlers[k.type]) {
        const int code = handlers[k.type](values);
        if ((k.type == kInteger || k.type == kString || k.type == kStrVer) && code != 0)
            return code;
    }
    // 4. Indexes against their counts.
    if (k.indexes >= 1) {
        Keyword *link = find(k.link);
        long long n = 0;
        if (k.indexes == 1) {
            if (!link || !stored_int(k.link, 0, 0, &n))
                return 19;
            if (i1 > n)
                return 16;
        } else {
            // For RSC_002_BAND_003 the link is NBANDS_USED_::: and the outer entry is
            // N_COMPONENTS. Index 2 is tested against N_COMPONENTS, then index 3 against the value
            // of NBANDS_USED_002.
            Keyword *outer = link ? find(link->link) : nullptr;
            if (!outer || !stored_int(outer->name, 0, 0, &n))
                return 19;
            if (i1 > n)
                return 16;
            if (!stored_int(k.link, i1, 0, &n))
                return 19;
            if (i2 > n)
                return 16;
        }
    }
    // 5. Count.
    int expected = 1;
    if (int code = value_count(k, i1, &expected))
        return code;
    // Counts logical values rather than tokens: "12.5 KM" is one value made of two tokens, and a
    // lone NONE is also one.
    const size_t given = pair_type(k.type) || k.type == kStrVer
                             ? (values.size() == 1 && values[0] == "NONE" ? 1 : values.size() / 2)
                             : values.size();
    if (k.type != kNone) {
        if (given < static_cast<size_t>(expected))
            return 10;
        // Surplus values are tolerated for text and path keywords, and they are stored along with
        // the first.
        if (given > static_cast<size_t>(expected) && k.type != kText && k.type != kPath)
            return 11;
    }
    // 6. Store.
    const std::pair<int, int> slot{k.indexes >= 1 ? i1 : 0, k.indexes >= 2 ? i2 : 0};
    // A repeated keyword is refused and the first value stays. Different indexes use different
    // slots, so FILE_NAME_001 and FILE_NAME_002 do not collide.
    if (k.values.count(slot))
        return 18;
    // 7. Bounds; a value that fails is not kept.
    int code = 0;
    if (bounds(k, i1, values, &code))
        return code;
    if (k.type != kNone)
        k.values[slot] = values;
    return 0;
}

// The consistency check of an entry: 0, or its code.
int Reader::consistency(const Keyword &k, int i1) {
    (void)i1;
    auto has = [this](const char *name) {
        Keyword *e = find(name);
        return e && !e->values.empty();
    };
    switch (k.check) {
    case Check::kSizeUnits: {
        Keyword *e = find("EASTING_SIZE");
        Keyword *n = find("NORTHING_SIZE");
        // Both sizes have to be present, whichever of them triggered the check. find cannot return
        // null here because make_dictionary adds both names.
        if (e->values.empty() || n->values.empty())
            return 19;
        const auto &ev = e->values.begin()->second;
        const auto &nv = n->values.begin()->second;
        const Unit *eu = ev.size() >= 2 ? find_unit(ev[1]) : nullptr;
        const Unit *nu = nv.size() >= 2 ? find_unit(nv[1]) : nullptr;
        // The units need not be equal, only of one class: M with KM passes, M with DEG gives code
        // 15.
        if (!eu || !nu || eu->angle != nu->angle)
            return 15;
        return 0;
    }
    case Check::kSpheroid:
        // The flattening and the minor axis are alternatives: either may accompany the major axis,
        // but not both, and neither makes sense without it.
        if (!has("SPHEROID_MAJ_AXIS") || (has("SPHEROID_FLAT") && has("SPHEROID_MIN_AXIS")))
            return 19;
        return 0;
    case Check::kParallels: {
        const bool p1 = has("PROJ_STD_PARALLEL_I"), p2 = has("PROJ_STD_PARALLEL_II");
        const bool lat = has("PROJ_LAT_TRUE_SCALE"), scale = has("PROJ_SCALE_FACTOR");
        // The accepted combinations are both standard parallels with neither scale factor nor
        // latitude of true scale, or no parallels and at most one of those two.
        if ((!p1 && !p2 && lat && scale) || (!p1 && p2) || (p1 && (!p2 || scale || lat)))
            return 19;
        return 0;
    }
    default:
        return 0;
    }
}

// Looks for what single lines cannot show: absent keywords and entries that contradict each other.
// It builds the list of slots each entry should have from the stored counts, then tests every
// slot.
void Reader::final_check(FileState &s) {
    for (Keyword &k : dictionary_) {
        // An optional keyword that never appeared is skipped entirely. Once one of its indexes is
        // present, its other slots are visited too, but their absence yields code 32, which is
        // information and is not printed.
        if (k.kind != s.kind || (!k.required && k.values.empty()))
            continue;
        std::vector<std::pair<int, int>> slots;
        long long n = 0;
        if (k.indexes == 0) {
            slots.push_back({0, 0});
        } else if (k.indexes == 1) {
            // If the count itself was not stored, there are no slots to test and the indexed
            // keyword gets no message of its own.
            if (stored_int(k.link, 0, 0, &n))
                for (int i = 1; i <= std::min(n, 999LL); ++i)
                    slots.push_back({i, 0});
        } else {
            Keyword *link = find(k.link);
            long long outer = 0;
            if (link && stored_int(link->link, 0, 0, &outer))
                for (int i = 1; i <= std::min(outer, 999LL); ++i)
                    if (stored_int(k.link, i, 0, &n))
                        for (int j = 1; j <= std::min(n, 999LL); ++j)
                            slots.push_back({i, j});
        }
        for (const auto &slot : slots) {
            std::string name = k.name;
            // Each pass fills the first ":::" still left, so the slot 2, 3 turns RSC_:::_BAND_:::
            // into RSC_002_BAND_003 for the message.
            for (int idx : {slot.first, slot.second}) {
                const size_t at = name.find(":::");
                if (at != std::string::npos && idx > 0)
                    name.replace(at, 3, format_text("%03d", idx));
            }
            const std::string line = s.path + "; ";
            const std::string tail = " (" + name + ")\n";
            const bool present = k.values.count(slot) > 0;
            if (!present) {
                report(s, k.required ? 17 : 32, line, tail);
                continue;
            }
            // 0x80 demands that the linked keyword has the same slot, and 0x100 demands that it
            // has not. A breach of either gives code 21.
            if (k.flags & 0x180) {
                Keyword *link = find(k.link);
                const bool linked = link && link->values.count(slot) > 0;
                if (((k.flags & 0x80) && !linked) || ((k.flags & 0x100) && linked))
                    report(s, 21, line, tail);
            }
            if (int code = consistency(k, slot.first))
                report(s, code, line, tail);
        }
    }
}

// Returns the highest severity met, so 0 or 1 means the file was accepted. The path is used in
// messages even when an open file is passed in. Stored values remain in the dictionary after the
// return, where handlers and callers of the reader's lookups find them.
int Reader::read_file(FILE *file, const std::string &path, int kind) {
    FileState s;
    s.path = path;
    s.kind = kind;
    if (!messages)
        messages = ksm_ReturnStdErr();
    FILE *in = file ? file : open_case_variants(path);
    if (!in) {
        report(s, 24, path + "; ", "\n");
        return 3;
    }
    // Stays null for kinds without a keyword that must come first, which switches the order test
    // below off.
    const Keyword *first = nullptr;
    for (const Keyword &k : dictionary_)
        if (k.kind == kind && (k.flags & 0x1) && k.link == kFirstKeyword)
            first = &k;
    int line = 0;
    std::string record;
    while (true) {
        const int rc = read_record(in, &record);
        ++line;
        if (rc == 29)
            break;
        if (rc != 0) {
            // Code 2 is merely an error by severity, but the file has run out, so it ends the loop
            // as well.
            if (report(s, rc, format_text("%s, Line %d; ", path.c_str(), line), "\n") >= 3 ||
                rc == 2)
                break;
            continue;
        }
        // A "#" or "!" marks a comment only in the first column. Blank records are passed over
        // too, but still count as lines.
        if (record[0] == '#' || record[0] == '!' ||
            record.find_first_not_of(' ') == std::string::npos)
            continue;
        const std::string where = format_text("%s, Line %d; ", path.c_str(), line);
        // Keywords must start in the first column with a capital; an indented line gives the fatal
        // code 4.
        if (!std::isupper(static_cast<unsigned char>(record[0]))) {
            if (report(s, 4, where, "\n") >= 3)
                break;
            continue;
        }
        const size_t space = record.find(' ');
        // The record is padded with blanks, so finding none means that the name fills all 78
        // columns.
        if (space == std::string::npos) {
            if (report(s, 8, where, "\n") >= 3)
                break;
            continue;
        }
        std::string name = record.substr(0, space);
        int idx[2] = {0, 0}, runs = 0;
        bool bad_index = false;
        // Turns the name into its dictionary form and collects the indexes on the way:
        // RSC_002_BAND_003 becomes RSC_:::_BAND_::: with 2 and 3. Each digit becomes one colon, so
        // FILE_NAME_1 becomes FILE_NAME_: and is then an unknown keyword; indexes need three
        // digits.
        for (size_t k = 1; k < name.size();) {
            if (!std::isdigit(static_cast<unsigned char>(name[k]))) {
                ++k;
                continue;
            }
            size_t end = k;
            while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
                ++end;
            // At most four digits are converted, which keeps atoi within range; longer runs are
            // refused just below by their length.
            const int value = std::atoi(name.substr(k, std::min<size_t>(end - k, 4)).c_str());
            // Indexes start at 1, so 000 is refused. Testing the number of runs first also
            // protects idx, which has room for two.
            if (runs >= 2 || end - k > 3 || value < 1)
                bad_index = true;
            else
                idx[runs] = value;
            ++runs;
            for (size_t d = k; d < end; ++d)
                name[d] = ':';
            k = end;
        }
        if (bad_index) {
            if (report(s, 16, where, "\n") >= 3)
                break;
            continue;
        }
        // The values, with the continuation records.
        std::string text = record.substr(space);
        bool broken = false;
        // Because records are padded to 78 columns, a backslash continues the line only when it
        // stands in the last one.
        while (text.size() >= 1 && text.back() == '\\') {
            text.pop_back();
            std::string next;
            const int c = read_record(in, &next);
            ++line;
            if (c != 0) {
                report(s, c == 29 ? 2 : c, format_text("%s, Line %d; ", path.c_str(), line), "\n");
                broken = true;
                break;
            }
            // The next record is appended without a separator, so a value can run across the
            // break. Comment marks have no meaning inside a continuation.
            text += next;
        }
        if (broken && s.highest >= 2)
            break;
        // The lookup waits until the continuation records are consumed; otherwise those of an
        // unknown keyword would be read as new lines. An unknown keyword is just a warning, and
        // the file can still be accepted.
        Keyword *k = find(name);
        if (!k) {
            if (report(s, 7, where, "\n") >= 3)
                break;
            continue;
        }
        std::vector<std::string> values;
        size_t bytes = 0;
        int code = 0;
        for (size_t p = 0; p < text.size() && code == 0;) {
            if (text[p] == ' ') {
                ++p;
                continue;
            }
            size_t end;
            // A quoted value may contain blanks and keeps both quotes, which syntax expects for
            // text. A missing closing quote gives code 9.
            if (text[p] == '"') {
                end = text.find('"', p + 1);
                if (end == std::string::npos) {
                    code = 9;
                    break;
                }
                ++end;
            } else {
                end = text.find(' ', p);
                if (end == std::string::npos)
                    end = text.size();
            }
            values.push_back(text.substr(p, end - p));
            // The extra 1 counts a separator for each value, so a value of 9 characters uses 10 of
            // the 500 bytes.
            bytes += end - p + 1;
            // The room for one line's values: a longer line is refused, never stored.
            if (values.size() > kMaxValues || bytes > kMaxValueBytes)
                code = 11;
            p = end;
        }
        // This uses the last record read, whereas the position text built earlier names the record
        // where the keyword stands.
        const std::string near = format_text("%s, Near Line %d; ", path.c_str(), line);
        if (code != 0) {
            if (report(s, code, where, "\n") >= 3)
                break;
            continue;
        }
        // 1. The file kind; 2. the keyword that must come first.
        const std::string with_keyword = format_text("%s, Near line %d; ", path.c_str(), line);
        const std::string keyword_tail = " (" + k->name + ")\n";
        if (k->kind != kind) {
            if (report(s, 20, with_keyword, keyword_tail) >= 3)
                break;
            continue;
        }
        if (first && !s.first_seen) {
            if (k != first) {
                if (report(s, 19, with_keyword, keyword_tail) >= 3)
                    break;
                continue;
            }
        }
        // The order is satisfied as soon as the keyword appears, even if process then refuses its
        // value.
        if (k == first)
            s.first_seen = true;
        code = process(s, *k, idx[0], idx[1], values);
        current_ = nullptr;
        if (code != 0 && report(s, code, near, "\n") >= 3)
            break;
    }
    // A file passed in remains open for its owner; one opened here is closed.
    if (!file)
        std::fclose(in);
    // After an error the check is skipped, since a refused line would then also be reported as a
    // missing keyword. Faults found by the check raise s.highest before it is returned.
    if (s.highest <= 1)
        final_check(s);
    return s.highest;
}

} // namespace kestrum::imp::geospot
