// The new-annotation dialog: a new annotation layer of the chosen kind, with its file or
// coverage and, while the algorithm shows no data, its datum, projection and extents.
#include "annot_new_dialog.h"

#include "annot_load.h"
#include "annot_save.h"
#include "annot_state.h"
#include "canvas_service.h"
#include "feature_links.h"
#include "notify.h"
#include "preferences.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/arc_chsr.h"
#include "ksmguig/choosers.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vdialog_ext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The sum of the flags tested in annot_new_listener: 0x1, 0x2, 0x10, 0x20, 0x40, 0x2000 and 0x4000
// give 0x6073. A flag added in one place must be added in the other, or its notices are not sent
// or are ignored.
constexpr int kListenFlags = 0x6073;
constexpr const char kExtentsError[] = "Error reading the extents from the datafile.\n\nPlease "
                                       "validate the extents of this datafile and try again.\n";

// The three choosers are made together with the dialog and share one file name field and one
// button, which tie_chooser hands to the chooser of the current kind.
g_chsr_info *vector_chooser = nullptr;
g_chsr_info *header_chooser = nullptr;
g_arc_chsr_info *coverage_chooser = nullptr;
// Read at each opening of the dialog and not reset by it, so a kind once set holds for later
// openings too.
int initial_kind = 0;

struct Items {
    vcontainer *mode = nullptr;
    vtoggle *ksvec = nullptr, *region = nullptr, *arc = nullptr;
    vtextitem *file = nullptr;
    vbutton *file_select = nullptr;
    vtextitem *datum = nullptr, *proj = nullptr;
    vbutton *datum_select = nullptr, *proj_select = nullptr;
    // Ordered top-left x, top-left y, bottom-right x, bottom-right y; field_value and show_extents
    // rely on this order.
    vtextitem *extents[4] = {};
};

// The new-annotation dialog's object, kept by the dialog: its items, the kind chosen, the datum,
// projection and extents shown (texts owned), the workspace, coverage and third part of the
// coverage chosen (owned), and whether the algorithm shows no data, which frees the geometry.
struct AnnotNewDialog : g_single_dialog<AnnotNewDialog> {
    using g_single_dialog::g_single_dialog;
    ~AnnotNewDialog() override {
        free(shown_datum);
        free(shown_projection);
        for (char *p : coverage_parts)
            free(p);
    }
    Items items;
    int chosen_kind = 0;
    char *shown_datum = nullptr;
    char *shown_projection = nullptr;
    char *coverage_parts[3] = {};
    double shown_extents[4] = {};
    // Stays 1 until annot_new_set_editable has looked at the algorithm's layers.
    int free_geometry = 1;
};

// Ignores case and treats null as empty, so a missing datum matches an empty one.
bool same_text(const char *a, const char *b) {
    return KSS_strcasecmp(a ? a : "", b ? b : "") == 0;
}

// A vector file named that does not exist yet: one that annotation starts.
bool new_vector_file(const char *name) {
    // The length test comes first because it guards the pointer arithmetic on the suffix, and it
    // also turns down a bare ".ksv", which has only 4 characters. The path must be absolute, so a
    // relative name is handled as an existing file.
    const size_t n = name ? std::strlen(name) : 0;
    return n > 4 && KSM_path_is_abs(name) && KSS_strcasecmp(name + n - 4, ".ksv") == 0 &&
           access(name, F_OK) != 0;
}

// Copies before freeing, so text may point into the string the slot already holds. A null text
// empties the slot.
void set_owned(char **slot, const char *text) {
    char *copy = text ? strdup(text) : nullptr;
    free(*slot);
    *slot = copy;
}

// The slots are set to null because the dialog's destructor frees them again, and because
// annot_new_create tests them to see whether a coverage was chosen.
void free_coverage_parts(AnnotNewDialog &nd) {
    for (char *&p : nd.coverage_parts) {
        free(p);
        p = nullptr;
    }
}

// A window on the primary display.
bool primary_window(const DestStruct *window) {
    // A window counts as primary unless its canvas names a device; a window without a canvas, or
    // with an empty device name, passes.
    const CanvasStruct *c = window ? window->canvas : nullptr;
    return window && !(c && c->device && c->device->name && c->device->name[0]);
}

void show_text(vtextitem *item, const char *text) {
    if (item)
        vtextitemSetText(item, text ? text : "");
}

