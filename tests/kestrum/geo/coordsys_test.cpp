/*
 * Runs the coordinate system library on small fixture tables and on a linear projection whose
 * results can be worked out by hand. The table set is built once for the suite; before each test
 * the library is pointed at it, the test projection is added and the message list is emptied. The
 * tests then create systems from datum, projection and units texts and check the ids, the
 * attributes read back and the error reports. The library and the message list are shared by the
 * whole process, so a test holds the library's mutex from set-up to tear-down.
 */
#include "gdt_tables.h"
#include "geo/geo_internal.h"
#include "geo/projections/usgs.h"
#include "geo_messages.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/threads.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

using geo_test::collect;
using geo_test::messages;

// A test base projection: the plate carrée of a scaled sphere, shifted by a false origin.
struct TestProj {
    // The order matters: the debug output test expects these six doubles at offsets 0, 8, 16, 24,
    // 32 and 40. The first five are filled from the tables, the last by test_init.
    double false_east, false_north, scale_factor, radius, ecc, long_cut;
    char usgs[32];
};
int test_init(void *block, const char *usgs_text) {
    auto *p = static_cast<TestProj *>(block);
    // A zero scale would make test_backward divide by zero. The FAILINIT row and the end of the
    // Modification test use this to make an initialisation fail with a known result.
    if (p->scale_factor == 0)
        return -2;
    p->long_cut = -kPi;
    std::snprintf(p->usgs, sizeof p->usgs, "%s", usgs_text ? usgs_text : "");
    return 0;
}
// With no false origin, a scale of 1 and radius r, the longitude 1500 / r gives x = 1500, which
// makes expected values easy to derive.
int test_forward(void *block, double lon, double lat, double *x, double *y) {
    auto *p = static_cast<TestProj *>(block);
    *x = p->false_east + p->radius * p->scale_factor * lon;
    *y = p->false_north + p->radius * p->scale_factor * lat;
    return 0;
}
// The exact inverse of test_forward. The divisor cannot become zero through the scale, because
// test_init refuses that.
int test_backward(void *block, double x, double y, double *lon, double *lat) {
    auto *p = static_cast<TestProj *>(block);
    *lon = (x - p->false_east) / (p->radius * p->scale_factor);
    *lat = (y - p->false_north) / (p->radius * p->scale_factor);
    return 0;
}

// Registers the projection by describing its block between the create and end calls. The addresses
// inside the static sample, taken with its start, give the place of each attribute. The usgs
// member is not registered, hence the six attributes in the debug output.
int install(const char *name, gdt_init_func init) {
    static TestProj t;
    if (gdt_proj_create(name, &t, sizeof t) != 0)
        return -1;
    gdt_proj_ins_par("false_east", &t.false_east, "d");
    gdt_proj_ins_par("false_north", &t.false_north, "d");
    gdt_proj_ins_par("scale_factor", &t.scale_factor, "d");
    gdt_proj_ins_par("spheroid.radius", &t.radius, "d");
    gdt_proj_ins_par("spheroid.eccentricity", &t.ecc, "d");
    // A dot in the name sets an attribute apart. A walk started with "init-." leaves out this one
    // and the two spheroid attributes, and gdt_mod_coord_sys refuses to change "spheroid.radius".
    // Inquiries list this one as "long_cut", without the leading dot.
    gdt_proj_ins_par(".long_cut", &t.long_cut, "d");
    gdt_proj_ins_funcs(init, test_forward, test_backward);
    gdt_proj_ins_mode(1);
    return gdt_proj_end();
}

// PARISD is the one datum here on another meridian, for the consistency checks. NOMF has an empty
// metre_factor, so that building a system on it fails.
const char *const kDatums = "datum,radius,eccentricity,metre_factor,prime_merid\n"
                            "WGS84,6378137.0,0.0818191908426215,1.0,GREENWICH\n"
                            "AGD66,6378160.0,0.0818201799960599,1.0,GREENWICH\n"
                            "PARISD,6378249.2,0.0824832567634,1.0,PARIS\n"
                            "NOMF,6378137.0,0.08,,GREENWICH\n";
// Blank radius, eccentricity and meridian cells leave a projection free to go with different
// datums. TPANS carries the ellipsoid of AGD66 and TPPARIS a meridian, so each of them conflicts
// with WGS84. TPFEET has the metre factor of a foot, and NOBASE names a base projection that is
// never installed.
const char *const kProjections = "projection,type,metre_factor,radius,eccentricity,prime_merid\n"
                                 "TP0,testproj,1.0,,,\n"
                                 "TP1,testproj,1.0,,,\n"
                                 "TPFEET,testproj,0.3048,,,\n"
                                 "TPANS,testproj,1.0,6378160.0,0.0818201799960599,GREENWICH\n"
                                 "TPPARIS,testproj,1.0,,,PARIS\n"
                                 "MOD_TESTPROJ,testproj,1.0,,,\n"
                                 "TPEMPTY,testproj,1.0,,,\n"
                                 "TPNOROW,testproj,1.0,,,\n"
                                 "FAILINIT,testproj,1.0,,,\n"
                                 "NOBASE,nosuchbase,1.0,,,\n"
                                 "FLD,field,1.0,,,\n"
                                 "FLDNOREF,field,1.0,,,\n";
