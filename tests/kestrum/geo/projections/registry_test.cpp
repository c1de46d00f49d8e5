// The base projections as the geodetic library sees them through its public calls: the
// start-up list in table order, the RAW and LOCAL rows that have no base projection, systems
// whose projection refuses its parameters, and the modifiable row of every type.

#include "gdt_tables.h"
#include "geo/geo_internal.h"
#include "geo_messages.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/platform/threads.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

using geo_test::collect;
using geo_test::messages;

// The start-up table's order, which fixes the registry indexes.
const std::vector<std::string> kTableOrder = {
    "coniced",  "lambert1", "lambert2", "mollweid", "mercator", "tranmerc", "stm",       "utm",
    "albersea", "regpol",   "modpol",   "azimuted", "obmerc_b", "stereo",   "grinten",   "lambazea",
    "sinusoid", "eckertiv", "eckertvi", "placaree", "cassini",  "bioconco", "dutch",     "borneo",
    "swiss",    "winktrip", "nzmapgrd", "labordom", "bonne",    "orthog",   "gnomonic",  "modstero",
    "robinson", "lamcon1",  "lamcon2",  "obmerc_c", "usgs",     "millercy", "danish_uts"};

class Registry : public testing::Test {
  protected:
    void SetUp() override {
        ksm_mutex_begin(&KSM_GLOBAL_GDT_MUTEX);
        gdt_install_error(collect);
        gdt_combine_error(GDT_SEV_P, 3, "start"); // the next level-0 message shows level 1
        messages.clear();
    }
    void TearDown() override {
        gdt_install_error(nullptr);
        ksm_mutex_end(&KSM_GLOBAL_GDT_MUTEX);
    }
};

TEST_F(Registry, BaseProjectionsInTableOrder) {
    // Before anything installs the template projection on request.
    kestrum_test::in_fresh_process([] {
        std::vector<std::string> listed;
        char name[GDT_NAME_SIZE];
        ASSERT_EQ(gdt_inq_next_base(nullptr), 0);
        while (gdt_inq_next_base(name) == 0)
            listed.emplace_back(name);
        // All of them, each at its place in the table: the registry indexes are final.
        EXPECT_EQ(listed, kTableOrder);
        EXPECT_EQ(kestrum::geo::base_projection_count(), 39);
    });
}

// RAW and LOCAL are rows of the projection table whose types have no base projection: a system
// on them fails in the core; callers handle such spaces before they reach it.
TEST_F(Registry, RawAndLocalSpaces) {
    struct Case {
        const char *datum, *projection;
        bool locked;
        std::vector<std::string> said;
    } cases[] = {
        {"WGS84",
         "RAW",
         true,
         {"S1:Base projection not found", "S2:(cs_db_load)",
          "S3:(gdt_crelock_coord_sys) database load error"}},
        {"WGS84",
         "LOCAL",
         true,
         {"S1:Base projection not found", "S2:(cs_db_load)",
          "S3:(gdt_crelock_coord_sys) database load error"}},
        {"AGD66",
         "local",
         false,
         {"S1:Base projection not found", "S2:(cs_db_load)",
          "S3:(gdt create_coord_sys) database load error"}},
        {"RAW",
         "RAW",
         true,
         {"U1:Datum \"RAW\" not found", "S3:(gdt_crelock_coord_sys) database load error"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.datum) + " " + c.projection);
        gdt_combine_error(GDT_SEV_P, 3, "start");
        messages.clear();
        const int id = c.locked ? gdt_crelock_coord_sys(c.datum, c.projection, "natural")
                                : gdt_create_coord_sys(c.datum, c.projection, "natural");
        EXPECT_EQ(id, -1);
        EXPECT_EQ(messages, c.said);
    }
    int start = 0;
    EXPECT_EQ(gdt_next_coord_sys(&start), 0); // nothing half-built stays behind
}

