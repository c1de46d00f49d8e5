// Translator plug-ins, through the test plug-in of the installation tree: its two formats are
// listed, claim their files and read the same lines as raw twins; it is never loaded from
// anywhere else, and unloading the core library shuts it down once.

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/world_file.h"
#include "raster_twins.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using kestrum_test::TempDir;

constexpr const char *kPlugin = "ksm_raster_test.so";
constexpr int kCells = 13, kLines = 9, kBands = 3;

std::vector<RasterTranslator *> test_records() {
    std::vector<RasterTranslator *> out;
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t != nullptr; t = t->next)
        if (t->dll && std::strcmp(t->dll, kPlugin) == 0)
            out.push_back(t);
    return out;
}

// The cells of band b, line l, cell c: distinct bytes for every cell of every type.
std::string cell_bytes(int size, int b, int l, int c) {
    std::string s(static_cast<size_t>(size), '\0');
    for (int i = 0; i < size; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(b * 83 + l * 29 + c * 7 + i * 101);
    return s;
}

// A file of the test format, interleaved by line ('L') or by pixel ('P').
void write_test_format(const std::string &path, int cell_type, char interleave) {
    const int size = celltypesize(cell_type);
    std::string out = "KTST";
    uint32_t cells = kCells, lines = kLines;
    uint16_t bands = kBands;
    out.append(reinterpret_cast<char *>(&cells), 4);
    out.append(reinterpret_cast<char *>(&lines), 4);
    out.append(reinterpret_cast<char *>(&bands), 2);
    out += static_cast<char>(cell_type);
    out += interleave;
    for (int l = 0; l < kLines; ++l)
        if (interleave == 'L') {
            for (int b = 0; b < kBands; ++b)
                for (int c = 0; c < kCells; ++c)
                    out += cell_bytes(size, b, l, c);
        } else {
            for (int c = 0; c < kCells; ++c)
                for (int b = 0; b < kBands; ++b)
                    out += cell_bytes(size, b, l, c);
        }
    kestrum_test::write_file(path, out);
}

// The raw twin: the same cells in the system's own layout, in `path` (no extension) with its
// header `path`.kss.
void write_raw_twin(const std::string &path, int cell_type) {
    const int size = celltypesize(cell_type);
    std::string data;
    for (int l = 0; l < kLines; ++l)
        for (int b = 0; b < kBands; ++b)
            for (int c = 0; c < kCells; ++c)
                data += cell_bytes(size, b, l, c);
    kestrum_test::write_file(path, data);
    DatasetHeader *h = nullptr;
    ASSERT_EQ(df_raster_dshdr(&h, path.c_str(), kCells, kLines, kBands, cell_type), 0);
    h->ByteOrder = ByteOrder_LSBFirst;
    ASSERT_EQ(ep_dshdr(h, (path + ".kss").c_str()), 0) << KSS_error_text();
    ef_dshdr(h);
}

std::string read_all(DatasetHeader *h, int x, int y, int w, int l, std::vector<int> bands) {
    return kestrum_test::vds_window(h, x, y, w, l, bands);
}

DatasetHeader *read_header(const std::string &path, int expected = 0) {
    DatasetHeader *h = nullptr;
    EXPECT_EQ(eg_dshdr(&h, path.c_str()), expected) << path << ": " << KSS_error_text();
    return h;
}

TEST(TranslatorServices, AResampledWindowMapsToTheCellsOfTheRealFile) {
    // A view of half the real file's resolution: view cells (10, 4) to (30, 14) are real cells
    // (20, 8) to (60, 28). The same in eastings and northings and in latitude and longitude of
    // "GEODETIC" (positions in radians, cells in degrees).
    constexpr double deg = 3.141592653589793 / 180;
    struct Case {
        const char *projection;
        int type;
        double x, y, cell;
    } cases[] = {
        {"SUTM55", CoordSys_EN, 500000, 6000000, 10},
        {"GEODETIC", CoordSys_LL, 146.5 * deg, -37.2 * deg, 0.001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projection);
        DatasetHeader *real = nullptr, *view = nullptr;
        df_raster_dshdr(&real, "", 100, 60, 1, CellType_Unsigned8BitInteger);
        safe_free(real->coordspace.datum);
        real->coordspace.datum = strsave("WGS84");
        safe_free(real->coordspace.projection);
        real->coordspace.projection = strsave(c.projection);
        real->coordspace.coordinate_type = c.type;
        real->rasterinfo.RegistrationCoord = {c.x, c.y, 0};
        real->rasterinfo.cellinfo.Xdimension = real->rasterinfo.cellinfo.Ydimension = c.cell;
        cp_dshdr(&view, real);
        view->rasterinfo.NrOfCellsPerLine = 50;
        view->rasterinfo.NrOfLines = 30;
        view->rasterinfo.cellinfo.Xdimension = view->rasterinfo.cellinfo.Ydimension = 2 * c.cell;
        RasterHandle handle{};
        handle.first_cell_nr = 10;
        handle.nr_cells = 20;
        handle.first_line_nr = 4;
        handle.nr_lines = 10;
        int32_t first_cell = 0, first_line = 0, last_cell = 0, last_line = 0, cells = 0, lines = 0;
        ASSERT_EQ(TranslatorCalculateVirtualArea(&handle, real, view, &first_cell, &first_line,
                                                 &last_cell, &last_line, &cells, &lines),
                  0);
        EXPECT_EQ(first_cell, 20);
        EXPECT_EQ(first_line, 8);
        EXPECT_EQ(last_cell, 59);
        EXPECT_EQ(last_line, 27);
        EXPECT_EQ(cells, 20);
        EXPECT_EQ(lines, 10);
        ef_dshdr(view);
        ef_dshdr(real);
    }
}

TEST(TranslatorPlugins, BothFormatsOfTheLibraryAreListed) {
    std::vector<RasterTranslator *> t = test_records();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_STREQ(t[0]->description, "Test BIL");
    EXPECT_STREQ(t[0]->extensions, ".tbil;.tbl");
    EXPECT_EQ(t[0]->mode, TRANSLATOR_READ_WRITE);
    EXPECT_STREQ(t[1]->description, "Test BIP");
    EXPECT_EQ(t[1]->mode, TRANSLATOR_READ);
    EXPECT_EQ(ksm_raster_get_translator_list(), ksm_raster_get_translator_list()); // built once

    struct Case {
        const char *extension;
        RasterTranslator *want;
    } cases[] = {
        {".tbl", t[0]},    {".TBIL", t[0]},     {".tbip", t[1]},
        {".bil", nullptr}, // not inside ".tbil"
        {".tb", nullptr},  {".tbil;", nullptr}, {"", nullptr},
    };
    for (const Case &c : cases)
        EXPECT_EQ(find_translator_from_ext(c.extension), c.want) << c.extension;
    EXPECT_EQ(find_translator_from_ext_mode(".tbip", TRANSLATOR_READ_WRITE, 0), nullptr);
    EXPECT_EQ(find_translator_from_desc("test bip", ".tbip"), t[1]);
    EXPECT_EQ(find_translator_from_desc("Test BIP", ".tbil"), nullptr);
    EXPECT_TRUE(translator_extension_matches(".tiff;.tif", ".tif"));
    EXPECT_FALSE(translator_extension_matches(".tiff;.tif", ".ti"));
    EXPECT_FALSE(translator_extension_matches(".gtif", ".tif"));
    EXPECT_FALSE(translator_extension_matches(".geo.tif;.png", ".tif")); // whole entries only
    EXPECT_FALSE(translator_extension_matches(".tif", "tif"));
}

TEST(TranslatorPlugins, ClaimedFilesReadTheSameLinesAsTheirRawTwins) {
    TempDir dir;
    std::vector<RasterTranslator *> t = test_records();
    ASSERT_EQ(t.size(), 2u);
    struct Case {
        const char *file;
        char interleave;
        int cell_type;
        RasterTranslator *claimant;
    } cases[] = {
        {"a.tbil", 'L', CellType_Unsigned8BitInteger, t[0]},
        {"b.tbip", 'P', CellType_Signed16BitInteger, t[1]},
        {"c.TBL", 'P', CellType_IEEE8ByteReal, t[0]}, // the extension's translator reads it
        {"d.dat", 'L', CellType_IEEE4ByteReal, t[0]}, // no extension match: the first reader
    };
    for (const Case &c : cases) {
        const std::string path = dir.file(c.file);
        write_test_format(path, c.cell_type, c.interleave);
        const std::string twin_path = dir.file(std::string("twin_") + c.file[0]);
        write_raw_twin(twin_path, c.cell_type);
        DatasetHeader *h = read_header(path);
        DatasetHeader *twin = read_header(twin_path + ".kss");
        ASSERT_TRUE(h && twin);
        EXPECT_EQ(h->DataSetType, DataSetType_Translated) << c.file;
        EXPECT_EQ(h->rasterinfo.translator, c.claimant) << c.file;
        EXPECT_EQ(h->rasterinfo.NrOfCellsPerLine, kCells);
        for (std::vector<int> bands : {std::vector<int>{1, 2, 3}, std::vector<int>{1, 3}}) {
            const std::string ours = read_all(h, 2, 1, 9, 7, bands);
            EXPECT_FALSE(ours.empty());
            EXPECT_TRUE(ours == read_all(twin, 2, 1, 9, 7, bands)) << c.file;
        }
        ef_dshdr(h);
        ef_dshdr(twin);
    }

    // A header of the system's own naming translated data: the data file's translator is found.
    DatasetHeader *h = read_header(dir.file("b.tbip"));
    ASSERT_EQ(ep_dshdr(h, dir.file("b_hdr.kss").c_str()), 0) << KSS_error_text();
    ef_dshdr(h);
    h = read_header(dir.file("b_hdr.kss"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->rasterinfo.translator, t[1]);
    DatasetHeader *twin = read_header(dir.file("twin_b.kss"));
    EXPECT_TRUE(read_all(h, 0, 0, kCells, kLines, {2}) ==
                read_all(twin, 0, 0, kCells, kLines, {2}));
    ef_dshdr(h);
    ef_dshdr(twin);
}

TEST(TranslatorPlugins, AnUnclaimedFileIsFiletypeUnknown) {
    TempDir dir;
    for (const char *name : {"junk.tbil", "junk.xyz", "junk"}) {
        kestrum_test::write_file(dir.file(name), "not a raster of any translator");
        DatasetHeader *h = nullptr;
        EXPECT_EQ(eg_dshdr(&h, dir.file(name).c_str()), 169) << name;
        EXPECT_STREQ(KSS_error_text(), "KSS Raster error: Filetype unknown") << name;
        ef_dshdr(h);
    }
}

// Two stand-in readers appended to the list: the first fails with a read error on the files
// whose name holds "bad", the second claims those whose name holds "mine".
bool named(const char *file, const char *word) {
    const char *slash = std::strrchr(file, '/');
    return std::strstr(slash != nullptr ? slash : file, word) != nullptr;
}
int failing_header(DatasetHeader *, const char *file) {
    return named(file, "bad") ? kss_error::cannot_read_file("stand-in failure")
                              : kss_error::raster_filetype_unknown();
}
int claiming_header(DatasetHeader *h, const char *file) {
    if (!named(file, "mine"))
        return kss_error::raster_filetype_unknown();
    h->rasterinfo.NrOfLines = h->rasterinfo.NrOfCellsPerLine = h->rasterinfo.NrOfBands = 1;
    return 0;
}

TEST(TranslatorPlugins, AFailingReaderDoesNotEndTheSearchForAReaderThatClaimsTheFile) {
    RasterTranslator *list = ksm_raster_get_translator_list();
    ASSERT_NE(list, nullptr);
    RasterTranslator **tail = &list->next;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    RasterTranslator failing{}, claiming{};
    char fail_ext[] = ".kfail", claim_ext[] = ".kmine";
    for (auto [t, ext, fn] : {std::tuple{&failing, fail_ext, &failing_header},
                              std::tuple{&claiming, claim_ext, &claiming_header}}) {
        t->library = t; // bound: never loaded nor unloaded
        t->mode = 1;
        t->extensions = ext;
        t->GetDatasetHeader = fn;
    }
    failing.next = &claiming;
    *tail = &failing;
    TempDir dir;
    const struct {
        const char *name;
        int result;
        const char *text; // the error text, when not claimed
    } cases[] = {
        {"a.xyz", 169, "KSS Raster error: Filetype unknown"}, // every reader asked, none claims
        {"bad.xyz", 4, "stand-in failure"},        // none claims: the failure, not "unknown"
        {"bad_mine.xyz", 0, nullptr},              // claimed after the failing reader
        {"mine.kmine", 0, nullptr},                // by its extension
        {"bad.kfail", 4, "stand-in failure"},      // the failure of the extension's reader
        {"bad_mine.kfail", 4, "stand-in failure"}, // then only the first reader is asked
    };
    for (const auto &k : cases) {
        kestrum_test::write_file(dir.file(k.name), "not a raster of any translator");
        DatasetHeader *h = nullptr;
        EXPECT_EQ(eg_dshdr_translated(&h, dir.file(k.name).c_str()), k.result) << k.name;
        EXPECT_EQ(h != nullptr, k.result == 0) << k.name;
        if (h != nullptr)
            EXPECT_EQ(h->rasterinfo.translator, &claiming) << k.name;
        if (k.text != nullptr)
            EXPECT_NE(std::string(KSS_error_text()).find(k.text), std::string::npos)
                << k.name << ": " << KSS_error_text();
        ef_dshdr(h);
    }
    *tail = nullptr;
}

// Copies of the plug-in in the working directory and beside the datasets are never loaded: the
// list holds only the installation's library, and no file of those directories is mapped.
TEST(TranslatorPlugins, CopiesOutsideTheInstallationAreNeverLoaded) {
    TempDir work, data;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    const std::string installed =
        kestrum_test::installed_binary("../../raster_translators/linux/") + kPlugin;
    const std::string library = kestrum_test::read_file(installed);
    ASSERT_FALSE(library.empty()) << installed;
    for (const std::string &copy : {work.file(kPlugin), data.file(kPlugin)})
        kestrum_test::write_file(copy, library);
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    write_test_format(data.file("x.tbil"), CellType_Unsigned8BitInteger, 'L');
    DatasetHeader *h = read_header(data.file("x.tbil"));
    EXPECT_FALSE(read_all(h, 0, 0, kCells, kLines, {1}).empty());
    ef_dshdr(h);
    EXPECT_EQ(test_records().size(), 2u);
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
        EXPECT_EQ(std::strchr(t->dll, '/'), nullptr) << t->dll;
    ASSERT_EQ(chdir(old), 0);
    const std::string maps = kestrum_test::read_file("/proc/self/maps");
    EXPECT_EQ(maps.find(work.path()), std::string::npos);
    EXPECT_EQ(maps.find(data.path()), std::string::npos);
    EXPECT_NE(maps.find(kPlugin), std::string::npos); // the installation's copy is loaded
}

// A child reads both formats (binding both records of the one library) and exits; the core
// library's unload shuts the plug-in down once.
TEST(TranslatorPlugins, UnloadingTheLibraryShutsThePluginDownOnce) {
    TempDir dir;
    const std::string log = dir.file("log");
    write_test_format(dir.file("a.tbil"), CellType_Unsigned8BitInteger, 'L');
    write_test_format(dir.file("b.tbip"), CellType_Unsigned8BitInteger, 'P');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("KSM_TEST_TRANSLATOR_LOG", log.c_str(), 1);
        int bound = 0;
        for (const char *name : {"a.tbil", "b.tbip"}) {
            DatasetHeader *h = nullptr;
            if (eg_dshdr(&h, dir.file(name).c_str()) == 0 &&
                !read_all(h, 0, 0, kCells, kLines, {1}).empty() &&
                h->rasterinfo.translator->library != nullptr)
                ++bound;
            ef_dshdr(h);
        }
        std::exit(bound == 2 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kestrum_test::read_file(log), "shutdown\n");
}

// Writing through the plug-in; a translated output has no seek; a refused output takes the world
// file written for it away again.
TEST(TranslatorPlugins, WritingThroughThePlugin) {
    TempDir dir;
    RasterTranslator *bil = test_records().at(0);
    write_test_format(dir.file("src.tbil"), CellType_Signed16BitInteger, 'L');
    DatasetHeader *src = read_header(dir.file("src.tbil"));
    ASSERT_NE(src, nullptr);
    const std::string all = read_all(src, 0, 0, kCells, kLines, {1, 2, 3});

    DatasetHeader *out = nullptr;
    cp_dshdr(&out, src);
    safe_free(out->DataFile);
    out->DataFile = strsave(dir.file("out.tbil").c_str());
    RasterHandle w{};
    ASSERT_EQ(eow_raster(&w, out), 0) << KSS_error_text();
    const size_t band_bytes = kCells * 2;
    for (int l = 0; l < kLines; ++l) {
        void *b[kBands];
        for (int k = 0; k < kBands; ++k)
            b[k] =
                const_cast<char *>(all.data()) + (static_cast<size_t>(l) * kBands + k) * band_bytes;
        ASSERT_EQ(ep_raster(&w, b, 1), 0);
    }
    void *none[kBands] = {};
    EXPECT_EQ(ep_seek_raster(&w, none, 1, 0), 6);
    EXPECT_EQ(ec_raster(&w), 0);
    DatasetHeader *back = read_header(dir.file("out.tbil"));
    EXPECT_TRUE(read_all(back, 0, 0, kCells, kLines, {1, 2, 3}) == all);
    ef_dshdr(back);

    // The world file of a georeferenced output goes when the plug-in refuses the output.
    char *saved = bil->extensions;
    bil->extensions = strsave(".tbil;.tif"); // a format that keeps world files
    safe_free(out->coordspace.datum);
    safe_free(out->coordspace.projection);
    safe_free(out->coordspace.units);
    out->coordspace.datum = strsave("WGS84");
    out->coordspace.projection = strsave("SUTM55");
    out->coordspace.units = strsave("METERS");
    out->coordspace.coordinate_type = CoordSys_EN;
    // The handle's options decide, whatever the user's preference holds: the program read it.
    const int pref = KSM_get_world_file_save_as_pref(0);
    for (int on : {1, 0})
        for (const char *name : {"kept.tbil", "refuse.tbil"}) {
            KSM_set_world_file_save_as_pref(on ? 0 : 1);
            safe_free(out->DataFile);
            out->DataFile = strsave(dir.file(std::to_string(on) + name).c_str());
            RasterHandle r{};
            r.write_options.world_file = on;
            const int rc = eow_raster(&r, out);
            EXPECT_EQ(rc != 0, std::strstr(name, "refuse") != nullptr) << name;
            ec_raster(&r);
            char *world = nullptr;
            const bool has_world =
                KSM_check_for_world_file(&world, out->DataFile, bil->extensions) == 0;
            safe_free(world);
            EXPECT_EQ(has_world, on == 1 && rc == 0) << on << name;
        }
    KSM_set_world_file_save_as_pref(pref);
    // A save names its data by the output's name without the extension: the world file takes the
    // output's name, also when that holds a dot of its own, and leaves the world file of an image
    // named like the part before that dot alone.
    for (const char *stem : {"kept.v2", "refuse.v2", "plain"}) {
        SCOPED_TRACE(stem);
        const std::string other =
            dir.file(std::string(stem).substr(0, std::string(stem).find('.')) + ".tlw");
        kestrum_test::write_file(other, "another image's");
        safe_free(out->Name);
        out->Name = strsave(dir.file(std::string(stem) + ".tbil").c_str());
        safe_free(out->DataFile);
        out->DataFile = strsave(dir.file(stem).c_str());
        RasterHandle r{};
        r.write_options.world_file = 1;
        const int rc = eow_raster(&r, out);
        ec_raster(&r);
        const bool refused = std::strstr(stem, "refuse") != nullptr;
        EXPECT_EQ(rc != 0, refused);
        char *world = nullptr;
        EXPECT_EQ(KSM_check_for_world_file(&world, out->Name, bil->extensions), refused ? -1 : 0);
        if (world != nullptr)
            EXPECT_EQ(std::string(world), dir.file(std::string(stem) + ".tlw"));
        safe_free(world);
        if (std::strchr(stem, '.') != nullptr)
            EXPECT_EQ(kestrum_test::read_file(other), "another image's");
    }
    // A refused save over an image that has its world file already gives that file back as it
    // was: the world file written over it goes, the image keeps its place.
    for (const char *world_name : {"refuse_again.tlw", "refuse_again.wld"}) {
        SCOPED_TRACE(world_name);
        const std::string before = dir.file(world_name);
        kestrum_test::write_file(before, "1\n0\n0\n-1\n100\n200\n");
        safe_free(out->Name);
        out->Name = strsave(dir.file("refuse_again.tbil").c_str());
        safe_free(out->DataFile);
        out->DataFile = strsave(dir.file("refuse_again").c_str());
        RasterHandle r{};
        r.write_options.world_file = 1;
        EXPECT_NE(eow_raster(&r, out), 0);
        ec_raster(&r);
        EXPECT_EQ(kestrum_test::read_file(before), "1\n0\n0\n-1\n100\n200\n");
        unlink(before.c_str());
    }
    safe_free(bil->extensions);
    bil->extensions = saved;
    ef_dshdr(out);
    ef_dshdr(src);
}

} // namespace