// TPNOROW has no row here, TPEMPTY has a blank false_north and FAILINIT a zero scale; each stops a
// build at a different point. TP1 has distinct non-zero offsets, so that mixed-up attributes show.
const char *const kParams = "projection,false_east,false_north,scale_factor\n"
                            "TP0,0.0,0.0,1.0\n"
                            "TP1,1000.0,2000.0,1.0\n"
                            "TPFEET,0.0,0.0,1.0\n"
                            "TPANS,0.0,0.0,1.0\n"
                            "TPPARIS,0.0,0.0,1.0\n"
                            "MOD_TESTPROJ,0.0,0.0,1.0\n"
                            "TPEMPTY,0.0,,1.0\n"
                            "FAILINIT,0.0,0.0,0.0\n";
// FLD moves the plane of TP0 by (1000, 2000) without turning or scaling it. FLDNOREF refers to a
// projection that is not in the project table.
const char *const kFields =
    "projection,ref_proj_name,ref_datum_name,map_x_offset,map_y_offset,map_x_xfact,map_x_yfact\n"
    "FLD,TP0,WGS84,1000.0,2000.0,1.0,0.0\n"
    "FLDNOREF,NOTTHERE,WGS84,0,0,1,0\n";

// Every test starts the library afresh on the fixture tables (with the test projections
// installed after the library's own) and leaves it to the installation's tables afterwards.
class GeoCoordSys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tables = new kestrum_test::GdtTables({{"datum_sp", kDatums},
                                              {"project", kProjections},
                                              {"testproj", kParams},
                                              {"field", kFields}});
    }
    static void TearDownTestSuite() {
        delete tables;
        tables = nullptr;
    }
    void SetUp() override {
        // Taken before the library is touched and given back last in TearDown, so no other holder
        // of this mutex can get in between while the fixture tables are in use.
        guard = std::make_unique<kestrum::MutexGuard>(KSM_GLOBAL_GDT_MUTEX);
        tables->use();
        gdt_install_error(collect);
        ASSERT_EQ(gdt_inq_next_base(nullptr), 0); // initialises the library
        ASSERT_EQ(install("testproj", test_init), 0);
        // The list is cleared after this report, not before, so that a test starts with an empty
        // one. Loops over failing cases below repeat the pair to get each case's own messages.
        gdt_combine_error(GDT_SEV_P, 3, "start");
        messages.clear();
    }
    void TearDown() override {
        // The library must leave the fixture tables while the mutex is still held, hence this
        // order.
        kestrum_test::GdtTables::release();
        guard.reset();
    }
    // gdt_inq_coord_sys takes writable buffers for name and type, so the attribute is copied into
    // a local array first. The output starts empty, so a failed inquiry returns an empty text
    // besides failing the expectation.
    static std::string inq_text(int id, const char *entity, const char *attribute) {
        char name[64], type[2] = "s", out[64] = "";
        std::snprintf(name, sizeof name, "%s", attribute);
        EXPECT_EQ(gdt_inq_coord_sys(&id, entity, name, type, out, sizeof out), 0) << attribute;
        return out;
    }
    static double inq_double(int id, const char *entity, const char *attribute) {
        char name[64], type[2] = "d";
        // NAN compares unequal to every number, so a failed inquiry cannot pass for a correct
        // value.
        double out = NAN;
        std::snprintf(name, sizeof name, "%s", attribute);
        EXPECT_EQ(gdt_inq_coord_sys(&id, entity, name, type, &out, 0), 0) << attribute;
        return out;
    }
    // Lists the attribute names of an entity in the library's order. A successful call leaves the
    // found name in the buffer, so "next" and "*" have to be written back before the following
    // step. No position is passed in, so the library itself remembers where the walk stands. The
    // first non-zero result ends it.
    static std::vector<std::string> walk(int id, const char *entity, const char *start) {
        std::vector<std::string> names;
        char name[64], type[2] = "*";
        std::snprintf(name, sizeof name, "%s", start);
        while (gdt_inq_coord_sys(&id, entity, name, type, nullptr, 0) == 0) {
            names.emplace_back(name);
            std::snprintf(name, sizeof name, "next");
            std::snprintf(type, sizeof type, "*");
        }
        return names;
    }
    static inline kestrum_test::GdtTables *tables = nullptr;
    std::unique_ptr<kestrum::MutexGuard> guard;
};

