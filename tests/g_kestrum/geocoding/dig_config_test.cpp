// The digitizer configuration dialog: new files get the defaults, files show their settings as
// the menu and texts allow, and changes are saved only as the user answers.
#include "dig_config.h"

#include "glue_fixture.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/digitizer.h"
#include "ksmguig/resources.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

namespace {

// A test starts with the dialog open on no file. dig_config_dialog() is null once the dialog has
// closed, so it tells both whether SetUp succeeded and whether a quit went through.
class DigConfig : public testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        // The static registers the resource once per process and keeps the outcome, so later tests
        // check the same result without registering again.
        static bool registered = g_register_vr_resource("g_kestrum", nullptr) == 0;
        ASSERT_TRUE(registered);
        dig_config_cb(nullptr);
        ASSERT_NE(dig_config_dialog(), nullptr);
    }
    void TearDown() override {
        // A test that quit the dialog itself leaves null here, and there is nothing to close.
        if (dig_config_dialog())
            vwindowClose(dig_config_dialog());
        glue_test::pump(20);
    }
    vdialogItem *item(const char *name) {
        return g_item_recurse_plus(dig_config_dialog(), name, __FILE__, __LINE__);
    }
    // The name must be that of a text item, since the cast gives null for another class. A null
    // text becomes "", because a std::string cannot be built from null.
    std::string text(const char *name) {
        const char *t = vtextitemGetText(dynamic_cast<vtextitem *>(item(name)));
        return t ? t : "";
    }
    std::string menu() {
        const char *t =
            voptionmenuGetSelectionTitle(dynamic_cast<voptionmenu *>(item("baud_rate")));
        return t ? t : "";
    }
    bool on(const char *name) { return vtoggleGetValue(dynamic_cast<vtoggle *>(item(name))) != 0; }
    // Stop bits 2 and data bits 8 are fixed and differ from the defaults 1 and 7, so a dialog
    // showing them must have read the file. A null port leaves the record without one. A failed
    // ASSERT returns from this helper only, and the calling test runs on.
    void write(const std::string &path, const char *port, int baud, int parity) {
        DigConfigInfo *c = nullptr;
        ea_digconfiginfo(&c);
        c->Port = port ? strsave(port) : nullptr;
        c->BaudRate = baud;
        c->Parity = parity;
        c->StopBits = 2;
        c->DataBits = 8;
        ASSERT_EQ(ep_digconfiginfo(c, path.c_str()), 0);
        ef_digconfiginfo(c);
    }
    // The caller owns the record and hands it to ef_digconfiginfo. ASSERT cannot be used in a
    // function that returns a value, so callers check for null themselves.
    DigConfigInfo *read(const std::string &path) {
        DigConfigInfo *c = nullptr;
        EXPECT_EQ(eg_digconfiginfo(&c, path.c_str()), 0);
        return c;
    }
    kestrum_test::TempDir dir;
    glue_test::NoticeLog notices;
};

TEST_F(DigConfig, ANewFileGetsTheDefaultsAndIsWrittenOnQuit) {
    // With no file named the rate reads 300, so the 9600 below can only come from choosing the
    // file.
    EXPECT_EQ(text("baud_rate_text"), "300");
    const std::string path = dir.file("x.dcf");
    // The file does not exist yet, and choosing its name still returns 0.
    ASSERT_EQ(dig_config_choose(path.c_str()), 0);
    EXPECT_EQ(text("port_text"), "COM1");
    EXPECT_EQ(text("baud_rate_text"), "9600");
    EXPECT_EQ(menu(), "9600");
    EXPECT_TRUE(on("no_parity"));
    EXPECT_TRUE(on("one_stop_bit"));
    EXPECT_TRUE(on("seven_data_bits"));
    // Command 0 quits. For a new file it writes and closes at once, with no question to answer.
    dig_config_command(0);
    EXPECT_EQ(dig_config_dialog(), nullptr);
    DigConfigInfo *c = read(path);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Port, "COM1");
    // Name holds the last part of the path, not the whole path.
    EXPECT_STREQ(c->Name, "x.dcf");
    EXPECT_EQ(c->BaudRate, 9600);
    EXPECT_EQ(c->Parity, 0);
    EXPECT_EQ(c->StopBits, 1);
    EXPECT_EQ(c->DataBits, 7);
    ef_digconfiginfo(c);
}

