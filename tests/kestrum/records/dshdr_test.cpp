// Dataset headers: reading any kind of dataset by its path, writing with what happens beside the
// file, copying, the headers of new datasets and the Fourier-transform look-ups.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/held_header.h"
#include "kestrum/util/core_settings.h"
#include "kestrum/util/world_file.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;

std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

// The time of writing changes from one write to the next.
std::string without_time(const std::string &text) {
    return std::regex_replace(text, std::regex("\tLastUpdated\t= [^\n]*\n"), "");
}

std::string fixture(const std::string &name) {
    return read_file(kestrum_test::data_path("records/" + name));
}

struct Header {
    DatasetHeader *h = nullptr;
    ~Header() { ef_dshdr(h); }
    DatasetHeader *operator->() const { return h; }
};

const char kRaster[] = "DatasetHeader Begin\n"
                       "\tDataSetType\t= KSStorage\n"
                       "\tDataType\t= Raster\n"
                       "\tRasterInfo Begin\n"
                       "\t\tCellType\t= Unsigned8BitInteger\n"
                       "\t\tNrOfLines\t= 2\n"
                       "\t\tNrOfCellsPerLine\t= 3\n"
                       "\t\tNrOfBands\t= 1\n"
                       "\tRasterInfo End\n"
                       "DatasetHeader End\n";

TEST(DatasetHeader, ReadsToTheNormalFormWhichThenStaysByteIdentical) {
    TempDir dir;
    const std::string in = dir.file("in.kss");
    write_file(in, fixture("dshdr_raster.txt"));
    fs::create_directory(dir.file("sensors"));
    write_file(dir.file("sensors/tm.kss"), kRaster); // names of existing files become absolute
    Header a;
    ASSERT_EQ(eg_dshdr(&a.h, in.c_str()), 0) << error_text();
    EXPECT_EQ(std::string(a->Name), in); // the file's own Name member is not kept
    EXPECT_EQ(std::string(a->Version), "6.4");
    EXPECT_EQ(a->HeaderOffset, 512);
    EXPECT_EQ(a->rasterinfo.NrOfBands, 2);
    EXPECT_NEAR(a->coordspace.rotation, 10.5 * M_PI / 180, 1e-15);
    EXPECT_EQ(std::string(a->DataFile), dir.file("in")); // the header's path without extension
    EXPECT_EQ(std::string(a->SensorName), dir.file("sensors/tm.kss"));
    EXPECT_EQ(a->fftinfo.FrequencyLevel, 2);

    const std::string out = dir.file("out.kss");
    ASSERT_EQ(ep_dshdr(a.h, out.c_str()), 0) << error_text();
    const std::string written = read_file(out);
    EXPECT_EQ(without_time(written), fixture("dshdr_raster.out"));
    EXPECT_NE(written.find("\tLastUpdated\t= "), std::string::npos);

    // Read back and written over itself, the header stays as it was but for its time.
    Header b;
    ASSERT_EQ(eg_dshdr(&b.h, out.c_str()), 0) << error_text();
    EXPECT_EQ(b->LastUpdated, a->LastUpdated); // the time written is read back
    ASSERT_EQ(ep_dshdr(b.h, out.c_str()), 0);
    const std::string first = read_file(out);
    Header c;
    ASSERT_EQ(eg_dshdr(&c.h, out.c_str()), 0) << error_text();
    ASSERT_EQ(ep_dshdr(c.h, out.c_str()), 0);
    EXPECT_EQ(without_time(read_file(out)), without_time(first));
    EXPECT_EQ(without_time(first),
              std::regex_replace(without_time(written), std::regex("\"in.kss\""), "\"out.kss\""));
}

