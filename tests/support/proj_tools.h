#pragma once
// Runs PROJ's command-line tools (cs2cs, cct) on a set of points so that tests can compare the
// geodetic library against an independent implementation. A missing tool fails the test.

#include "test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace kestrum_test {

using Point3 = std::array<double, 3>;

// Runs `tool args file` with one "x y z" line per point written to file, and returns the first
// three numbers of every output line ("*" or anything unparsable gives NaN).
inline std::vector<Point3> run_proj_tool(const std::string &tool, const std::string &args,
                                         const std::vector<Point3> &points) {
    std::vector<Point3> out;
    const std::string probe = "command -v " + tool + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) {
        ADD_FAILURE() << tool << " is not installed (package proj-bin)";
        return out;
    }
    TempDir dir;
    const std::string input = dir.file("points.txt");
    {
        std::ostringstream text;
        text.precision(17);
        for (const Point3 &p : points)
            text << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        write_file(input, text.str());
    }
    const std::string cmd = tool + " " + args + " " + shell_quote(input) + " 2>&1";
    int rc = -1;
    const std::string text = command_output(cmd, rc);
    if (rc == -1) {
        ADD_FAILURE() << "cannot run " << cmd;
        return out;
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        Point3 p{NAN, NAN, NAN};
        for (double &v : p) {
            std::string word;
            if (!(in >> word))
                break;
            char *end = nullptr;
            v = std::strtod(word.c_str(), &end);
            if (end == word.c_str())
                v = NAN;
        }
        out.push_back(p);
    }
    EXPECT_EQ(rc, 0) << cmd;
    EXPECT_EQ(out.size(), points.size()) << cmd;
    return out;
}

// cs2cs with 12 decimals, geographic coordinates in degrees.
inline std::vector<Point3> cs2cs(const std::string &from, const std::string &to,
                                 const std::vector<Point3> &points) {
    return run_proj_tool("cs2cs", "-f %.12f " + from + " +to " + to, points);
}

// A projection's forward and backward operations, as a base projection registers them.
using ForwardOp = int (*)(void *, double, double, double *, double *);
using BackwardOp = int (*)(void *, double, double, double *, double *);

struct ProjTolerances {
    double metres = 1e-3;     // forward against PROJ
    double round_trip = 1e-9; // radians: our backward of our own forward
    double inverse = 1e-3;    // metres on the ground: PROJ's inverse against ours
};

// Runs points (longitude, latitude in degrees) through the forward operation and compares with
// PROJ's `proj` from `geo`; runs our result back through the backward operation and compares
// with the point, and with PROJ's inverse of it (the difference taken as a distance on a sphere
// of radius a). Returns the largest forward difference in metres.
inline double compare_with_proj(void *block, ForwardOp forward, BackwardOp backward,
                                const std::string &geo, const std::string &proj, double a,
                                const std::vector<Point3> &pts, ProjTolerances tol = {}) {
    constexpr double deg = 3.14159265358979323846 / 180.0;
    double largest = 0;
    const auto expected = cs2cs(geo, proj, pts);
    EXPECT_EQ(expected.size(), pts.size());
    if (expected.size() != pts.size())
        return INFINITY;
    std::vector<Point3> ours(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "at " << pts[i][0] << " " << pts[i][1]);
        double x = NAN, y = NAN, lon = NAN, lat = NAN;
        EXPECT_EQ(forward(block, pts[i][0] * deg, pts[i][1] * deg, &x, &y), 0);
        ours[i] = {x, y, 0};
        EXPECT_NEAR(x, expected[i][0], tol.metres);
        EXPECT_NEAR(y, expected[i][1], tol.metres);
        largest = std::fmax(
            largest, std::fmax(std::fabs(x - expected[i][0]), std::fabs(y - expected[i][1])));
        EXPECT_EQ(backward(block, x, y, &lon, &lat), 0);
        if (std::fabs(pts[i][1]) < 90) // a pole has every longitude
            EXPECT_NEAR(std::remainder(lon - pts[i][0] * deg, 2 * 3.14159265358979323846), 0,
                        tol.round_trip);
        EXPECT_NEAR(lat, pts[i][1] * deg, tol.round_trip);
    }
    const auto back = cs2cs(proj, geo, ours);
    EXPECT_EQ(back.size(), pts.size());
    for (size_t i = 0; i < back.size() && i < pts.size(); ++i) {
        double lon = NAN, lat = NAN;
        EXPECT_EQ(backward(block, ours[i][0], ours[i][1], &lon, &lat), 0);
        const double dn = (lat / deg - back[i][1]) * deg * a;
        const double de = std::remainder(lon / deg - back[i][0], 360.0) * deg * a * std::cos(lat);
        EXPECT_LT(std::hypot(dn, de), tol.inverse)
            << "inverse of " << ours[i][0] << " " << ours[i][1];
    }
    return largest;
}

} // namespace kestrum_test
