// The balancing engine's pieces that need no images on disk: the command line and list files,
// transform merging, the water factor, edge finding, the balancer's settings and formulae and
// the failures of balancing, matching and mosaicking without a usable algorithm.

#include "kestrum_ng/ksm_balance.h"
#include "kestrum_ng/ksm_balancer.h"
#include "test_support.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"
#include "kestrum/records/transform.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Keeps copies of messages and errors so that a test can compare their exact text. Every callback
// returns true, and status reports are dropped.
class Recorder : public IKSMStatusClient {
  public:
    std::vector<std::string> errors, messages;
    bool OnStatus(unsigned char, CKSMString &) override { return true; }
    bool OnMessage(CKSMString &t) override {
        messages.push_back(t.GetStdString());
        return true;
    }
    bool OnError(CKSMString &t) override {
        errors.push_back(t.GetStdString());
        return true;
    }
};

// A file of the test program's own scratch folder.
std::string scratch(const std::string &name, const std::string &text) {
    // Created on the first call and kept until the program ends, so a returned path stays usable
    // for the rest of a test.
    static const kestrum_test::TempDir dir;
    const std::string path = dir.file(name);
    kestrum_test::write_file(path, text);
    return path;
}

bool parse(CKSMBalanceUt &engine, std::vector<std::string> args) {
    // The program name has to stand at index 0, as in a real argv. The pointers are taken only
    // after this insertion, because it moves the strings and would leave earlier pointers
    // dangling.
    args.insert(args.begin(), "prog");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // The engine gets pointers into the local strings of `args`, which live only until this
    // function returns.
    return engine.read_commandline(static_cast<int>(argv.size()), argv.data());
}

TEST(CKSMBalanceUt, ReadsCommandWordsAndListFiles) {
    Recorder r;
    CKSMBalanceUt engine(&r);
    // One list covers the line forms at once: CR LF, a bare LF, an empty line, an overlong line
    // and a last line with no line end.
    const std::string list =
        scratch("list.txt", "a.kss\r\nb.kss\n\n" + std::string(2500, 'x') + "\nlast.kss");
    // checkstats refuses a third word with "Exactly 2", while calcstats below complains only of
    // too few words with "At least 2".
    EXPECT_FALSE(parse(engine, {"checkstats", list, "more"}));
    EXPECT_EQ(r.errors.back(), "Exactly 2 arguments required:  <command> <namelistfile.txt>");
    EXPECT_FALSE(parse(engine, {"calcstats"}));
    EXPECT_EQ(r.errors.back(), "At least 2 arguments required:  <command> <namelistfile.txt>");
    EXPECT_FALSE(parse(engine, {"statistics", list}));
    EXPECT_EQ(r.errors.back(), "Unknown command: statistics\n");
    // The command word is matched without regard to case.
    ASSERT_TRUE(parse(engine, {"CALCSTATS", list}));
    EXPECT_EQ(engine.Command(), 2);
    // A line of 2,500 characters gives two entries; the empty line one with an empty name; the
    // last line needs no line end.
    ASSERT_EQ(engine.Files().size(), 6u);
    EXPECT_STREQ(engine.Files()[0]->name, "a.kss");
    EXPECT_STREQ(engine.Files()[2]->name, "");
    // 1,999 + 501 = 2,500, so the overlong line is split in two without losing a character.
    EXPECT_EQ(std::strlen(engine.Files()[3]->name), 1999u);
    EXPECT_EQ(std::strlen(engine.Files()[4]->name), 501u);
    EXPECT_STREQ(engine.Files()[5]->name, "last.kss");
    // The third word is an optional factor. The bounds 0 and 1 are accepted; 1.5 and -0.1 lie
    // outside 0..1 and give the default 0.3, as does leaving the word out. A fourth word is
    // ignored.
    const struct {
        std::vector<std::string> args;
        float factor;
    } water[] = {{{"water", "m.alg"}, 0.3f},
                 {{"water", "m.alg", "1.5"}, 0.3f},
                 {{"Water", "m.alg", "0"}, 0.0f},
                 {{"water", "m.alg", "1"}, 1.0f},
                 {{"water", "m.alg", "-0.1", "ignored"}, 0.3f}};
    for (const auto &w : water) {
        // The engine is the same one that held six entries, so a size of 1 also shows that each
        // parse replaces the earlier list. For water the second word is itself the file to
        // process, not a list to open.
        ASSERT_TRUE(parse(engine, w.args));
        ASSERT_EQ(engine.Files().size(), 1u);
        EXPECT_EQ(engine.Files()[0]->water_factor, w.factor) << w.args.size();
        EXPECT_STREQ(engine.Files()[0]->name, "m.alg");
    }
    EXPECT_FALSE(parse(engine, {"calcclip", "/nonexistent/list.txt"}));
    EXPECT_EQ(r.errors.back(),
              "Could not open the File List contain the list of files to process.");
    // One image needs no balancing: no header is read.
    r.errors.clear();
    // The errors were cleared just before, so the empty check below speaks for this call alone.
    CKSMBalanceUt single(&r);
    EXPECT_EQ(single.CheckStats(std::vector<CKSMString>{CKSMString("/nonexistent.kss")}), 0);
    EXPECT_TRUE(r.errors.empty());
}

