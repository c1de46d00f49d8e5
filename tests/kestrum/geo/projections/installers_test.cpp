// The base projections as registered with the geodetic library: their parameters and modes,
// the full list in table order, the template projection installed on request, and systems
// built on them from the shipped tables.

#include "geo/geo_internal.h"
#include "geo/projections/albersea.h"
#include "geo/projections/azimuted.h"
#include "geo/projections/bioconco.h"
#include "geo/projections/bonne.h"
#include "geo/projections/borneo.h"
#include "geo/projections/cassini.h"
#include "geo/projections/coniced.h"
#include "geo/projections/eckert.h"
#include "geo/projections/gnomonic.h"
#include "geo/projections/labordom.h"
#include "geo/projections/lambazea.h"
#include "geo/projections/lambert.h"
#include "geo/projections/lamcon.h"
#include "geo/projections/mercator.h"
#include "geo/projections/obmerc.h"
#include "geo/projections/tranmerc.h"
#include "test_support.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/geo/tables.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double deg = M_PI / 180.0;

// Linear search by the name in the descriptor; slots that are null or have no descriptor are
// passed over, and an unknown name gives null.
kestrum::geo::BaseProjection *find_base(const std::string &name) {
    for (int i = 0; i < kestrum::geo::base_projection_count(); ++i) {
        kestrum::geo::BaseProjection *b = kestrum::geo::base_projection(i);
        if (b && b->desc && name == b->desc->name)
            return b;
    }
    return nullptr;
}

// Collects parameter names in registration order. With start "init" the walk yields the full list,
// with "init-." only the parameters that the projection's table supplies. The record pointer is
// null because only names are wanted.
std::vector<std::string> walk(struct_desc *desc, const char *start) {
    std::vector<std::string> names;
    // In and out: it carries the request into struct_inq and comes back holding the name found, so
    // it has to be a writable buffer and be set to "next" before each further call.
    char query[64];
    std::strcpy(query, start);
    char type[4] = "*";
    while (struct_inq(desc, nullptr, query, type, nullptr, 0) == 0) {
        names.emplace_back(query);
        std::strcpy(query, "next");
        // The call may have replaced the wildcard with the type of the parameter found; without
        // this the next request would be limited to that type.
        std::strcpy(type, "*");
    }
    return names;
}