TEST(DatasetHeader, WriterChoosesMembersByTheRecord) {
    TempDir dir;
    const std::string path = dir.file("img.kss");
    struct Case {
        const char *what;
        void (*edit)(DatasetHeader *, const std::string &dir);
        const char *present; // a line the text holds, or null
        const char *absent;  // a line it must not hold, or null
    } cases[] = {
        {"data file beside the header is implied", [](DatasetHeader *, const std::string &) {},
         nullptr, "DataFile"},
        {"data file elsewhere is written relative",
         [](DatasetHeader *h, const std::string &d) {
             safe_free(h->DataFile);
             h->DataFile = strsave((d + "/data/raw").c_str());
         },
         "\tDataFile\t= \"data/raw\"\n", nullptr},
        {"no byte order is this machine's",
         [](DatasetHeader *h, const std::string &) { h->ByteOrder = ByteOrder_None; },
         "\tByteOrder\t= LSBFirst\n", nullptr},
        {"the version written is the current one",
         [](DatasetHeader *h, const std::string &) {
             safe_free(h->Version);
             h->Version = strsave("6.4");
         },
         "\tVersion\t\t= \"7.1\"\n", "6.4"},
        {"a header that keeps its version",
         [](DatasetHeader *h, const std::string &) {
             safe_free(h->Version);
             h->Version = strsave("4.1");
             h->keep_version = 1;
             h->fftinfo.FrequencyLevel = 1;
         },
         "\tVersion\t\t= \"4.1\"\n", "FFTInfo"},
        {"FFT information of a current header",
         [](DatasetHeader *h, const std::string &) { h->fftinfo.FrequencyLevel = 1; },
         "\tFFTInfo Begin\n", nullptr},
        {"header offset and sense date only when set",
         [](DatasetHeader *h, const std::string &) {
             h->HeaderOffset = 0;
             h->SenseDate = 0;
         },
         nullptr, "HeaderOffset"},
    };
    for (const Case &c : cases) {
        write_file(path, kRaster);
        Header h;
        ASSERT_EQ(eg_dshdr(&h.h, path.c_str()), 0) << error_text();
        c.edit(h.h, dir.path());
        ASSERT_EQ(ep_dshdr(h.h, path.c_str()), 0) << c.what << ": " << error_text();
        const std::string text = read_file(path);
        if (c.present)
            EXPECT_NE(text.find(c.present), std::string::npos) << c.what << "\n" << text;
        if (c.absent)
            EXPECT_EQ(text.find(c.absent), std::string::npos) << c.what << "\n" << text;
        EXPECT_EQ(text.find("SenseDate"), std::string::npos) << c.what;
    }
}

TEST(DatasetHeader, ReadingFailuresGiveTheirErrorAndNoHeader) {
    TempDir dir;
    struct Case {
        const char *name;
        const char *text; // written as the file, or null for none
        int code;
        const char *message; // part of the error text
    } cases[] = {
        {"none.kss", nullptr, 1, "Cannot open file"},
        {"none.tif", nullptr, 1, "Cannot open file"},
        {"noext", nullptr, 169, "KSS Raster error: Filetype unknown"},
        {"zero.kss",
         "DatasetHeader Begin\n DataType = Raster\n RasterInfo Begin\n  NrOfBands = 0\n"
         " RasterInfo End\nDatasetHeader End\n",
         146, "Less than one band in raster dataset"},
        {"bad.kss", "DatasetHeader Begin\n DataType = Rasta\nDatasetHeader End\n", 7,
         "has bad format"},
        {"other.kss", "Algorithm Begin\nAlgorithm End\n", 7,
         "Expecting 1st statement to be \"DatasetHeader Begin\""},
        {"binary.kss", "DatasetHeader Begin\n\x01\x02\x03\n", 7, "has bad format"},
        {"image.tif", "not an image", 169, "Filetype unknown"},
        {"translated.kss",
         "DatasetHeader Begin\n DataSetType = Translated\n DataType = Raster\nDatasetHeader End\n",
         171, "Error determining data filename for translated data."},
    };
    for (const Case &c : cases) {
        const std::string path = dir.file(c.name);
        if (c.text)
            write_file(path, c.text);
        DatasetHeader *h = reinterpret_cast<DatasetHeader *>(1);
        EXPECT_EQ(eg_dshdr(&h, path.c_str()), c.code) << c.name;
        EXPECT_EQ(h, nullptr) << c.name;
        EXPECT_NE(error_text().find(c.message), std::string::npos)
            << c.name << ": " << error_text();
    }
    DatasetHeader *h = nullptr;
    EXPECT_EQ(eg_dshdr(&h, ""), 9);
    EXPECT_EQ(eg_dshdr(&h, nullptr), 9);
}

std::vector<std::string> g_reads;
void count_read(const char *path) {
    g_reads.emplace_back(path);
}

