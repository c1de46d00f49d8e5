// The Korean annotation links' shared work.
#include "korean_glyphs.h"

#include "dlinks/dlink_common.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korean {

// The three subtractions close the gaps left by rows without glyphs, so that the indexes run on:
// 172, 254 gives 16168 + 254 - 15295 = 1127 and 176, 161 gives 16544 + 161 - 15577 = 1128. The
// last one, 254, 254, gives 8459, which is kGlyphs - 1.
int glyph_of(uint8_t v, uint8_t c) {
    if (v < 161 || c < 161)
        return -1;
    int g;
    if (v <= 172)
        g = v * 94 + c - 15295;
    else if (v <= 200)
        g = v * 94 + c - 15577;
    else
        g = v * 94 + c - 15671;
    return g >= 0 && g < kGlyphs ? g : -1;
}

// The full-width forms begin at glyph 188, the first of row 163: "!" is 33 + 155 = 188 and "~" is
// 126 + 155 = 281. A blank has no glyph, so draw puts nothing down for it and just moves the pen.
int ascii_glyph(uint8_t c) {
    return c >= '!' && c <= '~' ? c + 155 : -1;
}

// Inverse of glyph_of for an index from 0 to kGlyphs - 1, which is not checked here. Index 1128
// has row 12 and column 0: 161 + 12 + 3 gives lead 176, with trail 161. From row 37 on the offset
// is 4, as the index leaves out lead 201 too.
void code_of(int glyph, uint8_t *lead, uint8_t *trail) {
    const int row = glyph / 94, col = glyph % 94;
    *lead = static_cast<uint8_t>(row < 12 ? 161 + row : row < 37 ? 161 + row + 3 : 161 + row + 4);
    *trail = static_cast<uint8_t>(161 + col);
}

// One pass over the text, a record at a time: three numbers, then a quoted string. The end of the
// text ends the parse with success wherever it comes, and a record not complete by then is left
// out; records found before a failure stay in the vector.
bool parse_annotations(const std::string &text, std::vector<Record> *records, std::string *reason) {
    size_t p = 0;
    const size_t n = text.size();
    auto line_break = [&](size_t at) -> size_t { // length of a line break at `at`, or 0
        if (at < n && text[at] == '\n')
            return 1;
        if (at + 1 < n && text[at] == '\r' && text[at + 1] == '\n')
            return 2;
        return 0;
    };
    for (;;) {
        Record r;
        double *numbers[3] = {&r.x, &r.y, &r.size};
        for (double *number : numbers) {
            while (p < n && !std::isdigit(static_cast<unsigned char>(text[p])) && text[p] != '.')
                ++p;
            if (p >= n)
                return true;
            const size_t start = p;
            while (p < n && (std::isdigit(static_cast<unsigned char>(text[p])) || text[p] == '.'))
                ++p;
            if (p - start > kMaxToken) {
                *reason = "a number longer than 1279 bytes";
                return false;
            }
            *number = std::strtod(text.substr(start, p - start).c_str(), nullptr);
        }
        while (p < n && text[p] != '"')
            ++p;
        if (p >= n)
            return true;
        ++p;
        std::string line;
        bool closed = false;
        auto end_line = [&]() {
            r.lines.push_back(line);
            line.clear();
        };
        // The bytes can be looked at singly: quote, backslash and line breaks are all below 0x80,
        // so neither byte of a two-byte character is taken for one of them.
        while (p < n && !closed) {
            const char c = text[p];
            if (c == '"') {
                closed = true;
                ++p;
            } else if (c == '\\' && p + 1 < n) {
                if (text[p + 1] == 'n') {
                    end_line();
                    p += 2;
                } else if (const size_t b = line_break(p + 1)) {
                    p += 1 + b;
                } else {
                    line += text[p + 1];
                    p += 2;
                }
            } else if (c == '\\') {
                ++p; // the end of the file follows
            } else if (const size_t b = line_break(p)) {
                end_line();
                p += b;
            } else {
                line += c;
                ++p;
            }
            if (line.size() > kMaxToken) {
                *reason = "a text line longer than 1279 bytes";
                return false;
            }
        }
        if (!closed)
            return true; // the end of the file inside a record drops it
        // Text after the last line break still makes a line. A string that ends in a break gets no
        // empty line for it, and an empty string makes a record without lines.
        if (!line.empty())
            end_line();
        for (const std::string &l : r.lines)
            for (size_t i = 0; i < l.size(); ++i)
                if ((static_cast<unsigned char>(l[i]) & 0x80) != 0) {
                    // draw pairs the bytes the same way and extents counts two bytes as one
                    // full-width character, so a lead byte must be followed by a byte with its
                    // high bit set.
                    if (i + 1 >= l.size() || (static_cast<unsigned char>(l[i + 1]) & 0x80) == 0) {
                        *reason = "a two-byte character without its second byte";
                        return false;
                    }
                    ++i;
                }
        records->push_back(std::move(r));
    }
}

