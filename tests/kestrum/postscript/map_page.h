#pragma once
// A map page for the map-composition tests: a 10 km square in UTM zone 55 south (WGS84) drawn
// on a canvas of 1000 x 1000 device units at 100 dots per inch, so that a device unit is 10 m
// and the page's bottom-left corner is device (0, 0).

#include "kestrum/postscript/link_initdata.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "proj_tools.h"
#include "ps_capture.h"
#include "test_support.h"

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

// The image dataset: 4 x 4 cells of 10 m from (503000, 6005000) on the page, three byte bands
// with white, black, pure colours and greys, and an ENVI twin over the same bytes for GDAL.
constexpr double kImageLeft = 503000, kImageTop = 6005000;

inline void write_image_dataset(const std::string &path) {
    std::string bytes;
    for (int line = 0; line < 4; ++line)
        for (int band = 0; band < 3; ++band)
            for (int cell = 0; cell < 4; ++cell) {
                const int i = line * 4 + cell;
                const int v[3] = {i == 0 ? 255 : i * 17, i % 3 == 0 ? 255 : i * 5, 255 - i * 16};
                bytes += static_cast<char>(v[band]);
            }
    kestrum_test::write_file(path, bytes);
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"SUTM55\"\n\t\tCoordinateType\t= EN\n"
        "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
        "\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n"
        "\t\tCellInfo End\n\t\tNrOfLines\t= 4\n\t\tNrOfCellsPerLine\t= 4\n"
        "\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 503000\n\t\t\tNorthings\t= 6005000\n"
        "\t\tRegistrationCoord End\n\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n");
    kestrum_test::write_file(path + ".hdr",
                             "ENVI\nsamples = 4\nlines = 4\nbands = 3\nheader offset = 0\n"
                             "file type = ENVI Standard\ndata type = 1\ninterleave = bil\n"
                             "byte order = 0\n");
}

// An RGB algorithm over the dataset's area: bands 1, 2 and 3 as red, green and blue.
inline void write_image_algorithm(const std::string &path, const std::string &dataset) {
    std::string s = "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"image\"\n"
                    "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n"
                    "\t\tProjection\t= \"SUTM55\"\n\t\tCoordinateType\t= EN\n"
                    "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tEastings\t= 503000\n"
                    "\t\tNorthings\t= 6005000\n\tTopLeftCorner End\n"
                    "\tBottomRightCorner Begin\n\t\tEastings\t= 503040\n"
                    "\t\tNorthings\t= 6004960\n\tBottomRightCorner End\n"
                    "\tSuperSampling\t= NearestNeighbour\n\tOutputWidth\t= 4\n"
                    "\tSurface Begin\n\t\tName\t= \"image\"\n\t\tColorMode\t= RGB\n";
    const char *types[] = {"Red", "Green", "Blue"};
    for (int band = 1; band <= 3; ++band)
        s += std::string("\t\tStream Begin\n\t\t\tType\t= ") + types[band - 1] +
             "\n\t\t\tDataset\t= \"" + dataset +
             "\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
             "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
             "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= " +
             std::to_string(band) + "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
    kestrum_test::write_file(path, s + "\tSurface End\nAlgorithm End\n");
}

} // namespace ps_test
