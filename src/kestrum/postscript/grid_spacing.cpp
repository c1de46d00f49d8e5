// Grid spacing: from the texts of a grid item, or chosen from the extent so that lines lie at
// least half an inch apart or at most five intervals fall across.

#include "grid_internal.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/map_grids.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace kestrum::postscript {

char *grid_strip_commas(char *text) {
    char *out = text;
    for (const char *p = text; *p != '\0'; ++p)
        if (*p != ',')
            *out++ = *p;
    *out = '\0';
    return text;
}

namespace {

double widen(double extent, double s, int width, double dpi_across) {
    if (extent / s > 50)
        s *= 2;
    if (extent / s > 25)
        s *= 2;
    while (extent / s > 5 && width / (extent / s) < dpi_across / 2)
        s *= 2;
    return s;
}

// The spacing a text asks for, or `current` when it holds no number.
double spacing_from_text(const char *text, double current) {
    if (text == nullptr)
        return current;
    std::string copy = text;
    grid_strip_commas(copy.data());
    copy.resize(strlen(copy.c_str()));
    if (KSS_strcasecmp(copy.c_str(), "variable") == 0)
        return 0.0;
    double value = 0.0;
    char unit[100] = "";
    if (sscanf(copy.c_str(), "%lf %99s", &value, unit) < 1)
        return current;
    if (strncasecmp(unit, "minute", 6) == 0)
        value /= 60.0;
    else if (strncasecmp(unit, "second", 6) == 0)
        value /= 3600.0;
    return value;
}

} // namespace

double grid_auto_spacing(double extent, int width, double dpi_across) {
    if (!(extent > 0.0) || !std::isfinite(extent))
        return 0.0;
    const double s = std::pow(10.0, std::floor(std::log10(extent)) - 1);
    return widen(extent, s, width, dpi_across);
}

double grid_auto_spacing_ll(double extent, int width, double dpi_across) {
    if (!(extent > 0.0) || !std::isfinite(extent))
        return 0.0;
    const double seconds = extent * kDegreesPerRadian * 3600.0;
    const double s =
        std::pow(10.0, std::floor(std::log10(seconds)) - 1) / 3600.0 / kDegreesPerRadian;
    return widen(extent, s, width, dpi_across);
}

} // namespace kestrum::postscript

extern "C" {

int grid_set_grid_spacing(psinfo *ps, const char *across, const char *down) {
    LinkInitData *link = ps->link;
    if (link == nullptr)
        return 0;
    link->grid_spacing_x = kestrum::postscript::spacing_from_text(across, link->grid_spacing_x);
    link->grid_spacing_y = kestrum::postscript::spacing_from_text(down, link->grid_spacing_y);
    return 0;
}

} // extern "C"
