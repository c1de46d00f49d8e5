// Vector objects read through a dataset with a target coordinate space arrive in that space:
// geographic WGS84 to UTM zone 55 south judged by cs2cs.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_projection.h"
#include "proj_tools.h"
#include "test_support.h"
#include "vector_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kestrum_test::Point3;
using kestrum_test::TempDir;
using kestrum_test::write_file;

// The casts are needed because CoordSpace holds non-const strings. Callers pass literals, so the
// strings must never be written to or freed through the result.
CoordSpace space(const char *datum, const char *projection, int type, const char *units) {
    return CoordSpace{const_cast<char *>(datum),
                      const_cast<char *>(projection),
                      type,
                      const_cast<char *>(units),
                      0,
                      0};
}

TEST(VectorProjection, GeographicToUtmAgreesWithCs2cs) {
    TempDir dir;
    DatasetHeader *h =
        kestrum_test::vector_header(dir.file("ll"), CoordSys_LL, "WGS84", "GEODETIC", "natural");
    // Coordinates are longitude first, then latitude. The last point ends in 1 where the other
    // objects end in 0, which marks it as the page object checked at the end.
    write_file(dir.file("ll"),
               "point(,147.25,-42.5,0,-1,-1,-1,0).\n"
               "poly(,3,[146.5,-41.25,147.75,-43.125,148.9,-42],0,1,0,0,0,0,-1,-1,-1,0).\n"
               "group(,[\n"
               "point(,145.125,-40.75,0,-1,-1,-1,0),\n"
               "box(,146,-41,147,-42,0,1,0,-1,-1,-1,0)\n"
               "],).\n"
               "point(,0.25,0.5,0,-1,-1,-1,1).\n");
    VectorFile *f = nullptr;
    ASSERT_EQ(eo_vector(&f, h, "r"), 0);
    CoordSpace utm = space("WGS84", "SUTM55", CoordSys_EN, "METERS");
    // The target has to be set before reading, since objects are converted as vg_obj returns them.
    ASSERT_EQ(v_set_proj(f, &utm), 0) << KSS_error_text();
    std::vector<VectorObject *> objects;
    VectorObject *o = nullptr;
    int clean = 0;
    // Returns nonzero for each object and 0 at the end. The group counts as one object, so seven
    // positions to convert plus the page point arrive as only four objects.
    while (vg_obj(f, &o, nullptr, &clean, nullptr)) {
        EXPECT_EQ(clean, 1);
        objects.push_back(o);
    }
    // The objects stay valid after the file is closed; the test owns them and frees them one by
    // one later.
    ec_vector(f);
    ASSERT_EQ(objects.size(), 4u);

    // Every converted position, against cs2cs.
    std::vector<Point3> in = {{147.25, -42.5, 0}, {146.5, -41.25, 0},   {147.75, -43.125, 0},
                              {148.9, -42, 0},    {145.125, -40.75, 0}, {146, -41, 0},
                              {147, -42, 0}};
    std::vector<Point3> want =
        kestrum_test::run_proj_tool("cs2cs", "-f %.6f EPSG:4326 EPSG:32755", [&] {
            std::vector<Point3> latlon;
            // EPSG:4326 takes latitude first, so each pair is swapped: (147.25, -42.5) goes in as
            // (-42.5, 147.25).
            for (const Point3 &p : in)
                latlon.push_back({p[1], p[0], 0});
            return latlon;
        }());
    ASSERT_EQ(want.size(), in.size());
    // Members keep their order in the file, so the point comes first and the box is its next.
    const VectorObject *member_point = objects[2]->group.first;
    const VectorObject *box = member_point->next;
    // Must list the positions in the same order as the input, since the two are compared by index.
    std::vector<std::pair<double, double>> got = {
        {objects[0]->x, objects[0]->y},
        {objects[1]->poly.pts[0].x, objects[1]->poly.pts[0].y},
        {objects[1]->poly.pts[1].x, objects[1]->poly.pts[1].y},
        {objects[1]->poly.pts[2].x, objects[1]->poly.pts[2].y},
        {member_point->x, member_point->y},
        {box->x1, box->y1},
        {box->x2, box->y2}};
    for (size_t i = 0; i < in.size(); ++i) {
        // The target units are metres, so the tolerance is one millimetre.
        EXPECT_NEAR(got[i].first, want[i][0], 1e-3) << i;
        EXPECT_NEAR(got[i].second, want[i][1], 1e-3) << i;
    }
    // A point's box is its converted position; a line's box its converted points.
    EXPECT_EQ(objects[0]->x1, objects[0]->x);
    // Compared exactly, without a tolerance: the box must hold the very same converted value as
    // the position.
    EXPECT_EQ(objects[0]->y2, objects[0]->y);
    EXPECT_EQ(objects[1]->x2, std::max({got[1].first, got[2].first, got[3].first}));
    // The group's box holds its converted members.
    EXPECT_LE(objects[2]->x1, member_point->x);
    EXPECT_GE(objects[2]->x2, box->x2);
    // A page object keeps its coordinates.
    EXPECT_EQ(objects[3]->x, 0.25);
    // Converted values would be far from 0.25 and 0.5, so exact equality shows that the object was
    // passed over.
    EXPECT_EQ(objects[3]->y, 0.5);
    for (VectorObject *obj : objects)
        vf_obj(obj);
    // The header is released only after the file opened on it has been closed; the other tests
    // keep the same order.
    ef_dshdr(h);
}

