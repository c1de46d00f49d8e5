// Class statistics and the region statistics report, judged against numpy.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/engine/class_stats.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"
#include "stats_report.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Figures = std::map<std::string, std::vector<double>>;

// Each figure is filed under the first word of its line in the script's output. The order of
// choices matters to the tests: TablesOfOneRegionMatchNumpy takes entry 0 and reads three values
// from its rows.
struct Expected {
    Figures sample; // what the header's statistics hold
    std::vector<std::pair<std::vector<int32_t>, Figures>> choices; // per band choice
};

// The script runs on the first call only; the function's static object then serves every later
// caller. A failing script is recorded as a test failure without stopping here, so a figure that
// is absent shows up later as an exception from at().
const Expected &numpy_figures() {
    static const Expected expected = [] {
        int status = 0;
        std::string text = kestrum_test::command_output(
            "/usr/bin/python3 " +
                kestrum_test::shell_quote(kestrum_test::data_path("engine/class_stats.py")),
            status);
        EXPECT_EQ(status, 0);
        Expected e;
        // Figures go to the sample until the first "select" line, and from then on to the latest
        // choice.
        Figures *current = &e.sample;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            // A line such as "select 0 2" opens a choice with zero-based bands 0 and 2; the lines
            // after it, up to the next "select", are its figures.
            if (name == "select") {
                std::vector<int32_t> bands;
                int32_t b;
                while (words >> b)
                    bands.push_back(b);
                e.choices.push_back({bands, {}});
                // The pointer has to be taken again after each push_back, because a growing vector
                // may move its elements and leave the former pointer dangling.
                current = &e.choices.back().second;
                continue;
            }
            // Values are appended, so a name that occurs on several lines collects them all in one
            // vector. A line without numbers adds no entry.
            double v;
            while (words >> v)
                (*current)[name].push_back(v);
        }
        return e;
    }();
    return expected;
}

// The header's statistics record of the sample.
Stats *sample_stats(bool with_covariance = true) {
    const Figures &f = numpy_figures().sample;
    Stats *s = nullptr;
    ea_msstats_spec(&s, 3);
    for (int i = 0; i < 3; ++i) {
        s->NumberOfNonNullCells[i] = static_cast<int32_t>(f.at("nonnull")[i]);
        s->NumberOfNullCells[i] = static_cast<int32_t>(f.at("null")[i]);
        s->MinimumValue[i] = f.at("min")[i];
        s->MaximumValue[i] = f.at("max")[i];
        s->MeanValue[i] = f.at("mean")[i];
        s->MedianValue[i] = f.at("median")[i];
        // The script's matrix is one flat list by rows: row 1, column 2 is element 1 * 3 + 2 = 5.
        for (int j = 0; j < 3; ++j)
            s->CovarianceMatrix[i][j] = f.at("cov")[i * 3 + j];
    }
    // The original is released before the copy is stripped, so from here on only the copy may be
    // used. Its rows are freed before the array that points to them, and the field is set to null
    // because that is how the record says it has no covariance.
    if (!with_covariance) {
        Stats *bare = nullptr;
        cp_msstats(&bare, s);
        ef_msstats(s);
        for (int i = 0; i < 3; ++i)
            safe_free(bare->CovarianceMatrix[i]);
        safe_free(bare->CovarianceMatrix);
        bare->CovarianceMatrix = nullptr;
        s = bare;
    }
    return s;
}

