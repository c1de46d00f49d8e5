// Colour look-up tables: reading and writing, the installation's standard tables, new and copied
// tables and the default table of a colour mode.

#include "kestrum/platform/memory.h"
#include "kestrum/records/config.h"
#include "kestrum/records/lut.h"
#include "loaded_config.h"
#include "records_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

using records_test::error_text;
using records_test::LoadedConfig;
using records_test::read_text;
using records_test::write_text;

namespace {

// Laid out exactly as the writer does it, tabs included, so the one text serves as input and as
// expected output. The comment's inner quotes carry a backslash in the file and must keep it
// through the round trip.
const char *const kTable = "LookUpTable Begin\n"
                           "\tVersion\t\t= \"7.1\"\n"
                           "\tDescription\t= \"two colours\"\n"
                           "\tComments\t= \"with \\\"quotes\\\"\"\n"
                           "\tLoadMethod\t= Truncate\n"
                           "\tNrEntries\t= 2\n"
                           "\tLUT\t\t\t= {\n"
                           "\t\t0\t65535\t0\t0\n"
                           "\t\t255\t0\t32896\t65535\n"
                           "\t}\n"
                           "LookUpTable End\n";

TEST(LookUpTable, ReadsAndWritesItsEntries) {
    LookUpTable *t = nullptr;
    ASSERT_EQ(read_text(kTable, &t, eg_lut), 0) << error_text();
    // An ASSERT, because the checks below index the entries by this count.
    ASSERT_EQ(t->NrEntries, 2);
    EXPECT_EQ(t->LoadMethod, LutLoad_Truncate);
    // Each entry is four numbers: value, red, green, blue. The second line, 255 0 32896 65535,
    // therefore gives value 255, green 32896 and blue 65535.
    EXPECT_EQ(t->entries[1].value, 255);
    EXPECT_EQ(t->entries[1].green, 32896);
    EXPECT_EQ(t->entries[1].blue, 65535);
    EXPECT_STREQ(t->Name, ""); // a table read from memory without a name
    EXPECT_EQ(write_text(t, ep_lut), kTable);
    ef_lut(t);
}

// The list must hold four numbers per entry, counted against the NrEntries already read. Nine
// numbers for two entries fail, as eight are wanted, and a list placed before its count fails even
// though its four numbers would fit one entry. A table that names no load method gets Compress.
TEST(LookUpTable, DefaultsAndListSizes) {
    struct Case {
        const char *members;
        int result;
        int32_t load_method;
    } cases[] = {
        {"\tNrEntries = 1\n\tLUT = {7 1 2 3}\n", 0, LutLoad_Compress},
        {"\tLoadMethod = None\n", 0, LutLoad_None},
        {"\tNrEntries = 2\n\tLUT = {0 1 2 3 4 5 6 7 8}\n", 7, LutLoad_Compress},
        {"\tLUT = {0 1 2 3}\n\tNrEntries = 1\n", 7, LutLoad_Compress},
        // A count changed after the entries no longer describes them.
        {"\tNrEntries = 1\n\tLUT = {0 1 2 3}\n\tNrEntries = 2\n", 7, LutLoad_Compress},
    };
    for (const Case &c : cases) {
        LookUpTable *t = nullptr;
        const std::string text =
            std::string("LookUpTable Begin\n") + c.members + "LookUpTable End\n";
        EXPECT_EQ(read_text(text, &t, eg_lut), c.result) << c.members;
        // The record exists after a failed read too, so it is examined and freed in both outcomes.
        EXPECT_EQ(t->LoadMethod, c.load_method) << c.members;
        if (c.result != 0) {
            EXPECT_NE(error_text().find("LUT array size != 4 * NrEntries"), std::string::npos)
                << error_text();
            EXPECT_EQ(t->entries, nullptr); // the record holds no entries its count does not match
        }
        ef_lut(t);
    }
}

TEST(LookUpTable, AFileWithoutNameIsNamedAfterItsPath) {
    kestrum_test::TempDir dir;
    kestrum_test::write_file(dir.file("sea.colours.lut"),
                             "LookUpTable Begin\n\tNrEntries = 0\nLookUpTable End\n");
    LookUpTable *t = nullptr;
    ASSERT_EQ(eg_lut(&t, dir.file("sea.colours.lut").c_str()), 0) << error_text();
    // Just the last component of the path is taken, with its inner dot and its extension kept.
    EXPECT_STREQ(t->Name, "sea.colours.lut");
    ef_lut(t);
}

TEST(LookUpTable, StandardTablesComeFromTheInstallation) {
    LookUpTable *t = nullptr;
    ASSERT_EQ(eg_lut_standard(&t, "greyscale"), 0) << error_text();
    ASSERT_EQ(t->NrEntries, 256);
    for (int i = 0; i < 256; ++i) {
        // The division is exact because 65535 is 255 * 257: grey 128 gives 32896. The largest
        // product, 255 * 65535, fits easily in a 32-bit int.
        EXPECT_EQ(t->entries[i].value, i);
        // An 8-bit grey c is the 16-bit component c * 65535 / 255.
        EXPECT_EQ(t->entries[i].red, i * 65535 / 255);
        EXPECT_EQ(t->entries[i].blue, t->entries[i].red);
    }
    ef_lut(t);

    // Pointing the output at a real record first makes a later null meaningful: the call itself
    // must have cleared it. The record is on the stack, so the call must not free what it finds
    // there.
    LookUpTable sentinel{};
    t = &sentinel; // the output is cleared on every failure
    EXPECT_EQ(eg_lut_standard(&t, nullptr), 9);
    EXPECT_EQ(t, nullptr);
    // A missing table fails as its read does; what was allocated is the caller's.
    EXPECT_EQ(eg_lut_standard(&t, "no-such-table"), 1);
    // The message shows how the path is built: the table's name goes into the installation's lut
    // directory and gets the .lut extension.
    EXPECT_NE(error_text().find("/lut/no-such-table.lut"), std::string::npos) << error_text();
    ef_lut(t);
    t = &sentinel;
    // A name that climbs out of the lut directory gives the same code as a missing table, but the
    // output is null and there is nothing to free.
    EXPECT_EQ(eg_lut_standard(&t, "../config/config"), 1);
    EXPECT_EQ(t, nullptr);
    {
        // The guard lives only for this block. With the variable unset the call fails with its own
        // code, 28, and not with the 1 of a failed read.
        kestrum_test::EnvGuard unset("KESTRUM", nullptr);
        t = &sentinel;
        EXPECT_EQ(eg_lut_standard(&t, "greyscale"), 28);
        EXPECT_EQ(error_text(), "Environment variable \"KESTRUM\" not set");
        EXPECT_EQ(t, nullptr);
    }
}

TEST(LookUpTable, NewAndCopiedTablesAreIndependent) {
    // A new table has its entries allocated and zeroed, a placeholder version, and load method
    // None, unlike a table read from a file, which defaults to Compress.
    LookUpTable *fresh = cr_ksm_lut(3);
    EXPECT_STREQ(fresh->Version, "version");
    EXPECT_STREQ(fresh->Name, "");
    EXPECT_EQ(fresh->Comments, nullptr);
    EXPECT_EQ(fresh->LoadMethod, LutLoad_None);
    ASSERT_EQ(fresh->NrEntries, 3);
    EXPECT_EQ(fresh->entries[2].red, 0);
    fresh->entries[2].red = 500;

    LookUpTable *copy = cp_ksm_lut(fresh);
    EXPECT_STREQ(copy->Comments, ""); // an absent text becomes an empty one
    EXPECT_EQ(copy->entries[2].red, 500);
    EXPECT_NE(copy->entries, fresh->entries);
    // The source is freed before its copy is used again, so the copy must share neither entries
    // nor texts with it. The same is done with the second copy below.
    ef_lut(fresh);
    LookUpTable *second = nullptr;
    cp_lut(&second, copy);
    ef_lut(copy);
    EXPECT_EQ(second->entries[2].red, 500);
    EXPECT_STREQ(second->Version, "version");
    ef_lut(second);
    // Copying no table gives no table, not an empty one.
    EXPECT_EQ(cp_ksm_lut(nullptr), nullptr);
}

TEST(LookUpTable, DefaultNameOfEachColourMode) {
    {
        // With no configuration loaded there is no default name to give.
        LoadedConfig none(nullptr);
        EXPECT_EQ(df_lut_name(4), nullptr);
    }
    KSMConfig *config = nullptr;
    ea_config(&config);
    config->DefaultPseudoLUT = strsave("rainbow");
    config->DefaultRGBLUT = strsave("");
    config->DefaultRtShadeLUT = strsave("relief");
    LoadedConfig loaded(config);
    // Modes 4, 1 and 6 all answer with the pseudo table's name, and 5 with the shading table's.
    // Modes 2 and 3 answer "pseudocolor", which is not the text of any field set above.
    struct Case {
        int32_t mode;
        const char *name;
    } cases[] = {{2, "pseudocolor"}, {3, "pseudocolor"}, {4, "rainbow"},
                 {5, "relief"},      {1, "rainbow"},     {6, "rainbow"}};
    for (const Case &c : cases)
        EXPECT_STREQ(df_lut_name(c.mode), c.name) << c.mode;
    // This compares addresses, not texts: the caller gets a pointer into the configuration, must
    // not free it, and can't use it after the configuration is gone.
    EXPECT_EQ(df_lut_name(4), config->DefaultPseudoLUT); // the configuration's own text
    ef_config(config);
}

} // namespace
