// Annotation gestures in the main program's shell started offscreen, on an image window over a
// UTM 55 raster with an annotation layer: each input sets the algorithm's extents, its rotation
// and its page, adds objects of every type, then runs presses, drags, double clicks, releases
// and shell pointer reports with every modifier in every tool class, palette entries and drags
// that drop over objects. After every step the handle tree holds each handle position once, every
// annotation item shows a distinct object of the object list, and the current item and object
// are in the domain and the list. The target has its own main, which starts the shell and then
// libFuzzer's driver.
//
// Inputs whose first byte has its top bit set drive the handle tree alone instead: handles added
// where none stands (vertex handles merging within their 8 x 8 square, box handles placed
// exactly), picked, unpicked, searched by rectangles and cleared, at any 16-bit positions, many
// in a line (the tree rebalances); after each step a rectangle search finds exactly the handles
// whose centres lie in it, and the picked handles come vertex handles first, highest index first.
//
// Canvas input, read in order while it lasts: rotation, extents and page bytes, an object count
// and per object a type and four pixel bytes, then steps of an operation byte and its operands.
// Tree input: an operation byte, then two 16-bit coordinates and, for additions, a kind byte and
// a run length.
#include "annot_entry.h"
#include "annot_handles.h"
#include "annot_items.h"
#include "annot_palette.h"
#include "annot_state.h"
#include "canvas.h"
#include "canvas_position.h"
#include "current_window.h"
#include "loadalg.h"
#include "records.h"
#include "startup.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "scratch_directory.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>

extern "C" int LLVMFuzzerRunDriver(int *argc, char ***argv,
                                   int (*callback)(const uint8_t *data, size_t size));
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t byte() {
        if (!n)
            return 0;
        --n;
        return *p++;
    }
    int16_t word() { return static_cast<int16_t>(byte() | byte() << 8); }
};

// As the editor adds a handle: at its 16-bit canvas position, when none stands there.
void add_if_new(AnnotDataStruct *s, int at_x, int at_y, int kind, int index) {
    const int x = static_cast<int16_t>(at_x), y = static_cast<int16_t>(at_y);
    if (annot_handle_find_near(s, x, y, kind))
        return;
    void *data = nullptr;
    if (kind == ANNOT_HANDLE_VERTEX)
        data = new VertexHandleData{nullptr, static_cast<int16_t>(index)};
    else
        data = new CornerHandleData{0, 0, 0, 0, nullptr};
    annot_handle_add(s, x, y, kind, data);
}

void check(AnnotDataStruct *s, Reader &in) {
    std::set<std::pair<int, int>> seen;
    for (const SelectionHandle *h : annot_handles_all(s))
        if (!seen.insert({h->x, h->y}).second)
            abort(); // a position twice
    const vrect r{in.word(), in.word(), static_cast<short>(in.byte() * 4),
                  static_cast<short>(in.byte() * 4)};
    int inside = 0;
    for (const SelectionHandle *h : annot_handles_all(s))
        inside += r.x <= h->x && h->x < r.x + r.w && r.y <= h->y && h->y < r.y + r.h;
    if (annot_handles_search(s, &r, 0, -1, 0) != inside)
        abort();
    const auto picked = annot_handles_selected(s);
    for (size_t i = 1; i < picked.size(); i++) {
        const SelectionHandle *a = picked[i - 1], *b = picked[i];
        const bool va = a->kind == ANNOT_HANDLE_VERTEX, vb = b->kind == ANNOT_HANDLE_VERTEX;
        if ((!va && vb) || (va && vb &&
                            static_cast<VertexHandleData *>(a->data)->index <
                                static_cast<VertexHandleData *>(b->data)->index))
            abort();
    }
}

int fuzz_argc = 0;
char **fuzz_argv = nullptr;
AnnotDataStruct *state = nullptr;
Dscoord home_tl{}, home_br{};
PageSize home_page{};

