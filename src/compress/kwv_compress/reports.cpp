// The console compressor's reports.
#include "reports.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace kwv_compress {

namespace {

std::string format(const char *f, ...) __attribute__((format(printf, 1, 2)));
// Each call gives at most 4095 characters and cuts what is longer, so the reports are put together
// from several calls, each with its own limit.
std::string format(const char *f, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Zero takes no "s": the text is "0 second".
const char *plural(int64_t n) {
    return n >= 2 ? "s" : "";
}

// A size's value and unit: GB above 2^30 bytes, MB above 2^20, else KB.
std::string size_line(const char *head, int64_t bytes, const std::string &tail) {
    // The units are tried from the largest down, and a size equal to a limit stays in the smaller
    // unit: 1048576 bytes print as 1024KB and 1048577 as 1.00MB. Under half a kilobyte prints as
    // 0KB.
    if (bytes > 1073741824)
        return format("%s%.2lfGB%s", head, static_cast<double>(bytes) / 1073741824.0, tail.c_str());
    if (bytes > 1048576)
        return format("%s%.2lfMB%s", head, static_cast<double>(bytes) / 1048576.0, tail.c_str());
    return format("%s%.0lfKB%s", head, static_cast<double>(bytes) / 1024.0, tail.c_str());
}

} // namespace

// Takes days, hours and minutes off in turn and leaves out those that do not apply; the seconds
// are always given. 3661 gives 1 hour with 61 left, then 1 minute with 1 left. The comparisons are
// strict, so exactly 60 stays "60 seconds".
std::string time_text(double seconds) {
    int64_t s = static_cast<int64_t>(std::trunc(seconds + 0.5));
    std::string t;
    if (s > 86400) {
        t += format("%" PRId64 " day%s, ", s / 86400, plural(s / 86400));
        s %= 86400;
    }
    if (s > 3600) {
        t += format("%" PRId64 " hour%s, ", s / 3600, plural(s / 3600));
        s %= 3600;
    }
    if (s > 60) {
        t += format("%" PRId64 " minute%s, ", s / 60, plural(s / 60));
        s %= 60;
    }
    t += format("%" PRId64 " second%s", s, plural(s));
    return t;
}

std::string size_report(const SizeFacts &f) {
    std::string r;
    r += size_line(
        "Input:  ", f.input_size,
        format(" [%" PRIu64 " x %" PRIu64 " by %lu bands].\n", f.cells, f.lines, f.bands));
    r += size_line("Output: ", f.output_size, format(" at %.0f:1\n", f.target_ratio));
    // The sign of a cell size is dropped, so a negative y increment prints as a positive size.
    r += format("Input cell size x: %.15f\nInput cell size y: %.15f\n", std::fabs(f.cell_x),
                std::fabs(f.cell_y));
    r += format("Input cells per line: %" PRIu64 "\nInput number of lines: %" PRIu64 "\n",
                f.input_cells, f.input_lines);
    return r;
}

// Without a successful compression, as with -show, the report is the closing line end alone.
std::string completion_report(const CompletionFacts &f) {
    std::string text;
    if (f.compressed) {
        if (f.percent >= 100) {
            text = format("Compression of file %s to\r\n", f.input.c_str());
            text += format(f.jpeg2000 ? "JPEG 2000 file %s complete.\r\n"
                                      : "KWV v2.0 file %s complete.\r\n",
                           f.output.c_str());
            // Turns the notice's "\n" line ends into "\r\n". On the last line find gives npos,
            // which min brings down to the size; start then passes the size and the loop ends.
            // "a\nb" gives two lines, and a "\n" at the very end adds no empty one.
            for (size_t start = 0; start < f.notice.size();) {
                const size_t end = std::min(f.notice.find('\n', start), f.notice.size());
                text += f.notice.substr(start, end - start) + "\r\n";
                start = end + 1;
            }
            // A whole ratio prints without decimals, 20 as "20:1", and any other with one, 19.6 as
            // "19.6:1".
            const int precision = f.actual_ratio != std::floor(f.actual_ratio) ? 1 : 0;
            text += format("Actual compression ratio is %.*lf:1, target ratio was ", precision,
                           f.actual_ratio);
            // A target of 1 is called lossless for JPEG 2000 only; the wavelet format prints it as
            // "1:1".
            text += f.target_ratio == 1 && f.jpeg2000 ? std::string("lossless (1:1)\r\n")
                                                      : format("%ld:1\r\n", f.target_ratio);
            text += format("Time taken was %s at %.2lf MB/s.", time_text(f.seconds).c_str(),
                           f.mb_per_second);
        } else {
            text = format("Image compression stopped at %d%%\r\n", f.percent);
        }
    }
    return text + "\r\n";
}

} // namespace kwv_compress
