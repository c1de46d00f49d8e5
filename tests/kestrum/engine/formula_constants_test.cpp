// Dataset constants and USERSTATS terms resolved against the statistics of a dataset's regions,
// with the refusals the set-up reports; eigen figures judged against numpy.

#include "engine/graph/dsinput.h"
#include "engine/graph/layers.h"
#include "engine/graph/pe_context.h"
#include "engine/nodes/formula/formula_constants.h"
#include "kestrum/engine/class_stats.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/formula/expr.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A three-band header with regions "All" (statistics below) and "bare" (none), band
// descriptions "red", "green", "blue", 1000 cells a line over 400 lines; a layer of two stream
// inputs reading bands 3 and 1 of it.
class Constants : public ::testing::Test {
  protected:
    // Means, medians, minima, maxima and null counts differ from band to band, so picking the
    // wrong band gives a wrong number. The expected values in the tests are worked from these
    // figures and must change with them.
    void SetUp() override {
        header_.DataType = DataType_Raster;
        RasterInfo &ri = header_.rasterinfo;
        ri.NrOfBands = 3;
        ri.NrOfCellsPerLine = 1000;
        ri.NrOfLines = 400;
        ri.bandids = static_cast<BandId *>(malloc_or_die(3 * sizeof(BandId)));
        const char *names[] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i) {
            // The array comes from a malloc-style call, so an entry is given default values before
            // its name is filled in.
            ri.bandids[i] = BandId{};
            ri.bandids[i].Value = strsave(names[i]);
        }
        Stats *s = nullptr;
        ea_msstats_spec(&s, 3);
        const double cov[3][3] = {{4, 2, 0.5}, {2, 9, 1}, {0.5, 1, 16}};
        for (int i = 0; i < 3; ++i) {
            // Band 3 gets a single cell so that STDEV meets a divisor of n - 1 = 0; the other two
            // bands have 100.
            s->NumberOfNonNullCells[i] = i == 2 ? 1 : 100;
            s->NumberOfNullCells[i] = 7 * i;
            s->MinimumValue[i] = -i;
            s->MaximumValue[i] = 10 + i;
            // The mean of band b, counted from 1, is 0.5 + b: 1.5, 2.5 and 3.5.
            // UserStatisticsOfARegion relies on this rule.
            s->MeanValue[i] = 1.5 + i;
            s->MedianValue[i] = 2 + i;
            for (int j = 0; j < 3; ++j)
                s->CovarianceMatrix[i][j] = cov[i][j];
        }
        // "All" goes in first because the tests take the head of the region list to be the region
        // with statistics.
        add_region("All", s);
        add_region("bare", nullptr);
        d_.header = &header_;
        // Input numbers and band numbers differ on purpose: I1 stands for band 3 and I2 for band
        // 1, so a mix-up of the two shows in the result.
        bands_[0] = "3";
        bands_[1] = "1";
        for (int i = 0; i < 2; ++i) {
            inputs_[i].StreamInputID = i + 1;
            infos_[i].input = &inputs_[i];
            // This points into the string's own buffer, so bands_ must stay unchanged while layer_
            // is in use. The same goes for all_ and the region argument below.
            infos_[i].band = bands_[i].data();
        }
        // Makes R1 in a formula mean the region "All".
        region_arg_.RegionNumber = 1;
        region_arg_.RegionName = all_.data();
        stream_.formula.region_args = &region_arg_;
        stream_.formula.nr_region_args = 1;
        layer_.stream = &stream_;
        layer_.inputs = infos_;
        layer_.input_count = 2;
        layer_.ds_input = &d_;
        c_.guard = 1;
    }
    void TearDown() override {
        // header_ is a member of the fixture, so its contents are released here but not the header
        // itself.
        ef_dshdr_contents(&header_);
        kestrum::engine::release_pool(&c_);
    }
    // The region keeps the stats pointer it is handed, and null makes a region without statistics.
    // The method returns void because ASSERT_EQ needs that; a failed assertion leaves this helper
    // but not SetUp.
    void add_region(const char *name, Stats *stats) {
        RegionInfo *r = nullptr;
        ea_regioninfo(&r);
        r->RegionName = strsave(name);
        r->stats = stats;
        ASSERT_EQ(KSS_add_region(&header_, r), 0);
    }

    // The value of a dataset constant, or NAN with the messages when refused.
    double value(const char *text, int sigma_input = 0) {
        ExprNode *tree = nullptr;
        // A null return means the text was parsed. Otherwise the returned message belongs to the
        // caller and is freed here, and the test is marked as failed, so a syntax error can't pass
        // for an expected refusal.
        if (char *error = string_to_expr(&tree, text)) {
            ADD_FAILURE() << text << ": " << error;
            safe_free(error);
            return NAN;
        }
        double v = NAN;
        // Emptied before the call so that messages() shows what this constant reported and not
        // what an earlier one left behind.
        c_.messages[0] = '\0';
        try {
            // A refusal arrives as a thrown Abort. It is caught here so that the tree is still
            // freed and the caller sees NAN.
            v = get_dataset_constant(&c_, tree, &header_, &layer_, sigma_input);
        } catch (const kestrum::engine::Abort &) {
            v = NAN;
        }
        free_ExprNode(tree);
        return v;
    }
    std::string messages() const { return c_.messages; }

    DatasetHeader header_{};
    dsinput d_{};
    StreamInput inputs_[2]{};
    streaminput_info infos_[2]{};
    std::string bands_[2];
    std::string all_ = "All";
    RegionArg region_arg_{};
    Stream stream_{};
    streaminfo layer_{};
    pe_context c_{};
};