TEST(DatasetHeader, TheReadHookHearsEveryHeaderReadAndGoesAwayWithNull) {
    TempDir dir;
    write_file(dir.file("r.kss"), kRaster);
    ASSERT_EQ(KSS_set_dshdr_read_hook(&count_read), nullptr);
    {
        Header a, b;
        EXPECT_EQ(eg_dshdr(&a.h, dir.file("r.kss").c_str()), 0);
        EXPECT_EQ(eg_dshdr_standard(&b.h, dir.path().c_str(), "r.kss"), 0);
        DatasetHeader *none = nullptr;
        EXPECT_NE(eg_dshdr(&none, dir.file("missing.kss").c_str()), 0);
    }
    // A failed read is a read too; an empty name is refused before any.
    DatasetHeader *h = nullptr;
    EXPECT_EQ(eg_dshdr(&h, ""), 9);
    EXPECT_EQ(KSS_set_dshdr_read_hook(nullptr), &count_read);
    ASSERT_EQ(g_reads.size(), 3u);
    EXPECT_EQ(g_reads[0], dir.file("r.kss"));
    EXPECT_EQ(fs::path(g_reads[1]).filename(), "r.kss");
    EXPECT_EQ(g_reads[2], dir.file("missing.kss"));
    Header again;
    EXPECT_EQ(eg_dshdr(&again.h, dir.file("r.kss").c_str()), 0);
    EXPECT_EQ(g_reads.size(), 3u);
}

// The header of one open is read once: while it is held, reads of exactly that path get copies
// of it; a read after the release, of another spelling of the name, or of a file that changed
// (its modification time alone, or replaced by another file) reads the file.
TEST(DatasetHeader, AHeldHeaderIsCopiedUntilReleasedOrTheFileChanges) {
    TempDir dir;
    const std::string path = dir.file("r.kss");
    const std::string five =
        std::regex_replace(kRaster, std::regex("NrOfLines\t= 2"), "NrOfLines\t= 5");
    const auto lines = [](const char *name) {
        Header h;
        EXPECT_EQ(eg_dshdr(&h.h, name), 0) << name;
        return h.h ? h->rasterinfo.NrOfLines : -1;
    };
    const auto reads = [&] { return std::count(g_reads.begin(), g_reads.end(), path); };
    write_file(path, kRaster);
    g_reads.clear();
    ASSERT_EQ(KSS_set_dshdr_read_hook(&count_read), nullptr);
    Header first;
    KssHeldHeader *hold = nullptr;
    ASSERT_EQ(eg_dshdr_and_hold(&first.h, path.c_str(), &hold), 0);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(reads(), 1);
    {
        Header a, b;
        ASSERT_EQ(eg_dshdr(&a.h, path.c_str()), 0);
        a->rasterinfo.NrOfLines = 9; // a copy: the next one is as read
        ASSERT_EQ(eg_dshdr(&b.h, path.c_str()), 0);
        EXPECT_NE(a.h, first.h);
        EXPECT_EQ(b->rasterinfo.NrOfLines, 2);
        EXPECT_STREQ(b->Name, first->Name);
    }
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(lines((dir.path() + "/./r.kss").c_str()), 2);
    EXPECT_EQ(g_reads.back(), dir.path() + "/./r.kss");
    KSS_release_held_dshdr(hold);
    EXPECT_EQ(lines(path.c_str()), 2);
    EXPECT_EQ(reads(), 2);

    // The file changes after the hold: only its modification time, or it is replaced.
    for (const bool replaced : {false, true}) {
        write_file(path, kRaster);
        Header held;
        hold = nullptr;
        ASSERT_EQ(eg_dshdr_and_hold(&held.h, path.c_str(), &hold), 0);
        ASSERT_NE(hold, nullptr);
        const long before = reads();
        if (replaced) {
            write_file(path + ".new", five);
            ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
            EXPECT_EQ(lines(path.c_str()), 5);
        } else {
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            EXPECT_EQ(lines(path.c_str()), 2);
        }
        EXPECT_EQ(reads(), before + 1) << (replaced ? "replaced" : "touched");
        KSS_release_held_dshdr(hold);
    }

    // Nothing is held when the read fails; a null hold releases nothing.
    Header none;
    hold = reinterpret_cast<KssHeldHeader *>(1);
    EXPECT_NE(eg_dshdr_and_hold(&none.h, dir.file("missing.kss").c_str(), &hold), 0);
    EXPECT_EQ(hold, nullptr);
    KSS_release_held_dshdr(nullptr);
    EXPECT_EQ(KSS_set_dshdr_read_hook(nullptr), &count_read);
}

