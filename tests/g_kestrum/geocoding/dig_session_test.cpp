// The digitizer session dialog: sessions load with three control points, the one session in the
// installation is loaded by itself, the control points follow the coordinate type (judged by
// cs2cs), one point at a time is digitized, and saving over a file only as the user answers.
#include "dig_serial.h"
#include "dig_session.h"

#include "glue_fixture.h"
#include "proj_tools.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The index is the control point. The item names do not tell their use: "map_y_coord_text" holds
// the map X of the second point, and "ps_button" is read as a text item. Go by these tables, not
// by the names.
const char *const kMapX[3] = {"map_x_coord_text", "map_y_coord_text", "ps_button"};
const char *const kMapY[3] = {"x_max_text", "x_min_text", "ht_button"};
const char *const kTabX[3] = {"tl_x_text", "br_x_text", "compose_button"};
// The toggle that picks each point for digitizing.
const char *const kToggles[3] = {"top_left", "bottom_right", "r_button"};

// A type file of 16-character records: X in characters 0 to 5, Y in 7 to 12, the flag in 14.
void write_type_file(const std::string &path) {
    std::ofstream(path) << "DigTypeInfo Begin\n\tDigStringLength = 16\n\tLastCharacter = \"CR\"\n"
                           "\tXPosition = \"0,5\"\n\tYPosition = \"7,12\"\n"
                           "\tFlagPosition = \"14,14\"\nDigTypeInfo End\n";
}

// The whole file as one string, for comparing before and after. A file that cannot be opened gives
// an empty string.
std::string contents(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Degrees of a "D:M:S.ssH" text.
double degrees(const std::string &t) {
    double d = 0, m = 0, s = 0;
    char h = 0;
    // All four parts must be read, the hemisphere letter included.
    EXPECT_EQ(sscanf(t.c_str(), "%lf:%lf:%lf%c", &d, &m, &s, &h), 4) << t;
    const double v = d + m / 60 + s / 3600;
    // South and west are negative: "118:30:36.00W" is -(118 + 30/60 + 36/3600) = -118.51.
    return h == 'S' || h == 'W' ? -v : v;
}

// Unlike a fixture that opens its dialog in SetUp, this one leaves it to the test, since
// dig_session_open and dig_session_cb start differently: the second also looks for a session to
// load.
class DigSession : public testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        static bool registered = g_register_vr_resource("g_kestrum", nullptr) == 0;
        ASSERT_TRUE(registered);
        // The returned string belongs to the caller, so it is copied and released.
        char *home = KSM_get_kestrum_dir();
        installation = home ? home : "";
        safe_free(home);
        // The result is not checked, because the directory may already exist.
        mkdir(config_dir().c_str(), 0755);
        // Cleared so that a session remembered from an earlier test is not loaded when the dialog
        // opens.
        g_save_string_pref("digitizer_session_filename", "");
    }
    void TearDown() override {
        // Command 1 closes the session dialog; a test that already did so leaves null here.
        if (dig_session_dialog())
            dig_session_command(1);
        glue_test::pump(20);
        for (const std::string &f : made)
            unlink(f.c_str());
    }
    // The installation's own directory: files the test puts there are removed after it.
    std::string config_dir() const { return installation + "/digitizer_config"; }
    // The path is noted before anything is written to it, so the file is removed even when the
    // test stops halfway. The name must not be one the installation needs, as TearDown deletes it.
    std::string installed(const char *name) {
        made.push_back(config_dir() + "/" + name);
        return made.back();
    }
    vdialogItem *item(const char *name) {
        return g_item_recurse_plus(dig_session_dialog(), name, __FILE__, __LINE__);
    }
    std::string text(const char *name) {
        const char *t = vtextitemGetText(dynamic_cast<vtextitem *>(item(name)));
        return t ? t : "";
    }
    bool on(const char *name) { return vtoggleGetValue(dynamic_cast<vtoggle *>(item(name))) != 0; }
    // A session in NUTM11 (NAD27) eastings and northings with `count` points.
    void write_session(const std::string &path, int count) {
        DigSessionInfo *s = nullptr;
        ea_digsessioninfo(&s);
        ea_warp_control(&s->warp_control);
        CoordSpace &cs = s->warp_control->CoordinateSpace;
        // The space is a member of the warp control, so its contents are released but not the
        // space itself.
        ef_coordspace_contents(&cs);
        cs.datum = strsave("NAD27");
        cs.projection = strsave("NUTM11");
        cs.units = strsave("METERS");
        cs.coordinate_type = CoordSys_EN;
        s->warp_control->NrControlPoints = count;
        // At least one element is asked for, because calloc may return null for a size of zero.
        s->warp_control->ControlPoints =
            static_cast<ControlPoint *>(calloc(count ? count : 1, sizeof(ControlPoint)));
        for (int i = 0; i < count; ++i) {
            ControlPoint &p = s->warp_control->ControlPoints[i];
            // The first three points are (0,0), (10,0) and (0,10) on the tablet, which are not
            // collinear. The rest sit at (0,0).
            p.CellX = i == 1 ? 10 : 0;
            p.CellY = i == 2 ? 10 : 0;
            // The division is whole: points 0 to 2 add nothing, while points 3 and 4 get 500000 +
            // 0 + 100 = 500100.
            p.ToX = 500000 + p.CellX + 100 * (i / 3);
            p.ToY = 4000000 + p.CellY;
            // Point labels count from 1, the array from 0.
            p.Point = strsave(std::to_string(i + 1).c_str());
            p.On = 1;
        }
        ASSERT_EQ(ep_digsessioninfo(s, path.c_str()), 0);
        ef_digsessioninfo(s);
    }
    kestrum_test::TempDir dir;
    std::string installation;
    std::vector<std::string> made;
    glue_test::NoticeLog notices;
};

