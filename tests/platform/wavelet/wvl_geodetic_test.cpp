// The compression libraries' geodetic look-ups over the installed table of EPSG codes and names.
#include "wavelet/wvl_geodetic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Runs the look-ups in both directions against fixed expectations: names_of turns a code into an
// error number and two names, and the test then goes from name pairs back to codes. SetGDTPath
// comes first and is asserted, because the later look-ups depend on the tables under the folder
// named by KESTRUM.
struct Names {
    int error;
    std::string projection, datum;
};

Names names_of(int code) {
    char *p = nullptr, *d = nullptr;
    const int error = CWVLJP2FileView::GetProjectionAndDatum(code, &p, &d).GetErrorNum();
    // A null name becomes an empty string, since std::string cannot be built from null. The text
    // is copied here, before both buffers go to WVLFree.
    Names n{error, p ? p : "", d ? d : ""};
    WVLFree(p);
    WVLFree(d);
    return n;
}

TEST(WaveletGeodetic, CodesAndNamesBothWays) {
    ASSERT_EQ(
        CWVLJP2FileView::SetGDTPath((std::string(std::getenv("KESTRUM")) + "/GDT_DATA").c_str())
            .GetErrorNum(),
        0);
    struct Case {
        int code;
        const char *projection, *datum;
    } cases[] = {
        {32633, "NUTM33", "WGS84"},   {32605, "NUTM5", "WGS84"},   {27039, "NUTM39", "NAHRWAN"},
        {26729, "TMALABEF", "NAD27"}, {4326, "GEODETIC", "WGS84"}, {28355, "MGA55", "GDA94"},
        {2100, "LOCAL", "WGS84"},     {22832, "NUTM32", "WGS84"}, // rows without names
    };
    for (const Case &c : cases) {
        const Names n = names_of(c.code);
        EXPECT_EQ(n.error, 0) << c.code;
        EXPECT_EQ(n.projection, c.projection) << c.code;
        EXPECT_EQ(n.datum, c.datum) << c.code;
    }
    EXPECT_NE(names_of(31985).error, 0); // a code the tables do not name

    struct Back {
        const char *projection, *datum;
        // The lower-case pair must find the same code as NUTM33 and WGS84.
        int code;
    } back[] = {{"nutm33", "wgs84", 32633},
                {"NUTM39", "NAHRWAN", 27039},
                {"GEODETIC", "WGS84", 4326},
                {"GEODETIC", "NAD27", 4267},
                {"TMINDWFT", "NAD27", 26774}};
    for (const Back &b : back) {
        int code = 0;
        EXPECT_EQ(CWVLJP2FileView::GetEPSGCode(b.projection, b.datum, &code).GetErrorNum(), 0)
            << b.projection;
        EXPECT_EQ(code, b.code) << b.projection;
    }
    int code = 0;
    // Both names are valid in other pairs above, so it is the combination that must be refused.
    EXPECT_NE(CWVLJP2FileView::GetEPSGCode("NUTM33", "NAD27", &code).GetErrorNum(), 0);
    EXPECT_NE(CWVLJP2FileView::GetEPSGCode("", "WGS84", &code).GetErrorNum(), 0);
}

} // namespace
