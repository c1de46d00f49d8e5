// ksm_grid [-X port] project.kgp: grids the project's first grid into a native dataset. As a
// child of the gridding wizard (-X) it reports "COMPLETE: n" lines and channel messages.
#include "grid_run.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/process.h"
#include "kestrum/util/options.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex files_lock;
std::vector<std::string> files;

// A kill request: the files written so far go, and the run ends as failed.
void kill_handler(int) {
    {
        std::lock_guard<std::mutex> hold(files_lock);
        for (const std::string &f : files)
            std::remove(f.c_str());
    }
    std::_Exit(1);
}

struct ChildReporter : ksm_grid::Reporter {
    bool child = false;
    void message(const char *text) override {
        if (child)
            g_vcomm_fprintf(ksm_ReturnStdErr(), "%s\n", text);
        else
            std::fprintf(stderr, "ksm_grid: %s\n", text);
    }
    void percent(int value) override {
        if (child)
            g_status_update_gauge(value);
    }
};

} // namespace

int main(int argc, char **argv) {
    ksm_signal(15, &kill_handler);
    ChildReporter reporter;
    int c;
    while ((c = ksm_getopt(argc, argv, "X:")) != -1) {
        if (c == 'X') {
            reporter.child = true;
            g_vcomm_init();
        } else {
            std::fprintf(stderr, "usage: ksm_grid [-X port] project.kgp\n");
            return 1;
        }
    }
    if (ksm_optind >= argc) {
        std::fprintf(stderr, "usage: ksm_grid [-X port] project.kgp\n");
        return 1;
    }
    std::vector<std::string> written;
    int status;
    {
        // The kill handler sees the files as the run makes them.
        struct Mirror : ksm_grid::Reporter {
            ChildReporter &inner;
            std::vector<std::string> &written;
            explicit Mirror(ChildReporter &r, std::vector<std::string> &w) : inner(r), written(w) {}
            void sync() {
                std::lock_guard<std::mutex> hold(files_lock);
                files = written;
            }
            void message(const char *text) override { inner.message(text); }
            void percent(int value) override {
                sync();
                inner.percent(value);
            }
        } mirror(reporter, written);
        status = ksm_grid::run_project(argv[ksm_optind], mirror, written);
        mirror.sync();
    }
    reporter.percent(status == 0 ? 100 : 99);
    std::fflush(ksm_ReturnStdOut());
    std::fflush(ksm_ReturnStdErr());
    return status;
}
