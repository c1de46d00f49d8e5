// The text of a band identifier.

#include "kestrum/engine/samples_and_bands.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/header_basics.h"

#include <cstdio>

namespace {

// Finds the argument of a layer's formula that refers to a given input and gives its band, either
// as the stored band number text or as text built from the band's value and units. When several
// arguments share an input, the first one decides.
bool present(const char *s) {
    return s != nullptr && *s != '\0';
}

} // namespace

extern "C" {

// Always returns 0; a missing band or one without value and units leaves an empty string, and
// longer text is cut to fit. Value "550" with units "nm" gives "550_nm".
int pr_band_info(char *buffer, size_t size, const BandId *band) {
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    if (band == nullptr)
        return 0;
    if (present(band->Value) && present(band->Units))
        std::snprintf(buffer, size, "%s_%s", band->Value, band->Units);
    else if (present(band->Value))
        std::snprintf(buffer, size, "%s", band->Value);
    else if (present(band->Units))
        std::snprintf(buffer, size, "%s", band->Units);
    return 0;
}

// `*text` points at the formula's own string, not a copy, and is null whenever an error is
// returned.
int get_band(char **text, Stream *layer, int32_t input) {
    *text = nullptr;
    if (layer == nullptr)
        return kss_error::null_stream();
    const Formula &f = layer->formula;
    if (f.args == nullptr)
        return kss_error::null_formula_arguments();
    for (int32_t i = 0; i < f.nr_args; ++i)
        if (f.args[i].StreamInput == input) {
            if (f.args[i].BandNumber == nullptr)
                return kss_error::input_without_band_number(input);
            *text = f.args[i].BandNumber;
            return 0;
        }
    return kss_error::band_not_found_for_input(input);
}

int get_band_id(char *buffer, size_t size, const Formula *formula, int32_t input) {
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    if (formula == nullptr)
        return kss_error::null_stream();
    // A null argument array skips the loop and ends as band not found, unlike in get_band, which
    // has a separate error for it.
    for (int32_t i = 0; formula->args != nullptr && i < formula->nr_args; ++i)
        if (formula->args[i].StreamInput == input)
            return pr_band_info(buffer, size, &formula->args[i].bandid);
    return kss_error::band_not_found_for_input(input);
}

} // extern "C"
