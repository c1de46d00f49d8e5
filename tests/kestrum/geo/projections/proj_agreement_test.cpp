// Every base projection against PROJ's library over its area of use: one table of cases (the
// projection, its parameters, the same projection in PROJ, the area and the tolerance) and one
// driver. The projection benchmark runs the same table on 10,000 points a case.

#include "projection_agreement.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using projection_cases::Agreement;
using projection_cases::Case;

// Points a case here: the cover of the area thins out, the points along the special lines stay.
constexpr int kPoints = 10000;

std::string at(const std::array<double, 2> &p) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12g %.12g", p[0], p[1]);
    return text;
}

TEST(ProjAgreement, EveryProjectionOverItsArea) {
    for (const Case &c : projection_cases::cases()) {
        SCOPED_TRACE(c.what);
        const Agreement a = projection_cases::agree(c, kPoints);
        ASSERT_TRUE(a.error.empty()) << a.error;
        EXPECT_EQ(a.proj_refused, 0) << "PROJ refuses " << at(a.at_proj);
        EXPECT_EQ(a.refused, 0) << "refused " << at(a.at_refused);
        EXPECT_LE(a.forward, c.tolerance) << "on the grid at " << at(a.at_forward);
        EXPECT_LE(a.backward, c.tolerance)
            << "back from PROJ's grid point at " << at(a.at_backward);
        EXPECT_LE(a.round_trip, c.tolerance) << "round trip at " << at(a.at_round_trip);
    }
}

} // namespace
