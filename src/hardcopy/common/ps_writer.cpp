#include "hc/ps_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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
    if (!buffer_.empty() && !write_bytes(io_, fd_, buffer_.data(), buffer_.size()))
        failed_ = true;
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

bool PageOptions::set(int option, const char *arg, bool letter_8x11) {
    switch (option) {
    case 'n':
        showpage = false;
        return true;
    case 'd':
        dpi = atoi(arg);
        return true;
    case 'm':
        if (sscanf(arg, "%d %d", &left, &bottom) < 1)
            left = bottom = 0;
        return true;
    case 's':
        papers |= paper_flag(arg, letter_8x11);
        return true;
    default:
        return false;
    }
}

bool PageOptions::read_max_dots(int argc, char **argv, int first) {
    if (papers)
        return true;
    if (argc - first < 2)
        return false;
    max_x = atoi(argv[first]);
    max_y = atoi(argv[first + 1]);
    return true;
}

void write_eps2_comments(PsWriter &ps, const char *creator, const char *argv0, int64_t x0,
                         int64_t y0, int64_t x1, int64_t y1) {
    ps.text("%%!PS-Adobe-2.0 EPSF-2.0\n%%%%Creator: %s\n%%%%Title: %s.ps\n%%%%Pages: 1\n", creator,
            argv0);
    ps.text("%%%%BoundingBox: %lld %lld %lld %lld\n%%%%EndComments\n", static_cast<long long>(x0),
            static_cast<long long>(y0), static_cast<long long>(x1), static_cast<long long>(y1));
}

bool EpsArguments::read(const Io &io, int argc, char **argv, const char *usage, const char *unit,
                        const char *unit_lower, double fallback) {
    if (argc != 4) {
        say(io, usage, io.name, io.name);
        return false;
    }
    resolution = atof(argv[1]);
    left = atof(argv[2]);
    bottom = atof(argv[3]);
    if (resolution < 1) {
        say(io, "%s: Warning:  Illegal %s of %lf was specified.\nIt is being set to %g %s.\n",
            io.name, unit, resolution, fallback, unit_lower);
        resolution = fallback;
    }
    return true;
}

void EpsArguments::write_head(PsWriter &ps, const char *creator, const char *argv0,
                              const Header &hd, int &w, int &h) const {
    w = static_cast<int>(hd.width * 72 / resolution);
    h = static_cast<int>(hd.height * 72 / resolution);
    // The box holds the picture where the margins put it, so that a page that places the
    // document by its box shows the whole picture.
    const int x0 = static_cast<int>(left * 72), y0 = static_cast<int>(bottom * 72);
    write_eps2_comments(ps, creator, argv0, x0, y0, int64_t{x0} + w, int64_t{y0} + h);
    ps.text("%%%%EndProlog\n%%%%Page 1 1\n");
}

void EpsArguments::write_placement(PsWriter &ps, int w, int h) const {
    ps.text("%d %d translate\n%d %d scale\n", static_cast<int>(left * 72),
            static_cast<int>(bottom * 72), w, h);
}

void write_colour_head(PsWriter &ps, const char *argv0, const Placement &p, const PageOptions &page,
                       const Header &hd, int string_size) {
    ps.text("%%!PS-Adobe-3.0 EPSF-3.0\n%%%%Creator: %s\n%%%%Title: %s.eps\n%%%%Pages: 1\n", argv0,
            argv0);
    // The box holds the picture where the margins move it.
    const double x = p.x + page.left, y = p.y + page.bottom;
    ps.text("%%%%BoundingBox: %d %d %d %d\n", static_cast<int>(x), static_cast<int>(y),
            static_cast<int>(x + p.w), static_cast<int>(y + p.h));
    ps.text("%%%%EndComments\n%%%%EndProlog\n%%%%Page 1 1\n/picstr %d string def\ngsave\n",
            string_size);
    ps.text("%g %g translate\n%g %g scale\n", x, y, p.w, p.h);
    ps.text("%d %d %d\n[ %d 0 0 -%d 0 %d ]\n", hd.width, hd.height, 8, hd.width, hd.height,
            hd.height);
}

void write_trailer(PsWriter &ps, bool showpage) {
    ps.text("\ngrestore\n%s%%%%Trailer\n", showpage ? "showpage\n" : "");
}

} // namespace kestrum::hc
