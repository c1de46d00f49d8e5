// The serial-port layer: port names, the termios record built for each setting, and what it asks
// of the system, through its system-call table.
#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

// COMn, in either case, becomes ttyS with n - 1. COM0 and COMX do not fit that pattern and are
// taken as plain names under /dev, while a full path stays as it is.
TEST(SerialPort, PortNames) {
    struct Case {
        const char *name;
        const char *path;
    } cases[] = {{"COM1", "/dev/ttyS0"},       {"com4", "/dev/ttyS3"}, {"ttyUSB0", "/dev/ttyUSB0"},
                 {"/dev/pts/7", "/dev/pts/7"}, {"COMX", "/dev/COMX"},  {"COM0", "/dev/COM0"}};
    for (const Case &c : cases)
        EXPECT_EQ(serial_device_path(c.name), c.path) << c.name;
}

TEST(SerialPort, TermiosForEachSetting) {
    // Parity is 0 for none, 1 for odd and 2 for even: both 1 and 2 need PARENB, and odd adds
    // PARODD.
    struct Case {
        int baud, data, stop, parity;
        tcflag_t size;
        bool parenb, parodd, cstopb;
        speed_t speed;
    } cases[] = {
        {9600, 7, 1, 0, CS7, false, false, false, B9600},
        {19200, 8, 2, 1, CS8, true, true, true, B19200},
        {300, 8, 1, 2, CS8, true, false, false, B300},
        {110, 7, 2, 2, CS7, true, false, true, B110},
    };
    for (const Case &c : cases) {
        termios t{};
        // The record starts with flags that must go, so the checks below prove clearing and not
        // mere absence. CS8 is preset because CS7 merely or-ed onto it would still read as CS8;
        // the size bits have to be masked out first.
        t.c_cflag = CRTSCTS | CS8;
        t.c_iflag = IXON | IXOFF | ICRNL;
        t.c_lflag = ICANON | ECHO;
        serial_build_termios(&t, c.baud, c.data, c.stop, c.parity);
        SCOPED_TRACE(c.baud);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parenb);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parodd);
        // Input parity checking follows parity generation: on for odd and even, off for none.
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parenb);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(cfgetispeed(&t), c.speed);
        // With VMIN and VTIME both 0 a read returns at once with whatever has arrived, even
        // nothing.
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }
}

// While another program holds the line open, a port closed here must leave it without its
// exclusive mode: the kernel refuses every later open by a user other than root until then.
TEST(SerialPort, AClosedPortLeavesTheLineOpenToOthers) {
    // A pseudo-terminal stands in for the serial line, so no hardware is needed; O_NOCTTY keeps it
    // from becoming the controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string line = ptsname(master);
    // The holder must open the line before serial_open does, since exclusive mode would refuse it
    // afterwards. It also keeps the terminal in use, so closing the port's descriptor alone would
    // not reset the mode.
    const int holder = open(line.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    const auto exclusive = [holder] {
        int on = -1;
        // A failed query gives -1, which matches neither expected state.
        return ioctl(holder, TIOCGEXCL, &on) == 0 ? on : -1;
    };
    const int fd = serial_open(line.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exclusive(), 1);
    EXPECT_EQ(serial_close(fd), 0);
    EXPECT_EQ(exclusive(), 0);
    close(holder);
    close(master);
}

// A system that records the calls and fails the ones a test names.
struct Recorder {
    std::string opened;
    int open_flags = 0;
    std::vector<unsigned long> ioctls;
    std::vector<unsigned int> speeds; // numeric rates of TCSETS2
    int closes = 0;
    // Request to refuse, with refuse_errno as its error; 0 refuses none of the requests made here.
    unsigned long refuse_ioctl = 0;
    int refuse_errno = 0;
    bool refuse_set = false;
};
// The replacement calls capture nothing and reach the running test's recorder through this
// pointer, which is valid from SetUp to TearDown.
Recorder *rec = nullptr;

// Has the layout of the kernel's termios2 record, with 19 control characters. Its size is part of
// the request number that _IOW builds, so a changed field would stop the comparison in the ioctl
// replacement from matching.
struct Termios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};