// The tolerance is absolute for values up to 1 and relative above that: 0.01 may be off by 1e-9,
// 2500 by 2.5e-6.
void expect_close(double got, double want, const char *what) {
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

// The expected values are a flat list of n * n numbers by rows. The ASSERT leaves only this helper
// when the matrix is null; the calling test carries on with its next check.
void expect_matrix(double **m, const std::vector<double> &want, int n, const char *what) {
    ASSERT_NE(m, nullptr) << what;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            expect_close(m[i][j], want[i * n + j], what);
}

TEST(ClassStats, AgreeWithNumpyForEveryBandChoice) {
    // With no choices the loop below would not run and the test would pass without having compared
    // anything.
    ASSERT_FALSE(numpy_figures().choices.empty());
    Stats *stats = sample_stats();
    DatasetHeader header{};
    // The header borrows this string's buffer, so the string must stay alive and unchanged while
    // the header is in use, and the header must not be handed to ef_dshdr_contents.
    std::string name = "/data/sample.kss";
    header.Name = name.data();
    header.rasterinfo.cellinfo.Xdimension = 2;
    header.rasterinfo.cellinfo.Ydimension = 3;
    for (const auto &[bands, f] : numpy_figures().choices) {
        const int n = static_cast<int>(bands.size());
        // The trace reads bands[1], so every choice from the script needs at least two bands.
        SCOPED_TRACE(testing::Message() << "bands " << bands[0] << "," << bands[1]);
        // The pointer starts as a non-null dummy so that the check for null proves that
        // setup_kssstats clears it on success. It must not be read or freed before that.
        char *message = reinterpret_cast<char *>(1);
        ClassStats *cs = setup_kssstats(&header, "All", stats, bands.data(), n, &message);
        EXPECT_EQ(message, nullptr);
        EXPECT_STREQ(cs->region_name, "All");
        EXPECT_STREQ(cs->dataset_name, "/data/sample.kss");
        for (int i = 0; i < n; ++i) {
            // Bands go in counted from 0 and are kept counted from 1. The results are indexed by
            // position in the choice, the source statistics by band: for bands 0 and 2,
            // cs->mean[1] belongs to stats->MeanValue[2].
            EXPECT_EQ(cs->bands[i], bands[i] + 1);
            EXPECT_EQ(cs->null_cells[i], stats->NumberOfNullCells[bands[i]]);
            EXPECT_EQ(cs->mean[i], stats->MeanValue[bands[i]]);
            EXPECT_EQ(cs->median[i], stats->MedianValue[bands[i]]);
            expect_close(cs->std_dev[i], f.at("std")[i], "std");
            expect_close(cs->std_dev_1[i], f.at("std1")[i], "std (n-1)");
            // Eigenvalues are compared position by position, so the script has to list them in the
            // order the library stores them.
            expect_close(cs->cov_eigenvalues[i], f.at("coveig")[i], "covariance eigenvalue");
            expect_close(cs->corr_eigenvalues[i], f.at("correig")[i], "correlation eigenvalue");
            // 400 cells of 6 square metres.
            EXPECT_DOUBLE_EQ(cs->hectares[i], 0.24);
            EXPECT_DOUBLE_EQ(cs->acres[i], 0.24 * 2.471054);
        }
        expect_matrix(cs->correlation, f.at("corr"), n, "correlation");
        expect_matrix(cs->inverse_covariance, f.at("inv"), n, "inverse covariance");
        expect_close(cs->cov_determinant, f.at("covdet")[0], "covariance determinant");
        expect_close(cs->corr_determinant, f.at("corrdet")[0], "correlation determinant");
        // Eigenvectors: A v = lambda v for each column, and the inverse is the transpose.
        for (int k = 0; k < n; ++k) {
            // The eigenvectors are tested by their defining equation and not against numpy's,
            // since v and -v are equally valid and two libraries may choose different signs.
            for (int i = 0; i < n; ++i) {
                double av = 0;
                for (int j = 0; j < n; ++j)
                    av += cs->covariance[i][j] * cs->cov_eigenvectors[j][k];
                expect_close(av, cs->cov_eigenvalues[k] * cs->cov_eigenvectors[i][k], "A v");
                // Transposing moves values without arithmetic, so these are compared exactly.
                EXPECT_EQ(cs->inv_cov_eigenvectors[k][i], cs->cov_eigenvectors[i][k]);
                EXPECT_EQ(cs->inv_corr_eigenvectors[k][i], cs->corr_eigenvectors[i][k]);
            }
        }
        // Each choice has its own result to release, while the statistics serve all of them and
        // are released once after the loop.
        ef_kssstats(cs);
    }
    ef_msstats(stats);
}

TEST(ClassStats, MissingCovarianceAndSingularMatrices) {
    DatasetHeader header{};
    int32_t bands[] = {0, 1, 2};
    Stats *bare = sample_stats(false);
    // A caller that does not want the error text may pass null for the message.
    ClassStats *cs = setup_kssstats(&header, "r", bare, bands, 3, nullptr);
    EXPECT_EQ(cs->covariance, nullptr);
    EXPECT_EQ(cs->correlation, nullptr);
    EXPECT_EQ(cs->std_dev, nullptr);
    // Without a covariance matrix the figures derived from it stay null or zero, but those that
    // come straight from the statistics, such as the mean, are still filled in.
    EXPECT_EQ(cs->cov_determinant, 0.0);
    EXPECT_NE(cs->mean, nullptr);
    ef_kssstats(cs);
    ef_msstats(bare);
    // Two bands that vary together exactly: the covariance matrix cannot be inverted.
    Stats *s = sample_stats();
    // The determinant of the two chosen bands becomes 4 * 4 - 4 * 4 = 0, while both variances stay
    // positive.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            s->CovarianceMatrix[i][j] = 4.0;
    char *message = nullptr;
    int32_t two[] = {0, 1};
    cs = setup_kssstats(&header, "r", s, two, 2, &message);
    // A failed inversion still returns a result, with only the inverse checked as null. Both the
    // message and the result are the caller's to free.
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "ERROR calculating inverse of covariance matrix");
    EXPECT_EQ(cs->inverse_covariance, nullptr);
    safe_free(message);
    ef_kssstats(cs);
    ef_msstats(s);
}

