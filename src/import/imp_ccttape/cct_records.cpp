/*
 * Turns the fixed-column header records of a tape into typed values and the settings an import
 * needs. Record reads blank-padded fields by byte offset, and the Headers methods store what they
 * decode in shared members that later methods branch on. The volume descriptor comes first, since
 * it sets the sensor and agency flags; file pointers then settle the interleaving and the band
 * slots. The scene header supplies the level and band count that the map projection record relies
 * on. Free functions classify record codes, read record lengths and rebuild image lines that carry
 * fill counts.
 */
#include "cct_records.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/platform/text.h"
#include "kestrum/util/angles.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <strings.h>

namespace cct {

namespace {

// One row of the table: the four code bytes are compared as a whole, kind is the number reported
// for them, and effect tells the caller which setting the code's mere presence implies.
struct Code {
    unsigned char bytes[4];
    int kind;
    unsigned effect;
};

// The record codes, octal as the messages print them.
constexpr Code kCodes[] = {
    {{0300, 0300, 0022, 0022}, 1, kSetsNothing},   {{0333, 0300, 0022, 0022}, 2, kSetsNothing},
    {{0022, 0077, 0022, 0022}, 3, kSetsNothing},   {{0022, 0077, 0022, 0027}, 3, kSetsMeridian},
    {{0022, 0300, 0022, 0022}, 3, kSetsNothing},   {{0013, 0300, 0022, 0022}, 5, kSetsNothing},
    {{0022, 0022, 0022, 0011}, 6, kSetsNothing},   {{0022, 0022, 0022, 0022}, 6, kSetsNothing},
    {{0022, 0022, 0022, 0027}, 6, kSetsMeridian},  {{0022, 0022, 0022, 0044}, 6, kSetsCcrs},
    {{0022, 0063, 0022, 0024}, 7, kSetsNothing},   {{0077, 0044, 0022, 0011}, 7, kSetsNothing},
    {{0077, 0044, 0022, 0022}, 7, kSetsNothing},   {{0077, 0044, 0022, 0044}, 7, kSetsNothing},
    {{0077, 0044, 0044, 0044}, 7, kSetsNothing},   {{0300, 0044, 0022, 0022}, 8, kSetsSpot},
    {{0022, 0024, 0022, 0024}, 9, kSetsNothing},   {{0044, 0044, 0022, 0011}, 9, kSetsNothing},
    {{0044, 0044, 0022, 0022}, 9, kSetsNothing},   {{0044, 0044, 0022, 0027}, 9, kSetsMeridian},
    {{0044, 0044, 0022, 0044}, 9, kSetsNothing},   {{0011, 0044, 0022, 0022}, 10, kSetsNothing},
    {{0022, 0214, 0022, 0106}, 10, kSetsNothing},  {{0022, 0050, 0022, 0024}, 11, kSetsNothing},
    {{0366, 0044, 0022, 0022}, 11, kSetsNothing},  {{0022, 0333, 0022, 0022}, 12, kSetsNothing},
    {{0023, 0333, 0022, 0022}, 12, kSetsNothing},  {{0024, 0333, 0022, 0022}, 12, kSetsNothing},
    {{0025, 0333, 0022, 0022}, 12, kSetsNothing},  {{0026, 0044, 0022, 0022}, 12, kSetsNothing},
    {{0062, 0300, 0022, 0022}, 13, kSetsNothing},  {{0077, 0300, 0022, 0022}, 13, kSetsNothing},
    {{0077, 0300, 0127, 0027}, 13, kSetsMeridian}, {{0077, 0300, 0227, 0027}, 13, kSetsMeridian},
    {{0077, 0300, 0037, 0022}, 14, kSetsNothing},  {{0062, 0012, 0022, 0024}, 15, kSetsNothing},
    {{0062, 0013, 0022, 0024}, 15, kSetsNothing},  {{0062, 0013, 0037, 0024}, 15, kSetsNothing},
    {{0062, 0013, 0037, 0062}, 15, kSetsNothing},  {{0355, 0355, 0022, 0022}, 15, kSetsSpot},
    {{0355, 0355, 0022, 0044}, 15, kSetsNothing},  {{0355, 0355, 0027, 0027}, 15, kSetsMeridian},
    {{0355, 0355, 0222, 0022}, 15, kSetsNothing},  {{0355, 0355, 0333, 0011}, 15, kSetsNothing},
    {{0355, 0355, 0333, 0022}, 15, kSetsNothing},  {{0022, 0366, 0022, 0011}, 16, kSetsNothing},
    {{0077, 0300, 0327, 0027}, 16, kSetsNothing},  {{0133, 0300, 0022, 0022}, 16, kSetsNothing},
    {{0300, 0077, 0327, 0027}, 16, kSetsNothing},  {{0300, 0300, 0077, 0022}, 17, kSetsNothing},
    {{0012, 0012, 0037, 0024}, 19, kSetsNothing},  {{0022, 0012, 0022, 0024}, 19, kSetsNothing},
    {{0022, 0036, 0022, 0024}, 20, kSetsNothing},  {{0012, 0330, 0037, 0062}, 21, kSetsNothing},
    {{0022, 0310, 0022, 0106}, 21, kSetsNothing},  {{0055, 0044, 0022, 0011}, 22, kSetsNothing},
    {{0012, 0310, 0037, 0062}, 23, kSetsNothing},  {{0022, 0074, 0022, 0024}, 23, kSetsNothing},
    {{0022, 0106, 0022, 0024}, 24, kSetsNothing},  {{0022, 0170, 0022, 0024}, 25, kSetsNothing},
    {{0022, 0062, 0022, 0024}, 26, kSetsNothing},
};

bool contains(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}
// A text shorter than part compares unequal, so it is no match and needs no length test first.
bool begins(const std::string &text, const char *part) {
    return text.compare(0, std::strlen(part), part) == 0;
}
// The length test comes first so that a text which is only the start of part is rejected.
bool begins_nocase(const std::string &text, const char *part) {
    const size_t n = std::strlen(part);
    return text.size() >= n && strncasecmp(text.c_str(), part, n) == 0;
}

std::string format(const char *f, auto... values) {
    return kestrum::text::format_text(f, values...);
}

// The first blank-separated words of a text.
std::string word(const std::string &text, int index) {
    // index counts from 0, and a text with too few words gives an empty string. Only the blank
    // separates words, so a tab stays inside one. For " 5 " word 0 runs from position 1 to 2 and
    // is "5"; word 1 finds nothing but blanks and is empty.
    size_t at = 0;
    for (int k = 0;; ++k) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return "";
        const size_t end = std::min(text.find(' ', at), text.size());
        if (k == index)
            return text.substr(at, end - at);
        at = end;
    }
}

// The northern UTM projection of a zone field ("05", " 5", "5 " or "32"), named as the
// installation names it (NUTM5: two digits for zones 1 to 9 name no projection); a field that
// holds no zone keeps its characters after "NUTM".
std::string northern_utm(const std::string &field) {
    // Exactly one word made of digits counts as a zone. "05" and " 5" both reach the library as 5,
    // while "1 2" has a second word and comes back as "NUTM1 2".
    const std::string zone = word(field, 0);
    char name[32] = "";
    if (!zone.empty() && word(field, 1).empty() &&
        zone.find_first_not_of("0123456789") == std::string::npos &&
        ksm_utm_projection_name(name, sizeof name, std::atoi(zone.c_str()), 0) == 0)
        return name;
    return "NUTM" + field;
}

// Upper case letters only. The fallback name begins with 'U', which make_sensor_name tests for
// when it decides whether to try the next word.
const char *meridian_sensor(char letter) {
    switch (letter) {
    case 'A':
        return "AVHRR";
    case 'G':
        return "AVHRR-GAC";
    case 'P':
        return "PLA-HRV1";
    case 'Q':
        return "PLA-HRV2";
    case 'M':
        return "MLA-HRV1";
    case 'N':
        return "MLA-HRV2";
    case 'V':
        return "VTIR";
    case 'T':
        return "TM";
    case 'E':
        return "ETM";
    case 'O':
        return "OPS";
    case 'S':
        return "SAR";
    default:
        return "UNKNOWN";
    }
}

} // namespace

