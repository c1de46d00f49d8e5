// The page preview of the page set-up dialog: the page at its aspect ratio, the contents'
// rectangle where the borders put it, and a thumbnail of the algorithm rendered into it one line
// per event, so that the dialog stays responsive while it fills.
#include "pagesize.h"
#include "pagesize_internal.h"

#include "records.h"

#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/mtclient.h"
#include "rovuzu/vwindow_object.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The type given to each object added to the domain; pagesize_draw_object uses it to choose
// between the white page and the contents with the thumbnail.
enum : int { PAGE_OBJECT = 1, CONTENTS_OBJECT = 2 };

// The preview's object: its view, kept by the page set-up dialog.
struct PreviewObject : vwindowObject {
    explicit PreviewObject(vdomainview *v) : view(v) {}
    vdomainview *const view;
};
// Looked up through the dialog at each call instead of being kept in a global, so no view pointer
// is left over when the dialog and its object are gone.
vdomainview *preview_view() {
    const PreviewObject *o = vwindowObjectOf<PreviewObject>(pagesize_dialog());
    return o ? o->view : nullptr;
}
vclass *view_class = nullptr;
// Keeps at most one redraw event under way, however many paints notice the new size; redraw_event
// clears it.
bool redraw_posted = false;
vimage *thumbnail = nullptr; // kept for the program's life
// Set when a cross is drawn or a busy window puts off the render, and cleared when a render has
// finished its last line.
bool waiting = false;
PagePreviewLayout shown;
// The starting -1 matches no real size, so the first comparison with the view reports a change.
int shown_w = -1, shown_h = -1; // the view's size the layout was made for

// The render: one at a time; each start takes a new generation, so that the line events of a
// replaced render find themselves stale and stop.
struct PreviewJob {
    // A job owns its algorithm copy and its dataset, and job_close releases both. The line counts
    // the rows read so far, from 0 up to the height.
    int width = 0, height = 0;
    int line = 0;
    Algorithm *algorithm = nullptr;
    VDataset *vds = nullptr;
};
PreviewJob *job = nullptr;
std::uintptr_t generation = 0;

void job_close() {
    if (!job)
        return;
    // The dataset goes before the algorithm it was opened on. Raising the generation makes a line
    // event still in the queue out of date.
    if (job->vds)
        vds_close(&job->vds);
    if (job->algorithm)
        ef_algorithm(job->algorithm);
    delete job;
    job = nullptr;
    ++generation;
}

bool window_busy() {
    const DestStruct *window = pagesize_window();
    return window && window->canvas && window->canvas->busy;
}

vrect clipped(double x, double y, double w, double h, int view_w, int view_h) {
    // Position and size are cut to whole cells separately, and the limit of 30000 keeps them
    // within a short. With x -3.7, width 10.9 and a view 100 wide, the edges become -3 and 7, and
    // clipping leaves x 0 and width 7. A value that is not finite counts as 0, and an empty result
    // is all zeros.
    const auto trunc = [](double v) {
        if (!std::isfinite(v))
            return 0.0;
        return std::trunc(std::fmax(-30000.0, std::fmin(30000.0, v)));
    };
    double x0 = trunc(x), y0 = trunc(y), x1 = x0 + trunc(w), y1 = y0 + trunc(h);
    x0 = std::fmax(x0, 0), y0 = std::fmax(y0, 0);
    x1 = std::fmin(x1, view_w), y1 = std::fmin(y1, view_h);
    vrect r{0, 0, 0, 0};
    if (x1 > x0 && y1 > y0)
        r = vrect{static_cast<short>(x0), static_cast<short>(y0), static_cast<short>(x1 - x0),
                  static_cast<short>(y1 - y0)};
    return r;
}

void pagesize_thumbnail_line(void *arg);
void redraw_event(void *);

// A view whose size changed since the layout asks for a new layout (its drawing may run inside
// a paint, so the layout is redone from the event loop).
void follow_view_later() {
    vdomainview *view = preview_view();
    const vrect *r = view ? vdialogItemGetRect(view) : nullptr;
    if (r && (r->w != shown_w || r->h != shown_h) && !redraw_posted)
        redraw_posted = g_send_data(nullptr, 0, &redraw_event) != 0;
}

void post_line() {
    // The argument is the generation number carried in the pointer's place, not an address.
    g_send_data(reinterpret_cast<void *>(generation), 0, &pagesize_thumbnail_line);
}

