// Text and vertical text, and the font selection they share.

#include "draw_support.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/vector_draw.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "ps_device.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace kestrum::postscript;

// Writes text objects as PostScript, one show per line of text. get_font copies font, style,
// justification, rotation and size into ps and begins the font selection in the output;
// write_font_line, or the SW line of old vertical text, must then complete it before show_line
// runs. Vertical text gets its size from vtext_size, which converts a height in page or map units
// to points, except for old data, where PDrawVText fits the text to the object's corners instead.
constexpr double kPointsPerMetre = 2834.645669291339; // 72 points an inch, 0.0254 m an inch

// Vertical text of datasets before version 5 keeps its height as stored.
bool old_style(const psinfo *ps) {
    if (ps->old_map)
        return true;
    const LinkInitData *link = ps->link;
    if (link == nullptr || link->dshdr == nullptr || link->dshdr->Version == nullptr)
        return false;
    // atof reads the leading number, so "4.2" counts as old and "5.0" as new. A missing version
    // was already taken as new above.
    return atof(link->dshdr->Version) < 5;
}

bool is_geodetic(const CoordSpace &cs) {
    return cs.projection != nullptr && strcmp(cs.projection, "GEODETIC") == 0;
}

// The size in points of a vertical text whose height is given in map units.
float vtext_size(const psinfo *ps, const VectorObject *o) {
    const double height = o->text.size;
    if (old_style(ps))
        return static_cast<float>(height);
    const Algorithm *alg = ps->algorithm;
    // On a page the height is a fraction of the page height in inches: 0.05 on an 11 inch page
    // gives 39.6 points. Without an algorithm the size is 0, and PDrawVText then writes no text.
    if (o->page_flag)
        return static_cast<float>(height * (alg ? alg->pagesize.PageHeight : 0.0) * 72);
    // With a fixed scale the height is taken as metres on the ground, which is why geodetic spaces
    // are excluded. A height of 500 at scale 10000 is 0.05 m on paper, about 141.7 points.
    if (alg != nullptr && alg->pagesize.PageConstraint != PageConstraint_None &&
        alg->coordspace.rotation == 0.0 && !is_geodetic(alg->coordspace) &&
        alg->pagesize.Scale != 0.0)
        return static_cast<float>(height / alg->pagesize.Scale * kPointsPerMetre);
    const LinkInitData *link = ps->link;
    if (alg == nullptr || link == nullptr)
        return static_cast<float>(height);
    // Otherwise the height is measured: a point one text height from the anchor is found in map
    // space, and both are taken to device units to get their vertical distance.
    DatasetHeader *fake = nullptr;
    KSS_create_fake_dshdr(&fake, alg);
    const Dscoord anchor{o->x, o->y, 0.0};
    Dscoord up{};
    v_vtext_height_rotated_cspace(fake, &anchor, &up, height, nullptr);
    ef_dshdr(fake);
    double ax, ay, ux, uy;
    KSMPSdevice(ps, anchor.x, anchor.y, &ax, &ay);
    KSMPSdevice(ps, up.x, up.y, &ux, &uy);
    double t = std::fabs(uy - ay);
    double dx = 0, dy = 0;
    if (delta_coords_meters(&link->coordspace, &link->TopLeftCorner, &link->BottomRightCorner, &dx,
                            &dy) != 0)
        t = height;
    double tlx, tly, brx, bry;
    KSMPSdevice(ps, link->TopLeftCorner.x, link->TopLeftCorner.y, &tlx, &tly);
    KSMPSdevice(ps, link->BottomRightCorner.x, link->BottomRightCorner.y, &brx, &bry);
    const double e = std::fabs(tly - bry);
    const double inches = link->DotsPerInchDown != 0.0 ? link->HeightI / link->DotsPerInchDown : 0;
    // The text takes the same share of the link's height in inches as t takes of its device height
    // e. With t 50, e 1000 and 11 inches this gives 39.6 points. A zero e would divide by zero, so
    // t is then used alone.
    return static_cast<float>(e != 0.0 ? inches * (t / e) * 72 : inches * t * 72);
}

bool is_postscript_name(const char *s) {
    if (s == nullptr || *s == '\0')
        return false;
    // The cast matters: isalnum is undefined for negative values, which a plain char above 127 can
    // have. Blanks and parentheses fail the test, which sends the name through the string form in
    // get_font.
    for (; *s != '\0'; ++s)
        if (!isalnum(static_cast<unsigned char>(*s)) && *s != '-' && *s != '_')
            return false;
    return true;
}

