// The digitizer's serial line as the program runs it: a pseudo-terminal from python3 is the
// tablet, the GUI glue library's poll reads it, records are announced at their map positions,
// and a stream without terminators closes the line with its explanation.
#include "dig_serial.h"

#include "glue_fixture.h"
#include "notify.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"
#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The parts of an event that the tests compare, copied while the listener runs.
struct Seen {
    int flag, kind, modifiers;
    double x, y;
};
std::vector<Seen> seen;
void listen(int flag, void *data) {
    auto *ev = static_cast<CanvasPointerEvent *>(data);
    seen.push_back({flag, ev->kind, ev->modifiers, ev->world.x, ev->world.y});
}

// Searches the child objects of the visible top-level windows for a text beginning with start.
// Text editors offer plainText and labels offer text; an object without the property gives an
// empty string and simply does not match. An empty start would match the first child found.
bool message_showing(const std::string &start) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // A closed window may still exist as a hidden widget, and its old message must not count.
        if (!w->isVisible())
            continue;
        for (QObject *c : w->findChildren<QObject *>()) {
            std::string t = c->property("plainText").toString().toStdString();
            if (t.empty())
                t = c->property("text").toString().toStdString();
            // rfind from position 0 can match only at the very beginning, which makes this a
            // prefix test.
            if (t.rfind(start, 0) == 0)
                return true;
        }
    }
    return false;
}

