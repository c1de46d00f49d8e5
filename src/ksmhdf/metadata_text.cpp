// Metadata texts of HDF products: tokens, short names, product tables, objects of ODL text and
// fields of record text, and the split of a data set into bands.

#include "ksmhdf/metadata_text.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace ksmhdf {

// Metadata text is cut into tokens and values are found by their distance from a key token, so the
// lookups depend on the delimiter set as much as on the key. A short name found this way becomes a
// product code, and that code together with the data set's name selects a table of quality bit
// fields. The band split then yields one band per field of that table, or one per plane when there
// is no table. Nothing is kept between calls: the tables are constant, and results go back by
// value, through output pointers or as pointers into those tables.
const char kShortNameDelimiters[] = " =\"\t\n|";
// The one set with CR in it. Under the other sets a CR stays part of its token, which matters
// where tokens are compared for equality.
const char kObjectDelimiters[] = " =\"\r\t\n():;,";
const char kRecordDelimiters[] = " =\"\t\n";
const char kPointDelimiters[] = " =\"\t\n(),";
// The same characters as kPointDelimiters in another order, so both sets cut a text alike.
const char kParameterDelimiters[] = " =\"\t\n,()";

// Quotes and blanks are delimiters alike, so a quoted value of several words comes out as several
// tokens: A = "B C" gives A, B, C under kRecordDelimiters. The lookups below count positions in
// this list, so adding a character to a delimiter set can move the values they pick.
std::vector<std::string> split_tokens(std::string_view text, const char *delimiters) {
    // The delimiter sets are NUL-terminated strings and cannot contain NUL themselves, so the text
    // has to be cut here before the search.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> tokens;
    size_t k = 0;
    while (k < text.size()) {
        // Skips a whole run of delimiters at once, which is why no empty token arises; a tail of
        // nothing but delimiters ends the loop.
        const size_t start = text.find_first_not_of(delimiters, k);
        if (start == std::string_view::npos)
            break;
        size_t end = text.find_first_of(delimiters, start);
        if (end == std::string_view::npos)
            end = text.size();
        // Copies the characters, so the tokens stay valid after the viewed text is gone.
        tokens.emplace_back(text.substr(start, end - start));
        k = end;
    }
    return tokens;
}

