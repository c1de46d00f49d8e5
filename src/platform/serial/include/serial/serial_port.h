#pragma once
// Serial ports on termios: a port name as the user writes it ("COM1", "ttyUSB0",
// "/dev/ttyS3") is opened exclusively, without becoming the controlling terminal, and put into
// raw mode with the rate, data bits, stop bits and parity asked for; reads never block.

#include <string>
#include <termios.h>

// Every call this layer makes to the system; a test replaces entries to see what is asked for
// or to make a step fail.
struct SerialCalls {
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    int (*tcgetattr)(int fd, termios *t);
    int (*tcsetattr)(int fd, int when, const termios *t);
    // request is one of TIOCEXCL, TIOCNXCL, TIOCMBIS, TIOCMBIC, TCGETS2, TCSETS2
    int (*ioctl)(int fd, unsigned long request, void *arg);
};
extern SerialCalls serial_calls;
// The table as the process starts.
SerialCalls serial_default_calls();

// "COMn" is /dev/ttyS(n-1); a name holding '/' is used as it stands; any other name is looked
// for in /dev.
std::string serial_device_path(const char *name);

// The speed code of a standard rate, or 0 when the rate has none.
speed_t serial_standard_speed(int baud);

// Sets up t (as read from the port) for raw transfer with these settings; a standard rate is
// set in t, another is left for serial_configure to set by number.
void serial_build_termios(termios *t, int baud, int data_bits, int stop_bits, int parity);

// Opens the port; returns the descriptor, or -1 with errno set.
int serial_open(const char *name);

// Closes a port that serial_open opened. Its exclusive mode is cleared first: the line keeps it
// while any other program still holds it open, and every later open by a user other than root
// would then be refused. Returns close's result.
int serial_close(int fd);

// Configures an open port. Returns 0, or -1 with errno set and *failure naming the step that
// failed (the texts the digitizer shows).
int serial_configure(int fd, int baud, int data_bits, int stop_bits, int parity,
                     const char **failure);