// Every installer's registration: its table parameters in order, then the radius, the
// eccentricity where the projection registers one, and the longitude cut (class 3 parameters
// that a projection sets itself come first where it has them); its mode and record size.
TEST(InstallersTest, RegisteredParametersAndModes) {
    // The library's projections, tables and coordinate systems are shared by the whole process, so
    // the lock is held until the test returns.
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    ASSERT_EQ(gdt_inq_next_base(nullptr), 0); // starts the library
    using Names = std::vector<std::string>;
    // Puts the two false origin names, which nearly all of these projections share, in front of
    // the given ones. The argument is taken by value and only read.
    auto with = [](Names more) {
        Names n = {"false_east", "false_north"};
        n.insert(n.end(), more.begin(), more.end());
        return n;
    };
    const Names tm_plain = with({"scale_factor", "centre_merid", "centre_lat"});
    // These come ahead of the table's parameters in the full walk but are absent from the "init-."
    // walk.
    const Names tm_hidden = {"zone", "hemisphere", "grid_ws"};
    const Names hotine = with({"scale_factor", "azimuth_angl", "origin_lat", "origin_long"});
    struct Case {
        const char *name;
        int mode;
        Names hidden, plain; // class 3 parameters before the table's, then the table's
        bool eccentricity;
        size_t block_size;
    };
    // Rows that name the same block type share one record layout, such as lambert1 and lambert2.
    // The two Eckert projections are the ones without an eccentricity, and borneo skips with()
    // because it has no false origin.
    const Case cases[] = {
        {"tranmerc", 2, tm_hidden, tm_plain, true, sizeof(TranmercBlock)},
        {"stm", 2, tm_hidden, tm_plain, true, sizeof(TranmercBlock)},
        {"mercator", 1, {}, with({"scale_factor", "centre_merid"}), true, sizeof(MercatorBlock)},
        {"millercy", 0, {}, with({"centre_merid"}), true, sizeof(MillerBlock)},
        {"placaree", 3, {}, with({"centre_merid", "centre_lat"}), true, sizeof(PlateCarreeBlock)},
        {"coniced",
         0,
         {},
         with({"centre_merid", "centre_lat", "first_paral", "second_paral"}),
         true,
         sizeof(ConicEdBlock)},
        {"lambert1", 0, {}, tm_plain, true, sizeof(LambertBlock)},
        {"lambert2",
         0,
         {},
         with({"scale_factor", "centre_merid", "centre_lat", "first_paral", "second_paral"}),
         true,
         sizeof(LambertBlock)},
        {"albersea",
         0,
         {},
         with({"first_paral", "second_paral", "origin_lat", "origin_long"}),
         true,
         sizeof(AlbersBlock)},
        {"azimuted", 0, {}, with({"origin_lat", "origin_long"}), true, sizeof(AzimutedBlock)},
        {"obmerc_b", 0, {}, hotine, true, sizeof(ObmercBlock)},
        {"lambazea", 0, {}, tm_plain, true, sizeof(LambazeaBlock)},
        {"eckertiv", 1, {}, with({"centre_merid"}), false, sizeof(EckertBlock)},
        {"eckertvi", 0, {}, with({"centre_merid"}), false, sizeof(EckertBlock)},
        {"cassini", 3, {}, with({"centre_merid", "centre_lat"}), true, sizeof(CassiniBlock)},
        {"bioconco", 0, {}, with({"centre_merid"}), true, sizeof(BipolarBlock)},
        {"borneo", 1, {}, {"scale_factor"}, true, sizeof(BorneoBlock)},
        {"labordom",
         3,
         {},
         with({"scale_factor", "origin_lat", "origin_long", "true_bearing", "tissot_ind"}),
         true,
         sizeof(LabordeBlock)},
        {"bonne", 0, {}, with({"centre_merid", "centre_lat"}), true, sizeof(BonneBlock)},
        {"gnomonic", 0, {}, with({"origin_lat", "origin_long"}), true, sizeof(GnomonicBlock)},
        {"lamcon1", 0, {}, tm_plain, true, sizeof(LamconBlock)},
        {"lamcon2",
         0,
         {},
         with({"centre_merid", "first_paral", "second_paral", "centre_lat"}),
         true,
         sizeof(LamconBlock)},
        {"obmerc_c", 0, {}, hotine, true, sizeof(ObmercBlock)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kestrum::geo::BaseProjection *b = find_base(c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->mode, c.mode);
        EXPECT_EQ(walk(b->desc, "init-."), c.plain);
        // Rebuilds the full order from its pieces. For tranmerc that is 3 hidden, 5 plain, then
        // radius, eccentricity and long_cut, 11 names in all; for eckertiv it is 0 + 3 + 2 = 5.
        Names all = c.hidden;
        all.insert(all.end(), c.plain.begin(), c.plain.end());
        all.push_back("spheroid.radius");
        if (c.eccentricity)
            all.push_back("spheroid.eccentricity");
        all.push_back("long_cut");
        EXPECT_EQ(walk(b->desc, "init"), all);
        EXPECT_GE(b->radius_offset, 0);
        // Checks two things at once: a registered eccentricity must lie after the radius in the
        // record, and one that is not registered must have an offset no greater than the radius's,
        // which a negative offset satisfies.
        EXPECT_EQ(b->ecc_offset > b->radius_offset, c.eccentricity);
        EXPECT_EQ(static_cast<size_t>(b->block_size), c.block_size);
    }
    // UTM's zone and hemisphere come from the table; the transverse Mercator's are its own.
    kestrum::geo::BaseProjection *utm = find_base("utm");
    ASSERT_NE(utm, nullptr);
    EXPECT_EQ(utm->mode, 2);
    // Of the 11 names that UTM shares with tranmerc, only these 2 are read from its table; the
    // others still exist in the record, as the next check shows.
    EXPECT_EQ(walk(utm->desc, "init-."), (Names{"zone", "hemisphere"}));
    EXPECT_EQ(walk(utm->desc, "init"), walk(find_base("tranmerc")->desc, "init"));
    EXPECT_EQ(static_cast<size_t>(utm->block_size), sizeof(TranmercBlock));
}

TEST(InstallersTest, SystemsFromTheTables) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    // Both systems are used as they come from the tables, so they are created and locked in one
    // call. A positive result is the system's id.
    int utm = gdt_crelock_coord_sys("WGS84", "SUTM31", "metres");
    int geo = gdt_crelock_coord_sys("WGS84", "GEODETIC", "radians");
    ASSERT_GT(utm, 0);
    ASSERT_GT(geo, 0);
    // Reads one double from the UTM system's projection record. The name is copied first because
    // the inquiry takes a writable buffer.
    auto inq_d = [&](const char *attribute) {
        char attr[64], type[4] = "d";
        std::strcpy(attr, attribute);
        // If the inquiry fails, NaN remains and the caller's comparison fails as well, since NaN
        // equals nothing. EXPECT is used because ASSERT cannot return from a lambda that yields a
        // value.
        double v = NAN;
        EXPECT_EQ(gdt_inq_coord_sys(&utm, "projection", attr, type, &v, sizeof v), 0) << attribute;
        return v;
    };
    // The type letter must match the variable that receives the value: "l" for an int32_t, "c" for
    // a single character, "d" for a double.
    char attr[64] = "zone", type[4] = "l";
    int32_t zone = 0;
    ASSERT_EQ(gdt_inq_coord_sys(&utm, "projection", attr, type, &zone, sizeof zone), 0);
    EXPECT_EQ(zone, 31);
    std::strcpy(attr, "hemisphere");
    std::strcpy(type, "c");
    char hemisphere = 0;
    ASSERT_EQ(gdt_inq_coord_sys(&utm, "projection", attr, type, &hemisphere, 1), 0);
    EXPECT_EQ(hemisphere, 'S');
    EXPECT_EQ(inq_d("false_north"), 10000000.0);
    EXPECT_EQ(inq_d("scale_factor"), 0.9996);
    // Zone 31 is centred on 31 * 6 - 183 = 3 degrees east, and the cut lies half a turn to the
    // west, at 3 - 180 = -177 degrees.
    EXPECT_NEAR(inq_d("centre_merid"), 3 * deg, 1e-15);
    EXPECT_NEAR(inq_d("long_cut"), -177 * deg, 1e-15);
    EXPECT_EQ(inq_d("spheroid.radius"), 6378137.0);

    // A point through the library equals the projection's own forward on that record.
    ASSERT_EQ(gdt_set_source(&geo), 0);
    ASSERT_EQ(gdt_set_target(&utm), 0);
    // In radians, the unit of the source system. 4.5 E lies in zone 31 and 33 S in its southern
    // half.
    double lon = 4.5 * deg, lat = -33 * deg, h = 0, x, y, z;
    ASSERT_EQ(gdt_transform(&lon, &lat, &h, &x, &y, &z), 0);
    // Zeroed, then given only the zone, hemisphere and ellipsoid; gdt_utm_init must derive the
    // remaining parameters before the forward call can use the record.
    TranmercBlock b{};
    b.zone = 31;
    b.hemisphere = 'S';
    b.radius = 6378137.0;
    b.eccentricity = 0.08181919084262149;
    gdt_utm_init(&b, nullptr);
    double ex, ey;
    gdt_tranmerc_forward(&b, lon, lat, &ex, &ey);
    // Exact equality is intended: both paths should run the same arithmetic on the same
    // parameters. Changing the eccentricity literal above, even in its last digits, could break
    // this.
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
    gdt_delete_coord_sys(&utm);
    gdt_delete_coord_sys(&geo);
}

} // namespace