// Keeps the owned copy and the field in step: annot_new_create compares the copy with the layer's
// datum and does not read the field.
void show_datum(AnnotNewDialog &nd, const char *datum) {
    set_owned(&nd.shown_datum, datum);
    show_text(nd.items.datum, nd.shown_datum);
}

void show_projection(AnnotNewDialog &nd, const char *projection) {
    set_owned(&nd.shown_projection, projection);
    show_text(nd.items.proj, nd.shown_projection);
}

// Decimals of a coordinate type: 10 for latitude and longitude, 3 otherwise.
int decimals(int coordinate_type) {
    return coordinate_type == CoordSys_LL ? 10 : 3;
}

// OK reads the extents back from these texts, so the decimals printed here limit the precision it
// works with. A value of 1234.56789 becomes 1234.568 in metres but keeps ten decimals in latitude
// and longitude.
void show_extents(AnnotNewDialog &nd, double tl_x, double tl_y, double br_x, double br_y,
                  int coordinate_type) {
    const double v[4] = {tl_x, tl_y, br_x, br_y};
    for (int i = 0; i < 4; i++) {
        nd.shown_extents[i] = v[i];
        char text[64];
        snprintf(text, sizeof text, "%.*lf", decimals(coordinate_type), v[i]);
        show_text(nd.items.extents[i], text);
    }
}

// Detaches a chooser from the shared name field before another one is tied to it.
void untie(g_chsr_info *record) {
    if (record)
        record->name_item = nullptr;
}

// The file name field and its button tied to one chooser: 0 vector files, 1 dataset headers
// (named after the default region header of the algorithm), 2 coverages.
void tie_chooser(AnnotNewDialog &nd, int kind, Algorithm *algorithm) {
    const Items &items = nd.items;
    // A name chosen for the previous kind does not suit the new one, so the field is cleared
    // first.
    show_text(items.file, "");
    if (kind == 2) {
        g_arc_chsr_set_fn(coverage_chooser, nullptr);
        g_arc_chsr_set_gui(coverage_chooser, items.file, items.file_select);
        untie(vector_chooser);
        untie(header_chooser);
    } else if (kind == 1) {
        // The header name returned is this function's to free.
        char *h = annot_default_region_header(algorithm);
        g_chsr_set_fn(header_chooser, h);
        free(h);
        untie(vector_chooser);
        g_chsr_set_gui(header_chooser, items.file, items.file_select);
    } else {
        g_chsr_set_fn(vector_chooser, nullptr);
        untie(header_chooser);
        g_chsr_set_gui(vector_chooser, items.file, items.file_select);
    }
    nd.chosen_kind = kind;
}

// Sets each toggle explicitly, so exactly one is on; a kind other than 1 or 2 selects the vector
// toggle.
void select_mode(const Items &items, int kind) {
    vtoggle *on = kind == 1 ? items.region : kind == 2 ? items.arc : items.ksvec;
    for (vtoggle *t : {items.ksvec, items.region, items.arc})
        if (t)
            vtoggleSetValue(t, t == on ? 1 : 0);
}

void stop_listening() {
    // Registering the same listener with no flags ends its notices.
    notify_register(0, &annot_new_listener);
}

void close_dialog() {
    // Listening stops before the window closes, so a notice sent during the close cannot open the
    // dialog again through annot_new_refresh.
    stop_listening();
    if (vdialog *dialog = AnnotNewDialog::the_dialog(); dialog && vwindowIsOpen(dialog))
        vwindowClose(dialog);
}

// Covers a window closed by other means than close_dialog.
vbool close_hook(vwindow *) {
    stop_listening();
    return 0;
}

int command_handler(vcommand *c, vobject *) {
    return annot_new_command(vcommandGetSelector(c));
}

