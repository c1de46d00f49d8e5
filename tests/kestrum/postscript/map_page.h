#pragma once
// A map page for the map-composition tests: a 10 km square in UTM zone 55 south (WGS84) drawn
// on a canvas of 1000 x 1000 device units at 100 dots per inch, so that a device unit is 10 m
// and the page's bottom-left corner is device (0, 0).

#include "kestrum/postscript/link_initdata.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "proj_tools.h"
#include "ps_capture.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace ps_test {

constexpr double kLeft = 500000, kTop = 6010000, kRight = 510000, kBottom = 6000000;

inline CoordSpace utm_space(int type = CoordSys_EN) {
    return CoordSpace{const_cast<char *>("WGS84"),
                      const_cast<char *>("SUTM55"),
                      type,
                      const_cast<char *>("METERS"),
                      0.0,
                      1.0};
}

class MapPage {
  public:
    explicit MapPage(CoordSpace space = utm_space()) {
        alg.coordspace = space;
        alg.TopLeftCorner = {kLeft, kTop, 0};
        alg.BottomRightCorner = {kRight, kBottom, 0};
        alg.pagesize.PageExtents.TopLeftCorner = alg.TopLeftCorner;
        alg.pagesize.PageExtents.BottomRightCorner = alg.BottomRightCorner;
        alg.pagesize.Scale = 25000;
        link.coordspace = space;
        link.TopLeftCorner = alg.TopLeftCorner;
        link.BottomRightCorner = alg.BottomRightCorner;
        link.WidthI = 1000;
        link.HeightI = 1000;
        link.DotsPerInchAcross = link.DotsPerInchDown = 100;
        df_vector_dshdr(&header, "page");
        ef_coordspace_contents(&header->coordspace);
        cp_coordspace_noalloc(&header->coordspace, &space);
        header->vectorinfo.extents.TopLeftCorner = alg.TopLeftCorner;
        header->vectorinfo.extents.BottomRightCorner = alg.BottomRightCorner;
        link.dshdr = header;
        psinfo &ps = out.ps;
        ps.link = &link;
        ps.algorithm = &alg;
        ps.dpi_x = 100;
        ps.is_en = space.coordinate_type == CoordSys_EN;
        ps.origin_x = kLeft;
        ps.origin_y = kBottom;
        ps.scale_x = 1000 / (kRight - kLeft);
        ps.scale_y = 1000 / (kTop - kBottom);
        ps.map_scale = 25000;
    }
    ~MapPage() { ef_dshdr(header); }
    MapPage(const MapPage &) = delete;
    MapPage &operator=(const MapPage &) = delete;

    Algorithm alg{};
    LinkInitData link{};
    DatasetHeader *header = nullptr;
    Capture out;
};

// The numbers of a PostScript array text "[ ... ]" following `name`, up to its closing "] def".
inline std::string definition(const std::string &text, const std::string &name) {
    const size_t at = text.find("/" + name + " ");
    if (at == std::string::npos)
        return "";
    const size_t end = text.find("def", at + name.size() + 2);
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 3 - at);
}

// The tick points of the first KSM_GRID_TICKPOINTS_INFO in the text, array by array ("][" starts
// the next), each entry its four numbers.
inline std::vector<std::vector<std::string>> tick_arrays(const std::string &text) {
    std::vector<std::vector<std::string>> arrays(1);
    const std::string body = ps_test::definition(text, "KSM_GRID_TICKPOINTS_INFO");
    std::regex entry(R"(\[(-?\d+ -?\d+ -?\d+ -?\d+)\s*\]|\]\[)");
    for (std::sregex_iterator i(body.begin(), body.end(), entry), e; i != e; ++i) {
        if ((*i)[0] == "][")
            arrays.emplace_back();
        else
            arrays.back().push_back((*i)[1]);
    }
    return arrays;
}

// More than twenty page positions (metres in UTM zone 55 south, WGS84), each of which PROJ takes
// to longitude and latitude within a device unit (10 m) of a whole minute of arc.
inline void expect_on_whole_minutes(const std::vector<kestrum_test::Point3> &en) {
    ASSERT_GT(en.size(), 20u);
    const std::string utm = "+proj=utm +zone=55 +south +datum=WGS84";
    const std::string geo = "+proj=longlat +datum=WGS84";
    const auto degrees = kestrum_test::cs2cs(utm, geo, en);
    ASSERT_EQ(degrees.size(), en.size());
    std::vector<kestrum_test::Point3> whole;
    for (const auto &p : degrees)
        whole.push_back({std::round(p[0] * 60) / 60, std::round(p[1] * 60) / 60, 0});
    const auto back = kestrum_test::cs2cs(geo, utm, whole);
    ASSERT_EQ(back.size(), en.size());
    for (size_t i = 0; i < en.size(); ++i) {
        EXPECT_LE(std::fabs(back[i][0] - en[i][0]), 10.0) << i;
        EXPECT_LE(std::fabs(back[i][1] - en[i][1]), 10.0) << i;
    }
}

} // namespace ps_test
