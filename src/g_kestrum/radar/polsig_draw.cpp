// The signature plot: the projection of the grid onto the canvas, each sample drawn by the draw
// mode (points, wire lines, shaded triangles), one row per posted event in painter's order, and
// the frame of box edges, labelled faces and centre axes.

#include "polsig_view.h"

#include "kestrum/platform/console.h"
#include "ksmguig/colors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns a grid of height words into screen points and paints them row by row.
// polsig_post_line_event queues one event; polsig_line_event draws a row through polsig_draw_line
// and polsig_draw_sample, then posts the next until the grid ends. The scale factors here are
// shared by all records, so polsig_set_scales must run for the record before polsig_project; the
// row and frame functions do this themselves. Painting happens between begin_canvas and
// end_canvas, and end_canvas may only follow a begin_canvas that returned true.
float g_sx = 1, g_sy = 1, g_sz = 1;
int g_ptw = 1, g_hp = 0;
int g_debug = -1; // read at the first row
vcolorSpec *g_spec = nullptr;

// Light and eye positions for the highlight, filled by the first triangle of each kind and then
// kept for the life of the process.
struct Shading {
    bool set = false;
    float light[3] = {0, 0, 0};
    float eye[3] = {0, 0, 0};
    float ambient = 0.4f;
};
// Indexed by the kind argument of shaded_triangle: 0 for the triangle D, A, B of a cell and 1 for
// D, B, U.
Shading g_shading[2];

// Travels with one posted event: allocated by polsig_post_line_event and freed by
// polsig_line_event.
struct LineEventData {
    int32_t sequence;
    polsig_plot_block *plot;
};

// Rounds to the nearest pixel from zero up, so 2.6 becomes 3. Below zero the cast cuts towards
// zero, so -1.8 becomes -1.
int pixel(float v) {
    return static_cast<int>(v + 0.5f);
}

// Components must lie in 0 to 255. One colour spec is created on first use and overwritten on each
// call.
const vcolor *set_rgb(int r, int g, int b) {
    if (g_spec == nullptr)
        g_spec = vcolorCreateSpec();
    vcolorInitSpec(g_spec);
    auto c16 = [](int v) { return static_cast<unsigned short>(v * 257); }; // v / 255 * 65535
    vcolorSetSpecRGB(g_spec, c16(r), c16(g), c16(b));
    const vcolor *c = vcolorInternSpec(g_spec);
    vdrawSetColor(c);
    return c;
}

// Uses the low three bytes only; the top byte holds the height level and does not affect the
// colour.
const vcolor *set_word_colour(uint32_t word) {
    return set_rgb((word >> 16) & 0xff, (word >> 8) & 0xff, word & 0xff);
}

void normalise(float v[3]) {
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A vector of almost no length is left as it is, which avoids dividing by zero. A collapsed
    // triangle then has a normal near zero and gets little more than ambient light.
    if (l > 0.00001f)
        for (int k = 0; k < 3; ++k)
            v[k] /= l;
}

