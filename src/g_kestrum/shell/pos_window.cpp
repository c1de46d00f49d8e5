// The cursor position window, rewritten on every pointer event of the current image window.
#include "pos_window.h"
#include "current_window.h"

#include "notify.h"
#include "records.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Shows each pointer event of the current image window as texts in the Position dialog.
// position_cb builds the dialog on first use, looks up its items and registers
// position_pointer_cb; each event then goes through position_show, which formats the values and
// writes them with show. An event of kind 0 first becomes the reference the distances are measured
// from, and that reference outlives closing the dialog. These values index both the item names and
// the item pointers, so their order must match kItemNames.
enum Item {
    DATASET_X,
    DATASET_Y,
    LL_LAT,
    LL_LONG,
    EN_EAST,
    EN_NORTH,
    HEIGHT,
    DELTA_KM,
    DELTA_METERS,
    DELTA_FEET,
    DELTA_MILES,
    DELTA_CELLS,
    DELTA_PIXELS,
    ITEM_COUNT
};
constexpr const char *kItemNames[ITEM_COUNT] = {
    "dataset_x",   "dataset_y",     "ll_lat",      "ll_long",      "en_east",
    "en_north",    "height_meters", "delta_km",    "delta_meters", "delta_feet",
    "delta_miles", "delta_cells",   "delta_pixels"};

// The Position dialog's object, kept by the dialog: its value items.
struct PositionDialog : g_single_dialog<PositionDialog> {
    using g_single_dialog::g_single_dialog;
    // Null until position_cb looks them up, and null for an item the dialog lacks; show() passes
    // over those.
    vdialogItem *items[ITEM_COUNT] = {};
};

// All zero until the first event of kind 0, so before that the distances run from the origin: a
// pointer at cell (3, 4) reads 5.00 Cells.
struct Reference {
    Dscoord world{};
    double cell_x = 0, cell_y = 0;
    double pixel_x = 0, pixel_y = 0;
} reference;

void show(Item i, const char *text) {
    const PositionDialog *pd = PositionDialog::the();
    if (pd && pd->items[i])
        vdialogItemSetTitle(pd->items[i], text);
}

void show_number(Item i, const char *format, double value) {
    // snprintf cuts longer text at 63 characters, which a height near the top of the double range
    // would exceed.
    char text[64];
    snprintf(text, sizeof text, format, value);
    show(i, text);
}

void clear() {
    for (int i = 0; i < ITEM_COUNT; i++)
        show(static_cast<Item>(i), "");
}

// Two texts of the coordinate library, both shown or both empty.
void show_pair(Item a, Item b, char *first, char *second) {
    // Takes over both strings and frees them, whether or not they were shown.
    const bool both = first && second;
    show(a, both ? first : "");
    show(b, both ? second : "");
    safe_free(first);
    safe_free(second);
}

void position_show(const CanvasPointerEvent &e) {
    const Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    // Without an algorithm there is no coordinate space to convert with, and the texts stay as
    // they were.
    if (!a)
        return;
    show_number(DATASET_X, "%.2f", e.cell_x);
    show_number(DATASET_Y, "%.2f", e.cell_y);
    char *first = nullptr, *second = nullptr;
    KSS_coords_to_ll_strings(&first, &second, &e.world, nullptr, &a->coordspace);
    show_pair(LL_LAT, LL_LONG, first, second);
    // show_pair has freed both strings; cleared, they read as empty if the next conversion sets
    // nothing.
    first = second = nullptr;
    KSS_coords_to_en_strings(&first, &second, &e.world, nullptr, &a->coordspace);
    show_pair(EN_EAST, EN_NORTH, first, second);
    const double z = e.world.z, m = std::fabs(z);
    // Zero is shown, but infinities, NaN and magnitudes at or outside the limits of normal doubles
    // leave the height empty.
    if (std::isfinite(z) && (z == 0 || (m > DBL_MIN && m < DBL_MAX)))
        show_number(HEIGHT, "%lf m", z);
    else
        show(HEIGHT, "");
    double d = 0;
    // Zero means success. A distance of 1609.344 then shows as 1.61 Km, 1609.34 Meters, 5280.00
    // Feet and 1.00 Miles.
    if (distance_coords_meters(&a->coordspace, &reference.world, &e.world, &d) == 0) {
        show_number(DELTA_KM, "%.2f Km", d / 1000);
        show_number(DELTA_METERS, "%.2f Meters", d);
        show_number(DELTA_FEET, "%.2f Feet", d * 3.28084);
        show_number(DELTA_MILES, "%.2f Miles", d / 1609.344);
    } else {
        for (Item i : {DELTA_KM, DELTA_METERS, DELTA_FEET, DELTA_MILES})
            show(i, "");
    }
    show_number(DELTA_CELLS, "%.2f Cells",
                std::hypot(reference.cell_x - e.cell_x, reference.cell_y - e.cell_y));
    // The cast drops the fraction towards zero: offsets of 3.9 and -4.2 become 3 and -4 and give
    // 5.00 Pixels. The products below are taken as doubles so that they cannot overflow int.
    const int dx = static_cast<int>(reference.pixel_x - e.pixel_x);
    const int dy = static_cast<int>(reference.pixel_y - e.pixel_y);
    show_number(DELTA_PIXELS, "%.2f Pixels", std::sqrt(double(dx) * dx + double(dy) * dy));
}

void position_pointer_cb(int flag, void *data) {
    if (flag != CHANGE_POINTER || !current_dest || !data)
        return;
    const auto &e = *static_cast<const CanvasPointerEvent *>(data);
    // The reference is replaced before position_show runs, so the event that sets it is measured
    // against itself.
    if (e.kind == 0) {
        reference.world = e.world;
        reference.cell_x = e.cell_x;
        reference.cell_y = e.cell_y;
        reference.pixel_x = e.pixel_x;
        reference.pixel_y = e.pixel_y;
    }
    position_show(e);
}

vbool close_hook(vwindow *) {
    position_close();
    return 0;
}

void close_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyACTIVATE)
        position_close();
}

} // namespace

vdialog *position_dialog() {
    return PositionDialog::the_dialog();
}

void position_cb(vobject *) {
    PositionDialog *pd = PositionDialog::the();
    // The dialog is built and its Close button wired once; later calls reuse it and repeat only
    // the steps below.
    if (!pd) {
        pd = PositionDialog::adopt(g_dialog_plus("pos_dialog", __FILE__, __LINE__));
        if (!pd) {
            g_pop_warning(nullptr, "%s", "Unable to Locate Position Dialog in Resource File");
            return;
        }
        if (vdialogItem *close = g_item_as(pd->dialog, "pos_close"))
            vdialogItemSetNotify(close, &close_notify);
    }
    vdialog *dialog = pd->dialog;
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    vwindowRaise(dialog);
    g_vdialog_set_always_on_top_menu(dialog);
    vwindowSetCloseHook(dialog, &close_hook);
    notify_register(CHANGE_POINTER, &position_pointer_cb);
    for (int i = 0; i < ITEM_COUNT; i++)
        pd->items[i] = g_item_as(dialog, kItemNames[i]);
    // Goes through the items just looked up, so it has to follow the loop.
    clear();
}

void position_close() {
    vdialog *dialog = PositionDialog::the_dialog();
    if (!dialog)
        return;
    // The hook goes and the callback's flag becomes 0 before the dialog closes, undoing what
    // position_cb set up.
    vwindowSetCloseHook(dialog, nullptr);
    notify_register(0, &position_pointer_cb);
    vdialogClose(dialog);
}
