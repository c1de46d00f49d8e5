// Albers equal-area parameter sets and US state-plane zones, each named by its projection of
// the geodetic tables. Every entry is on NAD27.

#include "kestrum/geo/foreign_projections.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a projection described in foreign terms, either seven Albers parameters or a state-plane
// zone number, into a projection name and a datum name. Both lookups scan a constant table from
// the top and share no changing state. The Albers lookup settles for the row that agrees in the
// most values, while the zone lookup needs an exact number. When nothing fits, both write RAW for
// the two names and return false. Results are copied into the caller's buffers without a length
// check, so these must hold at least 9 bytes for the projection and 6 for the datum.
struct AlbersRow {
    const char *name;
    // In order: false easting, false northing, first and second standard parallel, latitude of
    // origin, central meridian, semi-major axis. Angles are in radians, negative to the south and
    // west. ALEUR, for example, has parallels at 70 and 35 degrees, its origin at 50 degrees north
    // and its central meridian at 12 degrees east.
    double values[7];
};

// The lengths of ALGULFFT are US survey feet, the others metres.
constexpr AlbersRow kAlbers[] = {
    {"ALALASK2",
     {-4943910.68, 0.0, 1.1344640137963142, 0.9599310885968813, 0.0, -2.670353755551324,
      6378206.4}},
    {"ALALASK3",
     {0.0, 0.0, 1.1344640137963142, 0.9599310885968813, 0.0, -2.670353755551324, 6378206.4}},
    {"ALALASKA",
     {-4943910.68, 0.0, 1.1344640137963142, 0.9599310885968813, 0.0, -2.617993877991494,
      6378206.4}},
    {"ALAUS",
     {10000000.0, 5000000.0, -0.174532925199433, -0.698131700797731, -0.523598775598298,
      2.356194490192345, 6378388.0}},
    {"ALBERING",
     {10000000.0, 5000000.0, 1.0471975511965976, 1.2217304763960306, 1.0471975511965976,
      2.9670597283903604, 6378245.0}},
    {"ALCAM",
     {10000000.0, 5000000.0, 0.5235987755982989, 0.174532925199433, 0.3490658503988659,
      -1.22173047639603, 6378388.0}},
    {"ALCANADA",
     {10000000.0, 5000000.0, 1.1519173063162575, 0.7155849933176751, 0.9599310885968813,
      -1.570796326794896, 6378206.4}},
    {"ALCHI",
     {10000000.0, 5000000.0, 0.7853981633974483, 0.3490658503988659, 0.6108652381980154,
      1.9198621771937625, 6378245.0}},
    {"ALCOLOMB",
     {10000000.0, 5000000.0, 0.0174532925199433, 0.0872664625997165, 0.0, -1.27409035395586,
      6378388.0}},
    {"ALDLGAL",
     {0.0, 0.0, 1.134464013796, 0.959931088597, 0.872664625997, -2.687807048071, 6378206.4}},
    {"ALDLGHAW",
     {0.0, 0.0, 0.13962634016, 0.314159265359, 0.05235987756, -2.740166925631, 6378206.4}},
    {"ALDLGUSA",
     {0.0, 0.0, 0.514872129338327, 0.79412480965742, 0.401425727958696, -1.675516081914556,
      6378206.4}},
    {"ALEUR",
     {10000000.0, 5000000.0, 1.2217304763960306, 0.6108652381980154, 0.8726646259971648,
      0.2094395102393196, 6378388.0}},
    {"ALEURO",
     {0.0, 0.0, 0.6981317007977318, 1.0471975511965976, 0.0, 0.2094395102393196, 6378388.0}},
    {"ALFAR",
     {10000000.0, 5000000.0, 0.5235987755982989, 0.174532925199433, 0.3490658503988659,
      1.3962634015954638, 6377276.345}},
    {"ALGMEXIC",
     {10000000.0, 5000000.0, 0.4886921905584123, 0.3839724354387525, 0.4363323129985824,
      -1.570796326794896, 6378206.4}},
    {"ALGULFFT",
     {-7624216.25, 3500000.0, 0.5410520681182422, 0.471238898038469, 0.0, -1.570796326794896,
      20925832.16}},
    {"ALGULFMT",
     {10000000.0, 5000000.0, 0.79412480965742, 0.5148721293383272, 0.4014257279586958,
      -1.570796326794896, 6378206.4}},
    {"ALMALIN",
     {10000000.0, 5000000.0, 0.5235987755982989, 0.0001454435225564, 0.2617993877991494,
      2.0943951023931957, 6377397.155}},
    {"ALMEA2",
     {5000000.0, 5000000.0, 0.4363323182345702, -0.436332312998582, 0.0, 0.3490658503988659,
      6378249.145}},
    {"ALMENA",
     {10000000.0, 5000000.0, 0.6108652381980154, 0.0174532925199433, 0.3141592653589793,
      0.3490658503988659, 6378249.145}},
    {"ALNSEA", {0.0, 1000000.0, 0.9250245035569947, 1.0646508437165412, 0.0, 0.0, 6378388.0}},
    {"ALRUSS",
     {0.0, 0.0, 0.6632251157578452, 1.0821041362364845, 0.0, 1.6755160819145565, 6378245.0}},
    {"ALSAF",
     {10000000.0, 5000000.0, -0.017453292519943, -0.541052068118242, -0.279252680319092,
      0.3490658503988659, 6378249.145}},
    {"ALSAM",
     {10000000.0, 5000000.0, -0.017453292519943, -0.959931088596881, -0.488692190558412,
      -1.22173047639603, 6378388.0}},
    {"ALVENEZ",
     {10000000.0, 5000000.0, 0.174532925199433, 0.0698131700797732, 0.1221730476396031,
      -1.151917306316257, 6378388.0}},
};