bool make_dialog() {
    AnnotNewDialog *nd =
        AnnotNewDialog::adopt(g_dialog_plus("annot_new_dialog", __FILE__, __LINE__));
    if (!nd)
        return false;
    vdialog *dialog = nd->dialog;
    // Static because the command table holds the addresses of these names, which must outlive this
    // call.
    static vname names[9] = {
        vnameInternGlobal("annot_new_ok"),           vnameInternGlobal("annot_new_cancel"),
        vnameInternGlobal("annot_new_help"),         vnameInternGlobal("annot_new_file_select"),
        vnameInternGlobal("annot_new_datum_select"), vnameInternGlobal("annot_new_proj_select"),
        vnameInternGlobal("annot_new_mode_ksvec"),   vnameInternGlobal("annot_new_mode_region"),
        vnameInternGlobal("annot_new_mode_arc")};
    // The second value of each entry is the selector that annot_new_command switches on. The last
    // three, 6 to 8, are the kinds 0 to 2 plus 6, so their order must match the kinds.
    static const g_command_entry table[] = {{&names[0], 0, 0}, {&names[1], 1, 0}, {&names[2], 2, 0},
                                            {&names[3], 3, 0}, {&names[4], 4, 0}, {&names[5], 5, 0},
                                            {&names[6], 6, 0}, {&names[7], 7, 0}, {&names[8], 8, 0},
                                            {nullptr, 0, 0}};
    g_create_dialog_command_space(dialog, table, &command_handler);
    Items &items = nd->items;
    items.mode = g_item_as<vcontainer>(dialog, "annot_new_mode");
    items.ksvec = g_item_as<vtoggle>(dialog, "annot_new_mode_ksvec");
    items.region = g_item_as<vtoggle>(dialog, "annot_new_mode_region");
    items.arc = g_item_as<vtoggle>(dialog, "annot_new_mode_arc");
    items.file = g_item_as<vtextitem>(dialog, "annot_new_file_name");
    items.file_select = g_item_as<vbutton>(dialog, "annot_new_file_select");
    items.datum = g_item_as<vtextitem>(dialog, "annot_new_datum_text");
    items.proj = g_item_as<vtextitem>(dialog, "annot_new_proj_text");
    items.datum_select = g_item_as<vbutton>(dialog, "annot_new_datum_select");
    items.proj_select = g_item_as<vbutton>(dialog, "annot_new_proj_select");
    const char *extent_names[4] = {"annot_new_extents_tl_x", "annot_new_extents_tl_y",
                                   "annot_new_extents_br_x", "annot_new_extents_br_y"};
    for (int i = 0; i < 4; i++)
        items.extents[i] = g_item_as<vtextitem>(dialog, extent_names[i]);
    // The vector file may be one to draw or a new one to start: the chooser takes names that do
    // not exist yet.
    vector_chooser = g_chsr_create_info(15, "Load Map Composition File", nullptr,
                                        &annot_new_file_chosen, nullptr);
    g_chsr_set_ignore_name_clash(vector_chooser, 1);
    header_chooser = g_chsr_create_info(12, "Load Map Composition File", nullptr,
                                        &annot_new_file_chosen, nullptr);
    coverage_chooser = g_arc_chsr_create_info(0, nullptr, &annot_new_coverage_chosen, nullptr);
    // The dialog has already been adopted at this point, so it stays in existence although this
    // call reports failure.
    if (!vector_chooser || !header_chooser || !coverage_chooser) {
        g_pop_warning(nullptr, "Unable to open file chooser");
        return false;
    }
    g_chsr_set_current_extent(vector_chooser, ".ksv", "Vector Files ");
    g_chsr_set_current_extent(header_chooser, ".kss", "Dataset Headers ");
    g_window_place(dialog, nullptr, 6, 6);
    g_set_icon(dialog, "Vec Ed", 0);
    vwindowSetCloseHook(dialog, &close_hook);
    return true;
}

// Needed besides make_dialog's result: after a failure on the choosers the dialog exists, the next
// opening skips make_dialog, and this test is what keeps it from using null choosers.
bool choosers_made() {
    return vector_chooser && header_chooser && coverage_chooser;
}

// Removes a layer added by an OK that failed; the algorithm's current layer falls back on the
// layer before it (or the first).
void remove_layer(Algorithm *a, Surface *surface, Stream *layer) {
    if (!surface || !layer)
        return;
    // A layer without a predecessor is the surface's first, so the head of the list has to move on
    // to the next one.
    if (layer->previous)
        layer->previous->next = layer->next;
    else
        surface->streams = layer->next;
    if (layer->next)
        layer->next->previous = layer->previous;
    // Must run before the links are cleared, as it reads the layer's predecessor.
    if (a->current_layer == layer)
        a->current_layer = layer->previous ? layer->previous : surface->streams;
    // The layer is cut off from its neighbours before it is freed.
    layer->next = layer->previous = nullptr;
    ef_stream(layer);
}

// An empty field, or text that is not a number, gives the default without a warning.
double field_value(const Items &items, int i, double dflt) {
    vtextitem *t = items.extents[i];
    return t && g_text_is_float(t) ? g_get_as_float(t, dflt) : dflt;
}

} // namespace