// gdt_crelock_coord_sys hands out an existing locked system when all three texts match, and adds a
// reference to it. "metres" and "metres/metres" are different texts and give two systems.
// gdt_create_coord_sys makes a new system even where an equal one is locked.
TEST_F(GeoCoordSys, LockedSystemsAreShared) {
    int id = gdt_crelock_coord_sys("WGS84", "TP1", "metres/metres");
    ASSERT_GT(id, 0);
    EXPECT_EQ(gdt_crelock_coord_sys("WGS84", "TP1", "metres/metres"), id);
    EXPECT_NE(gdt_crelock_coord_sys("WGS84", "TP1", "metres"), id);
    int geo = gdt_crelock_coord_sys("WGS84", "GEODETIC", "natural");
    EXPECT_EQ(gdt_crelock_coord_sys("WGS84", "GEODETIC", "natural"), geo);
    int unlocked = gdt_create_coord_sys("WGS84", "TP1", "metres/metres");
    EXPECT_NE(unlocked, id);

    std::vector<int> walked;
    // The walk starts from 0 and also ends with 0, so 0 is never a valid id.
    int next = 0;
    while ((next = gdt_next_coord_sys(&next)) != 0)
        walked.push_back(next);
    // Ids are handed out in ascending order, so the "metres" system follows the first one
    // directly. In the walk a system appears once per reference, which is why id and geo, each
    // locked twice, are listed twice.
    int other = id + 1;
    EXPECT_EQ(walked, (std::vector<int>{id, id, other, geo, geo, unlocked}));

    // Each delete drops one reference. The first leaves the system alive for its other holder, the
    // second frees it, and the third finds nothing and returns -1.
    EXPECT_EQ(gdt_delete_coord_sys(&id), 0);
    EXPECT_NE(kestrum::geo::coord_sys(id), nullptr);
    EXPECT_EQ(gdt_delete_coord_sys(&id), 0);
    EXPECT_EQ(kestrum::geo::coord_sys(id), nullptr);
    EXPECT_EQ(gdt_delete_coord_sys(&id), -1);
    // The freed id is the lowest free one again.
    EXPECT_EQ(gdt_create_coord_sys("WGS84", "GEOCENTRIC", ""), id);
}

TEST_F(GeoCoordSys, UnitsOfProjectedAndGeodeticSystems) {
    int id = gdt_create_coord_sys("WGS84", "TP1", "metres/metres");
    ASSERT_GT(id, 0);
    EXPECT_EQ(inq_text(id, "units", "horizontal_label"), "metres");
    EXPECT_EQ(inq_text(id, "units", "vertical_label"), "metres");
    // The label and factor come from the metre_factor of the projection's row, 0.3048, and not
    // from the units text. With no vertical part in the text, the vertical label is empty.
    int feet = gdt_create_coord_sys("WGS84", "TPFEET", "natural");
    ASSERT_GT(feet, 0);
    EXPECT_EQ(inq_text(feet, "units", "horizontal_label"), "feet");
    EXPECT_EQ(inq_double(feet, "units", "horizontal_factor"), 0.3048);
    EXPECT_EQ(inq_text(feet, "units", "vertical_label"), "");
    // The projection's radius is in its own units.
    EXPECT_DOUBLE_EQ(inq_double(feet, "projection", "spheroid.radius"), 6378137.0 / 0.3048);

    // The factor is the number of radians in one unit: pi / 180 = 0.01745... for a degree and pi /
    // 200 = 0.01570... for a grad. An empty text means the same as "natural". The factors are
    // compared exactly, without a tolerance.
    struct Case {
        const char *units;
        const char *label;
        double factor;
    } cases[] = {{"natural", "degrees", kPi / 180},
                 {"", "degrees", 0.017453292519943295},
                 {"radians", "radians", 1.0},
                 {"grads/metres", "grads", 0.015707963267948967}};
    for (const Case &c : cases) {
        int g = gdt_create_coord_sys("WGS84", "GEODETIC", c.units);
        ASSERT_GT(g, 0) << c.units;
        EXPECT_EQ(inq_text(g, "units", "horizontal_label"), c.label);
        EXPECT_EQ(inq_double(g, "units", "horizontal_factor"), c.factor);
    }
    EXPECT_EQ(gdt_create_coord_sys("WGS84", "GEODETIC", "miles"), -1);
    // Nothing has cleared the list since SetUp, so this also shows that the successful creations
    // above reported nothing.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"P1:Bad Angular unit",
                                        "S3:(gdt create_coord_sys) database load error"}));
    // A projected system takes the linear units, in any case, and reports its own.
    for (const char *units : {"METERS", "metres", "Feet", "yards", "LINKS", "chains", "roods",
                              "korvel units", "Natural", "", "meters/metres"}) {
        int p = gdt_create_coord_sys("WGS84", "TP1", units);
        ASSERT_GT(p, 0) << units;
        EXPECT_EQ(inq_text(p, "units", "horizontal_label"), "metres") << units;
    }
    // The units text is checked even though a projected system reports its own unit. "degrees" is
    // good for a geodetic system and wrong here, and "bogus/metres" fails on its horizontal part
    // alone.
    for (const char *units : {"bogus", "degrees", "radians", "bogus/metres"}) {
        gdt_combine_error(GDT_SEV_P, 3, "start");
        messages.clear();
        EXPECT_EQ(gdt_create_coord_sys("WGS84", "TP1", units), -1) << units;
        EXPECT_EQ(messages,
                  (std::vector<std::string>{"P1:Bad Linear unit",
                                            "S3:(gdt create_coord_sys) database load error"}))
            << units;
    }
    int xyz = gdt_create_coord_sys("WGS84", "GEOCENTRIC", "metres");
    EXPECT_EQ(inq_double(xyz, "units", "horizontal_factor"), 1.0);
}