bool read_link(int argc, char **argv, bool drawing, Link *link, std::string *message) {
    if (argc != dlinks::kLinkArgc) {
        char text[120];
        std::snprintf(text, sizeof text, "Wrong number of arguments, expected %d, received %d.\n",
                      dlinks::kLinkArgc, argc);
        *message = text;
        return false;
    }
    link->args.clear();
    for (int i = 0; i < argc; ++i)
        link->args.push_back(i == 0 ? argv[0] : dlinks::strip_quotes(argv[i]));
    std::vector<std::string> &a = link->args;
    link->tlx = std::atof(a[7].c_str());
    link->tly = std::atof(a[8].c_str());
    link->brx = std::atof(a[9].c_str());
    link->bry = std::atof(a[10].c_str());
    int *const whole[4] = {&link->cw, &link->ch, &link->xdpi, &link->ydpi};
    for (size_t i = 0; i < 4; ++i) {
        // Whole numbers written as reals; one beyond the integers has no whole value to take.
        const double v = std::atof(a[11 + i].c_str());
        // Written as a negated test so that a NaN is refused too; the cast below is undefined for
        // a value an int cannot hold. 12.9 becomes 12.
        if (!(std::fabs(v) < 2147483648.0)) {
            *message =
                "Argument " + std::to_string(11 + i) + " is out of range: " + a[11 + i] + "\n";
            return false;
        }
        *whole[i] = static_cast<int>(v);
    }
    link->raw = drawing && a[4] == "RAW";
    if (dlinks::same_word(a[1], "postscript")) {
        // draw divides by both differences to get its scales. The mapinfo command needs no such
        // division, so equal corners pass there.
        if (link->tlx == link->brx || link->tly == link->bry) {
            *message = "The Top-Left and Bottom-Right corners must be different\n";
            return false;
        }
    } else if (dlinks::same_word(a[1], "mapinfo")) {
        if (a[2] != "RAW") {
            a[4] = "EN";
        } else {
            // dl_koreaninit prints these arguments back, so the changes made here reach its
            // caller.
            a[3] = a[4] = "RAW";
            link->raw = true;
        }
        a[5] = "METERS";
    } else {
        *message = "unknown link command: " + a[1];
        return false;
    }
    // Raw y grows down the page and map y grows up, so the top corner has the smaller y in the
    // first case and the larger in the second; draw's vertical scale is then positive.
    if (link->tly != link->bry && (link->raw ? link->tly > link->bry : link->tly < link->bry)) {
        *message = "invalid annotation input: the corners are in the wrong vertical order\n";
        return false;
    }
    return true;
}

// Bytes times half the size is the width, since a two-byte character advances draw's pen by the
// size and an ASCII one by half of it: 3 ASCII and 2 Korean characters at size 10 are 7 bytes, so
// 35. Without records the box is left as the caller set it.
bool extents(const std::vector<Record> &records, bool raw, Box *box) {
    bool first = true;
    for (const Record &r : records) {
        size_t longest = 0;
        for (const std::string &l : r.lines)
            longest = std::max(longest, l.size());
        const double w = static_cast<double>(longest) * r.size / 2;
        const double h = static_cast<double>(r.lines.size()) * r.size;
        // The lines go down the page from the record's y.
        const double top = r.y, bottom = raw ? r.y + h : r.y - h;
        if (first) {
            *box = Box{r.x, top, r.x + w, bottom};
            first = false;
            continue;
        }
        box->left = std::min(box->left, r.x);
        box->right = std::max(box->right, r.x + w);
        box->top = raw ? std::min(box->top, top) : std::max(box->top, top);
        box->bottom = raw ? std::max(box->bottom, bottom) : std::min(box->bottom, bottom);
    }
    return !first;
}

namespace {

bool read_file(const std::string &path, std::string *out) {
    FILE *f = std::fopen(path.c_str(), "rbe");
    if (f == nullptr)
        return false;
    char piece[65536];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, f)) > 0)
        out->append(piece, got);
    std::fclose(f);
    return true;
}

// Big-endian, whatever the machine's own order. The caller checks that four bytes remain. Each
// goes through unsigned char first, or a byte from 0x80 up would spread its sign over the higher
// ones.
uint32_t be32(const std::string &s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

float befloat(const std::string &s, size_t at) {
    const uint32_t bits = be32(s, at);
    float f;
    std::memcpy(&f, &bits, 4);
    // An infinity or NaN in the font file becomes 0, so it never reaches the PostScript as a word
    // that is no number.
    return std::isfinite(f) ? f : 0.0f;
}

} // namespace

bool load_font(Font *font, std::string *missing) {
    const char *home = std::getenv("KESTRUM");
    const std::string dir = std::string(home != nullptr ? home : "/usr/lib") + "/locale/korean";
    for (auto [name, out] :
         {std::pair{"/korean.idx", &font->index}, std::pair{"/korean.psf", &font->outlines}})
        if (!read_file(dir + name, out)) {
            *missing = dir + name;
            return false;
        }
    return true;
}

