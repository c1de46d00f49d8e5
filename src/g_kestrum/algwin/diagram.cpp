// The process diagram. Rows stand one below the other, each as many lines high as its layer has
// formula inputs; items of a line follow one another left to right in columns shared by every
// line of the row, so that gap arrows fill the places of missing filters and transforms.
#include "diagram.h"

#include "alg_window.h"
#include "diagram_arrow.h"
#include "feature_links.h"
#include "notify.h"
#include "records.h"
#include "window_commands.h"

#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"
#include "ksmguig/chsr.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/widgets.h"
#include "rovuzu/vwindow_object.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// 1 while the diagram announces a change of its own through guarded(). Diagram::changed then skips
// the notices of a selected transform or kernel, since the diagram has already set its mark.
int diagram_own_change = 0;

namespace {

// Carried by a band menu as its item data and owned by the diagram, which frees it when the area
// is cleared. `input` is the StreamInputID that get_band and new_band are called with.
struct BandChooserData {
    int input; // from 1
    Stream *layer;
};

// Filled in by diagram_init_classes, which has to run before the first filter or transform button
// is made.
const vclass *select_class = nullptr;
// Icons by name, loaded on first use and kept for the process.
std::map<std::string, vimage *> &icon_cache() {
    // Allocated and never deleted, so the icons outlive any static object that might still use
    // them at exit.
    static auto *cache = new std::map<std::string, vimage *>;
    return *cache;
}

// A button and its gap advance a line by 40 pixels; the chains and gap arrows count in these
// steps.
constexpr int kButton = 32, kGap = 8, kGapArrow = 16, kLeadArrow = 24;

struct KindInfo {
    int kind;
    const char *icon;
    const char *tag;
    const char *tip;
};
// Searched from the front by kind, so the order is free and several kinds may share an icon or
// tag. A kind without an entry gets the "unknown" icon and a warning. A null tag leaves the button
// untagged.
constexpr KindInfo kKinds[] = {
    {DIAG_ANNOTATE, "annotate", "tag_diag_annotate", "Annotate Vector Layer"},
    {DIAG_DATASET, "dataset", "tag_diag_dataset", "Load Dataset"},
    {DIAG_FORMULA, "formula", "tag_diag_formula", "Edit Formula"},
    {DIAG_HISTONLY, "histonly", "tag_diag_transform", "Edit Transform Limits"},
    {DIAG_HOTLINKS, "hotlinks", "tag_diag_hotlinks", "Dynamic Link Chooser"},
    {DIAG_KERNEL, "kernel", "tag_diag_kernel", "Edit Filter (Kernel)"},
    {DIAG_NOFORMULA, "noformula", nullptr, nullptr},
    {DIAG_NOKERNEL, "nokernel", "tag_diag_kernel", "Edit Filter (Kernel)"},
    {DIAG_NOSHADE, "noshade", "tag_diag_shade", "Edit Realtime Sunshade"},
    {DIAG_NOTRANSFORM, "notransform", "tag_diag_transform", "Edit Transform Limits"},
    {DIAG_SHADE, "shade", "tag_diag_shade", "Edit Realtime Sunshade"},
    {DIAG_TRANSFORM, "transform", "tag_diag_transform", "Edit Transform Limits"},
    {DIAG_VECTOR, "vector", nullptr, nullptr},
    {DIAG_LINK_DATA, "dataset", "tag_diag_hotlinks", "Dynamic Link Chooser"},
    {DIAG_COLOR, "color", "tag_diag_color", "Edit Layer Color"},
};

const KindInfo *kind_info(int kind) {
    for (const KindInfo &k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// These buttons can show a mark and keep the input they belong to. Every kind in kTransformKinds
// and kFilterKinds has to be here too, since mark() treats the buttons it finds as select buttons.
bool is_select_kind(int kind) {
    return kind == DIAG_HISTONLY || kind == DIAG_KERNEL || kind == DIAG_NOKERNEL ||
           kind == DIAG_NOTRANSFORM || kind == DIAG_TRANSFORM;
}

vimage *icon_for(int kind) {
    const KindInfo *k = kind_info(kind);
    if (!k)
        g_pop_warning(nullptr, "%s", "Invalid Process Diagram Object, using 'unknown' icon");
    const std::string name = k ? k->icon : "unknown";
    auto it = icon_cache().find(name);
    if (it != icon_cache().end())
        return it->second;
    static vresource *dictionary = g_dictionary_plus("diagram_icons", __FILE__, __LINE__);
    vimage *image =
        dictionary ? g_image_plus(dictionary, name.c_str(), __FILE__, __LINE__) : nullptr;
    // A failed load is stored as null too, so a missing icon isn't looked for again at each
    // rebuild.
    icon_cache()[name] = image;
    return image;
}

// An item placed by its top-left corner from the top of the area.
struct Placed {
    vdialogItem *item;
    int x, top, w, h;
};

void diagram_listener(int flag, void *);
class Diagram;
// The diagram of the window it was last attached to (the algorithm window, one per process),
// which the editors reach without a window at hand; its window owns it.
Diagram *attached = nullptr;

// The diagram of one algorithm window: its area, the buttons marked, the records its buttons and
// band choosers carry, kept by the window for its life.
class Diagram : public vwindowObject {
  public:
    explicit Diagram(vdialog *window) : window_(window) {}
    ~Diagram() override {
        // The listener reaches the diagram through `attached`, so both are dropped together. A
        // diagram that is no longer the attached one leaves them to its successor.
        if (attached == this) {
            notify_register(0, &diagram_listener);
            attached = nullptr;
        }
        free_records();
    }
    // Finds the area again (the window may have been laid out anew) and rebuilds.
    void setup();
    void rebuild(bool leave_empty);
    bool mark_transform(void *item, void *input, bool announce) {
        return mark(&marked_transform_, kTransformKinds, 3, item, input, CHANGE_TRANSFORM_SELECTED,
                    announce);
    }
    bool mark_filter(void *item, void *input, bool announce) {
        return mark(&marked_filter_, kFilterKinds, 2, item, input, CHANGE_KERNEL_SELECTED,
                    announce);
    }
    void show_transform_selection();
    void clear_transform_selection();
    void show_filter_selection();
    void clear_filter_selection();
    // The record of one of the diagram's buttons (null for other items).
    DiagramObjectData *data_of(vdialogItem *item) const;
    void changed(int flag);
    vcontainer *area() const { return area_; }

  private:
    static constexpr int kTransformKinds[] = {DIAG_HISTONLY, DIAG_NOTRANSFORM, DIAG_TRANSFORM};
    static constexpr int kFilterKinds[] = {DIAG_KERNEL, DIAG_NOKERNEL};

    // Adds the item now but only notes its rectangle: y is measured from the bottom, so it depends
    // on the total height, which build() knows after the last row.
    void place(vdialogItem *item, int x, int top, int w, int h) {
        vcontainerAppendItem(area_, item);
        placed_.push_back({item, x, top, w, h});
    }
    vdialogItem *add_button(int kind, void *item, void *extra, Stream *layer, int x, int top);
    vdialogItem *add_arrow(int kind, int x, int top, int w, int h, int direction);
    int add_label(const std::string &text, int x, int top);
    template <class T>
    int add_chain(T *first, int empty_kind, int (*kind_of)(const T *), void *extra, Stream *layer,
                  int x, int top, int slots);
    void add_gap_arrow(int kind, int from, int to, int top);
    void add_layer_row(Stream *layer, int top);
    void add_link_row(Stream *layer, int top);
    void row_offset(int row, int previous_inputs);
    void build();
    void clear_area();
    void free_records();
    bool mark(vdialogItem **marked, const int *kinds, int nkinds, void *item, void *input,
              int announce_flag, bool announce);

    vdialog *window_;
    // Null until setup() finds the container in the window; rebuild(), changed() and mark() cope
    // with that.
    vcontainer *area_ = nullptr;
    // The area's size when setup() ran, below which a plain container isn't shrunk. A scrolling
    // area doesn't use it.
    int area_min_w_ = 0, area_min_h_ = 0;
    // These point at buttons in the area, so clear_area() has to reset them whenever it removes
    // the buttons.
    vdialogItem *marked_transform_ = nullptr, *marked_filter_ = nullptr;
    // Whether the editors have asked for their mark to be shown. rebuild() restores a mark only
    // while its flag is set.
    bool transform_editor_ = false, filter_editor_ = false;
    int row_offset_ = 0;
    // Owned here and allocated with calloc, so they go through free() and not delete. The buttons
    // hold plain pointers to them.
    std::vector<DiagramObjectData *> records_;
    std::vector<BandChooserData *> band_records_;
    std::vector<Placed> placed_;
};

Diagram *diagram_of(const vdialog *window) {
    return vwindowObjectOf<Diagram>(window);
}
Diagram *diagram() {
    return attached;
}

int font_height() {
    vfont *f = vfontGetDefault();
    return f ? vfontGetHeight(f) : 15;
}

// With the fallback font height of 15 a line is 35 pixels, which holds a 32 pixel button.
int line_height() {
    return font_height() + 20;
}

vdialogItem *Diagram::add_button(int kind, void *item, void *extra, Stream *layer, int x, int top) {
    vbutton *b = nullptr;
    if (is_select_kind(kind))
        b = static_cast<vbutton *>(vdialogItemCreate(select_class));
    else
        b = vbuttonCreateImage();
    vbuttonSetImage(b, icon_for(kind));
    if (const KindInfo *k = kind_info(kind); k && k->tag)
        vobjectSetTag(b, vnameInternGlobal(k->tag));
    auto *data = static_cast<DiagramObjectData *>(calloc(1, sizeof(DiagramObjectData)));
    if (!data) {
        g_pop_warning(window_, "%s", "Unable to allocate space to store button data.\n");
    } else {
        *data = {kind, item, is_select_kind(kind) ? extra : nullptr, layer};
        records_.push_back(data);
    }
    // If the allocation failed this is null. The button still shows, but data_of finds no record
    // for it and a press does nothing.
    vdialogItemSetData(b, data);
    vdialogItemSetNotify(b, &handle_button_down);
    place(b, x, top, kButton, kButton);
    return b;
}

vdialogItem *Diagram::add_arrow(int kind, int x, int top, int w, int h, int direction) {
    vdialogItem *a = vdialogItemCreate(diagram_arrow_get_class());
    diagram_arrow_set_direction(a, direction);
    // The data is the kind itself, not a pointer to a record. data_of compares it with the
    // records' addresses without following it, so arrows and labels are passed over.
    vdialogItemSetData(a, reinterpret_cast<void *>(static_cast<intptr_t>(kind)));
    place(a, x, top, w, h);
    return a;
}

void band_chooser_notify(vdialogItem *item, vevent *, int code);

void make_current(Algorithm *a, Stream *layer, bool announce);

// Falls back to band 1 when the formula gives no band for the input or the text doesn't begin with
// a positive number, so the menu always has an entry to select.
int input_band(Stream *layer, int input) {
    char *text = nullptr;
    if (get_band(&text, layer, input) != 0 || !text)
        return 1;
    const int band = atoi(text);
    return band > 0 ? band : 1;
}

template <class T> int count(const T *first) {
    int n = 0;
    for (const T *p = first; p; p = p->next)
        n++;
    return n;
}

std::string file_label(const char *path) {
    if (!path || !path[0])
        return "No Dataset";
    char *name = KSM_get_filename(path);
    // The name is copied before it is freed; without one the full path serves as the label.
    std::string s = name ? name : path;
    safe_free(name);
    return s;
}

int Diagram::add_label(const std::string &text, int x, int top) {
    vlabel *l = static_cast<vlabel *>(vdialogItemCreate(vlabelGetDefaultClass()));
    vdialogItemSetTitle(l, text.c_str());
    vdialogItemSetData(l, reinterpret_cast<void *>(static_cast<intptr_t>(DIAG_FILENAME)));
    int w = 0, h = 0;
    vdialogItemNaturalSize(l, &w, &h);
    // Short names still take 40 pixels. The label is centred on the button line: a height of 15
    // puts it (32 - 15) / 2 = 8 pixels below the top. The result is where the next item starts.
    w = std::max(w, 40);
    place(l, x, top + (kButton - h) / 2, w, h);
    return x + w + kGap;
}

// The filters or transforms of one line: buttons, or the empty place, then the gap arrow up to
// the column's end.
template <class T>
int Diagram::add_chain(T *first, int empty_kind, int (*kind_of)(const T *), void *extra,
                       Stream *layer, int x, int top, int slots) {
    // An empty chain still takes one place, for the button that stands for the missing filter or
    // transform and lets the user add one.
    const int n = count(first);
    int cx = x;
    if (n == 0) {
        add_button(empty_kind, nullptr, extra, layer, cx, top);
        cx += kButton + kGap;
    }
    for (T *p = first; p; p = p->next) {
        add_button(kind_of(p), p, extra, layer, cx, top);
        cx += kButton + kGap;
    }
    // `slots` is the longest chain among the row's inputs, so every line gets the same end: from x
    // 100 with 3 slots it is 100 + 120 + 16 + 8 = 244, whether the line has one button or three.
    const int end = x + slots * (kButton + kGap) + kGapArrow + kGap;
    return std::max(cx, end);
}

int kernel_kind(const Kernel *) {
    return DIAG_KERNEL;
}
int transform_kind(const Transform *t) {
    return t->Type == Transform_HistogramOnly ? DIAG_HISTONLY : DIAG_TRANSFORM;
}

void Diagram::add_gap_arrow(int kind, int from, int to, int top) {
    // The arrow stops one gap short of the next column: from 140 to 244 it is 96 wide. A space of
    // 8 pixels or less gets none.
    if (to - from > kGap)
        add_arrow(kind, from, top, to - from - kGap, kButton, 0);
}

void Diagram::add_layer_row(Stream *layer, int top) {
    const int lh = line_height();
    // The arrow size is set once for the process, from the font height when the first row is
    // built.
    static bool sized = false;
    if (!sized) {
        // Turns fit between the lines of a row.
        diagram_arrow_set_size(lh - 4);
        sized = true;
    }
    int x = kGap;
    x = add_label(layer->dshdr ? file_label(layer->Dataset) : "No Dataset", x, top);
    add_button(DIAG_DATASET, layer->dshdr, nullptr, layer, x, top);
    x += kButton + kGap;
    add_button(DIAG_FORMULA, &layer->formula, nullptr, layer, x, top);
    x += kButton + kGap;

    // Both start at 1 because a line without filters or transforms still has the button for the
    // empty place.
    int max_filters = 1, max_transforms = 1, band_w = 0;
    for (StreamInput *in = layer->inputs; in; in = in->next) {
        max_filters = std::max(max_filters, count(in->kernels));
        max_transforms = std::max(max_transforms, count(in->transforms));
    }
    // All menus are made before any is placed, as each line needs the width of the widest one. The
    // second loop walks the same inputs, so its k picks the matching menu.
    std::vector<voptionmenu *> choosers;
    int k = 0;
    for (StreamInput *in = layer->inputs; in; in = in->next, k++) {
        auto *menu = voptionmenuCreate();
        vmenu *bands = g_band_menu(layer->dshdr);
        vmenuSetTitle(bands, "Band chooser");
        voptionmenuSetMenu(menu, bands);
        // Bands count from 1 and menu entries from 0, so band 3 selects entry 2;
        // band_chooser_notify adds the 1 again.
        voptionmenuSetSelection(menu, input_band(layer, in->StreamInputID) - 1);
        auto *data = static_cast<BandChooserData *>(calloc(1, sizeof(BandChooserData)));
        if (data) {
            *data = {in->StreamInputID, layer};
            band_records_.push_back(data);
        } else {
            g_pop_warning(window_, "%s", "Unable to allocate space to store button data.\n");
        }
        // Null after a failed allocation; band_chooser_notify then ignores the menu.
        vdialogItemSetData(menu, data);
        vdialogItemSetNotify(menu, &band_chooser_notify);
        int w = 0, h = 0;
        vdialogItemNaturalSize(menu, &w, &h);
        band_w = std::max(band_w, w);
        choosers.push_back(menu);
    }
    // Lines after the first get an arrow that runs from the first line's middle to their own, r
    // beyond each. With lines of 35 and r 15, the second line's arrow starts at top + 16 - 15 =
    // top + 1 and is 35 + 30 = 65 high, ending 15 below that line's middle at top + 51.
    const int s = diagram_arrow_size(), r = s / 2;
    int end = x;
    k = 0;
    for (StreamInput *in = layer->inputs; in; in = in->next, k++) {
        const int line_top = top + k * lh;
        if (k == 0)
            add_arrow(DIAG_ARROW_INPUT, x, line_top, kLeadArrow, kButton, 0);
        else
            add_arrow(DIAG_ARROW_INPUT, x, top + kButton / 2 - r, kLeadArrow, k * lh + 2 * r, 0);
        int cx = x + kLeadArrow + kGap;
        voptionmenu *menu = choosers[static_cast<size_t>(k)];
        int w = 0, h = 0;
        vdialogItemNaturalSize(menu, &w, &h);
        place(menu, cx, line_top + (kButton - h) / 2, band_w, h);
        cx += band_w + kGap;
        const int filters_end = add_chain(in->kernels, DIAG_NOKERNEL, &kernel_kind, in, layer, cx,
                                          line_top, max_filters);
        // Only lines shorter than the longest need the arrow. It starts after the last button, and
        // max(1, ...) counts the empty place's button as one.
        if (count(in->kernels) < max_filters)
            add_gap_arrow(DIAG_ARROW_FILTER_GAP,
                          cx + std::max(1, count(in->kernels)) * (kButton + kGap), filters_end,
                          line_top);
        const int transforms_end = add_chain(in->transforms, DIAG_NOTRANSFORM, &transform_kind, in,
                                             layer, filters_end, line_top, max_transforms);
        if (count(in->transforms) < max_transforms)
            add_gap_arrow(DIAG_ARROW_TRANSFORM_GAP,
                          filters_end + std::max(1, count(in->transforms)) * (kButton + kGap),
                          transforms_end, line_top);
        end = std::max(end, transforms_end);
    }
    // The layer's own filters and transforms follow the widest line. Their buttons carry no input,
    // so pressing one sets the current input to null, which tells them from the buttons of an
    // input.
    x = end;
    for (Kernel *f = layer->kernels; f; f = f->next, x += kButton + kGap)
        add_button(DIAG_KERNEL, f, nullptr, layer, x, top);
    if (!layer->kernels) {
        add_button(DIAG_NOKERNEL, nullptr, nullptr, layer, x, top);
        x += kButton + kGap;
    }
    for (Transform *t = layer->transforms; t; t = t->next, x += kButton + kGap)
        add_button(transform_kind(t), t, nullptr, layer, x, top);
    if (!layer->transforms) {
        add_button(DIAG_NOTRANSFORM, nullptr, nullptr, layer, x, top);
        x += kButton + kGap;
    }
    add_button(layer->DoStaticShade == 1 ? DIAG_SHADE : DIAG_NOSHADE, nullptr, nullptr, layer, x,
               top);
    x += kButton + kGap;
    // Other layer types have no colour button in this row; link rows always get one.
    if (layer->Type == Stream_Classification)
        add_button(DIAG_COLOR, nullptr, nullptr, layer, x, top);
}

void Diagram::add_link_row(Stream *layer, int top) {
    int x = add_label(file_label(layer->Dataset), kGap, top);
    const char *spec = layer->FileExtent ? layer->FileExtent : "";
    // The first character decides the button: '.' gives the dataset button, '$' the link chooser.
    // Anything else, including a missing FileExtent, gets the link chooser if the layer is edited
    // by "ksm_vec" and otherwise neither.
    const bool file_type = spec[0] == '.';
    const bool fixed = spec[0] == '$'; // a fixed value, "$$CHOOSER=" or "$$SCRIPT="
    if (file_type) {
        add_button(DIAG_LINK_DATA, layer->dshdr, nullptr, layer, x, top);
        x += kButton + kGap;
    } else if (fixed || (layer->EditProgram && strcmp(layer->EditProgram, "ksm_vec") == 0)) {
        add_button(DIAG_HOTLINKS, layer->dshdr, nullptr, layer, x, top);
        x += kButton + kGap;
    }
    add_button(DIAG_COLOR, nullptr, nullptr, layer, x, top);
    x += kButton + kGap;
    if (layer->EditProgram && layer->EditProgram[0])
        add_button(DIAG_ANNOTATE, nullptr, nullptr, layer, x, top);
}

// Has to be called once per shown row, in order, with the line count of the row before. With a
// font height of 15, a first row of two inputs puts the second at 15 + 2 * 35 + 8 = 93.
void Diagram::row_offset(int row, int previous_inputs) {
    if (row == 0)
        row_offset_ = 0;
    else
        row_offset_ += font_height() + line_height() * previous_inputs + 8;
}

// Needs the area and an algorithm; rebuild() checks both. Items are created and noted first, then
// the total size is found, and then each gets its rectangle.
void Diagram::build() {
    Algorithm *a = alg_window_algorithm();
    vdialogItemDisable(area_);
    // Without an arrangement the container keeps the rectangles given at the end of this method.
    vcontainerSetArrangement(area_, nullptr);
    placed_.clear();
    int row = 0, previous = 0;
    for (Surface *s = a->surfaces; s; s = s->next) {
        // The list is walked from its end, because a later layer stands higher in the tree and the
        // diagram follows the tree's order.
        Stream *last = s->streams;
        while (last && last->next)
            last = last->next;
        for (Stream *l = last; l; l = l->previous) {
            if (!l->diagram_flag)
                continue;
            row_offset(row, previous);
            if (l->Type == Stream_DynamicLink)
                add_link_row(l, row_offset_ + 8);
            else
                add_layer_row(l, row_offset_ + 8);
            const int inputs = count(l->inputs);
            // Link rows and layers without inputs still take up one line, so the next row is moved
            // down by at least that.
            previous = l->Type == Stream_DynamicLink || inputs == 0 ? 1 : inputs;
            row++;
        }
    }
    int w = 0, h = 0;
    for (const Placed &p : placed_) {
        w = std::max(w, p.x + p.w + kGap);
        h = std::max(h, p.top + p.h + kGap);
    }
    if (auto *scroll = dynamic_cast<vscrollContainer *>(area_)) {
        // The window's scrolling area: the diagram is its content, from the top-left corner,
        // and scrolls when the area is smaller than it.
        vscrollContainerSetContentSize(scroll, w, h);
    } else {
        w = std::max(w, area_min_w_);
        h = std::max(h, area_min_h_);
        vrect r = *vdialogItemGetRect(area_);
        // y grows upwards, so a taller area has to start lower: with y 100 and height 50 the top
        // edge is 150, and a new height of 80 gives y 70.
        const int top_edge = r.y + r.h;
        r.w = static_cast<short>(w);
        r.h = static_cast<short>(h);
        r.y = static_cast<short>(top_edge - h); // the top-left corner stays
        vdialogItemSetRect(area_, &r);
    }
    for (const Placed &p : placed_) {
        // Turns distances from the top into y from the bottom: in an area 200 high, a button 32
        // high at top 8 gets y 160.
        const vrect ir{static_cast<short>(p.x), static_cast<short>(h - p.top - p.h),
                       static_cast<short>(p.w), static_cast<short>(p.h)};
        vdialogItemSetRect(p.item, &ir);
    }
    vdialogItemEnable(area_);
}

void Diagram::free_records() {
    for (DiagramObjectData *d : records_)
        free(d);
    records_.clear();
    for (BandChooserData *d : band_records_)
        free(d);
    band_records_.clear();
}

void Diagram::clear_area() {
    // A copy, since removing an item changes the container's own list during the loop.
    std::vector<vdialogItem *> items(area_->items.begin(), area_->items.end());
    for (vdialogItem *i : items) {
        vcontainerRemoveItem(area_, i);
        // Destroyed later and not at once, because a rebuild can come from the notify function of
        // one of these very items.
        vinstanceDestroyLater(i);
    }
    free_records();
    marked_transform_ = marked_filter_ = nullptr;
    placed_.clear();
}

// Looks the item's data up among the live records and never follows it, so arrows, labels and band
// menus give null.
DiagramObjectData *Diagram::data_of(vdialogItem *item) const {
    for (DiagramObjectData *d : records_)
        if (vdialogItemGetData(item) == d)
            return d;
    return nullptr;
}

// Marks the button of an item and input among the select buttons of the given kinds.
bool Diagram::mark(vdialogItem **marked, const int *kinds, int nkinds, void *item, void *input,
                   int announce_flag, bool announce) {
    DiagramObjectData *old = *marked ? data_of(*marked) : nullptr;
    // With a button marked, the mark moves if the item or the input differs. With none marked, a
    // null item has nothing to mark and the call ends with false.
    const bool moves = old ? (old->item != item || old->extra != input) : item != nullptr;
    if (!moves)
        return false;
    if (*marked)
        g_select_buttonSetSelected(static_cast<vbutton *>(*marked), 0);
    *marked = nullptr;
    for (vdialogItem *i : area_ ? area_->items : std::vector<vdialogItem *>{}) {
        DiagramObjectData *d = data_of(i);
        if (!d || d->item != item || d->extra != input)
            continue;
        // The kind has to be checked as well: the empty filter place and the empty transform place
        // of one input both have a null item and the same input.
        if (std::find(kinds, kinds + nkinds, d->kind) == kinds + nkinds)
            continue;
        g_select_buttonSetSelected(static_cast<vbutton *>(i), 1);
        *marked = i;
        break;
    }
    // Announced after the new mark is stored, so a listener that asks for the same mark again
    // finds nothing to move. The notice goes out even if no button matched.
    if (announce)
        notify_change(announce_flag, nullptr);
    return true;
}

Algorithm *current_alg() {
    return alg_window_algorithm();
}

Surface *surface_of(Algorithm *a, Stream *layer) {
    for (Surface *s = a ? a->surfaces : nullptr; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (l == layer)
                return s;
    return nullptr;
}

// The flag goes back to 0 right after the listeners have run, so later changes from elsewhere are
// followed again.
void guarded(int flag) {
    diagram_own_change = 1;
    notify_change(flag, nullptr);
    diagram_own_change = 0;
}

// Sets the layer and its surface together, which keeps the pair consistent. It announces nothing;
// callers that need a notice send it themselves.
void make_current(Algorithm *a, Stream *layer, bool) {
    a->current_layer = layer;
    a->current_surface = surface_of(a, layer);
}

// After a click: the button's layer becomes the current one, announced.
void follow_layer(Algorithm *a, Stream *layer) {
    if (!a || !layer)
        return;
    // One notice at most: CHANGE_LAYERS when the layer lies in another surface, CHANGE_LAYER when
    // just the layer differs, and none when it is already current.
    Surface *before = a->current_surface;
    if (surface_of(a, layer) != before) {
        make_current(a, layer, true);
        guarded(CHANGE_LAYERS);
    } else if (a->current_layer != layer) {
        make_current(a, layer, true);
        guarded(CHANGE_LAYER);
    }
}

void diagram_color_chooser_cb(vcolorchsr *, const vcolorSpec *chosen) {
    if (!chosen)
        return;
    vcolorSpec rgb = *chosen;
    vcolorConvertSpec(&rgb, vcolorMODEL_RGB);
    double c[3];
    // Components come as 0 to 65535 and are capped just below 1: full red, 65535, becomes 0.9961
    // and is stored by set_current_layer_color as 65279.
    for (int i = 0; i < 3; i++)
        c[i] = std::min(rgb.c[i] / 65535.0, 0.9961);
    set_current_layer_color(c[0], c[1], c[2]);
}

void band_chooser_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    auto *data = static_cast<BandChooserData *>(vdialogItemGetData(item));
    Algorithm *a = current_alg();
    if (!data || !a)
        return;
    // The layer becomes current before its formula changes, so the CHANGE_FORMULA notice below
    // refers to the current layer.
    follow_layer(a, data->layer);
    const int band = voptionmenuGetSelection(static_cast<voptionmenu *>(item)) + 1;
    // A nonzero result is a failure: the error text is shown and no change is announced.
    if (new_band(data->layer, data->input, band, data->layer->dshdr) != 0)
        g_pop_warning(nullptr, "%s", KSS_error_text());
    else
        notify_change(CHANGE_FORMULA, nullptr);
}

void diagram_listener(int flag, void *) {
    if (Diagram *dg = diagram())
        dg->changed(flag);
}

// Keeps existing buttons up to date without a rebuild, by changing their icons or moving the mark.
void Diagram::changed(int flag) {
    Algorithm *a = current_alg();
    if (!area_ || !a)
        return;
    if (flag == CHANGE_TRANSFORM) {
        for (vdialogItem *i : area_->items) {
            DiagramObjectData *d = data_of(i);
            // A null current transform has to be left out, because it would equal the null item of
            // every button that isn't for a filter or transform record.
            if (!d || !a->current_transform || d->item != a->current_transform ||
                d->extra != a->current_transform_input)
                continue;
            d->kind = transform_kind(a->current_transform);
            vbuttonSetImage(static_cast<vbutton *>(i), icon_for(d->kind));
            vdialogItemInval(i);
        }
    } else if (flag == CHANGE_TRANSFORM_SELECTED && !diagram_own_change) {
        // Not announced, as this already answers such a notice and would otherwise send another.
        mark_transform(a->current_transform, a->current_transform_input, false);
    } else if (flag == CHANGE_KERNEL_SELECTED && !diagram_own_change) {
        mark_filter(a->current_kernel, a->current_kernel_input, false);
    } else if (flag == CHANGE_SUN_ANGLE) {
        for (vdialogItem *i : area_->items) {
            DiagramObjectData *d = data_of(i);
            // Shade buttons carry no item, so they are found by their layer and kind.
            if (d && d->layer == a->current_layer &&
                (d->kind == DIAG_SHADE || d->kind == DIAG_NOSHADE)) {
                d->kind = d->layer->DoStaticShade == 1 ? DIAG_SHADE : DIAG_NOSHADE;
                vbuttonSetImage(static_cast<vbutton *>(i), icon_for(d->kind));
                vdialogItemInval(i);
            }
        }
    }
}

void Diagram::setup() {
    area_ = g_item_as<vcontainer>(window_, "diagram_container");
    if (area_) {
        // Measured before the rebuild, which may enlarge a plain container.
        area_min_w_ = vdialogItemGetRect(area_)->w;
        area_min_h_ = vdialogItemGetRect(area_)->h;
    }
    rebuild(false);
}

void Diagram::rebuild(bool leave_empty) {
    if (!area_)
        return;
    // Cleared in every case; with `leave_empty`, or without a current layer, the area stays empty.
    clear_area();
    Algorithm *a = current_alg();
    if (!leave_empty && a && a->current_layer)
        build();
    // The old marks went with their buttons, so they are set again on the new ones while their
    // editors want them. The filter's mark is announced, the transform's is not.
    if (a && transform_editor_)
        mark_transform(a->current_transform, a->current_transform_input, false);
    if (a && filter_editor_)
        mark_filter(a->current_kernel, a->current_kernel_input, true);
    vdialogItemInval(area_);
}

void Diagram::show_transform_selection() {
    // Remembered even if no button matches now, so that the next rebuild tries again.
    transform_editor_ = true;
    if (Algorithm *a = current_alg())
        mark_transform(a->current_transform, a->current_transform_input, true);
}

void Diagram::clear_transform_selection() {
    // Takes the mark off without a notice. With the flag cleared too, later rebuilds don't bring
    // it back.
    if (marked_transform_)
        g_select_buttonSetSelected(static_cast<vbutton *>(marked_transform_), 0);
    marked_transform_ = nullptr;
    transform_editor_ = false;
}

void Diagram::show_filter_selection() {
    filter_editor_ = true;
    if (Algorithm *a = current_alg())
        mark_filter(a->current_kernel, a->current_kernel_input, true);
}

void Diagram::clear_filter_selection() {
    if (marked_filter_)
        g_select_buttonSetSelected(static_cast<vbutton *>(marked_filter_), 0);
    marked_filter_ = nullptr;
    filter_editor_ = false;
}

} // namespace

// To be called before any diagram is built, because add_button creates its select buttons from
// select_class.
void diagram_init_classes() {
    select_class = g_select_buttonGetDefaultClass();
    vbuttonGetImageClass();
    diagram_arrow_get_class();
}

void diagram_attach(vdialog *window) {
    if (!window)
        return;
    // A window attached before keeps its diagram, including the editor flags; otherwise a new one
    // is made and handed to the window.
    attached = diagram_of(window);
    if (!attached)
        attached = vwindowAdopt(window, std::make_unique<Diagram>(window));
    notify_register(0x368010, &diagram_listener);
    diagram_setup(window);
}

void diagram_setup(vdialog *window) {
    if (Diagram *dg = diagram_of(window))
        dg->setup();
}

// The first argument is ignored. Before a window is attached, and after its diagram is gone, the
// call does nothing, so the tree can call it at any time.
void diagram_rebuild(int, int leave_empty) {
    if (Diagram *dg = diagram())
        dg->rebuild(leave_empty != 0);
}

void diagram_show_transform_selection() {
    if (Diagram *dg = diagram())
        dg->show_transform_selection();
}

void diagram_clear_transform_selection() {
    if (Diagram *dg = diagram())
        dg->clear_transform_selection();
}

void diagram_show_filter_selection() {
    if (Diagram *dg = diagram())
        dg->show_filter_selection();
}

void diagram_clear_filter_selection() {
    if (Diagram *dg = diagram())
        dg->clear_filter_selection();
}

// Formula buttons are plain image buttons without a selected state, so there is nothing to mark.
void diagram_show_formula_selection() {}

void set_current_layer_color(double red, double green, double blue) {
    Algorithm *a = current_alg();
    Stream *l = a ? a->current_layer : nullptr;
    if (!l)
        return;
    // A layer without colours gets room for one, three 16-bit components. Otherwise the first
    // colour is overwritten and any further ones stay.
    if (l->colour_count < 1) {
        safe_free(l->colours);
        l->colours = static_cast<uint16_t *>(malloc_or_die(3 * sizeof(uint16_t)));
        l->colour_count = 1;
    }
    // The components are expected from 0 to 1, as a larger value wouldn't fit 16 bits. The
    // fraction is cut off: 0.5 is stored as 32767.
    const double c[3] = {red, green, blue};
    for (int i = 0; i < 3; i++)
        l->colours[i] = static_cast<uint16_t>(c[i] * 65535.0);
    guarded(CHANGE_LAYER_TYPE);
}

void diagram_set_layer_color_chooser() {
    Algorithm *a = current_alg();
    Stream *l = a ? a->current_layer : nullptr;
    // Without an open chooser or a stored colour nothing happens, and the chooser keeps what it
    // shows.
    if (l && l->colour_count > 0 && g_color_chooser_get())
        g_color_chooser_set_color_rgb(l->colours[0], l->colours[1], l->colours[2]);
}

namespace {

// A layer whose editing link is "ksm_vec", or that has none and is drawn by "ksmps_ksvec".
bool annotated_by_ksm_vec(const Stream *l) {
    // A named editing program decides alone; the drawing program counts only when there is none.
    if (l->EditProgram && l->EditProgram[0])
        return strcmp(l->EditProgram, "ksm_vec") == 0;
    return l->FilterProgramName && strcmp(l->FilterProgramName, "ksmps_ksvec") == 0;
}

} // namespace

void handle_button_down(vdialogItem *button, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    // The diagram is taken from the button's own window, and the record has to be one of its live
    // ones; a button without a record is ignored.
    Diagram *dg = diagram_of(button ? button->dialog : nullptr);
    DiagramObjectData *d = dg ? dg->data_of(button) : nullptr;
    Algorithm *a = current_alg();
    if (!d || !a)
        return;
    switch (d->kind) {
    case DIAG_ANNOTATE:
        if (!annotated_by_ksm_vec(d->layer)) {
            g_pop_warning(nullptr, "%s", "This Feature is\nNot Yet Implemented on this platform");
            return;
        }
        // Made current without a notice, and the function returns before follow_layer, so
        // annotating announces no layer change from here.
        make_current(a, d->layer, false);
        if (d->layer->BeingAnnotated)
            g_pop_warning(alg_window_dialog(), "%s",
                          "This layer is currently being edited by the map composition system.");
        else
            feature_links().annot_open(alg_window_dest(), -1, -1, 0);
        return;
    case DIAG_DATASET:
    case DIAG_HOTLINKS:
    case DIAG_LINK_DATA:
        // The chooser is given the button's layer directly and so doesn't depend on which layer is
        // current.
        feature_links().shell_dataset_chooser_open_for_layer(d->layer);
        break;
    case DIAG_FORMULA:
        window_command_run(window_commands::formula_open, button);
        break;
    case DIAG_HISTONLY:
    case DIAG_NOTRANSFORM:
    case DIAG_TRANSFORM:
    case DIAG_KERNEL:
    case DIAG_NOKERNEL: {
        const bool transform = d->kind != DIAG_KERNEL && d->kind != DIAG_NOKERNEL;
        // Layer, item and input are all set before the editor opens, so it starts on what was
        // pressed. For an empty place the item is null; for the layer's own filters and transforms
        // the input is.
        make_current(a, d->layer, false);
        if (transform) {
            a->current_transform = static_cast<Transform *>(d->item);
            a->current_transform_input = static_cast<StreamInput *>(d->extra);
            // Unannounced: the current transform is already set, and the notice at the end covers
            // the change of layer.
            dg->mark_transform(d->item, d->extra, false);
            window_command_run(window_commands::transform_open, button);
        } else {
            a->current_kernel = static_cast<Kernel *>(d->item);
            a->current_kernel_input = static_cast<StreamInput *>(d->extra);
            dg->mark_filter(d->item, d->extra, false);
            window_command_run(window_commands::filter_open, button);
        }
        // Sent even if the layer was current already, unlike follow_layer, which stays silent
        // then. It comes after the editor's command has run.
        guarded(CHANGE_LAYER);
        return;
    }
    case DIAG_NOSHADE:
    case DIAG_SHADE:
        window_command_run(window_commands::sunangle_open, button);
        break;
    case DIAG_COLOR:
        g_color_chooser_open(&diagram_color_chooser_cb);
        diagram_set_layer_color_chooser();
        break;
    default:
        printf("DEBUG handle_button_down unknown object type %d\n", d->kind);
        break;
    }
    follow_layer(a, d->layer);
}

vcontainer *diagram_area() {
    Diagram *dg = diagram();
    // Null before a diagram is attached, and also when its window has no "diagram_container".
    return dg ? dg->area() : nullptr;
}
