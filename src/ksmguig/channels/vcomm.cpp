// Child-process channels: the parent starts a back end with pipes on its standard output and
// error and reads framed messages from both on a 0.1 s timer of the GUI thread; the child frames
// what it prints.
#include "ksmguig/vcomm.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/text.h"
#include "ksmguig/notices.h"
#include "rovuzu/vmessages.h"
#include "vcomm_frame.h"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kPort = "dummyport";
constexpr int kMaxWords = 97; // the child's vector holds them, "-X", the port and a null
constexpr std::size_t kFormatBuffer = 10240;
constexpr int kMaxConversions = 10;

enum { kStarted = 1, kOutput = 3, kError = 4, kClosed = 5 };

struct Channel {
    g_vcomm_handler plain = nullptr;
    g_vcomm_multi_handler multi = nullptr;
    void *datum = nullptr;
    int err_fd = -1, out_fd = -1;
    ksm_pid process = -1;
    bool aware = false;
    bool started = false;
    bool ended_at_start = false; // reaped by the start's check: no later check can see it end
    bool out_open = true, err_open = true;
    int exit_status = -1; // the program's exit code once it has ended by itself, else -1
    vtimer *timer = nullptr;
    vcomm *comm = nullptr;
    ksmguig::VcommReader out_reader, err_reader;
};

void call(Channel *c, int kind, char *data, int length) {
    if (c->aware) {
        if (c->multi)
            c->multi(c->comm, kind, data, length);
    } else if (c->plain) {
        c->plain(kind, data, length);
    }
}

// True when bytes wait on the pipe.
bool has_messages(int fd) {
    int count = 0;
    return ::ioctl(fd, FIONREAD, &count) == 0 && count > 0;
}

bool ended_ok(int status) {
    return status == 0 || status == 15 || status == KSM_STILL_ACTIVE;
}

void put_error(char *errbuf, int errsize, const std::string &text) {
    if (errsize <= 0)
        return;
    std::size_t used = std::strlen(errbuf);
    std::snprintf(errbuf + used, std::size_t(errsize) - used, "%s", text.c_str());
}

int destroy_timer_handler(vevent *ev) {
    vtimerDestroy(static_cast<vtimer *>(veventGetClientData(ev)));
    return 1;
}

// Reads one pipe; false when the channel must end (a read failed).
bool read_pipe(Channel *c, int fd, bool &open, ksmguig::VcommReader &reader, int kind,
               bool drain_all) {
    if (!open || fd < 0)
        return true;
    for (;;) {
        auto status =
            reader.drain(fd, [&](char *data, int length) { call(c, kind, data, length); });
        if (status == ksmguig::VcommReader::Status::Failed)
            return false;
        if (status == ksmguig::VcommReader::Status::Ended)
            open = false; // the child closed it; its end is seen by its process
        if (status != ksmguig::VcommReader::Status::More || !drain_all)
            return true;
    }
}

void end_channel(Channel *c, bool ended) {
    if (!ended) {
        int status = 0;
        ksm_kill(c->process, 15);
        KSM_waitpid(c->process, &status, 1000);
    }
    call(c, kClosed, nullptr, 0);
    vtimerStop(c->timer);
    // The timer is in its own notify: it goes from the event loop.
    if (vevent *ev = veventCreateClient()) {
        veventSetClientData(ev, c->timer);
        veventSetHandler(ev, &destroy_timer_handler);
        veventPost(ev);
    }
    if (c->err_fd != -1)
        ::close(c->err_fd);
    if (c->out_fd != -1)
        ::close(c->out_fd);
    vcomm *comm = c->comm;
    delete c;
    vcommSetData(comm, nullptr);
    vcommDestroyLater(comm);
}

void tick(vtimer *t) {
    auto *comm = static_cast<vcomm *>(vtimerGetData(t));
    auto *c = static_cast<Channel *>(vcommGetData(comm));
    if (!c)
        return;
    if (!c->started) {
        c->started = true;
        call(c, kStarted, nullptr, 0);
    }
    bool ended = c->ended_at_start;
    if (!ended) {
        int status = 0, signal = 0;
        // The process itself when it has ended; -1 when it is no longer ours (a caller's
        // ksm_kill waited for it): ended as well.
        const ksm_pid reaped = KSM_waitpid_signal(c->process, &status, &signal, 0);
        ended = reaped != 0;
        if (reaped == c->process && signal == 0)
            c->exit_status = status;
    }
    bool ok = read_pipe(c, c->out_fd, c->out_open, c->out_reader, kOutput, ended) &&
              read_pipe(c, c->err_fd, c->err_open, c->err_reader, kError, ended);
    if (ended || !ok)
        end_channel(c, ended);
    else
        vtimerStart(t);
}