const std::string &scratch() {
    return fuzz_files::scratch_directory("annot_gesture_fuzz");
}

void write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size())
        abort();
    std::fclose(f);
}

// 64 x 48 cells of 10 m from (500000, 6000000), UTM 55, and the algorithm over it.
void write_data() {
    std::string cells;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 64; x++) {
            const float v = 3.0f * x + 0.25f * y;
            cells.append(reinterpret_cast<const char *>(&v), sizeof v);
        }
    write_text(scratch() + "/ramp", cells);
    const std::string space = "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= "
                              "\"NUTM55\"\n\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n";
    write_text(scratch() + "/ramp.kss",
               "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
               "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n" +
                   space +
                   "\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n\t\tCellInfo Begin\n"
                   "\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n\t\tCellInfo End\n"
                   "\t\tNrOfLines\t= 48\n\t\tNrOfCellsPerLine\t= 64\n"
                   "\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n"
                   "\t\t\tNorthings\t= 6000000\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= 1\n"
                   "\tRasterInfo End\nDatasetHeader End\n");
    write_text(scratch() + "/ramp.alg",
               "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"ramp\"\n" + space +
                   "\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6000000\n"
                   "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 500640\n"
                   "\t\tNorthings\t= 5999520\n\tBottomRightCorner End\n\tOutputWidth\t= 320\n"
                   "\tSurface Begin\n\t\tName\t= \"ramp\"\n\t\tColorMode\t= PSEUDO\n"
                   "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDataset\t= \"" +
                   scratch() +
                   "/ramp.kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
                   "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
                   "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                   "\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n"
                   "\t\tStream End\n\tSurface End\nAlgorithm End\n");
}

void settle(int turns) {
    for (int i = 0; i < turns; i++)
        veventProcessFor(20);
}

vdialogItem *canvas_item() {
    return current_dest && current_dest->canvas ? current_dest->canvas->item : nullptr;
}

// A kit event on the canvas item at canvas pixels (y up), as the window sends it.
void item_event(int slot, int type, int x, int y, int modifiers, int clicks) {
    vdialogItem *item = canvas_item();
    if (!item)
        return;
    vevent ev;
    ev.target = item;
    ev.type = type;
    ev.x = static_cast<short>(x);
    ev.y = static_cast<short>(y);
    ev.button = 1;
    ev.modifiers = modifiers;
    ev.clicks = clicks;
    if (auto method = vobjectMethod<vobjectEventMethod>(item, slot))
        method(item, &ev);
}

void drag(int x1, int y1, int x2, int y2, int modifiers) {
    item_event(vobjectBUTTON_DOWN, veventBUTTON_DOWN, x1, y1, modifiers, 1);
    for (int k = 1; k <= 4; k++)
        item_event(vobjectMOTION, veventMOTION, x1 + (x2 - x1) * k / 4, y1 + (y2 - y1) * k / 4,
                   modifiers, 1);
    item_event(vobjectBUTTON_UP, veventBUTTON_UP, x2, y2, modifiers, 1);
}

int coordtype() {
    return state->algorithm ? state->algorithm->coordspace.coordinate_type : CoordSys_RAW;
}

