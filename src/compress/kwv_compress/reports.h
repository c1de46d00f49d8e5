#pragma once
// The console compressor's reports as texts: the size report, the time taken and the completion
// report. No compressor is needed here, only the values it gives.
#include <cstdint>
#include <string>

namespace kwv_compress {

// "1 hour, 1 minute, 1 second" from a time in seconds.
std::string time_text(double seconds);

struct SizeFacts {
    int64_t input_size = 0, output_size = 0; // bytes
    uint64_t cells = 0, lines = 0;           // of the output
    unsigned long bands = 0;
    double target_ratio = 0;
    double cell_x = 0, cell_y = 0; // input cell size
    uint64_t input_cells = 0, input_lines = 0;
};
std::string size_report(const SizeFacts &facts);

struct CompletionFacts {
    bool compressed = false; // the compression returned success (never with -show)
    int percent = 0;
    std::string input, output;
    bool jpeg2000 = false;
    double actual_ratio = 0;
    long target_ratio = 0;
    double seconds = 0, mb_per_second = 0;
    // Why and where the output went when not where it was named ("\n" line ends).
    std::string notice;
};
// The report with its line end.
std::string completion_report(const CompletionFacts &facts);

} // namespace kwv_compress