namespace {

// Terra keys of the MODIS rows, codes 1020 to 1168 in order.
const char *const kModisKeys[] = {
    "MOD01",    "MO041D",   "MO041M",   "MO041W",   "MO042D",   "MO042M",   "MO042W",   "MO043D",
    "MO043M",   "MO043W",   "MO04FD",   "MO04FM",   "MO04FW",   "MO04MA",   "MO04MD",   "MO04MM",
    "MO04MW",   "MO04ND",   "MO04NM",   "MO04NW",   "MO04QD",   "MO04QM",   "MO04QW",   "MO04SD",
    "MO04SM",   "MO04SW",   "MO1D1D",   "MO1D1M",   "MO1D1W",   "MO1D2D",   "MO1D2M",   "MO1D2W",
    "MO1D3D",   "MO1D3M",   "MO1D3W",   "MO1DFD",   "MO1DFM",   "MO1DFW",   "MO1DMD",   "MO1DMM",
    "MO1DMW",   "MO1DND",   "MO1DNM",   "MO1DNW",   "MO1DQD",   "MO1DQM",   "MO1DQW",   "MO1DSD",
    "MO1DSM",   "MO1DSW",   "MO361D",   "MO361M",   "MO361W",   "MO362D",   "MO362M",   "MO362W",
    "MO363D",   "MO363M",   "MO363W",   "MO36FD",   "MO36FM",   "MO36FW",   "MO36MD",   "MO36MM",
    "MO36MW",   "MO36ND",   "MO36NM",   "MO36NW",   "MO36QD",   "MO36QM",   "MO36QW",   "MO36SD",
    "MO36SM",   "MO36SW",   "MOAPW1",   "MOAPWA",   "MOAPWB",   "MOD021KM", "MOD02HKM", "MOD02OBC",
    "MOD02QKM", "MOD03",    "MOD04_L2", "MOD05_L2", "MOD06_L2", "MOD07_L2", "MOD08_D3", "MOD08_E3",
    "MOD08_M3", "MOD09A1",  "MOD09GHK", "MOD09GQK", "MOD09GST", "MOD09Q1",  "MOD10_L2", "MOD10A1",
    "MOD10A2",  "MOD10C1",  "MOD10C2",  "MOD11_L2", "MOD11A1",  "MOD11A2",  "MOD11B1",  "MOD11C1",
    "MOD11C2",  "MOD12C1",  "MOD12Q1",  "MOD13A1",  "MOD13A2",  "MOD13Q1",  "MOD14",    "MOD14A1",
    "MOD14A2",  "MOD14GD",  "MOD14GN",  "MOD15A2",  "MOD17A2",  "MOD17A3",  "MOD27W",   "MOD28D",
    "MOD28L2",  "MOD28M",   "MOD28QC",  "MOD28W",   "MOD29",    "MOD29P1D", "MOD29P1N", "MOD35_L2",
    "MOD43B1",  "MOD43B3",  "MOD43B4",  "MOD43C1",  "MOD43C2",  "MOD44B",   "MODMGGAD", "MODMGGAN",
    "MODOCD",   "MODOCL2",  "MODOCL2A", "MODOCL2B", "MODOCM",   "MODOCQC",  "MODOCW",   "MODOQA",
    "MODPT1KD", "MODPT1KN", "MODPTHKM", "MODPTQKM", "MODSQA"};
// A row's position is its code: "MOD09A1" is row 89, hence 1109. Inserting, removing or swapping
// keys shifts codes that kQualityDataSets and modis_code_of spell out as numbers. The assertion
// below notices a changed number of rows, but not a changed order.
constexpr int32_t kFirstModisCode = 1020;
constexpr int kModisRows = sizeof kModisKeys / sizeof kModisKeys[0];
static_assert(kModisRows == 149);

// "MYD021KM" matches the row "MOD021KM" because both continue with "D021KM" after two characters;
// that is row 77, code 1097.
bool modis_row_matches(int row, const std::string &name) {
    const char *terra = kModisKeys[row];
    if (strcasecmp(name.c_str(), terra) == 0)
        return true;
    // The Aqua key: the Terra key with "MY" for its leading "MO".
    return name.size() >= 2 && strncasecmp(name.c_str(), "MY", 2) == 0 &&
           strcasecmp(name.c_str() + 2, terra + 2) == 0;
}

// The token may be longer than the prefix: "shortname_1" passes for "SHORTNAME".
bool starts_with_any_case(const std::string &token, const char *prefix) {
    const size_t n = std::strlen(prefix);
    return token.size() >= n && strncasecmp(token.c_str(), prefix, n) == 0;
}

// Each row gives a name, the lowest bit and the width in bits. split_data_set makes its bands in
// row order, so reordering rows reorders the bands.
constexpr QualityField kReflectanceQc[] = {
    {"Adjacency_Correction_Performed", 0, 1},     {"Atmospheric_Correction_Performed", 1, 1},
    {"Band7_Data_Quality_Four_Bit_Range", 2, 4},  {"Band6_Data_Quality_Four_Bit_Range", 6, 4},
    {"Band5_Data_Quality_Four_Bit_Range", 10, 4}, {"Band4_Data_Quality_Four_Bit_Range", 14, 4},
    {"Band3_Data_Quality_Four_Bit_Range", 18, 4}, {"Band2_Data_Quality_Four_Bit_Range", 22, 4},
    {"Band1_Data_Quality_Four_Bit_Range", 26, 4}, {"Modland_Qa_Bits", 30, 1}};
constexpr QualityField kReflectanceState[] = {{"Adjacent_Cloud_Detected", 0, 1},
                                              {"BRDF_Correction_Performed", 1, 2},
                                              {"Snow_Ice", 3, 1},
                                              {"Ozone_Data_Source", 4, 1},
                                              {"Water_Vapor_Data_Source", 5, 1},
                                              {"Cirrus_Detected", 6, 2},
                                              {"Aerosol_Quantity", 8, 2},
                                              {"Land_Water", 10, 3},
                                              {"Cloud_Shadow", 13, 1},
                                              {"Cloud_State", 14, 2}};
// Also the source of kEviQuality, which replaces the name at index 0; a row inserted before it
// would make the wrong field change its name.
constexpr QualityField kNdviQuality[] = {{"NDVI_Quality", 0, 2},
                                         {"VI_Usefulness", 2, 4},
                                         {"Aerosol_Quantity", 6, 2},
                                         {"Adjacency_Correction_Performed", 8, 1},
                                         {"Atmosphere_BRDF_Correction_Performed", 9, 1},
                                         {"Mixed_Clouds", 10, 1},
                                         {"Land_Water", 11, 2},
                                         {"Snow_Ice", 13, 1},
                                         {"Shadow", 14, 1},
                                         {"NDVI_Composite_Method", 15, 1}};
// A field table with one field's name changed.
template <size_t N>
constexpr std::array<QualityField, N> renamed(const QualityField (&from)[N], size_t field,
                                              const char *name) {
    // The braces initialise the elements, which a constexpr function needs before C++20. An index
    // outside the table stops the build when the result initialises a constexpr variable, as it
    // does in both uses here.
    std::array<QualityField, N> table{};
    for (size_t k = 0; k < N; ++k)
        table[k] = from[k];
    table[field].name = name;
    return table;
}
constexpr auto kEviQuality = renamed(kNdviQuality, 0, "EVI_Quality");
// The first six rows describe plane 0; from "Band1_Quality" on, bit positions start again at 0
// because those rows describe plane 1. The split relies on exactly six rows standing before that
// point.
constexpr QualityField kAlbedoQuality[] = {
    {"Mandatory_QA", 0, 2},   {"Period_Used", 2, 2},           {"Land_Water", 4, 4},
    {"AM_MISR_PM", 8, 3},     {"Szn_Local_Solar_Noon", 11, 5}, {"Snow_No_Snow", 16, 2},
    {"Band1_Quality", 0, 4},  {"Band2_Quality", 4, 4},         {"Band3_Quality", 8, 4},
    {"Band4_Quality", 12, 4}, {"Band5_Quality", 16, 4},        {"Band6_Quality", 20, 4},
    {"Band7_Quality", 24, 4}};
// Index 4 is "Szn_Local_Solar_Noon"; the other twelve names and all bit positions are shared with
// the albedo table.
constexpr auto kNadirQuality = renamed(kAlbedoQuality, 4, "Mean_Szn_Obs");

// The count must equal the length of the table behind the pointer, since callers index the fields
// up to it.
struct QualityDataSet {
    int32_t code;
    const char *name;
    const QualityField *fields;
    int count;
};
// The code is part of the key because the same kind of data set carries different names in
// different products. The pointers lead to constants of static lifetime, so quality_fields can
// hand them out without giving up ownership.
const QualityDataSet kQualityDataSets[] = {
    {1109, "SUR_REFL_QC_500M", kReflectanceQc, 10},
    {1109, "SUR_REFL_STATE_500M", kReflectanceState, 10},
    {1110, "QC_500M_1", kReflectanceQc, 10},
    {1112, "STATE_1KM_1", kReflectanceState, 10},
    {1127, "500M 16 DAYS NDVI QUALITY", kNdviQuality, 10},
    {1127, "500M 16 DAYS EVI QUALITY", kEviQuality.data(), 10},
    {1128, "1 KM 16 DAYS NDVI QUALITY", kNdviQuality, 10},
    {1128, "1 KM 16 DAYS EVI QUALITY", kEviQuality.data(), 10},
    {1149, "ALBEDO_QUALITY", kAlbedoQuality, 13},
    {1150, "NADIR_REFLECTANCE_QUALITY", kNadirQuality.data(), 13},
};

} // namespace

