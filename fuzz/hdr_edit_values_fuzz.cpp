// Feeds the header editor's texts to its rules: the first byte picks dates, null cells, angles or
// labels, the rest is the text. A date that is accepted names a real day and a time a header can
// hold, and its text reads back as the same date; a null cell's value is never a NaN; an angle
// written as d:m:s reads back within the written precision.
#include "hdr_edit_values.h"

#include "kestrum/util/angles.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (std::strlen(text.c_str()) != text.size())
        return 0; // item texts hold no NULs
    switch (data[0] % 4) {
    case 0: {
        hdr_edit::TypedDate d;
        if (!hdr_edit::parse_date(text.c_str(), &d))
            break;
        if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.year < 1970 ||
            d.year > 9999 || d.hour > 23 || d.minute > 59 || d.second > 59)
            std::abort();
        const int64_t t = hdr_edit::date_seconds(d, 12 * 3600);
        if (t < -1)
            std::abort();
        if (t >= 0) {
            const std::string shown = hdr_edit::date_text(t);
            hdr_edit::TypedDate again;
            if (!hdr_edit::parse_date(shown.c_str(), &again) ||
                hdr_edit::date_seconds(again, 12 * 3600) != t)
                std::abort();
        }
        break;
    }
    case 1: {
        const hdr_edit::NullCell n = hdr_edit::parse_null_cell(text.c_str());
        if (n.present && std::isnan(n.value))
            std::abort();
        const std::string shown = hdr_edit::null_cell_text(n.present, n.value);
        const hdr_edit::NullCell again = hdr_edit::parse_null_cell(shown.c_str());
        if (again.present != n.present ||
            (n.present && std::isinf(n.value) && again.value != n.value))
            std::abort();
        break;
    }
    case 2: {
        const double degrees = dmsstr_to_d(text.c_str());
        if (!std::isfinite(degrees) || std::fabs(degrees) > 1e12)
            break;
        char buf[128];
        d_to_dmsstr(buf, sizeof buf, degrees);
        if (std::fabs(dmsstr_to_d(buf) - degrees) > 1e-9 * (1 + std::fabs(degrees)))
            std::abort();
        break;
    }
    default: {
        const std::string label = hdr_edit::label_text(text.c_str());
        if (label.empty() || label.back() != ':' || label.size() > 2 * 127 + 1)
            std::abort();
        hdr_edit::units_entry(text.c_str());
        break;
    }
    }
    return 0;
}
