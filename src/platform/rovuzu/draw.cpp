// The drawing state and its operations.
#include "rovuzu/vdraw.h"

#include "kit_private.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vfont.h"
#include "rovuzu/vimage.h"
#include "rovuzu/vrect.h"
#include "rovuzu/vwindow.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The part of the drawing state that vdrawGSave copies and vdrawGRestore brings back. The path and
// the current point are not in it but in the Frame, so saving and restoring leaves them alone.
// Both clips are kept in Qt's y-down coordinates, already transformed, so a later change of matrix
// does not move them.
struct State {
    QColor color; // from the target's palette when the frame begins
    int width = 1;
    qreal fwidth = -1; // a width in pixels set with vdrawFSetLineWidth (0 hairline), else -1
    QVector<qreal> dash;
    qreal dashOffset = 0;
    vfont *font = nullptr;
    int function = vdrawFUNC_COPY;
    bool clip = false;
    QRect clipRect;
    bool pathClip = false;
    QPainterPath clipPath;
    vmatrix matrix;
};

// One drawing in progress, from its begin call to its end call. The target is an image, a widget
// inside its paint event (inPaint), or a widget outside it, and these flags and pointers decide
// where painter, done and overlay_mode send the drawing.
struct Frame {
    vobject *target = nullptr; // null for an image
    vimage *image = nullptr;
    QWidget *widget = nullptr;
    vpeer *peer = nullptr;
    bool inPaint = false;
    // A QPointer, so it turns null if the widget is deleted before vdrawEnd asks for the repaint.
    QPointer<QWidget> changed; // the widget whose kept drawing changed, updated at the end
    std::unique_ptr<QPainter> painter;
    // What the frame's own painter was last given.
    struct Given {
        bool valid = false;
        QColor brush;
        std::optional<QFont> font;
        QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
        bool clip = false;
        QRect clipRect;
        bool pathClip = false;
    } given;
    QPainter *external = nullptr; // a painter of Qt's own that the frame borrows
    QRect externalClip;           // where a borrowed painter may draw
    // Never empty: vdrawGRestore keeps the first state, so st can take the last one unchecked.
    std::vector<State> states{State{}};
    QPainterPath path;
    double curX = 0, curY = 0; // y-up
    // Text shown since the current point was last needed, in the font it was shown in: its
    // advance is added when the point is next read, so that a text followed by a move (a label)
    // is laid out once, to be drawn, and not a second time to be measured.
    QString advanceText;
    QFont advanceFont;
    bool advancePending = false;
    State &st() { return states.back(); }
    // The current point, with the advance of the text shown since it was set.
    void settle() {
        // The width is in 65536ths of a pixel: with curX at 10, a text measured as 3276800 moves
        // the point to 60. Clearing the flag keeps the advance from being added twice.
        if (advancePending) {
            curX += rovuzu::sized_width(advanceFont, advanceText) / 65536.0;
            advancePending = false;
        }
    }
    // Sets a new current point. The advance still pending belonged to the old point, so it is
    // dropped without being measured.
    void place(double x, double y) {
        curX = x;
        curY = y;
        advancePending = false;
    }
    int height() const {
        if (image)
            return vimageGetHeight(image);
        return widget ? widget->height() : 0;
    }
    int width() const {
        if (image)
            return vimageGetWidth(image);
        return widget ? widget->width() : 0;
    }
};

// Frames nest: a widget may be painted while another drawing is open, and the operations always go
// to the last frame.
std::vector<std::unique_ptr<Frame>> g_frames;

Frame &frame() {
    if (g_frames.empty())
        vexRaise(vexKind::State, "nothing is being drawn");
    return *g_frames.back();
}

// Picks what a new painter draws on. The kept drawing is brought to the widget's present size
// here, with the old contents copied to the top left corner and any added area left transparent.
QPaintDevice *device(Frame &f) {
    if (f.image)
        return &rovuzu::qt_image(f.image);
    if (f.inPaint)
        return f.widget;
    // Outside the draw method: the object's kept drawing, shown by its next paint.
    QImage &b = f.peer->backing;
    if (b.size() != f.widget->size()) {
        QImage n(f.widget->size(), QImage::Format_ARGB32_Premultiplied);
        n.fill(Qt::transparent);
        if (!b.isNull()) {
            QPainter p(&n);
            p.drawImage(QPoint(0, 0), b);
        }
        b = n;
    }
    return &b;
}