// The report's callback takes nothing but the text, so the pieces are gathered in a global, which
// report() empties before each run.
std::string g_report;
void collect(const char *text) {
    // The limit applies to each piece passed to the callback, not to the whole report.
    EXPECT_LE(std::string(text).size(), 2047u);
    g_report += text;
}

// A header with regions "All" (statistics of the sample), "empty" (none) and "small".
struct Dataset {
    // The destructor releases the header's contents, which is why its strings are made with
    // strsave. The struct must not be copied, as both copies would release the same memory.
    DatasetHeader header{};
    std::string name = "/data/three.kss";
    Dataset() {
        header.Name = strsave(name.c_str());
        header.DataType = DataType_Raster;
        header.rasterinfo.NrOfBands = 3;
        header.rasterinfo.cellinfo.Xdimension = 0.001;
        header.rasterinfo.cellinfo.Ydimension = 0.001;
        header.coordspace.projection = strsave("Geodetic");
        add("All", sample_stats());
        add("empty", nullptr);
        Stats *two = nullptr;
        // The header has three bands but this region's statistics hold two, so it can be reported
        // for bands 1-2 and not for all bands.
        ea_msstats_spec(&two, 2);
        add("small", two);
    }
    void add(const char *name, Stats *stats) {
        // The region becomes part of the header's list and is released with it, so neither it nor
        // the statistics passed in may be freed by the test.
        RegionInfo *r = static_cast<RegionInfo *>(malloc_or_die(sizeof(RegionInfo)));
        *r = RegionInfo{};
        r->RegionName = strsave(name);
        r->stats = stats;
        EXPECT_EQ(KSS_add_region(&header, r), 0);
    }
    ~Dataset() { ef_dshdr_contents(&header); }
};

std::string report(const DatasetHeader *h, const char *region, const char *bands, const char *width,
                   const char *decimals, bool *ok, std::string *message) {
    // Clearing first keeps the text of an earlier run out of this one. A null message is returned
    // as an empty string.
    g_report.clear();
    char *m = nullptr;
    *ok = region_statistics_report(h, region, bands, width, decimals, collect, &m);
    *message = m ? m : "";
    safe_free(m);
    return g_report;
}

