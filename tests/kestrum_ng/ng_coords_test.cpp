// Points and coordinate spaces of the object layer.

#include "kestrum_ng/ksm_coords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Points start with a NaN height that stays NaN until one is given, and coordinate spaces derive
// their type and units from a projection, convert rotation, compare and copy. The point test runs
// one object through constructors, compound operators and reference accessors. The space tests
// build objects through the member Create, the full constructor and the static factory, then read
// them back through getters or the underlying CoordSpace record. The tests share no state.
TEST(CKSMDSCoord, HeightStaysUnsetUnlessGiven) {
    CKSMDSCoord p(1, 2);
    EXPECT_TRUE(std::isnan(p.GetZ()));
    p += 1;
    EXPECT_EQ(p.GetX(), 2);
    EXPECT_EQ(p.GetY(), 3);
    // NaN plus 1 is still NaN, so an unset height survives arithmetic. NaN is unequal to itself,
    // which is why isnan is used here and not EXPECT_EQ.
    EXPECT_TRUE(std::isnan(p.Z()));
    CKSMDSCoord q(1, 2, 3);
    q.Set(7, 8);
    EXPECT_EQ(q.GetZ(), 3);
    // The two-argument Set left the height at 3, so q runs from (7, 8, 3) through (14, 16, 6) and
    // (13, 15, 5) to (13/3, 5, 5/3).
    q *= 2;
    q -= 1;
    q /= 3;
    EXPECT_EQ(q.X(), 13.0 / 3);
    EXPECT_EQ(q.Z(), 5.0 / 3);
    q.X() = 4;
    q.SetY(5);
    EXPECT_EQ(q.GetX(), 4);
    EXPECT_EQ(q.GetY(), 5);
    CKSMDSCoord origin;
    EXPECT_EQ(origin.GetX(), 0);
    EXPECT_TRUE(std::isnan(origin.GetZ()));

    // Distance ignores height: 3 and 4 across give 5, whereas counting the height difference of 4
    // would give the root of 41.
    EXPECT_EQ(CKSMDSCoord::Distance(DSCoord{0, 0, 5}, DSCoord{3, 4, 9}), 5.0);
}

TEST(CKSMCoordSpace, TypesUnitsAndNamesFromTheProjection) {
    struct Case {
        const char *datum, *projection;
        CKSMCoordSpace::Type type;
        const char *units;
    };
    // The projection decides the type, since WGS84 appears with both TypeLL and TypeEN. The
    // lower-case "raw" shows that its name is matched without regard to case.
    const Case cases[] = {
        {"WGS84", "GEODETIC", CKSMCoordSpace::TypeLL, "Decimal Degrees"},
        {"RAW", "raw", CKSMCoordSpace::TypeRAW, "METERS"},
        {"WGS84", "SUTM55", CKSMCoordSpace::TypeEN, "natural"},
    };
    for (const Case &c : cases) {
        CKSMCoordSpace s;
        EXPECT_TRUE(s.Create(c.datum, c.projection, 0.0));
        EXPECT_EQ(s.GetCoordSysType(), c.type) << c.projection;
        EXPECT_STREQ(s.UnitsName(), c.units) << c.projection;
        EXPECT_EQ(s.GetDatum().GetStdString(), c.datum);
        EXPECT_TRUE(s.IsValid()) << c.projection;
    }

    CKSMCoordSpace geo;
    geo.Create("WGS84", "GEODETIC", 0.0);
    EXPECT_TRUE(geo.IsGeoDetic());
    EXPECT_TRUE(geo.IsLatLong());
    EXPECT_TRUE(geo.IsDecimalGegree());
    // This changes the object passed in: a latitude/longitude space becomes TypeEN and its units
    // go from decimal degrees to "natural".
    CKSMCoordSpace::CorrectCSpaceIfGeoDetic(geo);
    EXPECT_EQ(geo.GetCoordSysType(), CKSMCoordSpace::TypeEN);
    EXPECT_EQ(geo.GetUnits().GetStdString(), "natural");

    EXPECT_EQ(CKSMCoordSpace::GetCoordSysTypeAsString(static_cast<CKSMCoordSpace::Type>(7))
                  .GetStdString(),
              "RAW");
    const char *names[] = {"None", "RAW", "Easting/Northing", "Latitude/Longitude"};
    // The names follow the enumerator values 0 to 3, and each name must convert back to the value
    // it came from.
    for (int t = 0; t < 4; ++t) {
        const CKSMString name =
            CKSMCoordSpace::GetCoordSysTypeAsString(static_cast<CKSMCoordSpace::Type>(t));
        EXPECT_EQ(name.GetStdString(), names[t]);
        EXPECT_EQ(CKSMCoordSpace::GetCoordSysTypeFromString(name), t);
    }
    // Lookup by name is case sensitive: "none" does not match "None" and falls back to RAW.
    EXPECT_EQ(CKSMCoordSpace::GetCoordSysTypeFromString(CKSMString("none")),
              CKSMCoordSpace::TypeRAW);

    // Any other type counts as RAW.
    CKSMCoordSpace odd("RAW", "RAW", "METERS", static_cast<CKSMCoordSpace::Type>(9), 0.0);
    EXPECT_EQ(odd.GetCoordSysType(), CKSMCoordSpace::TypeRAW);
    EXPECT_TRUE(odd.IsRaw());
}