// A linear search over the table in which the first row with the same four bytes wins. code must
// point to at least four readable bytes.
int kind_of_code(const unsigned char *code, unsigned *effect) {
    for (const Code &c : kCodes)
        if (std::memcmp(c.bytes, code, 4) == 0) {
            // effect may be null when the caller wants the kind alone.
            if (effect)
                *effect = c.effect;
            return c.kind;
        }
    // An unknown code also writes the effect, so the caller's variable holds a defined value on
    // both paths.
    if (effect)
        *effect = kSetsNothing;
    return kUnknown;
}

// The result has exactly width characters whatever the record's length: places outside the record,
// and zero bytes inside it, become blanks. Callers can therefore index or compare fixed positions
// without a length check. A width of zero or less gives an empty string.
std::string Record::raw(int offset, int width) const {
    std::string s(size_t(std::max(width, 0)), ' ');
    for (int k = 0; k < width; ++k) {
        // The sum is made in 64 bits so that a large offset cannot wrap round to a valid position.
        const int64_t at = int64_t{offset} + k;
        if (at >= 0 && at < length) {
            const char c = static_cast<char>(data[at]);
            s[size_t(k)] = c == '\0' ? ' ' : c;
        }
    }
    return s;
}

// For an all-blank field the search returns npos, and npos + 1 is 0, so the erase empties the
// string. Leading blanks stay, which matters to callers that compare the result for equality.
std::string Record::text(int offset, int width) const {
    std::string s = raw(offset, width);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The number is parsed from the padded copy, so a field that runs off the end of a short record is
// read as blanks and not as memory beyond it.
int Record::integer(int offset, int width) const {
    const std::string s = raw(offset, width);
    return get_int(s.c_str(), width);
}

// Parsing skips leading blanks and stops at the first character that cannot continue a number.
// Blank or non-numeric fields give 0, and so do "inf" and "nan", which sscanf accepts. A result of
// 0 can thus mean either zero or no value.
double Record::real(int offset, int width) const {
    const std::string s = raw(offset, width);
    double v = 0;
    if (std::sscanf(s.c_str(), "%lf", &v) != 1 || !std::isfinite(v))
        return 0;
    return v;
}

// All four bytes must lie inside the record; otherwise the result is 0. The bytes 68 01 00 00
// (hex) read as 360 in little-endian order.
int32_t Record::binary(int offset, bool little_endian) const {
    if (offset < 0 || int64_t{offset} + 4 > length)
        return 0;
    const unsigned char *b = data + offset;
    // Each byte that is shifted is widened to unsigned first, because shifting a promoted int by
    // 24 could run into its sign bit.
    const uint32_t v =
        little_endian ? uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]
                      : uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    return static_cast<int32_t>(v);
}