void pagesize_thumbnail_line(void *arg) {
    vdomainview *view = preview_view();
    // An event from a replaced render stops here. If a job of generation 4 is closed, the
    // generation becomes 5, and the queued event that still carries 4 does nothing to the new job.
    if (!job || reinterpret_cast<std::uintptr_t>(arg) != generation || !thumbnail)
        return;
    std::vector<std::uint32_t> line(static_cast<std::size_t>(job->width));
    void *buffers[] = {line.data()};
    const int y = job->height - 1 - job->line;
    // A line that cannot be read keeps the placeholder's pixels but is still counted below, so the
    // render comes to its end.
    if (vds_read(job->vds, buffers, nullptr, 0) == 0 && y >= 0 && y < vimageGetHeight(thumbnail)) {
        for (int x = 0; x < job->width && x < vimageGetWidth(thumbnail); x++) {
            // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8040 gives 255,
            // 128, 64.
            const std::uint32_t v = line[static_cast<std::size_t>(x)];
            vimageSetPixel(thumbnail, x, y, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
        }
    }
    job->line++;
    if (job->line < job->height) {
        post_line();
        return;
    }
    // The view is asked to repaint once, after the last line; until then new rows appear only if
    // something else causes a paint.
    job_close();
    if (view)
        vdialogItemInval(view);
    waiting = false;
}

void draw_cross(int x0, int y0, int x1, int y1) {
    vdrawSetRGBColor(0, 0, 65535);
    vdrawSetLineWidth(1);
    vdrawNewPath();
    vdrawMoveTo(x0, y0);
    vdrawLineTo(x1, y1);
    vdrawStroke();
    vdrawNewPath();
    vdrawMoveTo(x0, y1);
    vdrawLineTo(x1, y0);
    vdrawStroke();
}

// An outline of width 2 inside the rectangle, as four strips.
void outline(const vrect *r) {
    // A side shorter than 4 cells cannot hold two strips of 2, so the strips are then 1 wide.
    const int t = r->w < 4 || r->h < 4 ? 1 : 2;
    vdrawRectFill(r->x, r->y, r->w, t);
    vdrawRectFill(r->x, r->y + r->h - t, r->w, t);
    vdrawRectFill(r->x, r->y, t, r->h);
    vdrawRectFill(r->x + r->w - t, r->y, t, r->h);
}

void pagesize_draw_object(vdomainview *, vdomainObject *object, const vrect *r) {
    // Runs inside a paint, so it may only post the new layout: redoing it here would remove the
    // objects that are being drawn.
    follow_view_later();
    vdrawGSave();
    if (object->type == PAGE_OBJECT) {
        vdrawSetRGBColor(65535, 65535, 65535);
        vdrawRectFill(r->x, r->y, r->w, r->h);
        vdrawSetRGBColor(65535, 0, 0);
        outline(r);
    } else if (object->type == CONTENTS_OBJECT) {
        vdrawSetRGBColor(0, 0, 65535);
        outline(r);
        // The inset of 2 leaves the outline uncovered and agrees with the 4 cells that
        // page_preview_layout takes off the image's size.
        if (thumbnail && pagesize_window() && !window_busy()) {
            vdrawImage(thumbnail, r->x + 2, r->y + 2);
        } else {
            draw_cross(r->x + 1, r->y + 1, r->x + r->w - 2, r->y + r->h - 2);
            waiting = true;
        }
    }
    vdrawGRestore();
}

// A new thumbnail of iw x ih showing the placeholder: white with a blue cross.
void placeholder(int iw, int ih) {
    // An image of the right size is used again; another size needs a new one, because the render
    // relies on the thumbnail having the job's width and height.
    if (thumbnail && (vimageGetWidth(thumbnail) != iw || vimageGetHeight(thumbnail) != ih)) {
        vimageDestroy(thumbnail);
        thumbnail = nullptr;
    }
    if (!thumbnail)
        thumbnail = vimageCreate(iw, ih);
    vimageFill(thumbnail, 255, 255, 255);
    vdrawBeginImage(thumbnail);
    vdrawGSave();
    draw_cross(1, 1, iw - 2, ih - 2);
    vdrawGRestore();
    vdrawEnd();
}

void start_render(const Algorithm *working, int iw, int ih) {
    // The running render ends first, even if the new one then fails; in that case the placeholder
    // stays in view.
    job_close();
    Algorithm *copy = nullptr;
    if (cp_algorithm_all(&copy, working) != 0 || !copy) {
        if (copy)
            ef_algorithm(copy);
        return;
    }
    // The changes are made to a copy, so the model's working algorithm keeps its own extents and
    // settings. The copy covers just the page's contents.
    const Extents &e = working->pagesize.ContentExtents;
    copy->TopLeftCorner = e.TopLeftCorner;
    copy->BottomRightCorner = e.BottomRightCorner;
    copy->AdjustedBottomRight = e.BottomRightCorner;
    // Output and canvas are both set to the thumbnail's size, so the dataset delivers one value
    // per thumbnail pixel and one line per row.
    copy->OutputWidth = copy->CanvasWidth = iw;
    copy->OutputHeight = copy->CanvasHeight = ih;
    copy->SuperSampling = SuperSampling_NearestNeighbour;
    copy->Colour24Flag = 1;
    copy->ProcessVectors = ProcessVectors_None;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_rgbh(copy, &error);
    safe_free(error);
    if (!vds) {
        ef_algorithm(copy);
        return;
    }
    // The job now owns the copy and the dataset. Only the first line is posted; each line posts
    // the next.
    job = new PreviewJob{iw, ih, 0, copy, vds};
    post_line();
}

void redraw_event(void *) {
    // Cleared before the new layout, so that a size change during it can post another event.
    redraw_posted = false;
    pagesize_preview_follow_view();
}

void view_set_rect(vobject *object, const vrect *r) {
    vdomainview *view = preview_view();
    // The parent's method runs first, so that the size compared afterwards is the new one. While
    // the dialog is loading no preview view is known yet, and nothing is posted.
    vclassSuper<vobjectRectMethod>(view_class, vobjectSET_RECT)(object, r);
    if (view && object == view)
        follow_view_later();
}

} // namespace