bool names_symbols(const psinfo *ps) {
    return ps->font_name != nullptr && KSS_strcasecmp(ps->font_name, "Symbols") == 0;
}

// Must follow get_font, which has just written the font name this line acts on. The last matrix
// entry raises symbols by one text size: size 12 gives [12 0 0 12 0 12].
void write_font_line(psinfo *ps) {
    if (names_symbols(ps))
        KSMPSprintf(ps, "findfont [%g 0 0 %g 0 %g] makefont setfont\n", ps->text_size,
                    ps->text_size, ps->text_size);
    else
        KSMPSprintf(ps, "%g FF\n", ps->text_size);
}

// The pointers still belong to the object's list of lines, so the result must not outlive it.
std::vector<const char *> lines_of(const VectorObject *o) {
    std::vector<const char *> lines;
    for (const TextLine *l = o->text.first_line; l != nullptr; l = l->next)
        lines.push_back(l->text);
    return lines;
}

void show_line(psinfo *ps, const char *line, int justification, bool vertical) {
    KSMPSprintf(ps, "(");
    DumpOneStr(ps, line);
    static const char *const plain[] = {") show\n", ") centertext\n", ") righttext\n"};
    static const char *const block[] = {") show\n", ") vcentertext\n", ") vrighttext\n"};
    // 0, 1 and 2 select the plain, centred and right-aligned endings; other values fall back to 0,
    // which keeps the index inside the tables.
    const int j = justification >= 0 && justification <= 2 ? justification : 0;
    KSMPSprintf(ps, "%s", vertical ? block[j] : plain[j]);
}

} // namespace

