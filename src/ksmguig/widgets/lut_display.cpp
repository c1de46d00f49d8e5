// The colour-table strip "g_lut_display": a look-up table drawn as bands of its colours, of equal
// length or on a logarithmic scale, along the item's width or height; the option menu of the
// installation's look-up tables; menus from arrays of strings.
#include "kestrum/platform/console.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/lists.h"
#include "ksmguig/widgets.h"
#include "widget_kit.h"

#include <cmath>

namespace {

// The image is derived from the other three fields and the item's size, so whatever changes one of
// these must call rebuild. Table and image both belong to the item.
struct Fields {
    int logarithmic;
    int horizontal;
    LookUpTable *lut; // owned copy, or null
    vimage *image;    // owned, or null
};

// The frame's width serves both as the margin around the image and as the line width in draw; an
// item 100 wide gets an image 94 wide.
constexpr int kFrame = 3;

vclass *g_class = nullptr;

Fields *fields(vobject *o) {
    return vobjectFields<Fields>(o, g_class);
}

// Drops the old image first, so without a table, or when the item is too small to leave room
// inside the frame, the image stays null and draw paints nothing.
void rebuild(vdialogItem *item) {
    Fields *f = fields(item);
    vimageDestroy(f->image);
    f->image = nullptr;
    if (!f->lut)
        return;
    int w = item->rect.w - 2 * kFrame, h = item->rect.h - 2 * kFrame;
    int n = f->lut->NrEntries;
    if (w <= 0 || h <= 0)
        return;
    f->image = vimageCreateSpecific(w, h, vimageDEPTH_24);
    if (n <= 0 || !f->lut->entries)
        return;
    double length = f->horizontal ? w : h;
    // Chosen so that e^(n a) equals the length and the last band ends at the far edge. With length
    // 100 and 2 entries e^a is 10: band 0 covers 0 to 10, band 1 covers 10 to 100.
    double a = std::log(length) / n;
    double p = 0;
    vdrawBeginImage(f->image);
    for (int i = 0; i < n; ++i) {
        const LutEntry &e = f->lut->entries[i];
        // Logarithmic band i runs from e^(i a) to e^((i + 1) a), band 0 from 0.
        if (f->logarithmic)
            p = i == 0 ? 0 : std::exp(i * a);
        double band = f->logarithmic ? std::exp((i + 1) * a) - p : length / n;
        vdrawSetRGBColor(e.red, e.green, e.blue);
        // Rounding the start down and the length up leaves no gap between bands. Three equal bands
        // in 100 pixels start at 0, 33 and 66, each 34 long; the next band paints over the shared
        // pixel. With more entries than pixels each band is still at least one pixel, and later
        // colours cover earlier ones.
        int start = int(std::floor(p)), len = int(std::ceil(band));
        if (f->horizontal)
            vdrawRectFill(start, 0, len, h);
        else
            vdrawRectFill(0, start, w, len);
        // Carries the linear scale forward; the logarithmic scale computes its start afresh on
        // each pass.
        p += band;
    }
    vdrawEnd();
}

// Overwrites the pointers without releasing them, so it suits only an object that owns no table or
// image yet.
void clear(vobject *o) {
    *fields(o) = Fields{};
}

void init(vobject *o) {
    vclassSuper<vobjectInitMethod>(g_class, vobjectINIT)(o);
    clear(o);
}

// The fields are not read from the resource: a loaded item starts vertical, linear and without a
// table.
void load(vobject *o, vresource *templ) {
    vclassSuper<vobjectLoadMethod>(g_class, vobjectLOAD)(o, templ);
    clear(o);
}

// The owned table and image go before the superclass's destroy, which comes last because the
// fields live inside the object.
void destroy(vobject *o) {
    Fields f = *fields(o);
    if (f.lut)
        ef_lut(f.lut);
    vimageDestroy(f.image);
    vclassSuper<vobjectInitMethod>(g_class, vobjectDESTROY)(o);
}

void copy(vobject *src, vobject *dst) {
    vclassSuper<vobjectCopyMethod>(g_class, vobjectCOPY)(src, dst);
    Fields *s = fields(src), *d = fields(dst);
    d->logarithmic = s->logarithmic;
    d->horizontal = s->horizontal;
    // Cleared before the copy so that the two items never share a table, each destroying its own.
    d->lut = nullptr;
    if (s->lut)
        cp_lut(&d->lut, s->lut);
    d->image = s->image ? vimageClone(s->image) : nullptr;
}

void draw(vobject *o) {
    auto *item = static_cast<vdialogItem *>(o);
    Fields *f = fields(o);
    if (!f->image)
        return;
    vdrawImage(f->image, kFrame, kFrame);
    const vcolor *light = vdialogDetermineItemColor(item, vcolorATTR_LIGHT);
    const vcolor *dark = vdialogDetermineItemColor(item, vcolorATTR_SHADOW);
    int w = item->rect.w, h = item->rect.h;
    vdrawGSave();
    vdrawSetLineWidth(kFrame);
    vdrawSetColor(light);
    vdrawNewPath();
    vdrawMoveTo(1, 1);
    vdrawLineTo(1, h - 2);
    vdrawLineTo(w - 2, h - 2);
    vdrawStroke();
    vdrawSetColor(dark);
    vdrawNewPath();
    vdrawMoveTo(w - 2, h - 2);
    vdrawLineTo(w - 2, 1);
    vdrawLineTo(1, 1);
    vdrawStroke();
    vdrawGRestore();
}

// The superclass goes first because rebuild reads the size from the item's rectangle.
void set_rect(vobject *o, const vrect *r) {
    vclassSuper<vobjectRectMethod>(g_class, vobjectSET_RECT)(o, r);
    rebuild(static_cast<vdialogItem *>(o));
}

void set_logarithmic(vdialogItem *item, int flag) {
    fields(item)->logarithmic = flag;
    rebuild(item);
    vdialogItemInval(item);
}

void set_horizontal(vdialogItem *item, int flag) {
    fields(item)->horizontal = flag;
    rebuild(item);
    vdialogItemInval(item);
}

void set_lut(vdialogItem *item, const LookUpTable *lut) {
    Fields *f = fields(item);
    if (f->lut)
        ef_lut(f->lut);
    f->lut = nullptr;
    if (lut)
        cp_lut(&f->lut, lut);
    rebuild(item);
    vdialogItemInval(item);
}

using FlagMethod = void (*)(vdialogItem *, int);
using LutMethod = void (*)(vdialogItem *, const LookUpTable *);

void shutdown() {
    vclassDestroy(g_class);
    g_class = nullptr;
}

// Asking for the class also creates it if needed, so the public functions below can use g_class
// directly once this returns true. A null item gives false.
bool is_display(vdialogItem *item) {
    return item && vobjectIsKindOf(item, g_lut_displayGetDefaultClass());
}

} // namespace

