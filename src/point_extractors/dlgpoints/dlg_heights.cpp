/*
 * Picks one elevation code from the attribute pairs, then adjusts its value in a fixed order:
 * tenths are added first, so that the later sign changes cover them too.
 */
#include "dlg_heights.h"

#include <cmath>
#include <initializer_list>

namespace dlgpoints {

bool elevation(const int32_t *pairs, int count, double &height) {
    static const int kCodes[] = {21, 22, 23, 24, 25, 51, 52, 54, 56, 57, 153, 154, 155, 156, 157};
    int code = 0;
    double value = 0;
    // The break leaves only the inner loop, so a code later in the table overrides an earlier one:
    // pairs (22, 100) and (24, 80) give code 24 and the value 80.
    for (int wanted : kCodes)
        for (int k = 0; k < count; ++k)
            if (pairs[2 * k] == wanted) {
                code = wanted;
                value = pairs[2 * k + 1];
                break;
            }
    if (code == 0)
        return false;
    const int group = code < 30 ? 20 : code < 60 ? 50 : 150;
    double fraction = 0;
    // Minor 603 in the code's own group gives 60.3 - 60, about 0.3; the rounding below strips the
    // floating-point residue.
    for (int first : {601, 621})
        for (int q = first; q <= first + 8; ++q)
            for (int k = 0; k < count; ++k)
                if (pairs[2 * k] == group && pairs[2 * k + 1] == q)
                    fraction = q / 10.0 - std::floor(q / 10.0);
    value += std::round(fraction * 10) / 10;
    if (group == 20)
        for (int k = 0; k < count; ++k) {
            const int32_t q = pairs[2 * k + 1];
            if (pairs[2 * k] == 20 && (q == 205 || q == 206 || q == 210 || q == 303)) {
                value = -value;
                break;
            }
        }
    switch (code) {
    case 21:
    case 54:
    case 156:
        value += 10000;
        break;
    case 23:
    case 25:
    case 56:
    case 57:
    case 155:
    case 157:
        value = -value;
        break;
    default:
        break;
    }
    height = value;
    return true;
}

} // namespace dlgpoints
