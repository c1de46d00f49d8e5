// SAVE ... AS DATASET: the written data against GDAL's translation of the same raster, the
// refusals that leave the disk untouched, and a write that fails halfway.
#include "batch_script.h"
#include "be_objects.h"

#include "dataset_replacement.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "system_call_override.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using batch_test::run_text;
using batch_test::var;

namespace {

Algorithm *fixture = nullptr;

// The GUI thread's answer to "copy the window's algorithm": a copy of the fixture.
long copy_request(int code, long, long) {
    if (code != 8 || !fixture)
        return 0;
    Algorithm *copy = nullptr;
    return cp_algorithm(&copy, fixture) == 0 ? reinterpret_cast<long>(copy) : 0;
}

std::set<std::string> names_in(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

class BatchSaveDataset : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    kestrum_test::TempDir out;
    int window = 0;
    void SetUp() override {
        ASSERT_EQ(PE_initialise("g_kestrum_batch_test"), 0) << KSS_error_text();
        ASSERT_EQ(eg_algorithm(&fixture, kestrum_test::data_path("ksmde/rgb.alg").c_str()), 0)
            << KSS_error_text();
        be_gui_request = &copy_request;
    }
    void TearDown() override {
        be_run_release();
        be_gui_request = nullptr;
        be_current.window = nullptr;
        ef_algorithm(fixture);
        fixture = nullptr;
    }
    // Runs the SAVE statement on the window's algorithm and reads back the error variables.
    batch_test::Run save(const std::string &args) {
        return run("$a = COPY ALGORITHM FROM WINDOW\n$ERROR = 7\n$ERROR_TEXT = \"old\"\n"
                   "SAVE $a AS DATASET " +
                   args + "\n");
    }
    // Runs a script that finds the fixture as its window's algorithm.
    batch_test::Run run(const std::string &text) {
        const std::string path = dir.file("save.ksb");
        kestrum_test::write_file(path, text);
        be_run_release();
        be_current.window = &window;
        batch_test::captured().clear();
        be_set_output_hook(&batch_test::capture);
        char *argv[] = {const_cast<char *>(path.c_str())};
        batch_test::Run r;
        r.result = be_run_script(path.c_str(), 1, argv);
        be_set_output_hook(nullptr);
        r.output = batch_test::captured();
        return r;
    }
};

TEST_F(BatchSaveDataset, WritesTheDataGdalTranslates) {
    const std::string target = out.file("x.kss");
    const batch_test::Run r = save("\"" + target + "\" INT16 \"none\" 320 256");
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$ERROR"), "n:0");
    EXPECT_EQ(var("$ERROR_TEXT"), "s:");
    const std::set<std::string> written = names_in(out.path());
    ASSERT_EQ(written.size(), 2u);
    std::string data;
    for (const auto &n : written)
        if (n != "x.kss")
            data = out.file(n);
    ASSERT_FALSE(data.empty());
    // Data values of every layer, the stack written last layer first: the twin's bands reversed.
    const std::string twin = dir.file("twin.bil");
    kestrum_test::checked_command_output(
        "gdal_translate -q -ot Int16 -of ENVI -co INTERLEAVE=BIL -b 3 -b 2 -b 1 '" +
        kestrum_test::data_path("ksmde/rgb") + "' '" + twin + "'");
    int status = -1;
    kestrum_test::command_output("cmp '" + data + "' '" + twin + "'", status);
    EXPECT_EQ(status, 0) << data;
    // The header names the bands as written, and carries no null value.
    const std::string header = kestrum_test::read_file(target);
    const size_t blue = header.find("\"Blue\""), green = header.find("\"Green\""),
                 red = header.find("\"Red\"");
    EXPECT_TRUE(blue < green && green < red && red != std::string::npos) << header;
    EXPECT_EQ(header.find("NullCellValue"), std::string::npos) << header;
}

// A 3 x 3 filter has no value for the one-cell border: there the written cells hold a null
// value that the header declares, one the data cannot hold when none was chosen; every other cell
// is the filter of GDAL's reading of the dataset.
TEST_F(BatchSaveDataset, CellsWithoutAValueHoldTheDeclaredNull) {
    const std::string target = out.file("f.kss");
    const batch_test::Run r =
        run("$a = COPY ALGORITHM FROM WINDOW\nFIRST GREEN LAYER\nDELETE LAYER\nFIRST BLUE LAYER\n"
            "DELETE LAYER\nFIRST RED LAYER\nDELETE TRANSFORM\nADD CONVOLUTION FILTER\n$rows = GET "
            "FILTER ROWS\n$r = 1\n"
            "row:\n$c = 1\ncol:\nSET FILTER MATRIX $c $r ($r - 1) * 3 + $c\n$c = $c + 1\n"
            "IF $c <= 3 THEN GOTO col\n$r = $r + 1\nIF $r <= 3 THEN GOTO row\n"
            "SET FILTER SCALE 45\nSAVE $a AS DATASET \"" +
            target + "\" IEEE8 \"none\" 320 256\n");
    ASSERT_EQ(r.result, 0) << r.output;
    ASSERT_EQ(var("$rows"), "n:3");
    ASSERT_EQ(var("$ERROR"), "n:0") << var("$ERROR_TEXT");
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, target.c_str()), 0) << KSS_error_text();
    EXPECT_EQ(h->rasterinfo.null_value_set, 1);
    const double null_value = h->rasterinfo.NullCellValue;
    EXPECT_EQ(null_value, -DBL_MAX);
    ef_dshdr(h);
    std::string data;
    for (const auto &n : names_in(out.path()))
        if (n != "f.kss")
            data = kestrum_test::read_file(out.file(n));
    constexpr int W = 320, H = 256;
    ASSERT_EQ(data.size(), sizeof(double) * W * H);
    const std::string twin = dir.file("twin.raw");
    kestrum_test::checked_command_output("gdal_translate -q -ot Float64 -of ENVI -b 1 '" +
                                         kestrum_test::data_path("ksmde/rgb") + "' '" + twin + "'");
    const std::string input = kestrum_test::read_file(twin);
    ASSERT_EQ(input.size(), sizeof(double) * W * H);
    auto at = [](const std::string &bytes, int y, int x) {
        double v;
        memcpy(&v, bytes.data() + (static_cast<size_t>(y) * W + x) * sizeof(double), sizeof v);
        return v;
    };
    int nulls = 0, differ = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const double got = at(data, y, x);
            if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
                nulls += got == null_value;
                continue;
            }
            // Coefficient row 0 meets the line above, column 0 the cell to the left.
            double sum = 0;
            for (int i = 0; i < 3; i++)
                for (int k = 0; k < 3; k++)
                    sum += (i * 3 + k + 1) * at(input, y - 1 + i, x - 1 + k);
            differ += std::abs(got - sum / 45) > 1e-9;
        }
    EXPECT_EQ(nulls, 2 * W + 2 * H - 4);
    EXPECT_EQ(differ, 0);
}