TEST_F(DigSession, SessionsHoldAtLeastThreeControlPoints) {
    struct Case {
        int written, held;
    };
    // An empty session and one of two points are filled up to three; one of five keeps its five.
    for (Case c : {Case{0, 3}, Case{2, 3}, Case{5, 5}}) {
        SCOPED_TRACE(c.written);
        const std::string path = dir.file("s" + std::to_string(c.written) + ".dig");
        write_session(path, c.written);
        dig_session_open();
        ASSERT_NE(dig_session_dialog(), nullptr);
        ASSERT_EQ(dig_session_load(path.c_str()), 0);
        WarpControl *w = dig_state().session->warp_control;
        ASSERT_EQ(w->NrControlPoints, c.held);
        // Only the points that were added are looked at. With five written the loop does not run.
        for (int i = c.written; i < 3; ++i) {
            EXPECT_EQ(w->ControlPoints[i].ToX, 0);
            EXPECT_EQ(text(kTabX[i]), "0.000");
        }
        // The second point exists in the file only when at least two were written. Its tablet X of
        // 10 and easting of 500010 must survive the filling up.
        if (c.written >= 2) {
            EXPECT_EQ(text(kTabX[1]), "10.000");
            EXPECT_EQ(text(kMapX[1]), "500010.00E");
            EXPECT_EQ(text(kMapY[1]), "4000000.00N");
        }
        // Closing asks nothing and also drops the session from the digitizer state.
        dig_session_command(1);
        EXPECT_EQ(dig_session_dialog(), nullptr);
        EXPECT_EQ(dig_state().session, nullptr);
    }
}

TEST_F(DigSession, TheOnlySessionOfTheInstallationIsLoaded) {
    // This counts on the installation's directory holding no other session file.
    const std::string only = installed("only.dig");
    write_session(only, 3);
    dig_session_cb(nullptr);
    ASSERT_NE(dig_session_dialog(), nullptr);
    EXPECT_EQ(text("session_file_text"), only);
    EXPECT_EQ(text("datum_text"), "NAD27");
    EXPECT_EQ(text("projection_text"), "NUTM11");
    // Closed so that the next dig_session_cb opens the dialog anew and chooses a session again.
    dig_session_command(1);

    // With two, the last saved one is loaded instead.
    write_session(installed("second.dig"), 3);
    const std::string last = dir.file("last.dig");
    write_session(last, 2);
    // The preference is saved without ".dig", yet the dialog shows the full name, so the suffix is
    // added on loading.
    ASSERT_EQ(g_save_string_pref("digitizer_session_filename", dir.file("last").c_str()), 1);
    dig_session_cb(nullptr);
    ASSERT_NE(dig_session_dialog(), nullptr);
    EXPECT_EQ(text("session_file_text"), last);
    // The file holds two points, so the third was added here as in any other load.
    EXPECT_EQ(dig_state().session->warp_control->NrControlPoints, 3);
}