// Builds a linear transform from the given points by swapping out the point array that
// df_transform set up. The caller releases it with ef_transform.
Transform *linear(std::vector<TransformPoint> points) {
    Transform *t = nullptr;
    df_transform(&t, Transform_Linear);
    LinearDef *d = transform_lineardef(t);
    // The default array must go before its pointer is overwritten, or it would leak.
    safe_free(d->Points);
    d->Points =
        static_cast<TransformPoint *>(malloc_array_or_die(points.size(), sizeof(TransformPoint)));
    for (size_t i = 0; i < points.size(); ++i)
        d->Points[i] = points[i];
    // The count has to match the new array, since points_of reads exactly this many entries.
    d->NumberOfPoints = static_cast<int32_t>(points.size());
    return t;
}

// Copies the points into pairs, which compare with ==. The copy also serves as a snapshot that
// later merges into the same transform cannot change.
std::vector<std::pair<double, double>> points_of(const Transform *t) {
    std::vector<std::pair<double, double>> out;
    const LinearDef *d = transform_lineardef(t);
    for (int i = 0; i < d->NumberOfPoints; ++i)
        out.emplace_back(d->Points[i].x, d->Points[i].y);
    return out;
}

TEST(CKSMBalanceUt, MergesLinearTransforms) {
    // The merged transform has a point at x = 0.5, which only the source had. There the
    // destination's line gives 0.5 and the source 0.8, so weight 0.5 yields 0.5 * 0.5 + 0.5 * 0.8
    // = 0.65.
    Transform *d = linear({{0, 0}, {1, 1}}), *s = linear({{0, 0}, {0.5, 0.8}, {1, 1}});
    CKSMBalanceUt::linear_transform_merge(d, s, 0.5);
    const auto merged = points_of(d);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_DOUBLE_EQ(merged[1].first, 0.5);
    EXPECT_DOUBLE_EQ(merged[1].second, 0.65);
    // Weights outside 0..1 and first points of different x change nothing.
    CKSMBalanceUt::linear_transform_merge(d, s, 1.5);
    EXPECT_EQ(points_of(d), merged);
    // Starts at x = 0.1 where the destination starts at 0, so the merge must leave the destination
    // as it was.
    Transform *shifted = linear({{0.1, 0}, {1, 1}});
    CKSMBalanceUt::linear_transform_merge(d, shifted, 0.5);
    EXPECT_EQ(points_of(d), merged);
    // A source that ends first leaves the destination's tail.
    Transform *longer = linear({{0, 0}, {0.25, 0.1}, {1, 1}}),
              *shorter = linear({{0, 0}, {0.5, 0.9}});
    // Even at weight 1.0 the source has no say beyond its last point at x = 0.5, so (1, 1) must
    // survive.
    CKSMBalanceUt::linear_transform_merge(longer, shorter, 1.0);
    const auto tail = points_of(longer);
    ASSERT_GE(tail.size(), 2u);
    EXPECT_DOUBLE_EQ(tail.back().first, 1.0);
    EXPECT_DOUBLE_EQ(tail.back().second, 1.0);
    // Merging leaves the source with the caller, so sources and destinations are all freed here.
    for (Transform *t : {d, s, shifted, longer, shorter})
        ef_transform(t);
    const TransformPoint p{0, 0.2}, q{1, -0.8};
    // The line from (0, 0.2) to (1, -0.8) has slope -1: at 0.5 it reaches -0.3, which is raised to
    // 0, and at 0.1 it gives 0.1.
    EXPECT_EQ(CKSMBalanceUt::get_corresp_yval(0.5, &p, &q), 0.0); // below zero
    EXPECT_DOUBLE_EQ(CKSMBalanceUt::get_corresp_yval(0.1, &p, &q), 0.1);
    // 10 + 0.25 * (20 - 10) = 12.5.
    EXPECT_DOUBLE_EQ(CKSMBalanceUt::linear_scale(10, 20, 0.25), 12.5);
}

