// The modified-stereographic conformal projections: Snyder's 50-state and Alaska systems
// against PROJ, and the plain stereographic they reduce to.

#include "geo/projections/modstero.h"
#include "geo/projections/stereo.h"
#include "proj_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using kestrum_test::Point3;

// Checks the modified stereographic, a stereographic whose plane coordinates are passed through a
// polynomial with complex coefficients. The modstero helper turns degrees and a coefficient table
// into an initialised block, which the tests then run forward and backward. Results are compared
// with PROJ for two published tables, with the plain stereographic when the polynomial is the
// identity, and with fixed status codes at the poles, the antipode and bad coefficient counts.
constexpr double deg = M_PI / 180.0;
constexpr double clarke_a = 6378206.4;
constexpr double clarke_es = 0.006768657997291094; // Clarke 1866

// One complex coefficient: a is copied to coeff_a as the real part, b to coeff_b as the imaginary
// part.
struct Pair {
    double a, b;
};

// Takes lon0 and lat1 in degrees and the squared eccentricity es, and returns the block ready for
// use. The rows are copied before init checks their number, so a table must not exceed ten rows.
ModsteroBlock modstero(double lon0, double lat1, const std::vector<Pair> &coeffs, double a,
                       double es, double fe = 0, double fn = 0) {
    // Zeroing the block leaves the coefficients beyond the table at 0.
    ModsteroBlock b{};
    b.false_east = fe;
    b.false_north = fn;
    b.centre_merid = lon0 * deg;
    b.centre_lat = lat1 * deg;
    b.num_const = static_cast<int32_t>(coeffs.size());
    for (size_t j = 0; j < coeffs.size(); ++j) {
        b.coeff_a[j] = coeffs[j].a;
        b.coeff_b[j] = coeffs[j].b;
    }
    b.radius = a;
    b.eccentricity = std::sqrt(es);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed init is
    // reported and the caller still gets the block.
    EXPECT_EQ(gdt_modstero_init(&b, nullptr), 0);
    EXPECT_DOUBLE_EQ(b.long_cut, lon0 * deg - M_PI);
    return b;
}

// Snyder's coefficients for the Clarke 1866 ellipsoid (Map Projections: A Working Manual,
// table 22).
const std::vector<Pair> alaska = {{0.9945303, 0.0},        {0.0052083, -0.0027404},
                                  {0.0072721, 0.0048181},  {-0.0151089, -0.1932526},
                                  {0.0642675, -0.1381226}, {0.3582802, -0.2884586}};
// Ten rows is the largest count that init takes; eleven is refused, as CoefficientCountIsChecked
// shows.
const std::vector<Pair> fifty_states = {{0.9827497, 0.0},         {0.0210669, 0.0053804},
                                        {-0.1031415, -0.0571664}, {-0.0323337, -0.0322847},
                                        {0.0502303, 0.1211983},   {0.0251805, 0.0895678},
                                        {-0.0012315, -0.1416121}, {0.0072202, -0.1317091},
                                        {-0.0194029, 0.0759677},  {-0.0210072, 0.0834037}};

TEST(ModsteroTest, AlaskaAndFiftyStatesMatchProj) {
    struct Case {
        const char *proj;
        double lon0, lat1;
        // A reference is enough, because both tables live at namespace scope and outlast the
        // cases.
        const std::vector<Pair> &coeffs;
        double lon_min, lon_max, lat_min, lat_max;
    };
    // After the centre and the table come the limits of the grid, kept to the region each
    // polynomial was fitted for. Alaska gives 9 by 9 points, the fifty states 21 by 19.
    const Case cases[] = {{"+proj=alsk", -152, 64, alaska, -170, -130, 52, 72},
                          {"+proj=gs50", -120, 45, fifty_states, -160, -70, 20, 70}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.proj);
        // The false origin stays at its default of zero, since the PROJ strings set none.
        ModsteroBlock b = modstero(c.lon0, c.lat1, c.coeffs, clarke_a, clarke_es);
        std::vector<Point3> pts;
        for (double lat = c.lat_min; lat <= c.lat_max; lat += 2.5)
            for (double lon = c.lon_min; lon <= c.lon_max; lon += 5)
                pts.push_back({lon, lat, 0});
        // PROJ rounds the eccentricity of Clarke 1866 for these two systems: a centimetre.
        kestrum_test::compare_with_proj(
            &b, gdt_modstero_forward, gdt_modstero_backward, "+proj=longlat +ellps=clrk66",
            std::string(c.proj) + " +ellps=clrk66", clarke_a, pts, {0.01, 1e-10, 0.01});
    }
}

