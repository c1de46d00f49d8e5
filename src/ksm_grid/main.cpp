// ksm_grid [-X port] project.kgp: grids the project's first grid into a native dataset. As a
// child of the gridding wizard (-X) it reports "COMPLETE: n" lines and channel messages.
#include "grid_run.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/util/options.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <cstdio>
#include <unistd.h>

namespace {

// A kill request: the data file being written goes, and the old dataset (or none) is put back;
// the run ends as failed. The header lock first, as every header writer takes it, so that no
// header is put in place after the old one is back.
void kill_handler(int) {
    kss_mutex_on();
    kestrum::end_replacements();
    kestrum::end_replaced_files();
    _exit(1);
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
    const int status = ksm_grid::run_project(argv[ksm_optind], reporter);
    reporter.percent(status == 0 ? 100 : 99);
    std::fflush(ksm_ReturnStdOut());
    std::fflush(ksm_ReturnStdErr());
    return status;
}
