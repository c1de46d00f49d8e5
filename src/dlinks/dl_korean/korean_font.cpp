// korean_font: writes the Korean link's font files from an outline font: for every glyph index
// of korean.idx (the KS X 1001 code of that index converted to Unicode by the C library's EUC-KR
// conversion) the glyph's outline scaled into the 800 x 800 em square, y downwards from the
// font's ascender, as big-endian records of korean.psf: x, y (32-bit floats) and an operation
// (16-bit): 0 move, 1 line, 2 cubic curve (three records), 3 close, 0x8000 the end of the glyph.
// Usage: korean_font FONT.ttf OUTPUT-DIRECTORY
#include "korean_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

struct Writer {
    std::vector<uint8_t> data;
    double scale = 1, ascender = 0;
    double lx = 0, ly = 0;
    bool open = false;

    void u32(uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            data.push_back(static_cast<uint8_t>(v >> s));
    }
    void record(double x, double y, uint16_t op) {
        const float fx = static_cast<float>(x * scale),
                    fy = static_cast<float>((ascender - y) * scale);
        uint32_t bx, by;
        std::memcpy(&bx, &fx, 4);
        std::memcpy(&by, &fy, 4);
        u32(bx);
        u32(by);
        data.push_back(static_cast<uint8_t>(op >> 8));
        data.push_back(static_cast<uint8_t>(op));
    }
    void close() {
        if (open)
            record(lx, ly, 3);
        open = false;
    }
};

int move_to(const FT_Vector *to, void *user) {
    auto *w = static_cast<Writer *>(user);
    w->close();
    w->record(to->x, to->y, 0);
    w->lx = to->x;
    w->ly = to->y;
    w->open = true;
    return 0;
}

int line_to(const FT_Vector *to, void *user) {
    auto *w = static_cast<Writer *>(user);
    w->record(to->x, to->y, 1);
    w->lx = to->x;
    w->ly = to->y;
    return 0;
}

int cubic_to(const FT_Vector *c1, const FT_Vector *c2, const FT_Vector *to, void *user) {
    auto *w = static_cast<Writer *>(user);
    w->record(c1->x, c1->y, 2);
    w->record(c2->x, c2->y, 2);
    w->record(to->x, to->y, 2);
    w->lx = to->x;
    w->ly = to->y;
    return 0;
}

// A quadratic segment is exactly the cubic with its control points two thirds of the way to the
// quadratic one.
int conic_to(const FT_Vector *q, const FT_Vector *to, void *user) {
    auto *w = static_cast<Writer *>(user);
    const double x0 = w->lx, y0 = w->ly;
    w->record(x0 + 2.0 / 3 * (q->x - x0), y0 + 2.0 / 3 * (q->y - y0), 2);
    w->record(to->x + 2.0 / 3 * (q->x - to->x), to->y + 2.0 / 3 * (q->y - to->y), 2);
    w->record(to->x, to->y, 2);
    w->lx = to->x;
    w->ly = to->y;
    return 0;
}

uint32_t unicode_of(iconv_t cd, uint8_t lead, uint8_t trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8] = {};
    char *ip = in, *op = out;
    size_t il = 2, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4)
        return 0;
    uint32_t u;
    std::memcpy(&u, out, 4);
    return u;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &data) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FONT OUTPUT-DIRECTORY\n", argv[0]);
        return 2;
    }
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "%s: cannot read the font %s\n", argv[0], argv[1]);
        return 1;
    }
    iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "%s: no EUC-KR conversion\n", argv[0]);
        return 1;
    }
    Writer glyphs;
    // The font's whole line, ascender to descender, fills the square, so that no glyph reaches
    // out of the box of its line.
    glyphs.scale = 800.0 / (face->ascender - face->descender);
    glyphs.ascender = face->ascender;
    std::vector<uint8_t> index;
    FT_Outline_Funcs funcs{move_to, line_to, conic_to, cubic_to, 0, 0};
    for (int g = 0; g < korean::kGlyphs; ++g) {
        const uint32_t offset = static_cast<uint32_t>(glyphs.data.size());
        for (int s = 24; s >= 0; s -= 8)
            index.push_back(static_cast<uint8_t>(offset >> s));
        uint8_t lead = 0, trail = 0;
        korean::code_of(g, &lead, &trail);
        const uint32_t u = unicode_of(cd, lead, trail);
        if (u != 0 && FT_Load_Char(face, u, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline_Decompose(&face->glyph->outline, &funcs, &glyphs);
            glyphs.close();
        }
        glyphs.record(0, glyphs.ascender, 0x8000);
    }
    iconv_close(cd);
    const std::string dir = argv[2];
    if (!write_file(dir + "/korean.idx", index) || !write_file(dir + "/korean.psf", glyphs.data)) {
        std::fprintf(stderr, "%s: cannot write the font files in %s\n", argv[0], argv[2]);
        return 1;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return 0;
}
