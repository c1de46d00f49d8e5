// The import front end's reader of an import program's tagged lines and error lines: any bytes,
// in reads of any size, never read past a buffer or lose a byte; a question stops the reading
// until the next examination.
#include "tagged_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Sink : importgui::LineSink {
    std::size_t shown = 0;
    void progress(int percent) override {
        if (percent < 0 || percent > 100)
            std::abort();
    }
    void text(const std::string &t) override { shown += t.size(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    importgui::TaggedLineReader reader;
    importgui::ErrorLines errors;
    Sink sink;
    std::size_t at = 0, error_bytes = 0;
    // The first byte of each step chooses the size of the read, as the pipe gives it.
    while (at < size) {
        const std::size_t want = 1 + data[at++] * 13u % 3000u;
        const std::size_t room = reader.room();
        const std::size_t n = std::min({want, room, size - at});
        if (n > 0)
            reader.add(reinterpret_cast<const char *>(data + at), n);
        const std::size_t e = std::min({want, errors.room(), size - at});
        error_bytes += errors.add(reinterpret_cast<const char *>(data + at), e).size();
        at += std::max(n, e);
        for (int questions = 0; questions < 4; ++questions)
            if (reader.examine(sink) == importgui::Question::none)
                break;
        if (reader.room() == 0 && reader.examine(sink) == importgui::Question::none &&
            reader.room() == 0)
            std::abort(); // a full buffer must never stay full: it would read as the end
    }
    if (errors.take_rest().size() + error_bytes > size)
        std::abort();
    return 0;
}
