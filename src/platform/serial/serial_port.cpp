/*
 * Turns a user's port name into a device path, opens it and programs the line, making its system
 * calls through the replaceable serial_calls table. serial_open must come first, since
 * serial_configure works on its descriptor, and serial_close ends the sequence. serial_configure
 * reads the current termios, reworks it with serial_build_termios and writes it back, then sets a
 * rate without a standard code by number, and finally raises RTS and drops DTR.
 */
#include "serial/serial_port.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The kernel's termios with separate numeric rates (asm/termbits.h cannot be included beside
// <termios.h>).
struct KernelTermios2 {
    // The layout must match the kernel's: the size, 16 + 1 + 19 + 8 = 44 bytes, is encoded in the
    // two request numbers built from it.
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
constexpr unsigned long kTcGets2 = _IOR('T', 0x2A, KernelTermios2);
constexpr unsigned long kTcSets2 = _IOW('T', 0x2B, KernelTermios2);
constexpr tcflag_t kBother = 0010000;
constexpr tcflag_t kCbaud = 0010017;

// open and ioctl are variadic in the C library, so their addresses do not fit the table's pointer
// types; these wrappers do.
int sys_open(const char *path, int flags) {
    return ::open(path, flags);
}
int sys_close(int fd) {
    return ::close(fd);
}
int sys_tcgetattr(int fd, termios *t) {
    return ::tcgetattr(fd, t);
}
int sys_tcsetattr(int fd, int when, const termios *t) {
    return ::tcsetattr(fd, when, t);
}
int sys_ioctl(int fd, unsigned long request, void *arg) {
    return ::ioctl(fd, request, arg);
}

struct Rate {
    int baud;
    speed_t code;
};
// B0, the code with value 0, is absent, so serial_standard_speed can return 0 for "not found".
constexpr Rate kRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};

// A modem-line request that the device cannot carry out (a pseudo-terminal, an adapter
// without modem lines) is not a failure.
bool modem_line_refused() {
    // Reads errno, so it must be called straight after the request that failed.
    return errno == ENOTTY || errno == EINVAL;
}

} // namespace

SerialCalls serial_default_calls() {
    return {sys_open, sys_close, sys_tcgetattr, sys_tcsetattr, sys_ioctl};
}

SerialCalls serial_calls = serial_default_calls();

std::string serial_device_path(const char *name) {
    if (!name)
        return {};
    if (strchr(name, '/'))
        return name;
    // The tests stop at the first mismatch, so a short name is not read past its terminator.
    // "COM3" becomes /dev/ttyS2, while "COM0" or "COM3x" falls through to the plain /dev lookup.
    if ((name[0] == 'C' || name[0] == 'c') && (name[1] == 'O' || name[1] == 'o') &&
        (name[2] == 'M' || name[2] == 'm') && name[3] >= '0' && name[3] <= '9') {
        char *end = nullptr;
        long n = strtol(name + 3, &end, 10);
        if (*end == '\0' && n >= 1 && n <= 256)
            return "/dev/ttyS" + std::to_string(n - 1);
    }
    return std::string("/dev/") + name;
}

speed_t serial_standard_speed(int baud) {
    for (const Rate &r : kRates)
        if (r.baud == baud)
            return r.code;
    return 0;
}

void serial_build_termios(termios *t, int baud, int data_bits, int stop_bits, int parity) {
    cfmakeraw(t);
    if (speed_t code = serial_standard_speed(baud))
        cfsetspeed(t, code);
    // cfmakeraw has already chosen CS8; without clearing CSIZE, or-ing in CS7 would still leave
    // eight data bits.
    t->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t->c_cflag |= (data_bits == 7 ? CS7 : CS8) | CLOCAL | CREAD;
    // 0 is no parity, 1 is odd, and any other value is even.
    if (parity != 0)
        t->c_cflag |= PARENB | (parity == 1 ? PARODD : 0);
    if (stop_bits != 1)
        t->c_cflag |= CSTOPB;
    t->c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF | IXANY);
    if (parity != 0)
        t->c_iflag |= INPCK;
    // With the descriptor non-blocking a read returns what has arrived.
    t->c_cc[VMIN] = 0;
    t->c_cc[VTIME] = 0;
}

int serial_open(const char *name) {
    std::string path = serial_device_path(name);
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    int fd = serial_calls.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (serial_calls.ioctl(fd, TIOCEXCL, nullptr) != 0 && errno != ENOTTY) {
        // serial_close makes system calls that may overwrite errno, so the cause is kept across
        // it.
        int e = errno;
        serial_close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int serial_close(int fd) {
    // A line without an exclusive mode (not a terminal) refuses the request; it is closed all
    // the same.
    serial_calls.ioctl(fd, TIOCNXCL, nullptr);
    return serial_calls.close(fd);
}

int serial_configure(int fd, int baud, int data_bits, int stop_bits, int parity,
                     const char **failure) {
    termios t{};
    if (serial_calls.tcgetattr(fd, &t) != 0) {
        *failure = "Could not get initial configuration of serial port";
        return -1;
    }
    serial_build_termios(&t, baud, data_bits, stop_bits, parity);
    *failure = "Could not set configuration of serial port";
    if (serial_calls.tcsetattr(fd, TCSANOW, &t) != 0)
        return -1;
    // A rate such as 250000 has no code. The settings just applied are read back so that only the
    // rate changes; a baud of 0 or less keeps the port's own rate.
    if (baud > 0 && !serial_standard_speed(baud)) {
        KernelTermios2 t2{};
        if (serial_calls.ioctl(fd, kTcGets2, &t2) != 0)
            return -1;
        // kBother is itself one of the kCbaud bits, so the old rate code must be cleared before it
        // is set.
        t2.c_cflag = (t2.c_cflag & ~kCbaud) | kBother;
        t2.c_ispeed = t2.c_ospeed = static_cast<speed_t>(baud);
        if (serial_calls.ioctl(fd, kTcSets2, &t2) != 0)
            return -1;
    }
    int rts = TIOCM_RTS;
    if (serial_calls.ioctl(fd, TIOCMBIS, &rts) != 0 && !modem_line_refused())
        return -1;
    int dtr = TIOCM_DTR;
    if (serial_calls.ioctl(fd, TIOCMBIC, &dtr) != 0 && !modem_line_refused())
        return -1;
    *failure = nullptr;
    return 0;
}
