// SYSTEM: another program run from a script, its output, error output and exit status handed
// back in $SYS_STDOUT, $SYS_STDERR and $SYS_RCODE.
#include "be_system_command.h"

#include "be_host_entries.h"
#include "be_lexer.h"
#include "be_values.h"

#include "kestrum/platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

int be_system_words(char *command, char **words, bool *quoted) {
    int n = 0;
    char *p = command;
    while (*p == ' ')
        p++;
    while (n < BE_SYSTEM_MAX_WORDS) {
        if (*p == '"') {
            char *close = strchr(p + 1, '"');
            if (!close)
                return -1;
            *close = '\0';
            if (quoted)
                quoted[n] = true;
            words[n++] = p + 1;
            p = close + 1;
            while (*p == ' ')
                p++;
            if (!*p)
                break;
            continue;
        }
        if (quoted)
            quoted[n] = false;
        words[n++] = p;
        char *blank = strchr(p, ' ');
        if (!blank)
            break;
        *blank = '\0';
        p = blank + 1; // consecutive blanks give empty words
    }
    words[n] = nullptr;
    return n;
}

namespace {

// A text read from a pipe straight into a job's pool block that grows geometrically; the
// variable takes the block over at the end.
struct PoolText {
    char *text = nullptr;
    size_t length = 0, room = 0;
    const char *alloc_failure, *grow_failure;
    PoolText(const char *alloc, const char *grow) : alloc_failure(alloc), grow_failure(grow) {}
    // Room for at least `more` bytes and the NUL; false when the pool cannot give it.
    bool reserve(size_t more) {
        if (length + more + 1 <= room)
            return true;
        size_t want = room ? room : 4096;
        while (want < length + more + 1)
            want *= 2;
        auto *grown = static_cast<char *>(text ? be_realloc(text, static_cast<long>(want))
                                               : be_alloc(static_cast<long>(want), 0));
        if (!grown)
            return false;
        text = grown;
        room = want;
        return true;
    }
};

struct PoolFull {
    const char *message;
};

// The program's output pipe is made 256 KiB: a pipe of a page or two costs a wake-up and a read
// for every few kilobytes, while one far larger than the processor's cache lets the program
// write so far ahead that its output is read back from memory. A pipe the system keeps narrower
// (a limit on a user's pipe memory) only costs more reads.
constexpr int kPipeBytes = 256 << 10;
// The room a read is offered at least; the text grows geometrically, so that a read may take
// much more.
constexpr size_t kReadBytes = 65536;

// Reads what the pipe holds now into the text; false at its end (or a failed read). A read that
// fills the room offered may leave more behind, so it is read again at once; a shorter one has
// emptied the pipe.
bool read_some(int &fd, PoolText &t) {
    for (;;) {
        if (!t.reserve(kReadBytes))
            throw PoolFull{t.text ? t.grow_failure : t.alloc_failure};
        const size_t room = t.room - t.length - 1;
        const ssize_t n = read(fd, t.text + t.length, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            fd = -1;
            return false;
        }
        t.length += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < room)
            return true;
    }
}

// Reads both pipes while data comes; waits at most `ms` (-1: without limit) for the first data
// of a round. With `ended` (a descriptor that becomes readable when the program ends), the
// wait also ends when the program does: true then.
bool read_pipes(int fds[2], PoolText *texts[2], int ms, int ended = -1) {
    for (;;) {
        pollfd p[3];
        int count = 0, which[3];
        for (int i = 0; i < 2; i++)
            if (fds[i] >= 0) {
                p[count].fd = fds[i];
                p[count].events = POLLIN;
                p[count].revents = 0;
                which[count++] = i;
            }
        if (!count)
            return false;
        if (ended >= 0) {
            p[count].fd = ended;
            p[count].events = POLLIN;
            p[count].revents = 0;
            which[count++] = 2;
        }
        const int r = poll(p, static_cast<nfds_t>(count), ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        for (int k = 0; k < count; k++)
            if (p[k].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (which[k] == 2)
                    return true;
                read_some(fds[which[k]], *texts[which[k]]);
            }
        if (ended < 0)
            ms = 0; // then only what is there already
    }
}

// A descriptor that becomes readable when the program ends, or -1 where the system has none.
int end_of(ksm_pid pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    (void)pid;
    return -1;
#endif
}

// The variable takes the text over (an empty text when nothing was read).
void hand_over(const char *name, PoolText &t) {
    if (!t.text) {
        be_var_set_string(name, "");
        return;
    }
    t.text[t.length] = '\0';
    BePayload p{};
    p.text = t.text;
    t.text = nullptr;
    be_var_set(name, BE_STRING, p);
}

} // namespace