// An object of a type at canvas pixels, given its item.
void add_object(int type, int x1, int y1, int x2, int y2) {
    double ax = 0, ay = 0, bx = 0, by = 0;
    annot_point_convert(state, x1, y1, &ax, &ay, 1, 0);
    annot_point_convert(state, x2, y2, &bx, &by, 1, 0);
    const int ct = coordtype();
    VectorObject *o = nullptr;
    const KSVDPoint pts[4] = {{ax, ay}, {bx, ay}, {bx, by}, {ax, by}};
    switch (type % 10) {
    case 0:
        vs_poly(&o);
        break;
    case 1:
        vs_box(&o, ct, ax, ay, bx, by);
        break;
    case 2:
        vs_oval(&o, ct, ax, ay, bx, by);
        break;
    case 3:
        if (vs_text(&o, ct, ax, ay, 10) == 0 && o)
            vs_string(o, ct, "Kestrum", 0);
        break;
    case 4:
        vs_polygon(&o);
        break;
    case 5:
        if (vs_vtext(&o, ct, ax, ay, std::fabs(by - ay) + 1) == 0 && o)
            vs_string(o, ct, "Map", 0);
        break;
    case 6:
        vs_point(&o, ct, ax, ay);
        break;
    case 7:
        vs_map_box(&o, ct, ax, ay, bx, by);
        break;
    case 8:
        vs_map_polygon(&o);
        break;
    default:
        vs_poly(&o);
        break;
    }
    if (!o)
        return;
    if ((o->type == VOBJ_POLY || o->type == VOBJ_POLYGON || o->type == VOBJ_MAP_POLYGON) &&
        vs_poly_pts(o, ct, type % 10 == 9 ? 2 : 4, pts, 0, 0) != 0) {
        vf_obj(o);
        return;
    }
    v_add_obj(nullptr, state->last, o, &state->last, &state->first);
    annot_add_object_item(state, o, 1, 1);
}

bool in_list(const VectorObject *o) {
    for (const VectorObject *v = state->first; v; v = v->next)
        if (v == o)
            return true;
    return false;
}

[[noreturn]] void fail(const char *why) {
    fprintf(stderr, "annot_gesture: %s\n", why);
    __builtin_trap();
}

// Handles once a position; items, the object list and the current pointers agree.
void check_state() {
    std::set<std::pair<int, int>> seen;
    for (const SelectionHandle *h : annot_handles_all(state))
        if (!seen.insert({h->x, h->y}).second)
            fail("a handle position twice");
    if (!state->domain)
        return;
    std::set<const VectorObject *> shown;
    bool current_found = state->current_item == nullptr;
    for (int i = 0; i < vdomainGetObjectCount(state->domain); i++) {
        vdomainObject *item = vdomainGetObjectAt(state->domain, i);
        current_found = current_found || item == state->current_item;
        if (item->type > 11)
            continue;
        auto *data = static_cast<AnnotItemData *>(item->data);
        if (!data || !data->object)
            fail("an item without its object");
        if (!in_list(data->object))
            fail("an item's object is not in the object list");
        if (!shown.insert(data->object).second)
            fail("two items show one object");
    }
    if (!current_found)
        fail("the current item is not in the domain");
    if (state->current_object && !in_list(state->current_object))
        fail("the current object is not in the object list");
}

void choose(vpalette *p, int position, int clicks) {
    if (p && position >= 0 && position < vpaletteGetEntryCount(p))
        vpaletteChoose(p, position, clicks);
}

void reset(Reader &in) {
    annot_refresh_handles(state);
    annot_remove_all_objects(state);
    annot_free_objects(state);
    state->current_item = nullptr;
    choose(state->mode_palette, ANNOT_MODE_SELECT, 1);
    Algorithm *a = state->algorithm;
    const int r = in.byte();
    a->coordspace.rotation = r < 128 ? 0.0 : (r - 192) * M_PI / 128;
    if (state->space)
        state->space->rotation = a->coordspace.rotation;
    const double pixel = 0.25 * (1 + in.byte()), dx = (in.byte() - 128) * 8.0,
                 dy = (in.byte() - 128) * 8.0;
    const double w = annot_canvas_width(state), h = annot_canvas_height(state);
    a->TopLeftCorner = {home_tl.x + dx, home_tl.y + dy, 0};
    a->AdjustedBottomRight =
        a->BottomRightCorner = {a->TopLeftCorner.x + w * pixel, a->TopLeftCorner.y - h * pixel, 0};
    const double grow = (in.byte() - 64) * pixel;
    a->pagesize = home_page;
    a->pagesize.PageExtents.TopLeftCorner = {a->TopLeftCorner.x - grow, a->TopLeftCorner.y + grow,
                                             0};
    a->pagesize.PageExtents.BottomRightCorner = {a->BottomRightCorner.x + grow,
                                                 a->BottomRightCorner.y - grow, 0};
    annot_size_setup_matrices(state);
    const int n = in.byte() % 8;
    for (int i = 0; i < n; i++) {
        const int type = in.byte(), x = in.byte(), y = in.byte();
        add_object(type, x, y, x + in.byte() % 64 + 1, y + in.byte() % 64 + 1);
    }
}