float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A filled triangle p0, p1, p2 (path order) shaded from the colour word by the normal of the
// edges v1 = e1 - e0 and v2 = e2 - e1.
void shaded_triangle(const polsig_record *r, int kind, const float *p0, const float *p1,
                     const float *p2, const float *e0, const float *e1, const float *e2,
                     uint32_t word, int corner) {
    Shading &sh = g_shading[kind];
    if (!sh.set) {
        // The light direction is pushed far out to act as a position, from which the highlight
        // takes a direction per triangle.
        for (int k = 0; k < 3; ++k)
            sh.light[k] = 10000.0f * r->light[k];
        sh.eye[0] = sh.eye[1] = 0, sh.eye[2] = 10000.0f;
        sh.set = true;
    }
    const float v1[3] = {e1[0] - e0[0], e1[1] - e0[1], e1[2] - e0[2]};
    const float v2[3] = {e2[0] - e1[0], e2[1] - e1[1], e2[2] - e1[2]};
    // Cross product of v1 and v2, so the order of e0, e1 and e2 decides which way the normal
    // points.
    float n[3] = {v1[1] * v2[2] - v1[2] * v2[1], v1[2] * v2[0] - v1[0] * v2[2],
                  v1[0] * v2[1] - v1[1] * v2[0]};
    if (g_debug == 1) {
        ksm_printf("\n x1:%f, y1:%f, z1:%f, x2:%f, y2:%f, z2:%f\n", double(e0[0]), double(e0[1]),
                   double(e0[2]), double(e1[0]), double(e1[1]), double(e1[2]));
        ksm_printf("       x3:%f, y3:%f, z3:%f\n", double(e2[0]), double(e2[1]), double(e2[2]));
        ksm_printf("V1=(%f,%f,%f), V2=(%f,%f,%f)\n", double(v1[0]), double(v1[1]), double(v1[2]),
                   double(v2[0]), double(v2[1]), double(v2[2]));
        std::fflush(ksm_ReturnStdOut());
        ksm_printf("nx: %f, ny: %f, nz: %f\n", double(n[0]), double(n[1]), double(n[2]));
    }
    normalise(n);
    float d = dot(n, r->light);
    // Corner 1 turns the normal's sense round, here for the diffuse term and below for the
    // highlight. Both signs have to change together.
    if (corner == 1)
        d = -d;
    if (d < 0)
        d = 0;
    float s = 0;
    // Faces turned away from the light skip the highlight, so s stays 0.
    if (d > 0) {
        float c[3], ls[3], e[3], h[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = (e0[k] + e1[k] + e2[k]) / 3.0f;
            ls[k] = sh.light[k] - c[k];
            e[k] = sh.eye[k] - c[k];
        }
        normalise(ls);
        normalise(e);
        // The sum of the unit vectors to light and eye, normalised, is the half-way vector; the
        // closer it lies to the normal, the stronger the highlight.
        for (int k = 0; k < 3; ++k)
            h[k] = ls[k] + e[k];
        normalise(h);
        s = dot(h, n);
        if (corner == 1)
            s = -s;
        if (s < 0)
            s = 0;
    }
    // Ambient plus diffuse scales the colour and the highlight is added on top. For a channel of
    // 100, d = 1 and s = 0 give 100 * 0.8 = 80; with s = 1 another 76.5 is added and the result is
    // cut to 156.
    const float k = sh.ambient + 0.4f * d;
    const float specular = std::pow(s, 8.0f) * 0.3f * 255.0f;
    auto shade = [&](int v) {
        // Clamped to 0 to 255 before the cast, because a bright channel with a highlight can
        // exceed 255.
        const float x = v * k + specular;
        return static_cast<int>(x < 0 ? 0 : x > 255 ? 255 : x);
    };
    set_rgb(shade((word >> 16) & 0xff), shade((word >> 8) & 0xff), shade(word & 0xff));
    vdrawNewPath();
    vdrawMoveTo(pixel(p0[0]), pixel(p0[1]));
    vdrawLineTo(pixel(p1[0]), pixel(p1[1]));
    vdrawLineTo(pixel(p2[0]), pixel(p2[1]));
    vdrawClosePath();
    vdrawFill();
}

void line(const float *a, const float *b) {
    vdrawNewPath();
    vdrawMoveTo(pixel(a[0]), pixel(a[1]));
    vdrawLineTo(pixel(b[0]), pixel(b[1]));
    vdrawStroke();
}

// Drawing on the record's canvas, clipped to it, in the record's line width.
bool begin_canvas(const polsig_record *r) {
    // Nothing has been opened at this point, so a caller that gets false must return without
    // calling end_canvas.
    if (r->canvas == nullptr)
        return false;
    vdrawBeginItem(r->canvas);
    vdrawGSave();
    // The clip starts at 0, 0 because drawing inside the item uses its own coordinates; only the
    // size of the dialog rectangle is used.
    const vrect rect = vdialogItemGetDialogRect(r->canvas);
    const vrect clip{0, 0, rect.w, rect.h};
    vdrawRectClip(&clip);
    vdrawFSetLineWidth(r->line_width);
    vdrawNewPath();
    return true;
}

void end_canvas() {
    vdrawGRestore();
    vdrawEnd();
}

// --- the frame ----------------------------------------------------------------------------------

struct Frame {
    // The box limits are in grid and level units, before projection. dx and dy are the lengths
    // kept free at each end of an edge for its number labels.
    const polsig_record *r;
    const float *model;
    int x0, x1, y0, y1, z0, z1, dx, dy;
};