TEST(RegionStatisticsReport, TablesOfOneRegionMatchNumpy) {
    Dataset d;
    bool ok = false;
    std::string message;
    std::string text = report(&d.header, "All", "", "14", "6", &ok, &message);
    ASSERT_TRUE(ok) << message;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with these two lines.
    EXPECT_EQ(text.rfind("STATISTICS FOR DATASET: /data/three.kss\nREGION: All\n", 0), 0u) << text;
    const Figures &f = numpy_figures().sample;
    const Figures &all = numpy_figures().choices[0].second;
    struct Case {
        const char *label;
        std::vector<double> want;
    } cases[] = {
        {"Minimum", f.at("min")},
        {"Maximum", f.at("max")},
        {"Mean", f.at("mean")},
        {"Std. Dev.", all.at("std")},
        {"Std. Dev. (n-1)", all.at("std1")},
        {"Cov. Eigenval.", all.at("coveig")},
        {"Null Cells", f.at("null")},
        // Geodetic cells of 0.001 degrees: 400 of them are 400 hectares.
        {"Area In Hectares", {400, 400, 400}},
    };
    // Six printed decimals round by at most 0.5e-6; the tolerance of 0.6e-6 leaves a little room
    // for the last digit and grows with values above 1.
    for (const Case &c : cases) {
        std::vector<double> got = kestrum_test::report_row(text, c.label);
        ASSERT_EQ(got.size(), 3u) << c.label << "\n" << text;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[i], c.want[i], 0.6e-6 * std::max(1.0, std::fabs(c.want[i]))) << c.label;
    }
    // Layout: labels in 18 characters, columns of the asked width.
    EXPECT_NE(text.find("Mean               " + std::string(14 - 10, ' ')), std::string::npos);
    // Each column is 14 characters plus one space, so 10 spaces stand between "Band1" and "Band2":
    // the separator and 9 of padding.
    EXPECT_NE(text.find("                            Band1          Band2          Band3 \n"),
              std::string::npos)
        << text;
    for (const char *heading :
         {"Correlation Matrix", "Corr. Eigenvectors", "Inv. of Corr. Ev.", "Covariance Matrix",
          "Cov. Eigenvectors", "Inv. of Cov. Ev.", "Determinant", "PC3"})
        EXPECT_NE(text.find(heading), std::string::npos) << heading;
}

