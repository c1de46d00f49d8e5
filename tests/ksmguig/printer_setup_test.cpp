// The printer set-up against a CUPS server of the test's own with file queues: the default
// destination and its description, the set-up kept in the preferences and restored, the device
// file (judged by python3) and its links, the page set-up dialog with the kept copy, and the
// core library's print dialog.
#include "cups_server.h"
#include "glue_fixture.h"
#include "kestrum/hardcopy/printer_device_file.h"
#include "kestrum/hardcopy/printer_device_mode.h"
#include "kestrum/util/printing.h"
#include "ksmguig/printer_setup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string run(const std::string &command) {
    int rc = 0;
    std::string out = kestrum_test::command_output(command, rc);
    EXPECT_EQ(rc, 0) << command;
    return out;
}

class PrinterSetup : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        const std::string why = server_.start();
        if (!why.empty())
            KESTRUM_REQUIRE_INSTALLED("no CUPS server could be started: " + why);
        add_queue("kstest", "Kestrum test queue");
        run(kestrum_test::sbin("lpadmin") + " -d kstest");
    }
    static void add_queue(const char *name, const char *description) {
        run(kestrum_test::sbin("lpadmin") + " -p " + name + " -E -v file:///dev/null -D '" +
            description + "' 2>/dev/null");
    }
    static std::string lpstat_default() {
        const std::string out = run("lpstat -d");
        const std::size_t colon = out.rfind(": ");
        return colon == std::string::npos ? out : out.substr(colon + 2, out.find('\n') - colon - 2);
    }
    static std::string prndev() {
        std::string path;
        EXPECT_TRUE(kestrum::printer_device_file_path(path));
        return path;
    }

    kestrum_test::CupsServer server_;
    glue_test::PrivateStore store_;
    kestrum_test::TempDir tmp_;
    kestrum_test::EnvGuard runtime_{"XDG_RUNTIME_DIR", nullptr};
    kestrum_test::EnvGuard ksmtmp_{"KSMTMP", tmp_.path().c_str()};
};

TEST_F(PrinterSetup, TheDefaultDestinationWithItsDescription) {
    // The first getter takes the default destination without a dialog.
    EXPECT_EQ(g_win32_printer_name(), lpstat_default());
    EXPECT_STREQ(g_win32_printer_name(), "kstest");
    EXPECT_STREQ(g_win32_printer_desc(), "Kestrum test queue");
    ASSERT_NE(g_win32_printer_dc(), nullptr);
    EXPECT_STREQ(ksm_printer_dc_name(g_win32_printer_dc()), "kstest");
    // A queue without printer-info is described by its name.
    run(kestrum_test::sbin("lpadmin") + " -p plain -E -v file:///dev/null 2>/dev/null");
    run(kestrum_test::sbin("lpadmin") + " -d plain");
    EXPECT_EQ(g_win32_printer_setup(0, nullptr), 1);
    EXPECT_STREQ(g_win32_printer_name(), "plain");
    EXPECT_STREQ(g_win32_printer_desc(), "plain");
    EXPECT_EQ(g_win32_printer_setup(7, nullptr), 0);
    EXPECT_EQ(g_win32_printer_setup(-1, nullptr), 0);
}

TEST_F(PrinterSetup, PreferencesKeepTheSetUpBetweenSessions) {
    run(kestrum_test::sbin("lpadmin") + " -p kstest -o media-default=na_letter_8.5x11in" +
        " -o orientation-requested-default=4 -o sides-default=two-sided-long-edge");
    ASSERT_EQ(g_win32_printer_setup(0, nullptr), 1);
    EXPECT_EQ(g_win32_printer_setup(5, nullptr), 0); // even though it was written
    EXPECT_EQ(g_load_int_pref("DEVMODE Public Size", 0), kestrum::kDeviceModePublicSize);
    EXPECT_GT(g_load_int_pref("DEVMODE Private Size", 0), 0);
    EXPECT_EQ(kestrum_test::take(g_load_string_pref("DEVMODE Printer Name", "")), "kstest");
    // Another default later on; the stored set-up brings kstest back, with its options.
    add_queue("other", "Another queue");
    run(kestrum_test::sbin("lpadmin") + " -d other");
    ASSERT_EQ(g_win32_printer_setup(0, nullptr), 1);
    ASSERT_STREQ(g_win32_printer_name(), "other");
    EXPECT_EQ(g_win32_printer_setup(6, nullptr), 1);
    EXPECT_STREQ(g_win32_printer_name(), "kstest");
    EXPECT_STREQ(g_win32_printer_desc(), "Kestrum test queue");
    ASSERT_EQ(save_printer_setup_to_file(nullptr, 0, nullptr), 1);
    kestrum::PrinterDeviceFile f;
    ASSERT_TRUE(kestrum::read_printer_device_file(f));
    kestrum::PrinterDeviceMode mode;
    ASSERT_TRUE(kestrum::parse_device_mode(f.device_mode, mode));
    EXPECT_EQ(mode.media, "na_letter_8.5x11in");
    EXPECT_EQ(mode.orientation, kestrum::kOrientationLandscape);
    bool sides = false;
    for (const auto &[k, v] : mode.options)
        sides = sides || (k == "sides" && v == "two-sided-long-edge");
    EXPECT_TRUE(sides);

    // Without a private part nothing is restored: the default destination is taken instead.
    g_save_int_pref("DEVMODE Private Size", 0);
    EXPECT_EQ(g_win32_printer_setup(6, nullptr), 1);
    EXPECT_STREQ(g_win32_printer_name(), "other");
    // A stored destination that has gone: no print target, result 0.
    g_save_int_pref("DEVMODE Private Size", 1);
    g_win32_printer_setup(0, nullptr);
    g_win32_printer_setup(5, nullptr);
    run(kestrum_test::sbin("lpadmin") + " -x other");
    run(kestrum_test::sbin("lpadmin") + " -d kstest");
    EXPECT_EQ(g_win32_printer_setup(6, nullptr), 0);
}

