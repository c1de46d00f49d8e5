// Metric lengths and their texts.

#include "kestrum/util/lengths.h"

#include "kestrum/platform/memory.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct LengthUnit {
    int code;
    const char *short_name;
    const char *long_name;
    double metres;
};

constexpr LengthUnit kUnits[] = {
    {0, "Unknown", "Unknown", 0},   {1, "Km", "Kilometer", 1000},   {2, "m", "meter", 1},
    {3, "mm", "millimeter", 0.001}, {4, "um", "micrometer", 1e-6},  {5, "nm", "nanometer", 1e-9},
    {6, "pm", "picometer", 1e-12},  {7, "fm", "femtometer", 1e-15},
};

// Large enough for "-" and "%.3lf" of the largest double (309 digits) and a unit.
char g_length_text[400];

} // namespace

extern "C" {

double str_to_len(const char *text) {
    if (!text)
        return 0;
    double value = 0;
    char unit[11] = "";
    if (sscanf(text, "%lf %10s", &value, unit) != 2)
        return 0;
    for (const LengthUnit &u : kUnits)
        if (KSS_strcasecmp(unit, u.short_name) == 0)
            return value * u.metres;
    return 0;
}

const char *generic_len_to_str(double metres, int width) {
    if (metres == 0) {
        strcpy(g_length_text, "0.0");
        return g_length_text;
    }
    const LengthUnit *unit = &kUnits[7];
    for (int i = 1; i <= 7; ++i) {
        if (std::fabs(metres) / kUnits[i].metres >= 1) {
            unit = &kUnits[i];
            break;
        }
    }
    char number[sizeof g_length_text];
    snprintf(number, sizeof number, "%s%.3lf", metres < 0 ? "-" : "",
             std::fabs(metres) / unit->metres);
    if (width < 3)
        width = 3;
    auto length = static_cast<int>(strlen(number));
    // Position width counted from 1: the last character the cut keeps.
    if (length >= width && number[width - 1] == '.')
        --width;
    if (length > width)
        number[width] = '\0';
    snprintf(g_length_text, sizeof g_length_text, "%s%s", number, unit->short_name);
    return g_length_text;
}

const char *len_to_str(double metres) {
    return generic_len_to_str(metres, 9);
}

} // extern "C"
