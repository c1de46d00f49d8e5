// Feeds arbitrary byte streams, cut into arbitrary pieces, to the channel reader and checks it
// against a plain decoder of the same framing: the same messages in the same order, each
// terminated one past its length, and a failure exactly where a length is no message of ours.
#include "vcomm_frame.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte chooses the size of the pieces the stream arrives in.
    std::size_t piece = 1 + data[0] % 64;
    const char *stream = reinterpret_cast<const char *>(data + 1);
    std::size_t n = size - 1;

    // Reference: whole messages from the start, up to a length above the limit.
    std::vector<std::string> expected;
    bool bad = false;
    std::size_t pos = 0;
    while (n - pos >= 4) {
        std::uint32_t len = ksmguig::vcomm_decode_length(data + 1 + pos);
        if (len > ksmguig::kVcommMaxMessage) {
            bad = true;
            break;
        }
        if (n - pos - 4 < len)
            break;
        expected.emplace_back(stream + pos + 4, len);
        pos += 4 + len;
    }

    ksmguig::VcommReader reader;
    std::vector<std::string> got;
    bool failed = false;
    for (std::size_t at = 0; at < n && !failed; at += piece) {
        std::size_t k = std::min(piece, n - at);
        failed = !reader.feed(stream + at, k, [&](char *d, int len) {
            if (len < 0 || d[len] != '\0')
                std::abort();
            got.emplace_back(d, std::size_t(len));
        });
    }
    if (failed != bad || got != expected)
        std::abort();
    if (!bad && reader.pending() != n - pos)
        std::abort();
    return 0;
}