void pagesize_preview_register_class() {
    if (view_class)
        return;
    view_class = vclassSpawn(vdomainviewGetDefaultClass(), 0, 0);
    vclassSetName(view_class, "pagesize_preview_view");
    vclassSet(view_class, vobjectSET_RECT, &view_set_rect);
}

PagePreviewLayout page_preview_layout(int view_w, int view_h, double W, double H, double scale,
                                      double gw, double gh, double top, double bottom, double left,
                                      double right) {
    PagePreviewLayout out;
    if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H))
        return out;
    // The page takes the full width inside a margin of 5 unless it would then be too high. In a
    // view of 110 x 110, a page of 8.5 x 11 would be 129 high, so the height becomes 100 and the
    // width 77, centred at x 16.
    const double aspect = H / W;
    const double rx = 5, ry = 5, rw = view_w - 10, rh = view_h - 10;
    double pw = rw, ph = rw * aspect;
    if (ph > rh) {
        ph = rh;
        pw = rh / aspect;
    }
    out.page = clipped(rx + (rw - pw) / 2, ry + (rh - ph) / 2, pw, ph, view_w, view_h);
    out.has_page = out.page.w > 0 && out.page.h > 0;
    if (!out.has_page || !(scale > 0) || gw == 0 || gh == 0 || !std::isfinite(gw) ||
        !std::isfinite(gh))
        return out;
    // Ground size over scale is the size on paper, turned into the unit of the borders: 1000 at a
    // scale of 10000 is 0.1 before the conversion.
    const double cw = gw / scale * PAGE_INCHES_PER_METRE, ch = gh / scale * PAGE_INCHES_PER_METRE;
    const double TW = left + right + cw, TH = top + bottom + ch;
    const vrect &P = out.page;
    // Paper length per cell, the larger of the two ratios, so that contents and borders fit both
    // ways. A total of 10 x 5 on a page of 100 x 100 cells gives 0.1 and fills the width but half
    // the height.
    const double k = double(P.w) / P.h < TW / TH ? TW / P.w : TH / P.h;
    if (!(k > 0) || !std::isfinite(k))
        return out;
    // With y upward, the contents hang from the page's top edge: if that is at 105, the top border
    // 1, the height 4 and k 0.1, they start at y 55 and are 40 high.
    out.contents =
        clipped(P.x + left / k, (P.y + P.h) - (top + ch) / k, cw / k, ch / k, view_w, view_h);
    out.has_contents = out.contents.w > 0 && out.contents.h > 0;
    // Taken from the unclipped contents, less the outline's 2 cells on each side: 80 cells give an
    // image of 76. A 0 means that there is no room for a thumbnail or that it would be too large.
    const double iw = std::trunc(cw / k) - 4, ih = std::trunc(ch / k) - 4;
    out.image_w = iw > 0 && iw < 30000 ? static_cast<int>(iw) : 0;
    out.image_h = ih > 0 && ih < 30000 ? static_cast<int>(ih) : 0;
    return out;
}

void pagesize_preview_setup(vdialog *dialog, vdialogItem *layout) {
    auto *view = dynamic_cast<vdomainview *>(layout);
    if (!view || !dialog)
        return;
    vwindowAdopt(dialog, std::make_unique<PreviewObject>(view));
    vdomainviewSetPointerBehaviour(view, 0);
    vdomainviewSetDrawObjectProc(view, &pagesize_draw_object);
}