// Takes the record length from bytes 8 to 11 of a prefix, so p needs 12 readable bytes. Big-endian
// is the default, and a negative result is taken as a sign of the other order: D0 0E 00 00 is
// negative that way and 3792 as little-endian. The value returned can still be negative when both
// readings are.
int32_t length_field(const unsigned char *p, bool amira) {
    const uint32_t be = uint32_t{p[8]} << 24 | uint32_t{p[9]} << 16 | uint32_t{p[10]} << 8 | p[11];
    const uint32_t le = uint32_t{p[11]} << 24 | uint32_t{p[10]} << 16 | uint32_t{p[9]} << 8 | p[8];
    // The amira flag is needed as well as the sign test: 68 01 00 00 is a large positive number in
    // big-endian order, so its sign alone would not select the little-endian 360.
    if (amira || static_cast<int32_t>(be) < 0)
        return static_cast<int32_t>(le);
    return static_cast<int32_t>(be);
}

// Matches a length field that holds 360 in little-endian order. It is the kind of value
// length_field misreads unless it is told amira.
bool is_amira_prefix(const unsigned char *p) {
    return p[8] == 0x68 && p[9] == 0x01 && p[10] == 0 && p[11] == 0;
}

// Builds "prefix_number_sensor" from the words of the sensor field. "LANDSAT-5 TM" gives the
// prefix LANDSAT, the number 5 and the sensor TM, hence "LANDSAT_5_TM". "SPOT 1 HRV" has no digit
// in its first word, so the second word supplies the number and the third the sensor, hence
// "SPOT_1_HRV".
std::string make_sensor_name(const std::string &text, bool irs_p6, bool meridian) {
    const std::string first = word(text, 0);
    // This form is cut by position from the first word: its first two characters, then characters
    // 10 to 12 if it is that long. "ABCDEFGHIJKLM" gives "AB_0_KLM".
    if (irs_p6)
        return first.substr(0, 2) + "_0_" + (first.size() > 10 ? first.substr(10, 3) : "");
    size_t cut = 0;
    while (cut < first.size() && std::isalpha(static_cast<unsigned char>(first[cut])))
        ++cut;
    const std::string prefix = first.substr(0, cut);
    int number = 0;
    const size_t digit = first.find_first_of("0123456789");
    if (digit != std::string::npos)
        number = std::atoi(first.c_str() + digit);
    std::string sensor;
    if (prefix != "GEOCODED" && prefix != "MOSAIC" && prefix != "ANALYSIS") {
        // Consumes one word as either the sensor or the number. A word becomes the sensor only
        // once the number is known; before that, a word starting with a digit fills in the number.
        // With meridian set, the first letter alone selects the sensor.
        auto take = [&](const std::string &w) {
            if (w.empty())
                return;
            if (meridian) {
                sensor = meridian_sensor(w[0]);
            } else if (std::isalnum(static_cast<unsigned char>(w[0])) && number != 0) {
                sensor = w;
            } else if (std::isdigit(static_cast<unsigned char>(w[0])) && number == 0) {
                number = std::atoi(w.c_str());
            }
        };
        take(word(text, 1));
        // The next word is tried if the first one gave no sensor, as when it was used up as the
        // number, or gave one beginning with 'U', such as UNKNOWN.
        if (sensor.empty() || sensor[0] == 'U')
            take(word(text, 2));
    }
    // Last resort for the number: the eighth character of the whole text, where the letters A to G
    // stand for 10 to 16, so 'C' gives 12. It runs after the sensor words were taken, so it does
    // not change which word became the sensor.
    if (number == 0 && text.size() > 7) {
        const char c = text[7];
        if (c >= '0' && c <= '9')
            number = c - '0';
        else if (c >= 'A' && c <= 'G')
            number = c - 'A' + 10;
    }
    return format("%s_%d_%s", prefix.c_str(), number, sensor.c_str());
}

