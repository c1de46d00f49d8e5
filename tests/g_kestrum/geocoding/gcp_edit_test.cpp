// The GCP editor without windows: point editing as the list shows it, and the calculations
// against GDAL's polynomial GCP transformer (gdaltransform) and python3's arithmetic.
#include "gcp_edit.h"
#include "gcp_file.h"

#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Truth {
    double cell_x, cell_y, e, n;
};

// Eleven points over a 400 x 300 scan of one-metre cells, on a map of eastings and northings
// with a slight bend and a little noise; the ninth is off.
std::vector<Truth> eleven_points() {
    const double cells[11][2] = {{12, 8},    {380, 15}, {200, 150}, {25, 290},
                                 {390, 280}, {100, 60}, {300, 220}, {150, 250},
                                 {330, 90},  {60, 180}, {250, 40}};
    const double noise[11][2] = {{0.4, -0.3}, {-0.2, 0.5},  {0.1, 0.1},   {-0.6, 0.2},
                                 {0.3, -0.4}, {0.0, 0.6},   {-0.5, -0.1}, {0.2, 0.3},
                                 {3.0, -2.0}, {-0.1, -0.5}, {0.5, 0.0}};
    std::vector<Truth> out;
    for (int i = 0; i < 11; ++i) {
        const double c = cells[i][0], l = cells[i][1];
        const double e = 321000.0 + 0.98 * c + 0.05 * l + 2e-4 * c * c + noise[i][0];
        const double n = 5810000.0 - 0.03 * c - 1.01 * l + 1e-4 * c * l + noise[i][1];
        out.push_back({c, l, e, n});
    }
    return out;
}

void set_space(CoordSpace &s, const char *datum, const char *projection, int type,
               const char *units) {
    ef_coordspace_contents(&s);
    s.datum = strsave(datum);
    s.projection = strsave(projection);
    s.coordinate_type = type;
    s.units = strsave(units);
    s.unit_factor = 1.0;
}

// An editor over a fresh header with a polynomial warp in NUTM55 (WGS84).
class GcpEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        df_raster_dshdr(&header, "/tmp/scan", 400, 300, 1, CellType_Unsigned8BitInteger);
        ea_warp_control(&header->rasterinfo.warp_control);
        warp = header->rasterinfo.warp_control;
        warp->WarpType = Warp_Polynomial;
        warp->WarpOrder = 2;
        set_space(warp->CoordinateSpace, "WGS84", "NUTM55", CoordSys_EN, "METERS");
        info.dshdr = header;
        info.warp = warp;
        gcp_edit_info = &info;
        gcp_edit_hooks = GcpEditHooks{};
    }
    void TearDown() override {
        gcp_edit_release(&info);
        ef_dshdr(header);
        gcp_edit_info = nullptr;
    }
    // Appends points and rebuilds the list, as a load does.
    void load(const std::vector<Truth> &points, int off = -1) {
        auto *p = static_cast<ControlPoint *>(realloc_or_die(
            warp->ControlPoints, sizeof(ControlPoint) * (warp->NrControlPoints + points.size())));
        warp->ControlPoints = p;
        for (size_t i = 0; i < points.size(); ++i) {
            ControlPoint &c = p[warp->NrControlPoints++];
            c = ControlPoint{};
            c.CellX = points[i].cell_x;
            c.CellY = points[i].cell_y;
            c.ToX = points[i].e;
            c.ToY = points[i].n;
            c.On = static_cast<int>(i) != off;
            c.Point = strsave(("P" + std::to_string(i + 1)).c_str());
        }
        gcp_list_refresh();
    }
    // The cell texts of the data rows, one line each, columns joined by '|'.
    std::string dump(int last_column = 3) {
        std::string out;
        const GcpCells *cells = gcp_list_cells(&info);
        for (int r = 1; r < cells->rows(); ++r) {
            for (int c = 0; c <= last_column; ++c)
                out += std::string(c ? "|" : "") + cells->get(r, c);
            out += "\n";
        }
        return out;
    }
    ControlPoint &point(int i) { return warp->ControlPoints[i]; }
    void set(int i, double cx, double cy, double tx, double ty) {
        const ControlPoint &p = point(i);
        gcp_set_point(i, p.Point, p.On, p.Locked, info.rows[i].undo, cx, cy, tx, ty, p.ToZ);
    }

    DatasetHeader *header = nullptr;
    WarpControl *warp = nullptr;
    GcpEditInfo info{};
};

TEST_F(GcpEditor, InsertDeleteAndRenumberOnlyAutomaticNames) {
    gcp_list_refresh(); // an empty list shows one empty point
    EXPECT_EQ(dump(), "1|Off|Edit|\n");
    gcp_insert_point(0);
    gcp_insert_point(1);
    EXPECT_EQ(dump(), "1|Off|Edit|\n2|Off|Edit|\n3|Off|Edit|\n");
    gcp_insert_point(0);
    EXPECT_EQ(dump(9), "1|Off|Edit||||||0.00|\n2|Off|Edit||||||0.00|\n"
                       "3|Off|Edit||||||0.00|\n4|Off|Edit||||||0.00|\n");
    EXPECT_EQ(point(1).CellX, GCP_NO_CELL);
    EXPECT_EQ(point(1).ToY, GCP_NO_COORD);

    // A name that merely begins with the position is the user's and stays.
    gcp_set_point(1, "2nd bridge", false, false, 0, -1, -1, GCP_NO_COORD, GCP_NO_COORD, 0);
    gcp_set_point(2, "Mill", false, false, 0, -1, -1, GCP_NO_COORD, GCP_NO_COORD, 0);
    gcp_insert_point(0);
    EXPECT_EQ(dump(0), "1\n2\n2nd bridge\nMill\n5\n");
    gcp_delete_point(1);
    EXPECT_EQ(dump(0), "1\n2nd bridge\nMill\n4\n");
    EXPECT_EQ(gcp_list_cells(&info)->rows(), 5);
    // Deleting every point but one and then that one leaves one empty point "1".
    for (int i = 0; i < 4; ++i)
        gcp_delete_point(0);
    EXPECT_EQ(warp->NrControlPoints, 1);
    EXPECT_EQ(dump(8), "1|Off|Edit||||||0.00\n");
    EXPECT_EQ(info.cur_gcp, 0);
}