// In OBJECT = SHORTNAME NUM_VAL = 1 VALUE = "MOD021KM" the key is token 1, followed by NUM_VAL, 1,
// VALUE and the name, so k + 4 = 5 picks the name.
bool short_name_of(std::string_view text, std::string *name) {
    const std::vector<std::string> tokens = split_tokens(text, kShortNameDelimiters);
    for (size_t k = 0; k < tokens.size(); ++k)
        if (starts_with_any_case(tokens[k], "SHORTNAME")) {
            // The first key decides: if the text ends too early after it, later keys are not tried
            // and *name keeps its value.
            if (k + 4 >= tokens.size())
                return false;
            *name = tokens[k + 4];
            return true;
        }
    return false;
}

int32_t modis_code_of(const std::string &short_name) {
    // The two bidirectional-reflectance rows come first.
    for (int row : {1149 - kFirstModisCode, 1150 - kFirstModisCode})
        if (modis_row_matches(row, short_name))
            return kFirstModisCode + row;
    for (int row = 0; row < kModisRows; ++row)
        if (modis_row_matches(row, short_name))
            return kFirstModisCode + row;
    // Must follow the table search, because the table's keys begin with "MO" too and would
    // otherwise all end up as 1169.
    if (starts_with_any_case(short_name, "MO") || starts_with_any_case(short_name, "MY"))
        return 1169;
    return -1;
}