// Must run before the other decoders, which choose their field offsets by the flags set here. It
// returns false, after a message, for the two RADARSAT products it turns away; the fields further
// down are then left undecoded.
bool Headers::decode_volume_descriptor(const Record &r) {
    document = r.text(16, 12);
    const std::string at76 = r.raw(76, 16), at60 = r.raw(60, 16);
    if (debug) {
        print(format("Debug: raw sensor name[76] is [%s]\n", at76.c_str()));
        print(format("Debug: raw sensor name[60] is [%s]\n", at60.c_str()));
    }
    // The field at 76 is preferred, and the one at 60 stands in when it is blank. The raw form is
    // kept because make_sensor_name looks at a fixed character position.
    sensor_text = at76.find_first_not_of(' ') == std::string::npos ? at60 : at76;
    radarsat = begins(at60, "RSAT");
    ccrs_tm = !radarsat && begins(r.raw(86, 2), "TM") && begins(r.raw(134, 10), "ARABIASCRS");
    if (radarsat) {
        const std::string product = r.raw(71, 3);
        if (product == "RAW") {
            print("This is a RADARSAT RAW product and is notcurrently supported be Kestrum.\n");
            return false;
        }
        if (contains(at60, "SLC")) {
            print("This is a RADARSAT single look complexproduct and is not currently "
                  "supported be Kestrum.\n");
            return false;
        }
        // scansar changes later decoding: the image descriptor leaves the line count alone, and
        // the data set summary works out sizes from kilometres.
        if (product == "SCN" || product == "SCW") {
            scansar = true;
            if (verbose)
                print("This is a RADARSAT ScanSAR product.\n");
        }
        sensor_name = "RadarSAT";
    } else if (ccrs_tm) {
        if (verbose)
            print("This is a CCRS TM product.\n");
        sensor_name.clear();
    } else {
        const std::string &s = sensor_text;
        irs_p6 = contains(s, "P6");
        jers_sar = contains(s, "JERS") && contains(s, "SAR");
        // The SAR test goes first and excludes this one, so at most one of the two JERS flags is
        // set by this record. The MOS pair below works the same way.
        jers_ops = !jers_sar && contains(s, "JERS") && (contains(s, "VNIR") || contains(s, "SWIR"));
        mos_messr = contains(s, "MOS") && contains(s, "MESSR");
        mos_vtir = !mos_messr && contains(s, "MOS") && contains(s, "VTIR");
        // Read early because make_sensor_name needs to know whether the tape is a MERIDIAN one.
        // The flag is only ever added to here, so a value set earlier, for instance from a record
        // code, survives.
        agency = r.text(140, 8);
        meridian = meridian || contains(agency, "MERIDIAN") || contains(agency, "MACRES");
        sensor_name = make_sensor_name(s, irs_p6, meridian);
    }
    // Depends on the finished name, for example "SPOT_1_HRV". It must stay ahead of the amira
    // override, which replaces the name.
    if (begins(sensor_name, "SP"))
        spot = true;
    if (amira && !irs_p6)
        sensor_name = "Landsat_TM";
    reels = irs_p6 ? r.integer(92, 4) : r.integer(96, 2);
    reel = r.integer(98, 2);
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int month = r.integer(116, 2);
    creation_date =
        format("%s %s %s", r.text(118, 2).c_str(),
               month >= 1 && month <= 12 ? kMonths[month - 1] : "???", r.text(112, 4).c_str());
    country = r.text(128, 12);
    agency = r.text(140, 8);
    facility = r.text(148, 8);
    // Repeated for the RADARSAT and CCRS TM branches, which did not read the agency above.
    meridian = meridian || contains(agency, "MERIDIAN") || contains(agency, "MACRES");
    acres = begins(country, "AUSTRALIA") && begins(agency, "ACRES") &&
            (begins(facility, "GICS") || begins(facility, "PGS"));
    // Equality works on these fields because text() has removed their trailing blanks; the tests
    // with begins also accept longer contents.
    thailand = country == "THAILAND" && agency == "NRCT" && facility == "GICS";
    indonesia = country == "INDONESIA" && begins(agency, "LAPA") && facility == "LAPA";
    esa = contains(agency, "ESA");
    if (verbose) {
        if (acres)
            print("This is an ACRES CCT\n");
        if (meridian)
            print("This is a MERIDIAN CCT\n");
        if (esa)
            print("This is an ESA CCT\n");
        if (jers_sar)
            print("This is an JERS-1 SAR CCT\n");
    }
    // Clamping keeps a damaged count field from giving a negative or huge number of records.
    file_pointers = std::clamp(r.integer(160, 4), 0, 9999);
    volume_records = std::clamp(r.integer(164, 4), 0, 9999);
    // For this sensor the file pointers are added to the record count. Both are at most 9999 by
    // now, so the sum cannot exceed 19998.
    if (jers_sar)
        volume_records = std::min(volume_records + file_pointers, 19998);
    // Remembered only as a fallback: decide_interleaving uses these two when the file pointer
    // itself does not name a format.
    if (irs_p6) {
        irs_bil = contains(sensor_text, "BIL") || contains(sensor_text, "bil");
        irs_bsq = contains(sensor_text, "BSQ") || contains(sensor_text, "bsq");
    }
    return true;
}

// The first record that settles the question wins, and later calls return at once. Text in the
// pointer record comes before what the sensor implies.
void Headers::decide_interleaving(const Record &r) {
    if (interleave_decided)
        return;
    const std::string text = r.raw(20, 16);
    if (contains(text, "BIL") || contains(text, "bil")) {
        bsq = false;
    } else if (contains(text, "BSQ") || contains(text, "bsq")) {
        bsq = true;
    } else if (jers_sar || vez1 || radarsat) {
        bsq = true;
    } else if (irs_p6 && (irs_bil || irs_bsq)) {
        // If the sensor text named both formats, BIL wins, since BSQ requires the other flag to be
        // clear.
        bsq = irs_bsq && !irs_bil;
    } else {
        // Nothing is marked as decided here, so bsq keeps its present value and the next file
        // pointer gets another chance.
        return;
    }
    interleave_decided = true;
    print(format("File format is : %s\n", bsq ? "BSQ" : "BIL"));
}