TEST_F(BatchSaveDataset, OptionsAreReadInOrder) {
    // 0 is the null value, "none" switches it off again, 500 is the width; the height keeps the
    // algorithm's 256 cells.
    const std::string target = out.file("o.kss");
    save("\"" + target + "\" 0 UINT8 \"none\" 500");
    ASSERT_EQ(var("$ERROR"), "n:0") << var("$ERROR_TEXT");
    const std::string header = kestrum_test::read_file(target);
    EXPECT_NE(header.find("NrOfCellsPerLine\t= 500"), std::string::npos) << header;
    EXPECT_NE(header.find("NrOfLines\t= 256"), std::string::npos) << header;
    EXPECT_NE(header.find("CellType\t= Unsigned8BitInteger"), std::string::npos) << header;
    EXPECT_EQ(header.find("NullCellValue"), std::string::npos) << header;
    // A number first and no "none": the output carries the null value.
    save("\"" + target + "\" 7 INT16 64 32");
    ASSERT_EQ(var("$ERROR"), "n:0") << var("$ERROR_TEXT");
    const std::string second = kestrum_test::read_file(target);
    EXPECT_NE(second.find("NrOfCellsPerLine\t= 64"), std::string::npos) << second;
    EXPECT_NE(second.find("NrOfLines\t= 32"), std::string::npos) << second;
    EXPECT_NE(second.find("NullCellValue"), std::string::npos) << second;
}