// A raster header of 400 x 400 cells with quads whose minimum, mean and maximum of every band
// are `mn`, `me` and `mx`; `count` quads only.
DatasetHeader *quad_header(double mn, double me, double mx, int count = 25) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "/nonexistent/data", 400, 400, 1, CellType_Unsigned8BitInteger);
    for (int q = 0; q < count; ++q) {
        RegionInfo *r = nullptr;
        ea_regioninfo(&r);
        r->Type = Region_Class;
        char name[64];
        // Names run row by row over a 5 x 5 grid, so q = 7 becomes [1,2]. A count below 25 leaves
        // the last quads of the grid absent.
        std::snprintf(name, sizeof name, "Balance Wizard Quad [%d,%d]", q / 5, q % 5);
        safe_free(r->RegionName);
        // The region needs an allocated copy, because `name` is a stack buffer that ends with this
        // pass of the loop.
        r->RegionName = strsave(name);
        ea_msstats_spec(&r->stats, 1);
        r->stats->MinimumValue[0] = mn;
        r->stats->MeanValue[0] = me;
        r->stats->MaximumValue[0] = mx;
        KSS_add_region(h, r);
    }
    return h;
}

// Hangs the header on a red layer and returns the engine's water factor for it. Only the layer is
// freed here, so each caller builds a new header for each call.
double factor(DatasetHeader *h, double f) {
    Stream *layer = nullptr;
    df_stream(&layer, Stream_Red);
    layer->dshdr = h;
    CKSMBalanceUt engine;
    Dscoord tl{}, br{};
    const double w = engine.water_factor(f, layer, &tl, &br);
    ef_stream(layer);
    return w;
}

TEST(CKSMBalanceUt, WaterFactorWeighsFlatQuads) {
    // A quad counts as flat by the spread of its statistics against the threshold. Here minimum,
    // mean and maximum are equal, so all 25 quads count, each with a share of 1 / 25 = 0.04.
    EXPECT_DOUBLE_EQ(factor(quad_header(50, 50, 50), 0.3), 1.0);  // every quad flat
    // A spread of 0 is not below a threshold of 0, so no quad counts.
    EXPECT_DOUBLE_EQ(factor(quad_header(50, 50, 50), 0.0), 0.0);  // threshold 0
    EXPECT_DOUBLE_EQ(factor(quad_header(0, 100, 200), 0.3), 0.0); // all varied
    // Five flat quads (value 0 against the base 90): each adds 1, the missing ones nothing.
    EXPECT_NEAR(factor(quad_header(50, 50, 50, 5), 0.3), 5 * 0.04, 1e-12);
    // A layer without a header gives 0 instead of failing.
    EXPECT_EQ(factor(nullptr, 0.3), 0.0);
    // Statistics whose minimum lies above the mean (a hand-edited header) count as flat, so the
    // factor stays a share of the quads: every quad flat, and none at threshold 0.
    EXPECT_DOUBLE_EQ(factor(quad_header(120, 50, 60), 0.3), 1.0);
    EXPECT_DOUBLE_EQ(factor(quad_header(120, 50, 60), 0.0), 0.0);
}

TEST(CKSMBalanceUt, FindsAndTrimsAFrame) {
    BalanceFileStruct e;
    df_raster_dshdr(&e.header, "/nonexistent/data", 400, 400, 1, CellType_Unsigned8BitInteger);
    // The array is as large as the image, so one array cell stands for one image cell and the
    // edges need no scaling.
    e.array_width = e.array_height = 400;
    auto *a = new float[400 * 400];
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            a[y * 400 + x] = (x < 10 || y < 10 || x >= 390 || y >= 390) ? 0.0f : 100.0f;
    // The structure holds this same pointer and the trimming writes through it, so the checks on
    // `a` below see the result.
    e.image_array.push_back(a);
    CKSMBalanceUt engine;
    engine.find_and_trim_image_edges(&e);
    // top 10, left 10, bottom 389, right 389 in the array, then in the image's cells.
    EXPECT_EQ(e.left, 11);
    // The data fill cells 10 to 389. One more cell is taken off on each side, which leaves 11 to
    // 388.
    EXPECT_EQ(e.top, 11);
    EXPECT_EQ(e.right, 388);
    EXPECT_EQ(e.bottom, 388);
    // Trimmed cells are marked with FLT_MAX, even where they held real data: this one was 100.
    EXPECT_EQ(a[10 * 400 + 200], FLT_MAX);  // line 10 trimmed
    EXPECT_EQ(a[11 * 400 + 200], 100.0f);   // line 11 kept
    EXPECT_EQ(a[200 * 400 + 389], FLT_MAX); // cell 389 trimmed
}