TEST_F(GeoCoordSys, UsgsProjectionKeepsItsText) {
    int id = gdt_crelock_coord_sys("WGS84", "usgs 7 3", "metres");
    ASSERT_GT(id, 0);
    const kestrum::geo::CoordSys *cs = kestrum::geo::coord_sys(id);
    // The projection's name is cut down to the word "USGS", while the text as the caller wrote it
    // is kept beside it.
    EXPECT_STREQ(cs->projection, "USGS");
    EXPECT_STREQ(cs->usgs_text, "usgs 7 3");
    // The key reaches the projection's initialise: "usgs" parses system and zone from it.
    EXPECT_EQ(static_cast<UsgsBlock *>(cs->block)->system[0], 7);
    // Sharing compares the text as written, so the upper-case spelling makes a second system with
    // the next id, while the lower-case one finds the first again.
    EXPECT_EQ(gdt_crelock_coord_sys("WGS84", "USGS 7 3", "metres"), id + 1);
    EXPECT_EQ(gdt_crelock_coord_sys("WGS84", "usgs 7 3", "metres"), id);
}

TEST_F(GeoCoordSys, FieldProjectionMapsTheReferencePlane) {
    int id = gdt_crelock_coord_sys("WGS84", "FLD", "metres");
    ASSERT_GT(id, 0);
    const kestrum::geo::CoordSys *cs = kestrum::geo::coord_sys(id);
    EXPECT_EQ(cs->flags, 0);
    const kestrum::geo::BaseProjection *base = kestrum::geo::base_projection(cs->base);
    // A field projection gets a base entry of its own, named after the base of its reference
    // projection.
    EXPECT_STREQ(base->desc->name, "field_testproj");
    EXPECT_EQ(base->mode, 1);
    // The reference projection puts this point at (1500, 2500).
    const double r = 6378137.0;
    double x, y, lon, lat;
    // TP0 turns 1500 / r and 2500 / r into (1500, 2500). The field then takes off its offsets:
    // 1500 - 1000 = 500 and 2500 - 2000 = 500. The backward call must undo both steps.
    ASSERT_EQ(base->forward(cs->block, 1500 / r, 2500 / r, &x, &y), 0);
    EXPECT_NEAR(x, 500, 1e-9);
    EXPECT_NEAR(y, 500, 1e-9);
    ASSERT_EQ(base->backward(cs->block, 500, 500, &lon, &lat), 0);
    EXPECT_NEAR(lon * r, 1500, 1e-9);
    EXPECT_NEAR(lat * r, 2500, 1e-9);
    EXPECT_EQ(inq_double(id, "projection", "map_x_offset"), 1000.0);
    // The field table has no column for this attribute, so the value is worked out when the system
    // is built. The long_cut below was set by test_init, which shows that the reference projection
    // was initialised and its attributes can be read through the field system.
    EXPECT_EQ(inq_double(id, "projection", "map_y_yfact"), 1.0);
    EXPECT_EQ(inq_double(id, "projection", "long_cut"), -kPi);
    // Another field system over the same reference shares the entry; a different datum from
    // the field's reference datum is flagged.
    int agd = gdt_crelock_coord_sys("AGD66", "FLD", "metres");
    ASSERT_GT(agd, 0);
    EXPECT_EQ(kestrum::geo::coord_sys(agd)->base, cs->base);
    EXPECT_EQ(gdt_inq_status_coord_sys(&agd), GDT_INCONSISTENT_DATUM);
    EXPECT_EQ(gdt_create_coord_sys("WGS84", "FLDNOREF", "metres"), -1);
    EXPECT_EQ(messages.back(), "S3:(gdt create_coord_sys) database load error");
    // Only the last two messages are looked at, since creating the AGD66 system on a mismatched
    // datum can leave messages of its own ahead of them.
    EXPECT_EQ(messages[messages.size() - 2], "U1:Field ref-projection not found");
}

