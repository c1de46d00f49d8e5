#include "hc/ps_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace kestrum::hc {

void PsWriter::text(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    buffer_.append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
    if (buffer_.size() >= kChunk)
        flush();
}

void PsWriter::raw(const void *data, size_t size) {
    buffer_.append(static_cast<const char *>(data), size);
    if (buffer_.size() >= kChunk)
        flush();
}

void PsWriter::flush() {
    if (!buffer_.empty())
        write_bytes(io_, fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
}

int paper_flag(const char *argument, bool letter_8x11) {
    if (strncasecmp(argument, "LEGAL", 5) == 0)
        return kPaperLegal;
    if (strncasecmp(argument, "A4", 2) == 0)
        return kPaperA4;
    if (strncasecmp(argument, "A3", 2) == 0)
        return kPaperA3;
    if (letter_8x11 && strncasecmp(argument, "8x11", 4) == 0)
        return kPaper8x11;
    return 0;
}

Placement place_on_paper(int32_t width, int32_t height, int papers, bool max_dots_given, int dpi) {
    Placement p;
    const float w = static_cast<float>(width) * 0.72f + 0.5f;
    const float h = static_cast<float>(height) * 0.72f + 0.5f;
    p.w = w;
    p.h = h;
    // A4 wins over A3, A3 over 8x11, 8x11 over LEGAL.
    float page_w = 0, page_h = 0;
    if (papers & kPaperA4) {
        page_w = 612;
        page_h = 762;
    } else if (papers & kPaperA3) {
        page_w = 820;
        page_h = 1180;
    } else if (papers & kPaper8x11) {
        page_w = 612;
        page_h = 840;
    } else if (papers & kPaperLegal) {
        page_w = 612;
        page_h = 1180;
    }
    if (papers) {
        p.x = (page_w - w) / 2;
        p.y = (page_h - h) / 2;
        p.too_large = p.x < 0 || p.y < 0;
    }
    if (max_dots_given) {
        p.w = width;
        p.h = height;
        if (dpi != 0) {
            p.w = static_cast<double>(static_cast<int64_t>(width) * 72 / dpi);
            p.h = static_cast<double>(static_cast<int64_t>(height) * 72 / dpi);
        }
    }
    return p;
}

} // namespace kestrum::hc
