// Traverses along ramp rasters give the ramp's analytic values at every sample; sample spacing,
// null cells, cells outside the raster and refusals.

#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/traverse.h"
#include "kestrum/vector/vector_object.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kestrum_test::TempDir;

// A raster of `cells` x `lines` whose band `b` (from 0) holds value(b, cell, line) at each cell
// centre, in the given cell type and byte order; RAW space with cells of w x h.
struct Raster {
    TempDir dir;
    DatasetHeader *h = nullptr;
    Raster(int cells, int lines, int bands, int type, int order, double w, double hgt,
           double (*value)(int, int, int)) {
        df_raster_dshdr(&h, dir.file("ramp").c_str(), cells, lines, bands, type);
        h->ByteOrder = order;
        h->HeaderOffset = 16;
        h->rasterinfo.cellinfo.Xdimension = w;
        h->rasterinfo.cellinfo.Ydimension = hgt;
        int size = celltypesize(type);
        std::string data(16, 'H');
        for (int l = 0; l < lines; ++l)
            for (int b = 0; b < bands; ++b)
                for (int c = 0; c < cells; ++c) {
                    double v = value(b, c, l);
                    unsigned char bytes[8];
                    if (type == CellType_IEEE4ByteReal) {
                        float f = static_cast<float>(v);
                        memcpy(bytes, &f, 4);
                    } else if (type == CellType_Signed16BitInteger) {
                        int16_t s = static_cast<int16_t>(v);
                        memcpy(bytes, &s, 2);
                    } else {
                        bytes[0] = static_cast<unsigned char>(v);
                    }
                    if (order == ByteOrder_MSBFirst)
                        std::reverse(bytes, bytes + size);
                    data.append(reinterpret_cast<char *>(bytes), static_cast<size_t>(size));
                }
        kestrum_test::write_file(dir.file("ramp"), data);
    }
    ~Raster() { ef_dshdr(h); }
};

VectorObject *line_of(int type, std::vector<KSVDPoint> pts) {
    VectorObject *o = nullptr;
    if (type == VOBJ_POLYGON)
        vs_polygon(&o);
    else
        vs_poly(&o);
    vs_poly_pts(o, CoordSys_RAW, static_cast<int>(pts.size()), pts.data(), 0, 0);
    return o;
}

struct Samples {
    std::vector<double> x, y, d, v;
    int rc = 0;
    std::string message;
    Samples(const DatasetHeader *h, int band, const VectorObject *o, int n)
        : x(std::max(n, 1)), y(std::max(n, 1)), d(std::max(n, 1)), v(std::max(n, 1)) {
        char *m = nullptr;
        rc = extract_traverse(h, band, o, n, x.data(), y.data(), d.data(), v.data(), &m);
        if (m)
            message = kestrum_test::take(m).value();
    }
};

double plane(int band, int c, int l) {
    return 3.0 * c + 10.0 * l + band * 100;
}

TEST(Traverse, RampGivesAnalyticValues) {
    // Cell centres of a plane: a bilinear read gives the plane itself anywhere inside.
    for (int order : {ByteOrder_LSBFirst, ByteOrder_MSBFirst}) {
        for (int type : {CellType_IEEE4ByteReal, CellType_Signed16BitInteger}) {
            SCOPED_TRACE(std::to_string(order) + " " + std::to_string(type));
            Raster r(20, 8, 2, type, order, 2, 2, plane);
            // From the centre of cell (0, 1) to the centre of (19, 6), in map coordinates of
            // cells 2 units wide.
            VectorObject *o = line_of(VOBJ_POLY, {{1, 3}, {39, 13}});
            Samples s(r.h, 2, o, 9);
            ASSERT_EQ(s.rc, 1) << s.message;
            for (int k = 0; k < 9; ++k) {
                double cx = 0.5 + 19.0 * k / 8, cy = 1.5 + 5.0 * k / 8;
                EXPECT_NEAR(s.v[k], 3 * (cx - 0.5) + 10 * (cy - 0.5) + 100, 1e-4) << k;
                EXPECT_NEAR(s.x[k], cx * 2, 1e-9);
                EXPECT_NEAR(s.y[k], cy * 2, 1e-9);
                EXPECT_NEAR(s.d[k], k * std::hypot(38, 10) / 8, 1e-9);
            }
            vf_obj(o);
        }
    }
}