const vclass *g_lut_displayGetDefaultClass() {
    if (!g_class) {
        g_class = vclassSpawn(vdialogGetDefaultItemClass(), sizeof(Fields), 3);
        vclassSet(g_class, vobjectINIT, &init);
        vclassSet(g_class, vobjectLOAD, &load);
        vclassSet(g_class, vobjectDESTROY, &destroy);
        vclassSet(g_class, vobjectCOPY, &copy);
        vclassSet(g_class, vobjectDRAW, &draw);
        vclassSet(g_class, vobjectSET_RECT, &set_rect);
        // The order of these three slots must match the indexes 0, 1 and 2 that the public setters
        // pass to added_method.
        int first = vclassFirstAddedMethod(g_class);
        vclassSet(g_class, first, &set_logarithmic);
        vclassSet(g_class, first + 1, &set_horizontal);
        vclassSet(g_class, first + 2, &set_lut);
        vclassSetName(g_class, "g_lut_display");
        vclientRegisterShutdown(&shutdown);
    }
    return g_class;
}

void g_lut_displaySetLogarithmic(vdialogItem *item, int flag) {
    if (is_display(item))
        ksmguig::added_method<FlagMethod>(item, g_class, 0)(item, flag);
}

void g_lut_displaySetHorizontal(vdialogItem *item, int flag) {
    if (is_display(item))
        ksmguig::added_method<FlagMethod>(item, g_class, 1)(item, flag);
}

void g_lut_displaySetLut(vdialogItem *item, const LookUpTable *lut) {
    if (is_display(item))
        ksmguig::added_method<LutMethod>(item, g_class, 2)(item, lut);
}

// The image remains the item's and is destroyed by the next rebuild, so a caller must not keep it
// across a change of size, scale, direction or table.
vimage *g_lut_displayGetImage(vdialogItem *item) {
    return is_display(item) ? fields(item)->image : nullptr;
}

void g_setup_lut_menu(vwindow *parent, voptionmenu *menu, int selection, const char *first) {
    if (!menu)
        return;
    char dir[KSM_INSTALL_PATH_SIZE + 1];
    if (KSM_get_lut_dir(dir) != 0) {
        ksm_message_box("Could not find lut directory.\n", nullptr, 0);
        return;
    }
    int count = 0;
    char **names = KSM_get_directory_list(dir, ".lut", &count, 0, 1);
    if (!names || count == 0) {
        ksm_free_directory_list(names);
        vdialogItemSetTitle(menu, "No lut");
        return;
    }
    sort_string_array(names, count);
    vmenu *m = vmenuCreate();
    // This entry moves each table down one place, and `selection` has to count it.
    if (first)
        vmenuAppendItem(m, vmenuItemCreate(first));
    for (int k = 0; k < count; ++k)
        vmenuAppendItem(m, vmenuItemCreate(names[k]));
    voptionmenuSetMenu(menu, m);
    voptionmenuSetSelection(menu, selection);
    vdialogItemSetTitle(menu, "Lookup Table");
    ksm_free_directory_list(names);
}

vmenu *g_menu_from_string_array(const char *const *strings, int count) {
    vmenu *m = vmenuCreate();
    if (!strings) {
        vmenuSetTitle(m, "Empty");
        return m;
    }
    for (int k = 0; k < count; ++k)
        vmenuAppendItem(
            m, vmenuItemCreate(_vcharScribeASCIIToWindows(strings[k] ? strings[k] : "").c_str()));
    return m;
}