// Takes effect at the next opening, where a value other than 1 or 2 counts as 0.
void annot_new_set_kind(int kind) {
    initial_kind = kind;
}

vdialog *annot_new_dialog() {
    return AnnotNewDialog::the_dialog();
}

int annot_new_chosen_kind() {
    const AnnotNewDialog *nd = AnnotNewDialog::the();
    return nd ? nd->chosen_kind : 0;
}

// Answers 1 while there is no dialog, the same as a new dialog's starting value.
int annot_new_geometry_is_free() {
    const AnnotNewDialog *nd = AnnotNewDialog::the();
    return nd ? nd->free_geometry : 1;
}

// The text belongs to the dialog and is replaced whenever another datum is shown, so callers
// should not keep the pointer.
const char *annot_new_shown_datum() {
    const AnnotNewDialog *nd = AnnotNewDialog::the();
    return nd ? nd->shown_datum : nullptr;
}

const char *annot_new_shown_projection() {
    const AnnotNewDialog *nd = AnnotNewDialog::the();
    return nd ? nd->shown_projection : nullptr;
}

// Serves both the first opening and every refresh. In either case the kind, file name, datum,
// projection and extents start again from the algorithm given, so anything entered before is
// replaced.
void annot_new_dialog_open(Algorithm *a) {
    if (!a)
        return;
    if (AnnotNewDialog *nd = AnnotNewDialog::the())
        nd->chosen_kind = 0;
    if (!AnnotNewDialog::the() && !make_dialog())
        return;
    if (!choosers_made())
        return;
    AnnotNewDialog &nd = *AnnotNewDialog::the();
    vdialog *dialog = nd.dialog;
    select_mode(nd.items, initial_kind == 1 || initial_kind == 2 ? initial_kind : 0);
    tie_chooser(nd, initial_kind == 1 || initial_kind == 2 ? initial_kind : 0, a);
    // annot_new_create takes its algorithm from here and not from the window, so this must be
    // renewed whenever the dialog turns to another algorithm.
    vobjectSetData(dialog, a);
    show_datum(nd, a->coordspace.datum);
    show_projection(nd, a->coordspace.projection);
    show_extents(nd, a->TopLeftCorner.x, a->TopLeftCorner.y, a->BottomRightCorner.x,
                 a->BottomRightCorner.y, a->coordspace.coordinate_type);
    if (vwindowIsIconified(dialog))
        vwindowUniconify(dialog);
    vdialogOpen(dialog);
    vwindowRaise(dialog);
    g_set_title_icon(dialog);
    // Runs on every opening, because whether the geometry may be edited depends on the layers the
    // algorithm has at that moment.
    annot_new_set_editable(a);
    notify_register(kListenFlags, &annot_new_listener);
}

void annot_new_set_editable(Algorithm *a) {
    AnnotNewDialog *nd = AnnotNewDialog::the();
    if (!a || !nd)
        return;
    int &free_geometry = nd->free_geometry;
    const Items &items = nd->items;
    free_geometry = 1;
    // One layer that is turned on, on any surface, is enough to lock the geometry; an algorithm
    // whose layers are all turned off still leaves it free.
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (l->TurnedOff == 0)
                free_geometry = 0;
    for (vbutton *b : {items.datum_select, items.proj_select})
        g_item_set_enabled(b, free_geometry);
    for (vtextitem *t : items.extents) {
        if (!t)
            continue;
        // Editable and static are set as opposites, so a locked field shows its value as plain
        // text.
        vtextitemSetEditable(t, free_geometry ? 1 : 0);
        vtextitemSetStatic(t, free_geometry ? 0 : 1);
    }
}

void annot_new_refresh(DestStruct *window) {
    vdialog *dialog = AnnotNewDialog::the_dialog();
    // A closed dialog is left closed: a notice may update or close the dialog but does not bring
    // it up.
    if (!dialog || !vwindowIsOpen(dialog))
        return;
    // A window on another device, or one without an algorithm, cannot take a new layer, so the
    // dialog closes.
    if (primary_window(window) && window->algorithm) {
        annot_new_dialog_open(window->algorithm);
    } else {
        close_dialog();
    }
}

void annot_new_listener(int flag, void *) {
    if (flag & (0x1 | 0x2 | 0x10 | 0x20 | 0x40 | 0x2000 | 0x4000))
        annot_new_refresh(app_current_window());
}