// Returns the frame's painter with the current state applied. The drawing operations fetch it anew
// each time, since the setters only change the State and nothing reaches Qt until this call.
QPainter &painter(Frame &f) {
    if (!f.painter && !f.external) {
        f.painter = std::make_unique<QPainter>(device(f));
        f.painter->setRenderHint(QPainter::Antialiasing, false);
        // A new painter holds none of the old settings, so the record of them must start empty or
        // some would be skipped.
        f.given = Frame::Given{};
    }
    QPainter &p = f.external ? *f.external : *f.painter;
    // A painter of the frame's own is touched by nothing else: what it was last given and still
    // holds is not given again. A borrowed one is given everything each time.
    Frame::Given &g = f.given;
    const bool kept = !f.external && g.valid;
    State &s = f.st();
    const bool complement = s.function == vdrawFUNC_COMPLEMENT;
    // Exclusive-or with white inverts each colour channel: 0x33 becomes 0xCC, and a second pass
    // brings 0x33 back. That is why complement ignores the state's colour.
    QPen pen(complement ? QColor(Qt::white) : s.color);
    if (s.fwidth >= 0)
        pen.setWidthF(s.fwidth);
    else
        pen.setWidth(s.width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (!s.dash.isEmpty()) {
        // Qt's dashes are in pen widths.
        const qreal unit = s.fwidth >= 0 ? std::max<qreal>(1, s.fwidth) : std::max(1, s.width);
        QVector<qreal> d;
        for (qreal v : s.dash)
            d.push_back(v / unit);
        pen.setDashPattern(d);
        pen.setDashOffset(s.dashOffset / unit);
    }
    p.setPen(pen); // an equal pen is kept by the painter itself
    const QColor brush = complement ? QColor(Qt::white) : s.color;
    if (!kept || g.brush != brush)
        p.setBrush(brush);
    if (s.font || f.widget) {
        QFont font = s.font ? rovuzu::qt_font(s.font) : f.widget->font();
        if (!kept || !g.font || !(*g.font == font)) {
            p.setFont(font);
            g.font = std::move(font);
        }
    }
    const auto mode =
        complement ? QPainter::RasterOp_SourceXorDestination : QPainter::CompositionMode_SourceOver;
    if (!kept || g.mode != mode)
        p.setCompositionMode(mode);
    if (f.external) {
        // The state's clip can only narrow the area lent with the painter, never reach outside it.
        p.setClipRect(s.clip ? s.clipRect.intersected(f.externalClip) : f.externalClip);
    } else if (!kept || g.clip != s.clip || g.clipRect != s.clipRect || g.pathClip || s.pathClip) {
        if (s.clip)
            p.setClipRect(s.clipRect);
        else
            p.setClipping(false);
    }
    // The path cuts down the rectangle clip if there is one; with no clipping on, it becomes the
    // whole clip.
    if (s.pathClip)
        p.setClipPath(s.clipPath, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    g.valid = true;
    g.brush = brush;
    g.mode = mode;
    g.clip = s.clip;
    g.clipRect = s.clipRect;
    g.pathClip = s.pathClip;
    return p;
}

// The colour drawing starts with: the text colour of the widget's palette (of the application's
// for images), so that what is drawn reads on the widget's background in any palette.
QColor default_color(QWidget *w) {
    if (w)
        return w->palette().color(w->foregroundRole());
    return QApplication::instance() ? QApplication::palette().color(QPalette::WindowText)
                                    : QColor(Qt::black);
}

// Complement goes to the overlay only for a widget outside its paint event. Inside it, and in
// images, painter uses the raster operation on the pixels themselves.
bool overlay_mode(Frame &f) {
    return f.st().function == vdrawFUNC_COMPLEMENT && !f.inPaint && !f.image && f.peer;
}

// Notes that the kept drawing needs showing. Frames inside a paint event and images need no
// repaint, so nothing is noted for them.
void done(Frame &f) {
    if (!f.inPaint && !f.image && f.widget && !f.changed)
        f.changed = f.widget;
}

// A shape drawn in complement outside the draw method: drawing the same shape twice removes it.
void toggle_overlay(Frame &f, const QPainterPath &path, bool fill) {
    rovuzu::OverlayShape s{path, f.st().width, fill};
    auto &v = f.peer->overlayShapes;
    // The shape is looked up by its transformed path, width and fill, so the second drawing must
    // repeat all three exactly; if one differs, another shape is added instead.
    auto it = std::find(v.begin(), v.end(), s);
    if (it != v.end())
        v.erase(it);
    else
        v.push_back(s);
    rovuzu::update_overlay(f.peer);
}

bool identity(const vmatrix &m) {
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.tx == 0 && m.ty == 0;
}

// Maps a point to the centre of its pixel. Without a matrix and with a height of 100, (10, 0)
// becomes (10.5, 99.5), so a thin line runs along the middle of a row rather than on the border of
// two.
QPointF qpt(Frame &f, double x, double y) {
    double tx, ty;
    _vmatrixTransform(&f.st().matrix, x, y, &tx, &ty);
    return QPointF(tx + 0.5, f.height() - ty - 0.5);
}

// A rectangle of pixels; under a matrix that is not the identity, the shape it maps to.
QPainterPath qrect_path(Frame &f, int x, int y, int w, int h) {
    QPainterPath p;
    const vmatrix &m = f.st().matrix;
    double px[4] = {double(x), double(x + w), double(x + w), double(x)};
    double py[4] = {double(y), double(y), double(y + h), double(y + h)};
    // Without rotation or skew, two opposite corners are enough. The minimum, maximum and absolute
    // values keep the rectangle upright when a negative scale swaps the corners. At height 100,
    // the rectangle 10, 20, 30, 40 gets its top at 100 - 60 = 40.
    if (m.b == 0 && m.c == 0) {
        double x0, y0, x1, y1;
        _vmatrixTransform(&m, px[0], py[0], &x0, &y0);
        _vmatrixTransform(&m, px[2], py[2], &x1, &y1);
        p.addRect(QRectF(std::min(x0, x1), f.height() - std::max(y0, y1), std::fabs(x1 - x0),
                         std::fabs(y1 - y0)));
        return p;
    }
    for (int k = 0; k < 4; ++k) {
        double tx, ty;
        _vmatrixTransform(&m, px[k], py[k], &tx, &ty);
        if (k == 0)
            p.moveTo(tx, f.height() - ty);
        else
            p.lineTo(tx, f.height() - ty);
    }
    p.closeSubpath();
    return p;
}

// The same area in whole pixels, for calls that take a QRect. Under a turned matrix it is the
// upright box around the turned shape, not the shape itself.
QRect qrect(Frame &f, int x, int y, int w, int h) {
    return identity(f.st().matrix) ? QRect(x, f.height() - y - h, w, h)
                                   : qrect_path(f, x, y, w, h).boundingRect().toRect();
}

// The dashes of a path as PostScript lays them: by length along each subpath, the pattern
// starting again (at the offset) with every subpath. Qt's one-pixel lines count dashes in pixel
// steps along the major axis instead, so that dashes on slanted lines come out longer.
// False (out untouched) for lines of more pieces than any window shows: Qt's own dashes then.
bool dashed_by_length(const QPainterPath &path, const QVector<qreal> &dash, qreal offset,
                      QPainterPath &out) {
    qreal total = 0;
    for (qreal v : dash)
        total += v;
    const QList<QPolygonF> polys = path.toSubpathPolygons();
    qreal length = 0;
    for (const QPolygonF &poly : polys)
        for (int i = 1; i < poly.size(); ++i)
            length += std::hypot(poly[i].x() - poly[i - 1].x(), poly[i].y() - poly[i - 1].y());
    // Written as a negation so that a NaN total is refused as well as zero. An empty pattern
    // totals zero and stops here, before dash[k] is read.
    if (!(total > 0) || !std::isfinite(length) || length / total > 1e5)
        return false;
    for (const QPolygonF &poly : polys) {
        int k = 0;
        // Finds where in the pattern the offset falls. With dashes 4, 2 and offset 5, the first 4
        // are used up and 1 of the gap is gone, so the line starts with 1 more pixel of gap. A
        // negative offset counts as zero.
        qreal left = std::fmod(std::max<qreal>(0, offset), total);
        while (left >= dash[k]) {
            left -= dash[k];
            k = (k + 1) % int(dash.size());
        }
        left = dash[k] - left; // what remains of the current dash element
        bool open = false;     // an "on" piece is being drawn
        for (int i = 1; i < poly.size(); ++i) {
            QPointF a = poly[i - 1];
            const QPointF b = poly[i];
            qreal len = std::hypot(b.x() - a.x(), b.y() - a.y());
            while (len > 0) {
                // Even elements are drawn and odd ones are gaps, which relies on vdrawFSetDash
                // keeping the count even; otherwise the roles would swap at each wrap.
                const bool on = k % 2 == 0;
                const qreal step = std::min(len, left);
                const QPointF c = a + (b - a) * (step / len);
                if (on) {
                    // A dash that goes round a corner stays open, so its next piece joins on
                    // without a new start.
                    if (!open)
                        out.moveTo(a);
                    // A piece that ends its dash takes its last pixel, as PostScript's thin
                    // lines do (Qt's leave it out).
                    const bool ends = left - step <= 1e-9;
                    out.lineTo(ends ? a + (b - a) * ((step + 0.5) / len) : c);
                    open = true;
                }
                // The walk goes on from the true end of the piece, not from the half pixel added
                // to a finished dash, so the additions do not pile up along the line.
                a = c;
                len -= step;
                left -= step;
                // The small tolerance takes a remainder left by rounding as used up, instead of
                // drawing a speck of a dash.
                if (left <= 1e-9) {
                    k = (k + 1) % int(dash.size());
                    left = dash[k];
                    open = false;
                }
            }
        }
    }
    return true;
}

// The common end of fills and strokes. The path must already be in Qt's coordinates, since the
// matrix is not applied here.
void draw_path(const QPainterPath &path, bool fill) {
    Frame &f = frame();
    if (overlay_mode(f)) {
        toggle_overlay(f, path, fill);
        return;
    }
    QPainter &p = painter(f);
    if (fill) {
        p.fillPath(path, p.brush());
    } else if (const State &s = f.st(); !s.dash.isEmpty() && p.pen().widthF() <= 1) {
        // The dashes are now separate pieces of the path, so they need a solid pen; the dashed one
        // would break them up a second time.
        QPen solid = p.pen();
        solid.setStyle(Qt::SolidLine);
        QPainterPath d;
        if (dashed_by_length(path, s.dash, s.dashOffset, d))
            p.strokePath(d, solid);
        else
            p.strokePath(path, p.pen());
    } else {
        p.strokePath(path, p.pen());
    }
    done(f);
}

// Gives the first state its colour before the frame becomes the current one. Anything that wants
// another colour has to set it after this call, as draw_begin_borrowed does.
void push(std::unique_ptr<Frame> f) {
    f->states.front().color = default_color(f->widget);
    g_frames.push_back(std::move(f));
}

// Shows a peer's overlay shapes in a child widget, so that they can come and go without touching
// the drawing below. It reads the shapes from the peer at each paint, so the peer must outlive it;
// mouse events pass through to the widget beneath.
class OverlayWidget : public QWidget {
  public:
    explicit OverlayWidget(vpeer *p, QWidget *parent) : QWidget(parent), peer(p) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    vpeer *peer;

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The difference with white inverts what lies below: the look of exclusive-or drawing.
        p.setCompositionMode(QPainter::CompositionMode_Difference);
        for (const auto &s : peer->overlayShapes) {
            if (s.fill) {
                p.fillPath(s.path, Qt::white);
            } else {
                QPen pen(Qt::white);
                pen.setWidth(s.width);
                p.strokePath(s.path, pen);
            }
        }
    }
};

} // namespace

