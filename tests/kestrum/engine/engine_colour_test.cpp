// The colour stages through a whole open: the example RGB composite (each layer a Linear stretch
// of one band) read as packed pixels and written as a PPM image, against gdal_translate's scaling
// of the same bands; the pseudocolour example against its lookup table; an HSI surface without an
// Intensity layer shows only its background.

#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using kestrum_test::TempDir;

struct Image {
    int width = 0, height = 0;
    std::string rgb; // three bytes a pixel
};

// A Linear transform written without its points is the straight line (0, 0) to (1, 1).
std::string with_points(std::string alg) {
    if (alg.find("LinearDef") == std::string::npos)
        alg = std::regex_replace(alg, std::regex(R"((Type\s*=\s*Linear\n))"),
                                 "$1\t\t\t\tLinearDef Begin\n\t\t\t\t\tNumberOfPoints\t= 2\n"
                                 "\t\t\t\t\tPoints\t= {0 0 1 1}\n\t\t\t\tLinearDef End\n");
    return alg;
}

// The examples of the installation, copied into a scratch directory.
struct Examples {
    TempDir dir;
    Examples() {
        PE_initialise("engine_colour_test");
        const std::string from = std::string(std::getenv("KESTRUM")) + "/examples";
        for (const auto &e : std::filesystem::directory_iterator(from))
            std::filesystem::copy(e.path(), dir.file(e.path().filename().string()));
    }
    std::string text(const std::string &name) const {
        return kestrum_test::read_file(dir.file(name));
    }
    // The example with its transforms complete, as a new algorithm file.
    std::string complete(const std::string &name) const {
        kestrum_test::write_file(dir.file("full_" + name), with_points(text(name)));
        return dir.file("full_" + name);
    }
};

// The algorithm read as packed pixels at the size of its scene (160 x 120), as a PPM file.
Image run(const std::string &alg_path, const std::string &ppm, int32_t luts = 0) {
    Image image;
    Algorithm *a = nullptr;
    if (eg_algorithm(&a, alg_path.c_str()) != 0) {
        ADD_FAILURE() << "cannot read " << alg_path;
        return image;
    }
    a->OutputWidth = a->CanvasWidth = 160;
    a->OutputHeight = a->CanvasHeight = 120;
    a->DotsPerInchAcross = a->DotsPerInchDown = 96;
    a->Colour24Flag = 1;      // packed pixels, not palette indices
    a->DoOptimisation = luts; // transforms of 8-bit values as look-up tables
    char *error = nullptr;
    VDataset *vds = vds_open_alg_rgbh(a, &error);
    if (vds == nullptr) {
        ADD_FAILURE() << (error ? error : "");
        safe_free(error);
        ef_algorithm(a);
        return image;
    }
    image.width = 160;
    image.height = 120;
    std::vector<uint32_t> line(160);
    void *buffers[] = {line.data()};
    for (int l = 0; l < 120; ++l) {
        EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), 0) << l;
        for (uint32_t p : line)
            image.rgb += {char(p >> 16), char(p >> 8), char(p)};
    }
    EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), -1);
    vds_close(&vds);
    ef_algorithm(a);
    std::ofstream(ppm, std::ios::binary) << "P6\n160 120\n255\n" << image.rgb;
    return image;
}

Image read_ppm(const std::string &path) {
    const std::string data = kestrum_test::read_file(path);
    std::smatch m;
    Image image;
    if (std::regex_search(data, m, std::regex(R"(^P6\s+(\d+)\s+(\d+)\s+255\s)"))) {
        image.width = std::stoi(m[1]);
        image.height = std::stoi(m[2]);
        image.rgb = data.substr(static_cast<size_t>(m.length(0)));
    }
    return image;
}

std::set<std::tuple<int, int, int>> colours_of(const Image &image) {
    std::set<std::tuple<int, int, int>> out;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        out.insert({uint8_t(image.rgb[i]), uint8_t(image.rgb[i + 1]), uint8_t(image.rgb[i + 2])});
    return out;
}

