// The set-up of a rectification: the null substitute, extent texts, the merge of switches with
// the header's warp control, the background order of a triangulation and the refusals.

#include "warp_test_util.h"

#include "test_support.h"

#include "kestrum/records/extents.h"

#include <gtest/gtest.h>

#include <cmath>

using kestrum_test::capture_library_errors;
using ksswarp::WarpRun;

namespace {

// The substitute depends on the cell type as well as on the null: a null of 0 gives 1 for byte
// cells but 1e-6 for 4-byte reals. Likewise a null of 1 gives 1e-6 for bytes and a value just
// below 1 for reals.
TEST(KsswarpSetup, NullSubstituteDiffersFromTheNull) {
    struct Case {
        double null;
        int type;
        double substitute;
    };
    const Case cases[] = {
        {0.0, CellType_Unsigned8BitInteger, 1.0},  {1.0, CellType_Unsigned8BitInteger, 1e-6},
        {-1.0, CellType_Signed16BitInteger, 1e-6}, {-3.0, CellType_Signed16BitInteger, 1.0},
        {0.0, CellType_IEEE4ByteReal, 1e-6},       {5.0, CellType_IEEE8ByteReal, 1.0},
        {1.0, CellType_IEEE4ByteReal, 1.0 - 1e-6}, // the null itself would hide valid cells
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ksswarp::null_substitute_for(c.null, c.type), c.substitute)
            << c.null << " " << c.type;
}

TEST(KsswarpSetup, LatLongExtentTextsBecomeRadians) {
    WarpRun run;
    // No input dataset is named below, and outside dialog mode prepare_warp would end with a
    // message about that.
    run.dialog_mode = 1;
    ASSERT_EQ(warp_test::parse(
                  run, {"-i", "-j", "150:30:00E", "-l", "151W", "-k", "-33:30s", "-m", "12.5"}),
              0);
    ASSERT_EQ(ksswarp::prepare_warp(run), 0);
    // 150:30:00E is 150 + 30/60 = 150.5 degrees; E keeps the sign, and W in the next text turns it
    // negative.
    EXPECT_NEAR(run.tl_x, 150.5 * M_PI / 180, 1e-12);
    EXPECT_NEAR(run.br_x, -151.0 * M_PI / 180, 1e-12);
    EXPECT_NEAR(run.tl_y, 33.5 * M_PI / 180, 1e-12); // minus and S cancel
    // A plain number without a hemisphere letter is taken as decimal degrees.
    EXPECT_NEAR(run.br_y, 12.5 * M_PI / 180, 1e-12);
    // No switch gave these two, so they show the defaults in force after the set-up.
    EXPECT_EQ(run.sampling, 1);
    EXPECT_DOUBLE_EQ(run.tolerance, 5.0);
}

// A header with a polynomial warp control whose stored extents are (1, 2) to (3, 0).
DatasetHeader *header_with_extents(int used) {
    // The header is built in memory and not written here, so its path need not exist. The caller
    // owns the result and releases it with ef_dshdr.
    DatasetHeader *h =
        warp_test::raster_header("/nowhere/x.kss", 10, 10, 1, CellType_Unsigned8BitInteger);
    // This call has to come first: it sets the pointer that the next line reads.
    ea_warp_control(&h->rasterinfo.warp_control);
    WarpControl *w = h->rasterinfo.warp_control;
    w->WarpType = Warp_Polynomial;
    w->ExtentsUsed = used;
    w->extents.TopLeftCorner = {1.0, 2.0, 0.0};
    w->extents.BottomRightCorner = {3.0, 0.0, 0.0};
    return h;
}

// The three blocks fix the order of precedence: a switch wins over a stored extent, and a stored
// extent over the default. With Extents_Maximum the stored corners count only if at least one
// extent came from a switch.
TEST(KsswarpSetup, StoredExtentsFillWhatNoSwitchGave) {
    {
        // Custom: every non-zero stored value; a zero one is left to the default.
        WarpRun run;
        DatasetHeader *h = header_with_extents(Extents_Custom);
        ksswarp::merge_warp_control(run, h);
        EXPECT_EQ(run.tl_x_given + run.tl_y_given + run.br_x_given, 3);
        EXPECT_EQ(run.br_y_given, 0);
        EXPECT_DOUBLE_EQ(run.tl_y, 2.0);
        ef_dshdr(h);
    }
    {
        // Maximum with only -j given: the others still take the stored non-zero values.
        WarpRun run;
        // Stands in for a parsed -j; the 9 must survive although the header stores 1 for the same
        // edge.
        run.tl_x_given = 1;
        run.tl_x = 9.0;
        DatasetHeader *h = header_with_extents(Extents_Maximum);
        ksswarp::merge_warp_control(run, h);
        EXPECT_DOUBLE_EQ(run.tl_x, 9.0);
        EXPECT_DOUBLE_EQ(run.tl_y, 2.0);
        EXPECT_DOUBLE_EQ(run.br_x, 3.0);
        EXPECT_EQ(run.br_y_given, 0);
        ef_dshdr(h);
    }
    {
        WarpRun run;
        DatasetHeader *h = header_with_extents(Extents_Maximum);
        ksswarp::merge_warp_control(run, h);
        // Without an extent switch the stored corners are ignored under Extents_Maximum, while the
        // warp type is still taken from the header.
        EXPECT_EQ(run.tl_x_given + run.tl_y_given + run.br_x_given + run.br_y_given, 0);
        EXPECT_EQ(run.warp_type, Warp_Polynomial);
        EXPECT_EQ(run.sampling, 1);
        ef_dshdr(h);
    }
}

// Writes a header of a RAW scan with n control points on a turn to a UTM space.
std::string scan_with_points(const kestrum_test::TempDir &dir, const char *name, int n,
                             int warp_type) {
    const std::string path = dir.file(name);
    DatasetHeader *h = warp_test::raster_header(path, 100, 80, 1, CellType_Unsigned8BitInteger);
    std::vector<std::array<double, 4>> points;
    for (int i = 0; i < n; ++i) {
        // The steps of 37 and 53 cells, wrapped at the raster's size, scatter the points so that
        // they do not fall on one line. Point 1 lies at (37, 53.5) and maps to 500000 + 370 +
        // 160.5 = 500530.5 east and 6000000 - 535 + 74 = 5999539 north.
        const double x = (i * 37) % 100, y = (i * 53) % 80 + 0.5 * i;
        points.push_back({x, y, 500000 + 10 * x + 3 * y, 6000000 - 10 * y + 2 * x});
    }
    warp_test::utm_warp_control(h, warp_type, points);
    ep_dshdr(h, path.c_str());
    // The header in memory is released once written; the tests reach it again through the returned
    // path.
    ef_dshdr(h);
    return path;
}

// A full polynomial of degree 2 has 6 coefficients and one of degree 3 has 10. Counting orders
// from zero, 5 points therefore allow 0, 6 to 9 points allow 1, and 10 points allow 2.
TEST(KsswarpSetup, TriangulationBackgroundOrderFollowsThePointsThatAreOn) {
    kestrum_test::TempDir dir;
    const std::pair<int, int> cases[] = {{5, 0}, {6, 1}, {9, 1}, {10, 2}};
    for (auto [points, order] : cases) {
        WarpRun run;
        const std::string path = scan_with_points(dir, "tri.kss", points, Warp_Triangulated);
        // Cubic is asked for in every case, so a lower result can only come from the number of
        // points.
        ASSERT_EQ(warp_test::parse(run, {"-o3", path, dir.file("out.kss")}), 0);
        ASSERT_EQ(ksswarp::prepare_warp(run), 0) << points;
        EXPECT_EQ(run.poly_order, order) << points;
    }
}

TEST(KsswarpSetup, GeodeticInputScalesTheTolerance) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("geo.kss");
    DatasetHeader *h = warp_test::raster_header(path, 50, 40, 1, CellType_Unsigned8BitInteger);
    ef_coordspace_contents(&h->coordspace);
    h->coordspace.datum = strsave("WGS84");
    h->coordspace.projection = strsave("GEODETIC");
    h->coordspace.units = strsave("natural");
    h->coordspace.coordinate_type = CoordSys_LL;
    h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 0.001;
    // Read as radians this is about 149 degrees east and 33 south, which lies inside zone 55, the
    // target of -pNUTM55.
    h->rasterinfo.RegistrationCoord = {2.6, -0.58, 0};
    ep_dshdr(h, path.c_str());
    ef_dshdr(h);
    WarpRun run;
    ASSERT_EQ(warp_test::parse(run, {"-tmap", "-pNUTM55", "-e10", path, dir.file("o.kss")}), 0);
    ASSERT_EQ(ksswarp::prepare_warp(run), 0);
    // The 10 given with -e is scaled by 1e-5 because the input is in geodetic coordinates.
    EXPECT_NEAR(run.tolerance, 1e-4, 1e-18);
}