// TPANS has the radius and eccentricity of AGD66, so it agrees with that datum and conflicts with
// WGS84. TPPARIS gives no ellipsoid, just a meridian, so with the Greenwich datum WGS84 it is the
// meridian that is flagged.
TEST_F(GeoCoordSys, ConsistencyOfDatumAndProjection) {
    EXPECT_EQ(gdt_check_creation_coord_sys("AGD66", "TPANS", "metres"), 0);
    EXPECT_EQ(gdt_check_creation_coord_sys("WGS84", "TPANS", "metres"), GDT_INCONSISTENT_DATUM);
    EXPECT_EQ(gdt_check_creation_coord_sys("WGS84", "TPPARIS", "metres"),
              GDT_INCONSISTENT_MERIDIAN);
    EXPECT_EQ(gdt_check_creation_coord_sys("PARISD", "TPPARIS", "metres"), 0);
    EXPECT_EQ(gdt_check_creation_coord_sys("NOWHERE", "TP1", "metres"), -1);
    int start = 0;
    EXPECT_EQ(gdt_next_coord_sys(&start), 0); // every trial was released
    messages.clear();
    int id = gdt_crelock_coord_sys("WGS84", "TPANS", "metres");
    ASSERT_GT(id, 0);
    // An inconsistent pair is reported but not refused: the caller still gets a usable id above 0.
    EXPECT_EQ(messages, (std::vector<std::string>{"P3:P:Inconsistent datum/projection pair"}));
}

// Each case stops the build at another stage, and the messages show how far it came. Names of 20
// characters are already too long: "metres/twenty_charsX" is 7 + 13 = 20. Those cases end with a
// single message and without the database load error that the others finish with.
TEST_F(GeoCoordSys, FailedBuildsReportAndReleaseTheSystem) {
    struct Case {
        const char *datum, *projection, *units;
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        {"NOWHERE",
         "TP1",
         "metres",
         -1,
         {"U1:Datum \"NOWHERE\" not found", "S3:(gdt create_coord_sys) database load error"}},
        {"WGS84",
         "NOWHERE",
         "metres",
         -1,
         {"U1:Projection not found", "S3:(gdt create_coord_sys) database load error"}},
        {"NOMF",
         "TP1",
         "metres",
         -1,
         {"S1:(cs_db_load)", "S3:(gdt create_coord_sys) database load error"}},
        {"WGS84",
         "TPEMPTY",
         "metres",
         -1,
         {"S1:(cs_db_load)", "S3:(gdt create_coord_sys) database load error"}},
        {"WGS84",
         "TPNOROW",
         "metres",
         -1,
         {"S1:(cs_db_load)", "S3:(gdt create_coord_sys) database load error"}},
        {"WGS84",
         "FAILINIT",
         "metres",
         -1,
         {"S1:projection initialisation", "S2:(cs_db_load)",
          "S3:(gdt create_coord_sys) database load error"}},
        {"WGS84",
         "NOBASE",
         "metres",
         -1,
         {"S1:Base projection not found", "S2:(cs_db_load)",
          "S3:(gdt create_coord_sys) database load error"}},
        {"A_DATUM_OF_20_CHARSX", "TP1", "metres", -1, {"P1:Name too big"}},
        {"WGS84", "TP1", "metres/twenty_charsX", -1, {"P1:Name too big"}},
    };
    for (const Case &c : cases) {
        gdt_combine_error(GDT_SEV_P, 3, "start");
        messages.clear();
        EXPECT_EQ(gdt_create_coord_sys(c.datum, c.projection, c.units), c.result) << c.projection;
        EXPECT_EQ(messages, c.messages) << c.datum << " " << c.projection;
    }
    int start = 0;
    // The walk finds nothing, so none of the failed builds left a system behind in the table.
    EXPECT_EQ(gdt_next_coord_sys(&start), 0);
}

// The table starts empty, so the ids run from 1 to GDT_MAX_COORD_SYS in step with the loop.
TEST_F(GeoCoordSys, TableOfSystemsIsBounded) {
    for (int i = 1; i <= GDT_MAX_COORD_SYS; ++i)
        ASSERT_EQ(gdt_create_coord_sys("WGS84", "GEOCENTRIC", "metres"), i);
    messages.clear();
    // A full table gives 0, while a failed build gives -1, so callers should test for an id above
    // 0. A copy needs a free place too and fails in the same way.
    EXPECT_EQ(gdt_create_coord_sys("WGS84", "GEOCENTRIC", "metres"), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"S1:Too many coordinate systems (cs_create)"}));
    int last = GDT_MAX_COORD_SYS;
    EXPECT_EQ(gdt_copy_coord_sys(&last), 0);
}