// A list large enough for blocks of its own: a refresh places every point at its row, as the
// sorted order does, and without a dataset (nothing calculated) shows each point at no row.
TEST_F(GcpEditor, ARefreshPlacesEveryRowAndNoneWithoutADataset) {
    std::vector<Truth> points;
    for (int i = 0; i < 30000; ++i) {
        const double c = std::fmod(i * 137.31, 400.0), l = std::fmod(i * 91.77, 300.0);
        points.push_back({c, l, 321000.0 + 0.98 * c + 0.3 * std::sin(i),
                          5810000.0 - 1.01 * l + 0.3 * std::cos(i)});
    }
    auto placed = [&](bool shown) {
        int wrong = 0;
        for (int i = 0; i < info.n_rows; ++i)
            wrong += shown ? info.rows[i].row != i + 1 || info.rows[i].point_at_row != i
                           : info.rows[i].row != -1 || info.rows[i].point_at_row != -1;
        return wrong;
    };
    load(points);
    ASSERT_EQ(info.n_rows, 30000);
    EXPECT_EQ(placed(true), 0);
    EXPECT_STREQ(gcp_list_cells(&info)->get(30000, 0), "P30000");
    // A rebuilt list starts its rows afresh, also in the memory of the rows it replaces.
    const std::string undo_text = gcp_list_cells(&info)->get(29999, 3);
    for (int i = 0; i < info.n_rows; ++i) {
        info.rows[i].undo = 1;
        info.rows[i].saved_cell_x = 7.0;
        info.rows[i].row = 5;
    }
    gcp_list_refresh();
    int fresh = 0;
    for (int i = 0; i < info.n_rows; ++i)
        fresh += info.rows[i].undo == 0 && info.rows[i].saved_cell_x == 0.0;
    EXPECT_EQ(fresh, 30000);
    EXPECT_EQ(placed(true), 0);
    EXPECT_EQ(gcp_list_cells(&info)->get(29999, 3), undo_text);
    info.sort_by_rms = true;
    gcp_list_refresh();
    int at_own_row = 0;
    for (int i = 0; i < info.n_rows; ++i)
        at_own_row += info.rows[info.rows[i].point_at_row].row == i + 1;
    EXPECT_EQ(at_own_row, 30000);

    info.sort_by_rms = false;
    info.dshdr = nullptr;
    gcp_list_refresh();
    info.dshdr = header;
    EXPECT_EQ(placed(false), 0);
}

