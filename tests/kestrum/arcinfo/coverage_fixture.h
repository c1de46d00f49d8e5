#pragma once
// The coverage that make_coverage.py writes independently of the library, its expected values,
// and helpers of the coverage tests: running the script and GDAL's ogrinfo.
#include "test_support.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace arcinfo_test {

struct Vertex {
    double x, y;
};

// make_coverage.py's coverage "roads".
inline const int kTicIds[] = {1, 2, 3, 4};
inline const double kTicXY[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// Writes the coverage into workspace `ws` (naming "ext"/"plain", order "big"/"little", precision
// "single"/"double").
inline void make_coverage(const std::string &ws, const char *naming, const char *order,
                          const char *precision) {
    int status = 0;
    const std::string script =
        std::string(getenv("KESTRUM_SOURCE_DIR")) + "/tests/kestrum/arcinfo/make_coverage.py";
    kestrum_test::command_output("python3 '" + script + "' '" + ws + "' " + naming + " " + order +
                                     " " + precision + " 2>&1",
                                 status);
    if (status != 0)
        throw std::runtime_error("make_coverage.py failed");
}

// ogrinfo's report of a coverage or file with the lines that change between runs or machines
// (the opening line, coordinate systems) left out.
inline std::string ogrinfo(const std::string &path, const std::string &options = "-ro -al") {
    int status = 0;
    std::string out = kestrum_test::command_output(
        "ogrinfo " + options + " '" + path +
            "' 2>&1 | grep -v -e '^INFO: Open' -e '^ *[A-Z]*\\[' "
            "-e '^    ' -e '^Layer SRS WKT' -e '^Data axis' -e '^PROJCRS' -e 'using driver'",
        status);
    return out;
}

} // namespace arcinfo_test