int annot_new_command(int command) {
    // The dialog works on the current window (it follows the window made current).
    DestStruct *window = app_current_window();
    AnnotNewDialog *nd = AnnotNewDialog::the();
    switch (command) {
    case 0:
        // After a failure annot_new_create leaves the dialog open, so the user can correct the
        // entries and press OK again.
        annot_new_create(window);
        feature_links().scatter_raise_windows();
        return 1;
    case 1:
        // Unsaved edits are not dropped without asking.
        if (AnnotDataStruct *s = annot_state_of(window))
            annot_close_ask(s, 0);
        // The dialog closes whatever the answer to the question about unsaved edits was.
        close_dialog();
        return 1;
    case 2:
        g_ksm_help(nullptr, "ANNOT_NEW");
        return 1;
    // The button itself is tied to the chooser by tie_chooser, so this case only answers whether
    // the kind is one of the three known ones.
    case 3:
        return !nd || (nd->chosen_kind >= 0 && nd->chosen_kind <= 2) ? 1 : 0;
    case 4:
        g_select_datum(nullptr, &annot_new_datum_chosen);
        return 1;
    case 5:
        g_select_proj(nullptr, &annot_new_proj_chosen);
        return 1;
    case 6:
    case 7:
    case 8:
        // Command 7, for example, gives kind 1, the dataset headers. Without a window the
        // algorithm passed is null.
        if (nd)
            tie_chooser(*nd, command - 6, window ? window->algorithm : nullptr);
        return 1;
    default:
        return 0;
    }
}

int annot_new_datum_chosen(vdialog *, char *datum) {
    if (AnnotNewDialog *nd = AnnotNewDialog::the(); datum && nd)
        show_datum(*nd, datum);
    // The datum text is handed over to this callback and is freed even when no dialog is there to
    // show it; the projection callback below gets a const text and frees nothing.
    safe_free(datum);
    return 1;
}

int annot_new_proj_chosen(vdialog *, const char *projection) {
    if (AnnotNewDialog *nd = AnnotNewDialog::the(); projection && nd)
        show_projection(*nd, projection);
    return 1;
}