// Add makes the new row the current point, so a Delete right after it removes that row (as the
// Add and Delete buttons do: both act on cur_gcp), not the point that was current before.
TEST_F(GcpEditor, DeleteRightAfterAddDeletesTheNewRow) {
    load(eleven_points());
    info.cur_gcp = 2;
    gcp_insert_point(info.cur_gcp);
    EXPECT_EQ(info.cur_gcp, 3);
    EXPECT_EQ(point(3).CellX, GCP_NO_CELL);
    gcp_delete_point(info.cur_gcp);
    ASSERT_EQ(warp->NrControlPoints, 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(std::string(point(i).Point), "P" + std::to_string(i + 1)) << i;
}

// A list without points shows one empty point; points loaded into it take its place, unless the
// person has given that point something of their own.
TEST_F(GcpEditor, LoadedPointsReplaceTheEmptyPointOfAnEmptyList) {
    for (const char *name : {"", "bridge"}) {
        gcp_delete_all_points();
        if (warp->NrControlPoints == 0)
            gcp_list_refresh();
        ASSERT_EQ(warp->NrControlPoints, 1);
        if (*name)
            gcp_set_point(0, name, 0, 0, 0, GCP_NO_CELL, GCP_NO_CELL, GCP_NO_COORD, GCP_NO_COORD,
                          0.0);
        WarpControl loaded{};
        const std::string text = "\"A\" Yes No 2 3 500021.5 5999970.6 0\n"
                                 "\"B\" Yes No 60 5 500602.5 5999968 0\n";
        gcp_file_read_text(text.c_str(), text.size(), &loaded);
        ASSERT_EQ(loaded.NrControlPoints, 2);
        gcp_take_points(loaded);
        const int kept = *name ? 1 : 0;
        ASSERT_EQ(warp->NrControlPoints, 2 + kept) << name;
        if (kept)
            EXPECT_STREQ(point(0).Point, name);
        EXPECT_STREQ(point(kept).Point, "A") << name;
        EXPECT_EQ(gcp_list_cells(&info)->rows(), 3 + kept) << name;
    }
}

// "Mean RMS:" shows the mean of the points that fit, 0.00 for an exact fit, and nothing while
// no point gives a residual.
TEST_F(GcpEditor, MeanRmsShowsEveryMeanAndNothingWithoutOne) {
    warp->WarpOrder = 1;
    std::vector<Truth> exact;
    for (double c : {0.0, 128.0, 256.0})
        for (double l : {0.0, 64.0})
            exact.push_back({c, l, 321000.0 + 2 * c, 5810000.0 - 4 * l});
    char text[64];
    gcp_mean_rms_text(&info, text);
    EXPECT_STREQ(text, "");
    load(exact);
    ASSERT_EQ(info.n_on, 6);
    ASSERT_EQ(info.mean_rms, 0.0); // the fit is exact to the last bit
    gcp_mean_rms_text(&info, text);
    EXPECT_STREQ(text, "0.00");
    gcp_delete_all_points();
    load(eleven_points());
    gcp_mean_rms_text(&info, text);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.2f", info.mean_rms);
    EXPECT_GT(info.mean_rms, 0.0);
    EXPECT_STREQ(text, expected);
    for (int i = 0; i < warp->NrControlPoints; ++i)
        gcp_list_select(i + 1, 1); // every point off
    ASSERT_EQ(info.n_on, 0);
    gcp_mean_rms_text(&info, text);
    EXPECT_STREQ(text, "");
}

TEST_F(GcpEditor, UndoRedoLockAndAutomaticOnOff) {
    gcp_list_refresh();
    info.modified = false;
    // A cell alone leaves the point off; the corrected position as well turns it on.
    set(0, 10, 20, GCP_NO_COORD, GCP_NO_COORD);
    EXPECT_FALSE(point(0).On);
    EXPECT_TRUE(info.modified);
    set(0, 10, 20, 321000.5, 5810000.25);
    EXPECT_TRUE(point(0).On);
    EXPECT_EQ(dump(7), "1|On|Edit|Undo|10.00|20.00|321000.50E|5810000.25N\n");
    // Clearing one value to its marker turns it off again; Undo brings the value back but not
    // the on flag (only a point gaining a missing position turns on).
    set(0, GCP_NO_CELL, 20, 321000.5, 5810000.25);
    EXPECT_FALSE(point(0).On);
    gcp_list_select(1, 3); // Undo
    EXPECT_EQ(point(0).CellX, 10);
    EXPECT_EQ(dump(3), "1|Off|Edit|Redo\n");
    gcp_list_select(1, 3); // Redo
    EXPECT_EQ(point(0).CellX, GCP_NO_CELL);
    EXPECT_EQ(dump(3), "1|Off|Edit|Undo\n");
    gcp_list_select(1, 3);
    gcp_list_select(1, 3); // Undo twice: the state before the first, "Undo" shown again
    EXPECT_EQ(point(0).CellX, GCP_NO_CELL);
    EXPECT_EQ(dump(3), "1|Off|Edit|Undo\n");

    // A point turned off by the user and then moved stays off.
    set(0, GCP_NO_CELL, GCP_NO_CELL, 321000.5, 5810000.25);
    set(0, 10, 20, 321000.5, 5810000.25);
    ASSERT_TRUE(point(0).On);
    gcp_list_select(1, 1);
    ASSERT_FALSE(point(0).On);
    set(0, 11, 21, 321000.5, 5810000.25);
    EXPECT_FALSE(point(0).On);
    // Clicking "Off" of a point without a cell position leaves it off.
    set(0, GCP_NO_CELL, GCP_NO_CELL, 321000.5, 5810000.25);
    gcp_list_select(1, 1);
    EXPECT_FALSE(point(0).On);

    // A locked point takes a new name but not a coordinate.
    set(0, 11, 21, 321000.5, 5810000.25);
    gcp_list_select(1, 2);
    EXPECT_EQ(dump(2), "1|On|No\n"); // it gained its cell again
    EXPECT_FALSE(gcp_cell_editable(0, 4));
    gcp_cell_apply(0, 4, "99");
    gcp_cell_apply(0, 0, "  Church  ");
    EXPECT_EQ(point(0).CellX, 11);
    EXPECT_STREQ(point(0).Point, "Church");
    gcp_list_select(1, 2);
    gcp_cell_apply(0, 4, "99");
    gcp_cell_apply(0, 8, "12.5");
    EXPECT_EQ(point(0).CellX, 99);
    EXPECT_EQ(point(0).ToZ, 12.5);
    // An empty name is the position; an unchanged text changes nothing.
    gcp_cell_apply(0, 0, "");
    EXPECT_STREQ(point(0).Point, "1");
    const GcpRowInfo before = info.rows[0];
    gcp_cell_apply(0, 6, "321000.50E");
    EXPECT_EQ(info.rows[0].saved_cell_x, before.saved_cell_x);
    EXPECT_EQ(point(0).ToX, 321000.5);
    // Two edits in a row keep "Undo" and save the values before the second.
    gcp_cell_apply(0, 5, "30");
    gcp_cell_apply(0, 5, "40");
    EXPECT_EQ(info.rows[0].undo, 1);
    EXPECT_EQ(info.rows[0].saved_cell_y, 30);
}

TEST_F(GcpEditor, LatitudeAndLongitudeColumns) {
    set_space(warp->CoordinateSpace, "WGS84", "GEODETIC", CoordSys_LL, "natural");
    gcp_list_refresh();
    const double lon = 147.25 * M_PI / 180.0, lat = -37.5 * M_PI / 180.0;
    set(0, 10, 20, lon, lat);
    const GcpCells *cells = gcp_list_cells(&info);
    EXPECT_STREQ(cells->get(0, 6), "Latitude");
    EXPECT_STREQ(cells->get(0, 7), "Longitude");
    EXPECT_NE(std::string(cells->get(1, 6)).find('S'), std::string::npos);
    EXPECT_NE(std::string(cells->get(1, 7)).find('E'), std::string::npos);
    // Editing the latitude keeps the longitude at its full precision.
    gcp_cell_apply(0, 6, "37:45:0.0S");
    EXPECT_NEAR(point(0).ToY, -37.75 * M_PI / 180.0, 1e-12);
    EXPECT_EQ(point(0).ToX, lon);

    // A fit in this space leaves every point's longitude as it is held, the marker of a point
    // without a corrected position included.
    std::vector<Truth> points;
    for (int i = 0; i < 4; ++i)
        points.push_back(
            {10.0 + 100 * i, 20.0 + 70 * (i % 2), lon + 0.01 * i, lat + 0.007 * (i % 2)});
    points.push_back({5.0, 5.0, GCP_NO_COORD, GCP_NO_COORD});
    load(points, 4);
    ASSERT_GE(info.n_on, 4);
    EXPECT_EQ(point(5).ToX, GCP_NO_COORD);
    EXPECT_GT(info.rows[1].predicted_x, 0.0);
}

// The predictions and residuals of an order 2 fit against gdaltransform with the points that
// are on as its GCPs, the residuals against python3, and the saved report.
TEST_F(GcpEditor, Order2FitMatchesGdalAndTheReport) {
    const std::vector<Truth> points = eleven_points();
    info.show_grid = true;
    load(points, 8);
    ASSERT_EQ(info.n_on, 10);
    std::string command = "gdaltransform -i -order 2";
    std::string input;
    char text[256];
    for (size_t i = 0; i < points.size(); ++i) {
        if (i != 8) {
            std::snprintf(text, sizeof text, " -gcp %.17g %.17g %.17g %.17g", points[i].cell_x,
                          points[i].cell_y, points[i].e, points[i].n);
            command += text;
        }
        std::snprintf(text, sizeof text, "%.17g %.17g\n", points[i].e, points[i].n);
        input += text;
    }
    kestrum_test::TempDir dir;
    const std::string in_path = dir.file("gcp_edit_in.txt");
    kestrum_test::write_file(in_path, input);
    std::istringstream gdal(
        kestrum_test::checked_command_output(command + " < " + kestrum_test::shell_quote(in_path)));
    std::string py = "import math\n";
    for (size_t i = 0; i < points.size(); ++i) {
        double px = 0, py_ = 0, z = 0;
        gdal >> px >> py_ >> z;
        EXPECT_NEAR(info.rows[i].predicted_x, px, 1e-6) << i;
        EXPECT_NEAR(info.rows[i].predicted_y, py_, 1e-6) << i;
        std::snprintf(
            text, sizeof text, "print('%%.17g' %% math.hypot(%.17g - %.17g, %.17g - %.17g))\n",
            info.rows[i].predicted_x, points[i].cell_x, info.rows[i].predicted_y, points[i].cell_y);
        py += text;
    }
    const std::string py_path = dir.file("gcp_edit_rms.py");
    kestrum_test::write_file(py_path, py);
    std::istringstream rms(
        kestrum_test::checked_command_output("python3 " + kestrum_test::shell_quote(py_path)));
    double sum = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        double r = 0;
        rms >> r;
        EXPECT_NEAR(info.rows[i].rms, r, 1e-12) << i;
        if (i != 8)
            sum += r;
        std::snprintf(text, sizeof text, "%.2f", r);
        EXPECT_STREQ(gcp_list_cells(&info)->get(info.rows[i].row, 9), text);
    }
    EXPECT_NEAR(info.mean_rms, sum / 10, 1e-12);
    EXPECT_TRUE(info.grid_valid);

    const std::string file =
        gcp_file_text(*warp, "/data/scan.kss", info.n_on, info.rows, info.n_rows);
    std::snprintf(text, sizeof text, "# Average RMS error : %6.3f\n", sum / 10);
    EXPECT_NE(file.find(text), std::string::npos);
    std::snprintf(text, sizeof text, "#%12s %9.3f %9.3f %9.3f %9.3f %8.4f %s\n", "\"P9\"",
                  points[8].cell_x, points[8].cell_y, info.rows[8].predicted_x,
                  info.rows[8].predicted_y, info.rows[8].rms, "OFF");
    EXPECT_NE(file.find(text), std::string::npos);
    EXPECT_NE(file.find("# Note: Total and average RMS errors do not include OFF points\n"),
              std::string::npos);

    // Sorted by RMS the rows follow python's stable sort.
    info.sort_by_rms = true;
    gcp_calculate();
    std::string order = "print(' '.join(str(i) for i in sorted(range(11), key=lambda i: [";
    for (size_t i = 0; i < points.size(); ++i) {
        std::snprintf(text, sizeof text, "%s%.17g", i ? "," : "", info.rows[i].rms);
        order += text;
    }
    order += "][i])))\n";
    kestrum_test::write_file(py_path, order);
    std::istringstream sorted(
        kestrum_test::checked_command_output("python3 " + kestrum_test::shell_quote(py_path)));
    for (int row = 1; row <= 11; ++row) {
        int expected = -1;
        sorted >> expected;
        EXPECT_EQ(info.rows[row - 1].point_at_row, expected) << row;
        EXPECT_EQ(info.rows[expected].row, row);
        EXPECT_STREQ(gcp_list_cells(&info)->get(row, 0), point(expected).Point);
    }
    // Back to point order.
    info.sort_by_rms = false;
    gcp_calculate();
    for (int i = 0; i < 11; ++i)
        EXPECT_STREQ(gcp_list_cells(&info)->get(i + 1, 0), point(i).Point);
}

