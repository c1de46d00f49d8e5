#pragma once
// The text side of the HDF product library, without HDF4: metadata texts split into tokens,
// short names typed, data sets split into bands. The readers of HDF files hand their attribute
// and record texts to these.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ksmhdf {

// Tokens of a text split at any of the delimiter characters (empty tokens dropped). The text
// ends at its first NUL.
std::vector<std::string> split_tokens(std::string_view text, const char *delimiters);

// Delimiter sets of the metadata readers.
extern const char kShortNameDelimiters[]; // blank = " tab LF |
extern const char kObjectDelimiters[];    // blank = " CR tab LF ( ) : ; ,
extern const char kRecordDelimiters[];    // blank = " tab LF
extern const char kPointDelimiters[];     // blank = " tab LF ( ) ,
extern const char kParameterDelimiters[]; // blank = " tab LF , ( )

// The short name of core metadata: the fourth token after the first token whose first nine
// characters are "SHORTNAME" (any case). False when there is none.
bool short_name_of(std::string_view text, std::string *name);
// The MODIS code of a short name: a row of the table, 1169 for other "MO"/"MY" names, -1 else.
int32_t modis_code_of(const std::string &short_name);
// The ASTER code of a short name; -1 when not recognised. The callbacks answer whether the
// file has a global attribute and a Vgroup of that name.
int32_t aster_code_of(const std::string &short_name,
                      const std::function<bool(const char *)> &has_attribute,
                      const std::function<bool(const char *)> &has_vgroup);

// The value `skip` tokens after the first token beginning with `object` (any case), at most 255
// characters. False when there is none.
bool meta_object_value(std::string_view text, const char *object, int skip, std::string *value);
// The token after the first token equal to `field` in a record text. False when there is none.
bool record_field_value(std::string_view text, const char *field, std::string *value);
// Latitude (fourth token) and longitude (fifth) after the first token equal to a point object.
bool point_value(std::string_view text, const char *object, double *latitude, double *longitude);
// Thirteen values after the first token equal to `object`, three tokens skipped; values beyond
// the text keep theirs. False when the object is not there.
bool projection_values(std::string_view text, const char *object, double params[13]);
// The first of "Universal", "Equi-Rectangular", "Lambert", "Polar", "Space" among the tokens;
// empty when none.
std::string projection_family(std::string_view text);

// A quality field of a MODIS quality data set.
struct QualityField {
    const char *name;
    int first_bit;
    int width;
};
// The field table of a quality data set of that product (name compared in any case), with its
// field count; null when the data set holds no quality fields. *two_planes tells the tables whose
// fields after the sixth read plane 1.
const QualityField *quality_fields(int32_t code, const char *data_set, int *count,
                                   bool *two_planes);

// One band of a data set split by the general rules.
struct BandSplit {
    std::string display_name;
    int32_t x_dim = 1, y_dim = 0;
    int32_t plane_index[32] = {};
    bool bit_field = false;
    int32_t bit_mask = 0, bit_shift = 0;
};
// The most bands a data set may give; beyond, it gives none.
constexpr int64_t kMaxBandsPerDataSet = 65535;
// The bands of a data set of that rank (2 to 8), dimension sizes and names, for that product
// code (quality tables apply to codes 1020 to 1169). Empty for a rank outside 2 to 8, a size
// below 1, or more than kMaxBandsPerDataSet bands.
std::vector<BandSplit> split_data_set(const std::string &name, int32_t rank, const int32_t *sizes,
                                      const std::vector<std::string> &dim_names, int32_t code);

} // namespace ksmhdf