// The expected values follow from the fixture's covariance matrix. DETCOV() is 4 * (9 * 16 - 1) -
// 2 * (2 * 16 - 0.5) + 0.5 * (2 - 4.5) = 507.75, and DETCORR() is that over 4 * 9 * 16 = 576.
TEST_F(Constants, FiguresOfTheRegionAndBand) {
    // Eigenvalues run from largest to smallest, and the band's position in the band list picks
    // one: in the list B3, B1, B2 the band B2 is third and gets cov_eig[2]. As a check, they add
    // up to the trace, 4 + 9 + 16 = 29 here and 3 for the correlations.
    const double cov_eig[] = {16.19110036215136, 9.512046486487753, 3.2968531513608923};
    const double corr_eig[] = {1.362678421475393, 0.9713371708759746, 0.6659844076486323};
    // STDEV and STDEVNM1 differ by the divisor: for band 2 the first is the root of 99 * 9 / 100 =
    // 8.91, about 2.985, the second the root of 9.
    struct Case {
        const char *text;
        double want;
        int sigma_input = 0;
    } cases[] = {
        {"NRBANDS()", 3},
        {"NRROWS()", 400},
        {"NRCOLS()", 1000},
        {"MAXCELLX()", 999},
        {"MAXCELLY()", 399},
        {"MEAN()", 1.5}, // band 1 of "All"
        {"MEAN(,,B2)", 2.5},
        {"MEAN(,R1,'blue')", 3.5},
        {"MEAN(,'all',I1)", 3.5}, // input 1 reads band 3
        {"RMIN(,,B3)", -2},
        {"RMAX(,,B3)", 12},
        {"MEDIAN(,,B2)", 3},
        {"NRNULLS(,,B3)", 14},
        {"NRNONNULLS(,,B2)", 100},
        {"COVAR(,,B2,3)", 1},
        {"CORR(,,B1,2)", 2 / std::sqrt(4.0 * 9.0)},
        {"STDEV(,,B2)", std::sqrt(99 * 9.0 / 100)},
        {"STDEV(,,B3)", 0}, // one cell: n - 1 = 0
        {"STDEVNM1(,,B2)", 3},
        {"DETCOV()", 507.75},
        {"DETCOV(B1..B2 | )", 32},
        {"DETCORR()", 0.8815104166666666},
        {"COV_EVAL(,,B1)", cov_eig[0]},
        {"COV_EVAL(B3, B1, B2 |,,B2)", cov_eig[2]},
        {"CORR_EVAL(,,B3)", corr_eig[2]},
        {"COV_EVAL(B1, B3 |,,B3)", 3.9792027106038526},
    };
    for (const Case &c : cases) {
        const double got = value(c.text, c.sigma_input);
        // The tolerance is relative for large values and absolute below 1, so an expected 0 still
        // has room of 1e-12; for 507.75 it is about 5e-10.
        EXPECT_NEAR(got, c.want, 1e-12 * std::max(1.0, std::fabs(c.want)))
            << c.text << ": " << messages();
    }
}