// Returns the class of file the pointer describes, or -1 for one that is ignored. The interleaving
// has to be decided first, because bsq determines which band slot is filled.
int Headers::decode_file_pointer(const Record &r, bool all_classes, const char *program) {
    decide_interleaving(r);
    if (begins(r.raw(20, 4), "VEZ1"))
        sensor_name = "VEZ1";
    // All four characters must match. The SARL, IMOP and SART spellings count only when the caller
    // asks for all_classes.
    const std::string kind = r.raw(64, 4);
    int file_class = -1;
    if (kind == "LEAD" || (all_classes && kind == "SARL"))
        file_class = kLeaderClass;
    else if (kind == "IMGY" || (all_classes && kind == "IMOP"))
        file_class = kImageClass;
    else if (kind == "TRAI" || (all_classes && kind == "SART"))
        file_class = kTrailerClass;
    if (file_class < 0) {
        // Both callbacks are optional. An unknown pointer is reported and skipped without touching
        // the stored pointers.
        if (say)
            say(false, format("%s: Warning: Unknown file ptr '%s' ignored in Volume Desc file.\n",
                              program, r.text(36, 28).c_str()));
        if (warn)
            warn();
        return -1;
    }
    // Without BSQ all pointers of a class share slot 0, so a later one overwrites an earlier one.
    // With BSQ the digit at offset 35 selects the slot, and anything but a digit falls back to 0.
    int band = 0;
    if (bsq) {
        const std::string digit = r.raw(35, 1);
        band = std::isdigit(static_cast<unsigned char>(digit[0])) ? digit[0] - '0' : 0;
        // Counts image pointers, not distinct bands, so a repeated pointer counts twice.
        // decode_scene_header uses the total as the band count of CCRS TM tapes.
        if (file_class == kImageClass)
            ++bsq_bands;
    }
    FilePointer &p = pointers[file_class][band];
    // CCRS TM pointers get a fixed count of 4 and their own field is not consulted. Elsewhere a
    // negative count becomes 0.
    p.records = ccrs_tm ? 4 : std::max(r.integer(100, 8), 0);
    p.first_length = r.integer(108, 8);
    p.max_length = r.integer(116, 8);
    p.first_volume = r.integer(140, 2);
    p.last_volume = r.integer(142, 2);
    p.first_record = r.integer(144, 8);
    p.last_record = r.integer(152, 8);
    if (verbose >= 2) {
        print(format("File Ptr for                                : %s\n", r.text(36, 28).c_str()));
        print(format("# of records                                : %d\n", p.records));
        print(format("Length of first record                      : %d\n", p.first_length));
        print(format("Maximum record length                       : %d\n", p.max_length));
        print(format("First, last volume with this file's records : %d, %d\n", p.first_volume,
                     p.last_volume));
        print(format("First, last record on this volume           : %d, %d\n", p.first_record,
                     p.last_record));
    }
    return file_class;
}

// The PRI mark is looked for in leader files only and stays set once found; decode_map_projection
// then keeps the short datum and projection fields for VEZ1.
void Headers::decode_file_descriptor(const Record &r, bool leader) {
    if (leader && contains(r.raw(48, 16), "PRI"))
        vez1_pri = true;
    if (bsq) {
        // In BSQ form the digit at offset 63 tells which band this leader or trailer belongs to,
        // with 0 for a non-digit. The flag chooses which of the two members receives it.
        const std::string digit = r.raw(63, 1);
        const int band = std::isdigit(static_cast<unsigned char>(digit[0])) ? digit[0] - '0' : 0;
        (leader ? leader_band : trailer_band) = band;
    }
}

void Headers::decode_image_descriptor(const Record &r) {
    // ScanSAR leaves image_lines as it was; decode_dataset_summary derives separate line and cell
    // counts for it.
    if (!scansar)
        image_lines = r.integer(180, 6);
    // The field counts bits, rounded up to whole bytes: 8 gives 1 and 10 gives 2. The 64-bit sum
    // keeps the added 7 from overflowing.
    if (jers_sar || jers_ops || radarsat || irs_p6)
        image_bytes = static_cast<int>((int64_t{r.integer(216, 4)} + 7) / 8);
    if (mos_vtir || mos_messr)
        image_lines_alt = r.integer(236, 8);
    image_pixels = r.integer(248, 8);
    // The number of bytes ahead of the pixels sits at a different offset per sensor, and MESSR
    // uses a constant 20. The IRS test leads the chain, so it takes precedence over the others.
    if (irs_p6)
        image_prefix = r.integer(8, 4);
    else if (mos_messr)
        image_prefix = 20;
    else if (jers_ops || mos_vtir)
        image_prefix = r.integer(280, 4);
    else
        image_prefix = r.integer(276, 4);
    image_pixels_alt = mos_vtir || mos_messr ? r.integer(284, 4) : r.integer(280, 8);
    // Holds the prefix between zero and the buffer size, so a bad field cannot point before the
    // line or past the buffer.
    image_prefix = std::clamp(image_prefix, 0, kBufferBytes);
}