TEST(RegionStatisticsReport, EveryRegionWidthsAndRegionProblems) {
    Dataset d;
    bool ok = false;
    std::string message;
    // An empty region name asks for every region. Width "0" and decimals "-1" are not usable and
    // give way to the defaults checked below.
    std::string text = report(&d.header, "", "1-2", "0", "-1", &ok, &message);
    ASSERT_TRUE(ok) << message;
    // A region without statistics gets this line in place of its heading and tables, and the
    // report as a whole still succeeds.
    EXPECT_NE(text.find("Stats not calculated for empty\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("REGION: empty"), std::string::npos);
    EXPECT_NE(text.find("REGION: small"), std::string::npos); // two bands asked, two held
    // Width 12 and 3 decimals by default.
    char mean[64];
    std::snprintf(mean, sizeof mean, "Mean               %12.3f %12.3f \n",
                  numpy_figures().sample.at("mean")[0], numpy_figures().sample.at("mean")[1]);
    EXPECT_NE(text.find(mean), std::string::npos) << text;

    // "All" stands for the header's three bands, but the region holds two. The mismatch is written
    // into the report text and the call still returns true, unlike the conditions in
    // FatalConditions.
    text = report(&d.header, "small", "All", "", "", &ok, &message);
    EXPECT_TRUE(ok);
    EXPECT_NE(text.find("Error in Region small - Number of bands in statistics 2 does not match "
                        "expected 3\n"),
              std::string::npos)
        << text;
}

TEST(RegionStatisticsReport, FatalConditions) {
    Dataset d;
    struct Case {
        const DatasetHeader *header;
        const char *region, *bands, *message;
    } cases[] = {
        {nullptr, "", "", "Dataset not specified"},
        {&d.header, "nowhere", "", "nowhere"},
        {&d.header, "", "9", "Bad band list: \"9\""},
        {&d.header, "", "2-1", "Bad band list: \"2-1\""},
    };
    // Band 9 is beyond the three bands and "2-1" runs backwards. ok starts as true so that the
    // failure must come from the call, and the empty text shows that nothing was sent to the
    // callback before the arguments were checked.
    for (const Case &c : cases) {
        bool ok = true;
        std::string message;
        std::string text = report(c.header, c.region, c.bands, "", "", &ok, &message);
        EXPECT_FALSE(ok);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(text, "");
    }
}

} // namespace

namespace {

TEST(RegionStatisticsReport, RegionsOfASourceDataset) {
    kestrum_test::TempDir tmp;
    Dataset source;
    const std::string source_path = tmp.file("source.kss");
    source.header.DataFile = strsave(tmp.file("source").c_str());
    source.header.DataSetType = DataSetType_KSStorage;
    source.header.rasterinfo.CellType = CellType_Unsigned8BitInteger;
    source.header.rasterinfo.CellSize = 1;
    source.header.rasterinfo.NrOfLines = source.header.rasterinfo.NrOfCellsPerLine = 20;
    ASSERT_EQ(ep_dshdr(&source.header, source_path.c_str()), 0);
    // This header has no regions or statistics of its own, so the "All" found in the report can
    // come only from the source.
    DatasetHeader mine{};
    std::string mine_name = tmp.file("classified.kss");
    mine.Name = mine_name.data();
    // The source is named without a directory and the working directory is not changed, so the
    // report has to look for it beside mine.Name.
    std::string source_name = "source.kss";
    mine.SourceDataset = source_name.data();
    bool ok = false;
    std::string message;
    std::string text = report(&mine, "All", "1", "", "", &ok, &message);
    ASSERT_TRUE(ok) << message;
    EXPECT_NE(text.find("STATISTICS FOR DATASET: "), std::string::npos);
    EXPECT_NE(text.find("(using " + mine_name + " classes/regions)"), std::string::npos) << text;
    EXPECT_NE(text.find("REGION: All"), std::string::npos) << text;
    // A source that cannot be read ends the report with the library's error text.
    std::string missing = "gone.kss";
    mine.SourceDataset = missing.data();
    report(&mine, "", "", "", "", &ok, &message);
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("gone.kss"), std::string::npos) << message;
}

// A header read in another thread records an error while it holds the header lock; the report,
// waiting for that lock to read its source, must not hold what recording an error needs. In a
// fresh run of the program, which a deadlock ends by its alarm.
TEST(RegionStatisticsReport, ReadsItsSourceWhileAnotherThreadReadsAHeader) {
    kestrum_test::in_fresh_process([] {
        // The default action of the alarm signal ends the process, so a deadlock becomes a failure
        // after 20 seconds and not a hang.
        alarm(20);
        kestrum_test::TempDir tmp;
        Dataset source;
        source.header.DataFile = strsave(tmp.file("source").c_str());
        source.header.DataSetType = DataSetType_KSStorage;
        source.header.rasterinfo.CellType = CellType_Unsigned8BitInteger;
        source.header.rasterinfo.CellSize = 1;
        source.header.rasterinfo.NrOfLines = source.header.rasterinfo.NrOfCellsPerLine = 20;
        ASSERT_EQ(ep_dshdr(&source.header, tmp.file("source.kss").c_str()), 0);
        DatasetHeader mine{};
        std::string mine_name = tmp.file("classified.kss"), source_name = "source.kss";
        mine.Name = mine_name.data();
        mine.SourceDataset = source_name.data();
        std::atomic<bool> holding{false};
        // The flag is set only once the lock is held, and the main thread waits for it, so the
        // report cannot get the lock first. The 300 ms give the report time to reach the lock
        // before the error is recorded.
        std::thread reader([&] {
            kss_mutex_on();
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kss_error::internal_error("a header of another thread");
            kss_mutex_off();
        });
        while (!holding)
            std::this_thread::yield();
        bool ok = false;
        std::string message;
        const std::string text = report(&mine, "All", "1", "", "", &ok, &message);
        // The thread uses locals by reference and must be joined before they go out of scope; a
        // check that returned early before this would destroy a joinable thread and terminate the
        // program.
        reader.join();
        EXPECT_TRUE(ok) << message;
        EXPECT_NE(text.find("REGION: All"), std::string::npos) << text;
    });
}

} // namespace