void frame_point(const Frame &f, float x, float y, float z, float *out) {
    // z is multiplied by z_scale just as the sample heights are, which keeps the box in line with
    // the surface.
    polsig_project(f.r, f.model, x, y, z * f.r->z_scale, &out[0], &out[1], &out[2]);
}

void edge(const Frame &f, const vcolor *c, float ax, float ay, float az, float bx, float by,
          float bz) {
    float a[3], b[3];
    frame_point(f, ax, ay, az, a);
    frame_point(f, bx, by, bz, b);
    vdrawSetColor(c);
    line(a, b);
}

// Writes text centred along the projected edge from a to b and turned to its slope. A title is
// dropped when the edge is not longer than the text; numbers are drawn on any edge with some
// length.
void label(const Frame &f, const vcolor *c, const char *text, bool title, float ax, float ay,
           float az, float bx, float by, float bz) {
    vdrawGSave();
    float p1[3], p2[3];
    frame_point(f, ax, ay, az + 2.0f, p1);
    frame_point(f, bx, by, bz + 2.0f, p2);
    // Ordering the ends from left to right keeps the angle between -90 and 90 degrees, so the text
    // is never upside down.
    if (p2[0] < p1[0])
        std::swap(p1, p2);
    const int dx = static_cast<int>(p2[0] - p1[0]), dy = static_cast<int>(p2[1] - p1[1]);
    const int angle = static_cast<int>(std::atan2(double(dy), double(dx)) * 180 / M_PI);
    const vfont *font = f.r->canvas ? vdialogItemGetFont(f.r->canvas) : nullptr;
    // The font width is a 16.16 fixed-point number; dividing by 65536 gives whole pixels.
    const int tw =
        static_cast<int>(vfontSizedStringWidth(font ? font : vfontGetDefault(), text) / 65536);
    const int len = static_cast<int>(std::sqrt(double(dx * dx + dy * dy)));
    // A zero length would divide by zero below. It occurs when the edge is seen end-on or when the
    // label's share of the edge is empty.
    if (len > 0 && (!title || len > tw)) {
        // Steps back from the middle by half the text width along the edge. With dx = 300, dy =
        // 400, len = 500 and tw = 100 the step is 30 across and 40 up, 50 pixels in all.
        const int x0 = static_cast<int>((p1[0] + p2[0]) / 2) - ((tw * dx) / 2) / len;
        const int y0 = static_cast<int>((p1[1] + p2[1]) / 2) - ((tw * dy) / 2) / len;
        vdrawSetColor(c);
        vdrawTranslate(x0, y0);
        vdrawRotate(angle);
        vdrawMoveTo(0, 0);
        vdrawShow(text);
    }
    vdrawGRestore();
}

// An edge parallel to x at (y, z), with the ellipticity labels.
void x_labels(const Frame &f, const vcolor *c, float y, float z) {
    label(f, c, "ELIPTICITY", true, f.x0 + f.dx, y, z, f.x1 - f.dx, y, z);
    label(f, c, "-45", false, f.x0, y, z, f.x0 + f.dx, y, z);
    label(f, c, "+45", false, f.x1 - f.dx, y, z, f.x1, y, z);
}

void y_labels(const Frame &f, const vcolor *c, float x, float z) {
    label(f, c, "ORIENTATION", true, x, f.y0 + f.dy, z, x, f.y1 - f.dy, z);
    label(f, c, "0", false, x, f.y0, z, x, f.y0 + f.dy, z);
    label(f, c, "+180", false, x, f.y1 - f.dy, z, x, f.y1, z);
}

// Draws the twelve edges, four per axis: red along x, green along y and blue along z.
void box_edges(const Frame &f) {
    const vcolor *red = g_get_color_from_rgb(1, 0, 0), *green = g_get_color_from_rgb(0, 1, 0),
                 *blue = g_get_color_from_rgb(0, 0, 1);
    for (int y : {f.y0, f.y1})
        for (int z : {f.z0, f.z1})
            edge(f, red, f.x0, y, z, f.x1, y, z);
    for (int x : {f.x0, f.x1})
        for (int z : {f.z0, f.z1})
            edge(f, green, x, f.y0, z, x, f.y1, z);
    for (int x : {f.x0, f.x1})
        for (int y : {f.y0, f.y1})
            edge(f, blue, x, y, f.z0, x, y, f.z1);
}

