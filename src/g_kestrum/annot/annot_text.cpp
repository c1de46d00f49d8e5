// Text and variable text objects on an image window: their point sizes, and their lines drawn
// rotated and justified in the kit font their font name matches, with the rectangle they cover.
#include "annot_text.h"

#include "annot_font.h"
#include "annot_state.h"
#include "records.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vfont.h"
#include "rovuzu/vrect.h"
#include "rovuzu/vwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kDefaultPoints = 24;
constexpr double kPointsPerMetre = 2834.645669291339; // 72 / 0.0254
constexpr int VOBJ_TEXT_TYPE = 3, VOBJ_VTEXT_TYPE = 9;

// The kit font of the text being drawn.
vfont *current = nullptr;
vfont *current_font() {
    return current;
}

// Pixels to the kit's points: 72 over the vertical resolution of the current window's display,
// or of the screen without one (the kit's points are printer's points on every display).
double device_factor() {
    const DestStruct *d = app_current_window(); // text is measured for the window being edited
    const DeviceStruct *dev = d && d->canvas ? d->canvas->device : nullptr;
    if (dev && dev->vres > 0)
        return 72.0 / dev->vres;
    const int screen = vwindowGetFontDeviceID(vwindowGetRoot());
    return 72.0 / (screen > 0 ? screen : 96);
}

// A space measured on the ground rather than scaled: a turned one, or geodetic eastings and
// northings.
bool measured_space(const CoordSpace &c) {
    return c.rotation != 0 || (c.projection && std::strcmp(c.projection, "GEODETIC") == 0 &&
                               c.coordinate_type == CoordSys_EN);
}

const Algorithm *algorithm_of(const AnnotDataStruct *s) {
    return s ? s->algorithm : nullptr;
}

double line_width(const std::string &line) {
    return vfontSizedStringWidth(current_font(), line.c_str()) / 65536.0;
}

struct Bounds {
    bool any = false;
    vrect r{0, 0, 0, 0};
    void add(const vrect &next) {
        if (!any)
            r = next;
        else
            vrectUnion(&r, &next, &r);
        any = true;
    }
};

// A value held within a kit coordinate (non-finite values give 0).
short short16(double v) {
    return static_cast<short>(std::isfinite(v) ? std::fmax(-32768.0, std::fmin(32767.0, v)) : 0);
}

// The rectangle from (x, y - d) to (x, y + L - d) at the current point, in target pixels (rows
// counted down from the canvas offset with `rows`).
void add_point_box(Bounds &b, double L, double d, const AnnotDataStruct *s, int rows) {
    // The current point in whole units, of any size.
    double px = 0, py = 0;
    vdrawFGetPoint(&px, &py);
    px = std::trunc(px);
    py = std::trunc(py);
    vmatrix m;
    vdrawGetMatrix(&m);
    double x1, y1, x2, y2;
    _vmatrixTransform(&m, px, py - d, &x1, &y1);
    _vmatrixTransform(&m, px, py + L - d, &x2, &y2);
    if (rows) {
        y1 = s->canvas_offset_y - y1;
        y2 = s->canvas_offset_y - y2;
    }
    vrect r;
    vrectSetPoints(short16(x1), short16(y1), short16(x2), short16(y2), &r);
    b.add(r);
}