int start(ksm_pid *process, vcomm **channel, const char **port, g_vcomm_handler plain,
          g_vcomm_multi_handler multi, bool aware, char *errbuf, int errsize, char *const *argv) {
    if (!errbuf)
        return 1;
    if (errsize > 0)
        errbuf[0] = '\0';
    int words = 0;
    while (argv && argv[words])
        ++words;
    if (words == 0) {
        put_error(errbuf, errsize, "No program to start in g_vcomm_forkexecvp()");
        return 1;
    }
    if (words > kMaxWords) {
        put_error(
            errbuf, errsize,
            kestrum::text::format_text("Too many arguments (%d) in g_vcomm_forkexecvp()", words));
        return 1;
    }
    std::vector<char *> child;
    child.push_back(argv[0]);
    child.push_back(const_cast<char *>("-X"));
    child.push_back(const_cast<char *>(kPort));
    for (int k = 1; k < words; ++k)
        child.push_back(argv[k]);
    child.push_back(nullptr);

    ksm_pid pid = -1;
    int out = -1, err = -1;
    if (ksm_forkexecvp_hidden(&pid, nullptr, &out, &err, errbuf, errsize, child.data()) != 0 ||
        pid == -1) {
        append_system_error(errbuf, std::size_t(errsize));
        return 1;
    }
    int status = 0, signal = 0;
    bool ended = KSM_waitpid_signal(pid, &status, &signal, 1) == pid;
    // A program that failed at once having written messages did start: its channel goes on, so
    // that its messages and its end reach the handler instead of being lost.
    if (ended && !ended_ok(status) && !has_messages(out) && !has_messages(err)) {
        append_system_error(errbuf, std::size_t(errsize));
        ::close(out);
        ::close(err);
        return 1;
    }
    for (int fd : {out, err})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    vcomm *comm = vcommCreate();
    auto *c = new Channel;
    c->plain = plain;
    c->multi = multi;
    c->aware = aware;
    c->out_fd = out;
    c->err_fd = err;
    c->process = pid;
    c->ended_at_start = ended;
    if (ended && signal == 0)
        c->exit_status = status;
    c->comm = comm;
    vcommSetData(comm, c);
    if (process)
        *process = pid;
    if (channel)
        *channel = comm;
    if (port)
        *port = kPort;
    c->timer = vtimerCreate();
    vtimerSetRecurrent(c->timer, 0);
    vtimerSetPeriod(c->timer, 0, 100000000);
    vtimerSetNotify(c->timer, &tick);
    vtimerSetData(c->timer, comm);
    vtimerStart(c->timer);
    return 0;
}

// The number of conversions of a scanning format: its '%' characters.
bool too_many_conversions(const char *format) {
    int n = 0;
    for (const char *p = format; p && *p; ++p)
        n += *p == '%';
    if (n <= kMaxConversions)
        return false;
    vconsolePrint(
        ksm_ReturnStdErr(),
        kestrum::text::format_text("g_vcomm_fscanf: called with > %d args\n", kMaxConversions)
            .c_str());
    vconsolePrint(ksm_ReturnStdErr(), "this is a fatal error.\n");
    return true;
}

// Whether the standard streams carry framed messages (a program that a front end started on a
// channel) or plain text.
bool g_framed = true;

int print_to(std::FILE *stream, const char *format, std::va_list ap) {
    char buf[kFormatBuffer];
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    if (n < 0)
        return -1;
    int length = int(std::strlen(buf)) + 1; // the NUL goes too
    if (!g_framed && (stream == ksm_ReturnStdOut() || stream == ksm_ReturnStdErr())) {
        vconsolePrint(stream, buf);
        std::fflush(stream);
        return length - 1;
    }
    if (stream == ksm_ReturnStdOut())
        return g_vcomm_write(ksm_ReturnStdOutFd(), buf, length);
    if (stream == ksm_ReturnStdErr())
        return g_vcomm_write(ksm_ReturnStdErrFd(), buf, length);
    vconsolePrint(stream, buf);
    return length - 1;
}

} // namespace

int g_vcomm_forkexecvp(ksm_pid *process, vcomm **channel, const char **port,
                       g_vcomm_handler handler, char *errbuf, int errsize, char *const *argv) {
    return start(process, channel, port, handler, nullptr, false, errbuf, errsize, argv);
}

int g_vcomm_forkexecvp_multi(ksm_pid *process, vcomm **channel, const char **port,
                             g_vcomm_multi_handler handler, char *errbuf, int errsize,
                             char *const *argv) {
    return start(process, channel, port, nullptr, handler, true, errbuf, errsize, argv);
}