TEST_F(PrinterSetup, TheDeviceFileIsPrivateAndNeverFollowsALink) {
    ASSERT_EQ(g_win32_printer_setup(1, nullptr), 1);
    const std::string path = prndev();
    struct stat st {
    }, dir{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    // The layout, read by python3: N little-endian, N bytes of device mode, the name.
    EXPECT_EQ(run("python3 -c \"import struct,sys; b=open(sys.argv[1],'rb').read(); "
                  "n=struct.unpack('<I',b[:4])[0]; p=struct.unpack('<HH',b[8:12]); "
                  "print(n == p[0] + p[1], b[4:8].decode(), b[4+n:].decode())\" " +
                  kestrum_test::shell_quote(path)),
              "True KSDM kstest\n");

    // Type 4 takes the file's destination; the current device mode stays.
    add_queue("other", "Another queue");
    const std::string before = kestrum_test::read_file(path);
    kestrum::PrinterDeviceFile f;
    ASSERT_TRUE(kestrum::parse_printer_device_file(before, f));
    ASSERT_EQ(save_printer_setup_to_file(f.device_mode.data(),
                                         static_cast<uint32_t>(f.device_mode.size()), "other"),
              1);
    EXPECT_EQ(g_win32_printer_setup(4, nullptr), 1);
    EXPECT_STREQ(g_win32_printer_name(), "other");
    EXPECT_STREQ(g_win32_printer_desc(), "Another queue");
    // A file that does not read: the default destination.
    kestrum_test::write_file(path, std::string("\xff\xff\xff\xff", 4));
    EXPECT_EQ(g_win32_printer_setup(4, nullptr), 1);
    EXPECT_STREQ(g_win32_printer_name(), "kstest");

    // A link planted at the path is replaced, never written through.
    const std::string victim = tmp_.file("victim");
    kestrum_test::write_file(victim, "keep me");
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    ASSERT_EQ(g_win32_printer_setup(1, nullptr), 1);
    EXPECT_EQ(kestrum_test::read_file(victim), "keep me");
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// Answers the next modal dialog (the page set-up) once it shows.
void answer_dialog(bool accept) {
    QTimer::singleShot(100, [accept] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d)
            return answer_dialog(accept);
        if (accept)
            d->accept();
        else
            d->reject();
    });
}

// With no destination left the page set-up has nothing to show: 0, as without a default
// printer, and no dialog (one shown would be cancelled, giving 1).
TEST_F(PrinterSetup, NoDestinationIsNoPageSetUp) {
    ASSERT_EQ(g_win32_printer_setup(0, nullptr), 1);
    run(kestrum_test::sbin("lpadmin") + " -x kstest");
    bool shown = false;
    QTimer::singleShot(500, [&shown] {
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown = true;
            d->reject();
        }
    });
    EXPECT_EQ(g_win32_printer_setup(2, nullptr), 0);
    EXPECT_FALSE(shown);
    EXPECT_EQ(g_win32_printer_setup(0, nullptr), 0);
    QTest::qWait(600);
}

TEST_F(PrinterSetup, PageSetUpAndTheKeptCopy) {
    run(kestrum_test::sbin("lpadmin") + " -p kstest -o orientation-requested-default=4");
    ASSERT_EQ(g_win32_printer_setup(0, nullptr), 1);
    // Cancel: 1, the set-up as it was.
    answer_dialog(false);
    EXPECT_EQ(g_win32_printer_setup(2, nullptr), 1);
    EXPECT_STREQ(g_win32_printer_name(), "kstest");
    // OK: orientation and paper kept in the device mode, which reaches the device file.
    answer_dialog(true);
    EXPECT_EQ(g_win32_printer_setup(2, nullptr), 1);
    kestrum::PrinterDeviceFile f;
    ASSERT_TRUE(kestrum::read_printer_device_file(f));
    kestrum::PrinterDeviceMode mode;
    ASSERT_TRUE(kestrum::parse_device_mode(f.device_mode, mode));
    EXPECT_EQ(mode.orientation, kestrum::kOrientationLandscape);
    EXPECT_EQ(mode.fields, 3u);
    EXPECT_EQ(f.name, "kstest");
    // Type 3 goes back to the copy kept before the last dialog.
    add_queue("other", "Another queue");
    run(kestrum_test::sbin("lpadmin") + " -d other");
    ASSERT_EQ(g_win32_printer_setup(0, nullptr), 1);
    answer_dialog(false);
    EXPECT_EQ(g_win32_printer_setup(2, nullptr), 1);
    run(kestrum_test::sbin("lpadmin") + " -d kstest");
    ASSERT_EQ(g_win32_printer_setup(0, nullptr), 1);
    ASSERT_STREQ(g_win32_printer_name(), "kstest");
    ASSERT_EQ(g_win32_printer_setup(3, nullptr), 1);
    EXPECT_STREQ(g_win32_printer_name(), "other");

    // The core library's print dialog is the page set-up: OK names the destination.
    answer_dialog(true);
    KsmPrintDC *dc = nullptr;
    char *name = nullptr;
    vdialog *owner = vdialogCreate();
    ASSERT_EQ(pm_get_dc_and_name(owner, &dc, &name), 1);
    EXPECT_EQ(kestrum_test::take(name), "other");
    ef_printer_dc(dc);
    answer_dialog(false);
    EXPECT_EQ(pm_get_dc_and_name(owner, &dc, &name), 0);
    vdialogDestroy(owner);
}

} // namespace