void far_faces(const Frame &f) {
    const vcolor *red = g_get_color_from_rgb(1, 0, 0), *green = g_get_color_from_rgb(0, 1, 0),
                 *blue = g_get_color_from_rgb(0, 0, 1);
    float n[16];
    polsig_inverse_transpose(f.model, n);
    // Outward normals, in the order the switch expects: z1, z0, x0, x1, y1, y0.
    static const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0},
                                        {1, 0, 0}, {0, 1, 0},  {0, -1, 0}};
    for (int face = 0; face < 6; ++face) {
        const float *nv = normals[face];
        // The z component of the turned normal. Only faces with a negative value are drawn: with
        // an unrotated model that is face 1 alone, the z0 plane. Faces seen exactly edge-on give 0
        // and are skipped.
        const float w = n[8] * nv[0] + n[9] * nv[1] + n[10] * nv[2] + n[11];
        if (!(w < 0))
            continue;
        switch (face) {
        case 0:
        case 1: {
            const float z = face == 0 ? f.z1 : f.z0;
            edge(f, red, f.x0, f.y0, z, f.x1, f.y0, z);
            x_labels(f, red, f.y0, z);
            edge(f, red, f.x0, f.y1, z, f.x1, f.y1, z);
            edge(f, green, f.x0, f.y0, z, f.x0, f.y1, z);
            y_labels(f, green, f.x0, z);
            edge(f, green, f.x1, f.y0, z, f.x1, f.y1, z);
            break;
        }
        case 2:
        case 3: {
            const float x = face == 2 ? f.x0 : f.x1;
            edge(f, green, x, f.y0, f.z0, x, f.y1, f.z0);
            y_labels(f, green, x, f.z0);
            edge(f, green, x, f.y0, f.z1, x, f.y1, f.z1);
            edge(f, blue, x, f.y0, f.z0, x, f.y0, f.z1);
            edge(f, blue, x, f.y1, f.z0, x, f.y1, f.z1);
            break;
        }
        default: {
            const float y = face == 4 ? f.y1 : f.y0;
            edge(f, red, f.x0, y, f.z0, f.x1, y, f.z0);
            x_labels(f, red, y, f.z0);
            edge(f, red, f.x0, y, f.z1, f.x1, y, f.z1);
            edge(f, blue, f.x0, y, f.z0, f.x0, y, f.z1);
            edge(f, blue, f.x1, y, f.z0, f.x1, y, f.z1);
        }
        }
    }
}

void centre_axes(const Frame &f) {
    const int cx = (f.x1 - f.x0) / 2, cy = (f.y1 - f.y0) / 2;
    edge(f, g_get_color_from_rgb(1, 0, 0), cx, cy, f.z0, f.x1, cy, f.z0);
    edge(f, g_get_color_from_rgb(0, 1, 0), cx, cy, f.z0, cx, f.y1, f.z0);
    edge(f, g_get_color_from_rgb(0, 0, 1), cx, cy, f.z0, cx, cy, f.z1);
}

} // namespace

void polsig_set_scales(const polsig_record *r) {
    const int m = r->width < r->height ? r->width : r->height;
    // The shorter canvas side sets both scales, so the grid keeps its shape. A 400 by 300 canvas
    // with 31 samples each way gives 300 / 30 = 10 pixels per step. Both grid sizes must be above
    // 1, or this divides by zero.
    g_sx = float(m) / float(r->grid_x - 1);
    g_sy = float(m) / float(r->grid_y - 1);
    g_sz = g_sx > g_sy ? g_sx : g_sy;
    g_ptw = r->point_size > 1 ? r->point_size : 1;
    // Half the point width, subtracted when a point is painted so that its square is centred on
    // the sample.
    g_hp = g_ptw / 2;
}