TEST(CKSMBalanceUt, LocationsCarryOverBetweenImagesOfOneSpace) {
    // Cell (20, 10) of an image is cell (5, 2.5) of another of twice its cell size whose origin
    // lies 10 cells right and 5 down: in eastings and northings, and in latitude and longitude of
    // "GEODETIC" (positions in radians, cells in degrees).
    constexpr double deg = 3.141592653589793 / 180;
    // `scale` turns only the registration position into radians; the cell size stays in degrees
    // for the geodetic case.
    struct Case {
        const char *projection;
        int type;
        double x, y, cell, scale;
    } cases[] = {
        {"SUTM55", CoordSys_EN, 500000, 6000000, 10, 1},
        {"GEODETIC", CoordSys_LL, 146.5, -37.2, 0.001, deg},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.projection);
        BalanceFileStruct images[2];
        for (int i = 0; i < 2; ++i) {
            // A reference to the pointer, so that df_raster_dshdr fills in the structure's own
            // header.
            DatasetHeader *&h = images[i].header;
            df_raster_dshdr(&h, "/nonexistent/data", 100, 100, 1, CellType_Unsigned8BitInteger);
            safe_free(h->coordspace.datum);
            h->coordspace.datum = strsave("WGS84");
            safe_free(h->coordspace.projection);
            h->coordspace.projection = strsave(c.projection);
            h->coordspace.coordinate_type = c.type;
            h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension =
                c.cell * (i + 1);
            // The y origin is reduced for the second image because northings and latitudes fall as
            // lines go down.
            h->rasterinfo.RegistrationCoord = {(c.x + 10 * c.cell * i) * c.scale,
                                               (c.y - 5 * c.cell * i) * c.scale, 0};
        }
        CKSMBalanceUt engine;
        double x = 0, y = 0;
        // In the first case cell (20, 10) lies at 500200, 5999900. The second image starts at
        // 500100, 5999950 with cells of 20, so the answer is 100 / 20 = 5 and 50 / 20 = 2.5.
        engine.get_location(&images[0], &images[1], 20, 10, &x, &y);
        EXPECT_NEAR(x, 5, 1e-6);
        EXPECT_NEAR(y, 2.5, 1e-6);
    }
}

// Reuses the base constructors and makes ConstructBalanceFormulae callable from the tests through
// a public using-declaration.
class OpenBalancer : public CKSMAlgorithmBalancer {
  public:
    using CKSMAlgorithmBalancer::CKSMAlgorithmBalancer;
    using CKSMAlgorithmBalancer::ConstructBalanceFormulae;
};