namespace rovuzu {

// Brings the overlay in line with the peer's shapes; to be called after each change to them. The
// geometry is set every time because the widget may have been resized since, and the overlay is
// hidden when no shapes are left.
void update_overlay(vpeer *peer) {
    if (!peer->widget)
        return;
    if (!peer->overlay)
        peer->overlay = new OverlayWidget(peer, peer->widget);
    peer->overlay->setGeometry(0, 0, peer->widget->width(), peer->widget->height());
    peer->overlay->setVisible(!peer->overlayShapes.empty());
    peer->overlay->raise();
    peer->overlay->update();
}

// Opens a frame for a paint event. It must be matched by draw_end_paint before the event returns,
// since Qt allows painting on a widget only during it.
void draw_begin_paint(vobject *target, QWidget *w) {
    auto f = std::make_unique<Frame>();
    f->target = target;
    f->widget = w;
    f->inPaint = true;
    if (auto *i = dynamic_cast<vdialogItem *>(target))
        f->peer = i->peer;
    else if (auto *win = dynamic_cast<vwindow *>(target))
        f->peer = win->peer;
    push(std::move(f));
}

void draw_end_paint() {
    if (!g_frames.empty())
        g_frames.pop_back();
}

void draw_begin_borrowed(vobject *target, QWidget *w, QPainter *p, const QRect &clip,
                         const QColor &color) {
    auto f = std::make_unique<Frame>();
    f->target = target;
    f->widget = w;
    f->inPaint = true;
    f->external = p;
    f->externalClip = clip;
    if (auto *i = dynamic_cast<vdialogItem *>(target))
        f->peer = i->peer;
    // Saved before any setting changes, so that draw_end_borrowed can hand the painter back as it
    // was.
    p->save();
    push(std::move(f));
    g_frames.back()->states.front().color = color;
}

void draw_end_borrowed() {
    if (g_frames.empty() || !g_frames.back()->external)
        return;
    // The pointer is read before the pop, which destroys the frame. The painter itself belongs to
    // the lender and is only restored.
    QPainter *p = g_frames.back()->external;
    g_frames.pop_back();
    p->restore();
}

// Ends the frame's own painter, so that other code can open one on the same widget. The frame
// stays open, and the next operation makes a new painter with the state given afresh.
void draw_close_painter() {
    if (!g_frames.empty())
        g_frames.back()->painter.reset();
}

void draw_backing(vpeer *peer) {
    Frame &f = frame();
    // Qt allows one active painter on a device, so the frame's own must end before the one below
    // begins.
    f.painter.reset();
    QPainter p(peer->widget);
    p.drawImage(QPoint(0, 0), peer->backing);
}

// The low four bits choose the horizontal place and the next four the vertical one. If the
// vertical bits name neither middle nor bottom, the caller's default applies.
Qt::Alignment qt_alignment(int justification, Qt::Alignment vertical) {
    Qt::Alignment a;
    switch (justification & 0x0f) {
    case vfontJUSTIFY_CENTER:
        a = Qt::AlignHCenter;
        break;
    case vfontJUSTIFY_RIGHT:
        a = Qt::AlignRight;
        break;
    default:
        a = Qt::AlignLeft;
    }
    switch (justification & 0xf0) {
    case vfontJUSTIFY_MIDDLE:
        return a | Qt::AlignVCenter;
    case vfontJUSTIFY_BOTTOM:
        return a | Qt::AlignBottom;
    default:
        return a | vertical;
    }
}

} // namespace rovuzu

