/*
 * Writes small projection and datum tables to a temporary directory, points GDT_DATA_PATH at it
 * and compares the two name lists built from them with fixed expectations. The tables must be
 * reset before the variable takes effect, since tables already open would otherwise go on serving
 * the lists.
 */
#include "geo/geo_internal.h"
#include "kestrum/geo/name_lists.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// Closes the tables that earlier tests opened, and again at the end so that later tests open the
// installation's.
struct FreshTables {
    FreshTables() { kestrum::geo::tables_reset(); }
    ~FreshTables() { kestrum::geo::tables_reset(); }
};

// Tables of our own, so that the order and the descriptions are known; the lists are built once
// per process, from the tables found at the first call.
TEST(NameLists, SortedByteWiseAndDescribed) {
    // Declared first, so destroyed last: the closing reset runs after the environment guard and
    // the temporary directory are gone.
    FreshTables fresh;
    kestrum_test::TempDir dir;
    // The rows are out of order and mix upper and lower case, and MYSTERY has an empty type.
    kestrum_test::write_file(dir.file("project.dat"), "projection,type,metre_factor\n"
                                                      "ZETA,tm,1.0\n"
                                                      "alpha,tm,1.0\n"
                                                      "NUTM55,tm,1.0\n"
                                                      "GEODETIC,geodetic,1.0\n"
                                                      "RAW,raw,1.0\n"
                                                      "MYSTERY,,1.0\n");
    kestrum_test::write_file(dir.file("datum_sp.dat"), "datum,radius\n"
                                                       "WGS84,6378137.0\n"
                                                       "AGD66,6378160.0\n"
                                                       "LOCALD,6378000.0\n");
    // LOCALD is left out here and AGD66 has no origin name, which gives the two fallback texts
    // expected below.
    kestrum_test::write_file(dir.file("datum.dat"), "datum,spheroid_name,origin_name\n"
                                                    "WGS84,WGS 84,Earth centre of mass\n"
                                                    "AGD66,ANS,\n");
    kestrum_test::EnvGuard tables("GDT_DATA_PATH", dir.path().c_str());

    using Pair = std::pair<std::string, std::string>;
    // The list ends with an entry whose first is null, not with a null pointer, so list[i] can be
    // dereferenced at the end too.
    auto entries = [](KssNameEntry **list) {
        std::vector<Pair> out;
        for (int i = 0; list[i]->first != nullptr; ++i)
            out.emplace_back(list[i]->first, list[i]->second);
        return out;
    };
    KssNameEntry **projections = get_projection_list();
    // Sorted by type, then by name. Within tm, ZETA comes before alpha because 'Z' is byte 90 and
    // 'a' is 97.
    EXPECT_EQ(entries(projections), (std::vector<Pair>{{"", "MYSTERY"},
                                                       {"geodetic", "GEODETIC"},
                                                       {"raw", "RAW"},
                                                       {"tm", "NUTM55"},
                                                       {"tm", "ZETA"},
                                                       {"tm", "alpha"}}));
    // A second call hands back the same array.
    EXPECT_EQ(get_projection_list(), projections);
    EXPECT_EQ(entries(get_datum_list()),
              (std::vector<Pair>{{"AGD66", "Spheroid: ANS, tie point: not specified"},
                                 {"LOCALD", "Datum description not found"},
                                 {"WGS84", "Spheroid: WGS 84, tie point: Earth centre of mass"}}));
}

} // namespace