void step(Reader &in) {
    const int op = in.byte() % 10;
    const int modifiers = in.byte() & 0xe;
    const int x = in.byte(), y = in.byte();
    switch (op) {
    case 0: { // the mode palette's tools: hand, select, move/resize, zoom, zoom box
        static const int kTools[] = {ANNOT_MODE_HAND, ANNOT_MODE_SELECT, ANNOT_MODE_RESHAPE,
                                     ANNOT_MODE_ZOOM, ANNOT_MODE_ZOOM_BOX};
        choose(state->mode_palette, kTools[x % 5], 1);
        break;
    }
    case 1: // the drawing tools and "Polyline Points", once or twice clicked
        choose(state->object_palette, x % 9, 1 + y % 2);
        break;
    case 2: { // delete, remove points, undo, merge, split, copy, to front, to back
        static const int kChanges[] = {0, 1, ANNOT_CHANGE_UNDO,  3,
                                       4, 5, ANNOT_CHANGE_FRONT, ANNOT_CHANGE_BACK};
        choose(state->change_palette, kChanges[x % 8], 1);
        break;
    }
    case 3:
        item_event(vobjectBUTTON_DOWN, veventBUTTON_DOWN, x, y, modifiers, 1);
        item_event(vobjectBUTTON_UP, veventBUTTON_UP, x, y, modifiers, 1);
        break;
    case 4:
        drag(x, y, x + static_cast<int8_t>(in.byte()), y + static_cast<int8_t>(in.byte()),
             modifiers);
        break;
    case 5: // a double click
        item_event(vobjectBUTTON_DOWN, veventBUTTON_DOWN, x, y, modifiers, 2);
        item_event(vobjectBUTTON_UP, veventBUTTON_UP, x, y, modifiers, 2);
        break;
    case 6: { // the shell's report of a press, release or double click
        double mx = 0, my = 0;
        static const int kKinds[] = {0, 1, 3};
        if (annot_point_convert(state, x, y, &mx, &my, 1, 0) == 0)
            canvas_pointer_event(current_dest, kKinds[in.byte() % 3], 2, mx, my, modifiers, 0,
                                 1 + in.byte() % 2);
        break;
    }
    case 7: { // a selection of the objects by a mask
        vdomainObjectSet *set = vdomainCreateObjectSet(state->domain);
        for (int i = 0; i < vdomainGetObjectCount(state->domain) && i < 8; i++)
            if (x & (1 << i))
                vdomainAddToObjectSet(set, vdomainGetObjectAt(state->domain, i));
        _vdomainSelectObjects(state->domain, state->selection, set);
        vdomainDestroyObjectSet(set);
        break;
    }
    case 8: { // a drag from a handle
        const std::vector<SelectionHandle *> all = annot_handles_all(state);
        if (!all.empty()) {
            const SelectionHandle *h = all[static_cast<size_t>(x) % all.size()];
            const int hx = h->x, hy = h->y;
            drag(hx, hy, hx + static_cast<int8_t>(y), hy + static_cast<int8_t>(in.byte()),
                 modifiers);
        }
        break;
    }
    default: { // a drag from an object, dropped over another place
        const int n = vdomainGetObjectCount(state->domain);
        if (n > 0) {
            const vrect b = vdomainGetObjectAt(state->domain, x % n)->bounds;
            drag(b.x + b.w / 2, b.y + b.h / 2, b.x + b.w / 2 + static_cast<int8_t>(y),
                 b.y + b.h / 2 + static_cast<int8_t>(in.byte()), modifiers);
        }
        break;
    }
    }
    veventFlushProcessing();
}