TEST(DatasetHeader, DamagedHeaderIsReportedAndLeftAsItWas) {
    TempDir dir;
    const std::string path = dir.file("damaged.kss");
    const std::string damaged = std::string(kRaster).replace(
        std::string(kRaster).find("RasterInfo End"), 14, "RasterInfo Emd");
    write_file(path, damaged);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    DatasetHeader *h = nullptr;
    EXPECT_EQ(eg_dshdr(&h, path.c_str()), 7);
    EXPECT_EQ(h, nullptr);
    const std::string message = error_text();
    EXPECT_NE(message.find("KSS file \"" + path + "\" has bad format"), std::string::npos)
        << message;
    EXPECT_NE(message.find("Emd"), std::string::npos) << message;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(read_file(path), damaged);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A write that fails half way leaves the header that was there.
    write_file(path, kRaster);
    Header good;
    ASSERT_EQ(eg_dshdr(&good.h, path.c_str()), 0);
    good->DataSetType = 42;
    EXPECT_EQ(ep_dshdr(good.h, path.c_str()), 12);
    EXPECT_NE(error_text().find("Bad structure member enum value"), std::string::npos);
    EXPECT_EQ(read_file(path), kRaster);
}

TEST(DatasetHeader, DefaultsAndOlderFormsAreCompletedOnReading) {
    TempDir dir;
    const std::string path = dir.file("x.kss");
    // No coordinate space: the raw default.
    write_file(path, kRaster);
    {
        Header h;
        ASSERT_EQ(eg_dshdr(&h.h, path.c_str()), 0);
        EXPECT_STREQ(h->coordspace.datum, "RAW");
        EXPECT_STREQ(h->coordspace.projection, "RAW");
        EXPECT_EQ(h->coordspace.coordinate_type, CoordSys_RAW);
        EXPECT_STREQ(h->coordspace.units, "natural");
    }
    // An older raw header gives its registration in cells of its CellInfo.
    write_file(path, "DatasetHeader Begin\n DataType = Raster\n CoordinateSpace Begin\n"
                     "  ProjectionType = Raw\n  CellInfo Begin\n   Xdimension = 30\n"
                     "   Ydimension = 20\n  CellInfo End\n CoordinateSpace End\n"
                     " RasterInfo Begin\n  NrOfBands = 1\n  RegistrationCoord Begin\n"
                     "   MetersX = 2\n   MetersY = 3\n  RegistrationCoord End\n"
                     " RasterInfo End\nDatasetHeader End\n");
    {
        Header h;
        ASSERT_EQ(eg_dshdr(&h.h, path.c_str()), 0) << error_text();
        EXPECT_DOUBLE_EQ(h->rasterinfo.RegistrationCoord.x, 60);
        EXPECT_DOUBLE_EQ(h->rasterinfo.RegistrationCoord.y, 60);
    }
    // A vector dataset in latitude and longitude is handled as eastings and northings.
    const std::string vector = dir.file("v.ksv");
    write_file(vector, "DatasetHeader Begin\n DataType = Vector\n CoordinateSpace Begin\n"
                       "  Datum = \"WGS84\"\n  Projection = \"GEODETIC\"\n  CoordinateType = LL\n"
                       " CoordinateSpace End\n VectorInfo Begin\n  Type = KSVEC\n"
                       " VectorInfo End\nDatasetHeader End\nvector data follows\n");
    {
        Header h;
        ASSERT_EQ(eg_dshdr(&h.h, vector.c_str()), 0) << error_text();
        EXPECT_EQ(h->coordspace.coordinate_type, CoordSys_EN);
        EXPECT_STREQ(h->coordspace.units, "METERS");
        EXPECT_EQ(std::string(h->DataFile), dir.file("v"));
    }
}