bool draw(const std::vector<Record> &records, const Font &font, const Link &k, std::string *out,
          std::string *message) {
    const double xs = k.cw / (k.brx - k.tlx);
    const double ys = k.raw ? k.ch / (k.bry - k.tly) : k.ch / (k.tly - k.bry);
    char text[200];
    for (const Record &r : records) {
        // An outline is drawn on a grid of 800 units to the size; ASCII glyphs are squeezed to
        // half the width through hs.
        const double gs = r.size / 800;
        double pen = r.x;
        // The baseline of the first line lies one size below the record's y.
        double line_y = k.raw ? r.y + r.size : r.y - r.size;
        for (const std::string &l : r.lines) {
            for (size_t i = 0; i < l.size(); ++i) {
                const uint8_t c = static_cast<uint8_t>(l[i]);
                int glyph;
                double hs;
                if ((c & 0x80) != 0 && i + 1 < l.size()) {
                    glyph = glyph_of(c, static_cast<uint8_t>(l[++i]));
                    hs = gs;
                } else {
                    glyph = ascii_glyph(c);
                    hs = gs / 2;
                }
                if (glyph >= 0 && static_cast<size_t>(glyph) * 4 + 4 <= font.index.size()) {
                    size_t at = be32(font.index, static_cast<size_t>(glyph) * 4);
                    // Height of the baseline above the bottom corner, as PostScript counts y
                    // upward. An outline's y runs down from the top: 800 lies on the baseline, 0
                    // one size above it.
                    const double d = k.raw ? k.bry - line_y : line_y - k.bry;
                    auto device = [&](size_t rec, double *X, double *Y) {
                        *X = (pen - k.tlx + befloat(font.outlines, rec) * hs) * xs;
                        *Y = ((800 - befloat(font.outlines, rec + 4)) * gs + d) * ys;
                    };
                    *out += "newpath\n";
                    double px = 0, py = 0;
                    bool first = true;
                    // An outline is a run of 10-byte steps: x and y as 4-byte floats, then a
                    // 2-byte operation. An operation with its high bit set ends the run.
                    while (at + 10 <= font.outlines.size()) {
                        const unsigned op = static_cast<unsigned char>(font.outlines[at + 8]) << 8 |
                                            static_cast<unsigned char>(font.outlines[at + 9]);
                        if ((op & 0x8000) != 0)
                            break;
                        double X, Y;
                        device(at, &X, &Y);
                        if (first) {
                            // The relative operators are written as differences from the last
                            // point, held in px and py; the first step has none before it, so it
                            // counts from itself.
                            px = X;
                            py = Y;
                            first = false;
                        }
                        if (op == 0) {
                            std::snprintf(text, sizeof text, "%5.3f %5.3f moveto\n", X, Y);
                        } else if (op == 1) {
                            std::snprintf(text, sizeof text, "%5.3f %5.3f rlineto\n", X - px,
                                          Y - py);
                        } else if (op == 2) {
                            // A curve takes three steps, 30 bytes: two control points and the end,
                            // all relative to the point before the curve.
                            if (at + 30 > font.outlines.size())
                                break;
                            double X2, Y2, X3, Y3;
                            device(at + 10, &X2, &Y2);
                            device(at + 20, &X3, &Y3);
                            std::snprintf(text, sizeof text,
                                          "%5.3f %5.3f %5.3f %5.3f %5.3f %5.3f rcurveto\n", X - px,
                                          Y - py, X2 - px, Y2 - py, X3 - px, Y3 - py);
                            X = X3;
                            Y = Y3;
                            at += 20;
                        } else if (op == 3) {
                            std::snprintf(text, sizeof text, "closepath\n");
                        } else {
                            std::snprintf(text, sizeof text, "Error in font_data!: %u\n", op);
                            *message = text;
                            return false;
                        }
                        *out += text;
                        px = X;
                        py = Y;
                        at += 10;
                    }
                    *out += "fill\n";
                }
                // The pen moves on even when there was no outline, which is what makes a blank
                // leave a gap.
                pen += hs * 800;
            }
            pen = r.x;
            line_y += k.raw ? r.size : -r.size;
        }
    }
    *out += "showpage\n";
    return true;
}

bool read_input(int argc, char **argv, bool drawing, Link *link, Font *font,
                std::vector<Record> *records) {
    const char *name = argc > 0 ? argv[0] : (drawing ? "dl_korean" : "dl_koreaninit");
    std::string message;
    if (!read_link(argc, argv, drawing, link, &message)) {
        std::fprintf(stderr, "%s: %s", name, message.c_str());
        return false;
    }
    if (!load_font(font, &message)) {
        std::fprintf(stderr, "%s: cannot open %s\n", name, message.c_str());
        return false;
    }
    std::string text;
    if (FILE *f = std::fopen(link->args[15].c_str(), "rbe")) {
        char piece[4096];
        for (size_t got; (got = std::fread(piece, 1, sizeof piece, f)) > 0;)
            text.append(piece, got);
        std::fclose(f);
    }
    if (!parse_annotations(text, records, &message)) {
        std::fprintf(stderr, "%s: invalid annotation input: %s\n", name, message.c_str());
        return false;
    }
    return true;
}

} // namespace korean