// Eigenvector elements: PC_COV row p is the band's position, INVPC_COV the transpose.
TEST_F(Constants, EigenvectorElementsSatisfyTheEigenEquation) {
    // Must match the matrix that SetUp stores, since the eigenvectors are computed from that one.
    const double cov[3][3] = {{4, 2, 0.5}, {2, 9, 1}, {0.5, 1, 16}};
    for (int k = 1; k <= 3; ++k) {
        const double lambda = value(("COV_EVAL(,,B" + std::to_string(k) + ")").c_str());
        std::vector<double> v(3);
        for (int p = 0; p < 3; ++p) {
            const std::string args = "(,,B" + std::to_string(p + 1) + "," + std::to_string(k) + ")";
            v[p] = value(("PC_COV" + args).c_str());
            // Exact equality holds because both names address the same element, with band and
            // component swapped.
            EXPECT_EQ(
                value(("INVPC_COV(,,B" + std::to_string(k) + "," + std::to_string(p + 1) + ")")
                          .c_str()),
                v[p]);
        }
        // Checks that matrix times vector equals lambda times vector. This holds for either sign
        // of an eigenvector, so no signs have to be fixed in expected figures.
        for (int i = 0; i < 3; ++i) {
            double av = 0;
            for (int j = 0; j < 3; ++j)
                av += cov[i][j] * v[j];
            EXPECT_NEAR(av, lambda * v[i], 1e-9) << "component " << k;
        }
    }
}

// A refusal has to give both NAN and its message. Messages are matched as substrings; the first
// case spells out the full form, with the constant printed back and B1 written as BAND1.
TEST_F(Constants, Refusals) {
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"COVAR(,,B1,0)", "Dataset constant error: COVAR(,,BAND1) - Bad component number"},
        {"COVAR(,,B1,4)", "Bad component number"},
        {"PC_COV(B1, B2 |,,B3,1)", "Desired band not in band list"},
        {"PC_COV(B1, B2 |,,B1,3)", "Bad component number"},
        {"MEAN(D1)", "Bad dataset number"},
        {"MEAN(,'nowhere')", "Cannot find region"},
        {"MEAN(,'bare')", "Statistics have not been calculated"},
        {"MEAN(,,B4)", "Cannot find band"},
        {"MEAN(,,'purple')", "Cannot find band"},
        {"DETCOV(B1, B4 |)", "Cannot find BAND4"},
        {"DETCOV(B1, B2, B3, B1 |)", "Too many bands in list"},
        {"MEAN('/nonexistent/x.kss')", "x.kss"},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(std::isnan(value(c.text))) << c.text;
        EXPECT_NE(messages().find(c.message), std::string::npos) << c.text << ": " << messages();
    }
    // An input number beyond the layer's stream inputs.
    layer_.input_count = 0;
    EXPECT_TRUE(std::isnan(value("MEAN(,,I1)")));
    EXPECT_NE(messages().find("Cannot find band"), std::string::npos) << messages();
    // Put back so that the checks below fail for their own reason and not for a missing input.
    layer_.input_count = 2;
    // Missing figures.
    Stats *s = header_.rasterinfo.regions->stats;
    // The pointer is cleared after the free so that deleting the region later doesn't release the
    // array twice. This has to come before the regions are deleted, because s belongs to the first
    // of them.
    safe_free(s->MedianValue);
    s->MedianValue = nullptr;
    EXPECT_TRUE(std::isnan(value("MEDIAN()")));
    EXPECT_NE(messages().find("Statistic has not been calculated"), std::string::npos);
    // Without regions at all.
    while (header_.rasterinfo.regions != nullptr)
        KSS_delete_region(&header_, header_.rasterinfo.regions->RegionName);
    // An empty region list has a message of its own, distinct from the one for a name that isn't
    // found.
    EXPECT_TRUE(std::isnan(value("MEAN()")));
    EXPECT_NE(messages().find("No regions have been defined"), std::string::npos);
}