// Opens a drawing outside the paint event. As inPaint stays false, shapes go into the item's kept
// drawing, or into its overlay in complement, and appear after vdrawEnd.
void vdrawBeginItem(vdialogItem *item) {
    if (!item || !item->peer || !item->peer->widget)
        vexRaise(vexKind::BadArgument, "no item to draw on");
    auto f = std::make_unique<Frame>();
    f->target = item;
    f->widget = item->peer->widget;
    f->peer = item->peer;
    push(std::move(f));
}

void vdrawBeginWindow(vwindow *w) {
    if (!w || !w->peer || !w->peer->widget)
        vexRaise(vexKind::BadArgument, "no window to draw on");
    auto f = std::make_unique<Frame>();
    f->target = w;
    f->widget = w->peer->widget;
    f->peer = w->peer;
    push(std::move(f));
}

void vdrawBeginImage(vimage *img) {
    if (!img)
        vexRaise(vexKind::BadArgument, "no image to draw on");
    if (vimageGetDepth(img) < 24)
        vexRaise(vexKind::BadArgument, "drawing goes into 24-bit and 32-bit images");
    auto f = std::make_unique<Frame>();
    f->image = img;
    push(std::move(f));
}

void vdrawEnd() {
    // Frames opened for painting, borrowed ones included, are closed by their own end functions;
    // closing one here would leave the paint code without its frame.
    if (g_frames.empty() || g_frames.back()->inPaint)
        vexRaise(vexKind::State, "vdrawEnd without vdrawBegin");
    // One repaint shows all that was drawn outside the draw method, asked for when the drawing
    // ends rather than after each shape.
    if (const Frame &f = *g_frames.back(); f.changed)
        f.changed->update();
    g_frames.pop_back();
}

