// Any bytes as a polarimetric file: the text up to the first NUL as its ".kss" header, the rest
// as its data file; then its size, a pixel and a window of it through the radar library, and whole
// lines as the polarimetric import reads them. Each call computes or refuses.
#include "scratch_directory.h"
#include "translator_reading.h"

#include "radar/radar.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    const size_t header_size = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    const std::string &dir = fuzz_files::scratch_directory("polsig_file_fuzz");
    const std::string header = dir + "/pol.kss";
    fuzz_reading::write_input(header, data, header_size);
    const size_t rest = nul != nullptr ? size - header_size - 1 : 0;
    fuzz_reading::write_input(dir + "/pol", nul != nullptr ? nul + 1 : data, rest);
    int cells = 0, lines = 0;
    polsig_size(header.c_str(), &cells, &lines);
    std::vector<double> co(961), cross(961);
    polsig(header.c_str(), 0, 0, 6, 3, co.data(), cross.data());
    polsig(header.c_str(), cells - 1, lines - 1, 6, 3, co.data(), cross.data());
    polsigw(header.c_str(), 0, 0, 2, 2, 6, 3, co.data(), cross.data());
    polsigw(header.c_str(), -1, -1, 3, 3, 6, 3, co.data(), cross.data());
    // The import's reading of whole lines, into a buffer of the size the file claims.
    if (cells > 0 && cells <= 4096 && lines > 0) {
        std::vector<double> pixels(static_cast<size_t>(cells) * 16 * 2);
        polsig_read_lines(header.c_str(), 0, lines > 1 ? 2 : 1, pixels.data());
        polsig_read_lines(header.c_str(), lines - 1, 1, pixels.data());
        polsig_read_lines(header.c_str(), lines - 1, 2, pixels.data());
    }
    return 0;
}
