#pragma once
// The compression progress dialog's texts without a window: the time left, the caption and the
// spinner's count-down once the compressor has reached 100 percent.
#include <string>

namespace kwv_compress_gui {

// A time span in whole seconds as "%D:%H:%M:%S": days, then hours, minutes and seconds of two
// digits ("0:00:01:00" for 60).
std::string time_span_text(long long seconds);

// What a progress report below 100 percent changes: the time text (only above 1 percent) and
// the caption ("42% Compressing Image").
struct ProgressView {
    bool time_changed = false;
    std::string time_text;
    std::string caption;
};
ProgressView progress_view(int percent, long long elapsed_seconds, const std::string &caption);

// The time text of the finishing phase: elapsed × 0.05, truncated.
std::string finishing_time_text(long long elapsed_seconds);

// The finishing thread's count-down: starts at elapsed × 0.1, one down a second (not below 0),
// while the bar moves through 1 … 99 and starts again at 1.
class FinishingCount {
  public:
    explicit FinishingCount(long long elapsed_seconds);
    // One second on: the seconds to show and the bar's position.
    void tick();
    long long seconds() const { return seconds_; }
    int bar() const { return bar_; }

  private:
    long long first_;
    long long seconds_;
    int bar_ = 0;
};

} // namespace kwv_compress_gui

namespace kwv_compress_gui {

// The completion report of the message box: the console's report with the output size line,
// the size written as a short size text.
struct ReportFacts {
    std::string input, output;
    bool jpeg2000 = false;
    double actual_ratio = 0;
    double target_ratio = 0;
    std::string output_size; // a short size text
    double seconds = 0, mb_per_second = 0;
};
std::string completion_report(const ReportFacts &facts);

} // namespace kwv_compress_gui