namespace {

// The shipped modifiable row takes any parameters, and the system then projects with them.
TEST(InstallersTest, ShippedModifiableRowTakesParameters) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    // Created without locking, because the parameters are still to be set; the lock comes after
    // the last change and before the system becomes a target.
    int tm = gdt_create_coord_sys("WGS84", "MOD_TRANMERC", "metres");
    int geo = gdt_crelock_coord_sys("WGS84", "GEODETIC", "radians");
    ASSERT_GT(tm, 0);
    ASSERT_GT(geo, 0);
    // Offsets are in metres and angles in radians, the units in which the record holds them.
    const double fe = 400000, fn = -100000, k0 = 0.9996012717, lon0 = -2 * deg, lat0 = 49 * deg;
    EXPECT_EQ(gdt_mod_coord_sys(&tm, "projection", "false_east", "d", &fe), 0);
    EXPECT_EQ(gdt_mod_coord_sys(&tm, "projection", "false_north", "d", &fn), 0);
    EXPECT_EQ(gdt_mod_coord_sys(&tm, "projection", "scale_factor", "d", &k0), 0);
    EXPECT_EQ(gdt_mod_coord_sys(&tm, "projection", "centre_merid", "d", &lon0), 0);
    EXPECT_EQ(gdt_mod_coord_sys(&tm, "projection", "centre_lat", "d", &lat0), 0);
    ASSERT_EQ(gdt_lock_coord_sys(&tm), 0);
    ASSERT_EQ(gdt_set_source(&geo), 0);
    ASSERT_EQ(gdt_set_target(&tm), 0);
    // 3 degrees east and 3 degrees north of the chosen origin, so the scale, the origin and both
    // offsets all affect the result.
    double lon = 1 * deg, lat = 52 * deg, h = 0, x, y, z;
    ASSERT_EQ(gdt_transform(&lon, &lat, &h, &x, &y, &z), 0);
    // The same five parameters, set directly in a record. This goes through gdt_tranmerc_init, not
    // gdt_utm_init, since the origin and scale are given here and not derived from a zone.
    TranmercBlock b{};
    b.false_east = fe;
    b.false_north = fn;
    b.scale_factor = k0;
    b.centre_merid = lon0;
    b.centre_lat = lat0;
    b.radius = 6378137.0;
    b.eccentricity = 0.08181919084262149;
    ASSERT_EQ(gdt_tranmerc_init(&b, nullptr), 0);
    double ex, ey;
    ASSERT_EQ(gdt_tranmerc_forward(&b, lon, lat, &ex, &ey), 0);
    // Compared to within 1e-9 metre, not bit for bit as for the UTM system.
    EXPECT_NEAR(x, ex, 1e-9);
    EXPECT_NEAR(y, ey, 1e-9);
    gdt_delete_coord_sys(&tm);
    gdt_delete_coord_sys(&geo);
}

} // namespace

