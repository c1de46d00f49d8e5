// The configuration file and its display records: defaults, the lists and arrays of displays
// and screens, the installation's own file.

#include "kestrum/platform/memory.h"
#include "kestrum/records/config.h"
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

TEST(Config, MembersLeftOutGetTheirDefaults) {
    KSMConfig *c = nullptr;
    // An empty text is left out when written, so it counts as absent.
    ASSERT_EQ(read_text("KSMConfig Begin\n\tVersion = \"7.1\"\n\tDefaultPseudoLUT = \"\"\n"
                        "KSMConfig End\n",
                        &c, eg_config),
              0);
    EXPECT_STREQ(c->DefaultPseudoLUT, "pseudocolor");
    EXPECT_STREQ(c->DefaultRGBLUT, "rgb");
    EXPECT_STREQ(c->DefaultHSILUT, "rgb");
    EXPECT_STREQ(c->DefaultRtShadeLUT, "rtshade");
    EXPECT_STREQ(c->DefaultHardcopy, "paintjet");
    EXPECT_STREQ(c->CLibrarySwitches, "-lm -lc");
    EXPECT_EQ(c->DefaultHistStyle, HistStyle_Cumulative);
    ASSERT_NE(c->displaydefs, nullptr);
    EXPECT_EQ(c->displaydefs->next, nullptr);
    EXPECT_STREQ(c->displaydefs->ControlDisplay, "unix:0.0");
    ASSERT_NE(c->displaydefs->SecondaryImageDisplays, nullptr);
    EXPECT_STREQ(c->displaydefs->SecondaryImageDisplays[0], "unix:0.1");
    EXPECT_EQ(c->displaydefs->SecondaryImageDisplays[1], nullptr);
    ASSERT_NE(c->displayinfos, nullptr);
    EXPECT_EQ(c->displayinfos->NumberReservedColors, 32);
    EXPECT_EQ(c->NrScreenDefs, 0);
    EXPECT_EQ(c->lut, nullptr);
    ef_config(c);
}

TEST(Config, ABadFileStillGivesTheDefaults) {
    KSMConfig *c = nullptr;
    EXPECT_EQ(read_text("KSMConfig Begin\n\tDefaultRGBLUT = \"mine\"\n\tUnits = Furlongs\n"
                        "KSMConfig End\n",
                        &c, eg_config),
              7);
    EXPECT_NE(error_text().find("Unknown Units \"Furlongs\""), std::string::npos) << error_text();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->DefaultRGBLUT, "mine");
    EXPECT_STREQ(c->DefaultPseudoLUT, "pseudocolor");
    EXPECT_NE(c->displayinfos, nullptr);
    ef_config(c);
}

// Every member, repeated blocks in file order, ignored members dropped: written, read and
// written again unchanged.
TEST(Config, EveryMemberRoundTrips) {
    const std::string input = "KSMConfig Begin\n"
                              "\tVersion = \"7.1\"\n"
                              "\tUnits = Imperial\n"
                              "\tDefaultPseudoLUT = \"rainbow\"\n"
                              "\tDefaultHardcopy = \"devices\\\\plotter\"\n"
                              "\tDefaultHistStyle = DeQuantised\n"
                              "\tLookUpTable Begin\n\t\tName = \"inline\"\n\t\tNrEntries = 1\n"
                              "\t\tLUT = {3 1 2 3}\n\tLookUpTable End\n"
                              "\tScreenDef Begin\n"
                              "\t\tWindef Begin\n\t\t\tWinPosX = 1\n\t\tWindef End\n"
                              "\t\tWindef Begin\n\t\t\tWinPosX = 2\n\t\tWindef End\n"
                              "\t\tWindef Begin\n\t\t\tWinPosX = 3\n\t\t\tWinSizeY = 480\n"
                              "\t\tWindef End\n"
                              "\tScreenDef End\n"
                              "\tScreenDef Begin\n\tScreenDef End\n"
                              "\tDisplayDef Begin\n\t\tControlDisplay = \"a:0\"\n"
                              "\t\tSecondaryImageDisplays = \"b:0,,c:0,d:0\"\n\tDisplayDef End\n"
                              "\tDisplayDef Begin\n\t\tControlDisplay = \"e:0\"\n\tDisplayDef End\n"
                              "\tDisplayInfo Begin\n\t\tDisplay = \"a:0\"\n\tDisplayInfo End\n"
                              "\tEnforceAspectRatio = Yes\n"
                              "\tFortranLibrarySwitches = \"-lf\"\n"
                              "\tPostScriptPrinter = \"ps\"\n"
                              "\tLinePrinter = \"lp\"\n"
                              "\tUserIFScreenNr = 2\n\tTerseFormula = Yes\n"
                              "\tMinimumSamplingRate = 4\n\tCacheSamplingRate = 8\n"
                              "\tDontFillCache = No\n"
                              "KSMConfig End\n";
    KSMConfig *c = nullptr;
    ASSERT_EQ(read_text(input, &c, eg_config), 0) << error_text();
    EXPECT_STREQ(c->DefaultHardcopy, "devices/plotter"); // native separators
    ASSERT_EQ(c->NrScreenDefs, 2);
    ASSERT_EQ(c->screendefs[0].NrWindows, 3);
    EXPECT_EQ(c->screendefs[0].windows[2].WinPosX, 3);
    EXPECT_EQ(c->screendefs[0].windows[2].WinSizeY, 480);
    EXPECT_EQ(c->screendefs[1].NrWindows, 0);
    ASSERT_NE(c->displaydefs->next, nullptr);
    EXPECT_STREQ(c->displaydefs->next->ControlDisplay, "e:0");
    char **secondary = c->displaydefs->SecondaryImageDisplays;
    ASSERT_NE(secondary, nullptr);
    EXPECT_STREQ(secondary[0], "b:0");
    EXPECT_STREQ(secondary[1], "c:0");
    EXPECT_STREQ(secondary[2], "d:0");
    EXPECT_EQ(secondary[3], nullptr);
    EXPECT_EQ(c->displaydefs->next->SecondaryImageDisplays, nullptr);
    ASSERT_NE(c->lut, nullptr);
    EXPECT_EQ(c->lut->entries[0].value, 3);

    const std::string written = write_text(c, ep_config);
    for (const char *ignored : {"Fortran", "UserIFScreenNr", "Terse", "Sampling", "DontFill"})
        EXPECT_EQ(written.find(ignored), std::string::npos) << ignored;
    const char *order[] = {"\tVersion",
                           "\tUnits\t\t= Imperial",
                           "\tDefaultHistStyle\t= DeQuantised",
                           "\tEnforceAspectRatio\t= Yes",
                           "\tCLibrarySwitches\t= \"-lm -lc\"",
                           "\tLinePrinter",
                           "\t\tSecondaryImageDisplays\t= \"b:0,c:0,d:0\"",
                           "\t\tControlDisplay\t= \"e:0\"",
                           "\tDisplayInfo Begin",
                           "\t\t\tWinPosX\t\t= 3",
                           "\tScreenDef Begin\n\tScreenDef End",
                           "\tLookUpTable Begin"};
    EXPECT_EQ(records_test::first_out_of_order(written, order), nullptr) << written;
    KSMConfig *again = nullptr;
    ASSERT_EQ(read_text(written, &again, eg_config), 0) << error_text();
    EXPECT_EQ(write_text(again, ep_config), written);
    ef_config(c);
    ef_config(again);
}

