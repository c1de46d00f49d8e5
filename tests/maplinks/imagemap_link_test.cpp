// The image-map links: images made by netpbm and a dataset placed in a map item through
// ksmps_map_eps, rendered by stock Ghostscript after the item's prologue with the installed
// macro file; their refusals, a parameter string that is no command, and no temporary file left.
#include "../dlinks/dlinks_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <functional>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

constexpr int kW = 40, kH = 30, kScale = 3;

// The test image: a colour pattern, or black and white for the bitmap.
void pixel(int x, int y, bool bitmap, uint8_t *rgb) {
    if (bitmap) {
        const uint8_t v = ((x / 5 + y / 5) % 2) != 0 ? 0 : 255;
        rgb[0] = rgb[1] = rgb[2] = v;
        return;
    }
    rgb[0] = static_cast<uint8_t>((x / 8) * 60);
    rgb[1] = static_cast<uint8_t>((y / 6) * 60);
    rgb[2] = static_cast<uint8_t>(((x / 10 + y / 10) % 2) != 0 ? 200 : 30);
}

std::string ppm(bool bitmap) {
    std::string s = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t p[3];
            pixel(x, y, bitmap, p);
            s.append(reinterpret_cast<const char *>(p), 3);
        }
    return s;
}

std::vector<std::string> args(const std::string &parameters) {
    return {"POSTSCRIPT",
            "RAW",
            "RAW",
            "RAW",
            "METERS",
            "0",
            "0",
            "0",
            "100",
            "100",
            std::to_string(kW * kScale),
            std::to_string(kH * kScale),
            "72",
            "72",
            parameters};
}

std::string item() {
    const std::string w = std::to_string(kW * kScale), h = std::to_string(kH * kScale);
    return kestrum_test::read_file(dlinks_test::installation() + "/config/ksvecmacro.ksm") +
           "/KSM_BBOX_BLX 0 def /KSM_BBOX_BLY 0 def /KSM_BBOX_TRX " + w + " def /KSM_BBOX_TRY " +
           h + " def\n/WidthI " + w + " def /HeightI " + h +
           " def\n/KSM_LINEPATH { newpath 0 0 moveto " + w + " 0 lineto " + w + " " + h +
           " lineto 0 " + h +
           " lineto closepath } def\n/Clip false def\n/MaintainAspectRatio false def\n"
           "/BorderWidth 0 def /BorderColor { 0 0 0 } def\n";
}

// The files in the links' private temporary directory (KSMTMP of the run).
std::vector<std::string> temporaries(const TempDir &dir) {
    std::vector<std::string> found;
    std::function<void(const std::string &)> walk = [&](const std::string &d) {
        for (const std::string &e : kestrum_test::directory_entries(d)) {
            const std::string p = d + "/" + e;
            DIR *sub = opendir(p.c_str());
            if (sub != nullptr) {
                closedir(sub);
                walk(p);
            } else {
                found.push_back(p);
            }
        }
    };
    walk(dir.file("tmp"));
    return found;
}

bool close_to(const uint8_t *a, const uint8_t *b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 2)
            return false;
    return true;
}

// The share of the item's cells that show the image cell under them; every other cell shows one
// of that cell's neighbours (false otherwise).
bool compare(const dlinks_test::Picture &p, bool bitmap, double *equal) {
    int same = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int ix = x / kScale, iy = y / kScale;
            uint8_t want[3];
            pixel(ix, iy, bitmap, want);
            if (close_to(p.cell(x, y), want)) {
                ++same;
                continue;
            }
            bool neighbour = false;
            for (int dy = -1; dy <= 1 && !neighbour; ++dy)
                for (int dx = -1; dx <= 1 && !neighbour; ++dx) {
                    pixel(std::clamp(ix + dx, 0, kW - 1), std::clamp(iy + dy, 0, kH - 1), bitmap,
                          want);
                    neighbour = close_to(p.cell(x, y), want);
                }
            if (!neighbour)
                return false;
        }
    *equal = static_cast<double>(same) / (p.width * p.height);
    return true;
}

