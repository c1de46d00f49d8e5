// The export front end's reader of an export program's protocol lines and error lines: any
// bytes, in reads of any size, never lose or invent a byte, take every line whole and stop at
// each question until the next examination.
#include "protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Sink : exportgui::LineSink {
    void progress(int percent) override {
        if (percent < 0 || percent > 100)
            std::abort();
    }
    void text(const std::string &) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    exportgui::ProtocolReader reader;
    exportgui::ErrorLines errors;
    Sink sink;
    std::size_t at = 0, error_bytes = 0;
    // The first byte of each step chooses the size of the read, as the pipe gives it.
    while (at < size) {
        const std::size_t want = 1 + data[at++] % reader.room();
        const std::size_t n = std::min(want, size - at);
        reader.add(reinterpret_cast<const char *>(data + at), n);
        error_bytes += errors.add(reinterpret_cast<const char *>(data + at), n).size();
        at += n;
        // Every question takes its line: the questions end.
        while (reader.examine(sink) != exportgui::Question::none) {
        }
        // What stays pending is one unfinished line, shorter than the longest taken whole.
        const std::string &p = reader.pending();
        if (p.size() >= exportgui::kLongestLine || p.find_first_of("\n\r") != std::string::npos)
            std::abort();
    }
    if (errors.take_rest().size() + error_bytes > size)
        std::abort();
    return 0;
}