// With the single coefficient 1 + 0i the polynomial returns its argument, so only the
// stereographic step is left to compare.
TEST(ModsteroTest, OneUnitCoefficientIsTheStereographic) {
    // On the sphere: the oblique stereographic of radius a (scale 1 at the centre).
    ModsteroBlock sphere = modstero(20, 50, {{1, 0}}, 6371000, 0, 300, 400);
    StereoBlock st{};
    st.false_east = 300;
    st.false_north = 400;
    st.scale_factor = 1;
    st.centre_merid = 20 * deg;
    st.origin_lat = 50 * deg;
    st.radius = 6371000;
    ASSERT_EQ(gdt_stereo_init(&st, nullptr), 0);
    for (double lat : {-10.0, 30.0, 50.0, 80.0})
        for (double lon : {-50.0, 20.0, 75.0}) {
            double x1, y1, x2, y2, lon2, lat2;
            ASSERT_EQ(gdt_modstero_forward(&sphere, lon * deg, lat * deg, &x1, &y1), 0);
            ASSERT_EQ(gdt_stereo_forward(&st, lon * deg, lat * deg, &x2, &y2), 0);
            EXPECT_NEAR(x1, x2, 1e-6);
            EXPECT_NEAR(y1, y2, 1e-6);
            // The inverse starts from this projection's own x1 and y1, so it is tested apart from
            // the stereographic block.
            ASSERT_EQ(gdt_modstero_backward(&sphere, x1, y1, &lon2, &lat2), 0);
            EXPECT_NEAR(lon2, lon * deg, 1e-12);
            EXPECT_NEAR(lat2, lat * deg, 1e-12);
        }
    // On the ellipsoid: the stereographic of the conformal sphere, whose scale at the centre
    // is that of the conformal sphere there; the backward returns the point.
    ModsteroBlock ell = modstero(-100, 40, {{1, 0}}, clarke_a, clarke_es);
    double x, y, lon, lat;
    for (double plat : {0.0, 38.5, 40.0, 75.0}) {
        ASSERT_EQ(gdt_modstero_forward(&ell, -97 * deg, plat * deg, &x, &y), 0);
        ASSERT_EQ(gdt_modstero_backward(&ell, x, y, &lon, &lat), 0);
        // 1e-12 radians is about 6 micrometres on the ground.
        EXPECT_NEAR(lon, -97 * deg, 1e-12);
        EXPECT_NEAR(lat, plat * deg, 1e-12);
    }
}

TEST(ModsteroTest, CentrePolesAndAntipode) {
    ModsteroBlock b = modstero(-152, 64, alaska, clarke_a, clarke_es, 1000, 2000);
    double x, y, lon, lat;
    ASSERT_EQ(gdt_modstero_forward(&b, -152 * deg, 64 * deg, &x, &y), 0);
    EXPECT_NEAR(x, 1000, 1e-9);
    EXPECT_NEAR(y, 2000, 1e-9);
    ASSERT_EQ(gdt_modstero_backward(&b, 1000, 2000, &lon, &lat), 0);
    // Exact equality is meant: at the false origin the inverse has to return the stored centre
    // itself, with no rounding from the series.
    EXPECT_EQ(lon, -152 * deg);
    EXPECT_EQ(lat, 64 * deg);
    x = y = 7;
    // Either pole is refused with -2, unlike the antipode below, which gives 2.
    EXPECT_EQ(gdt_modstero_forward(&b, 0.3, M_PI_2, &x, &y), -2);
    EXPECT_EQ(gdt_modstero_forward(&b, 0.3, -M_PI_2, &x, &y), -2);
    // The antipode of the centre goes to infinity: refused on the sphere and the ellipsoid.
    ModsteroBlock sphere = modstero(10, 30, {{1, 0}, {0.1, 0.05}}, 6371000, 0);
    // The antipode of (10, 30) is half a turn away in longitude with the latitude negated: (-170,
    // -30).
    EXPECT_EQ(gdt_modstero_forward(&sphere, -170 * deg, -30 * deg, &x, &y), 2);
    ModsteroBlock ell = modstero(10, 30, {{1, 0}}, clarke_a, clarke_es);
    EXPECT_EQ(gdt_modstero_forward(&ell, -170 * deg, -30 * deg, &x, &y), 2);
    // x still holds its marker after four refused calls, so none of them wrote to it.
    EXPECT_EQ(x, 7);
}

TEST(ModsteroTest, CoefficientCountIsChecked) {
    for (int32_t n : {-1, 11, 1000000}) {
        ModsteroBlock b{};
        b.num_const = n;
        // The first coefficient and the radius are usable, which leaves the count as the reason
        // for the refusal.
        b.coeff_a[0] = 1;
        b.radius = 6371000;
        EXPECT_EQ(gdt_modstero_init(&b, nullptr), -2) << n;
    }
    // A count of zero is accepted by init. The polynomial is then an empty sum, so the forward
    // sends the point to the false origin, here (0, 0).
    ModsteroBlock none{};
    none.radius = 6371000;
    EXPECT_EQ(gdt_modstero_init(&none, nullptr), 0);
    double x, y, lon = 7, lat = 7;
    ASSERT_EQ(gdt_modstero_forward(&none, 0.1, 0.2, &x, &y), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // Nothing to invert.
    EXPECT_EQ(gdt_modstero_backward(&none, 100, 100, &lon, &lat), -2);
    // The refused inverse leaves the longitude at its marker value.
    EXPECT_EQ(lon, 7);
}

} // namespace