TEST_F(GeoCoordSys, Inquiry) {
    int id = gdt_crelock_coord_sys("WGS84", "TP1", "metres");
    ASSERT_GT(id, 0);
    // The library's own name and metre_factor come first, then the attributes in the order in
    // which install registered them.
    EXPECT_EQ(walk(id, "projection", "init"),
              (std::vector<std::string>{"name", "metre_factor", "false_east", "false_north",
                                        "scale_factor", "spheroid.radius", "spheroid.eccentricity",
                                        "long_cut"}));
    EXPECT_EQ(walk(id, "projection", "init-."),
              (std::vector<std::string>{"name", "metre_factor", "false_east", "false_north",
                                        "scale_factor"}));
    EXPECT_EQ(walk(id, "aoi", "init"), (std::vector<std::string>{"x0", "x1", "y0", "y1"}));
    EXPECT_EQ(inq_text(id, "projection", "name"), "TP1");
    EXPECT_EQ(inq_double(id, "projection", "false_north"), 2000.0);
    EXPECT_EQ(inq_double(id, "projection", "spheroid.radius"), 6378137.0);
    EXPECT_EQ(inq_double(id, "datum", "radius"), 6378137.0);
    EXPECT_EQ(inq_text(id, "datum", "name"), "WGS84");
    EXPECT_EQ(inq_double(id, "datum", "prime_merid"), 0.0);
    // The area of a new system starts with x0 above x1.
    EXPECT_EQ(inq_double(id, "aoi", "x0"), 1.0);
    EXPECT_EQ(inq_double(id, "aoi", "x1"), 0.0);
    EXPECT_EQ(inq_double(id, "resolution", "resolution"), 0.0);

    int geo = gdt_crelock_coord_sys("WGS84", "GEODETIC", "natural");
    char name[64] = "name", type[2] = "s", out[64];
    messages.clear();
    // A geodetic system has no projection parameters. The inquiry reports that, yet returns 0, so
    // the return value alone does not prove that the output was filled.
    EXPECT_EQ(gdt_inq_coord_sys(&geo, "projection", name, type, out, sizeof out), 0);
    EXPECT_EQ(gdt_inq_coord_sys(&id, "nothing", name, type, out, sizeof out), -4);
    // No system has this id, as the test creates just two and ids are given from the lowest free
    // one.
    int none = 398;
    EXPECT_EQ(gdt_inq_coord_sys(&none, "units", name, type, out, sizeof out), -1);
    EXPECT_EQ(gdt_inq_status_coord_sys(&none), -1);
    EXPECT_EQ(messages, (std::vector<std::string>{"U3:No projection parameters to inquire",
                                                  "P3:(gdt_inq_coord_sys) unknown entity",
                                                  "P3:(gdt_inq_coord_sys) id not found",
                                                  "P3:(gdt_inq_status_coord_sys) id not found"}));
    std::snprintf(name, sizeof name, "no_such");
    // An unknown attribute returns -1, the same value as an unknown id; an unknown entity returns
    // -4.
    EXPECT_EQ(gdt_inq_coord_sys(&id, "projection", name, type, out, sizeof out), -1);
}

// The area and the resolution of an unlocked system can be changed, the datum cannot, and a
// projection can only if its name marks it as modifiable. "units" is no entity for this call. Each
// refusal has its own return value, checked here along with its message.
TEST_F(GeoCoordSys, Modification) {
    int id = gdt_create_coord_sys("WGS84", "TP1", "metres");
    ASSERT_GT(id, 0);
    double v = 5;
    EXPECT_EQ(gdt_mod_coord_sys(&id, "aoi", "x1", "d", &v), 0);
    EXPECT_EQ(inq_double(id, "aoi", "x1"), 5.0);
    EXPECT_EQ(gdt_mod_coord_sys(&id, "resolution", "resolution", "d", &v), 0);
    EXPECT_EQ(inq_double(id, "resolution", "resolution"), 5.0);
    messages.clear();
    EXPECT_EQ(gdt_mod_coord_sys(&id, "datum", "radius", "d", &v), -1);
    EXPECT_EQ(gdt_mod_coord_sys(&id, "projection", "false_east", "d", &v), -4);
    EXPECT_EQ(gdt_mod_coord_sys(&id, "units", "horizontal_factor", "d", &v), -6);
    int geo = gdt_create_coord_sys("WGS84", "GEODETIC", "natural");
    EXPECT_EQ(gdt_mod_coord_sys(&geo, "projection", "false_east", "d", &v), 0);
    int none = 398;
    EXPECT_EQ(gdt_mod_coord_sys(&none, "aoi", "x1", "d", &v), -1);
    // The same change of x1 succeeded before the lock. Locked systems are shared between callers
    // that ask for the same texts, so a change would reach all of them.
    ASSERT_EQ(gdt_lock_coord_sys(&id), 0);
    EXPECT_EQ(gdt_mod_coord_sys(&id, "aoi", "x1", "d", &v), -2);
    EXPECT_EQ(messages, (std::vector<std::string>{"P3:No DATUM modifications allowed",
                                                  "P3:Projection instance is not modifiable",
                                                  "P3:(gdt_mod_coord_sys) unknown entity",
                                                  "U3:No projection parameters to modify",
                                                  "P3:(gdt_mod_coord_sys) id not found",
                                                  "P3:(gdt_mod_coord_sys) coord sys is locked"}));

    // A "mod_" instance of its base projection may change, whatever the case of its name; the
    // change is traced in the debug log and nowhere else.
    messages.clear();
    for (const char *name : {"mod_testproj", "MOD_TESTPROJ", "Mod_TestProj"}) {
        SCOPED_TRACE(name);
        int mod = gdt_create_coord_sys("WGS84", name, "metres");
        ASSERT_GT(mod, 0);
        v = 12.5;
        kestrum_test::TempDir log_dir;
        const std::string log = log_dir.file("debug.log");
        std::string printed = kestrum_test::capture_library_output([&] {
            {
                // This guard ends with the inner block, before the log file is named, so the
                // change of false_east leaves no trace. The log is therefore expected to hold the
                // change of false_north alone.
                kestrum_test::EnvGuard no_log("KSM_DEBUG_LOGFILE", nullptr);
                EXPECT_EQ(gdt_mod_coord_sys(&mod, "projection", "false_east", "d", &v), 0);
            }
            kestrum_test::EnvGuard debug("KSM_DEBUG_LOGFILE", log.c_str());
            EXPECT_EQ(gdt_mod_coord_sys(&mod, "projection", "false_north", "d", &v), 0);
        });
        EXPECT_EQ(printed, "");
        // The log repeats the projection's name as the caller spelled it, so the expected text is
        // built from the loop's name.
        EXPECT_EQ(kestrum_test::read_file(log), std::string("\n PROJECTION MODIFICATION on ") +
                                                    name +
                                                    "\n attribute =  false_north =      "
                                                    "12.500000000000\r\n");
        EXPECT_EQ(inq_double(mod, "projection", "false_east"), 12.5);
        EXPECT_EQ(inq_double(mod, "projection", "false_north"), 12.5);
    }
    // The warning is given once in the process.
    EXPECT_EQ(messages,
              (std::vector<std::string>{"U1: Warning - projection parameters being modified !"}));
    int mod = gdt_create_coord_sys("WGS84", "mod_testproj", "metres");
    EXPECT_EQ(gdt_mod_coord_sys(&mod, "projection", "spheroid.radius", "d", &v), -5);
    EXPECT_EQ(messages.back(), "P3:(gdt_mod_coord_sys) unmodifiable projection attribute");
    // The initialisation runs again and its result is returned.
    v = 0;
    EXPECT_EQ(gdt_mod_coord_sys(&mod, "projection", "scale_factor", "d", &v), -2);
}