TEST_F(DigSession, ControlPointsFollowTheCoordinateType) {
    const std::string path = dir.file("en.dig");
    write_session(path, 3);
    dig_session_open();
    ASSERT_EQ(dig_session_load(path.c_str()), 0);
    // The three map points of write_session, turned by cs2cs into longitude and latitude in
    // degrees.
    auto geo =
        kestrum_test::cs2cs("+proj=utm +zone=11 +ellps=clrk66", "+proj=longlat +ellps=clrk66",
                            {{500000, 4000000, 0}, {500010, 4000000, 0}, {500000, 4000010, 0}});
    ASSERT_EQ(geo.size(), 3u);

    // A raw datum for a mapped space leaves the points as they are.
    dig_session_set_projection("RAW");
    EXPECT_NE(notices.texts().back().find("could not be converted, and have been left as-is.  "
                                          "They are likely to be wrong"),
              std::string::npos);
    EXPECT_EQ(dig_state().session->warp_control->ControlPoints[1].ToX, 500010);
    EXPECT_EQ(text(kMapX[1]), "500010.00E");
    // The points were left alone, so going back to the projection they were written in makes them
    // right again for the conversion below.
    dig_session_set_projection("NUTM11");

    // 3 chooses latitude and longitude, as the next check shows, and 1 further down chooses raw
    // coordinates.
    dig_session_set_coordsystype(3);
    EXPECT_EQ(dig_state().session->warp_control->CoordinateSpace.coordinate_type, CoordSys_LL);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The text is compared to a hundredth of a second of arc; the stored radians are held to a
        // finer limit below.
        EXPECT_NEAR(degrees(text(kMapX[i])), geo[i][0], 0.01 / 3600);
        EXPECT_NEAR(degrees(text(kMapY[i])), geo[i][1], 0.01 / 3600);
        EXPECT_NEAR(dig_state().session->warp_control->ControlPoints[i].ToY, geo[i][1] * M_PI / 180,
                    1e-9);
    }

    // Raw coordinates have no datum or projection to convert by, so the map items go to zero
    // instead of keeping degrees that would mean nothing.
    dig_session_set_coordsystype(1);
    EXPECT_EQ(text("datum_text"), "RAW");
    EXPECT_EQ(text("projection_text"), "RAW");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(kMapX[i]), "0.000");
        EXPECT_EQ(text(kMapY[i]), "0.000");
    }
}

TEST_F(DigSession, OnePointIsDigitizedAtATime) {
    const std::string path = dir.file("pick.dig");
    write_session(path, 3);
    dig_session_open();
    ASSERT_EQ(dig_session_load(path.c_str()), 0);
    dig_session_select_point(0, true);
    EXPECT_TRUE(on(kToggles[0]));
    // Choosing the second point must also turn off the toggle of the first.
    dig_session_select_point(1, true);
    EXPECT_FALSE(on(kToggles[0]));
    EXPECT_TRUE(on(kToggles[1]));
    // The choice stands although the port cannot be opened.
    EXPECT_EQ(dig_state().selected_point, 1);
    // The port could not open: the session names no configuration.
    EXPECT_FALSE(dig_state().port_open);
    EXPECT_NE(notices.texts().back().find("Please specify a valid session or config file"),
              std::string::npos);

    // Entering a map coordinate item selects its point.
    vdialogItem *map3 = item(kMapX[2]);
    // The item's own notify procedure is called with a focus event, so the test does not depend on
    // the window being active.
    vdialogItemGetNotify(map3)(map3, nullptr, vnotifyFOCUS_GAINED);
    EXPECT_EQ(dig_state().selected_point, 2);
    EXPECT_TRUE(on(kToggles[2]));
    EXPECT_FALSE(on(kToggles[1]));

    // A reading goes into the selected point's tablet items with the six decimals of "%5lf",
    // which the items' values then keep.
    TabletRecord reading;
    reading.x = 12.3456789;
    reading.y = -0.5;
    // The reading is handed over directly. With a point selected it needs neither an open port nor
    // a transform.
    dig_process_record(reading);
    EXPECT_EQ(text(kTabX[2]), "12.345679");
    EXPECT_EQ(text("g_button"), "-0.500000");
}