// A raster translator for the tests: claims ".tif" files, and counts what it was asked.
struct FakeTranslator {
    static inline int headers = 0, attrs = 0;
    static inline std::string last_path;
    static int read_header(DatasetHeader **out, const char *path) {
        ++headers;
        last_path = path;
        if (std::string(path).find(".tif") == std::string::npos)
            return kss_error::raster_filetype_unknown();
        ea_dshdr(out);
        (*out)->DataType = DataType_Raster;
        (*out)->DataFile = strsave(path);
        (*out)->rasterinfo.NrOfBands = 3;
        return 0;
    }
    static int file_attrs(DatasetHeader *, const char *path) {
        ++attrs;
        last_path = path;
        return 0;
    }
    static const char *extensions(const RasterTranslator *) { return ".tif;.tiff"; }
    FakeTranslator() {
        headers = attrs = 0;
        KSS_register_raster_translators(read_header, file_attrs, extensions);
    }
    ~FakeTranslator() { KSS_register_raster_translators(nullptr, nullptr, nullptr); }
};

TEST(DatasetHeader, ForeignImagesUseASideHeaderOrATranslator) {
    TempDir dir;
    FakeTranslator translator;
    const std::string image = dir.file("x.tif");
    write_file(image, "II*");
    const std::string side = dir.file("x.kss");

    // A side header of a translated dataset whose data file is the image itself.
    write_file(side, "DatasetHeader Begin\n DataSetType = Translated\n DataType = Raster\n"
                     " DataFile = \"x.tif\"\n Description = \"side\"\n RasterInfo Begin\n"
                     "  NrOfBands = 1\n RasterInfo End\nDatasetHeader End\n");
    {
        Header h;
        ASSERT_EQ(eg_dshdr(&h.h, image.c_str()), 0) << error_text();
        EXPECT_STREQ(h->Description, "side");
        EXPECT_EQ(std::string(h->Name), image);
        EXPECT_EQ(FakeTranslator::attrs, 1); // the translator was found for the data file
        EXPECT_EQ(FakeTranslator::last_path, image);
        EXPECT_EQ(FakeTranslator::headers, 0);
    }
    // A side header of another kind is not used: the translator reads the image.
    write_file(side, kRaster);
    {
        Header h;
        ASSERT_EQ(eg_dshdr(&h.h, image.c_str()), 0) << error_text();
        EXPECT_EQ(h->Description, nullptr);
        EXPECT_EQ(h->DataSetType, DataSetType_Translated);
        EXPECT_EQ(h->rasterinfo.NrOfBands, 3);
        EXPECT_EQ(FakeTranslator::headers, 1);
    }
    // A web address is handed to the translators, never opened here.
    {
        Header h;
        EXPECT_EQ(eg_dshdr(&h.h, "http://example.invalid/a.jp2"), 169);
        EXPECT_EQ(FakeTranslator::last_path, "http://example.invalid/a.jp2");
        EXPECT_EQ(h.h, nullptr);
    }
}

TEST(DatasetHeader, WritingATranslatedDatasetWritesTheSideHeaderAndWorldFile) {
    TempDir dir;
    kestrum_test::EnvGuard registry("KSM_REGISTRY_DIR", dir.file("registry").c_str());
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    ksm_reg_close_key(key);

    const std::string image = dir.file("x.tif");
    Header h;
    df_raster_dshdr(&h.h, image.c_str(), 4, 3, 1, CellType_Unsigned8BitInteger);
    h->DataSetType = DataSetType_Translated;
    safe_free(h->DataFile);
    h->DataFile = strsave(image.c_str());
    safe_free(h->coordspace.datum);
    safe_free(h->coordspace.projection);
    h->coordspace.datum = strsave("WGS84");
    h->coordspace.projection = strsave("SUTM55");
    h->coordspace.coordinate_type = CoordSys_EN;
    h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 10;
    h->rasterinfo.RegistrationCoord = {1000, 5000, NAN};

    write_file(dir.file("x.stats"), "stale");
    ASSERT_EQ(ep_dshdr(h.h, image.c_str()), 0) << error_text();
    EXPECT_EQ(std::string(h->Name), dir.file("x.kss"));
    EXPECT_TRUE(fs::exists(dir.file("x.kss")));
    EXPECT_FALSE(fs::exists(dir.file("x.stats")));
    EXPECT_FALSE(fs::exists(image));
    EXPECT_FALSE(fs::exists(dir.file("x.tfw"))); // the setting is off by default

    CoreSettings settings;
    settings.world_file_on_header_update = true;
    set_core_settings(settings);
    const int written = ep_dshdr(h.h, image.c_str());
    set_core_settings(CoreSettings{});
    ASSERT_EQ(written, 0) << error_text();
    // World files name the centre of the top-left cell.
    EXPECT_EQ(read_file(dir.file("x.tfw")), "10\n-0\n-0\n-10\n1005\n4995");
}