TEST(CKSMCoordSpace, RotationInDegreesOutsideRadiansInside) {
    CKSMCoordSpace s("WGS84", "SUTM55", "METERS", CKSMCoordSpace::TypeEN, 30.0);
    EXPECT_NEAR(s.GetRotation(), 30.0, 1e-12);
    // The implicit conversion exposes the wrapper's own record, where 30 degrees is held as 30 *
    // pi / 180 = 0.5236 radians.
    const CoordSpace *record = s;
    EXPECT_NEAR(record->rotation, 0.5235987755982988, 1e-15);
    EXPECT_EQ(s.GetMeterFactor(), 1.0);
}

TEST(CKSMCoordSpace, CopiesAreDeepAndEqualityFollowsTheCore) {
    CKSMCoordSpace a("WGS84", "SUTM55", "METERS", CKSMCoordSpace::TypeEN, 0.0);
    CKSMCoordSpace b(a);
    EXPECT_TRUE(a == b);
    // These are pointer comparisons: equal spaces still hold separate name strings.
    EXPECT_NE(a.DatumName(), b.DatumName());
    const CoordSpace *kept = a;
    CKSMCoordSpace &alias = a;
    a = alias; // self-assignment
    // Self-assignment must keep the same record, so pointers taken from the space earlier stay
    // valid.
    EXPECT_EQ(static_cast<const CoordSpace *>(a), kept);
    CKSMCoordSpace c("WGS84", "SUTM54", "METERS", CKSMCoordSpace::TypeEN, 0.0);
    EXPECT_TRUE(a != c);
    b = c;
    EXPECT_TRUE(b == c);
    CKSMCoordSpace empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.DatumName(), nullptr);
}

TEST(CKSMCoordSpace, StaticCreateRefusesAnInvalidSpace) {
    // A marker address that is never dereferenced. Finding it unchanged afterwards shows that a
    // refused Create does not write to its output.
    CKSMCoordSpace *out = reinterpret_cast<CKSMCoordSpace *>(0x1);
    // A projected type needs a real projection.
    CKSMError e = CKSMCoordSpace::Create(&out, CKSMString("WGS84"), CKSMString("RAW"),
                                         CKSMString("METERS"), CKSMCoordSpace::TypeEN, 0.0);
    EXPECT_EQ(e.GetErrorNumber(), 30);
    EXPECT_EQ(e.GetErrorMessage()->GetStdString(), "The coordinate system is not valid.");
    EXPECT_EQ(out, reinterpret_cast<CKSMCoordSpace *>(0x1));

    out = nullptr;
    e = CKSMCoordSpace::Create(&out, CKSMString("WGS84"), CKSMString("SUTM55"),
                               CKSMString("METERS"), CKSMCoordSpace::TypeEN, 0.0);
    ASSERT_TRUE(e.Success());
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->ProjectionName(), "SUTM55");
    // On success the caller owns the new object and must delete it.
    delete out;
}

} // namespace
