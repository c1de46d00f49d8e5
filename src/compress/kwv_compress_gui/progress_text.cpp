/*
 * Turns the compression's numbers into display text and touches no window. time_span_text is the
 * base: the time left and the finishing time both pass through it. FinishingCount is the one piece
 * with state, and its owner has to call tick once a second. completion_report builds its text
 * piece by piece through the local format helper.
 */
#include "progress_text.h"

#include "reports.h"

#include <cmath>
#include <cstdio>

namespace kwv_compress_gui {

std::string time_span_text(long long seconds) {
    if (seconds < 0)
        seconds = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld:%02lld", seconds / 86400,
                  seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

ProgressView progress_view(int percent, long long elapsed_seconds, const std::string &caption) {
    ProgressView view;
    // At 0 or 1 percent time_changed stays false and time_text empty, which also keeps zero out of
    // the division below. At 20 percent after 60 seconds the estimate is 60 / 20 * 80 = 240, shown
    // as "0:00:04:00".
    if (percent > 1) {
        view.time_changed = true;
        const double left =
            static_cast<double>(elapsed_seconds) / percent * static_cast<double>(100 - percent);
        view.time_text = time_span_text(static_cast<long long>(left));
    }
    view.caption = std::to_string(percent) + "% " + caption;
    return view;
}

std::string finishing_time_text(long long elapsed_seconds) {
    return time_span_text(static_cast<long long>(static_cast<double>(elapsed_seconds) * 0.05));
}

FinishingCount::FinishingCount(long long elapsed_seconds)
    : first_(static_cast<long long>(static_cast<double>(elapsed_seconds) * 0.1)), seconds_(first_) {
}

void FinishingCount::tick() {
    if (seconds_ > 0)
        --seconds_;
    // The wrap sets the seconds from first_, not from the running count: with first_ 200 the
    // hundredth tick gives bar 1 and 100 seconds.
    if (++bar_ > 99) {
        bar_ = 1;
        seconds_ = first_ - 100 > 0 ? first_ - 100 : 0;
    }
}

namespace {

template <typename... T> std::string format(const char *f, T... values) {
    // The first call only measures; a negative result gives an empty string.
    const int n = std::snprintf(nullptr, 0, f, values...);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(s.data(), s.size() + 1, f, values...);
    return s;
}

} // namespace

std::string completion_report(const ReportFacts &f) {
    std::string text = format("Compression of file %s to\r\n", f.input.c_str());
    text +=
        format(f.jpeg2000 ? "JPEG 2000 file %s complete.\r\n" : "KWV v2.0 file %s complete.\r\n",
               f.output.c_str());
    // A whole ratio is written without decimals, 12 as "12:1"; 12.04 is not whole and becomes
    // "12.0:1".
    const int precision = f.actual_ratio != std::floor(f.actual_ratio) ? 1 : 0;
    text +=
        format("Actual compression ratio is %.*lf:1, target ratio was ", precision, f.actual_ratio);
    text += f.target_ratio == 1 && f.jpeg2000
                ? std::string("lossless (1:1)\r\n")
                : format("%ld:1\r\n", static_cast<long>(f.target_ratio));
    text += format("Output filesize is %s\r\n", f.output_size.c_str());
    text += format("Time taken was %s at %.2lf MB/s.", kwv_compress::time_text(f.seconds).c_str(),
                   f.mb_per_second);
    return text;
}

} // namespace kwv_compress_gui