TEST(VectorProjection, RawSpacesPairOnlyWithRaw) {
    TempDir dir;
    DatasetHeader *raw =
        kestrum_test::vector_header(dir.file("raw"), CoordSys_RAW, "RAW", "RAW", "METERS");
    write_file(dir.file("raw"), "point(,3,4,0,-1,-1,-1,0).\n");
    VectorFile *f = nullptr;
    ASSERT_EQ(eo_vector(&f, raw, "r"), 0);
    CoordSpace raw_target = space("RAW", "RAW", CoordSys_RAW, "METERS");
    // Raw to raw is accepted, but no transform is set up, so both ids stay at -1.
    EXPECT_EQ(v_set_proj(f, &raw_target), 0);
    EXPECT_EQ(f->source_id, -1);
    EXPECT_EQ(f->target_id, -1);
    CoordSpace en = space("WGS84", "SUTM55", CoordSys_EN, "METERS");
    // A raw source has no geodetic position to convert from, so a projected target is refused with
    // 16 and no target stays set.
    EXPECT_EQ(v_set_proj(f, &en), 16);
    EXPECT_STREQ(KSS_error_text(), "Incompatible coordinate systems");
    EXPECT_EQ(f->target, nullptr);
    // Objects read afterwards are not converted.
    VectorObject *o = nullptr;
    ASSERT_EQ(vg_obj(f, &o, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(o->x, 3);
    vf_obj(o);
    EXPECT_EQ(v_set_proj(nullptr, &en), 15);
    EXPECT_EQ(v_set_proj(f, nullptr), 15);
    ec_vector(f);
    ef_dshdr(raw);
}

// A space the geodetic library cannot make fails the call, and the record converts nothing,
// rather than handing back objects left where they were as if converted; a later good target
// converts again.
TEST(VectorProjection, SpacesThatCannotBeMadeFail) {
    TempDir dir;
    // The cases break the target projection, the target datum and the source projection in turn.
    // The third has a valid target, so its failure can only come from the source side.
    struct Case {
        const char *source_datum, *source_projection, *target_datum, *target_projection;
    } cases[] = {{"WGS84", "SUTM55", "WGS84", "NOSUCHPROJ"},
                 {"WGS84", "SUTM55", "NOSUCHDATUM", "SUTM55"},
                 {"WGS84", "NOSUCHPROJ", "WGS84", "GEODETIC"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source_projection) + " to " + c.target_projection);
        DatasetHeader *h = kestrum_test::vector_header(dir.file("utm"), CoordSys_EN, c.source_datum,
                                                       c.source_projection, "METERS");
        // Two identical points, because each read consumes one: the first is read after the failed
        // call, the second after a good target is set.
        write_file(dir.file("utm"), "point(,500000,5300000,0,-1,-1,-1,0).\n"
                                    "point(,500000,5300000,0,-1,-1,-1,0).\n");
        VectorFile *f = nullptr;
        ASSERT_EQ(eo_vector(&f, h, "r"), 0);
        // The coordinate type has to suit the projection, so the third case uses CoordSys_LL and
        // the other two CoordSys_EN.
        CoordSpace bad = space(
            c.target_datum, c.target_projection,
            strcmp(c.target_projection, "GEODETIC") == 0 ? CoordSys_LL : CoordSys_EN, "METERS");
        EXPECT_EQ(v_set_proj(f, &bad), 31);
        // rfind with position 0 can match only at the start, so it gives 0 exactly when the text
        // begins with the prefix. The rest of the message is not compared.
        EXPECT_EQ(std::string(KSS_error_text()).rfind("Geodetic transform error: ", 0), 0u)
            << KSS_error_text();
        EXPECT_EQ(f->target, nullptr);
        VectorObject *o = nullptr;
        ASSERT_EQ(vg_obj(f, &o, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(o->x, 500000);
        vf_obj(o);
        // The case with an unknown source projection is left out, because no target could work for
        // it.
        if (strcmp(c.source_projection, "SUTM55") == 0) {
            CoordSpace ll = space("WGS84", "GEODETIC", CoordSys_LL, "natural");
            ASSERT_EQ(v_set_proj(f, &ll), 0) << KSS_error_text();
            ASSERT_EQ(vg_obj(f, &o, nullptr, nullptr, nullptr), 1);
            // Easting 500000 is the false easting of a UTM zone, so the point lies on the central
            // meridian of zone 55, 147 degrees east.
            EXPECT_NEAR(o->x, 147, 1e-6);
            vf_obj(o);
        }
        ec_vector(f);
        ef_dshdr(h);
    }
}

TEST(VectorProjection, CallbackIgnoresParameterMessages) {
    // Messages starting with P0, in either case, are dropped and return 0. Another prefix returns
    // 31 and puts the message in the error text.
    EXPECT_EQ(v_set_proj_callback("P0: a parameter warning"), 0);
    EXPECT_EQ(v_set_proj_callback("p0: another"), 0);
    EXPECT_EQ(v_set_proj_callback("S0: failed"), 31);
    EXPECT_STREQ(KSS_error_text(), "Geodetic transform error: \"S0: failed\"");
}

} // namespace