void polsig_project(const polsig_record *r, const float *m, float x, float y, float z, float *sx,
                    float *sy, float *sz) {
    float p[3];
    // Multiplies by the first three rows of the row-major matrix, with its fourth column as the
    // translation. The fourth row is not used, so there is no perspective division.
    for (int k = 0; k < 3; ++k)
        p[k] = m[k * 4] * x + m[k * 4 + 1] * y + m[k * 4 + 2] * z + m[k * 4 + 3];
    *sx = p[0] * g_sx * r->scale + float(r->pan_x) + float(r->width) / 2.0f;
    *sy = p[1] * g_sy * r->scale + float(r->pan_y) + float(r->height) / 2.0f;
    *sz = p[2] * g_sz;
}

// Projects sample B, returns its position through ox, oy and oz, and draws what joins it to its
// neighbours: A before it in the row, U at the same column in the row drawn before, and D
// diagonally between them. px, py and pz are copies, so the caller may pass the same variables for
// input and output.
void polsig_draw_sample(polsig_record *r, const float *model, int mode, int draw, int col, int row,
                        uint32_t word, double z_scale, int col_step, int row_step, int index,
                        int prev_row_offset, float px, float py, float pz, float *ox, float *oy,
                        float *oz, int corner) {
    // The level is the top byte: the word 0xC8646464 has level 200, which at a z_scale of 0.1
    // gives a height of 20.
    auto height = [z_scale](uint32_t w) { return static_cast<float>((w >> 24) * z_scale); };
    float b[3];
    polsig_project(r, model, float(col), float(row), height(word), &b[0], &b[1], &b[2]);
    if (g_debug == 1)
        ksm_printf("%f ", double(b[2]));
    *ox = b[0], *oy = b[1], *oz = b[2];
    // The position has already been returned, so a row's first sample can serve as A for the
    // second without being drawn.
    if (!draw)
        return;
    const float a[3] = {px, py, pz};
    const int n = r->grid_x * r->grid_y;
    auto sample = [&](int i, int c, int rw, float *out) {
        // Rows outside the grid are refused here. With a 31 by 31 grid, row 0, column 4 and
        // row_step 1 give index 4 - 31 = -27, so nothing is joined.
        if (i < 0 || i >= n)
            return false;
        polsig_project(r, model, float(c), float(rw), height(r->heights[i]), &out[0], &out[1],
                       &out[2]);
        return true;
    };
    float u[3], d[3];
    const int ui = index + prev_row_offset, di = ui - col_step;
    switch (mode) {
    case 2:
        set_word_colour(word);
        line(a, b);
        break;
    case 3:
        if (sample(ui, col, row - row_step, u)) {
            set_word_colour(word);
            line(u, b);
        }
        break;
    case 4:
        set_word_colour(word);
        line(a, b);
        if (sample(ui, col, row - row_step, u))
            line(u, b);
        break;
    case 5:
        if (sample(ui, col, row - row_step, u) && sample(di, col - col_step, row - row_step, d)) {
            // The cell behind B, split along B-D: (D, A, B) and (D, B, U).
            shaded_triangle(r, 0, d, a, b, a, b, d, word, corner);
            // The edges are passed in an order that makes both normals of a flat cell point the
            // same way, so one corner flag serves both triangles.
            shaded_triangle(r, 1, d, b, u, u, d, b, word, corner);
        }
        break;
    default:
        set_word_colour(word);
        vdrawRectFill(pixel(b[0]) - g_hp, pixel(b[1]) - g_hp, g_ptw, g_ptw);
    }
}

void polsig_draw_line(polsig_record *r, const float *model, int row, int col_step, int row_step,
                      int mode, int corner) {
    // Read once per process: a DEBUG variable that is set, even to an empty value, turns the
    // tracing on.
    if (g_debug < 0)
        g_debug = std::getenv("DEBUG") != nullptr ? 1 : 0;
    if (r->heights == nullptr || row < 0 || row >= r->grid_y)
        return;
    polsig_set_scales(r);
    if (!begin_canvas(r))
        return;
    // A negative col_step walks the row from its last column, so cells can be painted from either
    // side. index moves in step with col throughout.
    int col = col_step < 0 ? r->grid_x - 1 : 0;
    int index = row * r->grid_x + col;
    const int prev_row_offset = -row_step * r->grid_x;
    float x = 0, y = 0, z = 0;
    // Modes 1 and 3 do not use the previous sample, so they draw the first one. Modes 2, 4 and 5
    // need A and only record its position here.
    polsig_draw_sample(r, model, mode, mode == 1 || mode == 3, col, row, r->heights[index],
                       r->z_scale, col_step, row_step, index, prev_row_offset, 0, 0, 0, &x, &y, &z,
                       corner);
    for (col += col_step, index += col_step; col >= 0 && col <= r->grid_x - 1;
         col += col_step, index += col_step)
        polsig_draw_sample(r, model, mode, 1, col, row, r->heights[index], r->z_scale, col_step,
                           row_step, index, prev_row_offset, x, y, z, &x, &y, &z, corner);
    end_canvas();
    if (g_debug == 1)
        ksm_printf("\n");
}

