// The bytes of the PostScript, image-file, separation, film recorder and printer filters for small
// streams whose every byte the file formats fix.
#include "filter_run.h"
#include "hc/film_recorder.h"
#include "hc/private_dir.h"
#include "hc_block512.h"
#include "hc_bmp.h"
#include "hc_bsqtemp.h"
#include "hc_bwps.h"
#include "hc_cat.h"
#include "hc_cmyksep.h"
#include "hc_cmyksep2.h"
#include "hc_colorps.h"
#include "hc_control.h"
#include "hc_ct2t.h"
#include "hc_dyesub.h"
#include "hc_eps.h"
#include "hc_eps3.h"
#include "hc_epssep.h"
#include "hc_filmrec.h"
#include "hc_filmrec2.h"
#include "hc_filmrec_bw.h"
#include "hc_mediaprint.h"
#include "hc_print3.h"
#include "hc_print4.h"
#include "hc_rgbsep.h"
#include "hc_rotate.h"
#include "hc_tiff.h"
#include "hc_todataset.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "spool_folders.h"
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace hc_test;
namespace hc = kestrum::hc;
namespace fs = std::filesystem;

namespace {

// The spool folders the filters make for the user go when the program ends (when empty).
[[maybe_unused]] const bool spool_folders_removed = [] {
    kestrum_test::remove_spool_folders_at_exit();
    return true;
}();

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The hex data of a PostScript document: the digits between "image\n" and the trailer.
std::string hex_data(const std::string &doc) {
    const size_t start = doc.find("image\n") + 6;
    const size_t end = doc.find("\ngrestore");
    std::string digits;
    for (size_t i = start; i < end; ++i)
        if (isxdigit(static_cast<unsigned char>(doc[i])))
            digits += doc[i];
    return digits;
}

// While it lives, the private temporary directory lies under a fresh directory of this test's
// own: other test programs running at the same time make and remove their filters' temporary
// files in the shared one.
class OwnTempArea {
  public:
    OwnTempArea() {
        for (const char *name : kNames) {
            const char *v = getenv(name);
            saved_.emplace_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("KSMTMP", dir_.path().c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
    }
    ~OwnTempArea() {
        for (size_t i = 0; i < std::size(kNames); ++i)
            if (saved_[i])
                setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
    }
    OwnTempArea(const OwnTempArea &) = delete;
    OwnTempArea &operator=(const OwnTempArea &) = delete;

  private:
    static constexpr const char *kNames[] = {"KSMTMP", "XDG_RUNTIME_DIR"};
    kestrum_test::TempDir dir_;
    std::vector<std::optional<std::string>> saved_;
};

std::vector<std::string> private_temp_files(const char *prefix) {
    char *dir = KSM_get_private_temp_dir();
    std::vector<std::string> names;
    if (dir)
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0)
                names.push_back(e.path().string());
    safe_free(dir);
    return names;
}

} // namespace

TEST(PostScriptFilters, PlacementAndDataBytes) {
    // A4 on 500 x 500: w = h = 360.5 points at (125.75, 200.75).
    FilterRun r = run_filter(hc::hc_colorps_main, "hc_colorps", {"-s", "A4"},
                             stream(500, 500, picture(500, 500)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "%%BoundingBox: 125 200 486 561\n")) << r.out.substr(0, 300);
    EXPECT_TRUE(contains(r.out, "125.75 200.75 translate\n360.5 360.5 scale\n"));

    // CMYK: (255, 128, 0) is 00 7F FF 00; the data is padded to the 256-byte string.
    r = run_filter(hc::hc_colorps_main, "hc_colorps", {"-c", "-d", "72", "1", "1"},
                   stream(1, 1, {0xFF8000}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "false 4\ncolorimage\n"));
    EXPECT_EQ(hex_data(r.out), "007fff00" + std::string(252 * 2, '0'));
    EXPECT_TRUE(contains(r.out, "\ngrestore\nshowpage\n%%Trailer\n"));
    r = run_filter(hc::hc_colorps_main, "hc_colorps", {"-n", "-g", "1", "1"},
                   stream(1, 1, {0xFF8000}));
    EXPECT_EQ(hex_data(r.out).substr(0, 2), "97"); // (77 x 255 + 150 x 128) >> 8
    EXPECT_FALSE(contains(r.out, "showpage"));

    // ppi below 1 becomes 100: 200 x 100 dots make 144 x 72 points.
    r = run_filter(hc::hc_eps_main, "hc_eps", {"0.5", "0", "0"},
                   stream(200, 100, picture(200, 100)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "Illegal PPI of 0.500000"));
    EXPECT_TRUE(contains(r.out, "%%BoundingBox: 0 0 144 72\n"));
    r = run_filter(hc::hc_eps_main, "hc_eps", {"72"}, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "hc_eps: 3 arguments are required\n"));