// A copy gets its own block and its own text, so either system can be deleted without touching the
// other. It starts unlocked with one reference, even though its source is locked.
TEST_F(GeoCoordSys, CopyIsIndependentAndUnlocked) {
    int id = gdt_crelock_coord_sys("WGS84", "usgs 9", "metres");
    ASSERT_GT(id, 0);
    int copy = gdt_copy_coord_sys(&id);
    ASSERT_GT(copy, id);
    const kestrum::geo::CoordSys *a = kestrum::geo::coord_sys(id);
    const kestrum::geo::CoordSys *b = kestrum::geo::coord_sys(copy);
    EXPECT_EQ(b->locked, 0);
    EXPECT_EQ(b->ref_count, 1);
    EXPECT_NE(a->block, b->block);
    EXPECT_NE(a->usgs_text, b->usgs_text);
    EXPECT_STREQ(b->usgs_text, "usgs 9");
    EXPECT_EQ(std::memcmp(a->block, b->block, sizeof(UsgsBlock)), 0);
    // The source has a single reference, so this frees it and its block. From here on the pointer
    // a must not be used, and b has to work without it.
    EXPECT_EQ(gdt_delete_coord_sys(&id), 0);
    EXPECT_EQ(static_cast<UsgsBlock *>(b->block)->system[0], 9); // survives the original
    int none = 398;
    EXPECT_EQ(gdt_copy_coord_sys(&none), -1);
}

TEST_F(GeoCoordSys, BaseProjectionList) {
    std::vector<std::string> names;
    char name[GDT_NAME_SIZE];
    // A null name sets the walk back to the start. Later calls write one name each, and the call
    // that finds no more leaves the name empty.
    ASSERT_EQ(gdt_inq_next_base(nullptr), 0);
    while (gdt_inq_next_base(name) == 0)
        names.emplace_back(name);
    EXPECT_STREQ(name, "");
    ASSERT_GE(names.size(), 2u);
    // New base projections are added at the end of the list, so testproj comes after the last of
    // the library's own. The size check above keeps this index within the vector.
    EXPECT_EQ(names[names.size() - 2], "danish_uts");
    EXPECT_EQ(names.back(), "testproj");
    EXPECT_EQ(static_cast<int>(names.size()), kestrum::geo::base_projection_count());
}