// SetUp starts the tablet, learns the name of its line, fills the digitizer state and registers
// the listener. Two tests call TearDown and SetUp themselves between cases, so the pair must be
// able to run repeatedly on one fixture.
class DigLine : public testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        const std::string script = dir.file("tablet.py"), name = dir.file("slave");
        // The script obeys lines on its input: w writes the bytes given in hex, s sleeps, q ends
        // it. It writes the line's name to a temporary file and renames that, so the loop below
        // cannot read half a name. It also holds both ends of the terminal, so the line survives
        // the program closing its own end.
        std::ofstream(script) << "import os, pty, sys, time\n"
                                 "m, s = pty.openpty()\n"
                                 "open(sys.argv[1] + '.tmp', 'w').write(os.ttyname(s))\n"
                                 "os.rename(sys.argv[1] + '.tmp', sys.argv[1])\n"
                                 "for line in sys.stdin:\n"
                                 "    w = line.split()\n"
                                 "    if w[0] == 'q': break\n"
                                 "    if w[0] == 's': time.sleep(float(w[1])); continue\n"
                                 "    os.write(m, bytes.fromhex(w[1]))\n";
        // The command passes through a shell, so both paths are quoted. Mode "w" makes py the
        // script's input.
        py = popen(
            ("python3 " + kestrum_test::shell_quote(script) + " " + kestrum_test::shell_quote(name))
                .c_str(),
            "w");
        ASSERT_NE(py, nullptr);
        // Up to 500 tries 10 ms apart give Python about five seconds to start.
        for (int i = 0; i < 500 && slave.empty(); ++i) {
            std::ifstream in(name);
            std::getline(in, slave);
            if (slave.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(slave.empty());

        // A fresh line, whatever ran before: without a session dialog a close leaves the read
        // state as it was (eight undecodable records, say), and no control point is being
        // digitized.
        DigitizerState &s = dig_state();
        tablet_reader_reset(s.reader);
        s.pen_down = false;
        s.transform_valid = false;
        s.selected_point = -1;
        ea_digtypeinfo(&s.type);
        // A record is 16 characters with its terminator. In "000005,000005,1" and CR, X is
        // characters 0 to 5, Y is 7 to 12, the flag is 14 and the CR is 15.
        s.type->DigStringLength = 16;
        s.type->LastCharacter = strsave("CR");
        s.type->XPosition = strsave("0,5");
        s.type->YPosition = strsave("7,12");
        s.type->FlagPosition = strsave("14,14");
        // The type is filled in memory above, and the test writes no file of this name.
        s.type_path = "/data/generic16.dtp";
        ea_digconfiginfo(&s.config);
        s.config->Port = strsave(slave.c_str());
        s.config->BaudRate = 9600;
        s.config->DataBits = 8;
        s.config->StopBits = 1;
        ea_digsessioninfo(&s.session);
        ea_warp_control(&s.session->warp_control);
        WarpControl *w = s.session->warp_control;
        safe_free(w->CoordinateSpace.datum);
        safe_free(w->CoordinateSpace.projection);
        w->CoordinateSpace.datum = strsave("NAD27");
        w->CoordinateSpace.projection = strsave("NUTM11");
        w->CoordinateSpace.coordinate_type = CoordSys_EN;
        w->ControlPoints = static_cast<ControlPoint *>(malloc_or_die(sizeof(ControlPoint) * 3));
        w->NrControlPoints = 3;
        // The map is the tablet shifted by 500000 and 4000000, so a reading of (5, 5) lands at
        // (500005, 4000005).
        const double tx[3] = {0, 10, 0}, ty[3] = {0, 0, 10};
        const double e[3] = {500000, 500010, 500000}, n[3] = {4000000, 4000000, 4000010};
        for (int i = 0; i < 3; ++i)
            w->ControlPoints[i] = {tx[i], ty[i], e[i], n[i], 0, nullptr, 1, 0};
        // The list is global and is emptied before the listener can add to it.
        seen.clear();
        notify_register(CHANGE_POINTER | CHANGE_DIGITIZER, listen);
    }
    void TearDown() override {
        notify_register(0, listen);
        // The line is closed before the type, configuration and session it works with are
        // released.
        dig_close_serial_port();
        DigitizerState &s = dig_state();
        ef_digtypeinfo(s.type);
        ef_digconfiginfo(s.config);
        ef_digsessioninfo(s.session);
        // The state outlives the test and must not keep pointers to released records.
        s.type = nullptr;
        s.config = nullptr;
        s.session = nullptr;
        s.transform_valid = false;
        if (py) {
            // pclose waits for the script to end. The script reaches q after the commands queued
            // before it, including their pauses.
            fputs("q\n", py);
            pclose(py);
            py = nullptr;
        }
        // A test that sets up again gets a new tablet under a new name.
        std::remove(dir.file("slave").c_str());
        // The wait in SetUp runs only while the name is empty, so an old name would end it at
        // once.
        slave.clear();
    }
    // The bytes travel as hex because the script reads lines and splits them at blanks: "1\r" is
    // sent as 310d. unsigned char keeps high bytes to two digits, which is all h has room for.
    // bytes must not be empty, or the script finds no second word and stops.
    void send(const std::string &bytes) {
        std::string hex;
        char h[3];
        for (unsigned char c : bytes) {
            snprintf(h, sizeof h, "%02x", c);
            hex += h;
        }
        fprintf(py, "w %s\n", hex.c_str());
        // A pipe is buffered, so without the flush the tablet would see the command late.
        fflush(py);
    }
    // The tablet sleeps, not the test: the call returns at once and delays only what is sent after
    // it.
    void pause(double seconds) {
        fprintf(py, "s %g\n", seconds);
        fflush(py);
    }
    // Tests send their records after this has computed the transform, so none arrives before it
    // can be placed on the map. A failed ASSERT leaves only this helper.
    void open_line() {
        ASSERT_EQ(dig_prepare_serial_port(), 1);
        dig_start_watch();
        ASSERT_EQ(dig_compute_transform(), 1);
    }
    kestrum_test::TempDir dir;
    FILE *py = nullptr;
    std::string slave;
    glue_test::NoticeLog notices;
};

TEST_F(DigLine, ARecordInTwoPiecesIsAnnouncedOnce) {
    open_line();
    // Eleven characters now and five after the pause make one record of 16. The pause lets the
    // first piece be read alone, so the reader must keep it until the rest comes.
    send("000005,0000");
    pause(0.3);
    send("05,1\r");
    ASSERT_TRUE(glue_test::wait_for([] { return seen.size() >= 2; }));
    // The extra time lets a record that was announced twice show itself before the count is
    // checked.
    glue_test::pump(300);
    ASSERT_EQ(seen.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i].kind, i);
        EXPECT_EQ(seen[i].flag, CHANGE_POINTER);
        EXPECT_EQ(seen[i].modifiers, 1);
        EXPECT_NEAR(seen[i].x, 500005, 1e-6);
        EXPECT_NEAR(seen[i].y, 4000005, 1e-6);
    }
}