// Picks one field layout by sensor and level. The order of the tests is significant, since several
// flags can be set at once and the first match decides.
void Headers::decode_scene_header(const Record &r) {
    // Read before the layouts are chosen because two of them differ only by level. For other
    // variants level keeps its earlier value.
    if (level_variant())
        level = r.integer(1572, 16);
    const bool ops_like = jers_ops || mos_messr || mos_vtir;
    if (irs_p6) {
        bands = r.integer(1112, 8);
        pixels = r.integer(1280, 16);
        lines = r.integer(1296, 16);
        bytes_per_value = static_cast<int>((int64_t{r.integer(1492, 16)} + 7) / 8);
        centre_line = std::atof(r.raw(132, 8).c_str());
        centre_pixel = std::atof(r.raw(140, 8).c_str());
        scene_northing = r.real(100, 16);
        scene_easting = r.real(116, 16);
        scene_spacing_x = std::atof(r.raw(356, 8).c_str());
        scene_spacing_y = std::atof(r.raw(366, 8).c_str());
        const std::string l = r.raw(1440, 16);
        irs_level01 = contains(l, "LEVEL-0") || contains(l, "LEVEL-1");
    } else if (ops_like && level < 2) {
        // Below level 2 the field lists the bands, so its digits are counted: "1 2 3 4" gives 4.
        // Pixels and lines are not set in this branch; decode_map_projection reads them for the
        // same sensors and levels.
        const std::string digits = r.raw(1652, 16);
        bands = static_cast<int>(std::count_if(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }));
        centre_line = r.real(84, 16);
        centre_pixel = r.real(100, 16);
        latitude = r.real(52, 16);
        longitude = r.real(68, 16);
    } else if (ops_like) {
        bands = r.integer(1412, 16);
        pixels = r.integer(1428, 16);
        lines = r.integer(1444, 16);
        centre_line = r.real(244, 16);
        centre_pixel = r.real(260, 16);
        latitude = r.real(212, 16);
        longitude = r.real(228, 16);
        projection_code = r.text(1964, 3);
        datum_code = r.text(1976, 5);
        hemisphere = r.real(1732, 16);
    } else if (ccrs_spot) {
        // Tested ahead of spot, so a tape with both flags takes its scene centre from 244 and 260
        // and leaves the orientation alone.
        bands = r.integer(1636, 16);
        pixels = r.integer(996, 16);
        lines = r.integer(1012, 16);
        bytes_per_value = 1;
        centre_line = r.real(244, 16);
        centre_pixel = r.real(260, 16);
    } else if (spot) {
        bands = r.integer(1044, 16);
        pixels = r.integer(996, 16);
        lines = r.integer(1012, 16);
        bytes_per_value = 1;
        centre_line = r.real(116, 16);
        centre_pixel = r.real(132, 16);
        orientation = r.real(436, 16);
        extra_angle = r.real(500, 16);
    } else {
        bands = r.integer(1412, 16);
        pixels = r.integer(1428, 16);
        lines = r.integer(1444, 16);
        // Bits per value rounded up to bytes, so 10 bits occupy 2.
        bytes_per_value = static_cast<int>((int64_t{r.integer(1492, 16)} + 7) / 8);
        centre_line = r.real(244, 16);
        centre_pixel = r.real(260, 16);
    }
    // Separate from the layouts above because it depends on the sensor alone and applies at every
    // level.
    if (jers_ops)
        extra_angle = r.real(2214, 16);
    else if (mos_messr)
        extra_angle = r.real(2141, 16);
    else if (mos_vtir)
        extra_angle = r.real(3397, 16);
    scene_time = r.raw(116, 18);
    // The file pointers must already have been decoded for this to take effect; with none counted,
    // the header's own band number stands.
    if (ccrs_tm && bsq_bands > 0)
        bands = bsq_bands;
    // Bounds damaged fields. Zero bands remains possible, which is why decode_map_projection
    // guards its division.
    bands = std::clamp(bands, 0, 9999);
    bytes_per_value = std::clamp(bytes_per_value, 0, 8);
}

