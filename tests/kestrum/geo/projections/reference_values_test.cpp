// Where PROJ is itself off (near the poles, the equator, the central meridian and the origin),
// the projections of the table of cases against their formulae evaluated to 40 digits by
// reference_values.py (mpmath).

#include "projection_cases.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

TEST(ReferenceValues, ProjectionsNextToTheirSpecialLines) {
    const char *source = std::getenv("KESTRUM_SOURCE_DIR");
    // Stops before the null pointer would reach the std::string constructor below, which must not
    // receive one.
    ASSERT_NE(source, nullptr);
    const std::string text = kestrum_test::checked_command_output(
        "python3 '" + std::string(source) + "/tests/kestrum/geo/projections/reference_values.py'");
    std::istringstream lines(text);
    int points = 0;
    for (std::string line; std::getline(lines, line);) {
        // A row reads name|longitude|latitude|x|y, with the angles in degrees.
        std::istringstream fields(line);
        std::string what, lon_text, lat_text, x_text, y_text;
        std::getline(fields, what, '|');
        std::getline(fields, lon_text, '|');
        std::getline(fields, lat_text, '|');
        std::getline(fields, x_text, '|');
        std::getline(fields, y_text, '|');
        const projection_cases::Case *c = nullptr;
        for (const projection_cases::Case &k : projection_cases::cases())
            if (what == k.what)
                c = &k;
        // The name must equal a table entry's exactly; an unknown one ends the whole test.
        ASSERT_NE(c, nullptr) << what;
        SCOPED_TRACE(line);
        projection_cases::BaseOps ops(*c);
        ASSERT_EQ(ops.error(), "");
        const double lon = std::stod(lon_text) * M_PI / 180, lat = std::stod(lat_text) * M_PI / 180;
        const double want_x = std::stod(x_text), want_y = std::stod(y_text);
        // NaN fails every comparison, so an output left unwritten cannot pass.
        double x = NAN, y = NAN, back_lon = NAN, back_lat = NAN;
        EXPECT_EQ(ops.forward(lon, lat, &x, &y), 0);
        EXPECT_NEAR(x, want_x, 1e-4);
        EXPECT_NEAR(y, want_y, 1e-4);
        // Starts from the reference point, not the forward result, so errors in the two directions
        // cannot cancel.
        EXPECT_EQ(ops.backward(want_x, want_y, &back_lon, &back_lat), 0);
        // Angles become a length on the ellipsoid. The remainder makes 179.9999 and -179.9999
        // degrees differ by 0.0002, and the cosine shrinks longitude differences towards the
        // poles.
        EXPECT_LT(c->ell.a * std::hypot(back_lat - lat,
                                        std::remainder(back_lon - lon, 2 * M_PI) * std::cos(lat)),
                  1e-3);
        ++points;
    }
    // Without this, empty script output would skip the loop and pass.
    EXPECT_GE(points, 30);
}

} // namespace
