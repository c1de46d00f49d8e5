// The layer chooser of annotation: the editable annotation layers of the window's algorithm
// (coverage and region layers are made editable as they are listed), and annotation opened on
// the chosen one; without any, a new annotation layer.
#include "annot_open_dialog.h"

#include "annot_load.h"
#include "annot_new_dialog.h"
#include "annot_save.h"
#include "feature_links.h"
#include "notify.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/message_window.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The layer chooser's object, kept by the dialog: its list and the rows it shows (owned; null
// while closed).
struct AnnotOpenDialog : g_single_dialog<AnnotOpenDialog> {
    using g_single_dialog::g_single_dialog;
    // Frees the rows if the dialog is destroyed while open. After close_dialog the pointer is
    // null, which annot_open_dialog_rows_free accepts.
    ~AnnotOpenDialog() override { annot_open_dialog_rows_free(rows); }
    vlistview *list = nullptr;
    AnnotLayerRow **rows = nullptr;
};

// A null on either side is never equal, not even to another null.
bool same_text(const char *a, const char *b) {
    return a && b && KSS_strcasecmp(a, b) == 0;
}

// Every layer, surfaces last to first and their layers last to first; f(layer, number from 1)
// returns true to stop.
template <class F> void walk_layers(Algorithm *a, F f) {
    // Numbers count every layer, listed or not, so a row's number leads back to its layer. With A
    // and B on the first surface and C on the second, C is 1, B is 2 and A is 3.
    Surface *s = a ? a->surfaces : nullptr;
    while (s && s->next)
        s = s->next;
    int n = 0;
    for (; s; s = s->previous) {
        Stream *l = s->streams;
        while (l && l->next)
            l = l->next;
        for (; l; l = l->previous)
            if (f(l, ++n))
                return;
    }
}

// A turned-off ksm_vec layer is left out, but one known only by its ksmps_ksvec filter is listed
// even when turned off; annot_open_dialog_ok turns the chosen layer on.
bool listed(const Stream *l) {
    if (l->Type != Stream_DynamicLink)
        return false;
    if (same_text(l->EditProgram, "ksm_vec") && l->TurnedOff == 0)
        return true;
    return (!l->EditProgram || !*l->EditProgram) && same_text(l->FilterProgramName, "ksmps_ksvec");
}

const char *kind_text(const Stream *l) {
    char *e = l->Dataset && *l->Dataset ? KSM_get_ext(l->Dataset) : nullptr;
    // The Dataset's extension goes first and FileExtent stands in when there is none: a layer with
    // no Dataset and FileExtent ".kss" is a Raster Region. An extension that matches no case
    // leaves "Vector File".
    const char *ext = e ? e : l->FileExtent;
    const char *kind = "Vector File";
    if (same_text(ext, ".ksv"))
        kind = "Vector File";
    else if (same_text(ext, ".kss"))
        kind = "Raster Region";
    else if (!ext || !*ext || annot_is_coverage_extent(l->FileExtent))
        kind = "ARC/INFO Coverage";
    // Freed only here because ext may point to it; the returned text is a literal and is not
    // affected.
    free(e);
    return kind;
}

// The caller owns the result. A layer without a file gives an empty string rather than null, and a
// coverage gives the second of its three unpacked parts while the other two are freed.
char *file_text(const Stream *l) {
    if (!l->Dataset || !*l->Dataset)
        return strdup("");
    if (annot_is_coverage_spec(l->Dataset)) {
        char *w = nullptr, *c = nullptr, *t = nullptr;
        arcinfo_unpack_fspec(l->Dataset, &w, &c, &t);
        free(w);
        free(t);
        return c ? c : strdup("");
    }
    char *name = KSM_get_filename(l->Dataset);
    return name ? name : strdup("");
}

void stop_listening() {
    notify_register(0, &annot_open_dialog_listener);
}

// Listening ends first, even if the dialog was never made. The rows pointer is nulled after
// freeing, so neither the destructor nor the next showing frees the rows twice.
void close_dialog() {
    stop_listening();
    AnnotOpenDialog *od = AnnotOpenDialog::the();
    if (!od)
        return;
    if (vwindowIsOpen(od->dialog))
        vwindowClose(od->dialog);
    annot_open_dialog_rows_free(od->rows);
    od->rows = nullptr;
}

vbool close_hook(vwindow *) {
    close_dialog();
    return 0;
}