// Checks the name chosen and, while the geometry is free, shows the file's own geometry in the
// dialog. Nothing is added to the algorithm here; that waits for OK. A return of 0 means that the
// choice was not accepted.
int annot_new_file_chosen(g_chsr_info *, const char *name, void *kind_variable, int) {
    AnnotNewDialog *nd = AnnotNewDialog::the();
    if (!nd)
        return 0;
    // A kind passed with the callback takes precedence; the choosers made here pass none, so the
    // dialog's chosen kind is used.
    const int kind = kind_variable ? *static_cast<int *>(kind_variable) : nd->chosen_kind;
    char **coverage_parts = nd->coverage_parts;
    const int free_geometry = nd->free_geometry;
    DestStruct *window = app_current_window(); // the chooser answers for the current window
    if (!name || !primary_window(window))
        return 0;
    if (kind < 0 || kind > 2)
        return 1;
    const Algorithm *a = window->algorithm;
    if (kind == 2) {
        // The parts of an earlier choice are released first, so they neither leak nor mix with the
        // new ones.
        free_coverage_parts(*nd);
        if (arcinfo_unpack_fspec(name, &coverage_parts[0], &coverage_parts[1],
                                 &coverage_parts[2]) != 0) {
            g_pop_warning(nullptr, "Unable to open the specified ARC/INFO Coverage:\n\n%s", name);
            return 0;
        }
        // Workspace and coverage are both required; the third part may be missing.
        if (!coverage_parts[0] || !*coverage_parts[0] || !coverage_parts[1] ||
            !*coverage_parts[1]) {
            g_pop_warning(nullptr, "Invalid ARC/INFO coverage name selected.\nPlease try again.");
            return 0;
        }
        // With the geometry locked, the parts are kept for OK and the coverage is not opened,
        // since its extents would not be shown.
        if (!free_geometry)
            return 1;
        ArcWorkspace *ws = nullptr;
        ArcCoverHandle *cover = nullptr;
        // The coverage is opened only if the workspace was. When the second step fails, the
        // workspace is open already and has to be closed here.
        if (ksmarc_open_ws(coverage_parts[0], &ws) != 0 ||
            ksmarc_open_cover(coverage_parts[1], ws, &cover) != 0) {
            if (ws)
                ksmarc_close_ws(&ws);
            g_pop_warning(nullptr, "Unable to open the specified ARC/INFO Coverage:\n\n%s/%s",
                          coverage_parts[0], coverage_parts[1]);
            return 0;
        }
        // The top-left corner takes the largest y and the bottom-right the smallest, as y grows
        // upwards in map coordinates: xmin 0, ymin 0, xmax 50, ymax 80 shows as (0, 80) and (50,
        // 0).
        show_extents(*nd, cover->xmin, cover->ymax, cover->xmax, cover->ymin,
                     a ? a->coordspace.coordinate_type : CoordSys_EN);
        // The coverage is closed before the workspace it was opened in, and only after its extents
        // have been read.
        ksmarc_close_cover(&cover);
        ksmarc_close_ws(&ws);
        const std::string shown =
            std::string(coverage_parts[0]) + KSM_get_native_file_sep() + coverage_parts[1];
        show_text(nd->items.file, shown.c_str());
        // The same pair that annot_new_create gives the layer for a coverage on a raw algorithm,
        // so its comparison finds no change unless the user picks another datum or projection.
        if (a && a->coordspace.coordinate_type == CoordSys_RAW) {
            show_datum(*nd, "AGD66");
            show_projection(*nd, "TMAMG54");
        }
        return 1;
    }
    // A vector file that does not exist yet is started empty by OK.
    if (kind == 0 && new_vector_file(name))
        return 1;
    DatasetHeader *h = nullptr;
    // The header is read even when the geometry is locked, so an unreadable file is reported at
    // the time it is chosen.
    if (eg_dshdr(&h, name) != 0 || !h) {
        const char *t = KSS_error_text();
        g_pop_warning(nullptr, "%s", t ? t : "");
        return 0;
    }
    if (!free_geometry) {
        ef_dshdr(h);
        return 1;
    }
    show_datum(*nd, h->coordspace.datum);
    show_projection(*nd, h->coordspace.projection);
    Dscoord tl{}, br{};
    double c[4] = {};
    // The corners are compared as cells because y may grow up or down in coordinates, depending on
    // their type, while in cells the top-left is expected to have the smaller x and y.
    if (setup_extents_from_dsh(h, &tl, &br) != 0 || cvt_coord_to_cell(h, &tl, &c[0], &c[1]) != 0 ||
        cvt_coord_to_cell(h, &br, &c[2], &c[3]) != 0) {
        ef_dshdr(h);
        g_pop_warning(nullptr, "%s", kExtentsError);
        return 0;
    }
    bool swapped = false;
    // The axes are checked separately, as one may be reversed without the other. Cells (100, 0)
    // and (0, 50) become (0, 0) and (100, 50): only the x values change places.
    if (c[2] < c[0]) {
        std::swap(c[0], c[2]);
        swapped = true;
    }
    if (c[3] < c[1]) {
        std::swap(c[1], c[3]);
        swapped = true;
    }
    // Converting back only after a swap keeps extents that were in order exactly as the header
    // gave them.
    if (swapped) {
        if (cvt_cell_to_coord(h, c[0], c[1], &tl) != 0 ||
            cvt_cell_to_coord(h, c[2], c[3], &br) != 0) {
            ef_dshdr(h);
            g_pop_warning(nullptr, "%s", kExtentsError);
            return 0;
        }
        g_pop_warning(nullptr, "%s",
                      "The vector file loaded has incorrect extents information.\n\nThe top left "
                      "and bottom right corner appear to be specified incorrectly.\n\nPlease "
                      "validate the dataset extents.\n");
    }
    show_extents(*nd, tl.x, tl.y, br.x, br.y, h->coordspace.coordinate_type);
    // Freed only now, because the line above still reads the coordinate type from the header.
    ef_dshdr(h);
    return 1;
}

// The name is this callback's to free, whether or not the choice was accepted.
void annot_new_coverage_chosen(g_arc_chsr_info *, char *name, void *kind_variable) {
    annot_new_file_chosen(nullptr, name, kind_variable, 0);
    free(name);
}

