// The options a program gives a raster output follow the user's preferences: the world file of a
// translated output, and the georeferencing of GeoTIFF and NITF outputs; and the core's settings
// follow theirs: the world file written on a header update and reprojection on the fly.
#include "write_options/write_options.h"

#include "kestrum/util/preferences.h"
#include "kestrum/util/world_file.h"
#include "ksmguig/prefs.h"
#include "write_options/core_settings.h"

#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// Each test reads and writes a registry store of its own.
class WriteOptions : public testing::Test {
  protected:
    void SetUp() override { setenv("KSM_REGISTRY_DIR", dir.path().c_str(), 1); }
    kestrum_test::TempDir dir;
};
} // namespace

TEST_F(WriteOptions, NothingStoredGivesThePreferencesDefaults) {
    const RasterWriteOptions o = raster_write_options_from_preferences();
    EXPECT_EQ(o.world_file, 0);
    EXPECT_EQ(o.no_geotiff_georeferencing, 0);
    EXPECT_EQ(o.no_nitf_georeferencing, 0);
}

TEST_F(WriteOptions, EachPreferenceDecidesItsOwnOption) {
    struct Case {
        int world_file_on_save, savegeo, nitf_save_geo;
    };
    for (const Case c : {Case{1, 1, 1}, Case{0, 0, 1}, Case{0, 1, 0}, Case{1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.world_file_on_save << c.savegeo << c.nitf_save_geo);
        ASSERT_EQ(KSM_set_world_file_save_as_pref(c.world_file_on_save), 0);
        ASSERT_EQ(g_save_bool_pref("savegeo", c.savegeo), 1);
        ASSERT_EQ(g_save_bool_pref("NITFSaveGeo", c.nitf_save_geo), 1);
        const RasterWriteOptions o = raster_write_options_from_preferences();
        EXPECT_EQ(o.world_file, c.world_file_on_save);
        EXPECT_EQ(o.no_geotiff_georeferencing, c.savegeo ? 0 : 1);
        EXPECT_EQ(o.no_nitf_georeferencing, c.nitf_save_geo ? 0 : 1);
    }
}

TEST_F(WriteOptions, TheCoreSettingsFollowTheirPreferences) {
    const CoreSettings defaults = core_settings_from_preferences();
    EXPECT_FALSE(defaults.world_file_on_header_update);
    EXPECT_TRUE(defaults.reproject_on_fly);
    struct Case {
        int world_file_on_header_update, reproject_on_fly;
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}, Case{1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.world_file_on_header_update << c.reproject_on_fly);
        ASSERT_EQ(KSM_set_world_file_pref(c.world_file_on_header_update), 0);
        ASSERT_EQ(KSM_set_reproject_on_fly_pref(c.reproject_on_fly), 0);
        const CoreSettings s = core_settings_from_preferences();
        EXPECT_EQ(s.world_file_on_header_update, c.world_file_on_header_update != 0);
        EXPECT_EQ(s.reproject_on_fly, c.reproject_on_fly != 0);
        // Applied, they are the core's.
        apply_core_settings_from_preferences();
        EXPECT_EQ(core_settings().world_file_on_header_update, s.world_file_on_header_update);
        EXPECT_EQ(core_settings().reproject_on_fly, s.reproject_on_fly);
    }
    set_core_settings(CoreSettings{});
}
