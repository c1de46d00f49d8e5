#include "table_rows.h"

#include <cmath>
#include <cstdio>

namespace table_circle {

bool parse_row(const std::string &line, double *e, double *n, double *v) {
    if (line.empty() || line[0] == '#' || line[0] == '\n' || line[0] == '\r')
        return false;
    if (std::sscanf(line.c_str(), "%lf%lf%lf,", e, n, v) != 3)
        return false;
    return std::isfinite(*e) && std::isfinite(*n) && std::isfinite(*v);
}

} // namespace table_circle
