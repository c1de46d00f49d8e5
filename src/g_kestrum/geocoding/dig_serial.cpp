/*
 * Opens, watches, reads and closes the serial line of a digitizer. dig_prepare_serial_port checks
 * the settings and opens the port, then dig_start_watch registers dig_serial_input, which takes
 * records from dig_read_record and passes them to dig_process_record. They share the one
 * DigitizerState of dig_state, whose fd goes back to -1 when the line is closed. Repeated failures
 * to read or decode close the line from within the reading itself.
 */
#include "dig_serial.h"

#include "dig_session.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/message_window.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "notify.h"
#include "rovuzu/rovuzu.h"
#include "serial/serial_port.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

// Made at the first call, so it does not depend on the order in which the program's globals are
// initialized.
DigitizerState &dig_state() {
    static DigitizerState state;
    return state;
}

void dig_warning(const char *text) {
    g_pop_warning(reinterpret_cast<vwindow *>(dig_session_dialog()), "%s\n", text);
}

// Gives 0 on success. *fd is written only then, so a failed call leaves the caller's descriptor
// value as it was.
int dig_open_serial_port(const char *port, int baud, int data_bits, int stop_bits, int parity,
                         int *fd) {
    int d = serial_open(port);
    if (d < 0)
        return kss_syserror::cannot_open_file(port ? port : "");
    const char *failure = nullptr;
    if (serial_configure(d, baud, data_bits, stop_bits, parity, &failure) != 0) {
        // Closing may change errno; it is kept so that the error reports why the configuration
        // failed.
        int e = errno;
        serial_close(d);
        errno = e;
        return kss_syserror::cannot_open_file(failure);
    }
    *fd = d;
    return 0;
}

namespace {

// Opens the port the configuration names into s.fd; false, with the user warned, when it
// cannot be had.
bool open_configured_port(DigitizerState &s) {
    if (s.config && dig_open_serial_port(s.config->Port, s.config->BaudRate, s.config->DataBits,
                                         s.config->StopBits, s.config->Parity, &s.fd) == 0)
        return true;
    std::string text = std::string("Could not open port\n") + KSS_error_text();
    dig_warning(text.c_str());
    return false;
}

// Closes the port's descriptor and withdraws its watch. Linux releases the descriptor even when
// close reports an error, so the line counts as closed then too: closing the same number again
// later would close whatever file has been given that number since.
bool close_line_descriptor(DigitizerState &s) {
    const bool closed = serial_close(s.fd) == 0;
    if (!closed) {
        kss_syserror::cannot_close_file("Could not close serial port.");
        // Off the main thread the error is only recorded, because a warning is a window.
        if (ksm_thread_ismain())
            dig_warning(KSS_error_text());
    }
    // The watch is found by its descriptor, so it is withdrawn before fd is set to -1.
    g_remove_input(s.fd);
    s.fd = -1;
    s.port_open = false;
    return closed;
}

// How long an opened line may stay silent before the person is told that no tablet answers.
constexpr long kSilenceSeconds = 5;

void silence_check(vtimer *) {
    DigitizerState &s = dig_state();
    // Nothing is said if the line was closed in the meantime or has delivered bytes: a tablet that
    // sends after 2 of the 5 seconds has set heard.
    if (!s.port_open || s.fd == -1 || s.heard)
        return;
    // The port opens whether or not a tablet is on it: a silent line is otherwise
    // indistinguishable from a tablet waiting for its puck.
    char *text = nullptr;
    construct_errmsg(&text,
                     "No reading has come from the digitizer on port %s.\nCheck that the tablet "
                     "is connected to this port and switched on, and that the baud rate, parity, "
                     "stop bits and data bits of\n%s\nare the tablet's.",
                     s.config && s.config->Port ? s.config->Port : "", s.config_path.c_str());
    g_show_message(text);
    safe_free(text);
}

// One timer serves every opening. It is not recurrent, so each start leads to one check at most.
vtimer *silence_timer() {
    static vtimer *t = nullptr;
    if (!t) {
        t = vtimerCreate();
        vtimerSetRecurrent(t, 0);
        vtimerSetPeriod(t, kSilenceSeconds, 0);
        vtimerSetNotify(t, &silence_check);
    }
    return t;
}

} // namespace

// Returns 1 when the type file gives a usable format and 0 after warning. dig_recheck_type_file
// turns this round, with 0 for success.
int dig_check_type_file() {
    DigitizerState &s = dig_state();
    if (const char *refusal = dig_build_format(s.type, &s.format)) {
        dig_warning(refusal);
        return 0;
    }
    return 1;
}

int dig_recheck_type_file() {
    return dig_check_type_file() ? 0 : 1;
}