void polsig_post_line_event(polsig_plot_block *plot) {
    vevent *e = veventCreateClient();
    auto *data = static_cast<LineEventData *>(std::malloc(sizeof(LineEventData)));
    if (data == nullptr) {
        std::fputs("Could not malloc LineEventData\n", ksm_ReturnStdErr());
        // Without its data the event cannot be handled, so it is destroyed and the drawing stops
        // at this row.
        veventDestroy(e);
        return;
    }
    veventSetHandler(e, &polsig_line_event);
    polsig_record *r = plot->owner;
    data->sequence = ++r->serial;
    data->plot = plot;
    veventSetClientData(e, data);
    veventPost(e);
}

int polsig_line_event(vevent *event) {
    auto *data = static_cast<LineEventData *>(veventGetClientData(event));
    polsig_plot_block *p = data->plot;
    const uint32_t sequence = static_cast<uint32_t>(data->sequence);
    // The data belongs to this handler; it is freed before the early return below, so that path
    // leaks nothing.
    std::free(data);
    polsig_record *r = p->owner;
    if (r == nullptr || sequence > static_cast<uint32_t>(r->serial))
        return 1; // a step of an abandoned drawing
    const int next = p->row + p->row_step;
    const bool more = next >= 0 && next < r->grid_y;
    const bool first = p->first_row != 0;
    const bool box = r->show_bound_box || r->interacting;
    // The first row's event also prepares the picture: black background, then box and axes, so
    // that the surface is painted over them.
    if (first && r->file_name != nullptr) {
        if (begin_canvas(r)) {
            vdrawSetRGBColor(0, 0, 0);
            vdrawRectFill(0, 0, r->width, r->height);
            end_canvas();
        }
        if (box)
            polsig_draw_frame(r, p->model, 0);
        if (r->show_axes)
            polsig_draw_frame(r, p->model, 2);
    }
    // These modes join a row to the one drawn before it, which the first row lacks, so drawing
    // starts with the second.
    if (!(first && (p->mode == 3 || p->mode == 4 || p->mode == 5)))
        polsig_draw_line(r, p->model, p->row, p->col_step, p->row_step, p->mode, p->corner);
    p->first_row = 0;
    if (more) {
        // The block is advanced before posting because the next event reads its row from there.
        // One row per event lets other events run in between.
        p->row = next;
        polsig_post_line_event(p);
    } else {
        // After the last row the labelled faces and the axes go on top of the finished surface.
        if (box)
            polsig_draw_frame(r, p->model, 1);
        if (r->show_axes)
            polsig_draw_frame(r, p->model, 2);
    }
    return 1;
}

void polsig_draw_frame(polsig_record *r, const float *model, int part) {
    Frame f{r, model, r->x_min, r->x_max, r->y_min, r->y_max, r->z_min, r->z_max, 0, 0};
    // A tenth of the range, cut to a whole number: 0 to 35 gives 3. A range below 10 gives 0, and
    // label then leaves out the end numbers because their stretch has no length.
    f.dx = static_cast<int>((r->x_max - r->x_min) * 0.1);
    f.dy = static_cast<int>((r->y_max - r->y_min) * 0.1);
    // Needed here too, because the first frame is drawn before any row has set the scales.
    polsig_set_scales(r);
    if (!begin_canvas(r))
        return;
    if (part == 0)
        box_edges(f);
    else if (part == 1)
        far_faces(f);
    else if (part == 2)
        centre_axes(f);
    end_canvas();
}