void vdrawGSave() {
    Frame &f = frame();
    f.states.push_back(f.st());
}

void vdrawGRestore() {
    Frame &f = frame();
    // A restore without a matching save does nothing.
    if (f.states.size() > 1)
        f.states.pop_back();
}

void vdrawGetTargetSize(int *w, int *h) {
    Frame &f = frame();
    *w = f.width();
    *h = f.height();
}

// Gives the parts of the widget being repainted, y-up. Outside a paint event the answer is 0. The
// count stops at max, so a result equal to max may mean that there are more.
int vdrawGetExposedRects(vrect *out, int max) {
    Frame &f = frame();
    if (!f.inPaint || !f.peer || !f.peer->pending || f.peer->pending->type() != QEvent::Paint)
        return 0;
    const QRegion &region = static_cast<QPaintEvent *>(f.peer->pending)->region();
    int n = 0;
    for (const QRect &r : region) {
        if (n >= max)
            break;
        out[n++] = rovuzu::from_qt(r, f.height());
    }
    return n;
}

void vdrawSetColor(const vcolor *c) {
    frame().st().color = rovuzu::qt_color(c);
}
void vdrawSetRGBColor(unsigned short r, unsigned short g, unsigned short b) {
    frame().st().color = QColor::fromRgba64(r, g, b);
}
// Keeps the width from 1 to 3: 0 gives 1 and 7 gives 3. The -1 makes this width count again after
// vdrawFSetLineWidth.
void vdrawSetLineWidth(int width) {
    frame().st().width = width < 1 ? 1 : (width > 3 ? 3 : width);
    frame().st().fwidth = -1;
}
void vdrawFSetLineWidth(double width) {
    // Thinner lines are drawn one pixel wide, as the thinnest line is.
    frame().st().fwidth = std::isfinite(width) && width > 1 ? std::min(width, 16000.0) : 1.0;
}
// Uses up the path and narrows the clip to what both have in common. Within a frame only
// vdrawGRestore can widen it again.
void vdrawClip() {
    Frame &f = frame();
    State &s = f.st();
    s.clipPath = s.pathClip ? s.clipPath.intersected(f.path) : f.path;
    s.pathClip = true;
    f.path = QPainterPath();
}
void vdrawFSetDash(const float *dashes, int count, float offset) {
    State &s = frame().st();
    s.dash.clear();
    // Zero or negative lengths become 1, so the total stays above zero. A null pointer or a count
    // of 0 leaves the list empty, which means a solid line.
    for (int k = 0; k < count && dashes; ++k)
        s.dash.push_back(dashes[k] > 0 ? dashes[k] : 1);
    // On and off lengths must come in pairs: a single 5 becomes 5, 5.
    if (s.dash.size() % 2)
        s.dash.push_back(s.dash.back());
    s.dashOffset = offset;
}
// Only the pointer is kept, and the font is read at each drawing call, so it must live as long as
// a state uses it. With null, text in a widget is drawn in the widget's font.
void vdrawSetFont(vfont *f) {
    frame().st().font = f;
}
void vdrawSetFunction(int function) {
    frame().st().function = function;
}
void vdrawSetComplement() {
    vdrawSetFunction(vdrawFUNC_COMPLEMENT);
}