// I1 in the band list resolves through the layer to band 3, so B2, I1 gives bands 2 and 3 in the
// order written.
TEST_F(Constants, UserStatisticsOfARegion) {
    struct Case {
        const char *text;
        std::vector<int32_t> bands; // 1-based band numbers, or empty for a refusal
        const char *message;
    } cases[] = {
        {"f(USERSTATS(, 'All', B2, I1))", {2, 3}, ""},
        {"f(USERSTATS(, R1, B1..B3))", {1, 2, 3}, ""},
        {"f(USERSTATS(, 'bare', B1))",
         {},
         "User Statistics error: USERSTATS(,'bare',BAND1) - Statistics have not been calculated"},
        {"f(USERSTATS(, 'All', B7))", {}, "Cannot find BAND7"},
    };
    for (const Case &c : cases) {
        ExprNode *tree = nullptr;
        if (char *error = string_to_expr(&tree, c.text)) {
            ADD_FAILURE() << c.text << ": " << error;
            safe_free(error);
            continue;
        }
        // USERSTATS is parsed as an argument of a function, hence the f(...) around it; the term
        // is the first argument and lives inside the tree.
        const ExprNode *term = tree->u.function.args;
        ASSERT_EQ(term->kind, EXPR_USERSTATS);
        ClassStats *cs = nullptr;
        c_.messages[0] = '\0';
        try {
            cs = get_userstats(&c_, term, &header_, &layer_);
        } catch (const kestrum::engine::Abort &) {
        }
        // The tree goes before the result is looked at, so term must not be used from here on.
        free_ExprNode(tree);
        if (c.bands.empty()) {
            EXPECT_EQ(cs, nullptr) << c.text;
            EXPECT_NE(messages().find(c.message), std::string::npos)
                << c.text << ": " << messages();
            continue;
        }
        ASSERT_NE(cs, nullptr) << c.text << ": " << messages();
        ASSERT_EQ(cs->nbands, static_cast<int32_t>(c.bands.size()));
        // The name comes from the region found, so R1 also yields "All".
        EXPECT_STREQ(cs->region_name, "All");
        for (size_t i = 0; i < c.bands.size(); ++i) {
            EXPECT_EQ(cs->bands[i], c.bands[i]) << c.text;
            EXPECT_EQ(cs->mean[i], 0.5 + c.bands[i]) << c.text;
        }
        // The statistics returned belong to the caller.
        ef_kssstats(cs);
    }
}

// Regions are looked up by number, through the formula's region arguments, or by name without
// regard to case. Number 5 has no argument and finds nothing.
TEST_F(Constants, RegionAndBandLookUps) {
    RegionSpec by_number{SPEC_NUMBER, nullptr, 1}, unknown{SPEC_NUMBER, nullptr, 5};
    std::string bare = "BARE";
    RegionSpec by_name{SPEC_NAME, bare.data(), 0};
    EXPECT_STREQ(rname_from_rspec(&stream_.formula, &by_number), "All");
    EXPECT_EQ(rname_from_rspec(&stream_.formula, &unknown), nullptr);
    EXPECT_EQ(find_region(&stream_.formula, &header_, &by_number), header_.rasterinfo.regions);
    ASSERT_NE(find_region(&stream_.formula, &header_, &by_name), nullptr);
    EXPECT_STREQ(find_region(&stream_.formula, &header_, &by_name)->RegionName, "bare");
    EXPECT_EQ(find_region(&stream_.formula, &header_, &unknown), nullptr);
    // The same specification that found a region a moment ago finds none once the header is not a
    // raster.
    header_.DataType = DataType_Vector;
    EXPECT_EQ(find_region(&stream_.formula, &header_, &by_number), nullptr);
    header_.DataType = DataType_Raster;
    // The result is an index from 0 while input numbers count from 1: input 1 reads band "3",
    // index 2. Numbers below 1 or above the input count give -1.
    EXPECT_EQ(find_bindex_from_inum(1, &layer_), 2);
    EXPECT_EQ(find_bindex_from_inum(2, &layer_), 0);
    EXPECT_EQ(find_bindex_from_inum(0, &layer_), -1);
    EXPECT_EQ(find_bindex_from_inum(3, &layer_), -1);
}

} // namespace