TEST(EngineColour, RgbStretchAgreesWithGdalTranslate) {
    Examples ex;
    const Image ours = run(ex.complete("rgb_composite.alg"), ex.dir.file("ours.ppm"));
    ASSERT_EQ(ours.rgb.size(), 160u * 120 * 3);
    // The layers' dataset (its data file beside its header, as GDAL reads it) and their bands and
    // ranges.
    const std::string alg = ex.text("rgb_composite.alg");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(alg, m, std::regex(R"(Dataset\s*=\s*"([^"]+)\.kss")")));
    const std::string data = m[1].str();
    const std::string header = ex.text(data + ".kss");
    ASSERT_TRUE(std::regex_search(header, m, std::regex(R"(NrOfBands\s*=\s*(\d+))")));
    std::ofstream(ex.dir.file(data + ".hdr"))
        << "ENVI\nsamples = 160\nlines = 120\nbands = " << m[1].str()
        << "\nheader offset = 0\ndata type = 1\ninterleave = bil\nbyte order = 0\n";
    const std::regex layer(R"(BandNumber\s*=\s*(\d+)[\s\S]*?MinimumInputValue\s*=\s*([\d.]+)\s*)"
                           R"(MaximumInputValue\s*=\s*([\d.]+))");
    std::string command = "gdal_translate -q -ot Byte -of PNM";
    int n = 0;
    for (auto it = std::sregex_iterator(alg.begin(), alg.end(), layer);
         it != std::sregex_iterator(); ++it) {
        ++n;
        command += " -b " + (*it)[1].str() + " -scale_" + std::to_string(n) + " " + (*it)[2].str() +
                   " " + (*it)[3].str() + " 0 255";
    }
    ASSERT_EQ(n, 3);
    command += " " + kestrum_test::shell_quote(ex.dir.file(data)) + " " +
               kestrum_test::shell_quote(ex.dir.file("gdal.ppm"));
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Image theirs = read_ppm(ex.dir.file("gdal.ppm"));
    for (int32_t luts : {0, 1}) {
        const Image mine = run(ex.complete("rgb_composite.alg"), ex.dir.file("ours.ppm"), luts);
        ASSERT_EQ(theirs.rgb.size(), mine.rgb.size());
        int worst = 0;
        for (size_t i = 0; i < mine.rgb.size(); ++i)
            worst =
                std::max(worst, std::abs(int(uint8_t(mine.rgb[i])) - int(uint8_t(theirs.rgb[i]))));
        EXPECT_LE(worst, 1) << "look-up tables " << luts;
    }
    EXPECT_GT(colours_of(ours).size(), 100u); // a real image, not a flat one
}

TEST(EngineColour, PseudocolourShowsTheColoursOfItsTable) {
    Examples ex;
    const Image ours = run(ex.complete("terrain_pseudo.alg"), ex.dir.file("pseudo.ppm"));
    const std::smatch name = [&] {
        std::smatch m;
        static const std::string text = ex.text("terrain_pseudo.alg");
        std::regex_search(text, m, std::regex(R"(LookupTable\s*=\s*"([^"]+)\")"));
        return m;
    }();
    ASSERT_FALSE(name.empty());
    LookUpTable *lut = nullptr;
    ASSERT_EQ(eg_lut_standard(&lut, name[1].str().c_str()), 0);
    std::set<std::tuple<int, int, int>> table;
    for (int i = 0; i < lut->NrEntries; ++i)
        table.insert(
            {lut->entries[i].red >> 8, lut->entries[i].green >> 8, lut->entries[i].blue >> 8});
    ef_lut(lut);
    auto colours = colours_of(ours);
    colours.erase({0, 0, 0}); // the background of null cells
    for (const auto &c : colours)
        EXPECT_TRUE(table.count(c))
            << std::get<0>(c) << "," << std::get<1>(c) << "," << std::get<2>(c);
    EXPECT_GT(colours.size(), 20u);
}

TEST(EngineColour, HsiWithoutIntensityIsBackgroundOnly) {
    Examples ex;
    std::string alg = with_points(ex.text("rgb_composite.alg"));
    for (auto [from, to] : {std::pair{"= RGB", "= HSI"},
                            {"= Red", "= Hue"},
                            {"= Green", "= Saturation"},
                            {"= Blue", "= Saturation"}})
        alg = std::regex_replace(alg, std::regex(from), to);
    std::ofstream(ex.dir.file("hsi.alg")) << alg;
    const Image ours = run(ex.dir.file("hsi.alg"), ex.dir.file("hsi.ppm"));
    ASSERT_EQ(ours.rgb.size(), 160u * 120 * 3);
    EXPECT_EQ(colours_of(ours).size(), 1u);
}

} // namespace