// Works in two steps: some variants first replace the pixel and line counts, then one branch reads
// spacing, position and projection. It may be called for several map records, and two flags keep
// values from the first one. The import arguments matter to IRS P6 only, where they override the
// record.
void Headers::decode_map_projection(const Record &r, const std::string &import_datum,
                                    const std::string &import_projection) {
    // The counts some variants take from this record.
    if (ccrs_spot) {
        pixels = r.integer(332, 16);
        lines = r.integer(348, 16);
    } else if (esa) {
        // Only the pixels are replaced; the line count from the scene header stays.
        pixels = r.integer(332, 16);
    } else if (jers_sar) {
        pixels = r.integer(60, 16);
        lines = r.integer(76, 16);
    } else if ((jers_ops || mos_messr) && level < 2 && !map_counts_taken) {
        // Latched so that a further map record does not overwrite the counts taken from the first.
        map_counts_taken = true;
        pixels = r.integer(12, 16);
        lines = r.integer(28, 16);
    } else if (mos_vtir && level < 2) {
        pixels = r.integer(332, 16);
        // The field holds the lines of all bands together: 2000 lines over 4 bands give 500. The
        // divisor is at least 1 because the band count may be 0.
        lines = r.integer(348, 16) / std::max(bands, 1);
    }
    auto spacing = [&](int x, int y) {
        auto value = [&](int at) {
            std::string s = r.raw(at, 16);
            // A sign separated from its number by a blank stops sscanf, so "+ 30.0" is cut to
            // "30.0" before parsing.
            if (begins(s, "+ "))
                s = s.substr(2);
            double v = 0;
            return std::sscanf(s.c_str(), "%lf", &v) == 1 && std::isfinite(v) ? v : 0.0;
        };
        spacing_x = value(x);
        spacing_y = value(y);
    };
    // Factor from radians to degrees, used by the branches whose record stores the orientation in
    // radians.
    constexpr double kDegrees = 180 / std::numbers::pi;
    if (jers_sar || vez1) {
        spacing(92, 108);
        projection_text = r.raw(412, 16);
        northing = r.real(944, 16);
        easting = r.real(960, 16);
        map_hemisphere = r.real(1072, 16);
        datum_text = r.text(236, 6);
        zone = r.integer(476, 4);
        map_orientation = r.real(124, 16);
        // Without the PRI mark the longer text fields replace the short ones read above. The known
        // datum name is shortened to WGS84, while any other keeps its full 32 characters, trailing
        // blanks included.
        if (vez1 && !vez1_pri) {
            const std::string datum = r.raw(236, 32);
            datum_text = begins_nocase(datum, "WORLD GEODETIC SYSTEM 1984") ? "WGS84" : datum;
            const std::string projection = r.raw(428, 32);
            // For UTM the zone comes from two characters at 494, so "32" leads northern_utm to the
            // projection of zone 32.
            projection_text = begins(projection, "UNIVERSAL TRANSVERSE MERCATOR")
                                  ? northern_utm(r.raw(494, 2))
                                  : projection;
        }
    } else if (jers_ops || mos_messr) {
        // For these sensors only the first map record counts; later ones leave spacing, zone and
        // orientation unchanged.
        if (!map_first_seen) {
            if (level >= 2) {
                spacing(540, 556);
                zone = r.integer(96, 12);
                map_orientation = r.real(204, 16) * kDegrees;
            } else {
                spacing(44, 60);
            }
        }
    } else if (mos_vtir || (ccrs_spot && level < 8)) {
        spacing(364, 380);
        // The CCRS SPOT angle is used as stored, the other is converted from radians.
        map_orientation = ccrs_spot ? r.real(444, 16) : r.real(316, 16) * kDegrees;
    } else if (acres) {
        spacing(364, 380);
        projection_text = r.raw(92, 16);
        // Northing and easting are read only above level 7; below that they keep their former
        // values.
        if (level > 7) {
            northing = r.real(636, 16);
            easting = r.real(652, 16);
        }
    } else if (radarsat) {
        spacing(92, 108);
        projection_text = r.raw(92, 16);
        northing = r.real(944, 16);
        easting = r.real(960, 16);
        map_orientation = r.real(444, 16);
    } else if (irs_p6) {
        // The datum is chosen in order: the caller's, then the word in the record, then WGS84.
        // Empty and "RAW" both count as no answer at either stage.
        const std::string word26 = word(r.raw(26, 16), 0);
        std::string datum = import_datum;
        if (datum.empty() || datum == "RAW")
            datum = word26.empty() || word26 == "RAW" ? "WGS84" : word26;
        irs_datum = datum;
        irs_projection = import_projection;
        // A projection named by the caller is used unchanged. Otherwise the record's code and
        // parameters are matched against the installed projection tables.
        if (irs_projection.empty() || irs_projection == "RAW") {
            // Maps the record's projection code to the table to search. Two codes, TM and GKP,
            // lead to the same table.
            static const char *const kFamilies[][2] = {
                {"ACEA", "albersea"}, {"AE", "azimuted"},  {"GNO", "gnomonic"}, {"LCC", "lambert2"},
                {"LAEA", "lambazea"}, {"MER", "mercator"}, {"MC", "millercy"},  {"OG", "orthog"},
                {"PS", "modpol"},     {"POL", "regpol"},   {"SG", "stereo"},    {"SIN", "sinusoid"},
                {"STM", "stm"},       {"TM", "tranmerc"},  {"UTM", "utm"},      {"VDG", "grinten"},
                {"GKP", "tranmerc"}};
            const std::string code = word(r.raw(20, 6), 0);
            std::string family;
            for (const auto &f : kFamilies)
                if (strcasecmp(code.c_str(), f[0]) == 0)
                    family = f[1];
            constexpr double kRadians = std::numbers::pi / 180;
            // given flags which members hold values, so each branch below must set the flag along
            // with the number. The false origin applies to every family.
            ProjectionParameters p{};
            p.given = PROJ_PARAM_FALSE_EAST | PROJ_PARAM_FALSE_NORTH;
            p.false_east = r.real(170, 16);
            p.false_north = r.real(186, 16);
            // The record holds degrees and the parameter list takes radians: 180 becomes pi.
            auto angle = [&](int at) { return r.real(at, 16) * kRadians; };
            // Argument order is longitude first, then latitude; the families store the two at
            // different offsets.
            auto centre = [&](int longitude_at, int latitude_at) {
                p.given |= PROJ_PARAM_CENTRE_LONG | PROJ_PARAM_CENTRE_LAT;
                p.centre_long = angle(longitude_at);
                p.centre_lat = angle(latitude_at);
            };
            if (family == "tranmerc") {
                centre(154, 138);
                p.given |= PROJ_PARAM_SCALE;
                p.scale_factor = r.real(106, 16);
            } else if (family == "mercator" || family == "grinten" || family == "sinusoid") {
                p.given |= PROJ_PARAM_CENTRE_LONG;
                p.centre_long = angle(138);
            } else if (family == "lambert2") {
                p.given |=
                    PROJ_PARAM_FIRST_PARAL | PROJ_PARAM_SECOND_PARAL | PROJ_PARAM_CENTRE_LONG;
                p.first_paral = angle(122);
                p.second_paral = angle(106);
                p.centre_long = angle(138);
            } else if (family == "orthog") {
                centre(154, 138);
            } else if (family == "stereo") {
                centre(154, 154);
                p.given |= PROJ_PARAM_TRUE_LAT;
                p.true_lat = angle(138);
            } else if (family == "albersea" || family == "azimuted" || family == "lambazea" ||
                       family == "modpol" || family == "regpol") {
                // Longitude is at 138 and latitude at 154 here, the reverse of the tranmerc
                // layout.
                centre(138, 154);
            } else {
                family.clear(); // gnomonic, millercy, stm, utm: no parameter list
            }
            std::string found;
            // found changes only on a zero return code, so a failed search leaves it empty and the
            // next table can be tried.
            auto search = [&](const char *table) {
                char name[256] = "";
                char *message = nullptr;
                const int rc =
                    find_projection_by_parameters(&message, name, sizeof name, table, &p);
                // The message is released whether or not the search succeeded; free accepts the
                // null left when none was set.
                std::free(message);
                if (rc == 0)
                    found = name;
            };
            if (!family.empty()) {
                // An empty family, from an unknown code or one without a parameter list, skips the
                // search and ends as LOCAL. Lambert conformal gets a second table if the first has
                // no match.
                search(family.c_str());
                if (found.empty() && family == "lambert2")
                    search("lamcon2");
            }
            irs_projection = found.empty() || found == "RAW" ? "LOCAL" : found;
        }
    } else {
        spacing(44, 60);
        projection_text = r.raw(92, 16);
        northing = r.real(140, 16);
        easting = r.real(156, 16);
        map_orientation = r.real(444, 16);
    }
    // Set at the end, so the first record still sees it as false in the branch above.
    map_first_seen = true;
}