// Each order the points and WarpOrder allow, in a map, a raw and a geographic space: the
// predicted cells and residuals are those of numpy's least squares on the points that are on,
// with the polynomial of the highest order that at least 3, 6 or 10 points allow. The warp
// control keeps the coefficients of the map coordinates themselves, so far from the origin the
// higher terms cancel and a prediction keeps fewer digits: a few millionths of a cell at order 2
// and a few hundredths at order 3 with northings near 5,810,000 (or longitudes spanning a
// hundred-thousandth of their value), still far from the next order's answer.
TEST_F(GcpEditor, FitsOfEachOrderAndSpaceMatchNumpyLeastSquares) {
    struct Case {
        int type;
        int warp_order, points, off, order; // order: the one numpy fits
        double tolerance;                   // cells
    };
    const Case cases[] = {
        {CoordSys_EN, 1, 11, 8, 1, 1e-6},   {CoordSys_EN, 3, 11, -1, 3, 0.1},
        {CoordSys_EN, 3, 10, 8, 2, 2e-5},   {CoordSys_EN, 3, 7, 2, 2, 2e-5},
        {CoordSys_EN, 2, 5, -1, 1, 1e-6},   {CoordSys_RAW, 2, 11, 8, 2, 1e-6},
        {CoordSys_RAW, 3, 11, -1, 3, 1e-6}, {CoordSys_LL, 3, 11, -1, 3, 0.1},
        {CoordSys_LL, 1, 11, 4, 1, 1e-6},
    };
    const double deg = M_PI / 180.0;
    for (const Case &t : cases) {
        SCOPED_TRACE(std::to_string(t.type) + " order " + std::to_string(t.warp_order) + " with " +
                     std::to_string(t.points));
        gcp_edit_release(&info);
        for (int i = 0; i < warp->NrControlPoints; ++i)
            safe_free(warp->ControlPoints[i].Point);
        safe_free(warp->ControlPoints);
        warp->ControlPoints = nullptr;
        warp->NrControlPoints = 0;
        if (t.type == CoordSys_RAW)
            set_space(warp->CoordinateSpace, "RAW", "RAW", CoordSys_RAW, "natural");
        else if (t.type == CoordSys_LL)
            set_space(warp->CoordinateSpace, "WGS84", "GEODETIC", CoordSys_LL, "natural");
        else
            set_space(warp->CoordinateSpace, "WGS84", "NUTM55", CoordSys_EN, "METERS");
        warp->WarpOrder = t.warp_order;
        std::vector<Truth> points = eleven_points();
        points.resize(static_cast<size_t>(t.points));
        for (Truth &p : points) {
            // A cubic bend, so that each order fits differently.
            const double bend = 3e-7 * p.cell_x * p.cell_x * p.cell_y;
            if (t.type == CoordSys_RAW) {
                p.e = p.e - 321000.0 + bend;
                p.n = 5810000.0 - p.n; // raw y grows downward with the cell lines
            } else if (t.type == CoordSys_LL) {
                p.e = (147.0 + (p.e - 321000.0 + bend) * 1e-5) * deg;
                p.n = (-37.5 + (p.n - 5810000.0) * 1e-5) * deg;
            } else {
                p.e += bend;
            }
        }
        load(points, t.off);
        gcp_calculate();

        std::string py = "import numpy as np\np = np.array([";
        char text[256];
        for (size_t i = 0; i < points.size(); ++i) {
            std::snprintf(text, sizeof text, "[%.17g,%.17g,%.17g,%.17g,%d],", points[i].cell_x,
                          points[i].cell_y, points[i].e, points[i].n, static_cast<int>(i) != t.off);
            py += text;
        }
        std::snprintf(text, sizeof text, "])\norder = %d\n", t.order);
        py += text;
        py += "x = (p[:, 2] - p[:, 2].mean()) / p[:, 2].std()\n"
              "y = (p[:, 3] - p[:, 3].mean()) / p[:, 3].std()\n"
              "a = np.array([x**i * y**j for i in range(order + 1)\n"
              "              for j in range(order + 1 - i)]).T\n"
              "on = p[:, 4] == 1\n"
              "cx = a @ np.linalg.lstsq(a[on], p[on, 0], rcond=None)[0]\n"
              "cy = a @ np.linalg.lstsq(a[on], p[on, 1], rcond=None)[0]\n"
              "for u, v, r in zip(cx, cy, np.hypot(cx - p[:, 0], cy - p[:, 1])):\n"
              "    print('%.17g %.17g %.17g' % (u, v, r))\n"
              "print('%.17g' % np.hypot(cx - p[:, 0], cy - p[:, 1])[on].mean())\n";
        kestrum_test::TempDir dir;
        const std::string py_path = dir.file("gcp_edit_fit.py");
        kestrum_test::write_file(py_path, py);
        std::istringstream numpy(kestrum_test::checked_command_output(
            "/usr/bin/python3 " + kestrum_test::shell_quote(py_path)));
        for (size_t i = 0; i < points.size(); ++i) {
            double u = 0, v = 0, r = 0;
            numpy >> u >> v >> r;
            EXPECT_NEAR(info.rows[i].predicted_x, u, t.tolerance) << i;
            EXPECT_NEAR(info.rows[i].predicted_y, v, t.tolerance) << i;
            EXPECT_NEAR(info.rows[i].rms, r, t.tolerance) << i;
        }
        double mean = 0;
        numpy >> mean;
        ASSERT_TRUE(numpy) << py;
        EXPECT_NEAR(info.mean_rms, mean, t.tolerance);
    }
}