TEST(DatasetHeader, CopiesAreDeepAndWriteTheSame) {
    TempDir dir;
    const std::string in = dir.file("in.kss");
    write_file(in, fixture("dshdr_raster.txt"));
    Header a, b;
    ASSERT_EQ(eg_dshdr(&a.h, in.c_str()), 0);
    ASSERT_EQ(cp_dshdr(&b.h, a.h), 0);
    EXPECT_NE(b->Description, a->Description);
    EXPECT_NE(b->rasterinfo.bandids, a->rasterinfo.bandids);
    // Copying over a header that holds data frees what it held.
    ASSERT_EQ(cp_dshdr_noalloc(b.h, a.h), 0);
    char *text_a = nullptr, *text_b = nullptr;
    ASSERT_EQ(kestrum::ep_to_buffer_of<ep_dshdr>(a.h, &text_a), 0);
    ASSERT_EQ(kestrum::ep_to_buffer_of<ep_dshdr>(b.h, &text_b), 0);
    EXPECT_EQ(without_time(text_a), without_time(text_b));
    safe_free(text_a);
    safe_free(text_b);
    DatasetHeader *none = reinterpret_cast<DatasetHeader *>(1);
    EXPECT_EQ(cp_dshdr(&none, nullptr), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(DatasetHeader, HeadersOfNewDatasets) {
    Header raster;
    df_raster_dshdr(&raster.h, "/d/new.kss", 640, 480, 3, CellType_IEEE4ByteReal);
    EXPECT_STREQ(raster->DataFile, "/d/new");
    EXPECT_EQ(raster->DataType, DataType_Raster);
    EXPECT_EQ(raster->DataSetType, DataSetType_KSStorage);
    EXPECT_EQ(raster->rasterinfo.CellSize, 4);
    ASSERT_NE(raster->rasterinfo.bandids, nullptr);
    EXPECT_EQ(raster->rasterinfo.bandids[2].Value, nullptr);
    EXPECT_STREQ(raster->coordspace.units, "natural");

    Header vector;
    df_vector_dshdr(&vector.h, "/d/lines.ksv");
    EXPECT_STREQ(vector->DataFile, "/d/lines");
    EXPECT_EQ(vector->vectorinfo.Type, VecType_KSVEC);

    Header import;
    df_dshdr_import(&import.h);
    EXPECT_STREQ(import->Version, "7.1");
    EXPECT_STREQ(import->Description, "");
    EXPECT_EQ(import->ByteOrder, ByteOrder_LSBFirst);
    EXPECT_EQ(import->DataType, DataType_Unknown);
    EXPECT_EQ(import->rasterinfo.CellSize, -1);
    EXPECT_EQ(import->rasterinfo.NrOfBands, -1);
    EXPECT_EQ(import->rasterinfo.null_value_set, 0);

    Algorithm *a = nullptr;
    ea_algorithm(&a);
    df_coordspace_noalloc(&a->coordspace);
    a->TopLeftCorner = {10, 20, NAN};
    a->BottomRightCorner = {30, 40, NAN};
    Header fake;
    ASSERT_EQ(KSS_create_fake_dshdr(&fake.h, a), 0);
    EXPECT_EQ(fake->DataType, DataType_Vector);
    EXPECT_EQ(fake->vectorinfo.extents.BottomRightCorner.y, 40);
    EXPECT_STREQ(fake->coordspace.datum, "RAW");
    ef_algorithm(a);
}

TEST(DatasetHeader, VirtualDatasetsAreMarkedAndWrittenBack) {
    TempDir dir;
    const std::string path = dir.file("vds.kss");
    const std::string text = fixture("clash_virtual.kss");
    write_file(path, text);
    Header h;
    ASSERT_EQ(eg_dshdr(&h.h, path.c_str()), 0) << error_text();
    ASSERT_NE(h->algorithm, nullptr);
    EXPECT_EQ(h->DataType, DataType_Raster);
    EXPECT_EQ(h->rasterinfo.CellType, CellType_IEEE8ByteReal);
    // Written back, the header keeps its algorithm.
    ASSERT_EQ(ep_dshdr(h.h, path.c_str()), 0) << error_text();
    EXPECT_NE(read_file(path).find("\tAlgorithm Begin\n"), std::string::npos);
    Header again;
    ASSERT_EQ(eg_dshdr(&again.h, path.c_str()), 0) << error_text();
    ASSERT_NE(again->algorithm, nullptr);
    EXPECT_EQ(again->algorithm->BottomRightCorner.x, 100.0);
}

TEST(DatasetHeader, LargeDatasetsOpenWithTheirSizes) {
    TempDir dir;
    const std::string data = dir.file("big");
    const int64_t lines = 40000, cells = 40000, bands = 3;
    const int64_t size = lines * cells * bands + 512; // 4.8 GB
    { std::ofstream f(data, std::ios::binary); }
    if (truncate(data.c_str(), size) != 0)
        GTEST_SKIP() << "no sparse file of " << size << " bytes here";
    write_file(dir.file("big.kss"),
               "DatasetHeader Begin\n DataSetType = KSStorage\n DataType = Raster\n"
               " HeaderOffset = 512\n RasterInfo Begin\n  CellType = Unsigned8BitInteger\n"
               "  NrOfLines = 40000\n  NrOfCellsPerLine = 40000\n  NrOfBands = 3\n"
               " RasterInfo End\nDatasetHeader End\n");
    Header h;
    ASSERT_EQ(eg_dshdr(&h.h, dir.file("big.kss").c_str()), 0) << error_text();
    EXPECT_EQ(std::string(h->DataFile), data);
    const int64_t expected = h->HeaderOffset + int64_t{h->rasterinfo.NrOfLines} *
                                                   h->rasterinfo.NrOfCellsPerLine *
                                                   h->rasterinfo.NrOfBands * h->rasterinfo.CellSize;
    EXPECT_EQ(expected, size);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(h->DataFile)), expected);
}