namespace {

TEST(InstallersTest, RegisteredParametersOfTheRemainingProjections) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    ASSERT_EQ(gdt_inq_next_base(nullptr), 0);
    // The two usual endings of a full walk, with and without the eccentricity. Their lengths, 3
    // and 2, are used further down to tell the cases apart.
    const std::vector<std::string> re_cut = {"spheroid.radius", "spheroid.eccentricity",
                                             "long_cut"};
    const std::vector<std::string> r_cut = {"spheroid.radius", "long_cut"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // 5 names here and 20 added by the loop: coeff_a1 to coeff_a10, then coeff_b1 to coeff_b10.
    // All a coefficients come before the first b.
    std::vector<std::string> modstero = {"false_east", "false_north", "centre_merid", "centre_lat",
                                         "num_const"};
    for (const char *part : {"a", "b"})
        for (int j = 1; j <= 10; ++j)
            modstero.push_back(std::string("coeff_") + part + std::to_string(j));
    struct Case {
        const char *name;
        int mode;
        std::vector<std::string> plain;
        // Unlike in the earlier test, these names follow the plain ones in the full walk.
        std::vector<std::string> hidden;
    };
    // usgs and danish_uts register no ellipsoid values and no cut, so their full walk equals the
    // plain one; for usgs both are empty.
    const Case cases[] = {
        {"mollweid", 1, {"false_east", "false_north", "centre_merid"}, r_cut},
        {"regpol",
         0,
         {"false_east", "false_north", "scale_factor", "centre_merid", "centre_lat"},
         re_cut},
        {"modpol", 0, {"centre_merid", "centre_lat", "first_paral", "second_paral"}, re_cut},
        {"stereo",
         0,
         {"false_east", "false_north", "scale_factor", "centre_merid", "origin_lat", "true_lat"},
         re_cut},
        {"grinten", 0, {"false_east", "false_north", "centre_merid"}, r_cut},
        {"sinusoid", 2, {"false_east", "false_north", "centre_merid"}, re_cut},
        {"dutch", 0, {"false_east", "false_north"}, re_cut},
        {"swiss", 3, {"false_east", "false_north", "centre_merid", "centre_lat"}, re_cut},
        {"winktrip",
         3,
         {"false_east", "false_north", "scale_factor", "centre_merid", "centre_lat"},
         re_cut},
        {"nzmapgrd", 1, {"false_east", "false_north", "centre_merid", "centre_lat"}, re_cut},
        {"orthog", 0, {"false_east", "false_north", "origin_lat", "origin_long"}, re_cut},
        {"modstero", 0, modstero, re_cut},
        {"robinson", 1, {"false_east", "false_north", "centre_merid"}, re_cut},
        {"usgs", 1, {}, {}},
        {"danish_uts", 0, {"sub_proj_type", "xdirection"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kestrum::geo::BaseProjection *b = find_base(c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->mode, c.mode);
        EXPECT_EQ(walk(b->desc, "init-."), c.plain);
        EXPECT_EQ(walk(b->desc, "init"), with(c.plain, c.hidden));
        const bool has_radius =
            std::find(c.hidden.begin(), c.hidden.end(), "spheroid.radius") != c.hidden.end();
        // A negative offset means that the projection registered no radius, as with usgs and
        // danish_uts.
        EXPECT_EQ(b->radius_offset >= 0, has_radius);
        // Only re_cut has 3 names, so the size tells whether an eccentricity is expected: yes for
        // stereo, no for mollweid (2) or usgs (0).
        EXPECT_EQ(b->ecc_offset >= 0, c.hidden.size() == 3);
    }
}

TEST(InstallersTest, TemplateProjectionOnRequest) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    // The library has to be started first, so that the absence checked next is that of a filled
    // list and not of an empty one.
    ASSERT_EQ(gdt_inq_next_base(nullptr), 0);
    // A negative index means not found. This holds on a repeated run in the same process only
    // because the reset at the end drops the template again.
    EXPECT_LT(kestrum::geo::find_base_projection("xxxx"), 0);
    ASSERT_EQ(gdt_xxxx_install(), 0);
    const int index = kestrum::geo::find_base_projection("xxxx");
    ASSERT_GE(index, 0);
    kestrum::geo::BaseProjection *base = kestrum::geo::base_projection(index);
    EXPECT_EQ(base->mode, 1);
    // The record is handled as raw storage of the registered size. A vector of doubles gives it
    // the alignment its double fields need, and the zeros stand for parameters not set.
    std::vector<double> block(static_cast<size_t>(base->block_size) / sizeof(double), 0.0);
    char query[64] = "centre_merid", type[4] = "d";
    const double lon0 = 0.5;
    // Must come before init, which works out the longitude cut from the central meridian.
    ASSERT_EQ(struct_mod(base->desc, block.data(), query, type, &lon0), 0);
    // The template's init reports success although it also prints a notice, so both the status and
    // the exact text are checked.
    std::string text = kestrum_test::capture_library_output(
        [&] { EXPECT_EQ(base->init(block.data(), nullptr), 0); });
    EXPECT_EQ(text, "\n gdt_xxxx_init() not yet implemented ");
    double cut = 0;
    std::strcpy(query, "long_cut");
    ASSERT_EQ(struct_inq(base->desc, block.data(), query, type, &cut, 0), 0);
    // Half a turn west of the central meridian: 0.5 - 3.14159 is about -2.64159.
    EXPECT_DOUBLE_EQ(cut, 0.5 - M_PI);
    // Preset to a value other than zero, so that the zeros checked below prove that forward wrote
    // both outputs.
    double x = 7, y = 7;
    text = kestrum_test::capture_library_output(
        [&] { EXPECT_EQ(base->forward(block.data(), 0.1, 0.2, &x, &y), 0); });
    EXPECT_EQ(text, "\n gdt_xxxx_forward() not yet implemented ");
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    text = kestrum_test::capture_library_output(
        [&] { EXPECT_EQ(base->backward(block.data(), 0.1, 0.2, &x, &y), 0); });
    EXPECT_EQ(text, "\n gdt_xxxx_backward() not yet implemented ");
    // The next start-up installs the start-up list alone again.
    kestrum::geo::coord_sys_reset();
}

} // namespace

namespace {

// A point through the library from geographic degrees on a datum to a named system.
bool project(const char *datum, int target, double lon, double lat, double *x, double *y) {
    // Degrees, so callers can give their points in degrees without converting them.
    int geo = gdt_crelock_coord_sys(datum, "GEODETIC", "degrees");
    double z = 0, oz;
    // The chain stops at the first step that fails and the result is then false; x and y may not
    // have been set in that case, so callers must check the result before reading them. The output
    // height is dropped.
    const bool ok = geo > 0 && gdt_set_source(&geo) == 0 && gdt_set_target(&target) == 0 &&
                    gdt_transform(&lon, &lat, &z, x, y, &oz) == 0;
    // The source system is temporary and is released on success and failure alike. The target
    // still belongs to the caller.
    gdt_delete_coord_sys(&geo);
    return ok;
}

// The modifiable rows of the remaining projections take any parameters: set to those of a
// named row, the system projects as the named one does.
TEST(InstallersTest, ModifiableRowsBecomeTheNamedSystems) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    struct Case {
        // table names the parameter table whose columns list what has to be copied from the named
        // row to the modifiable one.
        const char *datum, *modifiable, *named, *table;
        double lon, lat;
    };
    const Case cases[] = {
        {"NAD27", "MOD_MODSTERO", "ALASKA", "modstero", -150, 62},
        {"ED50", "MOD_DANISH_UTS", "S34S", "danish_uts", 12, 55.6},
        {"WGS84", "MOD_STEREO", "ANTARCTICPS", "stereo", 60, -75},
        {"GDA94", "MOD_REGPOL", "BRAZILPOLY", "regpol", -50, -10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        // Left unlocked so that its parameters can be overwritten; the named system is only read
        // and projected with, so it is locked from the start.
        int mod = gdt_create_coord_sys(c.datum, c.modifiable, "metres");
        int named = gdt_crelock_coord_sys(c.datum, c.named, "metres");
        ASSERT_GT(mod, 0);
        ASSERT_GT(named, 0);
        // Every parameter of the named row, in its own type.
        ASSERT_EQ(gdb_set_table(c.table), 0);
        char column[GDB_LINE_SIZE];
        while (gdb_next_column_name(column) == 0) {
            // These columns hold no projection parameter to copy.
            if (std::strcmp(column, "projection") == 0 || std::strcmp(column, "source") == 0)
                continue;
            // A separate copy goes to the inquiry, which takes a writable buffer, while column
            // keeps the name for the modifying call and the failure message.
            char attr[64], type[4] = "*";
            std::strcpy(attr, column);
            double d = 0;
            int32_t l = 0;
            // With a null value pointer only the type is asked for: "*" goes in and the
            // parameter's own letter comes back. The next inquiry passes that letter on.
            ASSERT_EQ(gdt_inq_coord_sys(&named, "projection", attr, type, nullptr, 0), 0);
            // An integer parameter needs a 4-byte variable; any other type is read and written as
            // a double.
            if (type[0] == 'l') {
                ASSERT_EQ(gdt_inq_coord_sys(&named, "projection", attr, type, &l, sizeof l), 0);
                EXPECT_EQ(gdt_mod_coord_sys(&mod, "projection", column, "l", &l), 0) << column;
            } else {
                ASSERT_EQ(gdt_inq_coord_sys(&named, "projection", attr, type, &d, sizeof d), 0);
                EXPECT_EQ(gdt_mod_coord_sys(&mod, "projection", column, "d", &d), 0) << column;
            }
        }
        // All parameters must be in place by now, since project() uses the system as a target
        // straight away.
        ASSERT_EQ(gdt_lock_coord_sys(&mod), 0);
        double x1, y1, x2, y2;
        ASSERT_TRUE(project(c.datum, mod, c.lon, c.lat, &x1, &y1));
        ASSERT_TRUE(project(c.datum, named, c.lon, c.lat, &x2, &y2));
        // No tolerance: with every parameter copied bit for bit, both systems should give
        // identical coordinates. A parameter missed by the loop would show up as a difference here
        // if it affects this point.
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(y1, y2);
        gdt_delete_coord_sys(&mod);
        gdt_delete_coord_sys(&named);
    }
}

} // namespace