TEST_F(GcpEditor, ThreePointsOnShowNothingTheFourthBringsItAll) {
    std::vector<Truth> points = eleven_points();
    points.resize(4);
    info.show_grid = true;
    load(points, 3);
    EXPECT_EQ(info.n_on, 3);
    EXPECT_TRUE(info.few_gcps);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(info.rows[i].rms, 0.0);
        EXPECT_STREQ(gcp_list_cells(&info)->get(i + 1, 9), "");
    }
    EXPECT_EQ(info.mean_rms, 0.0);
    EXPECT_FALSE(info.grid_valid);
    EXPECT_EQ(gcp_file_text(*warp, "x.kss", info.n_on, info.rows, info.n_rows).find("RMS error :"),
              std::string::npos);
    bool enabled = false;
    static bool *seen;
    seen = &enabled;
    gcp_edit_hooks.four_point_controls = [](bool on) { *seen = on; };
    gcp_list_select(4, 1);
    EXPECT_TRUE(point(3).On);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(info.few_gcps);
    EXPECT_GT(info.mean_rms, 0.0);
    EXPECT_TRUE(info.grid_valid);
    EXPECT_STRNE(gcp_list_cells(&info)->get(1, 9), "");
    // The grid runs from the top-left to the bottom-right corner: northings fall.
    EXPECT_LT(info.grid_coords[1][1], info.grid_coords[0][1]);
    EXPECT_GT(info.grid_coords[10][0], info.grid_coords[0][0]);
    // Each lattice point's cell is the fitted warp's prediction of it.
    const double *c = info.grid_coords[57];
    double x = 0, y = 0;
    ASSERT_EQ(gcp_predict_cell(c, &x, &y), 0);
    EXPECT_EQ(x, info.grid_cells[57][0]);
    EXPECT_EQ(y, info.grid_cells[57][1]);
    // A point with a corrected position but no cell gets no RMS and no part in the mean.
    const double mean = info.mean_rms;
    gcp_insert_point(3);
    set(4, GCP_NO_CELL, GCP_NO_CELL, points[0].e + 5, points[0].n + 5);
    EXPECT_EQ(info.rows[4].rms, 0.0);
    EXPECT_EQ(info.mean_rms, mean);
}