int g_vcomm_forkexec(ksm_pid *process, vcomm **channel, const char **port, g_vcomm_handler handler,
                     char *errbuf, int errsize, ...) {
    std::vector<char *> words;
    std::va_list ap;
    va_start(ap, errsize);
    while (char *w = va_arg(ap, char *))
        words.push_back(w);
    va_end(ap);
    if (!errbuf)
        return 1;
    if (errsize > 0)
        errbuf[0] = '\0';
    if (words.size() > std::size_t(kMaxWords)) {
        put_error(errbuf, errsize,
                  kestrum::text::format_text("Too many arguments (%d) in g_vcomm_forkexec()",
                                             int(words.size())));
        return 1;
    }
    words.push_back(nullptr);
    return g_vcomm_forkexecvp(process, channel, port, handler, errbuf, errsize, words.data());
}

void g_vcomm_set_channel_data(vcomm *channel, void *datum) {
    auto *c = static_cast<Channel *>(vcommGetData(channel));
    if (!c) {
        g_pop_warning(nullptr, "Error setting data on vcomm channel %s.", "g_vcomm_new");
        return;
    }
    c->datum = datum;
}

void *g_vcomm_get_channel_data(vcomm *channel) {
    auto *c = static_cast<Channel *>(vcommGetData(channel));
    return c ? c->datum : nullptr;
}

int g_vcomm_get_exit_status(vcomm *channel) {
    auto *c = static_cast<Channel *>(vcommGetData(channel));
    return c ? c->exit_status : -1;
}

void g_vcomm_close(vcomm *) {}

namespace {

// The toolkit library's own warnings go to the parent framed like the child's other errors:
// printed plainly into the channel they would be read as a length and end it, and with it the
// child.
void frame_library_message(const char *text) {
    g_vcomm_fprintf(ksm_ReturnStdErr(), "%s\n", text);
}

} // namespace

int g_vcomm_init() {
    std::setlocale(LC_ALL, "C");
    vstartupSetMessageSink(&frame_library_message);
    return 1;
}

void g_vcomm_set_framed(int framed) {
    g_framed = framed != 0;
}

int g_vcomm_windup() {
    vstartupSetMessageSink(nullptr);
    return 1;
}

int g_vcomm_write(int fd, const void *buffer, int length) {
    if (length < 0 || (!buffer && length > 0))
        return -1;
    unsigned char header[4];
    ksmguig::vcomm_encode_length(length, header);
    // Header and payload in one write when they fit a pipe's atomic size, so that writers in
    // several threads or processes sharing the pipe never interleave inside a message.
    iovec parts[2] = {{header, 4}, {const_cast<void *>(buffer), std::size_t(length)}};
    std::size_t total = 4 + std::size_t(length), done = 0;
    while (done < total) {
        iovec rest[2];
        int n = 0;
        if (done < 4)
            rest[n++] = {header + done, 4 - done};
        std::size_t from = done < 4 ? 0 : done - 4;
        rest[n++] = {static_cast<char *>(parts[1].iov_base) + from, std::size_t(length) - from};
        ssize_t w = ::writev(fd, rest, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += std::size_t(w);
    }
    return length;
}

int g_vcomm_fprintf(std::FILE *stream, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    int r = print_to(stream, format, ap);
    va_end(ap);
    return r;
}

int g_vcomm_vfprintf(std::FILE *stream, const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    int r = print_to(stream, format, ap);
    va_end(ap);
    return r;
}

int g_vcomm_printf(const char *format, ...) {
    std::va_list ap;
    va_start(ap, format);
    int r = print_to(ksm_ReturnStdOut(), format, ap);
    va_end(ap);
    return r;
}

int g_vcomm_read(int, void *, int) {
    g_pop_warning(nullptr, "g_vcomm_read() not yet implemented");
    return -1;
}

int g_vcomm_fscanf(std::FILE *stream, const char *format, ...) {
    if (too_many_conversions(format))
        return -1;
    if (stream == ksm_ReturnStdIn()) {
        char buf[kFormatBuffer];
        return g_vcomm_read(ksm_ReturnStdInFd(), buf, int(kFormatBuffer) - 1);
    }
    std::va_list ap;
    va_start(ap, format);
    int r = std::vfscanf(stream, format, ap);
    va_end(ap);
    return r;
}

int g_vcomm_scanf(const char *format, ...) {
    if (too_many_conversions(format))
        return -1;
    char buf[kFormatBuffer];
    return g_vcomm_read(ksm_ReturnStdInFd(), buf, int(kFormatBuffer) - 1);
}
