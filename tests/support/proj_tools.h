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
    const std::string cmd = tool + " " + args + " " + input + " 2>&1";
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

} // namespace kestrum_test