TEST_F(BatchSaveDataset, RefusalsReportAndWriteNothing) {
    const std::string source = kestrum_test::data_path("ksmde/rgb.kss");
    const std::string before = kestrum_test::read_file(source);
    const std::string x = out.file("x.kss");
    const struct {
        std::string args;
        std::string text;
    } cases[] = {
        {"\"" + x + "\" UINT8 300 320 256",
         "Null value (300.000000) > maximum (255.000000) for specified "
         "output type"},
        {"\"" + x + "\" UINT8 -1 320 256",
         "Null value (-1.000000) < minimum (0.000000) for specified "
         "output type"},
        {"\"" + x + "\" INT16 1.5 320 256",
         "Bad output null value (1.5), contains fractional portion "
         "when output type is an integer"},
        {"\"nodot\"", "Invalid output file specification: nodot"},
        {"\"" + out.file(".kss") + "\"", "Invalid output file specification: " + out.file(".kss")},
        {"\"" + out.file("no/x.kss") + "\"", out.file("no") + " is not a directory"},
        {"\"" + source + "\"", "The file \"" + source +
                                   "\" is a source dataset for the current Algorithm\nPlease "
                                   "choose a different file name"},
        // The same file by another spelling of its path.
        {"\"" + kestrum_test::data_path("ksmde/../ksmde/rgb.kss") + "\"",
         "The file \"" + kestrum_test::data_path("ksmde/../ksmde/rgb.kss") +
             "\" is a source dataset for the current Algorithm\nPlease choose a different file "
             "name"},
    };
    for (const auto &c : cases) {
        const batch_test::Run r = save(c.args);
        EXPECT_EQ(r.result, 0) << c.args << ": " << r.output;
        EXPECT_EQ(var("$ERROR"), "n:1") << c.args;
        EXPECT_EQ(var("$ERROR_TEXT"), "s:" + c.text) << c.args;
        EXPECT_TRUE(names_in(out.path()).empty()) << c.args;
    }
    EXPECT_EQ(kestrum_test::read_file(source), before);
    // Sizes beyond any integer (and one that is no number) are cut to the integer range: no disk
    // holds them.
    for (const char *sizes : {"1.0e20 1.0e20", "-1.0e20 -1.0e20", "1.0e20 SQRT -1"}) {
        const batch_test::Run r = save("\"" + x + "\" UINT8 \"none\" " + sizes);
        EXPECT_EQ(r.result, 0) << sizes << ": " << r.output;
        EXPECT_EQ(var("$ERROR"), "n:1") << sizes;
        EXPECT_TRUE(names_in(out.path()).empty()) << sizes;
    }
    // A file name the source directory resolves, given bare.
    char *cwd = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(kestrum_test::data_path("ksmde").c_str()), 0);
    save("\"rgb.kss\"");
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);
    EXPECT_EQ(var("$ERROR"), "n:1");
    EXPECT_EQ(var("$ERROR_TEXT").rfind("s:The file \"rgb.kss\" is a source dataset", 0), 0u);
    EXPECT_EQ(kestrum_test::read_file(source), before);
    // Every layer off: nothing to save.
    for (Surface *s = fixture->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            l->TurnedOff = 1;
    save("\"" + x + "\"");
    EXPECT_EQ(var("$ERROR_TEXT"), "s:Cannot save an empty Algorithm to a Dataset");
    EXPECT_TRUE(names_in(out.path()).empty());
    // Wrong operands stop the script.
    be_current.window = nullptr;
    const struct {
        std::string script;
        std::string stop;
    } stops[] = {
        {"SAVE 3 AS DATASET \"a.kss\"\n", "Can only save an Algorithm as a Dataset"},
        {"SAVE AS DATASET \"a.kss\"\n",
         "No algorithm specified and no current algorithm to save as a Dataset"},
        {"$a = NEW ALGORITHM\nSAVE $a AS DATASET 5\n", "No filename to save dataset to"},
    };
    for (const auto &s : stops) {
        const batch_test::Run r = run_text(dir, s.script);
        EXPECT_NE(r.result, 0) << s.script;
        EXPECT_EQ(r.output.rfind(s.stop, 0), 0u) << r.output;
    }
}

