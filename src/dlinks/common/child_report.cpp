/*
 * Captures as a string what report_child_error2 hands to a printf-like callback, and gives the run
 * its failure exception and descriptor helper. Both report functions share g_report, so reports
 * must be made one at a time.
 */
#include "dlinks/child_report.h"

#include "dlinks/dlink_common.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/text.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace dlinks {
namespace {

std::string g_report;
int collect_report(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    g_report = kestrum::text::vformat_text(fmt, ap);
    va_end(ap);
    return 0;
}

} // namespace

[[noreturn]] void fail(const std::string &message) {
    throw Failure{message};
}

std::string child_report(int *err_fd, int status, const char *label) {
    // Without this a report that never calls back would return the previous child's text.
    g_report.clear();
    report_child_error2(err_fd, status, label, collect_report);
    return g_report;
}

std::string saved_report(const std::string &saved, int status, const char *label) {
    int p[2];
    if (pipe(p) != 0)
        return child_report(nullptr, status, label);
    // Written before anything reads the pipe, so the text is cut to a length that does not block
    // the write.
    write_all(p[1], saved.substr(0, 4096));
    // With the write end closed, the reader meets the end of the file after the saved text.
    close(p[1]);
    std::string report = child_report(&p[0], status, label);
    if (p[0] >= 0)
        close(p[0]);
    return report;
}

void close_fd(int *fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

} // namespace dlinks