TEST(Traverse, LatitudeLongitudeLinesAreReadInRadians) {
    // A "GEODETIC" grid of 0.001 degree cells, unturned and turned: the line's points are
    // radians, as every latitude and longitude of an object; the samples' positions are the EN
    // form of the space (degrees) and their distances are measured in cell sizes.
    constexpr double kDeg = 3.141592653589793 / 180, step = 0.001, lon0 = 146.5, lat0 = -37.2;
    for (const double rotation : {0.0, 0.3}) {
        SCOPED_TRACE(rotation);
        Raster r(20, 8, 1, CellType_IEEE4ByteReal, ByteOrder_LSBFirst, step, step, plane);
        ef_coordspace_contents(&r.h->coordspace);
        CoordSpace ll{const_cast<char *>("WGS84"),
                      const_cast<char *>("GEODETIC"),
                      CoordSys_LL,
                      const_cast<char *>("natural"),
                      rotation,
                      1.0};
        cp_coordspace_noalloc(&r.h->coordspace, &ll);
        r.h->rasterinfo.RegistrationCoord = {lon0 * kDeg, lat0 * kDeg, 0};
        const double c = std::cos(rotation), sn = std::sin(rotation);
        auto degrees = [&](double cx, double cy) {
            const double u = cx * step, v = cy * step;
            return KSVDPoint{lon0 + u * c - v * sn, lat0 - (u * sn + v * c)};
        };
        // From the centre of cell (0, 1) to the centre of (19, 6).
        const KSVDPoint a = degrees(0.5, 1.5), b = degrees(19.5, 6.5);
        VectorObject *o = line_of(VOBJ_POLY, {{a.x * kDeg, a.y * kDeg}, {b.x * kDeg, b.y * kDeg}});
        Samples s(r.h, 1, o, 9);
        ASSERT_EQ(s.rc, 1) << s.message;
        for (int k = 0; k < 9; ++k) {
            double cx = 0.5 + 19.0 * k / 8, cy = 1.5 + 5.0 * k / 8;
            EXPECT_NEAR(s.v[k], 3 * (cx - 0.5) + 10 * (cy - 0.5), 1e-3) << k;
            EXPECT_NEAR(s.x[k], degrees(cx, cy).x, 1e-9) << k;
            EXPECT_NEAR(s.y[k], degrees(cx, cy).y, 1e-9) << k;
            EXPECT_NEAR(s.d[k], k * std::hypot(19 * step, 5 * step) / 8, 1e-9) << k;
        }
        vf_obj(o);
    }
}

double columns(int, int c, int) {
    return c;
}

TEST(Traverse, SamplesAlongBrokenLines) {
    Raster r(40, 40, 1, CellType_IEEE4ByteReal, ByteOrder_LSBFirst, 1, 1, columns);
    // Along x, every half cell, with a zero-length segment in the middle: the same samples as
    // without it.
    VectorObject *straight = line_of(VOBJ_POLY, {{0.5, 2}, {20.5, 2}});
    VectorObject *kinked = line_of(VOBJ_POLY, {{0.5, 2}, {10.5, 2}, {10.5, 2}, {20.5, 2}});
    Samples a(r.h, 1, straight, 41), b(r.h, 1, kinked, 41);
    ASSERT_EQ(a.rc, 1);
    ASSERT_EQ(b.rc, 1);
    for (int k = 0; k < 41; ++k) {
        EXPECT_NEAR(a.v[k], k * 0.5, 1e-6) << k;
        EXPECT_EQ(a.x[k], b.x[k]);
        EXPECT_EQ(a.v[k], b.v[k]);
    }
    // A second segment shorter than the step keeps the spacing; samples run on round a corner.
    VectorObject *corner = line_of(VOBJ_POLY, {{0.5, 2}, {10.5, 2}, {10.5, 2.5}, {10.5, 12}});
    Samples c(r.h, 1, corner, 5);
    ASSERT_EQ(c.rc, 1);
    EXPECT_NEAR(c.d[1], 5, 1e-12);
    EXPECT_NEAR(c.x[2], 10.5, 1e-12);
    EXPECT_NEAR(c.x[3], 10.5, 1e-12);
    EXPECT_NEAR(c.y[3], 7, 1e-12);
    EXPECT_NEAR(c.y[4], 12, 1e-12);
    // Upward on the image the samples move upward; a polygon comes back along its last side.
    VectorObject *up = line_of(VOBJ_POLY, {{5, 30}, {5, 10}});
    Samples u(r.h, 1, up, 3);
    EXPECT_GT(u.y[0], u.y[1]);
    EXPECT_GT(u.y[1], u.y[2]);
    VectorObject *ring = line_of(VOBJ_POLYGON, {{1, 1}, {11, 1}, {11, 11}, {1, 11}});
    Samples g(r.h, 1, ring, 5);
    ASSERT_EQ(g.rc, 1);
    EXPECT_EQ(g.x[4], 1);
    EXPECT_EQ(g.y[4], 1);
    EXPECT_EQ(g.x[2], 11);
    EXPECT_EQ(g.y[2], 11);
    for (VectorObject *o : {straight, kinked, corner, up, ring})
        vf_obj(o);
}