TEST(DatasetHeader, FourierTransformInformationIsFoundThroughLayers) {
    TempDir dir;
    const std::string spectrum = dir.file("spectrum.kss");
    write_file(spectrum, "DatasetHeader Begin\n DataType = Raster\n RasterInfo Begin\n"
                         "  NrOfBands = 2\n RasterInfo End\n FFTInfo Begin\n"
                         "  PadCellX = 7\n FFTInfo End\nDatasetHeader End\n");
    Header plain;
    write_file(dir.file("plain.kss"), kRaster);
    ASSERT_EQ(eg_dshdr(&plain.h, dir.file("plain.kss").c_str()), 0);
    EXPECT_EQ(dshdr_is_fft(plain.h), 0);
    FFTInfo *fft = reinterpret_cast<FFTInfo *>(1);
    EXPECT_EQ(fft_find_info(plain.h, &fft), 1);
    EXPECT_EQ(fft, nullptr);

    // A virtual dataset whose second layer is the transform.
    Header vds;
    ea_dshdr(&vds.h);
    ea_algorithm(&vds->algorithm);
    Surface *s = static_cast<Surface *>(std::calloc(1, sizeof(Surface)));
    vds->algorithm->surfaces = s;
    Stream *first = static_cast<Stream *>(std::calloc(1, sizeof(Stream)));
    Stream *second = static_cast<Stream *>(std::calloc(1, sizeof(Stream)));
    first->Type = Stream_DynamicLink; // links are passed over
    first->Dataset = strsave(spectrum.c_str());
    second->Type = Stream_Pseudo;
    second->TurnedOff = 1;
    second->Description = strsave("(re) fft - spectrum");
    second->Dataset = strsave(spectrum.c_str());
    first->next = second;
    second->previous = first;
    s->streams = first;

    EXPECT_EQ(dshdr_is_fft(vds.h), 0); // the transform layer is switched off
    second->TurnedOff = 0;
    EXPECT_EQ(alg_is_fft(vds->algorithm), 1);
    EXPECT_EQ(dshdr_is_fft(vds.h), 1);
    ASSERT_EQ(fft_find_info(vds.h, &fft), 0);
    ASSERT_NE(fft, nullptr);
    EXPECT_EQ(fft->FrequencyLevel, 1);
    EXPECT_EQ(fft->PadCellX, 7);
    ef_fftinfo(fft);
}

} // namespace
