// Geometry of vector objects: areas, lengths and extents of the corpus judged by OGR's SQLite
// dialect, curves, scaling and affine matrices.

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_geometry.h"
#include "kestrum/vector/vector_object.h"
#include "test_support.h"
#include "vector_test_util.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kestrum_test::command_output;
using kestrum_test::data_path;
using kestrum_test::ReadDataset;
using kestrum_test::TempDir;
using kestrum_test::write_file;

// Seventeen significant digits bring a double back unchanged from text. With the stream's default
// of six, the comparison with OGR to 1e-9 would fail on rounding alone.
std::string number(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// Writes points as a GeoJSON coordinate array. With `close` the first point is repeated at the
// end, as polygon rings need, and n must then be at least 1; without it the same form serves lines
// and multipoints. For example (0, 0), (4, 0) gives [[0,0],[4,0]], and closed [[0,0],[4,0],[0,0]].
std::string ring(const KSVDPoint *p, int n, bool close) {
    std::string s = "[";
    for (int i = 0; i < n; ++i)
        s += (i ? ",[" : "[") + number(p[i].x) + "," + number(p[i].y) + "]";
    if (close)
        s += ",[" + number(p[0].x) + "," + number(p[0].y) + "]";
    return s + "]";
}

// Goes round the four corners one side at a time, so the ring does not cross itself whichever of
// y1 and y2 is the greater.
std::string box_ring(const VectorObject *o) {
    KSVDPoint c[4] = {{o->x1, o->y1}, {o->x2, o->y1}, {o->x2, o->y2}, {o->x1, o->y2}};
    return ring(c, 4, true);
}

// `coordinates` is pasted in as it stands and must already be valid JSON for the given geometry
// type. The id is what ties a row of ogrinfo output back to its object.
std::string feature(int id, const std::string &type, const std::string &coordinates) {
    return "{\"type\":\"Feature\",\"properties\":{\"id\":" + std::to_string(id) +
           "},\"geometry\":{\"type\":\"" + type + "\",\"coordinates\":" + coordinates + "}}";
}

// The shapes an object covers, as GeoJSON features: what it draws and, for lines and polygons,
// its vertices.
void shapes(const VectorObject *o, int id, std::vector<std::string> &out) {
    int n = 0;
    // The choice of shape matters for two tests: areas and lengths need the true outline, while
    // the extents need only something with the same box. That is why ovals and measured texts can
    // go out as their boxes.
    switch (o->type) {
    case VOBJ_POINT:
    case VOBJ_TEXT:
        out.push_back(feature(id, "Point", "[" + number(o->x) + "," + number(o->y) + "]"));
        break;
    case VOBJ_BOX:
    case VOBJ_MAP_BOX:
    case VOBJ_OVAL:
    case VOBJ_VTEXT:
        out.push_back(feature(id, "Polygon", "[" + box_ring(o) + "]"));
        break;
    case VOBJ_POLY: {
        // Lines are written from their vertices even when they are curved.
        out.push_back(feature(id, "LineString", ring(o->poly.pts, o->poly.npts, false)));
        break;
    }
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON: {
        // A curved polygon is measured along its traced curve. If no curve is there, the vertices
        // serve instead, so the ring is not empty.
        const KSVDPoint *p = o->poly.curved && o->poly.ncurve > 0 ? o->poly.curve : o->poly.pts;
        n = o->poly.curved && o->poly.ncurve > 0 ? o->poly.ncurve : o->poly.npts;
        out.push_back(feature(id, "Polygon", "[" + ring(p, n, true) + "]"));
        // The curve need not pass through the vertices, so they are added as points of their own
        // for the extents. The negated id keeps this feature apart from the polygon: the area test
        // finds no measured object under it and passes it over.
        if (o->poly.curved)
            out.push_back(feature(-id, "MultiPoint", ring(o->poly.pts, o->poly.npts, false)));
        break;
    }
    default:
        // Types not named above are taken as groups, whose members are written one by one, to any
        // depth. The group itself adds no shape.
        for (const VectorObject *m = o->group.first; m; m = m->next)
            shapes(m, -id, out);
        break;
    }
}

std::string geojson(const std::vector<std::string> &features) {
    std::string s = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (size_t i = 0; i < features.size(); ++i)
        s += (i ? "," : "") + features[i];
    return s + "]}";
}

// "name (Real) = value" lines of ogrinfo, feature by feature.
std::vector<std::map<std::string, double>> ogr_values(const std::string &text) {
    std::vector<std::map<std::string, double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // This line opens a feature, and the values after it go into the newest map. Text before
        // the first feature is dropped by the check for an empty `out`.
        if (line.rfind("OGRFeature", 0) == 0)
            out.emplace_back();
        size_t eq = line.find(" = ");
        size_t paren = line.find(" (");
        // From "  area (Real) = 6" the name is the first word, "area", and the number starts three
        // characters after the found position, past " = ". The type in brackets is ignored, so an
        // integer id is read as a double too.
        if (eq != std::string::npos && paren != std::string::npos && !out.empty()) {
            std::string name = line.substr(line.find_first_not_of(' '));
            name = name.substr(0, name.find(' '));
            out.back()[name] = std::stod(line.substr(eq + 3));
        }
    }
    return out;
}

