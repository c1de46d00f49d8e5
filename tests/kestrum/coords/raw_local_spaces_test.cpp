// RAW and LOCAL spaces: the geodetic library has no base projection for them, so the cell and
// coordinate conversion decides about them before it reaches the library.

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CoordSpace space(const char *datum, const char *projection, int type) {
    return CoordSpace{const_cast<char *>(datum),
                      const_cast<char *>(projection),
                      type,
                      const_cast<char *>("natural"),
                      0.0,
                      1.0};
}

TEST(RawAndLocalSpaces, DecidedBeforeTheGeodeticLibrary) {
    const CoordSpace local = space("WGS84", "LOCAL", CoordSys_EN);
    const CoordSpace local_other = space("AGD66", "local", CoordSys_EN);
    const CoordSpace raw = space("RAW", "RAW", CoordSys_RAW);
    const CoordSpace raw_projection = space("WGS84", "RAW", CoordSys_EN);
    const CoordSpace utm = space("WGS84", "SUTM55", CoordSys_EN);
    // A LOCAL space is usable without a geodetic system; a RAW projection on a real datum is
    // not, since the library cannot build one.
    EXPECT_NE(KSM_coordspace_valid(&local), 0);
    EXPECT_NE(KSM_coordspace_valid(&local_other), 0);
    EXPECT_EQ(KSM_coordspace_valid(&raw_projection), 0);
    EXPECT_NE(KSM_coordspace_valid(&utm), 0);
    // Within one LOCAL or RAW space coordinates are copied as they are.
    struct Case {
        const CoordSpace *from, *to;
        int result;
    } cases[] = {
        {&local, &local, 0},
        {&raw, &raw, 0},
    };
    for (const Case &c : cases) {
        const Dscoord in{1234.5, -678.25, 9.0};
        Dscoord out{NAN, NAN, NAN};
        EXPECT_EQ(cvt_coord_to_coord(c.from, &in, c.to, &out), c.result);
        EXPECT_EQ(out.x, in.x);
        EXPECT_EQ(out.y, in.y);
    }
    // Between a LOCAL space and a projected one there is no transformation: the conversion
    // fails and writes nothing.
    const Dscoord in{1234.5, -678.25, 0.0};
    Dscoord out{NAN, NAN, NAN};
    EXPECT_NE(cvt_coord_to_coord(&local, &in, &utm, &out), 0);
    EXPECT_TRUE(std::isnan(out.x));
}

} // namespace
