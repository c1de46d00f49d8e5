// Text objects drawn on the kit: the ink of each PostScript font against Ghostscript's rendering
// of the same string, a name nothing matches drawn as Courier, the justification of lines about
// the anchor (text) and within the widest line (variable text), and point sizes.
#include "annot_font.h"
#include "annot_state.h"
#include "annot_text.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"
#include "kit_fixture.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kW = 640, kH = 160;

// Ink columns and rows (first and last dark pixel), rows counted from the top.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
    int width() const { return left < 0 ? 0 : right - left + 1; }
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

Ink ink_of(const std::vector<unsigned char> &grey, int w, int h) {
    Ink k;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (grey[size_t(y) * w + x] < 128) {
                if (k.left < 0 || x < k.left)
                    k.left = x;
                if (x > k.right)
                    k.right = x;
                if (k.top < 0)
                    k.top = y;
                k.bottom = y;
            }
    return k;
}

// Ghostscript's rendering of one string in a PostScript font at 96 dots per inch, from 30 pixels
// right of and 40 up from the bottom-left corner.
std::vector<unsigned char> ghostscript(const std::string &font, int points, const std::string &s) {
    const std::string cmd = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r96 -g" +
                            std::to_string(kW) + "x" + std::to_string(kH) +
                            " -sOutputFile=- -c '/" + font + " findfont " + std::to_string(points) +
                            " scalefont setfont 22.5 30 moveto (" + s + ") show showpage'";
    std::vector<unsigned char> out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    int w = 0, h = 0, max = 0;
    char line[256];
    // "P5", comment lines, "w h", "max".
    std::vector<int> numbers;
    while (numbers.size() < 3 && std::fgets(line, sizeof line, p))
        if (line[0] != '#' && line[0] != 'P')
            for (char *t = std::strtok(line, " \n"); t; t = std::strtok(nullptr, " \n"))
                numbers.push_back(std::atoi(t));
    if (numbers.size() == 3)
        w = numbers[0], h = numbers[1], max = numbers[2];
    if (max == 255 && w == kW && h == kH) {
        out.resize(size_t(w) * h);
        if (std::fread(out.data(), 1, out.size(), p) != out.size())
            out.clear();
    }
    pclose(p);
    return out;
}

struct AnnotText : ::testing::Test {
    AnnotDataStruct s;
    Algorithm *a = nullptr;
    void SetUp() override {
        kit_test::start();
        annot_font_table_init();
        ASSERT_EQ(ea_algorithm(&a), 0);
        df_coordspace_noalloc(&a->coordspace);
        a->coordspace.coordinate_type = CoordSys_RAW;
        // Map coordinates are the image's pixels.
        a->TopLeftCorner = {0, double(kH), NAN};
        a->BottomRightCorner = {double(kW), 0, NAN};
        a->AdjustedBottomRight = {double(kW), 0, NAN};
        a->DotsPerInchAcross = a->DotsPerInchDown = 96;
        a->pagesize.PageHeight = 1;
        a->pagesize.Scale = 1000;
        s.algorithm = a;
        s.page_rect = {0, 0, kW, kH};
        KSS_create_fake_dshdr(&s.dshdr, a);
    }
    void TearDown() override {
        annot_frames_free(&s);
        if (s.dshdr)
            ef_dshdr(s.dshdr);
        s.dshdr = nullptr;
        ef_algorithm(a);
    }
    VectorObject *text(int type, double x, double y, double size, const char *font,
                       const std::vector<std::string> &lines, int just = 0) {
        VectorObject *o = nullptr;
        if (type == 3)
            vs_text(&o, CoordSys_RAW, x, y, size);
        else
            vs_vtext(&o, CoordSys_RAW, x, y, size);
        for (size_t i = 0; i < lines.size(); i++)
            vs_string(o, CoordSys_RAW, lines[i].c_str(), i > 0);
        free(o->text.font);
        o->text.font = strdup(font);
        o->text.just = just;
        return o;
    }
    // The object drawn in black on white; grey levels, rows from the top.
    std::vector<unsigned char> drawn(VectorObject *o, vrect *covered = nullptr) {
        vimage *img = vimageCreate(kW, kH);
        vimageFill(img, 255, 255, 255);
        vdrawBeginImage(img);
        vdrawSetRGBColor(0, 0, 0);
        vrect r{};
        (o->type == 3 ? annot_draw_text : annot_draw_vtext)(&s, o, &r, 0);
        vdrawEnd();
        if (covered)
            *covered = r;
        std::vector<unsigned char> grey(size_t(kW) * kH);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                unsigned char c[3];
                vimageGetPixel(img, x, kH - 1 - y, &c[0], &c[1], &c[2]);
                grey[size_t(y) * kW + x] = c[0];
            }
        vimageDestroy(img);
        return grey;
    }
};