// Null takes the rectangle clip away but leaves a clip path in force.
void vdrawRectClip(const vrect *r) {
    Frame &f = frame();
    f.st().clip = r != nullptr;
    if (r)
        f.st().clipRect = qrect(f, r->x, r->y, r->w, r->h);
}

// Only the path is emptied. The current point stays, and a line drawn next starts from it.
void vdrawNewPath() {
    frame().path = QPainterPath();
}

void vdrawMoveTo(int x, int y) {
    vdrawFMoveTo(x, y);
}
void vdrawLineTo(int x, int y) {
    vdrawFLineTo(x, y);
}

// The path takes the transformed point while the current point stays untransformed. A change of
// matrix therefore affects only the points added after it.
void vdrawFMoveTo(double x, double y) {
    Frame &f = frame();
    f.path.moveTo(qpt(f, x, y));
    f.place(x, y);
}

void vdrawFLineTo(double x, double y) {
    Frame &f = frame();
    // A line with no move before it starts at the current point. The pending text advance is added
    // first, so a line after vdrawShow begins where the text ended.
    if (f.path.elementCount() == 0) {
        f.settle();
        f.path.moveTo(qpt(f, f.curX, f.curY));
    }
    f.path.lineTo(qpt(f, x, y));
    f.place(x, y);
}

void vdrawFCurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    Frame &f = frame();
    if (f.path.elementCount() == 0) {
        f.settle();
        f.path.moveTo(qpt(f, f.curX, f.curY));
    }
    f.path.cubicTo(qpt(f, x1, y1), qpt(f, x2, y2), qpt(f, x3, y3));
    f.place(x3, y3);
}

void vdrawClosePath() {
    frame().path.closeSubpath();
}

void vdrawGetPoint(short *x, short *y) {
    Frame &f = frame();
    f.settle();
    // Clamped to the range of short and cut towards zero: 12.9 gives 12 and 40000 gives 32767. NaN
    // and infinity give 0.
    const auto kit = [](double v) {
        return short(std::isfinite(v) ? std::fmax(-32768.0, std::fmin(32767.0, v)) : 0);
    };
    *x = kit(f.curX);
    *y = kit(f.curY);
}

void vdrawFGetPoint(double *x, double *y) {
    Frame &f = frame();
    f.settle();
    *x = f.curX;
    *y = f.curY;
}

void vdrawStroke() {
    Frame &f = frame();
    QPainterPath p = f.path;
    // Stroking uses up the path, so the next shape starts empty; the current point is kept.
    f.path = QPainterPath();
    draw_path(p, false);
}

void vdrawFill() {
    Frame &f = frame();
    QPainterPath p = f.path;
    f.path = QPainterPath();
    draw_path(p, true);
}

void vdrawFillPattern(const unsigned char rows[8]) {
    Frame &f = frame();
    QPainterPath path = f.path;
    f.path = QPainterPath();
    if (overlay_mode(f)) {
        // The overlay has no patterns, so the shape is inverted whole.
        toggle_overlay(f, path, true);
        return;
    }
    QPainter &p = painter(f);
    // An image tile (pixmaps need a window system): set bits in the colour, the rest clear.
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    const QRgb on = p.brush().color().rgba();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, rows[y] >> x & 1 ? on : 0);
    p.fillPath(path, QBrush(tile));
    done(f);
}

// Draws from a path of its own, so a path being built in the frame is left as it was.
void vdrawRectFill(int x, int y, int w, int h) {
    Frame &f = frame();
    draw_path(qrect_path(f, x, y, w, h), true);
}

