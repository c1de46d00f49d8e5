// The open road: a name read once as whatever it is, and the algorithm taken out of it in the
// form a window shows.
#include "loadalg.h"
#include "open_any.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using kestrum_test::TempDir;
using kestrum_test::write_file;

const char kRaw[] = " CoordinateSpace Begin\n  Datum = \"RAW\"\n  Projection = \"RAW\"\n"
                    "  CoordinateType = RAW\n CoordinateSpace End\n";

const char kCorners[] = " TopLeftCorner Begin\n  MetersX = 0\n  MetersY = 0\n TopLeftCorner End\n"
                        " BottomRightCorner Begin\n  MetersX = 3\n  MetersY = 2\n"
                        " BottomRightCorner End\n";

// An algorithm of two Pseudo layers, the first over the named dataset, the second shaded.
std::string algorithm(const std::string &name, const std::string &dataset) {
    return "Algorithm Begin\n Version = \"7.1\"\n" +
           (name.empty() ? "" : " Name = \"" + name + "\"\n") + kRaw + kCorners +
           " Surface Begin\n  ColorMode = RTSHADE\n  Stream Begin\n   Type = Pseudo\n"
           "   Description = \"data\"\n   Dataset = \"" +
           dataset +
           "\"\n  Stream End\n  Stream Begin\n   Type = Pseudo\n   Description = \"shade\"\n"
           "   SunAzimuth = 30:0:0.0\n   SunAngle = 60:0:0.0\n   DoStaticShade = Yes\n  Stream "
           "End\n"
           " Surface End\nAlgorithm End\n";
}

struct Files {
    TempDir dir;
    Files() {
        write_file(dir.file("r.kss"), std::string("DatasetHeader Begin\n DataSetType = KSStorage\n"
                                                  " DataType = Raster\n") +
                                          kRaw +
                                          " RasterInfo Begin\n  CellType = Unsigned8BitInteger\n"
                                          "  NrOfLines = 2\n  NrOfCellsPerLine = 3\n"
                                          "  NrOfBands = 1\n RasterInfo End\nDatasetHeader End\n");
        write_file(dir.file("r"), "abcdef");
        write_file(dir.file("a.alg"), algorithm("named", dir.file("r.kss")));
        write_file(dir.file("virt.kss"), "DatasetHeader Begin\n Version = \"7.1\"\n RasterInfo "
                                         "Begin\n RasterInfo End\n" +
                                             algorithm("", dir.file("r.kss")) +
                                             "DatasetHeader End\n");
        write_file(dir.file("v.ksv"), std::string("DatasetHeader Begin\n DataType = Vector\n") +
                                          kRaw +
                                          " VectorInfo Begin\n  Type = KSVEC\n VectorInfo End\n"
                                          "DatasetHeader End\n");
    }
    std::string operator()(const char *name) const { return dir.file(name); }
    // A 3 x 2 8-bit file of the test raster translator's format.
    void translated(const char *name) const {
        const char bytes[] = "KTST\3\0\0\0\2\0\0\0\1\0\2Labcdef";
        write_file(dir.file(name), std::string(bytes, sizeof bytes - 1));
    }
};

std::vector<std::string> g_reads;
void heard(const char *path) {
    g_reads.emplace_back(path);
}

struct Counted {
    Counted() {
        g_reads.clear();
        KSS_set_dshdr_read_hook(&heard);
    }
    ~Counted() { KSS_set_dshdr_read_hook(nullptr); }
};

TEST(OpenAny, TellsWhatANameIsByReadingItOnce) {
    Files f;
    f.translated("t.tbil");
    const struct {
        const char *name;
        OpenAs as;
        OpenedKind kind;
        bool holds_algorithm;
        int header_reads;
    } cases[] = {
        {"a.alg", OpenAs::by_name, OpenedKind::algorithm, true, 0},
        {"r.kss", OpenAs::by_name, OpenedKind::dataset_header, false, 1},
        {"virt.kss", OpenAs::by_name, OpenedKind::dataset_header, true, 1},
        {"v.ksv", OpenAs::by_name, OpenedKind::vector_file, false, 1},
        {"t.tbil", OpenAs::by_name, OpenedKind::translator_dataset, false, 1},
        // Read as asked, whatever the extension.
        {"a.alg", OpenAs::dataset, OpenedKind::dataset_header, true, 1},
        {"virt.kss", OpenAs::algorithm_file, OpenedKind::none, false, 0},
        {"missing.kss", OpenAs::by_name, OpenedKind::none, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        {
            Counted counted;
            const OpenedFile o = open_any(f(c.name).c_str(), c.as);
            for (const std::string &r : g_reads)
                reads += r == f(c.name);
            EXPECT_EQ(o.kind, c.kind);
            EXPECT_EQ(o.read(), c.kind != OpenedKind::none);
            EXPECT_EQ(o.error == 0, o.read());
            EXPECT_EQ(o.holds_algorithm(), c.holds_algorithm);
        }
        EXPECT_EQ(reads, c.header_reads);
    }
}

TEST(OpenAny, TakesTheAlgorithmInTheFormAWindowShows) {
    Files f;
    // From a virtual dataset: named after it, its layers put back into display order (the
    // header's reader gives them in stored order), the first layer current, the old colour mode
    // become pseudocolour and the shaded layer's sun given to the other.
    OpenedFile o = open_any(f("virt.kss").c_str());
    Algorithm *a = nullptr;
    ASSERT_EQ(take_opened_algorithm(o, f("virt.kss").c_str(), &a), 0) << KSS_error_text();
    EXPECT_FALSE(o.read());
    EXPECT_EQ(o.header, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->Name, "virt.kss");
    Stream *first = a->surfaces->streams;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_STREQ(first->Dataset, f("r.kss").c_str());
    EXPECT_EQ(first->next->DoStaticShade, 1);
    EXPECT_EQ(a->current_surface, a->surfaces);
    EXPECT_EQ(a->current_layer, first);
    EXPECT_EQ(a->surfaces->ColorMode, ColorMode_PSEUDO);
    EXPECT_NE(first->next->SunAzimuth, 0);
    EXPECT_EQ(first->SunAzimuth, first->next->SunAzimuth);
    EXPECT_EQ(first->SunAngle, first->next->SunAngle);
    ef_algorithm(a);

    // An algorithm file is named by its path and keeps its order.
    Algorithm *b = nullptr;
    ASSERT_EQ(load_algorithm_file(&b, f("a.alg").c_str(), 0), 0) << KSS_error_text();
    EXPECT_STREQ(b->Name, f("a.alg").c_str());
    EXPECT_STREQ(b->surfaces->streams->Dataset, f("r.kss").c_str());
    // The slot is freed before the next read; a dataset without an algorithm gives 143 and
    // leaves it empty, and so does a failed read with its own error.
    EXPECT_EQ(load_algorithm_file(&b, f("r.kss").c_str(), 1), 143);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(load_algorithm_file(&b, f("missing.alg").c_str(), 0), 1);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(load_algorithm_file(&b, nullptr, 0), 1);
}

} // namespace
