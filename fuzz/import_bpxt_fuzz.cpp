// XT images: the header file's lines (up to 256 characters each) and a band file's label, then
// the cells of a record of the label's type.
#include "bpxt.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kestrum::imp;
    XtImage image;
    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, std::min<size_t>(end - at, 256));
        xt_header_line(line.c_str(), &image);
        at = end + 1;
    }
    xt_label(data, static_cast<int>(size < 512 ? size : 512), 0, &image);
    std::vector<unsigned char> cells(512);
    std::memcpy(cells.data(), data, size < cells.size() ? size : cells.size());
    xt_cells(cells.data(), static_cast<int>(cells.size()) / image.cell_bytes, image);
    return 0;
}
