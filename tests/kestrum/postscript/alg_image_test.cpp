// Algorithm images of map compositions: the hexadecimal picture against GDAL's PNM of the same
// cells, the picture's set-up and end, items off the page and items without an algorithm.

#include "cpu_ceilings.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/map_compose.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/vector/vector_object.h"
#include "map_page.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ps_test::kBottom;
using ps_test::kLeft;
using ps_test::kRight;
using ps_test::kTop;
using ps_test::MapPage;

// Sized for colour, six digits a cell, then cut to the length the call returns. Four cells reserve
// 24 characters, of which a grey line keeps 8.
std::string hex_of(const std::vector<uint32_t> &cells, int grey) {
    std::string out(cells.size() * 6, '\0');
    out.resize(static_cast<size_t>(
        alg_image_hex_line(cells.data(), static_cast<int>(cells.size()), grey, out.data())));
    return out;
}

TEST(AlgImage, ColourHexIsGdalsPnmWithWhiteWrittenAsFe) {
    // A 4 x 4 RGB picture, interleaved by pixel, with white, black, pure colours and greys.
    std::string raw;
    std::vector<uint32_t> cells;
    for (int i = 0; i < 16; ++i) {
        // For i = 0 all three channels are 255, a fully white cell; later cells have 255 in single
        // channels, so the change to fe is tested for each byte and not just for white.
        const uint8_t r = static_cast<uint8_t>(i == 0 ? 255 : i * 17);
        const uint8_t g = static_cast<uint8_t>(i % 3 == 0 ? 255 : i * 5);
        const uint8_t b = static_cast<uint8_t>(255 - i * 16);
        raw += static_cast<char>(r);
        raw += static_cast<char>(g);
        raw += static_cast<char>(b);
        // The top byte is filled with a value that must not show up in the digits; red, green and
        // blue sit in the three bytes below it.
        cells.push_back(0xAB000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b);
    }
    kestrum_test::TempDir dir;
    kestrum_test::write_file(dir.file("rgb.raw"), raw);
    kestrum_test::write_file(dir.file("rgb.hdr"),
                             "ENVI\nsamples = 4\nlines = 4\nbands = 3\nheader offset = 0\n"
                             "file type = ENVI Standard\ndata type = 1\ninterleave = bip\n"
                             "byte order = 0\n");
    int rc = -1;
    kestrum_test::command_output("gdal_translate -q -of PNM " +
                                     kestrum_test::shell_quote(dir.file("rgb.raw")) + " " +
                                     kestrum_test::shell_quote(dir.file("rgb.ppm")) + " 2>&1",
                                 rc);
    ASSERT_EQ(rc, 0);
    const std::string ppm = kestrum_test::read_file(dir.file("rgb.ppm"));
    ASSERT_GE(ppm.size(), 48u);
    // The text header in front of the pixels has no fixed length, so the pixels are taken from the
    // end: 4 * 4 cells of 3 bytes are 48.
    const std::string pixels = ppm.substr(ppm.size() - 48);
    std::string expected;
    for (unsigned char c : pixels) {
        char two[3];
        snprintf(two, sizeof two, "%02x", c == 255 ? 254 : c);
        expected += two;
    }
    std::string ours;
    for (int line = 0; line < 4; ++line)
        ours += hex_of(
            std::vector<uint32_t>(cells.begin() + line * 4, cells.begin() + line * 4 + 4), 0);
    EXPECT_EQ(ours, expected);
    // Steps by two to stay on byte boundaries: the digits "0ff0" hold two valid bytes although
    // "ff" appears across them.
    for (size_t i = 0; i + 1 < ours.size(); i += 2)
        EXPECT_NE(ours.substr(i, 2), "ff") << i;
}

// Grey is (77 r + 150 g + 29 b) / 256, rounded down. Pure red gives 19635 / 256 = 76, or 4c;
// 0x807060 gives (9856 + 16800 + 2784) / 256 = 115, or 73. The weights add up to 256, so white
// stays 255 and is then written as fe.
TEST(AlgImage, GreyIsTheWeightedSumWithWhiteWrittenAsFe) {
    struct Case {
        uint32_t cell;
        const char *grey;
        const char *colour;
    } cases[] = {
        {0xFFFFFF, "fe", "fefefe"}, {0xFF0000, "4c", "fe0000"}, {0x00FF00, "95", "00fe00"},
        {0x0000FF, "1c", "0000fe"}, {0x000000, "00", "000000"}, {0x807060, "73", "807060"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(hex_of({c.cell}, 1), c.grey) << std::hex << c.cell;
        EXPECT_EQ(hex_of({c.cell}, 0), c.colour) << std::hex << c.cell;
    }
}

TEST(AlgImage, EveryLineLengthOnEveryPathIsTheDigitsOfEachCell) {
    // Lines of 0 to 70 cells (the vector paths take 8 or 16 cells at a time, the rest one by
    // one), with white, near-white and a set top byte, against digits printed one cell at a time.
    std::vector<uint32_t> cells;
    // A fixed seed gives the same cells on each run, so a failing length can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 70; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The near-white cell has 255 only in green, so in colour just one of its bytes changes.
        // Its grey is 65174 / 256 = 254, which reaches fe without the replacement.
        cells.push_back(i % 9 == 0 ? 0xFFFFFFFFu : i % 7 == 0 ? 0x00FEFFFEu : seed);
    }
    auto expected = [&](size_t n, int grey) {
        std::string text;
        char two[3];
        for (size_t i = 0; i < n; ++i) {
            const unsigned r = (cells[i] >> 16) & 255, g = (cells[i] >> 8) & 255,
                           b = cells[i] & 255;
            for (unsigned v : grey ? std::vector<unsigned>{(77 * r + 150 * g + 29 * b) >> 8}
                                   : std::vector<unsigned>{r, g, b}) {
                snprintf(two, sizeof two, "%02x", v == 255 ? 254 : v);
                text += two;
            }
        }
        return text;
    };
    kestrum_test::for_each_cpu_ceiling([&] {
        // Starts at no cells, which must give empty text, and passes through each remainder a path
        // of 8 or 16 cells can leave.
        for (size_t n = 0; n <= cells.size(); ++n)
            for (int grey : {0, 1})
                ASSERT_EQ(hex_of(std::vector<uint32_t>(cells.begin(), cells.begin() + n), grey),
                          expected(n, grey))
                    << n << " cells, grey " << grey;
    });
}

