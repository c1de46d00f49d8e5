// An algorithm's PostScript layer through the processing engine and the link manager (ksm_runalg)
// and through the display engine and the link runner (ksmde_snap): the picture of the RGB fixture
// with a red single-colour dl_psfile3 layer differs from GDAL's picture of the fixture exactly
// where stock Ghostscript paints the layer, a cell a unit, after the manager's canvas prologue
// or the window's.
#include "dlinks_support.h"

#include <gtest/gtest.h>

namespace {

using dlinks_test::Picture;
using dlinks_test::Result;
using kestrum_test::TempDir;

Picture read_ppm(const std::string &path) {
    const std::string ppm = kestrum_test::read_file(path);
    Picture p;
    int w = 0, h = 0, max = 0, n = 0;
    // The headers written here and by gdal_translate carry no comments.
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &n) == 3 &&
        ppm.size() >= static_cast<size_t>(n) + 1 + static_cast<size_t>(w) * h * 3) {
        p.width = w;
        p.height = h;
        p.rgb.assign(ppm.begin() + n + 1, ppm.begin() + n + 1 + w * h * 3);
    }
    return p;
}

const char *const kTriangle =
    "1 0 0 setrgbcolor newpath 40 40 moveto 200 40 lineto 120 200 lineto closepath fill\n";

// The RGB fixture in `dir`, GDAL's picture of it, and "link.alg": the fixture's algorithm with the
// red layer, merged with the raster when the flag is set.
void write_fixture(const TempDir &dir, bool merge) {
    const std::string data = kestrum_test::data_path("ksmde");
    kestrum_test::checked_command_output("cp " + kestrum_test::shell_quote(data + "/rgb") + " " +
                                         kestrum_test::shell_quote(data + "/rgb.kss") + " " +
                                         kestrum_test::shell_quote(data + "/rgb.hdr") + " " +
                                         kestrum_test::shell_quote(dir.path()));
    const std::string box = dir.file("box.ps");
    kestrum_test::write_file(box, kTriangle);
    std::string alg = kestrum_test::read_file(data + "/rgb.alg");
    const size_t end = alg.rfind("\tSurface End");
    ASSERT_NE(end, std::string::npos);
    alg.insert(end, "\t\tStream Begin\n\t\t\tType\t\t= DynamicLink\n\t\t\tDescription\t= \"Box\"\n"
                    "\t\t\tDataset\t\t= \"" +
                        box +
                        "\"\n\t\t\tFilterProgramName\t= \"dl_psfile3\"\n"
                        "\t\t\tLinkType\t= Monocolour\n\t\t\tRGBcolour Begin\n"
                        "\t\t\t\tRed\t= 65535\n\t\t\tRGBcolour End\n\t\tStream End\n");
    if (merge) {
        const size_t width = alg.find("\tOutputWidth");
        ASSERT_NE(width, std::string::npos);
        alg.insert(width, "\tProcessVectors\t= MergeWithRaster\n");
    }
    kestrum_test::write_file(dir.file("link.alg"), alg);
    kestrum_test::checked_command_output("gdal_translate -q -of PNM " +
                                         kestrum_test::shell_quote(dir.file("rgb")) + " " +
                                         kestrum_test::shell_quote(dir.file("gdal.ppm")));
}

// The temporary folder of the programs: the link lines carry its names in fields split at blanks,
// so its path holds none.
struct LinkTemp {
    TempDir dir{kestrum_test::blank_free_temp_base()};
    std::string env = "KSMTMP=" + dir.path();
};

// Our picture differs from GDAL's where stock gs paints the triangle (in at least that share of
// the cells), and only in red.
void judge(const Picture &ours, const Picture &gdal, const Picture &stock, double share) {
    ASSERT_EQ(ours.width, 320);
    ASSERT_EQ(gdal.width, 320);
    ASSERT_EQ(stock.width, 320);
    int painted = 0, agree = 0, other_colour = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool differs = !std::equal(ours.cell(x, y), ours.cell(x, y) + 3, gdal.cell(x, y));
            painted += stock.painted(x, y);
            agree += differs == stock.painted(x, y);
            if (differs) {
                const uint8_t *c = ours.cell(x, y);
                other_colour += !(c[0] == 255 && c[1] == 0 && c[2] == 0);
            }
        }
    EXPECT_GT(painted, 10000);
    EXPECT_GE(agree, static_cast<int>(320 * 256 * share));
    EXPECT_EQ(other_colour, 0);
}

TEST(WindowLinks, TheEngineMergesTheLayerWhereStockGhostscriptPaintsIt) {
    TempDir dir;
    write_fixture(dir, true);
    const LinkTemp temp;
    const Result r = dlinks_test::run_program(
        dir.path(), "ksm_runalg", {dir.file("link.alg"), dir.file("run.ppm")}, "", {temp.env});
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture stock = dlinks_test::stock_gs(
        dir.path(),
        "/Kestrum_HE_dict 10000 dict def Kestrum_HE_dict begin /realshowpage /showpage load def "
        "/showpage {} def /WidthI 320 def /HeightI 256 def /dpiX 72 def /dpiY 72 def\n"
        "/from72pt { 72 72 div mul } def\n0 neg\n256 256 0 add sub neg\ntranslate\ngsave\n" +
            std::string(kTriangle) + "\ngrestore\nrealshowpage\nend\n",
        320, 256);
    judge(read_ppm(dir.file("run.ppm")), read_ppm(dir.file("gdal.ppm")), stock, 1.0);
}

TEST(WindowLinks, TheWindowShowsTheLayerWhereStockGhostscriptPaintsIt) {
    TempDir dir;
    write_fixture(dir, false);
    const LinkTemp temp;
    const Result r =
        dlinks_test::run_program(dir.path(), "ksmde_snap",
                                 {dir.file("link.alg"), "320", "256", dir.file("snap.ppm"), "--log",
                                  dir.file("cb.log"), "--links"},
                                 "", {"QT_QPA_PLATFORM=offscreen", temp.env});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = kestrum_test::read_file(dir.file("cb.log"));
    const size_t start = log.find("cb 4\n"), done = log.find("cb 5\n");
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(done, std::string::npos) << log;
    EXPECT_LT(start, done);
    EXPECT_EQ(log.find("cb 7"), std::string::npos) << log;
    // The window's 96 dots per inch reach the PostScript through its prologue; it draws in
    // cells, stock Ghostscript's unit at 72 dpi.
    const Picture stock = dlinks_test::stock_gs(
        dir.path(), "/WidthI 320 def /HeightI 256 def\n" + std::string(kTriangle) + "showpage\n",
        320, 256, 72);
    judge(read_ppm(dir.file("snap.ppm")), read_ppm(dir.file("gdal.ppm")), stock, 0.995);
}

} // namespace