TEST_F(DigLine, RecordsWithoutTerminatorsCloseTheLine) {
    open_line();
    // Each piece has the right length and readable numbers, but an X where the CR belongs. The
    // loop queues the twelve at once and the tablet spreads them over 1.8 seconds.
    for (int i = 0; i < 12; ++i) {
        send("000005,000005,1X");
        pause(0.15);
    }
    ASSERT_TRUE(glue_test::wait_for([] { return dig_state().fd == -1; }, 8000));
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(dig_state().port_open);
    EXPECT_TRUE(glue_test::wait_for(
        [] { return message_showing("Closing the digitizer connection -\nincorrect"); }));
}

// A close that reports an error has still released the descriptor (Linux does so whatever
// close returns): the line is closed, and no later close, nor a reopen, closes the file that
// has been given the same number since.
TEST_F(DigLine, AFailedCloseNeverClosesTheNumberAgain) {
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "reopen" : "close");
        open_line();
        const int number = dig_state().fd;
        ASSERT_GE(number, 0);
        serial_calls.close = [](int fd) {
            ::close(fd);
            errno = EIO;
            return -1;
        };
        // Emptied so that the first notice afterwards is the one about the close.
        notices.texts().clear();
        // The reopen returns 1 although the line ends up closed, as the checks of fd and port_open
        // below show.
        if (reopen)
            EXPECT_EQ(dig_reopen_serial_port(), 1);
        else
            dig_close_serial_port();
        // Restored before the next ASSERT can return, or later tests would run with the failing
        // close.
        serial_calls = serial_default_calls();
        ASSERT_FALSE(notices.texts().empty());
        EXPECT_NE(notices.texts().front().find("Could not close serial port."), std::string::npos)
            << notices.texts().front();
        EXPECT_EQ(dig_state().fd, -1);
        EXPECT_FALSE(dig_state().port_open);
        // Another file now holds the number; the watch no longer reads it.
        int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        // open gives the lowest free number, which may already be the one wanted. If not, dup3
        // moves the file there; it refuses two equal numbers, hence the condition.
        if (other != number) {
            const int moved = ::dup3(other, number, O_CLOEXEC);
            ::close(other);
            other = moved;
        }
        ASSERT_EQ(other, number);
        // Time for the poll to run, in case it still watched the old number.
        glue_test::pump(300);
        dig_close_serial_port();
        // fcntl fails with -1 on a number that is not open, so this shows whether the close above
        // took the other file.
        EXPECT_NE(fcntl(other, F_GETFD), -1) << "the other file was closed";
        ::close(other);
        // The next pass needs a new tablet and an open line again.
        TearDown();
        SetUp();
    }
}

// Each case spoils one setting of a setup that otherwise opens, so the warning can only come from
// that setting.
TEST_F(DigLine, ChecksBeforeOpening) {
    struct Case {
        void (*spoil)(DigitizerState &);
        const char *warning;
    } cases[] = {
        {[](DigitizerState &s) { s.config->BaudRate = 0; },
         "Please specify a baud_rate in the configuration file."},
        {[](DigitizerState &s) {
             safe_free(s.config->Port);
             s.config->Port = nullptr;
         },
         "Please specify a serial port in the configuration file."},
        {[](DigitizerState &s) {
             safe_free(s.type->XPosition);
             // Characters 0 to 40 reach past the 16 of a record, so the position is refused.
             s.type->XPosition = strsave("0,40");
         },
         "Please specify a valid X position or Y position string\t\t in the type file."},
        {[](DigitizerState &s) {
             safe_free(s.config->Port);
             s.config->Port = strsave("/nonexistent/tty");
         },
         "Could not open port\n"},
    };
    for (const Case &c : cases) {
        c.spoil(dig_state());
        notices.texts().clear();
        EXPECT_EQ(dig_prepare_serial_port(), 0) << c.warning;
        ASSERT_FALSE(notices.texts().empty()) << c.warning;
        // The warning is compared as a beginning, as a notice may go on with details after it.
        EXPECT_EQ(notices.texts().back().rfind(c.warning, 0), 0u) << notices.texts().back();
        EXPECT_EQ(dig_state().fd, -1);
        TearDown();
        SetUp();
    }
}

} // namespace