// Names must match in full, apart from case. The callbacks are asked just for the level 1B names,
// "AST_07" and "AST_09"; for those they must be callable, as an empty std::function throws when
// called.
int32_t aster_code_of(const std::string &name,
                      const std::function<bool(const char *)> &has_attribute,
                      const std::function<bool(const char *)> &has_vgroup) {
    auto is = [&](std::initializer_list<const char *> names) {
        for (const char *n : names)
            if (strcasecmp(name.c_str(), n) == 0)
                return true;
        return false;
    };
    if (is({"ASTL1A", "AST_L1A", "AST_L1AE"}))
        return 1501;
    // 1529 needs the ".s" and ".t" attributes present and the ".v" one absent; every other
    // combination gives 1502.
    if (is({"ASTL1B", "AST_L1B", "AST_L1BE"}))
        return !has_attribute("productmetadata.v") && has_attribute("productmetadata.s") &&
                       has_attribute("productmetadata.t")
                   ? 1529
                   : 1502;
    if (is({"AST_04"}))
        return 1514;
    if (is({"AST_05"}))
        return 1509;
    // The VNIR group is asked for first, so a file with both groups gets 1525. With neither, the
    // name is known but the result is still -1.
    if (is({"AST_07"}))
        return has_vgroup("SurfaceReflectanceVNIR")   ? 1525
               : has_vgroup("SurfaceReflectanceSWIR") ? 1526
                                                      : -1;
    if (is({"AST_08"}))
        return 1511;
    if (is({"AST_09T"}))
        return 1513;
    if (is({"AST_09"}))
        return has_vgroup("SurfaceRadianceVNIR")   ? 1527
               : has_vgroup("SurfaceRadianceSWIR") ? 1528
                                                   : -1;
    // Names whose code depends on nothing in the file; several names may share a code, as
    // "AST_06V" and "AST_06VD" share 1506.
    static const struct {
        const char *name;
        int32_t code;
    } kRest[] = {{"AST14DEM", 1505}, {"AST_06V", 1506},  {"AST_06VD", 1506}, {"AST_06S", 1507},
                 {"AST_06SD", 1507}, {"AST_06T", 1508},  {"AST_06TD", 1508}, {"AST2A02", 1515},
                 {"AST2A03V", 1516}, {"AST2A03S", 1517}, {"AST2B01V", 1518}, {"AST2B01S", 1519},
                 {"AST2B01T", 1520}, {"AST2B03", 1521},  {"AST2B04", 1522},  {"AST2B05V", 1523},
                 {"AST2B05S", 1524}, {"AST3A01", 1530}};
    for (const auto &r : kRest)
        if (strcasecmp(name.c_str(), r.name) == 0)
            return r.code;
    return -1;
}