// Adds the multiples of an eighth below 500, the exact halves of a hundredth below 200 with the
// doubles on both sides of each, and `spread` values from the seed: a unit times 10 to a power
// from `lowest` up through `decades` of them in turn.
void add_printf_cases(std::vector<double> &values, unsigned long long seed, int spread, int decades,
                      int lowest) {
    for (int m = 1; m < 4000; ++m)
        values.push_back(m / 8.0);
    for (int k = 0; k < 20000; ++k) {
        const double half = (k + 0.5) / 100;
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, 1e300));
    }
    for (int i = 0; i < spread; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
        values.push_back(unit * std::pow(10.0, i % decades + lowest));
    }
}

TEST(GcpRmsText, IsWhatPrintfGivesForEveryValue) {
    // Exact halves of a hundredth (m / 8), the doubles on both sides of the other halves,
    // spread values, tiny and large ones and those the C library takes: each text is that of
    // "%.2f", and exactly 0 is empty.
    std::vector<double> values = {0.0,    1e-300, 4.9e-3, 5e-3,   0.015,     0.025, 1e13,
                                  1e15,   1e20,   -1.25,  -0.004, HUGE_VAL,  NAN,   0.999999999,
                                  99.995, 2.675,  1.005,  1.115,  123456.785};
    add_printf_cases(values, 12345, 20000, 16, -3);
    for (const double v : values) {
        char ours[64], theirs[64];
        gcp_rms_text(v, ours);
        if (v == 0.0)
            theirs[0] = '\0';
        else
            std::snprintf(theirs, sizeof theirs, "%.2f", v);
        ASSERT_STREQ(ours, theirs) << std::hexfloat << v;
    }
}

TEST(GcpFixed2Text, IsWhatPrintfGivesForEveryValue) {
    // Both signs of exact halves of a hundredth, of the doubles on both sides of the other
    // halves, of spread, tiny and large values (around the 1e13 where the library takes over) and
    // of zero; infinities and NaN. Each text is that of "%.2f" in 64 characters.
    std::vector<double> values = {0.0,         1e-300,      4.9e-3,        5e-3,
                                  0.015,       0.025,       1e13,          std::nextafter(1e13, 0),
                                  1e15,        1e20,        1e300,         HUGE_VAL,
                                  NAN,         0.999999999, 99.995,        2.675,
                                  1.005,       1.115,       123456.785,    45035996273704.95,
                                  0.004999999, 0.005000001, 5810000.12345, 321000.125};
    add_printf_cases(values, 987654321, 40000, 18, -4);
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i)
        values.push_back(-values[i]);
    for (const double v : values) {
        char ours[64], theirs[64];
        gcp_fixed2_text(v, ours);
        std::snprintf(theirs, sizeof theirs, "%.2f", v);
        ASSERT_STREQ(ours, theirs) << std::hexfloat << v;
    }
}