double with_hole(int, int c, int l) {
    return c == 5 && l == 5 ? -1 : c;
}

TEST(Traverse, ASinglePointGivesItsValueAtEverySample) {
    Raster r(20, 8, 1, CellType_IEEE4ByteReal, ByteOrder_LSBFirst, 2, 2, plane);
    for (int type : {VOBJ_POLY, VOBJ_POLYGON}) {
        VectorObject *o = line_of(type, {{7, 5}}); // cell position (3.5, 2.5)
        Samples s(r.h, 1, o, 4);
        ASSERT_EQ(s.rc, 1) << type << ": " << s.message;
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(s.v[k], 3 * 3 + 10 * 2, 1e-9) << type << " " << k;
            EXPECT_EQ(s.x[k], 7);
            EXPECT_EQ(s.y[k], 5);
            EXPECT_EQ(s.d[k], 0);
        }
        vf_obj(o);
    }
}

TEST(Traverse, NullCellsAndOutside) {
    Raster r(10, 10, 1, CellType_Signed16BitInteger, ByteOrder_LSBFirst, 1, 1, with_hole);
    r.h->rasterinfo.null_value_set = 1;
    r.h->rasterinfo.NullCellValue = -1;
    // Next to the null cell a sample takes its own cell's value; outside the raster the null.
    VectorObject *o = line_of(VOBJ_POLY, {{4.75, 4.75}, {4.75, 12.75}});
    Samples s(r.h, 1, o, 5);
    ASSERT_EQ(s.rc, 1);
    EXPECT_EQ(s.v[0], 4); // neighbours (4..5, 4..5) hold the null: cell (4, 4)
    EXPECT_NEAR(s.v[1], 4.25, 1e-12);
    EXPECT_EQ(s.v[4], -1);
    vf_obj(o);
}

TEST(Traverse, Refusals) {
    Raster r(10, 10, 1, CellType_Unsigned8BitInteger, ByteOrder_LSBFirst, 1, 1, columns);
    VectorObject *o = line_of(VOBJ_POLY, {{1, 1}, {5, 5}});
    VectorObject *dot = line_of(VOBJ_POLY, {{1, 1}, {1, 1}});
    VectorObject *point = nullptr;
    vs_point(&point, CoordSys_RAW, 1, 1);
    EXPECT_EQ(Samples(nullptr, 1, o, 5).message, "Please choose raster dataset first");
    EXPECT_EQ(Samples(r.h, 1, o, 1).message, "A traverse needs at least two samples");
    EXPECT_EQ(Samples(r.h, 1, dot, 5).message, "A traverse needs a line of some length");
    EXPECT_EQ(Samples(r.h, 2, o, 5).message, "Traverse: the dataset has no such band");
    EXPECT_EQ(Samples(r.h, 1, point, 5).rc, 1); // no samples, no failure
    r.h->DataSetType = DataSetType_Translated;
    EXPECT_EQ(Samples(r.h, 1, o, 5).message, "Traverse not supported on translated datasets.");
    r.h->DataSetType = DataSetType_KSStorage;
    r.h->rasterinfo.NrOfLines = 1000; // more than the data file holds
    EXPECT_NE(Samples(r.h, 1, o, 5).message.find("too short"), std::string::npos);
    for (VectorObject *x : {o, dot, point})
        vf_obj(x);
}

} // namespace