void vdrawRectStroke(int x, int y, int w, int h) {
    vrect r{short(x), short(y), short(w), short(h)};
    vdrawRectsStroke(&r, 1);
}

void vdrawRectsFill(const vrect *rects, int count) {
    for (int k = 0; k < count; ++k)
        vdrawRectFill(rects[k].x, rects[k].y, rects[k].w, rects[k].h);
}

void vdrawRectsStroke(const vrect *rects, int count) {
    Frame &f = frame();
    for (int k = 0; k < count; ++k) {
        const vrect &r = rects[k];
        if (r.w <= 0 || r.h <= 0)
            continue;
        // The outline runs through the centres of the rectangle's edge pixels.
        QPainterPath p;
        // The far corner is the last pixel inside, hence the -1. A square of 10 at the origin, in
        // a height of 100, gives an outline from 0.5 to 9.5 across and 90.5 to 99.5 down.
        QPointF a = qpt(f, r.x, r.y), b = qpt(f, r.x + r.w - 1, r.y + r.h - 1);
        p.addRect(QRectF(a.x(), b.y(), b.x() - a.x(), a.y() - b.y()));
        draw_path(p, false);
    }
}

void vdrawRectsStrokeInside(const vrect *rects, int count) {
    int w = frame().st().width;
    for (int k = 0; k < count; ++k) {
        vrect r;
        // Moves the outline inwards by half the line width, rounded down: 0 for width 1, and 1 for
        // widths 2 and 3. A wide line then does not spill over the rectangle's edge.
        vrectInset(&rects[k], short(w / 2), short(w / 2), &r);
        vdrawRectsStroke(&r, 1);
    }
}

void vdrawRectEllipsesStroke(const vrect *rects, int count) {
    Frame &f = frame();
    for (int k = 0; k < count; ++k) {
        QPainterPath p;
        // Half a pixel in on every side puts the line on the centres of the edge pixels; the
        // filled ellipse takes the whole rectangle instead.
        p.addEllipse(QRectF(qrect(f, rects[k].x, rects[k].y, rects[k].w, rects[k].h))
                         .adjusted(0.5, 0.5, -0.5, -0.5));
        draw_path(p, false);
    }
}

void vdrawRectEllipsesFill(const vrect *rects, int count) {
    Frame &f = frame();
    for (int k = 0; k < count; ++k) {
        QPainterPath p;
        p.addEllipse(QRectF(qrect(f, rects[k].x, rects[k].y, rects[k].w, rects[k].h)));
        draw_path(p, true);
    }
}

void vdrawShow(const char *text) {
    Frame &f = frame();
    // Two texts in a row follow each other only because the first one's advance is added here.
    f.settle();
    QString s = QString::fromUtf8(text ? text : "");
    QPainter &p = painter(f);
    double ax, ay;
    _vmatrixTransform(&f.st().matrix, f.curX, f.curY, &ax, &ay);
    QPointF at(ax, f.height() - ay);
    if (overlay_mode(f)) {
        QPainterPath path;
        path.addText(at, p.font(), s);
        toggle_overlay(f, path, true);
    } else if (const vmatrix &m = f.st().matrix; m.b != 0 || m.c != 0 || m.a != 1 || m.d != 1) {
        // Turned or scaled text: the glyphs follow the matrix about the current point.
        p.save();
        p.translate(at);
        // Qt's y axis points down, so b and c change sign. At 90 degrees (a 0, b 1, c -1, d 0) the
        // text then runs up the screen.
        p.setTransform(QTransform(m.a, -m.b, -m.c, m.d, 0, 0), true);
        p.drawText(QPointF(0, 0), s);
        p.restore();
        done(f);
    } else {
        p.drawText(at, s);
        done(f);
    }
    // The font is copied along with the text, so choosing another font before the point is read
    // does not change the advance.
    f.advanceText = std::move(s);
    f.advanceFont = rovuzu::qt_font(f.st().font ? f.st().font : vfontGetDefault());
    f.advancePending = true;
}

void vdrawRectText(const vrect *r, const char *text, int justification) {
    Frame &f = frame();
    int flags = int(rovuzu::qt_alignment(justification, Qt::AlignTop));
    if (justification & vfontJUSTIFY_WRAP)
        flags |= Qt::TextWordWrap;
    QPainter &p = painter(f);
    // Under a turned matrix the text stays upright, in the box around the turned rectangle. The
    // current point does not move.
    p.drawText(qrect(f, r->x, r->y, r->w, r->h), flags, QString::fromUtf8(text ? text : ""));
    done(f);
}