// Three inputs, each refused for one reason: a RAW input space, a RAW target space asked of a
// georeferenced input, and too few control points. The path in a case only labels a failure.
TEST(KsswarpSetup, RefusalsOfTheSetUp) {
    kestrum_test::TempDir dir;
    struct Case {
        std::vector<std::string> words;
        std::string path;
        int status;
        const char *text;
    };
    const std::string raw = dir.file("raw.kss");
    DatasetHeader *h = warp_test::raster_header(raw, 20, 20, 1, CellType_Unsigned8BitInteger);
    ep_dshdr(h, raw.c_str());
    ef_dshdr(h);
    const std::string utm = dir.file("utm.kss");
    h = warp_test::raster_header(utm, 20, 20, 1, CellType_Unsigned8BitInteger);
    ef_coordspace_contents(&h->coordspace);
    h->coordspace.datum = strsave("WGS84");
    h->coordspace.projection = strsave("NUTM55");
    h->coordspace.units = strsave("METERS");
    h->coordspace.coordinate_type = CoordSys_EN;
    ep_dshdr(h, utm.c_str());
    ef_dshdr(h);
    // Four points are enough for a linear fit, which needs three, but not for the quadratic one
    // asked for below, which needs six.
    const std::string four = scan_with_points(dir, "four.kss", 4, Warp_Polynomial);
    const Case cases[] = {
        {{"-tmap", "-dRAW", raw},
         raw,
         1,
         "Cannot perform Map-to-map transformation on a dataset with RAW datum or projection\n"},
        {{"-tmap", "-dRAW", utm},
         utm,
         1,
         "Cannot perform Map-to-map transformation to a RAW datum or projection\n"},
        {{"-tpoly", "-o2", four},
         four,
         1,
         "Polynomial coefficients for Quadratic rectification are all zero\nThis is probably due "
         "to an insufficient number of control points having\nbeen specified, or not enough "
         "control points turned on.\n"},
    };
    for (const Case &c : cases) {
        WarpRun run;
        std::vector<std::string> words = c.words;
        // The output goes last, since the first bare word is the input and the second the output.
        words.push_back(dir.file("out.kss"));
        // Parsing must succeed, so that the refusal checked below comes from prepare_warp alone.
        ASSERT_EQ(warp_test::parse(run, words), 0);
        int rc = 0;
        const std::string err = capture_library_errors([&] { rc = ksswarp::prepare_warp(run); });
        EXPECT_EQ(rc, c.status) << c.path;
        EXPECT_EQ(err, c.text) << c.path;
    }
}

} // namespace