// Draws the lines of a text object whose anchor is at (x, y) pixels, `h` pixels high; the
// variable text's block (`block`) is justified within its widest line.
int draw_lines(AnnotDataStruct *s, VectorObject *o, double x, double y, double h, bool block,
               vrect *out, int rows) {
    const double r = device_factor();
    annot_font_set_current(s, o->text.font, static_cast<float>(h * r));
    vfont *f = current_font();
    const double size = f ? std::floor(vfontGetSize(f) + 0.5) : 0;
    const double L = size / r;
    if (!f || L <= 0) {
        *out = vrect{0, 0, 0, 0};
        return 0;
    }
    std::vector<std::string> lines;
    for (const TextLine *t = o->text.first_line; t; t = t->next)
        lines.push_back(utf8_of_latin1(t->text));
    double W = 0;
    if (block) {
        W = line_width(" ");
        for (const std::string &l : lines)
            W = std::max(W, line_width(l));
        if (W <= 0) {
            *out = vrect{0, 0, 0, 0};
            return 0;
        }
    }
    const double sc = h / L;
    const double d = vfontGetDescent(f) / r;
    Bounds b;
    vdrawGSave();
    vdrawTranslate(x, y);
    if (block) {
        vdrawRotate(o->text.rotation);
        vdrawScale(sc, sc);
    } else {
        vdrawScale(sc, sc);
        vdrawRotate(o->text.rotation);
    }
    const int just = o->text.just;
    for (size_t i = 0; i < lines.size(); i++) {
        const double w = just == 0 ? 0 : line_width(lines[i]);
        double dx = 0;
        if (block)
            dx = just == 1 ? (W - w) / 2 : just == 2 ? W - w : 0;
        else
            dx = just == 1 ? -w / 2 : just == 2 ? -w : 0;
        vdrawFMoveTo(dx, -static_cast<double>(i) * L);
        if (i == 0) {
            // The bounds start as the line's zero-width box at the anchor.
            vrect first;
            double y0 = y, y1 = y + L;
            if (rows) {
                y0 = s->canvas_offset_y - y0;
                y1 = s->canvas_offset_y - y1;
            }
            vrectSetPoints(short16(x), short16(y0), short16(x), short16(y1), &first);
            b.add(first);
        }
        if (lines[i].empty())
            continue;
        const bool shown = vexFrame([&] {
            add_point_box(b, L, d, s, rows);
            vdrawShow(lines[i].c_str());
            add_point_box(b, L, d, s, rows);
        });
        if (!shown) {
            ksm_printf("Exception in vdrawShow\n");
            std::fflush(stdout);
        }
    }
    annot_reset_world_transform(s);
    vdrawGRestore();
    *out = b.r;
    return 1;
}

} // namespace

std::string utf8_of_latin1(const char *text) {
    std::string out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; ++p)
        if (*p < 0x80) {
            out += static_cast<char>(*p);
        } else {
            out += static_cast<char>(0xc0 | (*p >> 6));
            out += static_cast<char>(0x80 | (*p & 0x3f));
        }
    return out;
}

int annot_font_set_current(AnnotDataStruct *s, const char *font_name, float points) {
    const char *kit = annot_font_kit_name(font_name);
    const int size = static_cast<int>(points);
    char spec[1200];
    if (size > 0)
        std::snprintf(spec, sizeof spec, "family:%s-size:%d", kit ? kit : "", size);
    else
        std::snprintf(spec, sizeof spec, "family:%s", kit ? kit : "");
    vfont *f = vfontFindScribed(spec);
    current = f;
    if (s)
        s->font = f;
    if (f)
        vdrawSetFont(f);
    return 0;
}

void annot_text_get_size(AnnotDataStruct *s, VectorObject *o, double *size) {
    *size = kDefaultPoints;
    const Algorithm *a = algorithm_of(s);
    if (!s || !o || !a)
        return;
    if (o->type == VOBJ_TEXT_TYPE) {
        *size = o->text.size > 0 ? o->text.size : kDefaultPoints;
        return;
    }
    if (o->type != VOBJ_VTEXT_TYPE)
        return;
    if (o->page_flag) {
        *size = o->text.size * a->pagesize.PageHeight * 72;
        return;
    }
    if (o->text.size == 0) {
        annot_text_set_size(s, o, kDefaultPoints);
        *size = kDefaultPoints;
        return;
    }
    if (!measured_space(a->coordspace)) {
        *size = o->text.size / a->pagesize.Scale * kPointsPerMetre;
        return;
    }
    const Dscoord anchor{o->x, o->y, 0};
    Dscoord top{};
    double cell = 0;
    v_vtext_height_rotated_cspace(s->dshdr, &anchor, &top, o->text.size, &cell);
    double ax = 0, ay = 0, tx = 0, ty = 0;
    annot_point_convert(s, anchor.x, anchor.y, &ax, &ay, 0, o->page_flag);
    annot_point_convert(s, top.x, top.y, &tx, &ty, 0, o->page_flag);
    *size = std::fabs(ty - ay) * 72 / a->DotsPerInchAcross;
}