TEST_F(AnnotText, EachPostScriptFontInksAsGhostscriptPrintsIt) {
    for (const char *font :
         {"Helvetica", "Helvetica-Bold", "Times-Roman", "Courier", "NewCenturySchlbk-Italic"}) {
        VectorObject *o = text(3, 30, kH - 40, 36, font, {"Kestrum Ag"});
        const Ink ours = ink_of(drawn(o), kW, kH);
        const std::vector<unsigned char> gs = ghostscript(font, 36, "Kestrum Ag");
        ASSERT_FALSE(gs.empty()) << "gs did not render " << font;
        const Ink theirs = ink_of(gs, kW, kH);
        ASSERT_GT(theirs.width(), 100) << font;
        EXPECT_NEAR(ours.width(), theirs.width(), 0.03 * theirs.width())
            << font << " drawn with " << annot_font_kit_name(font);
        EXPECT_NEAR(ours.left, theirs.left, 3) << font;
        vf_obj(o);
    }
    VectorObject *nothing = text(3, 30, kH - 40, 36, "NoSuchFont", {"Kestrum Ag"});
    VectorObject *courier = text(3, 30, kH - 40, 36, "Courier", {"Kestrum Ag"});
    EXPECT_EQ(drawn(nothing), drawn(courier));
    vf_obj(nothing);
    vf_obj(courier);
}

// ImageMagick's label of a string in a font file at 96 dots per inch (Debian's convert under its
// own name), as grey levels with its size.
std::vector<unsigned char> imagemagick(const std::string &file, int points, const std::string &s,
                                       int *w, int *h) {
    const std::string cmd = "convert-im6.q16 -density 96 -pointsize " + std::to_string(points) +
                            " -font '" + file + "' label:" + s + " -depth 8 pgm:-";
    std::vector<unsigned char> out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    std::vector<int> numbers;
    char line[256];
    while (numbers.size() < 3 && std::fgets(line, sizeof line, p))
        if (line[0] != '#' && line[0] != 'P')
            for (char *t = std::strtok(line, " \n"); t; t = std::strtok(nullptr, " \n"))
                numbers.push_back(std::atoi(t));
    if (numbers.size() == 3 && numbers[2] == 255) {
        *w = numbers[0];
        *h = numbers[1];
        out.resize(size_t(*w) * *h);
        if (std::fread(out.data(), 1, out.size(), p) != out.size())
            out.clear();
    }
    pclose(p);
    return out;
}

TEST_F(AnnotText, AgInksAsImageMagickLabelsItInTheSameFile) {
    for (const char *font : {"Helvetica", "Times-Roman", "Courier", "Helvetica-Bold"}) {
        VectorObject *o = text(3, 30, kH - 40, 24, font, {"Ag"});
        const Ink ours = ink_of(drawn(o), kW, kH);
        const char *file = s.font ? annot_font_native_handle(s.font) : nullptr;
        ASSERT_TRUE(file && file[0]) << font;
        int w = 0, h = 0;
        const std::vector<unsigned char> label = imagemagick(file, 24, "Ag", &w, &h);
        ASSERT_FALSE(label.empty()) << "convert did not label " << file;
        const Ink theirs = ink_of(label, w, h);
        ASSERT_GT(theirs.width(), 10) << file;
        EXPECT_NEAR(ours.height(), theirs.height(), 1) << font << " in " << file;
        EXPECT_NEAR(ours.width(), theirs.width(), 2) << font << " in " << file;
        vf_obj(o);
    }
}