// The key matches as a prefix, so a short key can stop at a longer name that comes earlier in the
// text. With the SHORTNAME text above, skip 3 gives token 1 + 1 + 3 = 5, the value.
bool meta_object_value(std::string_view text, const char *object, int skip, std::string *value) {
    const std::vector<std::string> tokens = split_tokens(text, kObjectDelimiters);
    for (size_t k = 0; k < tokens.size(); ++k)
        if (starts_with_any_case(tokens[k], object)) {
            // A negative skip counts as 0, which keeps the conversion to size_t from turning it
            // into a huge index.
            const size_t at = k + 1 + static_cast<size_t>(skip < 0 ? 0 : skip);
            if (at >= tokens.size())
                return false;
            *value = tokens[at].substr(0, 255);
            return true;
        }
    return false;
}

// Unlike meta_object_value, this compares the whole token and its case.
bool record_field_value(std::string_view text, const char *field, std::string *value) {
    const std::vector<std::string> tokens = split_tokens(text, kRecordDelimiters);
    for (size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k] == field) {
            if (k + 1 >= tokens.size())
                return false;
            *value = tokens[k + 1];
            return true;
        }
    return false;
}

bool point_value(std::string_view text, const char *object, double *latitude, double *longitude) {
    const std::vector<std::string> tokens = split_tokens(text, kPointDelimiters);
    for (size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k] == object) {
            // Checks the longitude's position, the farther of the two, so either both outputs are
            // set or neither is.
            if (k + 5 >= tokens.size())
                return false;
            *latitude = std::atof(tokens[k + 4].c_str());
            *longitude = std::atof(tokens[k + 5].c_str());
            return true;
        }
    return false;
}

// Fill params before the call: with five values in the text, params[0] to params[4] are set, the
// other eight stay as they were, and the result is still true.
bool projection_values(std::string_view text, const char *object, double params[13]) {
    const std::vector<std::string> tokens = split_tokens(text, kParameterDelimiters);
    for (size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k] == object) {
            for (size_t i = 0; i < 13 && k + 4 + i < tokens.size(); ++i)
                params[i] = std::atof(tokens[k + 4 + i].c_str());
            return true;
        }
    return false;
}

// The text's order decides, not the list's: a text with "Polar" before "Universal" gives "Polar".
// Family names of several words are recognised by the one word listed, since blanks split them.
std::string projection_family(std::string_view text) {
    for (const std::string &t : split_tokens(text, kRecordDelimiters))
        for (const char *family : {"Universal", "Equi-Rectangular", "Lambert", "Polar", "Space"})
            if (t == family)
                return t;
    return {};
}

// Both outputs are written on every path, so a caller need not preset them.
const QualityField *quality_fields(int32_t code, const char *data_set, int *count,
                                   bool *two_planes) {
    // The length of 13 is what marks a two-plane table; a new single-plane table of 13 fields
    // would be taken for one as well.
    for (const QualityDataSet &q : kQualityDataSets)
        if (q.code == code && strcasecmp(q.name, data_set) == 0) {
            *count = q.count;
            *two_planes = q.count == 13;
            return q.fields;
        }
    *count = 0;
    *two_planes = false;
    return nullptr;
}