TEST_F(GeoCoordSys, InitialisationNeedsTheRequiredTables) {
    kestrum_test::TempDir partial;
    for (const char *t : {"datum_sp", "project", "datumcha"})
        kestrum_test::write_file(partial.file(std::string(t) + ".dat"),
                                 kestrum_test::read_file(tables->path() + "/" + t + ".dat"));
    setenv("GDT_DATA_PATH", partial.path().c_str(), 1);
    // Without the two resets the library would go on with the tables loaded in SetUp and never
    // look into the partial directory.
    kestrum::geo::coord_sys_reset();
    kestrum::geo::tables_reset();
    gdt_combine_error(GDT_SEV_P, 3, "start");
    messages.clear();
    EXPECT_EQ(gdt_crelock_coord_sys("WGS84", "GEODETIC", "natural"), -1);
    EXPECT_EQ(messages, (std::vector<std::string>{"S1:GDB:opening the file",
                                                  "S2:initialising the database"}));
    // Initialisation is tried again on the next call.
    kestrum_test::write_file(partial.file("bursawol.dat"), "datum_change,translation_x\n");
    EXPECT_EQ(gdt_crelock_coord_sys("WGS84", "GEODETIC", "natural"), 1);
}

// The stub prints that it was called and passes x and y through unchanged as longitude and
// latitude. It does not touch the block, which is null here.
TEST_F(GeoCoordSys, ProjectionCallStub) {
    double lon = 0, lat = 0;
    std::string called = kestrum_test::capture_library_output(
        [&] { EXPECT_EQ(proj_b_backward(nullptr, 1.5, -2.5, &lon, &lat), 0); });
    EXPECT_EQ(called, "\n CALLED proj_b_backward() ");
    EXPECT_EQ(lon, 1.5);
    EXPECT_EQ(lat, -2.5);
}

} // namespace

namespace {

TEST_F(GeoCoordSys, DebugOutputOfSystems) {
    int geo = gdt_crelock_coord_sys("WGS84", "GEODETIC", "natural");
    int tp = gdt_crelock_coord_sys("WGS84", "TP1", "metres/metres");
    ASSERT_EQ(gdt_crelock_coord_sys("WGS84", "TP1", "metres/metres"), tp);
    // The golden text is compared as a whole, so the ids have to be fixed first. The second lock
    // of TP1 gives that system two references before the output is taken.
    ASSERT_EQ(geo, 1);
    ASSERT_EQ(tp, 2);
    std::string text = kestrum_test::capture_library_output([] { gdt_debug(1 | 4); });
    EXPECT_EQ(text, kestrum_test::read_file(kestrum_test::data_path("geo/gdt_debug.golden")));
}

// The list also holds the library's own projections, so only the heading with the count and the
// entry of testproj are compared. The offsets rise by 8 because the attributes are neighbouring
// doubles.
TEST_F(GeoCoordSys, DebugOutputOfBaseProjections) {
    std::string text = kestrum_test::capture_library_output([] { gdt_debug(2); });
    std::string head = " === GDT_DEBUG() --- BASE PROJECTION INFO\n L = " +
                       std::to_string(kestrum::geo::base_projection_count());
    EXPECT_EQ(text.substr(0, head.size()), head);
    const std::string testproj = "\nStructure Name = testproj \n Number of attributes = 6"
                                 "\n Att name, offset = false_east, 0"
                                 "\n Att name, offset = false_north, 8"
                                 "\n Att name, offset = scale_factor, 16"
                                 "\n Att name, offset = spheroid.radius, 24"
                                 "\n Att name, offset = spheroid.eccentricity, 32"
                                 "\n Att name, offset = long_cut, 40";
    EXPECT_NE(text.find(testproj), std::string::npos) << text;
}

// The coordinates and the status are printed as they are passed in; nothing is projected. For TP1
// a longitude of 0.5 would really give x = 1000 + 6378137 * 0.5 = 3190068.5, not the 1000.5 shown.
// The attribute values do come from the system's block, printed with up to 12 significant digits.
TEST_F(GeoCoordSys, DebugOutputOfOneProjectionCall) {
    int tp = gdt_crelock_coord_sys("WGS84", "TP1", "metres");
    ASSERT_GT(tp, 0);
    std::string text = kestrum_test::capture_library_output([&] {
        EXPECT_EQ(gdt_proj_debug("testproj", "forward", kestrum::geo::coord_sys(tp)->block, 1000.5,
                                 -20.25, 0.5, -0.25, 0),
                  0);
        // For an unknown projection the complaint goes to the printed output, where it forms the
        // last line of the expected text.
        EXPECT_EQ(gdt_proj_debug("nothing", "forward", nullptr, 0, 0, 0, 0, 0), -1);
    });
    EXPECT_EQ(text, "\n -----------------------------------------"
                    "\n Projection routine = testproj forward"
                    "\n      lon =    0.5000000000       lat =   -0.2500000000"
                    "\n        x =       1000.5000         y =        -20.2500"
                    "\n   status = 0"
                    "\nStructure Name = testproj \nfalse_east = 1000\nfalse_north = 2000"
                    "\nscale_factor = 1\nspheroid.radius = 6378137"
                    "\nspheroid.eccentricity = 0.0818191908426\nlong_cut = -3.14159265359"
                    "\n Base projection not found");
}

} // namespace