void annot_text_set_size(AnnotDataStruct *s, VectorObject *o, double points) {
    const Algorithm *a = algorithm_of(s);
    if (!s || !o || !a)
        return;
    if (!(points > 0))
        points = kDefaultPoints;
    if (o->type == VOBJ_TEXT_TYPE) {
        o->text.size = static_cast<float>(points);
        return;
    }
    if (o->type != VOBJ_VTEXT_TYPE)
        return;
    if (o->page_flag) {
        o->text.size = static_cast<float>(std::min(points / (a->pagesize.PageHeight * 72), 1.0));
        return;
    }
    if (!measured_space(a->coordspace)) {
        o->text.size = static_cast<float>(points / kPointsPerMetre * a->pagesize.Scale);
        return;
    }
    double px = 0, py = 0, mx = 0, my = 0;
    annot_point_convert(s, o->x, o->y, &px, &py, 0, 0);
    annot_point_convert(s, px, py + points / 72 * a->DotsPerInchAcross, &mx, &my, 1, 0);
    const Dscoord from{o->x, o->y, 0}, to{mx, my, 0};
    double dx = 0, dy = 0;
    if (delta_coords_meters(&a->coordspace, &from, &to, &dx, &dy) == 0)
        o->text.size = static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

int annot_draw_text(AnnotDataStruct *s, VectorObject *o, vrect *out, int rows) {
    if (!out)
        return 0;
    const Algorithm *a = algorithm_of(s);
    if (!s || !o || !a || o->type != VOBJ_TEXT_TYPE || o->text.nlines == 0) {
        *out = vrect{0, 0, 0, 0};
        return 0;
    }
    double x = 0, y = 0;
    annot_point_convert(s, o->x, o->y, &x, &y, 0, o->page_flag);
    const double h = o->text.size / 72 * a->DotsPerInchAcross;
    if (!(h > 0)) {
        *out = vrect{0, 0, 0, 0};
        return 0;
    }
    return draw_lines(s, o, x, y, h, false, out, rows);
}

int annot_draw_vtext(AnnotDataStruct *s, VectorObject *o, vrect *out, int rows) {
    if (!out)
        return 0;
    const Algorithm *a = algorithm_of(s);
    if (!s || !o || !a || o->type != VOBJ_VTEXT_TYPE || o->text.nlines == 0) {
        *out = vrect{0, 0, 0, 0};
        return 0;
    }
    Dscoord top{};
    if (o->page_flag) {
        top = Dscoord{o->x, o->y + o->text.size, 0};
    } else {
        const Dscoord anchor{o->x, o->y, 0};
        double cell = 0;
        v_vtext_height_rotated_cspace(s->dshdr, &anchor, &top, o->text.size, &cell);
    }
    double x = 0, y = 0, tx = 0, ty = 0;
    annot_point_convert(s, top.x, top.y, &tx, &ty, 0, o->page_flag);
    annot_point_convert(s, o->x, o->y, &x, &y, 0, o->page_flag);
    const double h = std::fabs(ty - y);
    if (!(h > 0)) {
        *out = vrect{0, 0, 0, 0};
        return 0;
    }
    return draw_lines(s, o, x, y, h, true, out, rows);
}

// The kit draws through its own matrix, saved and restored with its drawing state: the world
// transform is the identity matrix.
void annot_reset_world_transform(AnnotDataStruct *) {
    const vmatrix identity;
    vdrawSetMatrix(&identity);
}

vrect annot_measure_text(AnnotDataStruct *s, VectorObject *o) {
    vrect r{0, 0, 0, 0};
    vexFrame([&] {
        vdrawGSave();
        if (o->type == VOBJ_TEXT)
            annot_draw_text(s, o, &r, 1);
        else
            annot_draw_vtext(s, o, &r, 1);
        vdrawGRestore();
    });
    return r;
}