void Headers::decode_location_record(const Record &r) {
    if (irs_p6)
        return;
    // The letter's sign is applied last: "W12030150" is rewritten as "120:30:15.0", converted and
    // negated. S and W are negative, and any other first character leaves the value as it is.
    auto angle = [](const std::string &s) {
        // A hemisphere letter, three digits of degrees, two of minutes, two of seconds, one of
        // tenths.
        if (s.size() < 9)
            return 0.0;
        const std::string dms =
            s.substr(1, 3) + ":" + s.substr(4, 2) + ":" + s.substr(6, 2) + "." + s.substr(8, 1);
        const double v = dmsstr_to_d(dms.c_str());
        return (s[0] == 'S' || s[0] == 'W') ? -v : v;
    };
    const std::string lat = r.raw(80, 9), lon = r.raw(89, 9), place = r.raw(100, 18);
    location_latitude = angle(lat);
    location_longitude = angle(lon);
    // Both numbers must be read and finite before either is stored, so a half-filled field keeps
    // the earlier pair intact.
    double line = 0, pixel = 0;
    if (std::sscanf(place.c_str(), "%lf %lf", &line, &pixel) == 2 && std::isfinite(line) &&
        std::isfinite(pixel)) {
        location_line = line;
        location_pixel = pixel;
    }
    if (debug) {
        print(format("Raw lat string %s - Processed Lat %f \n", lat.c_str(), location_latitude));
        print(format("Raw long string %s - Processed Long %f \n", lon.c_str(), location_longitude));
        print(format("Raw line/pixel string %s - Line %f Pixel %f\n", place.c_str(), location_line,
                     location_pixel));
    }
}

// The spacings must be read before the ScanSAR counts, which divide by them.
void Headers::decode_dataset_summary(const Record &r) {
    line_spacing = r.real(1686, 16);
    pixel_spacing = r.real(1702, 16);
    if (scansar) {
        // Converts a length in kilometres to a count of lines or cells: 300 km at a spacing of 50
        // gives 6000. A missing spacing gives 0, and the upper bound keeps the conversion within
        // the range of int.
        auto count = [](double km, double spacing) {
            const double v = spacing > 0 ? km * 1000 / spacing : 0;
            return v > 0 && v < 1e9 ? static_cast<int>(v) : 0;
        };
        summary_lines = count(r.real(340, 16), line_spacing);
        summary_cells = count(r.real(356, 16), pixel_spacing);
    }
}

void Headers::decode_text_record(const Record &r) {
    // The quadrant is handled before the limit on stored texts, so it is still picked up when the
    // array is full.
    if (r.raw(117, 4) == "QUAD") {
        const char c = r.raw(127, 1)[0];
        if (c >= '0' && c <= '9')
            quadrant = c - '0';
    }
    // Records beyond the array's capacity are dropped silently.
    if (text_count >= kTextRecords)
        return;
    TextFeature &t = texts[text_count++];
    if (irs_p6) {
        // The IRS fields are scaled by 1000 and the others by 1000000. The IRS branch reads no
        // band name.
        t.upper = r.real(1136, 16) * 1000;
        t.lower = r.real(1120, 16) * 1000;
    } else {
        t.upper = r.real(119, 16) * 1000000;
        t.lower = r.real(135, 16) * 1000000;
        t.band = r.text(151, 16);
    }
    if (debug >= 2)
        print(format("\nText Feature %d - wavelengths: %f/%f (%s)", text_count, t.upper, t.lower,
                     t.band.c_str()));
}

// Rebuilds one line from the fill counts in its record. The two counts must add up to kAmiraFill;
// if they do not, the result is false and out is untouched. out must have room for cells bytes.
bool amira_line(const Record &r, int from, int cells, unsigned char *out) {
    int left = r.binary(24, true), right = r.binary(28, true);
    // Added in 64 bits, since two arbitrary 32-bit values from the record could overflow an int.
    if (int64_t{left} + right != kAmiraFill)
        return false;
    // The sum can be right with absurd parts, such as a negative left count. Both are then dropped
    // and the image starts at the first cell.
    if (left > 1000 || left < 0)
        left = right = 0;
    std::memset(out, 0, size_t(std::max(cells, 0)));
    // The fill is not part of the image, so that many cells fewer are copied. With a left count of
    // 100, the first image byte lands in cell 100. A line no longer than the fill copies nothing
    // and stays zero.
    const int copy = cells - kAmiraFill;
    for (int k = 0; k < copy; ++k) {
        const int64_t at = int64_t{from} + k;
        const int64_t to = int64_t{left} + k;
        if (to >= cells)
            break;
        // Bytes missing from a short record become 0.
        out[to] = at >= 0 && at < r.length ? r.data[at] : 0;
    }
    // A right count larger than the line is ignored, as it would place the start of the clearing
    // before out.
    if (right > 0 && right <= cells)
        std::memset(out + (cells - right), 0, size_t(right));
    return true;
}

} // namespace cct