// Ties a zone to its projection. The zone is kept as four digits of text with leading zeros and is
// turned into a number only when compared.
struct StatePlaneRow {
    const char *zone;
    // Not unique: zones 0404 and 3351 both lead to LM2CAL4F, so a zone cannot be recovered from
    // the projection name.
    const char *projection;
};

// The rows need no sorting, because the lookup walks through them one by one; 5001 to 5009, for
// instance, stand between 0102 and 0201. A longer projection name here would raise the buffer size
// that callers must provide.
constexpr StatePlaneRow kStatePlane[] = {
    {"0101", "TMALABEF"}, {"0102", "TMALABWF"}, {"5001", "OMALSK1M"}, {"5002", "TMALSK2M"},
    {"5003", "TMALSK3M"}, {"5004", "TMALSK4M"}, {"5005", "TMALSK5M"}, {"5006", "TMALSK6M"},
    {"5007", "TMALSK7M"}, {"5008", "TMALSK8M"}, {"5009", "TMALSK9M"}, {"0201", "TMARIZEF"},
    {"0202", "TMARIZCF"}, {"0203", "TMARIZWF"}, {"0301", "LM2ARKNM"}, {"0302", "LM2ARKSM"},
    {"0401", "LM2CAL1F"}, {"0402", "LM2CAL2F"}, {"0403", "LM2CAL3F"}, {"0404", "LM2CAL4F"},
    {"0405", "LM2CAL5F"}, {"0406", "LM2CAL6F"}, {"0407", "LM2CAL7F"}, {"0501", "LM2COLNF"},
    {"0502", "LM2COLCF"}, {"0503", "LM2COLSF"}, {"0600", "LM2CONNM"}, {"0700", "TMDELWRF"},
    {"0903", "LM2FLANF"}, {"0901", "TMFLRAEF"}, {"0902", "TMFLRAWF"}, {"1001", "TMGEOREF"},
    {"1002", "TMGEORWF"}, {"5101", "TMHAWI1F"}, {"5102", "TMHAWI2F"}, {"5103", "TMHAWI3F"},
    {"5104", "TMHAWI4F"}, {"5105", "TMHAWI5F"}, {"1101", "TMIDAEFT"}, {"1102", "TMIDACFT"},
    {"1103", "TMIDAWFT"}, {"1201", "TMILLEFT"}, {"1202", "TMILLWFT"}, {"1301", "TMINDEFT"},
    {"1302", "TMINDWFT"}, {"1401", "LM2IOWNF"}, {"1402", "LM2IOWSF"}, {"1501", "LM2KANNF"},
    {"1601", "LM2KYNFT"}, {"1602", "LM2KYSFT"}, {"1701", "LM2LANFT"}, {"1702", "LM2LASFT"},
    {"1703", "LM2LAOFT"}, {"1801", "TMMAINEF"}, {"1802", "TMMAINWF"}, {"1900", "LM2MARYF"},
    {"2001", "LM2MASMF"}, {"2002", "LM2MASIF"}, {"2101", "TMMICHEF"}, {"2102", "TMMICHCF"},
    {"2103", "TMMICHWF"}, {"2112", "LM2MICCF"}, {"2113", "LM2MICSF"}, {"2201", "LM2MINNF"},
    {"2202", "LM2MINCF"}, {"2203", "LM2MINSF"}, {"2301", "TMMISSEF"}, {"2302", "TMMISSWF"},
    {"2401", "TMMISOEF"}, {"2402", "TMMISOCF"}, {"2403", "TMMISOWF"}, {"2501", "LM2MTNFT"},
    {"2502", "LM2MTCFT"}, {"2503", "LM2MTSFT"}, {"2601", "LM2NEBNF"}, {"2602", "LM2NEBSF"},
    {"2701", "TMNEVAEF"}, {"2702", "TMNEVACF"}, {"2703", "TMNEVAWF"}, {"2800", "TMNEWHFT"},
    {"2900", "TMNEWJFT"}, {"3001", "TMNEWMEF"}, {"3002", "TMNEWMCF"}, {"3003", "TMNEWMWF"},
    {"3101", "TMNEWYEF"}, {"3102", "TMNEWYCF"}, {"3103", "TMNEWYWF"}, {"3104", "LM2NEWYF"},
    {"3200", "LM2NCAFT"}, {"3301", "LM2NDNFT"}, {"3302", "LM2NDSFT"}, {"3351", "LM2CAL4F"},
    {"3401", "LM2OHINF"}, {"3402", "LM2OHISF"}, {"3501", "LM2OKLNF"}, {"3502", "LM2OKLSF"},
    {"3601", "LM2ORENF"}, {"3602", "LM2ORESF"}, {"3701", "LM2PANFT"}, {"3702", "LM2PANST"},
    {"5201", "LM2PRV1F"}, {"3800", "TMRHODI"},  {"3901", "LM2SCNFT"}, {"3902", "LM2SCSFT"},
    {"4001", "LM2SDNFT"}, {"4002", "LM2SDSFT"}, {"4100", "LM2TENNF"}, {"4201", "LM2TXNF"},
    {"4202", "LM2TXNCF"}, {"4203", "LM2TXCF"},  {"4204", "LM2TXSCF"}, {"4205", "LM2TXSF"},
    {"4301", "LM2UTHNF"}, {"4302", "LM2UTHCF"}, {"4303", "LM2UTHSF"}, {"4400", "TMVERMTF"},
    {"4501", "LM2VIRNF"}, {"4502", "LM2VIRSF"}, {"4601", "LM2WSHNF"}, {"4602", "LM2WSHSF"},
    {"4701", "LM2WVANF"}, {"4702", "LM2WVASF"}, {"4801", "LM2WISNF"}, {"4802", "LM2WISCF"},
    {"4803", "LM2WISSF"}, {"4901", "TMWYO1FT"}, {"4902", "TMWYO2FT"}, {"4903", "TMWYO3FT"},
    {"4904", "TMWYO4FT"},
};