// Three control points typed into a dialog that loaded no session file are the session's: Go
// fits the tablet transform with them.
TEST_F(DigSession, GoTakesThreePointsTypedWithoutASessionFile) {
    // The test holds the tablet's end of a pseudo-terminal, and ptsname names the end the program
    // opens. O_NOCTTY keeps it from becoming the process's controlling terminal.
    const int tablet = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(tablet, 0);
    // The other end can be opened only after grantpt and unlockpt.
    ASSERT_EQ(grantpt(tablet), 0);
    ASSERT_EQ(unlockpt(tablet), 0);
    write_type_file(dir.file("t.dtp"));
    std::ofstream(dir.file("t.dcf")) << "DigConfigInfo Begin\n\tPort = \"" << ptsname(tablet)
                                     << "\"\n\tBaudRate = 9600\n\tStopBits = 1\n"
                                        "\tDataBits = 8\nDigConfigInfo End\n";
    dig_session_open();
    ASSERT_EQ(dig_session_read_type(dir.file("t.dtp").c_str()), 0);
    ASSERT_EQ(dig_session_read_config(dir.file("t.dcf").c_str()), 0);
    // The tablet Y items, again under names that do not tell their use.
    const char *const tab_y[3] = {"tl_y_text", "br_y_text", "g_button"};
    // A row is tablet X, tablet Y, map X and map Y, in the order of the names array below.
    const char *const typed[3][4] = {{"0", "0", "500000", "4000000"},
                                     {"10", "0", "500010", "4000000"},
                                     {"0", "10", "500000", "4000010"}};
    for (int i = 0; i < 3; ++i) {
        const char *const names[4] = {kTabX[i], tab_y[i], kMapX[i], kMapY[i]};
        for (int c = 0; c < 4; ++c)
            vtextitemSetText(dynamic_cast<vtextitem *>(item(names[c])), typed[i][c]);
    }
    // Command 0 is Go. It has to take the points from the items, as no file supplied them.
    dig_session_command(0);
    EXPECT_TRUE(dig_state().port_open);
    EXPECT_TRUE(dig_state().transform_valid);
    // The list is searched in full, since a later notice could hide this one at the end.
    for (const std::string &n : notices.texts())
        EXPECT_EQ(n.find("Not enough digitizer control points."), std::string::npos) << n;
    dig_session_command(1);
    // The tablet's end stays open until the dialog has been closed.
    close(tablet);
}

// A type or configuration file named in its field is read and stays named there.
TEST_F(DigSession, FilesNamedInTheirFieldsStayShown) {
    write_type_file(dir.file("n.dtp"));
    std::ofstream(dir.file("n.dcf")) << "DigConfigInfo Begin\n\tPort = \"/dev/null\"\n"
                                        "\tBaudRate = 9600\nDigConfigInfo End\n";
    dig_session_open();
    for (const char *field : {"type_file_text", "config_file_text"}) {
        // The first letter of the field picks the suffix: "type_file_text" takes n.dtp and
        // "config_file_text" takes n.dcf.
        const std::string name = dir.file(std::string("n.") + (field[0] == 't' ? "dtp" : "dcf"));
        auto *edit = dynamic_cast<QLineEdit *>(rovuzu_widget_of(item(field)));
        ASSERT_NE(edit, nullptr);
        edit->window()->activateWindow();
        QApplication::setActiveWindow(edit->window());
        // The field can take the focus only once its window is active.
        ASSERT_TRUE(glue_test::wait_for(
            [&] { return QApplication::activeWindow() == edit->window(); }, 5000));
        edit->setFocus();
        glue_test::pump(20);
        // Typing adds to what a field holds, so it is emptied first.
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(name));
        // Leaving the field is what ends the entry and has the file read.
        QTest::keyClick(edit, Qt::Key_Tab);
        glue_test::pump(20);
        EXPECT_EQ(text(field), name);
    }
    // Checked after both entries, so reading the second file must not have disturbed the first.
    EXPECT_EQ(dig_state().type_path, dir.file("n.dtp"));
    EXPECT_EQ(dig_state().config_path, dir.file("n.dcf"));
}