    // Black and white: grey 9 at (0, 0) is above 8 and white, grey 8 is black.
    r = run_filter(hc::hc_bwps_main, "hc_bwps", {"72", "0", "0"},
                   stream(1, 2, {0x090909, 0x080808}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hex_data(r.out), "80"
                               "00"); // line 1: threshold 136 at (0, 1)
    r = run_filter(hc::hc_bwps_main, "hc_bwps", {"72", "0", "0"}, stream(1, 1, {0x080808}));
    EXPECT_EQ(hex_data(r.out), "00");

    // FilterRun-length encoding: two black pixels are six equal bytes, (251, 0); the data ends with
    // 128.
    r = run_filter(hc::hc_eps3_main, "hc_eps3", {"2", "1"}, stream(2, 1, {0, 0}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "colorimage\n" + bytes({251, 0, 128}) + "\ngrestore\n"));
    std::vector<uint8_t> coded;
    const uint8_t mixed[] = {1, 2, 3, 3, 3, 4};
    hc::run_length_encode(mixed, sizeof mixed, coded);
    EXPECT_EQ(coded, (std::vector<uint8_t>{1, 1, 2, 254, 3, 0, 4}));
    std::vector<uint8_t> long_run(300, 7);
    coded.clear();
    hc::run_length_encode(long_run.data(), long_run.size(), coded);
    EXPECT_EQ(coded, (std::vector<uint8_t>{129, 7, 129, 7, 213, 7}));

    // No page size and no maximum dots: the usage.
    r = run_filter(hc::hc_eps3_main, "hc_eps3", {"-n"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "Usage: hc_eps3 [-n]"));
}

// Pure red with the default removal: cyan 0, magenta 255, yellow 133, black 0, each plate
// holding the complement; a plate that cannot be created removes those made before it.
TEST(PostScriptFilters, SeparationPlates) {
    kestrum_test::TempDir dir;
    FilterRun r = run_filter(hc::hc_epssep_main, "hc_epssep", {"-o", dir.path() + "/", "-s", "85"},
                             stream(1, 1, {0xFF0000}));
    ASSERT_EQ(r.status, 0) << r.err;
    const char *plates[] = {"cyan.ps", "magenta.ps", "yellow.ps", "black.ps"};
    const char *expected[] = {"ff", "00", "7a", "ff"};
    const char *angles[] = {"linescreen 15 ", "linescreen 75 ", "linescreen 0 ", "linescreen 45 "};
    for (int i = 0; i < 4; ++i) {
        const std::string doc = slurp(dir.file(plates[i]));
        EXPECT_EQ(hex_data(doc).substr(0, 2), expected[i]) << plates[i];
        EXPECT_TRUE(contains(doc, angles[i])) << plates[i];
        EXPECT_TRUE(contains(doc, "%%BoundingBox: 0 0 0 0\n")); // one dot at 300 dpi
    }
    r = run_filter(hc::hc_epssep_main, "hc_epssep", {"-n", "-o", dir.path(), "-d", "72"},
                   stream(1, 1, {0xFF0000}));
    EXPECT_EQ(hex_data(slurp(dir.file("yellow.ps"))).substr(0, 2), "85");
    EXPECT_TRUE(contains(slurp(dir.file("yellow.ps")), "%%BoundingBox: 0 0 1 1\n"));

    fs::remove_all(dir.path() + "/sub");
    fs::create_directory(dir.path() + "/sub");
    fs::create_directory(dir.path() + "/sub/yellow.ps"); // cannot be opened as a file
    r = run_filter(hc::hc_epssep_main, "hc_epssep", {"-o", dir.path() + "/sub"},
                   stream(1, 1, {0xFF0000}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "hc_epssep: Unable to create output file " + dir.path() +
                                    "/sub/yellow.ps\n"));
    EXPECT_FALSE(fs::exists(dir.path() + "/sub/cyan.ps"));
    EXPECT_FALSE(fs::exists(dir.path() + "/sub/magenta.ps"));

    r = run_filter(hc::hc_epssep_main, "hc_epssep", {"-q"}, "");
    EXPECT_EQ(r.status, 10);
    EXPECT_TRUE(contains(r.err, "Usage:\nhc_epssep [-o output_directory]"));
}

TEST(ImageFileFilters, BitmapLayout) {
    kestrum_test::TempDir dir;
    // 3 x 2: rows of 12 bytes, a file of 80, the top line last.
    FilterRun r =
        run_filter(hc::hc_bmp_main, "hc_bmp", {dir.file("p.bmp")},
                   stream(3, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string f = slurp(dir.file("p.bmp"));
    ASSERT_EQ(f.size(), 80u);
    EXPECT_EQ(f.substr(0, 6), "BM" + bytes({80, 0, 0, 0}));
    EXPECT_EQ(f.substr(10, 4), bytes({56, 0, 0, 0}));
    EXPECT_EQ(f.substr(54, 2), bytes({0, 0}));
    EXPECT_EQ(f.substr(56, 12), bytes({12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0}));
    EXPECT_EQ(f.substr(68, 12), bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}));
    EXPECT_TRUE(contains(r.out, "COMPLETE: 0\r") && contains(r.out, "COMPLETE: 50\r"));

    // A file beyond the 32-bit size field is refused before anything is written.
    r = run_filter(hc::hc_bmp_main, "hc_bmp", {dir.file("big.bmp")}, stream(800000, 1790, {}));
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(fs::exists(dir.file("big.bmp")));
    r = run_filter(hc::hc_bmp_main, "hc_bmp", {}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Usage: hc_bmp [filename]\n");
}

TEST(ImageFileFilters, TargaHeaderAndRows) {
    FilterRun r =
        run_filter(hc::hc_print4_main, "hc_print4", {}, stream(2, 1, {0x112233, 0x445566}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bytes({0, 0, 2, 0, 0,  0,    0,    0,    0,    0,    0,    0,
                            2, 0, 1, 0, 24, 0x20, 0x33, 0x22, 0x11, 0x66, 0x55, 0x44}));
}

// The metafile of 3 x 3 dots: 4 x 4 cells, 48 cell bytes behind a length word of 68.
TEST(ImageFileFilters, MetafileElements) {
    FilterRun r = run_filter(hc::hc_print3_main, "hc_print3", {},
                             stream(3, 3, std::vector<uint32_t>(9, 0x102030)));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string head =
        bytes({0x00, 0x38, 23}) + "KSM HardCopy CGM Binary" +
        bytes({0x10, 0x22, 0,    1,    0x11, 0x6A, 0,    2,    0xFF, 0xFF, 0,
               0,    0xFF, 0xFF, 0,    1,    0x10, 0xE2, 0,    8,    0x11, 0x9F,
               0,    6,    0x30, 0x3F, 0,    2,    0,    0x10, 0x00, 0x6F, 0x0E}) +
        "RGB Cell Array" +
        bytes({0,    0x20, 0x26, 0,    1,    0x3D, 0x82, 0x0C, 0x4A, 0x20, 0x82, 0,    0,    0x20,
               0xC8, 0,    0,    0,    0,    0,    4,    0,    4,    0,    0,    0x20, 0x42, 0,
               1,    0x00, 0x80, 0x41, 0x3F, 0x00, 0x44, 0,    0,    0,    4,    0,    4,    0,
               0,    0,    4,    0,    4,    0,    4,    0,    4,    0,    8,    0,    1});
    ASSERT_EQ(r.out.size(), head.size() + 48 + 4);
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    const std::string cell = bytes({0x10, 0x20, 0x30});
    const std::string row = cell + cell + cell + bytes({0, 0, 0});
    EXPECT_EQ(r.out.substr(head.size(), 48), row + row + row + std::string(12, '\0'));
    EXPECT_EQ(r.out.substr(head.size() + 48), bytes({0x00, 0xA0, 0x00, 0x40}));

    // 300 dots per inch: 25.4 / 300 millimetres as a 32-bit real, most significant byte first.
    r = run_filter(hc::hc_print3_main, "hc_print3", {"300"}, stream(2, 2, picture(2, 2)));
    const float mm = 25.4f / 300;
    uint32_t bits;
    memcpy(&bits, &mm, 4);
    EXPECT_EQ(r.out.substr(r.out.find(bytes({0x20, 0x26, 0, 1})) + 4, 4),
              bytes({static_cast<int>(bits >> 24), static_cast<int>(bits >> 16 & 0xFF),
                     static_cast<int>(bits >> 8 & 0xFF), static_cast<int>(bits & 0xFF)}));
}

// The partitions of a long cell array: 32746 cells in the first (after the 20 parameter bytes),
// then at most 32766 each, the last with the continuation bit clear.
TEST(ImageFileFilters, MetafilePartitions) {
    const int32_t h = 12000;
    FilterRun r = run_filter(hc::hc_print3_main, "hc_print3", {}, stream(2, h, picture(2, h)));
    ASSERT_EQ(r.status, 0) << r.err;
    size_t pos = r.out.find(bytes({0x41, 0x3F})) + 2;
    std::vector<int> words;
    for (bool more = true; more;) {
        const int word =
            static_cast<uint8_t>(r.out[pos]) << 8 | static_cast<uint8_t>(r.out[pos + 1]);
        words.push_back(word);
        more = word & 0x8000;
        pos += 2 + static_cast<size_t>(word & 0x7FFF);
    }
    EXPECT_EQ(words, (std::vector<int>{0xFFFE, 0xFFFE, 2 * 3 * h - 32746 - 32766}));
    EXPECT_EQ(r.out.substr(pos), bytes({0x00, 0xA0, 0x00, 0x40}));
}

TEST(ImageFileFilters, TiffRefusesUnwritableCompression) {
    kestrum_test::TempDir dir;
    FilterRun r = run_filter(hc::hc_tiff_main, "hc_tiff", {"-c", "6", dir.file("a.tif")},
                             stream(2, 2, picture(2, 2)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "\n Compression type not supported\n Using none."));
    r = run_filter(hc::hc_tiff_main, "hc_tiff", {"-?"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.err, "\n hc_tiff -v -c[1-10] -d[24/32] filename\n"));
}

TEST(SeparationFilters, PlaneBytes) {
    kestrum_test::TempDir dir;
    FilterRun r = run_filter(hc::hc_rgbsep_main, "hc_rgbsep", {"-t", dir.path()},
                             stream(2, 1, {0x102030, 0x405060}));
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> planes;
    for (const auto &e : fs::directory_iterator(dir.path()))
        planes[e.path().extension().string()] = slurp(e.path().string());
    ASSERT_EQ(planes.size(), 3u);
    EXPECT_EQ(planes[".01i"], bytes({0x10, 0x40}));
    EXPECT_EQ(planes[".02i"], bytes({0x20, 0x50}));
    EXPECT_EQ(planes[".03i"], bytes({0x30, 0x60}));
    EXPECT_TRUE(contains(r.err, "\n Finished writing RGB Separation files...\n"));

    r = run_filter(hc::hc_cmyksep2_main, "hc_cmyksep2", {dir.file("t.")}, stream(1, 1, {0xC86432}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir.file("t..cdat")) + slurp(dir.file("t..mdat")) + slurp(dir.file("t..ydat")) +
                  slurp(dir.file("t..kdat")),
              bytes({255, 155, 105, 200}));
    EXPECT_EQ(slurp(dir.file("t..cmyk")),
              "CMYK files output by Kestrum Hardcopy Engine.\nFile names start with '" +
                  dir.file("t.") + "'.\nFile size is 1 pixels wide by 1 pixels down.\n");

    // A black pixel with the defaults: no cyan, magenta or yellow ink, full black.
    r = run_filter(hc::hc_cmyksep_main, "hc_cmyksep", {"-p", dir.file("k"), "-r", "0"},
                   stream(1, 1, {0}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir.file("k.cdat")) + slurp(dir.file("k.mdat")) + slurp(dir.file("k.ydat")) +
                  slurp(dir.file("k.kdat")),
              bytes({255, 255, 255, 0}));
    EXPECT_TRUE(
        contains(slurp(dir.file("k.cmyk")), "Magenta under color removal from Cyan is 0.498039\n"));
}

// The top-left registration mark of width 120 on 1000 x 1000 crosses at (60, 60).
TEST(SeparationFilters, RegistrationMarks) {
    kestrum_test::TempDir dir;
    const std::vector<uint32_t> white(1000 * 1000, 0xFFFFFF);
    FilterRun r = run_filter(hc::hc_cmyksep_main, "hc_cmyksep", {"-p", dir.file("m")},
                             stream(1000, 1000, white));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string k = slurp(dir.file("m.kdat"));
    ASSERT_EQ(k.size(), 1000000u);
    auto marked = [&](int x, int y) { return static_cast<uint8_t>(k[y * 1000 + x]) == 0; };
    EXPECT_TRUE(marked(60, 60));
    for (int i = 0; i < 120; ++i) {
        EXPECT_TRUE(marked(i, 60) && marked(60, i)) << i;
    }
    EXPECT_FALSE(marked(120, 60));
    EXPECT_FALSE(marked(60, 120));
    EXPECT_FALSE(marked(61, 61));
    // The right-hand crosses: 3r/2 and r/2 from the side edge.
    EXPECT_TRUE(marked(1000 - 180, 60) && marked(1000 - 60, 180));
    int count = 0;
    for (char c : k)
        count += static_cast<uint8_t>(c) == 0;
    // Strokes of 120 dots (119 where they stop short of an edge), six crossings marked once.
    EXPECT_EQ(count, 716 + 720 - 6);
}

TEST(StreamWriters, PlanesThroughTemporaryFiles) {
    const OwnTempArea area;
    const auto before = private_temp_files("hebsq");
    FilterRun r = run_filter(
        hc::hc_bsqtemp_main, "hc_bsqtemp", {},
        stream(4, 2,
               {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0x131415, 0x161718}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bytes({1,  4,  7,  10, 13, 16, 19, 22, 2,  5,  8,  11,
                            14, 17, 20, 23, 3,  6,  9,  12, 15, 18, 21, 24}));
    EXPECT_EQ(private_temp_files("hebsq"), before);

    r = run_filter(hc::hc_dyesub_main, "hc_dyesub", {}, stream(100, 1, picture(100, 1)));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string head = "\033W0100\033T0\033H00750175";
    ASSERT_EQ(r.out.size(), head.size() + 3 * 101 + 3);
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    const auto px = picture(100, 1);
    EXPECT_EQ(r.out[19], 29);
    EXPECT_EQ(static_cast<uint8_t>(r.out[20]), px[0] & 0xFF); // blue first
    EXPECT_EQ(r.out[19 + 101], 0x0B);
    EXPECT_EQ(static_cast<uint8_t>(r.out[19 + 101 + 2]), px[0] >> 8 & 0xFF);
    EXPECT_EQ(r.out[19 + 202 + 1], 0x0B);
    EXPECT_EQ(static_cast<uint8_t>(r.out[19 + 202 + 3]), px[0] >> 16 & 0xFF);
    EXPECT_EQ(r.out.back(), 0x0C);
    EXPECT_EQ(private_temp_files("heshinko"), std::vector<std::string>{});

    // A minimum line width of 64 for 50 dots: 192 bytes a line, the last 42 zero.
    r = run_filter(hc::hc_control_main, "hc_control", {"64"}, stream(50, 2, picture(50, 2)));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 384u);
    EXPECT_EQ(r.out.substr(150, 42), std::string(42, '\0'));
    EXPECT_TRUE(contains(r.err, "hc_control: Generating output image of 64 width and 2 height.\n"));
    r = run_filter(hc::hc_control_main, "hc_control", {"x"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error in \".hc\" control file : arguments to hc_control FilterProgram\n");
}

// The spooling filters spool in the user's private folder on the roomiest of /tmp, /usr/tmp and
// KSMTMP: with KSMTMP naming a file (no private folder under it) they still print, and nothing is
// spooled into the working directory.
TEST(StreamWriters, NoSpoolingOutsideThePrivateDirectory) {
    kestrum_test::TempDir dir;
    kestrum_test::write_file(dir.file("not_a_directory"), "");
    kestrum_test::EnvGuard runtime("XDG_RUNTIME_DIR", nullptr);
    kestrum_test::EnvGuard ksmtmp("KSMTMP", dir.file("not_a_directory").c_str());
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    struct Spooler {
        int (*main)(int, char **, const hc::Io &);
        const char *name, *prefix;
    };
    for (const Spooler &s : {Spooler{hc::hc_bsqtemp_main, "hc_bsqtemp", "hebsq"},
                             Spooler{hc::hc_dyesub_main, "hc_dyesub", "heshinko"}}) {
        const char *name = s.name, *prefix = s.prefix;
        FilterRun r = run_filter(s.main, name, {}, stream(4, 2, picture(4, 2)));
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        EXPECT_EQ(kestrum_test::directory_entries(dir.path()),
                  std::vector<std::string>{"not_a_directory"})
            << name << " spooled into the working directory (" << prefix << ")";
    }
    ASSERT_EQ(chdir(here), 0);
}

// The candidate with the most free space, the earlier on a tie; none when no space is known.
TEST(SpoolDirectory, RoomiestCandidate) {
    using C = hc::SpoolCandidate;
    const struct {
        std::vector<C> candidates;
        int want;
    } cases[] = {
        {{}, -1},
        {{C{"/a", 9, false}}, -1},
        {{C{"/a", 10, true}, C{"/b", 20, true}}, 1},
        {{C{"/a", 20, true}, C{"/b", 20, true}, C{"/c", 20, true}}, 0},
        {{C{"/a", 99, false}, C{"/b", 5, true}}, 1},
        {{C{"/a", 5, true}, C{"/b", 50, false}, C{"/c", 7, true}}, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hc::roomiest_candidate(c.candidates), c.want) << c.candidates.size();
}

// The private folder is made in the chosen directory (two folders of one file system tie: the
// first); a directory that cannot hold one, missing or whose folder of that name is no private
// folder, gives way to the next; with none left, and no private temporary directory either, there
// is no spool directory.
TEST(SpoolDirectory, PrivateFolderInTheChosenDirectory) {
    kestrum_test::TempDir a, b;
    const std::string own = "kestrum-" + std::to_string(geteuid());
    EXPECT_EQ(hc::roomiest_private_dir({a.file("missing"), a.path(), b.path()}), a.file(own));
    struct stat st {};
    ASSERT_EQ(lstat(a.file(own).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700);
    kestrum_test::TempDir c;
    ASSERT_EQ(symlink(b.path().c_str(), c.file(own).c_str()), 0);
    EXPECT_EQ(hc::roomiest_private_dir({c.path(), b.path()}), b.file(own));
    kestrum_test::write_file(a.file("file"), "");
    kestrum_test::EnvGuard runtime("XDG_RUNTIME_DIR", nullptr);
    kestrum_test::EnvGuard ksmtmp("KSMTMP", a.file("file").c_str());
    EXPECT_EQ(hc::roomiest_private_dir({c.path(), a.file("file")}), "");
}

TEST(StreamWriters, DatasetFiles) {
    kestrum_test::TempDir dir;
    FilterRun r = run_filter(hc::hc_todataset_main, "hc_todataset", {dir.file("out")},
                             stream(2, 1, {0x102030, 0x405060}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir.file("out")), bytes({0x10, 0x40, 0x20, 0x50, 0x30, 0x60}));
    const std::string header = slurp(dir.file("out.kss"));
    EXPECT_EQ(header.rfind("DatasetHeader Begin\n\tDataSetType\t= KSStorage\n", 0), 0u);
    EXPECT_EQ(header.substr(header.size() - 34), "\tRasterInfo End\nDatasetHeader End\n");
    EXPECT_TRUE(contains(header, "\t\tNrOfLines\t= 1\n\t\tNrOfCellsPerLine\t= 2\n"));
    r = run_filter(hc::hc_todataset_main, "hc_todataset", {}, stream(2, 1, {0x102030, 0x405060}));
    EXPECT_EQ(r.out, bytes({0x10, 0x40, 0x20, 0x50, 0x30, 0x60}));
}

// cat passes on the input, or the files it names in their order ("-" the input), unchanged; a
// file that cannot be opened is reported and the rest still follow, with status 1.
TEST(StreamWriters, CatPassesItsInputOnUnchanged) {
    kestrum_test::TempDir dir;
    std::string bytes_of_every_value;
    for (int i = 0; i < 3 * 65536 + 7; ++i)
        bytes_of_every_value.push_back(static_cast<char>(i * 7));
    FilterRun r = run_filter(hc::hc_cat_main, "cat", {}, bytes_of_every_value);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bytes_of_every_value);
    kestrum_test::write_file(dir.file("a"), "first ");
    kestrum_test::write_file(dir.file("b"), "last");
    r = run_filter(hc::hc_cat_main, "cat", {dir.file("a"), "-", dir.file("b")}, "input ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "first input last");
    r = run_filter(hc::hc_cat_main, "cat", {dir.file("missing"), dir.file("b")}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "last");
    EXPECT_EQ(r.err, "cat: " + dir.file("missing") + ": No such file or directory\n");
}

TEST(StreamWriters, RotationAndRecords) {
    // 3 x 2 turned a quarter anticlockwise: 2 x 3.
    FilterRun r = run_filter(hc::hc_rotate_main, "hc_rotate", {}, stream(3, 2, {1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, stream(2, 3, {3, 6, 2, 5, 1, 4}));

    r = run_filter(hc::hc_block512_main, "hc_block512", {}, std::string(1000, 'x'));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(1000, 'x') + std::string(24, '\0'));
    r = run_filter(hc::hc_block512_main, "hc_block512", {}, std::string(64512, 'y'));
    EXPECT_EQ(r.out, std::string(64512, 'y'));
}

TEST(FilmRecorders, Headers) {
    // Geoscan: 1, dots down, 1, dots across, 3 as 16-bit little-endian words.
    FilterRun r = run_filter(hc::hc_filmrec_main, "hc_filmrec", {"-f", "geoscan"},
                             stream(1000, 800, std::vector<uint32_t>(800000, 0x102030)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 10), bytes({1, 0, 0x20, 3, 1, 0, 0xE8, 3, 3, 0}));
    EXPECT_EQ(r.out.substr(10, 246), std::string(246, '\0'));
    EXPECT_EQ(r.out.substr(256, 3000),
              std::string(1000, '\x10') + std::string(1000, '\x20') + std::string(1000, '\x30'));

    r = run_filter(hc::hc_filmrec_bw_main, "hc_filmrec_bw", {"-t", std::string(90, 'T')},
                   stream(2, 1, {0xFFFFFF, 0x102030}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 256u + 2);
    EXPECT_EQ(r.out.substr(0, 28), "B/W      100       2       1");
    EXPECT_EQ(r.out.substr(100, 80), std::string(80, 'T')); // cut to the field
    EXPECT_EQ(r.out.substr(180, 76), std::string(76, ' '));
    // floor(0x30 x 29 / 255 + 0x20 x 149 / 255 + 0x10 x 77 / 255)
    EXPECT_EQ(bytes({255, 28}), r.out.substr(256));

    for (auto [h, aperture] : {std::pair{2300, 100}, {2301, 75}, {9201, 20}})
        EXPECT_EQ(hc::default_aperture(h), aperture) << h;
    EXPECT_EQ(hc::rsac_header(false, 30, 5, 6, "x").substr(0, 28), "          30       5       6");

    // -f rsacx is RSAC for the first recorder and a usage error for the marked one.
    r = run_filter(hc::hc_filmrec_main, "hc_filmrec", {"-f", "rsacx"}, stream(1, 1, {0}));
    EXPECT_EQ(r.status, 0);
    r = run_filter(hc::hc_filmrec2_main, "hc_filmrec2", {"-f", "rsacx"}, stream(1, 1, {0}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "hc_filmrec2: Usage: hc_filmrec2 [-t"));

    kestrum_test::TempDir dir;
    r = run_filter(hc::hc_filmrec_main, "hc_filmrec", {dir.file("no/such")}, stream(1, 1, {0}));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "hc_filmrec: Unable to open output " + dir.file("no/such") + "\n"));
}

TEST(FilmRecorders, RegistrationMarks) {
    FilterRun r = run_filter(hc::hc_filmrec2_main, "hc_filmrec2", {},
                             stream(1000, 1000, std::vector<uint32_t>(1000000, 0)));
    ASSERT_EQ(r.status, 0) << r.err;
    auto white = [&](int x, int y) {
        return static_cast<uint8_t>(r.out[256 + static_cast<size_t>(y) * 3000 + x]) == 255;
    };
    for (int x = 0; x < 1000; ++x) {
        EXPECT_EQ(white(x, 60), x < 120 || (x >= 760 && x <= 879)) << x;
        EXPECT_EQ(white(x, 180), x >= 880) << x;
    }
    for (int y = 0; y < 1000; ++y)
        EXPECT_EQ(white(60, y), y < 120 || y >= 881) << y;
}

TEST(ContinuousTone, PrinterAndScannerBytes) {
    FilterRun r = run_filter(hc::hc_mediaprint_main, "hc_mediaprint", {"-m", "SA4x", "-s", "2abc"},
                             stream(2, 1, {0x102030, 0x405060}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bytes({0x30, 0x1B, 0x5A, 0x1B, 0x23, 0x50, 0x32, 0x1B, 0x26, 0x41, 0x31,
                            0x1B, 0x26, 0x49, 0x30, 0x1B, 0x23, 0x4C, 0x08, 0x1B, 0x23, 0x45,
                            '2',  0x1B, 0x26, 0x48, 2,    0,    0x1B, 0x26, 0x56, 1,    0,
                            0x1B, 0x4F, 0x10, 0x40, 0x20, 0x50, 0x30, 0x60, 0x0C}));
    r = run_filter(hc::hc_mediaprint_main, "hc_mediaprint", {"-m", "sa4"}, stream(1, 1, {0}));
    EXPECT_EQ(r.out.substr(3, 4), bytes({0x1B, 0x23, 0x50, 0x30}));
    EXPECT_EQ(r.out[22], '4');

    kestrum_test::TempDir dir;
    const std::string tape = dir.file("tape");
    {
        std::ofstream old(tape, std::ios::binary);
        old << std::string(100, 'z'); // an older, longer file
    }
    r = run_filter(hc::hc_ct2t_main, "hc_ct2t", {tape, "0"}, stream(2, 1, {0xFF8000, 0x404040}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(tape), bytes({0x00, 0x7F, 0xFF, 0x00, 0, 0, 0, 0xBF}));
    EXPECT_TRUE(
        contains(r.err, "hc_ct2t: writing a 2 x 1 Handshake CT2T CMYK tape to " + tape + ".\n"));
    EXPECT_TRUE(contains(r.err, "Resolution  : 500 Dots-Per-Inch (19.685039 points/mm)\n"));
    EXPECT_TRUE(contains(r.err, "Dimensions  : 0.004000 width 0.002000 height in inches\n"));
    r = run_filter(hc::hc_ct2t_main, "hc_ct2t", {tape, "500", "x"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "hc_ct2t: usage: hc_ct2t magtape dpi\n"));
}