TEST(Config, TheInstallationsFileHoldsTheDefaults) {
    char *path = nullptr;
    ASSERT_EQ(KSS_config_fspec(&path), 0);
    const std::string expected = std::string(getenv("KESTRUM")) + "/config/config.ksm";
    EXPECT_EQ(path, expected);
    safe_free(path);
    KSMConfig *c = nullptr;
    ASSERT_EQ(eg_config_standard(&c), 0) << error_text();
    KSMConfig *bare = nullptr;
    ASSERT_EQ(read_text("KSMConfig Begin\n\tVersion = \"7.1\"\nKSMConfig End\n", &bare, eg_config),
              0);
    EXPECT_EQ(write_text(c, ep_config), write_text(bare, ep_config));
    EXPECT_EQ(write_text(c, ep_config), kestrum_test::read_file(expected));
    ef_config(c);
    ef_config(bare);

    kestrum_test::EnvGuard unset("KESTRUM", nullptr);
    char old[] = "old";
    path = old;
    EXPECT_EQ(KSS_config_fspec(&path), 28);
    EXPECT_EQ(path, nullptr);
    KSMConfig sentinel{};
    c = &sentinel;
    EXPECT_EQ(eg_config_standard(&c), 28);
    EXPECT_EQ(c, nullptr);
}

TEST(Config, LoadedOnceWhenNoneIsLoaded) {
    LoadedConfig none(nullptr);
    {
        kestrum_test::EnvGuard unset("KESTRUM", nullptr);
        EXPECT_EQ(load_config_if_none(), 28);
        EXPECT_EQ(p_current_config, nullptr);
    }
    ASSERT_EQ(load_config_if_none(), 0) << error_text();
    KSMConfig *loaded = p_current_config;
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->DefaultRtShadeLUT, "rtshade");
    EXPECT_EQ(load_config_if_none(), 0);
    EXPECT_EQ(p_current_config, loaded);
    {
        LoadedConfig none_again(nullptr);
        kestrum_test::TempDir empty;
        kestrum_test::EnvGuard elsewhere("KESTRUM", empty.path().c_str());
        EXPECT_EQ(load_config_if_none(), 1); // no configuration file there
        EXPECT_EQ(p_current_config, nullptr);
    }
    ef_config(loaded);
}

TEST(DisplayDef, LongSecondaryListsAreNotCut) {
    DisplayDef *d = nullptr;
    std::string joined;
    for (int i = 0; i < 150; ++i)
        joined += (i ? "," : "") + std::string("host") + std::to_string(i) + ":0.0";
    ASSERT_GT(joined.size(), 999u);
    const std::string text =
        "DisplayDef Begin\n\tSecondaryImageDisplays\t= \"" + joined + "\"\nDisplayDef End\n";
    ASSERT_EQ(read_text(text, &d, eg_displaydef), 0);
    EXPECT_STREQ(d->SecondaryImageDisplays[149], "host149:0.0");
    EXPECT_EQ(write_text(d, ep_displaydef), text);
    ef_displaydef(d);
}

TEST(ScreenDef, WindowsKeepFileOrderEvenWhenTheReadFails) {
    ScreenDef *s = nullptr;
    EXPECT_EQ(read_text("ScreenDef Begin\n\tWindef Begin\n\t\tWinPosY = 7\n\tWindef End\n"
                        "\tWindef Begin\n\t\tWinPosY = oops\n\tWindef End\n"
                        "ScreenDef End\n",
                        &s, eg_screendef),
              7);
    ASSERT_EQ(s->NrWindows, 2);
    EXPECT_EQ(s->windows[0].WinPosY, 7);
    ef_screendef(s);
}

} // namespace