// A raster dataset of the test image's three bands.
void write_dataset(const TempDir &dir) {
    std::string bytes;
    for (int y = 0; y < kH; ++y)
        for (int b = 0; b < 3; ++b)
            for (int x = 0; x < kW; ++x) {
                uint8_t p[3];
                pixel(x, y, false, p);
                bytes += static_cast<char>(p[b]);
            }
    kestrum_test::write_file(dir.file("image"), bytes);
    kestrum_test::write_file(
        dir.file("image.kss"),
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
        "\t\tNrOfLines\t= 30\n\t\tNrOfCellsPerLine\t= 40\n\t\tNrOfBands\t= 3\n"
        "\tRasterInfo End\nDatasetHeader End\n");
}

TEST(ImageMapLinks, ImagesAndDatasetsRenderAsTheImageInTheItem) {
    TempDir dir;
    kestrum_test::write_file(dir.file("image.ppm"), ppm(false));
    kestrum_test::write_file(dir.file("bitmap.pbm"), ppm(true));
    write_dataset(dir);
    const std::string q = kestrum_test::shell_quote(dir.path());
    int rc = -1;
    kestrum_test::command_output(
        "cd " + q +
            " && pnmquant 256 image.ppm 2>/dev/null | ppmtogif > image.gif 2>/dev/null && "
            "ppmtopcx image.ppm > image.pcx 2>/dev/null && pnmtotiff image.ppm > image.tif "
            "2>/dev/null && ppmtopgm bitmap.pbm 2>/dev/null | pgmtopbm -threshold 2>/dev/null | "
            "pbmtoxbm > bitmap.xbm 2>/dev/null",
        rc);
    ASSERT_EQ(rc, 0);
    struct Case {
        const char *link, *file;
        bool bitmap;
    } cases[] = {{"dl_gif", "image.gif", false},
                 {"dl_xbm", "bitmap.xbm", true},
                 {"dl_pcx", "image.pcx", false},
                 {"dl_tiff", "image.tif", false},
                 {"dl_mapeps", "image.kss", false}};
    for (const Case &c : cases) {
        const Result r = dlinks_test::run_program(dir.path(), c.link, args(dir.file(c.file)), "");
        ASSERT_EQ(r.status, 0) << c.link << ": " << r.err;
        const dlinks_test::Picture p = dlinks_test::stock_gs(
            dir.path(), item() + r.out + "showpage\n", kW * kScale, kH * kScale);
        ASSERT_EQ(p.status, 0) << c.link;
        ASSERT_EQ(p.width, kW * kScale) << c.link;
        double equal = 0;
        EXPECT_TRUE(compare(p, c.bitmap, &equal)) << c.link;
        EXPECT_GE(equal, 0.9) << c.link;
        EXPECT_EQ(temporaries(dir), std::vector<std::string>{}) << c.link;
    }
}

TEST(ImageMapLinks, RefusalsEndWithOneAndNothingOnStandardOutput) {
    TempDir dir;
    const std::string missing = dir.file("none.gif");
    struct Case {
        const char *link, *kind;
    } cases[] = {{"dl_gif", "GIF"},
                 {"dl_xbm", "XBM"},
                 {"dl_pcx", "PCX"},
                 {"dl_tiff", "TIF"},
                 {"dl_mapeps", "KSS"}};
    for (const Case &c : cases) {
        const Result r = dlinks_test::run_program(dir.path(), c.link, args(missing), "");
        EXPECT_EQ(r.status, 1) << c.link;
        EXPECT_EQ(r.out, "") << c.link;
        EXPECT_EQ(r.err, std::string("Could not open ") + c.kind + " file: " + missing + "\n");
    }
    const Result none = dlinks_test::run_program(dir.path(), "dl_tiff", args(""), "");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Filespec is null \n");
    // A parameter string is a file name, never a command.
    kestrum_test::write_file(dir.file("$(touch x) y"), "no image");
    const Result shell =
        dlinks_test::run_program(dir.path(), "dl_gif", args(dir.file("$(touch x) y")), "");
    EXPECT_EQ(shell.status, 1);
    EXPECT_EQ(shell.out, "");
    EXPECT_NE(access(dir.file("x").c_str(), F_OK), 0);
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

} // namespace