// The settings are checked before the port is opened, so a refusal leaves no descriptor behind.
// The caller must still call dig_start_watch for readings to arrive.
int dig_prepare_serial_port() {
    DigitizerState &s = dig_state();
    if (!s.config || !s.session) {
        dig_warning("Please specify a valid session or config file");
        return 0;
    }
    if (!dig_check_type_file())
        return 0;
    if (!s.config->Port) {
        dig_warning("Please specify a serial port in the configuration file.");
        return 0;
    }
    // 0 is what the configuration dialog stores for a rate that is not a number.
    if (s.config->BaudRate == 0) {
        dig_warning("Please specify a baud_rate in the configuration file.");
        return 0;
    }
    return open_configured_port(s) ? 1 : 0;
}

void dig_start_watch() {
    DigitizerState &s = dig_state();
    g_add_input(s.fd, reinterpret_cast<void *>(2), dig_serial_input);
    s.port_open = true;
    // Cleared before the timer starts; otherwise bytes from an earlier line would suppress the
    // message about a silent one.
    s.heard = false;
    vtimerStart(silence_timer());
    if (s.set_close_enabled)
        s.set_close_enabled(true);
}

// Returns 0 on success. The old line is closed first, since its watch belongs to the old
// descriptor; if the new port then cannot be opened, the close button is disabled because there is
// no line to close.
int dig_reopen_serial_port() {
    DigitizerState &s = dig_state();
    if (s.fd != -1 && !close_line_descriptor(s))
        return 1;
    if (!open_configured_port(s)) {
        if (s.set_close_enabled)
            s.set_close_enabled(false);
        return 1;
    }
    dig_start_watch();
    return 0;
}

int dig_read_record(TabletRecord *record) {
    DigitizerState &s = dig_state();
    TabletReader &r = s.reader;
    if (tablet_reader_prepare(r, s.format)) {
        // Taken before dig_close_serial_port, which resets the reader, so that the message can
        // show what was received.
        std::string buffer = tablet_reader_backlog(r, s.format);
        char *text = nullptr;
        construct_errmsg(
            &text,
            "Closing the digitizer connection -\nincorrect digitizer coordinate format,\nor not "
            "able to read serial port due to system overload.\nCould not decode the digitizer "
            "string 8 times in a row.\nThe last character as specified in\n%s\nwas in the wrong "
            "place in the digitizer output stream.\nPlease restart the digitizer in point mode "
            "and if necessary,\nreconfigure the digitizer switch settings,\nand/or the digitizer "
            "type file.\nContents of digitizer input buffer:\n%s",
            s.type_path.c_str(), buffer.c_str());
        g_show_message(text);
        safe_free(text);
        dig_close_serial_port();
        return 0;
    }
    // The bytes go straight into the ring at its write position; tablet_reader_take is then told
    // how many came.
    uint32_t got = 0;
    if (ksm_dig_read(s.fd, r.ring.get() + r.wr, static_cast<uint32_t>(s.format.read_size), &got) !=
        0) {
        dig_warning(KSS_error_text());
        // The first nine failures warn and leave the line open; the tenth closes it.
        if (++r.failed_reads >= 10) {
            char *text = nullptr;
            construct_errmsg(&text,
                             "Closing the digitizer connection - Unable to read from serial port "
                             "%s 10 times in a row.",
                             s.config && s.config->Port ? s.config->Port : "");
            dig_warning(text);
            safe_free(text);
            dig_close_serial_port();
        }
        return 0;
    }
    // Bytes that cannot be decoded count too: the silence message is about a line that sends
    // nothing.
    if (got > 0)
        s.heard = true;
    return tablet_reader_take(r, s.format, static_cast<int>(got), record);
}

void dig_serial_input(int) {
    DigitizerState &s = dig_state();
    // Each call reads once; a closed line (eight undecodable records, ten failed reads) stops.
    while (s.fd != -1 && dig_read_record(&s.record))
        dig_process_record(s.record);
}

void dig_close_serial_port() {
    DigitizerState &s = dig_state();
    // Without an open line the resets below still run, so this can be called whether or not a port
    // was opened.
    if (s.fd != -1 && !close_line_descriptor(s))
        return;
    // The kill watcher's call at process end closes the port only: the rest belongs to the GUI
    // thread.
    if (!ksm_thread_ismain() || !dig_session_dialog())
        return;
    tablet_reader_reset(s.reader);
    s.port_open = false;
    s.transform_valid = false;
    s.pen_down = false;
    s.selected_point = -1;
    // The hooks are tested because the session dialog sets them when it is built and clears them
    // when it is released.
    if (s.line_was_reset)
        s.line_was_reset();
    if (s.set_close_enabled)
        s.set_close_enabled(false);
}
