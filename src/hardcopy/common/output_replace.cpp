// Output files of the filters, written beside the files they replace.

#include "hc/output.h"

#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/output_link.h"
#include "kestrum/platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kestrum::hc {
namespace {

struct Output {
    std::string path;
    std::unique_ptr<FileReplacement> replacement;
};

std::vector<Output> &outputs() {
    static auto *list = new std::vector<Output>;
    return *list;
}

// The files beside the outputs, in fixed storage for the kill handler, which only reads it.
constexpr int kSlots = 8;
constexpr size_t kPathSize = 4096;
char g_temporaries[kSlots][kPathSize];
volatile sig_atomic_t g_count = 0;

extern "C" void on_kill(int) {
    for (int i = 0; i < g_count; ++i)
        if (g_temporaries[i][0])
            unlink(g_temporaries[i]);
    _exit(15);
}

void publish() {
    g_count = 0;
    int n = 0;
    for (const Output &o : outputs()) {
        const std::string &t = o.replacement->temporary();
        if (n < kSlots && t.size() < kPathSize) {
            std::memcpy(g_temporaries[n], t.c_str(), t.size() + 1);
            ++n;
        }
    }
    g_count = n;
}

// Outputs neither kept nor given up when the program ends: the old files stay.
void at_exit() {
    outputs().clear();
    g_count = 0;
}

// A kill request through the core's watcher: the files beside the outputs go.
void on_watched_kill(int) {
    end_replacements();
    _exit(15);
}

void trap_kill_requests() {
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        std::atexit(at_exit);
    }
    sigset_t blocked;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTERM))
        return; // the core's watcher already runs: the program's own handler takes the request
    struct sigaction old {};
    if (sigaction(SIGTERM, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
        return; // the program's own handler takes the request
    // A thread that does not leave the request to the watcher still removes the files.
    struct sigaction sa {};
    sa.sa_handler = on_kill;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    // The watcher makes the filter one that a stopped engine asks to end (a kill request)
    // rather than ends by force, which would leave the files beside the outputs behind.
    ksm_signal(15, on_watched_kill);
}

mode_t umask_now() {
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

Output *find(const char *path) {
    for (Output &o : outputs())
        if (path && o.path == path)
            return &o;
    return nullptr;
}

void forget(const char *path) {
    auto &list = outputs();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->path == path) {
            list.erase(it);
            break;
        }
    publish();
}

} // namespace

int open_output(const char *path, int flags, int mode) {
    if (!output_link_allowed(path))
        return -1;
    struct stat st {};
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode))
        return open(path, flags | O_CLOEXEC, mode);
    if (find(path))
        forget(path);
    auto replacement = std::make_unique<FileReplacement>();
    ReplaceOptions options;
    if (stat(path, &st) != 0)
        options.mode = mode & 07777 & ~static_cast<int>(umask_now());
    trap_kill_requests();
    if (!replacement->begin(path, options)) {
        errno = replacement->error();
        return -1;
    }
    const int fd = open(replacement->temporary().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    outputs().push_back({path, std::move(replacement)});
    publish();
    return fd;
}

bool keep_output(const char *path) {
    Output *o = find(path);
    if (!o)
        return true;
    const bool done = o->replacement->commit();
    const int error = o->replacement->error();
    forget(path);
    errno = error;
    return done;
}

void remove_output(const char *path) {
    if (find(path))
        forget(path);
}

} // namespace kestrum::hc