void expect_relative(double got, double want, const std::string &what) {
    // The tolerance is relative for large values and never below 1e-9: 5e-3 for an area of
    // 5000000, and 1e-9 for the area 0 of a line, where a purely relative one would be zero.
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

TEST(VectorGeometry, CorpusAreasAndLengthsMatchOgr) {
    ReadDataset in(data_path("vector/corpus.ksv"));
    ASSERT_EQ(in.rc, 0);
    std::vector<std::string> features;
    std::map<int, const VectorObject *> measured;
    int id = 0;
    for (const VectorObject *o = in.first; o; o = o->next) {
        // The id is the place in the list counted from 1. It is raised before objects are skipped,
        // so that failure messages name the real place.
        ++id;
        // The library gives page objects an area and length of 0, whereas OGR would measure their
        // outline.
        if (o->page_flag)
            continue;
        if (o->type == VOBJ_POLY || o->type == VOBJ_POLYGON || o->type == VOBJ_MAP_POLYGON ||
            o->type == VOBJ_BOX || o->type == VOBJ_MAP_BOX) {
            shapes(o, id, features);
            measured[id] = o;
        }
    }
    // The line inside the nested group.
    const VectorObject *inner = in.objects()[12]->group.first->next->group.first->next;
    // The id 100 has to stay above the number of objects in the list, or this line would replace
    // one of them in `measured`.
    shapes(inner, 100, features);
    measured[100] = inner;

    TempDir dir;
    write_file(dir.file("shapes.geojson"), geojson(features));
    int status = 0;
    std::string out = command_output(
        "ogrinfo -q -dialect SQLite -sql \"SELECT id, ST_Area(geometry) AS area, "
        "ST_Perimeter(geometry) AS perimeter, ST_Length(geometry) AS length FROM shapes\" " +
            kestrum_test::shell_quote(dir.file("shapes.geojson")),
        status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::map<std::string, double>> rows = ogr_values(out);
    size_t checked = 0;
    for (const auto &row : rows) {
        int fid = static_cast<int>(row.at("id"));
        if (!measured.count(fid))
            continue;
        const VectorObject *o = measured[fid];
        std::string what = "object " + std::to_string(fid);
        expect_relative(v_calc_area(o), row.at("area"), what + " area");
        // The SQL asks for both measures of each shape: the length is the one that fits a line,
        // the perimeter the one that fits a polygon or box.
        bool line = o->type == VOBJ_POLY;
        expect_relative(v_calc_length(o), row.at(line ? "length" : "perimeter"), what + " length");
        ++checked;
    }
    // Without this count the test would pass if ogrinfo returned no rows or left some objects out.
    EXPECT_EQ(checked, measured.size());
}

TEST(VectorGeometry, CorpusExtentsMatchOgr) {
    ReadDataset in(data_path("vector/corpus.ksv"));
    ASSERT_EQ(in.rc, 0);
    // Page objects are not in map coordinates: they leave the list.
    for (VectorObject *o = in.first; o;) {
        // The successor is read first, because `o` can no longer be used once it has left the
        // list. The removal gets the addresses of both list ends, so they stay right when the
        // first or last object goes.
        VectorObject *next = o->next;
        if (o->page_flag)
            vf_obj_from_list(o, &in.last, &in.first);
        o = next;
    }
    std::vector<std::string> features;
    int id = 0;
    for (const VectorObject *o = in.first; o; o = o->next)
        shapes(o, ++id, features);
    TempDir dir;
    write_file(dir.file("all.geojson"), geojson(features));
    int status = 0;
    std::string out = command_output(
        "ogrinfo -al -so " + kestrum_test::shell_quote(dir.file("all.geojson")), status);
    ASSERT_EQ(status, 0) << out;
    double x0, y0, x1, y1;
    size_t at = out.find("Extent: ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(sscanf(out.c_str() + at, "Extent: (%lf, %lf) - (%lf, %lf)", &x0, &y0, &x1, &y1), 4);
    double max_x, max_y, min_x, min_y;
    ASSERT_EQ(find_extents_of_dataset(in.first, &max_x, &max_y, &min_x, &min_y), 0);
    // ogrinfo prints the extent with six decimals, so it can differ from the true value by half a
    // unit of the last one, 5e-7.
    EXPECT_NEAR(min_x, x0, 5e-7);
    EXPECT_NEAR(min_y, y0, 5e-7);
    EXPECT_NEAR(max_x, x1, 5e-7);
    EXPECT_NEAR(max_y, y1, 5e-7);
    // The dataset extents of an unrotated header are the same.
    double dmax_x, dmax_y, dmin_x, dmin_y;
    ASSERT_EQ(v_calc_extents_of_dataset(in.header, in.first, &dmax_x, &dmax_y, &dmin_x, &dmin_y),
              0);
    EXPECT_EQ(dmin_x, min_x);
    EXPECT_EQ(dmax_y, max_y);
}

VectorObject *poly_of(int type, std::vector<KSVDPoint> pts, int coordtype = CoordSys_EN) {
    VectorObject *o = nullptr;
    // Only VOBJ_POLYGON makes a closed shape; other values of `type` make an open line. The caller
    // frees the object.
    if (type == VOBJ_POLYGON)
        vs_polygon(&o);
    else
        vs_poly(&o);
    vs_poly_pts(o, coordtype, static_cast<int>(pts.size()), pts.data(), 0, 0);
    return o;
}

TEST(VectorGeometry, MeasuresOfSmallShapes) {
    VectorObject *triangle = poly_of(VOBJ_POLYGON, {{0, 0}, {4, 0}, {4, 3}});
    // Half of 4 * 3 is 6, and the length 4 + 3 + 5 = 12 includes the side back to the first point.
    // The open line through the same points lacks that side and has length 7 and no area.
    EXPECT_DOUBLE_EQ(v_calc_area(triangle), 6);
    EXPECT_DOUBLE_EQ(v_calc_length(triangle), 12);
    VectorObject *line = poly_of(VOBJ_POLY, {{0, 0}, {4, 0}, {4, 3}});
    EXPECT_DOUBLE_EQ(v_calc_area(line), 0);
    EXPECT_DOUBLE_EQ(v_calc_length(line), 7);
    VectorObject *box = nullptr;
    vs_box(&box, CoordSys_EN, 0, 0, 10, 5);
    EXPECT_DOUBLE_EQ(v_calc_area(box), 50);
    EXPECT_DOUBLE_EQ(v_calc_length(box), 30);
    // The same box that measured 50 and 30 now gives 0, since page objects have no size on the
    // map.
    box->page_flag = 1;
    EXPECT_DOUBLE_EQ(v_calc_area(box), 0);
    EXPECT_DOUBLE_EQ(v_calc_length(box), 0);
    EXPECT_DOUBLE_EQ(v_calc_area(nullptr), 0);
    for (VectorObject *o : {triangle, line, box})
        vf_obj(o);
}

TEST(VectorGeometry, Curves) {
    // Two points: the curve is the two points.
    VectorObject *two = poly_of(VOBJ_POLY, {{0, 0}, {5, 5}});
    ASSERT_EQ(v_set_curved(two, CoordSys_EN, 1), 0);
    ASSERT_EQ(two->poly.ncurve, 2);
    EXPECT_EQ(two->poly.curve[1].x, 5);
    // A repeated point is removed first.
    VectorObject *repeat = poly_of(VOBJ_POLY, {{0, 0}, {0, 0}, {5, 5}});
    v_set_curved(repeat, CoordSys_EN, 1);
    // The removal changes the object's own vertices, not just the curve: three points are stored
    // and two remain.
    EXPECT_EQ(repeat->poly.npts, 2);
    // More than 250 points: no curve.
    std::vector<KSVDPoint> many;
    for (int i = 0; i < 251; ++i)
        many.push_back({double(i), double(i % 7)});
    VectorObject *long_line = poly_of(VOBJ_POLY, many);
    // 251 is one point over the limit. The call still reports success, so a caller learns only
    // from `curved` being 0 that no curve was made.
    EXPECT_EQ(v_set_curved(long_line, CoordSys_EN, 1), 0);
    EXPECT_EQ(long_line->poly.curved, 0);
    EXPECT_EQ(long_line->poly.ncurve, 0);
    // An open curve starts and ends at the line's ends (three points too) and passes near its
    // points; a closed curve comes back to where it started.
    for (std::vector<KSVDPoint> pts :
         {std::vector<KSVDPoint>{{0, 0}, {10, 10}, {20, 0}},
          std::vector<KSVDPoint>{{0, 0}, {10, 10}, {20, 0}, {30, 5}}}) {
        VectorObject *l = poly_of(VOBJ_POLY, pts);
        v_set_curved(l, CoordSys_EN, 1);
        // The return value is not enough, as a line over the limit also gives 0; more than two
        // points show that a curve was really traced.
        ASSERT_GT(l->poly.ncurve, 2);
        EXPECT_EQ(l->poly.curve[0].x, pts.front().x);
        EXPECT_EQ(l->poly.curve[l->poly.ncurve - 1].x, pts.back().x);
        EXPECT_EQ(l->poly.curve[l->poly.ncurve - 1].y, pts.back().y);
        for (const KSVDPoint &p : pts) {
            // The curve rounds off the corners, so each vertex is compared with the closest traced
            // point. It may be up to 3 units away, where neighbouring vertices are 10 or more
            // apart.
            double nearest = DBL_MAX;
            for (int i = 0; i < l->poly.ncurve; ++i)
                nearest = std::min(nearest,
                                   std::hypot(l->poly.curve[i].x - p.x, l->poly.curve[i].y - p.y));
            EXPECT_LT(nearest, 3.0);
        }
        vf_obj(l);
    }
    VectorObject *closed = poly_of(VOBJ_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    v_set_curved(closed, CoordSys_EN, 1);
    ASSERT_GT(closed->poly.ncurve, 4);
    EXPECT_DOUBLE_EQ(closed->poly.curve[0].x, closed->poly.curve[closed->poly.ncurve - 1].x);
    EXPECT_DOUBLE_EQ(closed->poly.curve[0].y, closed->poly.curve[closed->poly.ncurve - 1].y);
    // Switching the curve off frees it.
    v_set_curved(closed, CoordSys_EN, 0);
    EXPECT_EQ(closed->poly.ncurve, 0);
    // Other kinds have no curve.
    VectorObject *point = nullptr;
    vs_point(&point, CoordSys_EN, 1, 1);
    // Kinds without vertices and a null object are refused with the same code, 138.
    EXPECT_EQ(v_set_spline(point, CoordSys_EN, 1), 138);
    EXPECT_EQ(v_set_spline(nullptr, CoordSys_EN, 1), 138);
    for (VectorObject *o : {two, repeat, long_line, closed, point})
        vf_obj(o);
}

// Points that no tolerance can reach: the tracing stops at its depth and size limits, so each curve
// is made, of a bounded number of points, instead of running on (or out of memory).
TEST(VectorGeometry, CurvesOfNonFiniteOrHugePointsEnd) {
    // Distances to a NaN or infinite point never fall below a tolerance, so only the limits end
    // the subdivision. The margin of 64 allows for pieces still open when the size limit is
    // reached.
    constexpr int kMostPoints = 100000 + 64; // the traced points, and the ends of the last pieces
    for (std::vector<KSVDPoint> pts :
         {std::vector<KSVDPoint>{{0, 0}, {NAN, 1}, {1e300, -1e300}, {5, INFINITY}},
          std::vector<KSVDPoint>{{0, 0}, {1e300, -1e300}, {-1e300, 1e300}, {5, 5}}}) {
        VectorObject *l = poly_of(VOBJ_POLY, pts);
        EXPECT_EQ(v_set_curved(l, CoordSys_EN, 1), 0);
        ASSERT_GT(l->poly.ncurve, 0);
        EXPECT_LE(l->poly.ncurve, kMostPoints);
        EXPECT_EQ(l->poly.curve[0].x, 0); // an open curve starts at the line's start
        EXPECT_EQ(l->poly.curve[0].y, 0);
        VectorObject *g = poly_of(VOBJ_POLYGON, pts);
        v_set_curved(g, CoordSys_EN, 1);
        EXPECT_GT(g->poly.ncurve, 0);
        EXPECT_LE(g->poly.ncurve, kMostPoints);
        vf_obj(l);
        vf_obj(g);
    }
}

TEST(VectorGeometry, DevicePolygonOutline) {
    // The points are x, y pairs and the first is repeated at the end, so five are stored while the
    // count passed on is 4.
    int16_t square[10] = {0, 0, 100, 0, 100, 100, 0, 100, 0, 0};
    int n = 0;
    int16_t *out = v_add_polygon(&n, 0, 0, 4, square);
    ASSERT_GT(n, 4);
    EXPECT_EQ(out[0], 50); // the midpoint of the first side
    EXPECT_EQ(out[1], 0);
    // Rounding the corners cuts inside them, so the outline may not leave the square.
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(out[2 * i], 0);
        EXPECT_LE(out[2 * i], 100);
    }
}

TEST(VectorGeometry, Scaling) {
    VectorObject *line = poly_of(VOBJ_POLY, {{10, 10}, {20, 30}});
    // The fixed point is the upper left corner of the box, (10, 30), not a vertex. The first
    // vertex (10, 10) goes to (10 + 0 * 2 + 1, 30 - 20 * 3 - 1) = (11, -31), and the position
    // itself only takes the move, to (11, 29).
    ASSERT_EQ(v_scale_object(line, 2, 3, 1, -1), 0);
    // About the position (10, 30): (20, 30) -> (10 + 10 * 2 + 1, 30 + 0 * 3 - 1).
    EXPECT_DOUBLE_EQ(line->poly.pts[1].x, 31);
    EXPECT_DOUBLE_EQ(line->poly.pts[1].y, 29);
    EXPECT_DOUBLE_EQ(line->x, 11);
    EXPECT_DOUBLE_EQ(line->y, 29);
    VectorObject *text = nullptr;
    vs_text(&text, CoordSys_EN, 0, 0, 4);
    // A text has one size, which follows the vertical factor: 4 * 2.5 = 10, with the horizontal
    // factor left at 1.
    v_scale_object(text, 1, 2.5, 0, 0);
    EXPECT_FLOAT_EQ(text->text.size, 10);
    EXPECT_EQ(v_scale_object(nullptr, 1, 1, 0, 0), 15);

    // In the cell space of an unrotated raster the scaling is the map-space one.
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, "", 100, 100, 1, 1);
    h->DataType = DataType_Raster;
    safe_free(h->coordspace.datum);
    h->coordspace.datum = strsave("RAW");
    // With cells of one unit and no rotation, a distance in cells equals the same distance on the
    // map, which is what makes the two calls below comparable.
    h->rasterinfo.cellinfo.Xdimension = h->rasterinfo.cellinfo.Ydimension = 1;
    VectorObject *a = poly_of(VOBJ_POLY, {{10, 10}, {20, 30}}, CoordSys_RAW);
    VectorObject *b = poly_of(VOBJ_POLY, {{10, 10}, {20, 30}}, CoordSys_RAW);
    // In RAW the position is the corner of least y, (10, 10), so (20, 30) goes to (10 + 10 * 2 +
    // 1, 10 + 20 * 3 + 2) = (31, 72).
    ASSERT_EQ(v_scale_rotated_object(h, a, 2, 3, 1, 2), 0);
    ASSERT_EQ(v_scale_object(b, 2, 3, 1, 2), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(a->poly.pts[i].x, b->poly.pts[i].x, 1e-9);
        EXPECT_NEAR(a->poly.pts[i].y, b->poly.pts[i].y, 1e-9);
    }
    ef_dshdr(h);

    // In a turned latitude-longitude space of projection "GEODETIC" (objects in radians, cells of
    // the header in degrees) the cells are an affine image of the map, so that an even scale
    // about the position and a move are the same in both.
    constexpr double kDeg = M_PI / 180;
    DatasetHeader *g = nullptr;
    df_vector_dshdr(&g, "");
    safe_free(g->coordspace.datum);
    g->coordspace.datum = strsave("WGS84");
    safe_free(g->coordspace.projection);
    g->coordspace.projection = strsave("GEODETIC");
    g->coordspace.coordinate_type = CoordSys_LL;
    g->coordspace.rotation = 0.3;
    g->vectorinfo.extents.TopLeftCorner = {146.5 * kDeg, -37.2 * kDeg, 0};
    const std::vector<KSVDPoint> ll = {{146.51 * kDeg, -37.21 * kDeg},
                                       {146.53 * kDeg, -37.25 * kDeg}};
    VectorObject *turned = poly_of(VOBJ_POLY, ll, CoordSys_LL);
    // The position is saved now because the scaling moves it, and the expected values need the old
    // one.
    const double px = turned->x, py = turned->y, dx = 0.001 * kDeg, dy = -0.002 * kDeg;
    // The factors must be equal. Uneven ones would stretch along the turned cell axes and the
    // formula below, which works along the map axes, would no longer hold. In degrees the second
    // point goes from 146.53 to 146.51 + 2 * 0.02 + 0.001 = 146.551, and from -37.25 to -37.21 - 2
    // * 0.04 - 0.002 = -37.292.
    ASSERT_EQ(v_scale_rotated_object(g, turned, 2, 2, dx, dy), 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(turned->poly.pts[i].x, px + 2 * (ll[i].x - px) + dx, 1e-12) << i;
        EXPECT_NEAR(turned->poly.pts[i].y, py + 2 * (ll[i].y - py) + dy, 1e-12) << i;
    }
    EXPECT_NEAR(turned->x, px + dx, 1e-12);
    EXPECT_NEAR(turned->y, py + dy, 1e-12);
    ef_dshdr(g);
    for (VectorObject *o : {line, text, a, b, turned})
        vf_obj(o);
}

TEST(VectorGeometry, Extents) {
    VectorObject *last = nullptr, *first = nullptr;
    VectorObject *sym = nullptr;
    // The symbol is made as a group without members and then given its type. The x2 set below is a
    // stored box that the extents must not pick up.
    vs_group_allow_null(&sym, nullptr, nullptr);
    sym->type = VOBJ_SYMBOL;
    sym->x2 = 5;
    double max_x, max_y, min_x, min_y;
    EXPECT_EQ(find_extents_of_object(sym, &max_x, &max_y, &min_x, &min_y), 0);
    // The extents come back inside out, with the greatest at -DBL_MAX and the least at DBL_MAX.
    // Merged with other extents by min and max, such a result changes nothing.
    EXPECT_EQ(max_x, -DBL_MAX);
    EXPECT_EQ(min_y, DBL_MAX);
    v_add_obj(nullptr, last, sym, &last, &first);
    VectorObject *line = poly_of(VOBJ_POLY, {{-3, 4}, {6, -8}});
    v_add_obj(nullptr, last, line, &last, &first);
    // The list holds the symbol and the line, and the result is the box of the line alone.
    EXPECT_EQ(find_extents_of_dataset(first, &max_x, &max_y, &min_x, &min_y), 0);
    EXPECT_EQ(max_x, 6);
    EXPECT_EQ(max_y, 4);
    EXPECT_EQ(min_x, -3);
    EXPECT_EQ(min_y, -8);
    // An empty list is an error, unlike an object without extents, which gives 0 above.
    EXPECT_EQ(find_extents_of_dataset(nullptr, &max_x, &max_y, &min_x, &min_y), 15);
    ef_ksvec(&last, &first);
}

TEST(VectorGeometry, Matrices) {
    double m[6];
    const double moved[6] = {1, 0, 0, 1, 5, 5};
    // Elements 4 and 5 are the move. The new one replaces the old: the result is (1, 2), not the
    // sum (6, 7).
    KSM_matrix_translate(moved, 1, 2, m);
    EXPECT_EQ(m[4], 1);
    EXPECT_EQ(m[5], 2);
    double scale[6], translate[6], both[6], x, y;
    KSM_matrix_scale(KSM_matrix_ident(), 2, 2, scale);
    KSM_matrix_translate(KSM_matrix_ident(), 1, 0, translate);
    // The first matrix is applied first. Scaling and then moving takes (1, 1) to (2, 2) and on to
    // (3, 2); in the other order below it goes to (2, 1) and then (4, 2).
    KSM_matrix_concat(scale, translate, both);
    KSM_matrix_transform(both, 1, 1, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 2);
    KSM_matrix_concat(translate, scale, both);
    KSM_matrix_transform(both, 1, 1, &x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 2);
    const double two[6] = {2, 0, 0, 2, 0, 0};
    EXPECT_EQ(KSM_matrix_invert(two, m), 0);
    EXPECT_EQ(m[0], 0.5);
    EXPECT_EQ(m[3], 0.5);
    // A rotation, a scale and a move undone by the inverse.
    double r[6], inv[6], back[6];
    KSM_matrix_rotate(KSM_matrix_ident(), 30, r);
    // From here `r` is both source and result, so the functions have to read an element before
    // they overwrite it.
    KSM_matrix_scale(r, 3, 0.5, r);
    KSM_matrix_translate(r, 7, -2, r);
    ASSERT_EQ(KSM_matrix_invert(r, inv), 0);
    KSM_matrix_concat(r, inv, back);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(back[i], KSM_matrix_ident()[i], 1e-12) << i;
    // The determinant is 1 * 4 - 2 * 2 = 0, so there is no inverse. The call reports it and still
    // fills `m`, with the identity, in place of the inverse left there earlier.
    const double singular[6] = {1, 2, 2, 4, 1, 1};
    EXPECT_NE(KSM_matrix_invert(singular, m), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m[i], KSM_matrix_ident()[i]);
}

} // namespace