void list_notify(vdialogItem *, vevent *event, int) {
    // A single click only selects; a double click acts as OK.
    if (event && event->clicks > 1)
        annot_open_dialog_ok(app_current_window());
}

// The selectors are the second column of the command table in annot_open_dialog_show; the two must
// be changed together.
int command(vcommand *c, vobject *) {
    switch (vcommandGetSelector(c)) {
    case 0:
        annot_open_dialog_ok(app_current_window());
        feature_links().scatter_raise_windows();
        return 1;
    case 1:
        close_dialog();
        return 1;
    case 2: {
        vdialog *dialog = AnnotOpenDialog::the_dialog();
        // The new layer goes to the algorithm the chooser was shown for, not to that of whichever
        // window is current now.
        auto *a = static_cast<Algorithm *>(dialog ? vobjectGetData(dialog) : nullptr);
        close_dialog();
        annot_new_dialog_open(a);
        return 1;
    }
    case 3:
        g_ksm_help(nullptr, "ANNOT_OPEN");
        return 1;
    default:
        return 0;
    }
}

// A window on the primary display.
bool primary_window(const DestStruct *window) {
    const CanvasStruct *c = window ? window->canvas : nullptr;
    return window && !(c && c->device && c->device->name && c->device->name[0]);
}

} // namespace

int annot_layer_is_candidate(const Stream *) {
    return 1;
}

AnnotLayerRow **annot_open_dialog_rows(Algorithm *a) {
    if (!a)
        return nullptr;
    const int total = nr_streams_in_alg(a);
    // One zeroed entry more than there are layers, and the made >= total test in the walk, keep
    // the array ended by a null.
    auto **out = static_cast<AnnotLayerRow **>(
        calloc(static_cast<size_t>(total) + 1, sizeof(AnnotLayerRow *)));
    int made = 0;
    walk_layers(a, [&](Stream *l, int n) {
        if (l->Type != Stream_DynamicLink || !annot_layer_is_candidate(l) || made >= total)
            return false;
        // Both conversions come before listed(), since they can turn a coverage or region layer
        // into one it accepts.
        annot_arcinfo_layer_to_vec(l);
        annot_region_layer_to_vec(l);
        if (!listed(l))
            return false;
        auto *r = static_cast<AnnotLayerRow *>(calloc(1, sizeof(AnnotLayerRow)));
        char number[16];
        snprintf(number, sizeof number, "%d", n);
        r->number = strdup(number);
        r->kind = strdup(kind_text(l));
        r->file = file_text(l);
        out[made++] = r;
        return false;
    });
    if (made == 0) {
        free(out);
        return nullptr;
    }
    return out;
}

void annot_open_dialog_rows_free(AnnotLayerRow **r) {
    for (AnnotLayerRow **p = r; p && *p; p++) {
        free((*p)->number);
        free((*p)->kind);
        free((*p)->file);
        free(*p);
    }
    free(r);
}

const AnnotLayerRow *const *annot_open_dialog_current_rows() {
    const AnnotOpenDialog *od = AnnotOpenDialog::the();
    return od ? od->rows : nullptr;
}

vdialog *annot_open_dialog() {
    return AnnotOpenDialog::the_dialog();
}