extern "C" {

// Replaces the font fields of ps, freeing the previous name first, and ends its output with the
// bare font name. Objects that are not text get Courier at 12 points.
int get_font(psinfo *ps, const VectorObject *object) {
    safe_free(ps->font_name);
    ps->font_name = nullptr;
    if (object->type == VOBJ_TEXT || object->type == VOBJ_VTEXT) {
        const VTextBody &t = object->text;
        ps->font_name = strsave(t.font);
        ps->font_style = t.font_style;
        ps->justification = t.just;
        ps->text_rotation = t.rotation;
        ps->text_size = object->type == VOBJ_TEXT ? t.size : vtext_size(ps, object);
    } else {
        ps->font_name = strsave("Courier");
        ps->font_style = 0;
        ps->text_size = 12;
        ps->justification = 0;
        ps->text_rotation = 0;
    }
    KSMPSprintf(ps, "%% size %lf\n", static_cast<double>(ps->text_size));
    if (names_symbols(ps)) {
        KSMPSprintf(ps, "/Symbol ");
        return 0;
    }
    // These two families name their upright and slanted faces differently from the rest: style 2
    // gives Times-Italic but Helvetica-Oblique.
    const bool roman = KSS_strcasecmp(ps->font_name, "Times") == 0 ||
                       KSS_strcasecmp(ps->font_name, "NewCenturySchlbk") == 0;
    static const char *const roman_suffix[] = {"-Roman ", "-Bold ", "-Italic ", "-BoldItalic "};
    static const char *const other_suffix[] = {" ", "-Bold ", "-Oblique ", "-BoldOblique "};
    const int style = ps->font_style;
    const char *suffix =
        style >= 0 && style <= 3 ? (roman ? roman_suffix : other_suffix)[style] : "";
    if (is_postscript_name(ps->font_name)) {
        KSMPSprintf(ps, "/%s%s", ps->font_name, suffix);
    } else {
        // A font name that is no PostScript name (a TrueType family with blanks) goes in as a
        // string turned into a name, so that it cannot break the text around it.
        std::string name = std::string(ps->font_name ? ps->font_name : "") + suffix;
        // The blank that ends a suffix separates plain names from the next token, but inside a
        // string it would become part of the font name.
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        KSMPSprintf(ps, "(");
        DumpOneStr(ps, name.c_str());
        KSMPSprintf(ps, ") cvn ");
    }
    return 0;
}

int PDrawText(psinfo *ps, const VectorObject *object) {
    KSMPSprintf(ps, "GS\n");
    get_font(ps, object);
    const DevicePoint anchor = to_device(ps, object->page_flag, object->x, object->y);
    // The line step in device units: 12 points at 300 dots an inch give 50.
    const double spacing = ps->dpi_x / 72 * ps->text_size;
    if (ps->text_size == 0) {
        KSMPSprintf(ps, "GR\n");
        return 0;
    }
    write_font_line(ps);
    KSMPSsc(ps, object);
    KSMPSprintf(ps, "GS\n");
    KSMPSprintf(ps, "0 0 MT\n");
    KSMPSprintf(ps, "%1d %1d TR\n", anchor.ix(), anchor.iy());
    if (ps->text_rotation != 0)
        KSMPSprintf(ps, "%g RO\n", static_cast<double>(ps->text_rotation));
    int k = 0;
    for (const char *line : lines_of(object)) {
        // Offsets count from 0 0 and not from the anchor, so they do not depend on the rotation.
        KSMPSprintf(ps, "0 -%1lf MT\n", k++ * spacing);
        show_line(ps, line, ps->justification, false);
    }
    KSMPSprintf(ps, "GR\n");
    KSMPSprintf(ps, "GR\t%% End of PS\n");
    return 0;
}

int PDrawVText(psinfo *ps, const VectorObject *object) {
    KSMPSprintf(ps, "GS\n");
    get_font(ps, object);
    const int page = object->page_flag;
    const DevicePoint p0 = to_device(ps, page, object->x, object->y);
    const DevicePoint p1 = to_device(ps, page, object->x1, object->y1);
    const DevicePoint p2 = to_device(ps, page, object->x2, object->y2);
    const std::vector<const char *> lines = lines_of(object);
    const char *longest = "";
    for (const char *line : lines)
        if (strlen(line) >= strlen(longest))
            longest = line;
    if (old_style(ps)) {
        if (*longest == '\0') {
            KSMPSprintf(ps, "GR\n");
            return 0;
        }
        const int count =
            object->text.nlines > 0 ? object->text.nlines : static_cast<int>(lines.size());
        // The height between the corners is shared among the lines: y values 900 and 600 with
        // three lines give 100. Converting to double before subtracting avoids integer overflow,
        // and a result of 0 is raised to 1 below.
        int g =
            count > 0 ? device_int(std::fabs(static_cast<double>(p1.iy()) - p2.iy()) / count) : 0;
        if (g == 0)
            g = 1;
        int w = device_int(static_cast<double>(p2.ix()) - p1.ix());
        if (w == 0)
            w = 1;
        const double radians = ps->text_rotation * 3.141592653589793 / 180;
        const int dx = device_int(std::sin(radians) * g);
        const int dy = device_int(std::cos(radians) * g);
        KSMPSprintf(ps, "%d %d ", g, w);
        KSMPSprintf(ps, "(");
        DumpOneStr(ps, longest);
        KSMPSprintf(ps, ") SW\n");
        KSMPSsc(ps, object);
        KSMPSprintf(ps, "%1d %1d TR\n", p0.ix(), p0.iy());
        if (ps->text_rotation != 0)
            KSMPSprintf(ps, "%g RO\n", static_cast<double>(ps->text_rotation));
        int k = 0;
        for (const char *line : lines) {
            KSMPSprintf(ps, "%1d %1d MT\n", 0, 0);
            if (k > 0)
                KSMPSprintf(ps, "%1ld %1ld RM\n", -static_cast<long>(k) * dx,
                            -static_cast<long>(k) * dy);
            ++k;
            show_line(ps, line, ps->justification, false);
        }
    } else {
        const double spacing = ps->dpi_x * ps->text_size / 72;
        if (ps->text_size == 0) {
            KSMPSprintf(ps, "GR\n");
            return 0;
        }
        write_font_line(ps);
        // stringwidth measures in the current font, so this has to come after write_font_line. It
        // returns two numbers, and pop drops the vertical one.
        if (ps->justification != 0) {
            KSMPSprintf(ps, "/KSMPSVTLL (");
            DumpOneStr(ps, longest);
            KSMPSprintf(ps, ") stringwidth pop def\n");
        }
        KSMPSsc(ps, object);
        KSMPSprintf(ps, "0 0 MT\n");
        KSMPSprintf(ps, "%1d %1d TR\n", p0.ix(), p0.iy());
        if (ps->text_rotation != 0)
            KSMPSprintf(ps, "%g RO\n", static_cast<double>(ps->text_rotation));
        int k = 0;
        for (const char *line : lines) {
            KSMPSprintf(ps, "0 -%1lf MT\n", k++ * spacing);
            show_line(ps, line, ps->justification, true);
        }
    }
    KSMPSprintf(ps, "GR\n");
    return 0;
}

} // extern "C"
