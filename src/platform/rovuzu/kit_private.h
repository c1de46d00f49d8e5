#pragma once
// The toolkit's private side: the Qt widgets behind windows and items. Only the toolkit's own
// files include this header.
#include "kit_internal.h"
#include "rovuzu/vevent.h"
#include "rovuzu/vresource.h"
#include "rovuzu/vwindow.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QEvent;
class QPainter;

namespace rovuzu {

// A widget that routes its events through the toolkit's class methods. baseEvent gives an event
// to the Qt widget's own handling (what the toolkit class's base method does).
class PeerWidget {
  public:
    virtual ~PeerWidget() = default;
    virtual QWidget *widget() = 0;
    virtual void baseEvent(QEvent *e) = 0;
};

// One complement-drawn shape on an overlay.
struct OverlayShape {
    QPainterPath path;
    int width = 1;
    bool fill = false;
    bool operator==(const OverlayShape &o) const {
        return path == o.path && width == o.width && fill == o.fill;
    }
};

// Closes a private resource root (a container's layout).
struct ResourceCloser {
    void operator()(vresource *r) const { vresourceClose(r); }
};

} // namespace rovuzu

struct vpeer {
    rovuzu::PeerWidget *pw = nullptr;
    QWidget *widget = nullptr; // the widget that stands for the object
    QWidget *inner = nullptr;  // where a container's items live (default: widget)
    vobject *owner = nullptr;
    QEvent *pending = nullptr; // the Qt event being routed through the class methods
    QWidget *overlay = nullptr;
    std::vector<rovuzu::OverlayShape> overlayShapes;
    QImage backing; // what was drawn on the object outside its draw method
    bool inDraw = false;
    bool applyingGeometry = false;
    bool laidOut = false;       // placed by its container's layout
    bool layoutWatched = false; // a container whose layout's changes reach its items' rectangles
    // A container's layout as its template gave it (a root holding "Layout"), or null.
    std::unique_ptr<vresource, rovuzu::ResourceCloser> layoutSpec;
    std::vector<std::string> tabStops; // a dialog's tab order by item tags (empty: reading order)
    // A window's kind: a dialog (transient for its leader or opener), the program's main window
    // (a normal window) or a splash screen (no frame).
    enum class Kind { Dialog, Main, Splash } kind = Kind::Dialog;
};

