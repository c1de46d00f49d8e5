#pragma once
// The table outline and circle link's table rows.

#include <string>

namespace table_circle {

// A row's easting, northing and value: false for a comment, an empty line or a line that does
// not begin with three finite numbers.
bool parse_row(const std::string &line, double *easting, double *northing, double *value);

} // namespace table_circle