// Adds the layer first and then fills it in step by step: coordinate space, extents, data source,
// loading. Every failure after the layer is linked in goes through give_up, and the dialog closes
// only at the end, when all has worked.
void annot_new_create(DestStruct *window) {
    AnnotNewDialog *nd = AnnotNewDialog::the();
    if (!primary_window(window) || !nd)
        return;
    auto *a = static_cast<Algorithm *>(vobjectGetData(nd->dialog));
    if (!a)
        return;
    const Items &items = nd->items;
    const char *shown_datum = nd->shown_datum, *shown_projection = nd->shown_projection;
    char **coverage_parts = nd->coverage_parts;
    const int free_geometry = nd->free_geometry;
    // The toggles have the last word: the kind is taken from the one selected now, and no
    // selection means vector.
    vtoggle *on = items.mode ? vexclusiveGetSelected(items.mode) : nullptr;
    nd->chosen_kind = on && on == items.region ? 1 : on && on == items.arc ? 2 : 0;
    const int kind = nd->chosen_kind;

    // The new layer: after the last layer of the current surface.
    Stream *layer = nullptr;
    Surface *surface = a->current_surface ? a->current_surface : a->surfaces;
    if (!surface || df_stream(&layer, Stream_DynamicLink) != 0 || !layer)
        return;
    // Appending needs both links, since remove_layer relies on previous to take the layer out
    // again.
    if (Stream *last = surface->streams) {
        while (last->next)
            last = last->next;
        last->next = layer;
        layer->previous = last;
    } else {
        surface->streams = layer;
    }
    // Remembered so that a failure can restore the user's own current layer, which need not be the
    // one before the new layer.
    Stream *was_current = a->current_layer;
    a->current_layer = layer;
    layer->BeingAnnotated = 1;
    layer->TurnedOff = 0;
    const int reproject = pref_reproject_on_fly() ? 1 : 0;
    // The stream kinds are numbered differently from the dialog's: 0 stays 0 and 1 stays 1, but a
    // coverage, 2 here, is passed as 3.
    KSS_setup_annot_stream(layer, a, kind == 1 ? 1 : kind == 2 ? 3 : 0, reproject);
    // A raw algorithm has no map coordinates for a coverage to lie in, so the layer gets a datum
    // and projection of its own.
    const bool raw_coverage = kind == 2 && a->coordspace.coordinate_type == CoordSys_RAW;
    if (raw_coverage) {
        set_owned(&layer->coordspace.datum, "AGD66");
        set_owned(&layer->coordspace.projection, "TMAMG54");
        layer->coordspace.coordinate_type = CoordSys_EN;
    }
    // Any failure from here on takes the layer out again.
    auto give_up = [&] {
        // remove_layer picks a neighbour as the current layer; the saved one then overrides it, if
        // there was one.
        remove_layer(a, surface, layer);
        if (was_current)
            a->current_layer = was_current;
    };

    if (free_geometry && (!same_text(shown_datum, layer->coordspace.datum) ||
                          !same_text(shown_projection, layer->coordspace.projection))) {
        // Checked before anything is written to the layer, so a bad pair never reaches its
        // coordinate space.
        if (!coordspace_valid(shown_datum, shown_projection, nullptr)) {
            g_pop_warning(nullptr, "An invalid datum/projection combination has been "
                                   "selected.\nPlease try again.");
            give_up();
            return;
        }
        set_owned(&layer->coordspace.datum, shown_datum);
        set_owned(&layer->coordspace.projection, shown_projection);
        set_owned(&layer->coordspace.units, "METERS");
        // Set from the new datum and projection, because the type left from the setup may no
        // longer fit them; the test for a map space below depends on it.
        layer->coordspace.coordinate_type =
            is_raw_cspace(&layer->coordspace) ? CoordSys_RAW : CoordSys_EN;
    }

    // With all four fields empty this gives (0, 0) and (1000, 1000), which in a map space becomes
    // (0, 1000) and (1000, 0) after the swap below.
    Dscoord tl{field_value(items, 0, 0), field_value(items, 1, 0), 0};
    Dscoord br{field_value(items, 2, 1000.0), field_value(items, 3, 1000.0), 0};
    // In a map space the top-left y is the larger: fields taken as they stand (empty ones give
    // (0, 0) and (1000, 1000)) would turn the window upside down.
    if (free_geometry && (kind == 2 || layer->coordspace.coordinate_type != CoordSys_RAW) &&
        tl.y < br.y)
        std::swap(tl.y, br.y);
    // Corners equal to the algorithm's need no writing. Otherwise both the layer and the algorithm
    // take the new ones, so that the two agree.
    if (free_geometry && (tl.x != a->TopLeftCorner.x || tl.y != a->TopLeftCorner.y ||
                          br.x != a->BottomRightCorner.x || br.y != a->BottomRightCorner.y)) {
        tl.z = layer->TopLeftCorner.z;
        br.z = layer->BottomRightCorner.z;
        cp_dscoord(&layer->TopLeftCorner, &tl);
        cp_dscoord(&layer->BottomRightCorner, &br);
        // The fields have no z, so each corner keeps the one it had; z is set again here because
        // the algorithm's may differ from the layer's.
        tl.z = a->TopLeftCorner.z;
        br.z = a->BottomRightCorner.z;
        cp_dscoord(&a->TopLeftCorner, &tl);
        cp_dscoord(&a->BottomRightCorner, &br);
    }

    const char *file = items.file ? vtextitemGetText(items.file) : "";
    // A vector file named that does not exist yet: the layer starts empty, as without a name, and
    // is saved to that name once annotation is open on it.
    std::string fresh;
    if (kind == 0 && new_vector_file(file)) {
        fresh = file;
        // Emptying the name sends the layer down the path for no file, so nothing tries to load a
        // file that does not exist.
        file = "";
    }
    if (!file || !*file) {
        DatasetHeader *h = nullptr;
        // The header made here stands in for a data file and is marked as vector data, so that
        // annotation can start on an empty layer.
        if (KSS_create_fake_dshdr(&h, a) != 0 || !h) {
            give_up();
            return;
        }
        h->DataType = DataType_Vector;
        h->vectorinfo.Type = VecType_KSVEC;
        // The layer owns its header, so the old one is freed before the new one takes its place.
        ef_dshdr(layer->dshdr);
        layer->dshdr = h;
    } else if (kind != 2) {
        set_owned(&layer->Dataset, file);
    } else {
        // Without a coverage name there is nothing to load, and the layer is taken out without a
        // message; a missing workspace gets a warning.
        if (!coverage_parts[1] || !*coverage_parts[1]) {
            give_up();
            return;
        }
        if (!coverage_parts[0] || !*coverage_parts[0]) {
            g_pop_warning(nullptr, "The load operation requires a valid filename.\nNo filename "
                                   "has been specified.");
            give_up();
            return;
        }
        char *spec = nullptr;
        if (arcinfo_pack_fspec(&spec, coverage_parts[0], coverage_parts[1], coverage_parts[2]) !=
                0 ||
            !spec) {
            const char *t = KSS_error_text();
            g_pop_warning(nullptr, "%s", t ? t : "");
            give_up();
            return;
        }
        // The layer takes over the packed name, so it is not freed here.
        free(layer->Dataset);
        layer->Dataset = spec;
        // The parts are now contained in the layer's dataset name, so the dialog no longer needs
        // them.
        free_coverage_parts(*nd);
    }

    // Decides how the load treats registration. A named file is adopted when the geometry is free
    // and its headers are read anew. Without a file, kinds 0 and 1 reuse the header made above:
    // fit is 0 and use_header is 1.
    const bool has_file = layer->Dataset && *layer->Dataset;
    int fit = 0, use_header = 0;
    if (!has_file) {
        fit = kind == 2 && free_geometry ? 1 : 0;
        use_header = fit ? 0 : 1;
    } else {
        fit = free_geometry;
        use_header = 0;
    }
    // The loader shows its own errors, so a failure only has to undo the layer.
    if (g_load_data_source_into_layer(a, layer, layer->Dataset,
                                      {.show_errors = true,
                                       .this_layer_only = true,
                                       .adopt_registration = fit != 0,
                                       .reuse_loaded_headers = use_header != 0,
                                       .reproject = reproject != 0}) != 0) {
        give_up();
        return;
    }
    if (window->canvas)
        canvas_service().rethink_alg(window->canvas);
    // Stops listening before annotation opens, as a notice sent meanwhile would make the listener
    // refresh the dialog and reset its fields.
    stop_listening();
    annot_open_on_layer(window);
    if (!fresh.empty()) {
        AnnotDataStruct *state = annot_current();
        // The new name is used only if annotation really opened on this layer; otherwise the
        // current state belongs to another layer, which must not be saved under it.
        if (state && state->layer == layer)
            annot_save_check_name(state, 0, fresh.c_str());
    }
    close_dialog();
    // Sent after the dialog has closed and stopped listening: 0x10 is among the flags it listens
    // for, so an earlier notice would refresh it.
    notify_change(0x10, nullptr);
}