void vdrawImage(const vimage *img, int x, int y) {
    Frame &f = frame();
    QPainter &p = painter(f);
    const QImage &q = rovuzu::qt_image(img);
    // The point is the image's lower left corner, and the matrix is not applied. In a height of
    // 100, an image 30 high at y 20 gets its top at row 50.
    p.drawImage(QPoint(x, f.height() - y - q.height()), q);
    done(f);
}

void vdrawRectImage(const vimage *img, const vrect *r) {
    Frame &f = frame();
    QPainter &p = painter(f);
    p.drawImage(qrect(f, r->x, r->y, r->w, r->h), rovuzu::qt_image(img));
    done(f);
}

void vdrawRectImageIdent(const vimage *img, const vrect *src, int x, int y) {
    Frame &f = frame();
    QPainter &p = painter(f);
    const QImage &q = rovuzu::qt_image(img);
    // The source rectangle is y-up within the image: in an image 64 high, y 0 and height 16 take
    // the rows from 48 down.
    QRect s(src->x, q.height() - src->y - src->h, src->w, src->h);
    p.drawImage(QPoint(x, f.height() - y - src->h), q, s);
    done(f);
}

void vdrawRectImageMasked(const vimage *img, const vimage *mask, const vrect *r) {
    Frame &f = frame();
    // Masking clears pixels, so it works on a converted copy and the caller's image stays
    // unchanged.
    QImage q = rovuzu::qt_image(img).convertToFormat(QImage::Format_ARGB32);
    if (mask) {
        const QImage &m = rovuzu::qt_image(mask);
        if (m.size() != q.size())
            vexRaise(vexKind::BadArgument, "a mask has the image's size");
        for (int y = 0; y < q.height(); ++y)
            for (int x = 0; x < q.width(); ++x)
                if ((m.depth() <= 8 ? m.pixelIndex(x, y) : qAlpha(m.pixel(x, y))) == 0)
                    q.setPixel(x, y, 0);
    }
    QPainter &p = painter(f);
    p.drawImage(qrect(f, r->x, r->y, r->w, r->h), q);
    done(f);
}

void vdrawImageComposite(const vimage *img, int x, int y, double opacity) {
    Frame &f = frame();
    QPainter &p = painter(f);
    p.setOpacity(opacity);
    const QImage &q = rovuzu::qt_image(img);
    p.drawImage(QPoint(x, f.height() - y - q.height()), q);
    // Opacity is not part of the State, and painter never resets it, so what is drawn next would
    // stay translucent without this.
    p.setOpacity(1.0);
    done(f);
}

// Column form: with a and d 2, tx 10 and the rest 0, the point (3, 4) becomes (16, 8).
void _vmatrixTransform(const vmatrix *m, double x, double y, double *ox, double *oy) {
    *ox = m->a * x + m->c * y + m->tx;
    *oy = m->b * x + m->d * y + m->ty;
}

void vdrawGetMatrix(vmatrix *m) {
    *m = frame().st().matrix;
}
// Replaces the matrix outright, while vdrawTranslate, vdrawScale and vdrawRotate add to it.
void vdrawSetMatrix(const vmatrix *m) {
    frame().st().matrix = *m;
}

namespace {
// The state's matrix followed by m: points go through m first.
void concat(const vmatrix &m) {
    vmatrix &s = frame().st().matrix;
    // Built apart, because each new value needs the old ones. After a translation by 10, a scale
    // of 2 takes x 3 to 6 and then to 16.
    vmatrix r;
    r.a = s.a * m.a + s.c * m.b;
    r.b = s.b * m.a + s.d * m.b;
    r.c = s.a * m.c + s.c * m.d;
    r.d = s.b * m.c + s.d * m.d;
    r.tx = s.a * m.tx + s.c * m.ty + s.tx;
    r.ty = s.b * m.tx + s.d * m.ty + s.ty;
    s = r;
}
} // namespace

void vdrawTranslate(double dx, double dy) {
    concat(vmatrix{1, 0, 0, 1, dx, dy});
}
void vdrawScale(double sx, double sy) {
    concat(vmatrix{sx, 0, 0, sy, 0, 0});
}
// Positive angles turn counterclockwise, as y points up: 90 degrees takes (1, 0) to (0, 1).
void vdrawRotate(double degrees) {
    double r = degrees * 3.14159265358979323846 / 180.0;
    concat(vmatrix{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0});
}

void vdrawClearOverlay(vobject *target) {
    vpeer *peer = nullptr;
    if (auto *i = dynamic_cast<vdialogItem *>(target))
        peer = i->peer;
    else if (auto *w = dynamic_cast<vwindow *>(target))
        peer = w->peer;
    if (!peer)
        return;
    // Empties the list at once, with no need to draw each shape a second time; the update then
    // hides the overlay. The kept drawing is not touched.
    peer->overlayShapes.clear();
    rovuzu::update_overlay(peer);
}