// Every type's modifiable row builds, takes a new value of a parameter and initialises again.
TEST_F(Registry, ModifiableRowOfEveryType) {
    struct Case {
        const char *type, *parameter;
        double value;
    } cases[] = {
        {"coniced", "false_east", 1000},
        {"lambert1", "scale_factor", 0.9996},
        {"lambert2", "false_north", 500},
        {"albersea", "origin_lat", 0.4},
        {"azimuted", "origin_lat", -1.2},
        {"obmerc_b", "azimuth_angl", 0.3},
        {"lambazea", "centre_lat", 1.5707963267948966},
        {"eckertiv", "centre_merid", 0.5},
        {"eckertvi", "false_east", -100},
        {"cassini", "centre_lat", 0.8},
        {"bioconco", "centre_merid", -1.5},
        {"borneo", "scale_factor", 0.99984},
        {"labordom", "tissot_ind", 0},
        {"bonne", "centre_lat", -0.6},
        {"gnomonic", "origin_lat", 1.5707963267948966},
        {"lamcon1", "centre_lat", -0.5},
        {"lamcon2", "second_paral", 0.9},
        {"obmerc_c", "origin_lat", -0.3},
        {"mollweid", "centre_merid", 0.5},
        {"regpol", "centre_lat", 0.4},
        {"modpol", "second_paral", 0.8},
        {"stereo", "origin_lat", -1.5707963267948966},
        {"grinten", "false_east", 100},
        {"sinusoid", "centre_merid", -1},
        {"dutch", "false_north", 463000},
        {"swiss", "centre_lat", 0.82},
        {"winktrip", "centre_lat", 0.3},
        {"nzmapgrd", "centre_lat", -0.7},
        {"orthog", "origin_lat", 0.7},
        {"modstero", "coeff_a2", 0.01},
        {"robinson", "false_north", 10},
    };
    for (const Case &c : cases) {
        std::string row = std::string("MOD_") + c.type;
        std::transform(row.begin(), row.end(), row.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        SCOPED_TRACE(row);
        int id = gdt_create_coord_sys("WGS84", row.c_str(), "metres");
        ASSERT_GT(id, 0) << (messages.empty() ? "" : messages.back());
        EXPECT_STREQ(kestrum::geo::base_projection(kestrum::geo::coord_sys(id)->base)->desc->name,
                     c.type);
        EXPECT_EQ(gdt_mod_coord_sys(&id, "projection", c.parameter, "d", &c.value), 0);
        gdt_delete_coord_sys(&id);
    }
}

// Parameters that a projection refuses make the creation of a system fail with the core's
// "projection initialisation", on tables of their own.
class RefusedParameters : public Registry {
  protected:
    void SetUp() override {
        Registry::SetUp();
        tables_.use();
        gdt_combine_error(GDT_SEV_P, 3, "start");
        messages.clear();
    }
    void TearDown() override {
        kestrum_test::GdtTables::release();
        Registry::TearDown();
    }
    const kestrum_test::GdtTables tables_{
        {"datum_sp", "datum,radius,eccentricity,metre_factor,prime_merid\n"
                     "WGS84,6378137.0,0.0818191908426215,1.0,GREENWICH\n"
                     "SPHERE,6371000.0,0.0,1.0,GREENWICH\n"},
        {"project", "projection,type,metre_factor,radius,eccentricity,prime_merid\n"
                    "LABORDE0,labordom,1.0,,,\n"
                    "LABORDE,labordom,1.0,,,\n"
                    "BONNEEQ,bonne,1.0,,,\n"
                    "BONNE,bonne,1.0,,,\n"},
        {"labordom", "projection,false_east,false_north,scale_factor,origin_lat,origin_long,"
                     "true_bearing,tissot_ind\n"
                     "LABORDE0,0,0,0.9995,-0.33,0.81,0.0,1\n"
                     "LABORDE,0,0,0.9995,-0.33,0.81,0.33,1\n"},
        {"bonne", "projection,false_east,false_north,centre_merid,centre_lat\n"
                  "BONNEEQ,0,0,0.1,0.0\n"
                  "BONNE,0,0,0.1,0.7\n"}};
};

TEST_F(RefusedParameters, CreationFailsWithProjectionInitialisation) {
    struct Case {
        const char *datum, *projection;
        bool refused;
    } cases[] = {
        {"WGS84", "LABORDE0", true}, // a bearing of 0
        {"WGS84", "LABORDE", false},
        {"WGS84", "BONNEEQ", true},   // the ellipsoid with a standard parallel on the equator
        {"SPHERE", "BONNEEQ", false}, // the sphere has no special case there
        {"WGS84", "BONNE", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.datum) + " " + c.projection);
        gdt_combine_error(GDT_SEV_P, 3, "start");
        messages.clear();
        int id = gdt_create_coord_sys(c.datum, c.projection, "metres");
        if (c.refused) {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(messages,
                      (std::vector<std::string>{"S1:projection initialisation", "S2:(cs_db_load)",
                                                "S3:(gdt create_coord_sys) database load error"}));
        } else {
            EXPECT_GT(id, 0);
            EXPECT_TRUE(messages.empty());
        }
    }
}

} // namespace