std::atomic<int> writes_left{0};
ssize_t failing_write(int fd, const void *buffer, size_t size) {
    if (writes_left.fetch_sub(1) <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return kestrum::sys::default_calls().write(fd, buffer, size);
}
ssize_t failing_pwrite(int fd, const void *buffer, size_t size, off_t offset) {
    if (writes_left.fetch_sub(1) <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return kestrum::sys::default_calls().pwrite(fd, buffer, size, offset);
}

TEST_F(BatchSaveDataset, AWriteThatFailsHalfwayLeavesNoDataset) {
    // Count the writes of a whole save, then fail at half of them and at the very last.
    writes_left = 1 << 30;
    kestrum::sys::calls.write = &failing_write;
    kestrum::sys::calls.pwrite = &failing_pwrite;
    save("\"" + out.file("count.kss") + "\" UINT8 \"none\" 320 256");
    const int total = (1 << 30) - writes_left;
    ASSERT_EQ(var("$ERROR"), "n:0");
    ASSERT_GT(total, 2);
    for (const std::string &n : names_in(out.path()))
        unlink(out.file(n).c_str());
    for (const int allowed : {total / 2, total - 1}) {
        writes_left = allowed;
        save("\"" + out.file("x.kss") + "\" UINT8 \"none\" 320 256");
        EXPECT_EQ(var("$ERROR"), "n:1") << allowed;
        // A full disk is said in the system's words.
        EXPECT_NE(var("$ERROR_TEXT").find("No space left on device"), std::string::npos)
            << allowed << " " << var("$ERROR_TEXT");
        EXPECT_TRUE(names_in(out.path()).empty()) << allowed;
    }
    kestrum::sys::calls = kestrum::sys::default_calls();
}

TEST_F(BatchSaveDataset, AFailedWriteKeepsTheOldDatasetWhole) {
    // An I/O error at each call of a save on the output's folder, or a disk that fills up from
    // there on: the old dataset stays byte for byte (or none is left where there was none), or
    // the new one once committed, and the error text holds the system's reason.
    const std::string header = out.file("x.kss"), data = out.file("x");
    const std::string args = "\"" + header + "\" UINT8 \"none\" 32 16";
    int total = 0;
    {
        kestrum_test::InjectedFailure counting(out.path(), 0, 0);
        save(args);
        total = kestrum_test::InjectedFailure::calls();
    }
    ASSERT_EQ(var("$ERROR"), "n:0") << var("$ERROR_TEXT");
    ASSERT_EQ(kestrum_test::directory_entries(out.path()),
              (std::vector<std::string>{"x", "x.kss"}));
    const std::string new_data = kestrum_test::read_file(data);
    ASSERT_GT(total, 6);
    kestrum_test::expect_dataset_replaced_whole(
        out.path(), header, data, total,
        [&](std::string &text) {
            save(args);
            text = var("$ERROR_TEXT");
            return var("$ERROR") == "n:0";
        },
        [&](const std::string &trace) {
            EXPECT_EQ(kestrum_test::read_file(data), new_data) << trace;
        });
}

} // namespace