void pagesize_clear_preview() {
    vdomainview *view = preview_view();
    if (!view)
        return;
    vdomain *d = vdomainviewGetDomain(view);
    if (!d)
        return;
    // The objects are collected first and removed together, since removing them one by one would
    // shift the indices of the loop.
    vdomainObjectSet *set = vdomainCreateObjectSet(d);
    for (int i = 0; i < vdomainGetObjectCount(d); i++)
        vdomainAddToObjectSet(set, vdomainGetObjectAt(d, i));
    if (!set->objects.empty())
        _vdomainRemoveObjects(d, set);
    vdomainDestroyObjectSet(set);
}

void pagesize_draw_preview() {
    vdomainview *view = preview_view();
    vdomain *d = view ? vdomainviewGetDomain(view) : nullptr;
    if (!d)
        return;
    PageModel &m = pagesize_model();
    double W = 0, H = 0, top = 0, bottom = 0, left = 0, right = 0, gw = 0, gh = 0;
    m.page_get_size(&W, &H);
    const vrect *vr = vdialogItemGetRect(view);
    const int vw = vr ? vr->w : 0, vh = vr ? vr->h : 0;
    // Recorded before the layout is made, even if that turns out empty, so that follow_view_later
    // does not keep posting for the same size.
    shown_w = vw, shown_h = vh;
    vdialogItemInval(view);
    const double scale = m.pagesize_get_scale();
    m.page_ground_size(&gw, &gh);
    m.page_get_borders(&top, &bottom, &left, &right);
    shown = page_preview_layout(vw, vh, W, H, scale, gw, gh, top, bottom, left, right);
    if (shown.has_page)
        vdomainAddObject(d, PAGE_OBJECT, &shown.page, nullptr);
    if (!shown.has_contents)
        return;
    vdomainAddObject(d, CONTENTS_OBJECT, &shown.contents, nullptr);
    // No render is started while the window is busy; the rectangles are already in place, and the
    // flag lets the change listener come back to it.
    if (window_busy()) {
        waiting = true;
        return;
    }
    const Algorithm *working = m.working();
    if (!working)
        return;
    if (shown.image_w <= 0 || shown.image_h <= 0) {
        // Nothing to render into: the contents show the placeholder.
        job_close();
        // With the thumbnail gone the painter draws its cross, and no render is left that could
        // write into it.
        if (thumbnail) {
            vimageDestroy(thumbnail);
            thumbnail = nullptr;
        }
        return;
    }
    // The image must have its new size before the render starts, as the lines are written straight
    // into it. For another view mode the placeholder stays and an older render is stopped.
    placeholder(shown.image_w, shown.image_h);
    if (working->ViewMode == 0)
        start_render(working, shown.image_w, shown.image_h);
    else
        job_close();
}

// The redraw goes through the dialog's fields, so clearing, drawing and the sheet counts are done
// together. False also covers a missing dialog or view.
bool pagesize_preview_follow_view() {
    vdomainview *view = preview_view();
    const vrect *r = view && pagesize_dialog() ? vdialogItemGetRect(view) : nullptr;
    if (!r || (r->w == shown_w && r->h == shown_h))
        return false;
    pagesize_fields().redraw();
    return true;
}

bool pagesize_preview_waiting() {
    return waiting;
}

vimage *pagesize_preview_snapshot() {
    vdomainview *view = preview_view();
    vdialog *d = pagesize_dialog();
    if (!d || !view)
        return nullptr;
    vimage *shot = vwindowCreateSnapshot(d);
    if (!shot)
        return nullptr;
    const vrect r = vdialogItemGetDialogRect(view);
    // A new image that passes to the caller; the dialog's full snapshot is destroyed below.
    vimage *out = vimageCreate(r.w, r.h);
    const int sh = vimageGetHeight(shot);
    const int dialog_h = vwindowGetRect(d)->h;
    // The snapshot may carry a device scale: its rows scale with the dialog's height.
    const double f = dialog_h > 0 ? double(sh) / dialog_h : 1;
    for (int y = 0; y < r.h; y++)
        for (int x = 0; x < r.w; x++) {
            unsigned char cr = 0, cg = 0, cb = 0;
            // If the dialog is 400 high and its snapshot 800, f is 2 and the view's cell at (10,
            // 20) in the dialog is read from (20, 40).
            vimageGetPixel(shot, static_cast<int>((r.x + x) * f), static_cast<int>((r.y + y) * f),
                           &cr, &cg, &cb);
            vimageSetPixel(out, x, y, cr, cg, cb);
        }
    vimageDestroy(shot);
    return out;
}

PagePreviewLayout pagesize_preview_current() {
    return shown;
}

int pagesize_render_running() {
    return job ? 1 : 0;
}