// Settings set before a new file is named are the new file's; the others take the defaults.
TEST_F(DigConfig, ANewFileKeepsTheSettingsSetBeforeItWasNamed) {
    // Keys and clicks go to the Qt widgets behind the items, so the dialog learns of the settings
    // as it would from a user.
    auto *port = dynamic_cast<QLineEdit *>(rovuzu_widget_of(item("port_text")));
    ASSERT_NE(port, nullptr);
    port->clear();
    QTest::keyClicks(port, "/dev/ttyUSB0");
    QMetaObject::invokeMethod(rovuzu_widget_of(item("eight_data_bits")), "click");
    QMetaObject::invokeMethod(rovuzu_widget_of(item("two_stop_bits")), "click");
    glue_test::pump(20);
    const std::string path = dir.file("typed.dcf");
    ASSERT_EQ(dig_config_choose(path.c_str()), 0);
    EXPECT_EQ(text("port_text"), "/dev/ttyUSB0");
    EXPECT_TRUE(on("eight_data_bits"));
    EXPECT_TRUE(on("two_stop_bits"));
    // Rate and parity were not touched, so they take the defaults while the three settings made
    // above stay.
    EXPECT_EQ(text("baud_rate_text"), "9600");
    EXPECT_TRUE(on("no_parity"));
    dig_config_command(0);
    DigConfigInfo *c = read(path);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Port, "/dev/ttyUSB0");
    EXPECT_EQ(c->DataBits, 8);
    EXPECT_EQ(c->StopBits, 2);
    EXPECT_EQ(c->BaudRate, 9600);
    ef_digconfiginfo(c);
}

// A file named in the dialog's field is read and stays named there.
TEST_F(DigConfig, AFileNamedInTheFieldStaysShown) {
    const std::string path = dir.file("named.dcf");
    // COM4 is not the default port, so seeing it below shows that the file was read.
    write(path, "COM4", 4800, 0);
    auto *edit = dynamic_cast<QLineEdit *>(rovuzu_widget_of(item("config_file_text")));
    ASSERT_NE(edit, nullptr);
    // The dialog stays open between tests; the field's window is made the active one again.
    edit->window()->show();
    edit->window()->activateWindow();
    QApplication::setActiveWindow(edit->window());
    // The window system activates a window in its own time, and setFocus takes effect only in the
    // active window, hence the wait of up to five seconds.
    ASSERT_TRUE(
        glue_test::wait_for([&] { return QApplication::activeWindow() == edit->window(); }, 5000));
    edit->setFocus();
    glue_test::pump(20);
    QTest::keyClicks(edit, QString::fromStdString(path));
    // Tab takes the focus out of the field, which ends the entry.
    QTest::keyClick(edit, Qt::Key_Tab);
    glue_test::pump(20);
    EXPECT_EQ(text("config_file_text"), path);
    EXPECT_EQ(text("port_text"), "COM4");
}