std::vector<BandSplit> split_data_set(const std::string &name, int32_t rank, const int32_t *sizes,
                                      const std::vector<std::string> &dim_names, int32_t code) {
    std::vector<BandSplit> out;
    if (rank < 2 || rank > 8)
        return out;
    // Sizes of at least 1 also keep the divisor of the plane decomposition below from becoming
    // zero.
    for (int d = 0; d < rank; ++d)
        if (sizes[d] < 1)
            return out;
    // The two image dimensions: the largest size, then the largest of the others (lowest index
    // on ties); the lower index runs down the lines.
    int first = 0;
    // The strict comparison leaves ties with the lower index. Sizes {2, 1200, 1200} give first = 1
    // and second = 2, so y_dim is 1, x_dim is 2 and dimension 0 counts planes.
    for (int d = 1; d < rank; ++d)
        if (sizes[d] > sizes[first])
            first = d;
    int second = first == 0 ? 1 : 0;
    for (int d = 0; d < rank; ++d)
        if (d != first && sizes[d] > sizes[second])
            second = d;
    const int y_dim = first < second ? first : second;
    const int x_dim = first < second ? second : first;

    int field_count = 0;
    bool two_planes = false;
    // Other codes skip the search, so a data set that merely shares a quality table's name is
    // split by planes.
    const QualityField *fields = code >= 1020 && code <= 1169
                                     ? quality_fields(code, name.c_str(), &field_count, &two_planes)
                                     : nullptr;
    int64_t planes = 1;
    for (int d = 0; d < rank; ++d)
        if (d != x_dim && d != y_dim) {
            // Testing after every factor keeps the product small: at most 65535 times a 32-bit
            // size, which fits in 64 bits. The limit applies to quality data sets too, although
            // their band count is the field count.
            planes *= sizes[d];
            if (planes > kMaxBandsPerDataSet)
                return out;
        }
    // With a quality table the planes are not listed one by one: the data set gives 10 or 13
    // bands, whatever its plane count.
    const int64_t count = fields ? field_count : planes;
    out.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        BandSplit b;
        b.x_dim = x_dim;
        b.y_dim = y_dim;
        int64_t plane = k;
        if (fields) {
            const QualityField &f = fields[k];
            b.bit_field = true;
            // The mask is right-aligned and not yet shifted: width 4 gives 15, and for
            // "Band1_Data_Quality_Four_Bit_Range" it goes with a shift of 26.
            b.bit_mask = static_cast<int32_t>((1u << f.width) - 1);
            b.bit_shift = f.first_bit;
            plane = two_planes && k >= 6 ? 1 : 0;
        }
        // The plane decomposed over the other dimensions, the last varying fastest.
        for (int d = 0; d < rank; ++d) {
            if (d == x_dim || d == y_dim)
                continue;
            // The number of planes one step in dimension d spans. With other dimensions of sizes 3
            // and 4, plane 7 gives 7 / 4 = 1 and remainder 3, then 3 / 1 = 3, so the indices are 1
            // and 3.
            int64_t after = 1;
            for (int e = d + 1; e < rank; ++e)
                if (e != x_dim && e != y_dim)
                    after *= sizes[e];
            b.plane_index[d] = static_cast<int32_t>(plane / after);
            plane %= after;
        }
        b.display_name = name;
        for (int d = 0; d < rank; ++d)
            if (d != x_dim && d != y_dim) {
                // A dimension beyond the list of names is called "fakeDim"; the list may therefore
                // be shorter than the rank, or empty.
                const std::string &dn = static_cast<size_t>(d) < dim_names.size()
                                            ? dim_names[static_cast<size_t>(d)]
                                            : std::string("fakeDim");
                // Names count from 1 while plane_index counts from 0: index 3 of a dimension
                // "Band" appends "_Band_4".
                b.display_name += "_" + dn + "_" + std::to_string(b.plane_index[d] + 1);
            }
        if (fields)
            b.display_name += std::string("_") + fields[k].name;
        out.push_back(std::move(b));
    }
    return out;
}

} // namespace ksmhdf