namespace rovuzu {

void kit_warning(const char *fmt, ...);
// A user's change of an item: its notify, then the command named by its tag, if any.
void item_changed(vdialogItem *item, int code);
void events_startup();
void run_ready(bool budget);
bool kit_started();
// Makes sure the toolkit runs (starts it for programs and tests that did not).
void ensure_started();
// Loads the installation's font configuration into fontconfig (before Qt reads its fonts).
void load_font_configuration();

// Converting between y-up toolkit rectangles and Qt's y-down ones in a parent of height ph.
inline QRect to_qt(const vrect &r, int ph) {
    return QRect(r.x, ph - r.y - r.h, r.w, r.h);
}
inline vrect from_qt(const QRect &q, int ph) {
    return vrect{short(q.x()), short(ph - q.y() - q.height()), short(q.width()), short(q.height())};
}
int screen_height();
int screen_width();

QColor qt_color(const vcolor *c);
const vcolor *kit_color(const QColor &c);
QFont qt_font(const vfont *f);
// The advance of a text in a font, in 1/65536 pixels (as vfontSizedStringWidth gives it).
long sized_width(const QFont &font, const QString &text);
QImage &qt_image(vimage *img);
const QImage &qt_image(const vimage *img);
vimage *wrap_image(const QImage &img);

// The toolkit object behind a widget (or one of its parents), or null.
vobject *object_of(QWidget *w);
vdialogItem *item_of(QWidget *w);
void set_owner(QWidget *w, vobject *obj);

// Builds a vevent from a Qt input event for a target widget of the object.
void fill_event(vevent &ev, QEvent *e, QWidget *w);
// Routes a Qt event through the object's class method; returns whether the event was taken.
bool route_event(vpeer *peer, QEvent *e, int slot, int type);
// Runs the object's draw method and the extras (draw proc, backing image, overlay) in a paint
// event of its widget.
void route_paint(vpeer *peer, QEvent *e);
// Applies an item's rectangle to its widget in its container.
void apply_item_geometry(vdialogItem *item);
// Lays out (by the arrangement) or re-places the items of a container after a size change.
void relayout_container(vcontainer *c);
// The widget in which a container's items are placed.
QWidget *container_inner(vcontainer *c);
// Height of a container's inner area.
int container_inner_height(const vcontainer *c);
// Creates the Qt side of an item of a given kind and gives it to the item.
void make_item_peer(vdialogItem *item);
// A notebook's pages are shown and hidden by its tab widget, not by their shown state.
bool shown_by_notebook(const vdialogItem *item);
// Sets the widget's enabled state, shown state, font and colours from the item's fields.
void sync_item_widget(vdialogItem *item);
// Adopts an item into a container's widget (after the item was appended).
void attach_item_widget(vcontainer *c, vdialogItem *item);
void update_overlay(vpeer *peer);
// The drawing state's target for a paint event.
void draw_begin_paint(vobject *target, QWidget *w);
void draw_end_paint();
void draw_close_painter();
// The drawing state on a painter Qt holds (an item view's cell): in the widget's coordinates
// (the painter translated to them), clipped to `clip`, starting with `color`.
void draw_begin_borrowed(vobject *target, QWidget *w, QPainter *p, const QRect &clip,
                         const QColor &color);
void draw_end_borrowed();
void draw_backing(vpeer *peer);
// The Qt alignment of a justification code (vfontJUSTIFY_*); `vertical` when it names none.
Qt::Alignment qt_alignment(int justification, Qt::Alignment vertical);
// The window of an object (a window itself, an item's dialog, a menu's owner).
vwindow *window_of(vobject *obj);
// Gives the window's widget the window flags its style bits ask for.
void apply_window_styles(vwindow *w);
// The style bits taken away from a window with vwindowRemoveStyle (and not set again since):
// a dialog without both 0x10 (minimise) and 0x20 (maximise) is a tool window.
unsigned window_removed_styles(const vwindow *w);
void window_forget_styles(const vwindow *w);
// Registered open windows, for state propagation.
const std::vector<vwindow *> &all_windows();
void register_window(vwindow *w);
void unregister_window(vwindow *w);
// Tells the command space about a key press in a window: true when a command ran.
bool issue_key_command(vwindow *w, vevent *ev);
// The template items of a dialog or container are loaded into it.
void load_items(vcontainer *c, vresource *templ);
void store_items(vcontainer *c, vresource *templ);
// Spring connections of a template's items, compiled into the container's arrangement.
void load_springs(vcontainer *c, vresource *templ);
void store_springs(vcontainer *c, vresource *templ);
// Base methods of the item, container and dialog classes, for the classes built on them.
void item_base_load(vobject *obj, vresource *templ);
void item_base_store(vobject *obj, vresource *templ);
void item_base_copy(vobject *src, vobject *dst);
void container_base_load(vobject *obj, vresource *templ);
void container_base_store(vobject *obj, vresource *templ);
void container_base_copy(vobject *src, vobject *dst);
void container_base_append(vobject *obj, vdialogItem *item);
void container_base_delete(vobject *obj, vdialogItem *item);
void item_base_destroy(vobject *obj);
void dialog_base_load(vobject *obj, vresource *templ);
void dialog_base_init(vobject *obj);
void dialog_base_destroy(vobject *obj);
int object_base_event(vobject *obj, vevent *ev);
// Drag tracking from pointer events.
bool drag_filter(QEvent *e);

// Designer layouts (layout.cpp): built from a template's "Layout" over the container's items,
// kept for copies and stores; items placed by a layout read their rectangles back from it.
void load_layout(vcontainer *c, vresource *templ);
void store_layout(vcontainer *c, vresource *templ);
void copy_layout(vcontainer *src, vcontainer *dst);
void build_layout(vcontainer *c);
bool has_layout(const vcontainer *c);
void sync_item_rects(vcontainer *c);
// Lays a dialog out now, hidden or not, and reads its items' rectangles back.
void settle_layouts(vdialog *d);
// The window's minimum size: its layout's and its class's MIN_SIZE, whichever is larger.
void apply_window_minimum(vdialog *d);
// Moves the window's rectangle (and shrinks it as far as its layout allows) into the room its
// screen leaves free, its frame included; nothing is applied to its widget yet.
void fit_to_screen(vwindow *w);
// The width a window needs for its title beside the window icon and three buttons, each with
// its room about twice as wide as the title bar is high, in the program's bold font (a window
// manager's title font is rarely larger): a narrow window's title is cut to its first letter.
// None for a window without a title or one that shows a picture.
int title_width(vdialog *d);
// Designer properties that Qt shows (tool tip, size policy, minimum and maximum sizes, frames,
// word wrap, alignment, buddies, group boxes).
void load_item_extras(vdialogItem *item, vresource *templ);
void store_item_extras(vdialogItem *item, vresource *templ);
void copy_item_extras(vdialogItem *src, vdialogItem *dst);
inline constexpr const char *kBuddyProperty = "_kit_buddy";
void resolve_buddies(vdialog *d);
// The tab order: the dialog's own, else reading order (rows from the top, left to right).
void apply_tab_order(vdialog *d);

} // namespace rovuzu

// Hooks the generic item operations call on the item classes.
void rovuzu_item_title_changed(vdialogItem *item);
void rovuzu_item_enabled_changed(vdialogItem *item);
void rovuzu_apply_cursor(QWidget *w, vcursor *cursor);