TEST_F(DigSession, GoWithABadTypeFileKeepsTheDialog) {
    std::ofstream(dir.file("bad.dtp")) << "DigTypeInfo Begin\n\tDigStringLength = 16\n"
                                          "\tLastCharacter = \"CR\"\n\tXPosition = \"0,40\"\n"
                                          "\tYPosition = \"7,12\"\n\tFlagPosition = \"14,14\"\n"
                                          "DigTypeInfo End\n";
    std::ofstream(dir.file("c.dcf")) << "DigConfigInfo Begin\n\tPort = \"/dev/null\"\n"
                                        "\tBaudRate = 9600\nDigConfigInfo End\n";
    dig_session_open();
    // The X position "0,40" runs past a record of 16 characters, yet the file reads without an
    // error. Go is where the position is refused.
    ASSERT_EQ(dig_session_read_type(dir.file("bad.dtp").c_str()), 0);
    ASSERT_EQ(dig_session_read_config(dir.file("c.dcf").c_str()), 0);
    dig_session_command(0);
    // The dialog stays open with the port closed, so the user can name another file and press Go
    // again.
    EXPECT_TRUE(vwindowIsOpen(dig_session_dialog()));
    EXPECT_FALSE(dig_state().port_open);
    EXPECT_NE(notices.texts().back().find("X position"), std::string::npos)
        << notices.texts().back();
}

TEST_F(DigSession, SavingOverAFileOnlyAsAnswered) {
    dig_session_open();
    // Command 2 saves. With no session file named there is nowhere to write, and the user is told
    // so.
    dig_session_command(2);
    EXPECT_NE(notices.texts().back().find("No digitizer session file specified"),
              std::string::npos);

    const std::string path = dir.file("kept.dig");
    write_session(path, 3);
    ASSERT_EQ(dig_session_load(path.c_str()), 0);
    const std::string before = contents(path);
    // The file has 0 here, so a 7 found in it later can only come from a save.
    vtextitemSetText(dynamic_cast<vtextitem *>(item(kTabX[0])), "7");
    const std::string question = "File " + path + " exists. \nDo you wish to overwrite this file ?";
    dig_session_command(2);
    // The save waits for an answer without blocking the call, so the question has to be looked
    // for.
    ASSERT_TRUE(glue_test::wait_for([&] { return glue_test::notice_showing(question); }));
    glue_test::press(question, "No");
    glue_test::pump(20);
    EXPECT_EQ(contents(path), before);

    // No only called off that save; the changed item is still there and saving asks again.
    dig_session_command(2);
    ASSERT_TRUE(glue_test::wait_for([&] { return glue_test::notice_showing(question); }));
    glue_test::press(question, "Yes");
    glue_test::pump(20);
    // Read back from disk, so the checks are on what was written and not on the dialog's own
    // record.
    DigSessionInfo *s = nullptr;
    ASSERT_EQ(eg_digsessioninfo(&s, path.c_str()), 0);
    EXPECT_STREQ(s->Name, "kept.dig");
    ASSERT_NE(s->warp_control, nullptr);
    // The edited item reaches the file, and the second point's easting below shows that the rest
    // was kept.
    EXPECT_EQ(s->warp_control->ControlPoints[0].CellX, 7);
    EXPECT_EQ(s->warp_control->ControlPoints[1].ToX, 500010);
    ef_digsessioninfo(s);
    // Saving also records the full path as the last session, the preference that dig_session_cb
    // reads. The returned string is the caller's to release.
    char *pref = g_load_string_pref("digitizer_session_filename", "");
    EXPECT_STREQ(pref, path.c_str());
    safe_free(pref);
}

} // namespace