TEST(CKSMAlgorithmBalancer, SettingsAndFormulae) {
    OpenBalancer b;
    // The preset ignores the two limits passed with it and widens 0..255 by 50 at either end.
    b.SetBaseContrastLevel(ContrastHigh, 0, 0);
    EXPECT_EQ(b.LowLimit(), -50);
    EXPECT_EQ(b.HighLimit(), 305);
    // A level outside the enumeration changes nothing, and the 1 and 2 given with it are not taken
    // either.
    b.SetBaseContrastLevel(static_cast<ContrastLevel>(7), 1, 2);
    EXPECT_EQ(b.LowLimit(), -50); // kept
    // User limits that enclose no range, here 10 to 10, fall back to 0..255.
    b.SetBaseContrastLevel(ContrastUser, 10, 10);
    EXPECT_EQ(b.LowLimit(), 0);
    EXPECT_EQ(b.HighLimit(), 255);
    // An unknown filter value gives a multiplier of 0.
    b.SetBlueHazeFilter(static_cast<BlueHazeFilter>(5));
    EXPECT_EQ(b.GetBlueHazeMultiplier(), 0.0);
    b.SetBlueHazeFilter(BlueHaze06);
    EXPECT_EQ(b.GetBlueHazeMultiplier(), 0.6);
    // The image flag restricts the formula to the fixed region 'Image', the region flag to the
    // name passed in. When both are set the named region wins.
    const struct {
        bool function, image, region, water;
        const char *chosen;
    } cases[] = {
        {false, false, false, false, "input1"},
        {true, false, false, false, "balance(i1,cellx(),celly())"},
        {true, true, false, false,
         "if not inregion('Image') THEN NULL ELSE balance(i1,cellx(),celly())"},
        {true, false, true, false,
         "if not inregion('Image Clip') THEN NULL ELSE balance(i1,cellx(),celly())"},
        {true, true, true, true,
         "if not inregion('Image Clip') THEN NULL ELSE wbalance(i1,cellx(),celly(),0.3)"},
    };
    for (const auto &c : cases) {
        // Water correction is a setting of the balancer, not an argument, so it must be set before
        // each call. It switches balance to wbalance, which carries the factor 0.3.
        b.SetWaterCorrect(c.water);
        CKSMString chosen, balance, water;
        b.ConstructBalanceFormulae(chosen, balance, water, CKSMString("Image Clip"), c.function,
                                   c.image, c.region);
        EXPECT_EQ(chosen.GetStdString(), c.chosen);
    }
}

TEST(CKSMAlgorithmBalancer, FailsWithoutARasterLayerOrABalancedAlgorithm) {
    CKSMAlgorithm empty;
    CKSMAlgorithmBalancer b(&empty);
    // An algorithm without a raster layer is refused with error 12, and no balanced algorithm is
    // left behind.
    EXPECT_EQ(b.PerformColorBalancing().GetErrorNumber(), 12);
    EXPECT_EQ(b.GetBalancedAlgorithm(), nullptr);
    b.SetColorMatch(ColorMatchDataset);
    const CKSMString name("a.kss");
    // Matching builds on a balanced algorithm. As balancing failed above there is none, and the
    // call gives error 65.
    EXPECT_EQ(b.PerformColorMatching(&name).GetErrorNumber(), 65);
    // With no matching asked for, the missing balanced algorithm does not matter.
    b.SetColorMatch(ColorMatchNone);
    EXPECT_TRUE(b.PerformColorMatching(&name).Success());
    // The list starts with an entry to show that the call empties it and does not merely add
    // nothing.
    std::vector<CKSMString> names{CKSMString("x")};
    EXPECT_EQ(b.GetColorMatchingFilesList(names), 0);
    EXPECT_TRUE(names.empty());
}

TEST(CKSMAlgorithmMosaicker, WorksOnADefaultAlgorithmWithoutOne) {
    CKSMAlgorithmMosaicker m(nullptr);
    std::vector<CKSMString> names;
    EXPECT_FALSE(m.GetDatasets(names, false));
    EXPECT_FALSE(m.ContainsDataset(CKSMString("a.kss")));
    EXPECT_TRUE(m.AddDatasets(names).Success());
    // Success here does not mean that the dataset was added; ContainsDataset below has to be asked
    // for that.
    std::vector<CKSMString> bad{CKSMString("/nonexistent/a.kss")};
    EXPECT_TRUE(m.AddDatasets(bad).Success()); // single failures are not reported
    EXPECT_FALSE(m.ContainsDataset(CKSMString("/nonexistent/a.kss")));
}

TEST(CKSMAlgorithmBalancer, RenamesAlgorithmDatasetsToTheirVirtualHeaders) {
    CKSMLayerList layers;
    CKSMLayer *first = layers.AddNewLayer(CKSMLayer::Red);
    CKSMLayer *second = layers.AddNewLayer(CKSMLayer::Green);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    first->SetDatasetFileName(CKSMString("/data/mosaic.alg"));
    second->SetDatasetFileName(CKSMString("/data/image.kss"));
    // The result is the number of layers renamed. Only the .alg name changes, its extension giving
    // way to "_vds.kss", while the .kss layer keeps its name.
    EXPECT_EQ(CKSMAlgorithmBalancer::ConvertAnyAlgorithmLayerFileNameToVDS(layers), 1);
    EXPECT_EQ(first->DatasetFileName().GetStdString(), "/data/mosaic_vds.kss");
    EXPECT_EQ(second->DatasetFileName().GetStdString(), "/data/image.kss");
}

} // namespace