void annot_open_dialog_show(DestStruct *window) {
    Algorithm *a = window ? window->algorithm : nullptr;
    if (!a || !primary_window(window))
        return;
    // A window whose state already has a layer needs no choice; the palette just follows it.
    if (AnnotDataStruct *s = annot_state_of(window); s && s->layer) {
        annot_palette_retarget(window, -1, -1);
        return;
    }
    AnnotLayerRow **made = annot_open_dialog_rows(a);
    if (!made) {
        if (vdialog *dialog = AnnotOpenDialog::the_dialog(); dialog && vwindowIsOpen(dialog))
            close_dialog();
        annot_new_dialog_open(a);
        return;
    }
    AnnotOpenDialog *od = AnnotOpenDialog::the();
    if (!od) {
        od = AnnotOpenDialog::adopt(g_dialog_plus("annot_open_dialog", __FILE__, __LINE__));
        if (!od) {
            // The dialog has not taken over the rows yet, so they are freed here.
            annot_open_dialog_rows_free(made);
            return;
        }
        vdialog *dialog = od->dialog;
        static vname names[4] = {
            vnameInternGlobal("annot_open_ok"), vnameInternGlobal("annot_open_cancel"),
            vnameInternGlobal("annot_open_new"), vnameInternGlobal("annot_open_help")};
        // Alt and the letter.
        static const g_command_entry table[] = {{&names[0], 0, ('o' << 16) | 8},
                                                {&names[1], 1, ('c' << 16) | 8},
                                                {&names[2], 2, ('n' << 16) | 8},
                                                {&names[3], 3, ('h' << 16) | 8},
                                                {nullptr, 0, 0}};
        g_create_dialog_command_space(dialog, table, &command);
        vwindowSetCloseHook(dialog, &close_hook);
        od->list = g_item_as<vlistview>(dialog, "annot_open_stream_list");
        g_window_place(dialog, nullptr, 6, 6);
        g_set_icon(dialog, "Vec Ed", 0);
    }
    // The rows of the previous showing are freed before the dialog takes ownership of the new
    // ones.
    annot_open_dialog_rows_free(od->rows);
    od->rows = made;
    AnnotLayerRow **rows = od->rows;
    vdialog *dialog = od->dialog;
    if (vlistview *list = od->list) {
        // Zero rows empties the list left from an earlier showing before it is filled again.
        vlistviewSetDimensions(list, 0, 3);
        vlistviewSetSelectMode(list, vlistviewSELECT_SINGLE);
        int n = 0;
        for (AnnotLayerRow **p = rows; *p; p++, n++) {
            vlistviewInsertRow(list, n);
            vlistviewSetCellText(list, n, 0, (*p)->number);
            vlistviewSetCellText(list, n, 1, (*p)->kind);
            vlistviewSetCellText(list, n, 2, (*p)->file);
        }
        g_resize_listview(list);
        if (n > 0)
            vlistviewSelectRow(list, 0, 1);
        vdialogItemSetNotify(list, &list_notify);
    }
    // OK and New read the algorithm back from here.
    vobjectSetData(dialog, a);
    g_show_raised(dialog);
    // 0x6033 is 0x4000 + 0x2000 + 0x20 + 0x10 + 0x2 + 0x1, the same flags
    // annot_open_dialog_listener tests; keep the two in step.
    notify_register(0x6033, &annot_open_dialog_listener);
}

void annot_open_dialog_ok(DestStruct *window) {
    const AnnotOpenDialog *od = AnnotOpenDialog::the();
    if (!primary_window(window) || !od)
        return;
    AnnotLayerRow **rows = od->rows;
    const int row = od->list ? vlistviewGetSelectedRow(od->list) : -1;
    int count = 0;
    for (AnnotLayerRow **p = rows; p && *p; p++)
        count++;
    // A dialog without a list gives row -1 and ends here too, as does a closed chooser with no
    // rows.
    if (row < 0 || row >= count) {
        g_pop_warning(nullptr, "No layer selected for editing");
        return;
    }
    auto *a = static_cast<Algorithm *>(vobjectGetData(od->dialog));
    const int wanted = atoi(rows[row]->number);
    const std::string number = rows[row]->number;
    Stream *chosen = nullptr;
    // The layer is found again by its number, so this walk must use the same order as the listing.
    // If no layer has that number, nothing changes and the chooser stays open.
    walk_layers(a, [&](Stream *l, int n) {
        if (n == wanted)
            chosen = l;
        return n == wanted;
    });
    if (!chosen)
        return;
    a->current_layer = chosen;
    annot_status(("Opening annotation on layer " + number).c_str());
    close_dialog();
    // Turned on before annot_open_on_layer, whose editable() test refuses a turned-off layer and
    // would look for another one.
    chosen->TurnedOff = 0;
    annot_open_on_layer(window);
    // Listening is off before 0x2000 is announced, as that flag would make the listener refresh
    // the chooser.
    stop_listening();
    notify_change(0x2000, nullptr);
}

void annot_open_dialog_refresh(DestStruct *window) {
    vdialog *dialog = AnnotOpenDialog::the_dialog();
    if (!dialog || !vwindowIsOpen(dialog))
        return;
    if (primary_window(window) && window->algorithm) {
        // Showing again rebuilds the rows from the window's algorithm and selects the first one,
        // so an earlier selection is not kept.
        annot_open_dialog_show(window);
    } else {
        close_dialog();
    }
}

void annot_open_dialog_listener(int flag, void *) {
    // One matching flag is enough: 0x2040 refreshes because of 0x2000, while 0x40 alone is
    // ignored.
    if (flag & (0x1 | 0x2 | 0x10 | 0x20 | 0x2000 | 0x4000))
        annot_open_dialog_refresh(app_current_window());
}