class SerialCallsTest : public testing::Test {
  protected:
    void SetUp() override {
        rec = &r;
        serial_calls.open = [](const char *path, int flags) {
            rec->opened = path;
            rec->open_flags = flags;
            return 42;
        };
        serial_calls.close = [](int) {
            ++rec->closes;
            return 0;
        };
        serial_calls.tcgetattr = [](int, termios *t) {
            *t = termios{};
            return 0;
        };
        serial_calls.tcsetattr = [](int, int, const termios *) {
            if (rec->refuse_set) {
                errno = EINVAL;
                return -1;
            }
            return 0;
        };
        serial_calls.ioctl = [](int, unsigned long request, void *arg) {
            // Recorded before the refusal check, so refused requests appear in the list too.
            rec->ioctls.push_back(request);
            if (request == _IOW('T', 0x2B, Termios2))
                rec->speeds.push_back(static_cast<Termios2 *>(arg)->c_ospeed);
            if (request == rec->refuse_ioctl) {
                errno = rec->refuse_errno;
                return -1;
            }
            return 0;
        };
    }
    void TearDown() override {
        // The table is global; without this, later tests would call into a recorder that is gone.
        serial_calls = serial_default_calls();
        rec = nullptr;
    }
    Recorder r;
};

TEST_F(SerialCallsTest, Com1OpensTheFirstSerialDeviceExclusively) {
    ASSERT_EQ(serial_open("COM1"), 42);
    EXPECT_EQ(r.opened, "/dev/ttyS0");
    EXPECT_TRUE(r.open_flags & O_NOCTTY);
    EXPECT_TRUE(r.open_flags & O_NONBLOCK);
    // The access mode is a field, not a single bit, so it is masked before comparing.
    EXPECT_EQ(r.open_flags & O_ACCMODE, O_RDWR);
    ASSERT_FALSE(r.ioctls.empty());
    EXPECT_EQ(r.ioctls[0], static_cast<unsigned long>(TIOCEXCL));
}

TEST_F(SerialCallsTest, ModemLinesAndRates) {
    // Starting from a non-null text shows that success itself sets the pointer to null.
    const char *failure = "unset";
    ASSERT_EQ(serial_configure(42, 9600, 8, 1, 0, &failure), 0);
    EXPECT_EQ(failure, nullptr);
    // One request raises modem lines, then one lowers them. 9600 has a speed code, so no numeric
    // rate is sent.
    EXPECT_EQ(r.ioctls, (std::vector<unsigned long>{TIOCMBIS, TIOCMBIC}));
    EXPECT_TRUE(r.speeds.empty());

    // A rate without a speed code is set by number.
    r.ioctls.clear();
    ASSERT_EQ(serial_configure(42, 31250, 8, 1, 0, &failure), 0);
    ASSERT_EQ(r.speeds, std::vector<unsigned int>{31250});

    // A device without modem lines is no failure; another refusal is.
    for (int e : {ENOTTY, EINVAL}) {
        r.refuse_ioctl = TIOCMBIC;
        r.refuse_errno = e;
        EXPECT_EQ(serial_configure(42, 9600, 8, 1, 0, &failure), 0) << e;
    }
    r.refuse_errno = EIO;
    EXPECT_EQ(serial_configure(42, 9600, 8, 1, 0, &failure), -1);
    EXPECT_STREQ(failure, "Could not set configuration of serial port");

    // A rate the driver refuses.
    r.refuse_ioctl = _IOW('T', 0x2B, Termios2);
    // The same EINVAL that was tolerated for the modem lines is a failure when the rate is
    // refused.
    r.refuse_errno = EINVAL;
    EXPECT_EQ(serial_configure(42, 31250, 8, 1, 0, &failure), -1);
    EXPECT_STREQ(failure, "Could not set configuration of serial port");

    // With ioctl refusals off again, the failure can come from tcsetattr alone.
    r.refuse_ioctl = 0;
    r.refuse_set = true;
    EXPECT_EQ(serial_configure(42, 9600, 8, 1, 0, &failure), -1);
    EXPECT_STREQ(failure, "Could not set configuration of serial port");
}

} // namespace