TEST(GcpCellTexts, KeepEveryCellThroughRewritesAndRowChanges) {
    // Cells rewritten shorter, longer and empty, rows dropped and added again, a cell set from
    // another cell's text, and enough rewrites that the texts are moved to a new buffer: every
    // cell reads back what was last written to it.
    GcpCells cells;
    cells.columns = 3;
    std::vector<std::string> expected;
    auto text_of = [](int row, int column, int round) {
        return std::string(static_cast<size_t>((row * 7 + column * 3 + round) % 23), 'a' + column) +
               std::to_string(round);
    };
    int rows = 0;
    for (int round = 0; round < 60; ++round) {
        rows = round % 5 == 4 ? rows / 3 : 400 + round * 10;
        cells.set_rows(rows);
        expected.resize(static_cast<size_t>(rows) * 3);
        for (int r = 0; r < rows; r += 1 + round % 3)
            for (int c = 0; c < 3; ++c) {
                const std::string t = (r + c + round) % 11 == 0 ? "" : text_of(r, c, round);
                cells.set(r, c, t.c_str());
                expected[static_cast<size_t>(r) * 3 + static_cast<size_t>(c)] = t;
            }
        cells.set(rows - 1, 2, cells.get(0, 1));
        expected[static_cast<size_t>(rows - 1) * 3 + 2] = expected[1];
        ASSERT_EQ(cells.rows(), rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(cells.get(r, c), expected[static_cast<size_t>(r) * 3 + c])
                    << round << " " << r << " " << c;
    }
    // A cell past the last row adds rows, empty ones between; outside cells read empty.
    cells.set(rows + 2, 0, "x");
    EXPECT_EQ(cells.rows(), rows + 3);
    EXPECT_STREQ(cells.get(rows + 1, 1), "");
    EXPECT_STREQ(cells.get(rows + 2, 0), "x");
    EXPECT_STREQ(cells.get(rows + 3, 0), "");
    EXPECT_STREQ(cells.get(0, 3), "");
    cells.set(1, 0, nullptr);
    EXPECT_STREQ(cells.get(1, 0), "");
}

TEST(GcpCellTexts, DerivedCellsAreMadeWhenAskedForUntilWrittenAgain) {
    // A derived cell reads what the list's text function makes of it now; writing a cell keeps
    // the text written; rows dropped and added again come empty; a text made for one cell can
    // be written to another.
    GcpCells cells;
    cells.columns = 3;
    static int asked;
    static std::string suffix;
    asked = 0;
    suffix = "a";
    cells.set_text_function(
        [](const void *context, int row, int column, std::string &text) -> const char * {
            ++asked;
            EXPECT_EQ(context, &asked);
            text = std::to_string(row) + ":" + std::to_string(column) + suffix;
            return text.c_str();
        },
        &asked);
    cells.set_rows(4);
    cells.set(1, 0, "kept");
    cells.set(1, 1, "kept too");
    cells.derive(1, 0, 2);
    EXPECT_EQ(asked, 0); // nothing is made before it is asked for
    EXPECT_STREQ(cells.get(1, 0), "1:0a");
    suffix = "b";
    EXPECT_STREQ(cells.get(1, 0), "1:0b");
    cells.set(1, 1, "typed");
    EXPECT_STREQ(cells.get(1, 1), "typed");
    EXPECT_STREQ(cells.get(1, 2), "1:2b");
    cells.set(2, 0, cells.get(1, 2));
    suffix = "c";
    EXPECT_STREQ(cells.get(2, 0), "1:2b");
    const int before = asked;
    EXPECT_STREQ(cells.get(0, 0), "");
    EXPECT_STREQ(cells.get(1, 1), "typed");
    EXPECT_EQ(asked, before);
    // Deriving past the last row adds rows, as writing does.
    cells.derive(5, 1, 1);
    EXPECT_EQ(cells.rows(), 6);
    EXPECT_STREQ(cells.get(5, 1), "5:1c");
    EXPECT_STREQ(cells.get(5, 0), "");
    cells.set_rows(1);
    cells.set_rows(6);
    for (int r = 1; r < 6; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_STREQ(cells.get(r, c), "") << r << " " << c;
}

TEST_F(GcpEditor, IncompletePointsHeldOnAreCountedBeforeTheyAreTurnedOff) {
    // Points that lack a value but come on (as a header may hold them), ahead of three complete
    // points: the load's calculation counts them on, so four points are on and each complete
    // point gets its residual; the list shows the incomplete ones off.
    std::vector<Truth> points = eleven_points();
    points.resize(5);
    points[0].cell_x = GCP_NO_CELL;
    points[1].e = GCP_NO_COORD;
    warp->WarpOrder = 1;
    load(points);
    ASSERT_EQ(info.n_rows, 5);
    EXPECT_EQ(dump(1), "P1|Off\nP2|Off\nP3|On\nP4|On\nP5|On\n");
    const GcpCells *cells = gcp_list_cells(&info);
    EXPECT_STREQ(cells->get(1, 9), "");
    EXPECT_STREQ(cells->get(2, 9), "");
    for (int row = 3; row <= 5; ++row)
        EXPECT_STRNE(cells->get(row, 9), "") << row;
    EXPECT_GT(info.mean_rms, 0.0);
}

TEST_F(GcpEditor, EastingAndNorthingCellsAreTheCoordinateStrings) {
    // The list's EN texts are those of the coordinate library, for values of both signs, zero,
    // halves and values too large for a short text.
    const double values[] = {321000.125,  5810000.005, -0.004, 0.0,   -0.0,  0.005, 1.005,
                             -123456.785, 1e13,        -1e15,  1e300, 2.675, 0.125, -7.5};
    std::vector<Truth> points;
    for (const double e : values)
        for (const double n : {5810000.0, -0.001, 0.0, 1e20})
            points.push_back({10, 20, e, n});
    load(points);
    const GcpCells *cells = gcp_list_cells(&info);
    for (size_t i = 0; i < points.size(); ++i) {
        char *e = nullptr, *n = nullptr;
        const Dscoord c{points[i].e, points[i].n, 0.0};
        KSS_coords_to_en_strings(&e, &n, &c, nullptr, &warp->CoordinateSpace);
        const int row = info.rows[i].row;
        EXPECT_STREQ(cells->get(row, 6), e) << i;
        EXPECT_STREQ(cells->get(row, 7), n) << i;
        EXPECT_STREQ(cells->get(row, 4), "10.00");
        safe_free(e);
        safe_free(n);
    }
}

TEST_F(GcpEditor, RawSpaceGridRunsDownward) {
    set_space(warp->CoordinateSpace, "RAW", "RAW", CoordSys_RAW, "natural");
    warp->WarpOrder = 1;
    std::vector<Truth> points;
    for (double c : {10.0, 390.0})
        for (double l : {10.0, 290.0})
            points.push_back({c, l, 2 * c + 5, 2 * l + 7});
    info.show_grid = true;
    load(points);
    ASSERT_TRUE(info.grid_valid);
    EXPECT_GT(info.grid_coords[1][1], info.grid_coords[0][1]);
    // Exact affine points predict themselves.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(info.rows[i].predicted_x, points[i].cell_x, 1e-6);
        EXPECT_NEAR(info.rows[i].predicted_y, points[i].cell_y, 1e-6);
    }
}

} // namespace

