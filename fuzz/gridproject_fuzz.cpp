// Reads any input as a gridding project; what reads is written, read back and written again,
// and the second writing must equal the first. Nothing may crash or leak.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridproject.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The project read from text, written to a text ("" when the read or the write failed).
std::string read_and_write(const std::string &text) {
    KSMProjectinfo *project = nullptr;
    std::string out;
    if (kestrum::eg_from_buffer_of<eg_KSMProjectinfo>(text.c_str(), &project) == 0) {
        char *written = nullptr;
        if (kestrum::ep_to_buffer_of<ep_KSMProjectinfo>(project, &written) == 0 && written)
            out = written;
        safe_free(written);
    }
    ef_KSMProjectinfo(project);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();
    const std::string first = read_and_write(text);
    if (!first.empty() && read_and_write(first) != first)
        std::abort();
    return 0;
}