TEST_F(AnnotText, LinesOfTextAreJustifiedAboutTheAnchorAndOfVariableTextInTheirBlock) {
    const std::vector<std::string> lines = {"WWWWWW", "ii", "MMMM"};
    // One line's ink at a time: the same object with the others emptied.
    auto line_ink = [&](int type, int just, size_t keep, double size) {
        std::vector<std::string> only(lines.size());
        only[keep] = lines[keep];
        VectorObject *o = text(type, 320, 120, size, "Helvetica", only, just);
        const Ink k = ink_of(drawn(o), kW, kH);
        vf_obj(o);
        return k;
    };
    for (size_t i = 0; i < lines.size(); i++) {
        const Ink centre = line_ink(3, 1, i, 18);
        EXPECT_NEAR((centre.left + centre.right) / 2.0, 320, 3) << lines[i];
        const Ink right = line_ink(3, 2, i, 18);
        EXPECT_NEAR(right.right, 320, 3) << lines[i];
    }
    // Variable text: the widest line starts at the anchor and the others are centred on it (the
    // lines' inks told apart by the blank rows between them).
    VectorObject *v = text(9, 320, 120, 24, "Helvetica", {"WWWWWW", "HH", "MMMM"}, 1);
    const std::vector<unsigned char> grey = drawn(v);
    vf_obj(v);
    std::vector<Ink> bands;
    bool in_band = false;
    for (int y = 0; y < kH; y++) {
        const Ink row = ink_of(
            std::vector<unsigned char>(grey.begin() + y * kW, grey.begin() + (y + 1) * kW), kW, 1);
        if (row.left < 0) {
            in_band = false;
            continue;
        }
        if (!in_band)
            bands.push_back(row);
        in_band = true;
        Ink &b = bands.back();
        b.left = std::min(b.left, row.left);
        b.right = std::max(b.right, row.right);
    }
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_NEAR(bands[0].left, 320, 3);
    for (size_t i = 1; i < 3; i++)
        EXPECT_NEAR((bands[i].left + bands[i].right) / 2.0, (bands[0].left + bands[0].right) / 2.0,
                    3)
            << i;
    // Empty lines are not shown but move the next ones down.
    const Ink second = line_ink(3, 0, 1, 18);
    const Ink first = line_ink(3, 0, 0, 18);
    EXPECT_GT(second.top, first.top + 18);
}

TEST_F(AnnotText, PointSizesOfTextAndVariableText) {
    VectorObject *t = text(3, 10, 10, 0, "Helvetica", {"a"});
    double size = 0;
    annot_text_get_size(&s, t, &size);
    EXPECT_EQ(size, 24); // a size of 0 reports 24 points
    annot_text_set_size(&s, t, 12);
    EXPECT_FLOAT_EQ(t->text.size, 12);
    VectorObject *v = text(9, 10, 10, 0, "Helvetica", {"a"});
    annot_text_get_size(&s, v, &size);
    EXPECT_EQ(size, 24); // set to 24 points' height first
    EXPECT_NEAR(v->text.size, 24 / 2834.645669291339 * 1000, 1e-6);
    v->page_flag = 1;
    annot_text_set_size(&s, v, 100); // 100 / 72 of a 1-inch page is above 1
    EXPECT_FLOAT_EQ(v->text.size, 1.0f);
    annot_text_get_size(&s, v, &size);
    EXPECT_DOUBLE_EQ(size, 72);
    vf_obj(t);
    vf_obj(v);
}

} // namespace