namespace {

// A camera with marks at the four middle positions only.
TEST_F(GcpEditor, FiducialListOfMiddleMarks) {
    FiducialInfo fid{};
    FiducialPoint marks[4]{};
    const double offsets[4][2] = {{-100, 0}, {100, 0}, {0, 100}, {0, -100}};
    for (int i = 0; i < 4; ++i) {
        marks[i].IsOn = 1;
        marks[i].OffsetX = offsets[i][0];
        marks[i].OffsetY = offsets[i][1];
        marks[i].CellX = 500 + 4 * offsets[i][0];
        marks[i].CellY = 400 - 4 * offsets[i][1];
        fid.points[4 + i] = &marks[i];
    }
    info.fiducials = &fid;
    fp_list_setup();
    const GcpCells *cells = fp_list_cells(&info);
    ASSERT_EQ(cells->rows(), 5);
    std::string rows;
    for (int r = 1; r < 5; ++r) {
        for (int c = 0; c < 7; ++c)
            rows += std::string(c ? "|" : "") + cells->get(r, c);
        rows += "\n";
    }
    EXPECT_EQ(rows, "Middle Left|On|Edit||100.00|400.00|0.00\n"
                    "Middle Right|On|Edit||900.00|400.00|0.00\n"
                    "Middle Top|On|Edit||500.00|0.00|0.00\n"
                    "Middle Bottom|On|Edit||500.00|800.00|0.00\n");
    EXPECT_EQ(info.cur_fp, 4);
    // A move shows "Undo" and a residual; Undo brings the cell back and shows "Redo".
    fp_list_select(1, 4);
    fp_cell_apply(4, 4, "103");
    EXPECT_EQ(marks[0].CellX, 103);
    EXPECT_STREQ(cells->get(1, 3), "Undo");
    EXPECT_STRNE(cells->get(1, 6), "0.00");
    fp_list_select(1, 3);
    EXPECT_EQ(marks[0].CellX, 100);
    EXPECT_STREQ(cells->get(1, 3), "Redo");
    // A locked mark's cells are not edited.
    fp_list_select(2, 2);
    EXPECT_TRUE(marks[1].IsLocked);
    EXPECT_FALSE(fp_cell_editable(5, 4));
    // A mark without a calibrated offset has no residual.
    marks[3].OffsetX = KSS_UNSET_DOUBLE;
    gcp_calculate_fiducials();
    EXPECT_STREQ(cells->get(4, 6), "");
    info.fiducials = nullptr;
}

// The points and fiducial marks are the input header's: every edit that changes one marks the
// header changed, so that closing the wizard asks to save it; an edit that changes nothing
// does not.
TEST_F(GcpEditor, EveryChangeOfAPointMarksTheInputHeaderChanged) {
    static int marked;
    marked = 0;
    gcp_edit_hooks.wizard_modified = [] { ++marked; };
    load(eleven_points());
    FiducialInfo fid{};
    FiducialPoint mark{};
    mark.CellX = mark.CellY = mark.OffsetX = mark.OffsetY = KSS_UNSET_DOUBLE;
    fid.points[0] = &mark;
    info.fiducials = &fid;
    fp_list_setup();
    // A point's cell moved through the editor, all else as it is.
    static const auto move_cell = [](int i, double x, double y) {
        const ControlPoint &p = gcp_edit_info->warp->ControlPoints[i];
        gcp_set_point(i, p.Point, p.On, p.Locked, gcp_edit_info->rows[i].undo, x, y, p.ToX, p.ToY,
                      p.ToZ);
    };
    struct Case {
        const char *what;
        void (*edit)();
        bool changes;
    };
    const Case cases[] = {
        {"cell", [] { move_cell(0, 13, 9); }, true},
        {"corrected", [] { gcp_cell_apply(1, 6, "321400.00E"); }, true},
        {"height", [] { gcp_cell_apply(2, 8, "7.5"); }, true},
        {"name", [] { gcp_cell_apply(3, 0, "Church"); }, true},
        {"on flag", [] { gcp_list_select(5, 1); }, true},
        {"lock", [] { gcp_list_select(6, 2); }, true},
        {"undo", [] { gcp_list_select(1, 3); }, true},
        {"same name", [] { gcp_cell_apply(3, 0, "Church"); }, false},
        {"same cell", [] { move_cell(4, 390, 280); }, false},
        {"fiducial cell", [] { fp_set_values(0, false, false, 0, 120, 80); }, true},
        {"fiducial lock", [] { fp_list_select(1, 2); }, true},
        {"same fiducial", [] { fp_set_values(0, false, true, 1, 120, 80); }, false},
    };
    for (const Case &c : cases) {
        marked = 0;
        c.edit();
        EXPECT_EQ(marked > 0, c.changes) << c.what;
    }
    info.fiducials = nullptr;
}

TEST_F(GcpEditor, DemHeightNeedsACorrectedPosition) {
    gcp_list_refresh();
    static std::string shown;
    shown.clear();
    gcp_edit_hooks.notice = [](const char *text) { shown = text; };
    gcp_set_dem_height();
    EXPECT_EQ(shown, "You must choose a valid corrected location in order to calculate the DEM "
                     "height.");
    EXPECT_EQ(point(0).ToZ, 0.0);
}

} // namespace