void be_system(const char *command) {
    be_var_set_string("$SYS_STDOUT", "");
    be_var_set_string("$SYS_STDERR", "");
    be_var_set_number("$SYS_RCODE", 0);
    std::string copy = command ? command : "";
    char *words[BE_SYSTEM_MAX_WORDS + 1];
    bool quoted[BE_SYSTEM_MAX_WORDS + 1] = {};
    const int n = be_system_words(copy.data(), words, quoted);
    if (n < 0)
        be_yyerror("Command argument does not have a matching quote");
    // An ampersand asks for the background only outside quotes: a quoted argument such as a
    // shell's "... >&2" is the program's.
    int argc = n;
    bool background = false;
    if (argc > 1 && !quoted[argc - 1] && strchr(words[argc - 1], '&')) {
        words[--argc] = nullptr;
        background = true;
    }
    if (argc > 0 && !quoted[0] && strchr(words[0], '&'))
        background = true;
    char error[1024] = "";
    if (background) {
        std::string line = command ? command : "";
        line.resize(line.rfind('&'));
        if (ksm_system(line.c_str(), error, sizeof error, 1) != 0) {
            be_var_set_string("$SYS_STDERR", error);
            be_var_set_number("$SYS_RCODE", 1);
        }
        return;
    }
    char empty[] = "";
    char *no_words[] = {empty, nullptr};
    be_system_argv(argc ? words : no_words);
}

void be_system_argv(char *const *argv) {
    be_var_set_string("$SYS_STDOUT", "");
    be_var_set_string("$SYS_STDERR", "");
    be_var_set_number("$SYS_RCODE", 0);
    char error[1024] = "";
    ksm_pid pid = 0;
    int out = -1, err = -1;
    if (ksm_forkexecvp(&pid, nullptr, &out, &err, error, sizeof error, argv) != 0) {
        be_var_set_number("$SYS_RCODE", 1);
        be_var_set_string("$SYS_STDERR", error);
        return;
    }
    PoolText output("BEMalloc() failed for system output buffer",
                    "BERealloc() failed for system output buffer");
    PoolText errors("BEMalloc() failed for error buffer", "BERealloc() failed for error buffer");
    int fds[2] = {out, err};
    PoolText *texts[2] = {&output, &errors};
    int status = 0, signal = 0;
    fcntl(out, F_SETPIPE_SZ, kPipeBytes);
    // While the program runs its pipes are read as data comes, and the wait for data ends when
    // the program does: pipes that a program it left behind holds open keep SYSTEM no longer.
    // Without such a descriptor the program is looked for between waits of 100 ms.
    int ended = end_of(pid);
    const auto close_all = [&] {
        for (int &fd : fds)
            if (fd >= 0)
                close(fd);
        fds[0] = fds[1] = -1;
        if (ended >= 0)
            close(ended);
        ended = -1;
    };
    const bool watched = ended >= 0;
    try {
        if (watched)
            while ((fds[0] >= 0 || fds[1] >= 0) && !read_pipes(fds, texts, -1, ended)) {
            }
        for (;;) {
            if (!watched)
                read_pipes(fds, texts, 100);
            // The program has ended or both pipes are at their end (the program is ending):
            // wait for it without polling.
            const bool closed = watched || (fds[0] < 0 && fds[1] < 0);
            const ksm_pid r = KSM_waitpid_signal(pid, &status, &signal, closed ? -1 : 0);
            if (r < 0) {
                close_all();
                be_yyerror("Internal error on WaitPid for SYSTEM command");
            }
            if (r > 0)
                break;
        }
        read_pipes(fds, texts, 0); // what the program left in its pipes
    } catch (const PoolFull &full) {
        close_all();
        KSM_waitpid(pid, &status, -1);
        be_yyerror(full.message);
    }
    close_all();
    be_var_set_number("$SYS_RCODE", signal ? 128 + signal : status);
    hand_over("$SYS_STDOUT", output);
    hand_over("$SYS_STDERR", errors);
    if (signal) {
        char text[64];
        snprintf(text, sizeof text, "System Command terminated by signal: %d", signal);
        be_yyerror(text);
    }
}

void be_system_statement(BeValue *command) {
    if (!command || command->kind != BE_STRING)
        be_yyerror("System command must be a string");
    be_system_entries().system(command->v.text ? command->v.text : "");
    be_value_free(command);
}