TEST(AlgImage, PictureSetUpAndEnd) {
    Algorithm alg{};
    // Width and height differ so that a swap of the two would show in the scale, the size line and
    // the matrix.
    alg.OutputWidth = 4;
    alg.OutputHeight = 3;
    for (int grey : {0, 1}) {
        MapPage page;
        ASSERT_EQ(SendPreGS(&page.out.ps, nullptr, grey, &alg), 0);
        ASSERT_EQ(SendPostGS(&page.out.ps), 0);
        // picstr holds one line of samples: 4 bytes for grey, 4 * 3 = 12 for colour. The matrix
        // has a negative height because the picture's lines come from the top down, while
        // PostScript's y axis points up. The end must undo the translate made by the set-up.
        EXPECT_EQ(page.out.text(),
                  std::string("/KSM_ALGORITHM_EPS 1 def\nKSM_BBOX_BLX KSM_BBOX_BLY translate\n") +
                      (grey ? "/picstr 4 string def\n" : "/picstr 12 string def\n") +
                      "gsave\n4 3 scale\n4 3 8\n[ 4 0 0 -3 0 3 ]\n"
                      "{ currentfile picstr readhexstring pop }\n" +
                      (grey ? "image\n" : "false 3\ncolorimage\n") +
                      "grestore\nKSM_BBOX_BLX neg KSM_BBOX_BLY neg translate\n\n%%%%Trailer\n");
    }
}

// Builds a rule with a single parameter that names the algorithm. The caller owns the rule and
// frees it with ef_legendrule.
LegendRule *image_rule(const char *algorithm) {
    LegendRule *r = nullptr;
    ea_legendrule(&r);
    r->nr_params = 1;
    // One element more than nr_params says, left zeroed behind the used one.
    r->params = static_cast<UserParameter *>(calloc_or_null(2, sizeof(UserParameter)));
    r->params[0].Name = strsave(" AlgorithmName ");
    r->params[0].Type = UserParam_Algorithm;
    r->params[0].Default = strsave(algorithm);
    return r;
}

TEST(AlgImage, ItemsOffThePageOnlySayTheyAreImages) {
    MapPage page;
    LegendRule *rule = image_rule("anything.alg");
    VectorObject *o = nullptr;
    // The box begins 100 to the right of the page's edge, so no part of it is on the page. The
    // call still succeeds and writes the one line that marks an algorithm image.
    vs_map_box(&o, CoordSys_EN, kRight + 100, kTop, kRight + 900, kBottom);
    EXPECT_EQ(gen_alg_image_ps(&page.out.ps, rule, o, kLeft, kTop, kRight, kBottom, nullptr), 0);
    EXPECT_EQ(page.out.text(), "/KSM_ALGORITHM_EPS 1 def\n");
    vf_obj(o);
    ef_legendrule(rule);
}

TEST(AlgImage, ItemsWithoutAnAlgorithmFail) {
    for (const char *name : {"", "$$ALG"}) {
        MapPage page;
        LegendRule *rule = image_rule(name);
        VectorObject *o = nullptr;
        vs_map_box(&o, CoordSys_EN, kLeft, kTop, kRight, kBottom);
        // Here the box fills the page, so the name is what decides. The failure must come before
        // any output: not even the KSM_ALGORITHM_EPS line may be written.
        EXPECT_EQ(gen_alg_image_ps(&page.out.ps, rule, o, kLeft, kTop, kRight, kBottom, nullptr),
                  12);
        EXPECT_STREQ(KSS_error_text(), "Internal error: \"Algorithm name must be specified\"\n"
                                       "Algorithm map object could not open algorithm");
        EXPECT_EQ(page.out.text(), "");
        // The object and the rule still belong to the test after a failed call, so both are freed
        // here on each pass.
        vf_obj(o);
        ef_legendrule(rule);
    }
}

} // namespace
