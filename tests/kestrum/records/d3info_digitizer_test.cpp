// 3-D view settings and the digitizer files.

#include "kestrum/platform/memory.h"
#include "kestrum/records/d3info.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"
#include "records_test_util.h"
#include "test_support.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using records_test::error_text;
using records_test::read_text;
using records_test::write_text;

namespace {

std::string view_block(const std::string &members) {
    return "ThreeDInfo Begin\n" + members + "ThreeDInfo End\n";
}

int read_view_noalloc(ThreeDInfo *info, const char *path) {
    return eg_d3info_noalloc(info, path);
}

TEST(ThreeDInfo, DrawModesAreMappedOnReading) {
    struct Case {
        const char *read;
        int32_t mode;
    } cases[] = {{"Fallback", DrawMode_WireframeHV},
                 {"Point", DrawMode_WireframeHV},
                 {"WireframeH", DrawMode_WireframeHV},
                 {"WireframeV", DrawMode_WireframeHV},
                 {"WireframeHV", DrawMode_WireframeHV},
                 {"Flatshade", DrawMode_Colorfill},
                 {"Colorfill", DrawMode_Colorfill},
                 {"Textured", DrawMode_Textured},
                 {"Auto", DrawMode_Auto}};
    for (const Case &c : cases) {
        ThreeDInfo *info = nullptr;
        ASSERT_EQ(
            read_text(view_block(std::string("\tDrawMode = ") + c.read + "\n"), &info, eg_d3info),
            0);
        EXPECT_EQ(info->DrawMode, c.mode) << c.read;
        ef_d3info(info);
    }
}

TEST(ThreeDInfo, ShininessOutOfRangeAndListLengths) {
    ThreeDInfo *info = nullptr;
    ASSERT_EQ(read_text(view_block("\tMaterialShininess = 64\n\tMaterialShininess = 200\n"
                                   "\tMaterialShininess = -1\n\tFallbackResolution = 3\n"),
                        &info, eg_d3info),
              0);
    EXPECT_EQ(info->MaterialShininess, 64.0);
    ef_d3info(info);
    for (const char *bad :
         {"\tViewMatrix = {1 2 3}\n", "\tEyeXYZ = {1 2 3 4}\n", "\tFogColor = {1 2 3}\n"}) {
        info = nullptr;
        EXPECT_EQ(read_text(view_block(bad), &info, eg_d3info), 7) << bad;
        EXPECT_NE(error_text().find("Wrong number of list elements"), std::string::npos);
        ef_d3info(info);
    }
}

TEST(ThreeDInfo, AnEyeIsWrittenOnlyWhenSet) {
    ThreeDInfo view{};
    ASSERT_EQ(read_text(view_block("\tDrawMode = Colorfill\n"), &view, read_view_noalloc), 0);
    EXPECT_TRUE(std::isnan(view.EyeXYZ[0]));
    EXPECT_EQ(write_text(&view, ep_d3info).find("EyeXYZ"), std::string::npos);
    ThreeDInfo *allocated = nullptr;
    ASSERT_EQ(read_text(view_block("\tDrawMode = Colorfill\n"), &allocated, eg_d3info), 0);
    EXPECT_NE(write_text(allocated, ep_d3info).find("\tEyeXYZ\t\t= {\n\t\t0\t0\t0\n\t}\n"),
              std::string::npos);
    ef_d3info(allocated);
}

TEST(ThreeDInfo, WrittenMembersRoundTripAndTheRestStayOut) {
    ThreeDInfo view{};
    view.DrawMode = DrawMode_WireframeHV;
    view.DegenMode = DegenMode_PointFallback;
    view.WirePercentage = 12.5;
    view.WindowAspectRatio = 1.25;
    for (int i = 0; i < 16; ++i) {
        view.ViewMatrix[i] = i;
        view.ModelMatrix[i] = -i / 3.0;
        view.HeadMatrix[i] = i % 5 == 0;
    }
    view.DisplayAxes = 1;
    view.MoveForward = 1;
    view.AutoPilot = 1;
    view.PointSize = 3.0;
    view.Velocity = 0.25;
    view.EyeXYZ[0] = 1e6;
    view.EyeXYZ[1] = -2.5;
    view.EyeXYZ[2] = 100.0;
    view.Near = -188.0;
    view.Far = 103.4;
    view.FlyFOV = 45.0;
    view.Fog = 1;
    view.FogDensity = 0.03;
    view.FogColor[3] = 1.0;
    view.MaterialSpecular[0] = 0.5;
    view.MaterialShininess = 128.0;
    view.LargestTilesDown = 9;
    const std::string written = write_text(&view, ep_d3info);
    const char *order[] = {"\tDrawMode\t= WireframeHV\n",
                           "\tWirePercentage\t= 12.5\n",
                           "\tViewMatrix\t= {\n\t\t0\t1\t2\t3\n\t\t4\t5\t6\t7\n",
                           "\tHeadMatrix",
                           "\tDisplayAxes\t= Yes\n\tMoveForward\t= Yes\n",
                           "\tVelocity\t= 0.25\n",
                           "\tEyeXYZ\t\t= {\n\t\t1000000\t-2.5\t100\n\t}\n",
                           "\tLeft\t\t= 0\n",
                           "\tFlyFOV\t\t= 45\n",
                           "\tFog\t\t\t= Yes\n\tFogDensity\t= 0.029999999999999999\n",
                           "\tMaterialAmbient",
                           "\tMaterialShininess\t= 128\n"};
    EXPECT_EQ(records_test::first_out_of_order(written, order), nullptr) << written;
    for (const char *never :
         {"DegenMode", "PointSize", "AutoPilot", "ZScale", "LineWidth", "TurnRate", "AllLightsOff"})
        EXPECT_EQ(written.find(never), std::string::npos) << never;
    ThreeDInfo *again = nullptr;
    ASSERT_EQ(read_text(written, &again, eg_d3info), 0) << error_text();
    EXPECT_NEAR(again->ModelMatrix[7], -7 / 3.0, 1e-12); // 13 significant digits in the file
    EXPECT_EQ(write_text(again, ep_d3info), written);
    ThreeDInfo *copy = nullptr;
    cp_d3info(&copy, &view);
    EXPECT_EQ(copy->LargestTilesDown, 9); // working values travel with copies
    ef_d3info(copy);
    ef_d3info(again);
}

TEST(Digitizer, ConfigAndTypeFilesRoundTrip) {
    const std::string config = "DigConfigInfo Begin\n\tName\t\t= \"tablet\"\n"
                               "\tPort\t\t= \"/dev/ttyS0\"\n\tBaudRate\t= 9600\n"
                               "\tParity\t\t= Even\n\tStopBits\t= 1\n\tDataBits\t= 7\n"
                               "DigConfigInfo End\n";
    DigConfigInfo *c = nullptr;
    ASSERT_EQ(read_text(config, &c, eg_digconfiginfo), 0) << error_text();
    EXPECT_EQ(c->Parity, Parity_Even);
    EXPECT_EQ(write_text(c, ep_digconfiginfo), config);
    ef_digconfiginfo(c);
    const std::string type = "DigTypeInfo Begin\n\tDigStringLength\t= 16\n"
                             "\tLastCharacter\t= \"#\"\n\tXPosition\t= \"1-5\"\n"
                             "\tYPosition\t= \"7-11\"\n\tButtonUp\t= \"0\"\n"
                             "DigTypeInfo End\n";
    DigTypeInfo *t = nullptr;
    ASSERT_EQ(read_text(type, &t, eg_digtypeinfo), 0) << error_text();
    EXPECT_STREQ(t->YPosition, "7-11");
    EXPECT_EQ(write_text(t, ep_digtypeinfo), type);
    ef_digtypeinfo(t);
}

TEST(Digitizer, SessionsWriteTheirWarpControlOnlyWithControlPoints) {
    kestrum_test::TempDir dir;
    DigSessionInfo *s = nullptr;
    ea_digsessioninfo(&s);
    s->Name = strsave("survey");
    s->TypeFile = strsave(dir.file("calcomp.dtp").c_str());
    ea_warp_control(&s->warp_control);
    const std::string path = dir.file("survey.dig");
    ASSERT_EQ(ep_digsessioninfo(s, path.c_str()), 0) << error_text();
    const std::string without = kestrum_test::read_file(path);
    EXPECT_EQ(without, "DigSessionInfo Begin\n\tName\t\t= \"survey\"\n"
                       "\tTypeFile\t= \"calcomp.dtp\"\nDigSessionInfo End\n");
    ef_digsessioninfo(s);

    const std::string with = "DigSessionInfo Begin\n\tName = \"survey\"\n\tWarpControl Begin\n"
                             "\t\tControlPoints = {1.5 2.5 300 400}\n\tWarpControl End\n"
                             "DigSessionInfo End\n";
    kestrum_test::write_file(path, with);
    s = nullptr;
    ASSERT_EQ(eg_digsessioninfo(&s, path.c_str()), 0) << error_text();
    ASSERT_NE(s->warp_control, nullptr);
    ASSERT_EQ(s->warp_control->NrControlPoints, 1);
    const std::string written = write_text(s, ep_digsessioninfo);
    EXPECT_NE(written.find("\tWarpControl Begin\n"), std::string::npos) << written;
    EXPECT_NE(written.find("\t\tControlPoints\t= {\n"), std::string::npos) << written;
    ef_digsessioninfo(s);
}

} // namespace
