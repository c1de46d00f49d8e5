#pragma once
// The elevation of a DLG-3 element from its attribute pairs (major, minor): the elevation codes
// of contours and spot heights with their decimal fractions, depressions and bathymetry.

#include <cstdint>

namespace dlgpoints {

// False when no pair carries an elevation code.
bool elevation(const int32_t *pairs, int count, double &height);

} // namespace dlgpoints