// Fills both names on failure, so a caller that ignores the return value still finds terminated
// strings.
void set_raw(char *projection, char *datum) {
    strcpy(projection, "RAW");
    strcpy(datum, "RAW");
}

} // namespace

extern "C" {

// Picks the row with the most matching values, not necessarily a full match. A set that equals
// ALEUR in all but the central meridian scores 6 of 7 and is still reported as ALEUR, so true does
// not mean that every parameter agrees.
bool albea2proj(const AlbersParameters *parameters, char *projection, char *datum) {
    // The order must be that of AlbersRow::values, since the two arrays are compared index by
    // index.
    const double given[7] = {parameters->false_easting,       parameters->false_northing,
                             parameters->standard_parallel_1, parameters->standard_parallel_2,
                             parameters->latitude_of_origin,  parameters->central_meridian,
                             parameters->semi_major_axis};
    const AlbersRow *best = nullptr;
    // Starting from zero means that a row must agree in at least one value before it can be
    // chosen.
    int best_count = 0;
    for (const AlbersRow &row : kAlbers) {
        int count = 0;
        // One absolute tolerance serves lengths and angles alike: a millionth of a length unit, or
        // a millionth of a radian, which is about 6 m on the ground. No units are converted, so
        // the lengths of ALGULFFT match only input given in feet. A NaN fails the comparison and
        // simply does not count.
        for (int i = 0; i < 7; ++i)
            if (std::fabs(given[i] - row.values[i]) < 1e-6)
                ++count;
        // The strict comparison leaves a tie with the earlier row, so table order matters here.
        // ALALASK2 and ALALASKA differ only in the central meridian; input that fits both except
        // for a meridian of -2.65 scores 6 with each and yields ALALASK2.
        if (count > best_count) {
            best_count = count;
            best = &row;
        }
    }
    // Reached with no row only if not one of the seven values agreed with any row.
    if (!best) {
        set_raw(projection, datum);
        return false;
    }
    strcpy(projection, best->name);
    strcpy(datum, "NAD27");
    return true;
}

// Takes the zone as a plain number, so the zone written 0101 is asked for as 101. The first
// matching row ends the search.
bool state_plane2gdt_code(int32_t zone, char *projection, char *datum) {
    for (const StatePlaneRow &row : kStatePlane) {
        // atoi reads decimal digits whatever the leading zeros, so "0101" gives 101 and not an
        // octal value. The smallest zone in the table is 101, so zero and negative numbers find
        // nothing.
        if (atoi(row.zone) == zone) {
            strcpy(projection, row.projection);
            strcpy(datum, "NAD27");
            return true;
        }
    }
    set_raw(projection, datum);
    return false;
}

} // extern "C"