void tree_input(Reader &in) {
    AnnotDataStruct tree_state;
    AnnotDataStruct *s = &tree_state;
    s->tool_class = 1; // picks come sorted
    AnnotDataStruct state;
    s->tool_class = 1; // picks come sorted
    int index = 0;
    while (in.n > 0) {
        const int op = in.byte() % 6;
        const int x = in.word(), y = in.word();
        switch (op) {
        case 0:
        case 1: { // a run of vertex handles along a line, or one handle of any kind
            const int kind = op == 0 ? ANNOT_HANDLE_VERTEX : 17 + in.byte() % 9;
            const int run = op == 0 ? 1 + in.byte() % 64 : 1;
            for (int k = 0; k < run; k++)
                add_if_new(s, x + 3 * k, y + 5 * k, kind == 24 ? 23 : kind, index++);
            break;
        }
        case 2:
            annot_handle_hit(s, x, y, 1, in.byte() % 2);
            break;
        case 3: {
            const vrect r{static_cast<short>(x), static_cast<short>(y), 40, 40};
            annot_selection_box_handles(s, nullptr);
            s->tool_class = 2;
            annot_selection_box_handles(s, &r);
            annot_selection_box_handles(s, &r); // twice: still nine
            s->tool_class = 1;
            break;
        }
        case 4:
            annot_handles_unselect(s);
            break;
        default:
            if (in.byte() % 8 == 0)
                annot_refresh_handles(s);
            break;
        }
        check(s, in);
    }
    annot_drop_handles(s);
}

void start_fuzzing() {
    open_image_window_at(nullptr, 0, 0, 320, 240);
    load_file_into_window(nullptr, (scratch() + "/ramp.alg").c_str(), 1, 0);
    settle(50);
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (!a)
        abort();
    // An empty vector annotation layer, as a new annotation makes it, and the editor on it.
    Surface *surface = a->current_surface ? a->current_surface : a->surfaces;
    Stream *layer = nullptr;
    if (!surface || df_stream(&layer, 12) != 0 || !layer)
        abort();
    Stream **at = &surface->streams;
    while (*at)
        at = &(*at)->next;
    *at = layer;
    layer->TurnedOff = 0;
    KSS_setup_annot_stream(layer, a, 0, 0);
    a->current_layer = layer;
    annot_open(current_dest, -1, -1, 0);
    settle(20);
    state = annot_state_of(current_dest);
    if (!state || !state->domain || !state->algorithm)
        abort();
    home_tl = a->TopLeftCorner;
    home_br = a->AdjustedBottomRight;
    home_page = a->pagesize;
    exit(LLVMFuzzerRunDriver(&fuzz_argc, &fuzz_argv, &LLVMFuzzerTestOneInput));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1 || !state)
        return 0;
    Reader in{data, size};
    if (data[0] & 0x80) {
        in.byte();
        tree_input(in);
        return 0;
    }
    reset(in);
    check_state();
    while (in.n > 0 && annot_state_of(current_dest) == state) {
        const uint8_t op = *in.p;
        step(in);
        if (getenv("ANNOT_GESTURE_TRACE"))
            fprintf(stderr, "step %d\n", op % 10);
        check_state();
    }
    return 0;
}

int main(int argc, char **argv) {
    fuzz_argc = argc;
    fuzz_argv = argv;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No program is started: KSMBIN names an empty directory.
    const std::string bin = scratch() + "/bin";
    if (mkdir(bin.c_str(), 0700) != 0)
        abort();
    setenv("KSMBIN", bin.c_str(), 1);
    write_data();
    ShellOptions options;
    options.probe = true;
    options.after_startup = &start_fuzzing;
    char *shell_argv[] = {argv[0], nullptr};
    return shell_main(1, shell_argv, options);
}