TEST_F(DigConfig, FilesShowTheirSettings) {
    // A rate outside the menu shows as "NON STD" there while the text gives the number: 110 reads
    // "110" and "NON STD", 19200 reads the same in both. A rate of 0 and a missing port both read
    // "NONE".
    struct Case {
        const char *port;
        int baud, parity;
        const char *baud_text, *menu, *port_text, *parity_item;
    } cases[] = {{"COM2", 110, 1, "110", "NON STD", "COM2", "odd_parity"},
                 {"ttyUSB0", 0, 2, "NONE", "NON STD", "ttyUSB0", "even_parity"},
                 {nullptr, 19200, 0, "19200", "19200", "NONE", "no_parity"}};
    int n = 0;
    for (const Case &c : cases) {
        // The names run f0, f1, f2, and f2 is used again after the loop. One dialog takes the
        // three files in turn, so each must also replace the parity shown for the one before.
        const std::string path = dir.file("f" + std::to_string(n++) + ".dcf");
        write(path, c.port, c.baud, c.parity);
        ASSERT_EQ(dig_config_choose(path.c_str()), 0);
        SCOPED_TRACE(c.baud_text);
        EXPECT_EQ(text("baud_rate_text"), c.baud_text);
        EXPECT_EQ(menu(), c.menu);
        EXPECT_EQ(text("port_text"), c.port_text);
        EXPECT_TRUE(on(c.parity_item));
        EXPECT_TRUE(on("two_stop_bits"));
        EXPECT_TRUE(on("eight_data_bits"));
    }
    // The file without a port holds "NONE" once saved.
    const std::string last = dir.file("f2.dcf");
    // Command 1 saves. It returns before the question is answered, so the test waits for the
    // notice and then presses a button.
    dig_config_command(1);
    const std::string question = "File " + last + " exists. \nDo you wish to overwrite this file ?";
    ASSERT_TRUE(glue_test::wait_for([&] { return glue_test::notice_showing(question); }));
    glue_test::press(question, "Yes");
    glue_test::pump(20);
    DigConfigInfo *c = read(last);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Port, "NONE");
    ef_digconfiginfo(c);
}

TEST_F(DigConfig, ChangesAreSavedOnlyAsAnswered) {
    const std::string path = dir.file("y.dcf");
    write(path, "COM3", 4800, 0);
    // The whole text is kept, so that any write after No or Cancel would show as a difference.
    const std::string before = kestrum_test::read_file(path);
    ASSERT_EQ(dig_config_choose(path.c_str()), 0);
    // Saving over the file asks first; No writes nothing.
    QMetaObject::invokeMethod(rovuzu_widget_of(item("even_parity")), "click");
    glue_test::pump(20);
    // The click must have changed the parity from the file's 0, or the quit below would have
    // nothing to ask about.
    ASSERT_FALSE(on("no_parity"));
    dig_config_command(1);
    const std::string question = "File " + path + " exists. \nDo you wish to overwrite this file ?";
    ASSERT_TRUE(glue_test::wait_for([&] { return glue_test::notice_showing(question); }));
    glue_test::press(question, "No");
    glue_test::pump(20);
    EXPECT_EQ(kestrum_test::read_file(path), before);
    // A changed parity asks on quit; Cancel keeps the dialog.
    dig_config_command(0);
    const std::string ask = "Save changes before exiting? ";
    // Answering No left the change unsaved, so quitting still asks.
    ASSERT_TRUE(glue_test::wait_for([&] { return glue_test::notice_showing(ask); }));
    glue_test::press(ask, "Cancel");
    glue_test::pump(20);
    EXPECT_NE(dig_config_dialog(), nullptr);
    EXPECT_EQ(kestrum_test::read_file(path), before);
    // Cancel dropped neither the dialog nor the change, so a second quit asks the same question.
    dig_config_command(0);
    ASSERT_TRUE(glue_test::wait_for([&] { return glue_test::notice_showing(ask); }));
    glue_test::press(ask, "Save");
    // Save writes over the file without the overwrite question and then closes the dialog.
    glue_test::pump(20);
    EXPECT_EQ(dig_config_dialog(), nullptr);
    DigConfigInfo *c = read(path);
    ASSERT_NE(c, nullptr);
    // Even parity is stored as 2, and the rate that was not touched keeps the file's 4800.
    EXPECT_EQ(c->Parity, 2);
    EXPECT_EQ(c->BaudRate, 4800);
    ef_digconfiginfo(c);
}

} // namespace
