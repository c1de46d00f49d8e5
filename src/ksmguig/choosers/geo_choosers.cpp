// The datum, projection and combined projection-and-datum choosers (see ksmguig/choosers.h):
// one dialog each per process, loaded on first use, closed but never destroyed.
#include "choosers_internal.h"
#include "kestrum/geo/name_lists.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/choosers.h"
#include "ksmguig/icons.h"
#include "ksmguig/resources.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The values index G() and also the dialogs and titles tables in load(), so the order of all of
// them must agree.
enum Which : int { kDatum = 0, kProj = 1, kProjDatum = 2 };
using AnyFn = void (*)();

// The state of one chooser: the widgets survive from one opening to the next, while parent, data,
// names, cont and done belong to the latest call and are replaced by keep_call().
struct GeoChooser {
    vdialog *dialog = nullptr;
    vwindow *parent = nullptr;
    void *data = nullptr;
    std::string names[2];
    // Tells which of the chooser's two function types done really has: true for the forms that
    // take data and names, false for those that take the dialog. A wrong value would make cancel()
    // and choose() call through the wrong type.
    bool cont = false;
    AnyFn done = nullptr; // the completion function of the call's form
    vlistview *datums = nullptr, *types = nullptr, *projections = nullptr;
};

// The array is allocated on first use and never freed, so no destructor runs at process exit. The
// index is not checked here.
GeoChooser &G(int which) {
    static auto *g = new GeoChooser[3];
    return g[which];
}

// Runs of equal type in the projection list: the first entry of each run, then the entry count.
const std::vector<int> &type_runs() {
    // Built once and kept. Types A, A, B give {0, 2, 3}: run k covers entries runs[k] up to but
    // not including runs[k + 1], and there are size() - 1 runs. An empty or null list gives {0},
    // so no runs. Only neighbours are compared, so a type that comes back later in the list starts
    // a second run.
    static auto *runs = [] {
        auto *r = new std::vector<int>;
        KssNameEntry **list = get_projection_list();
        int n = 0;
        for (; list && list[n] && list[n]->first; ++n)
            if (n == 0 || std::strcmp(list[n]->first, list[n - 1]->first) != 0)
                r->push_back(n);
        // The closing count lets the last run be measured like the others, and keeps the vector
        // from ever being empty.
        r->push_back(n);
        return r;
    }();
    return *runs;
}

void fill_datum_rows(vlistview *l) {
    KssNameEntry **list = get_datum_list();
    int n = 0;
    while (list && list[n] && list[n]->first)
        ++n;
    // One row more than the list has entries, because row 0 is the fixed "RAW"; entry k therefore
    // stands in row k + 1.
    vlistviewSetDimensions(l, n + 1, 2);
    vlistviewSetColumnWidth(l, 0, 100);
    vlistviewSetColumnWidth(l, 1, 500);
    vlistviewSetCellText(l, 0, 0, "RAW");
    vlistviewSetCellText(l, 0, 1, "No Datum defined");
    for (int k = 0; k < n; ++k) {
        vlistviewSetCellText(l, k + 1, 0, list[k]->first);
        vlistviewSetCellText(l, k + 1, 1, list[k]->second ? list[k]->second : "");
    }
    vlistviewSetSelectMode(l, vlistviewSELECT_SINGLE);
}

// The chosen datum as a new string: null without a selection, "RAW" for row 0.
char *chosen_datum(vlistview *l) {
    // A missing list widget counts as no selection.
    int r = l ? vlistviewGetSelectedRow(l) : -1;
    if (r < 0)
        return nullptr;
    if (r == 0)
        return strsave("RAW");
    KssNameEntry **list = get_datum_list();
    // Undoes the shift made by fill_datum_rows(): row 3 is entry 2.
    return strsave(list[r - 1]->first);
}

void fill_type_rows(vlistview *l) {
    const std::vector<int> &runs = type_runs();
    KssNameEntry **list = get_projection_list();
    // The last element of runs is the end mark and not a run.
    const int count = int(runs.size()) - 1;
    // Two fixed rows come before the database's types, so run k stands in row k + 2. fill_names()
    // and locate() rely on the same offset.
    vlistviewSetDimensions(l, count + 2, 1);
    vlistviewSetCellText(l, 0, 0, "RAW");
    vlistviewSetCellText(l, 1, 0, "GEODETIC");
    for (int k = 0; k < count; ++k)
        vlistviewSetCellText(l, k + 2, 0, list[runs[k]]->first);
    vlistviewSetSelectMode(l, vlistviewSELECT_SINGLE);
}

// The names of a type row.
void fill_names(vlistview *names, int type_row) {
    // The old selection goes first, so that a row chosen among the previous type's names does not
    // carry over to the new ones.
    vlistviewClearSelection(names);
    // The two fixed types have a single name equal to the type itself, so choosing one of them
    // still yields a projection text.
    if (type_row == 0 || type_row == 1) {
        vlistviewSetDimensions(names, 1, 1);
        vlistviewSetCellText(names, 0, 0, type_row == 0 ? "RAW" : "GEODETIC");
        return;
    }
    const std::vector<int> &runs = type_runs();
    const int run = type_row - 2;
    // Any row without a run behind it, such as a negative one, leaves the list empty.
    if (run < 0 || run + 1 >= int(runs.size())) {
        vlistviewSetDimensions(names, 0, 1);
        return;
    }
    KssNameEntry **list = get_projection_list();
    // With runs {0, 2, 3}, type row 2 is run 0 and shows entries 0 and 1 in rows 0 and 1; type row
    // 3 is run 1 and shows entry 2 in row 0.
    vlistviewSetDimensions(names, runs[run + 1] - runs[run], 1);
    for (int k = runs[run]; k < runs[run + 1]; ++k)
        vlistviewSetCellText(names, k - runs[run], 0, list[k]->second);
    vlistviewSetSelectMode(names, vlistviewSELECT_SINGLE);
}

void close_chooser(GeoChooser &g) {
    if (g.dialog)
        vdialogClose(g.dialog);
}

// Cancel: the function hears of it only when there is no parent window.
void cancel(int which) {
    GeoChooser &g = G(which);
    // With a parent window the dialog just closes and the caller is told nothing. The result of
    // the function is ignored here, so a cancelled chooser closes whatever it answers.
    if (!g.parent && g.done) {
        switch (which) {
        case kDatum:
            if (g.cont)
                reinterpret_cast<g_datum_cont_done>(g.done)(g.data, g.names[0].c_str(), nullptr);
            else
                reinterpret_cast<g_datum_done>(g.done)(g.dialog, nullptr);
            break;
        case kProj:
            if (g.cont)
                reinterpret_cast<g_proj_cont_done>(g.done)(g.data, g.names[0].c_str(), nullptr);
            else
                reinterpret_cast<g_proj_done>(g.done)(g.dialog, nullptr);
            break;
        default:
            if (g.cont)
                reinterpret_cast<g_proj_dat_cont_done>(g.done)(
                    g.data, g.names[0].c_str(), g.names[1].c_str(), nullptr, nullptr);
            else
                reinterpret_cast<g_proj_dat_done>(g.done)(g.dialog, nullptr, nullptr);
        }
    }
    close_chooser(g);
}

// Hands the selection to the caller's function, casting done back to the type it was given with,
// and closes only on a non-zero answer.
void choose(int which) {
    GeoChooser &g = G(which);
    int result = 1;
    if (which == kDatum) {
        // Passed on even when it is null for want of a selection; it is not freed here, as the
        // function takes it over.
        char *datum = chosen_datum(g.datums); // the caller's
        if (g.cont)
            result = reinterpret_cast<g_datum_cont_done>(g.done)(g.data, g.names[0].c_str(), datum);
        else
            result = reinterpret_cast<g_datum_done>(g.done)(g.dialog, datum);
    } else {
        int r = g.projections ? vlistviewGetSelectedRow(g.projections) : -1;
        // Unlike the datum chooser, OK without a chosen projection is treated as Cancel, so a
        // caller with a parent window hears nothing.
        if (r < 0) {
            cancel(which);
            return;
        }
        const char *projection = vlistviewGetCellText(g.projections, r, 0);
        if (which == kProj) {
            if (g.cont)
                result = reinterpret_cast<g_proj_cont_done>(g.done)(g.data, g.names[0].c_str(),
                                                                    projection);
            else
                result = reinterpret_cast<g_proj_done>(g.done)(g.dialog, projection);
        } else {
            char *datum = chosen_datum(g.datums);
            if (g.cont)
                result = reinterpret_cast<g_proj_dat_cont_done>(g.done)(
                    g.data, g.names[0].c_str(), g.names[1].c_str(), projection, datum);
            else
                result = reinterpret_cast<g_proj_dat_done>(g.done)(g.dialog, projection, datum);
            // Here the datum is only lent for the length of the call, so the function must copy it
            // to keep it.
            safe_free(datum);
        }
    }
    if (result)
        close_chooser(g);
}

int which_of(vdialogItem *item) {
    vdialog *d = vdialogItemGetDialog(item);
    // An unloaded chooser has a null dialog; the extra test keeps it from matching an item that
    // has no dialog.
    for (int k = 0; k < 3; ++k)
        if (G(k).dialog && G(k).dialog == d)
            return k;
    return -1;
}

void list_notify(vdialogItem *item, vevent *, int code) {
    const int which = which_of(item);
    if (which < 0 || !G(which).done)
        return;
    GeoChooser &g = G(which);
    // A new type refills the names and chooses the first one, so OK has a projection to hand over
    // at once.
    if (item == g.types && code == vnotifySELECT) {
        int r = vlistviewGetSelectedRow(g.types);
        if (r >= 0) {
            fill_names(g.projections, r);
            if (vlistviewGetRowCount(g.projections) > 0)
                vlistviewSelectRow(g.projections, 0, 1);
        }
    } else if (code == vnotifyDOUBLE_CLICK && (item == g.projections || item == g.datums)) {
        choose(which);
    }
}

template <int Which> int command_handler(vcommand *command, vobject *) {
    if (!G(Which).dialog)
        return 1;
    switch (vcommandGetSelector(command)) {
    case 0:
        choose(Which);
        return 1;
    case 1:
        cancel(Which);
        return 1;
    default:
        return 0;
    }
}

// Closing from the window manager takes the same path as the Cancel button, so a caller without a
// parent is told then too.
template <int Which> vbool close_hook(vwindow *) {
    cancel(Which);
    return 0;
}

// The selectors 0 and 1 are the ones command_handler() switches on; the null entry ends the table.
const g_command_entry *command_table() {
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_ok], 0, vkeyStroke('o', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_cancel], 1, vkeyStroke('c', vkeyCOMMAND)},
        {nullptr, 0, 0},
    };
    return table;
}

vlistview *list_item(vdialog *d, g_resource_name_index name) {
    // The cast gives null when the item is missing or is not a list view, which is why the users
    // of these pointers test them.
    auto *l = dynamic_cast<vlistview *>(
        g_item_recurse_plus(d, g_resource_names[name], __FILE__, __LINE__));
    if (l)
        vdialogItemSetNotify(l, &list_notify);
    return l;
}

template <int Which> bool load(vwindow *parent) {
    static const g_resource_name_index dialogs[] = {KN_datum_dialog, KN_proj_dialog,
                                                    KN_proj_datum_dialog};
    static const char *const titles[] = {"Datum Chooser", "Projection Chooser",
                                         "Projection and Datum Chooser"};
    GeoChooser &g = G(Which);
    // The widgets are built once. Later calls return here, so the datum and projection choosers
    // reopen with the rows and selection they were left with.
    if (g.dialog)
        return true;
    g_ksmguig_init();
    g.dialog = g_dialog_plus(g_resource_names[dialogs[Which]], __FILE__, __LINE__);
    if (!g.dialog)
        return false;
    if (parent)
        vwindowSetLeader(g.dialog, parent);
    g_create_dialog_command_space(g.dialog, command_table(), &command_handler<Which>);
    vwindowSetCloseHook(g.dialog, &close_hook<Which>);
    vwindowSetTitle(g.dialog, titles[Which]);
    if (Which != kProj) {
        g.datums = list_item(g.dialog, KN_datum_list);
        // Only the datum chooser is filled here; for the combined one locate() fills the datums at
        // every opening.
        if (g.datums && Which == kDatum)
            fill_datum_rows(g.datums);
    }
    if (Which != kDatum) {
        g.types = list_item(g.dialog, KN_type_list);
        g.projections = list_item(g.dialog, KN_name_list);
        if (g.types)
            fill_type_rows(g.types);
        // The projection chooser starts on "RAW" in both lists. The combined one gets its
        // selection from locate().
        if (Which == kProj && g.types && g.projections) {
            fill_names(g.projections, 0);
            vlistviewSelectRow(g.types, 0, 1);
            vlistviewSelectRow(g.projections, 0, 1);
        }
    }
    return true;
}

// Runs before load() and show(), so the handlers find the new call's function. The names are
// copied, with null stored as an empty string, while data is kept as a bare pointer.
void keep_call(int which, vwindow *parent, void *data, const char *name1, const char *name2,
               bool cont, AnyFn done) {
    GeoChooser &g = G(which);
    g.parent = parent;
    g.data = data;
    g.names[0] = name1 ? name1 : "";
    g.names[1] = name2 ? name2 : "";
    g.cont = cont;
    g.done = done;
}

void show(GeoChooser &g) {
    if (g.parent)
        vwindowBlock(g.parent);
    vwindowRaise(g.dialog);
    // Brings the selected rows into view, since a selection far down a long list would otherwise
    // be out of sight.
    for (vlistview *l : {g.types, g.projections, g.datums}) {
        int r = l ? vlistviewGetSelectedRow(l) : -1;
        if (r >= 0)
            vlistviewScrollToRow(l, r);
    }
    vdialogOpen(g.dialog);
    g_set_title_icon(g.dialog);
    if (g.parent)
        vwindowUnblock(g.parent);
}

// The combined chooser opened on a projection and a datum.
void locate(GeoChooser &g, const char *projection, const char *datum) {
    if (!g.types || !g.projections)
        return;
    int type_row = 0, name_row = 0;
    KssNameEntry **list = get_projection_list();
    const std::vector<int> &runs = type_runs();
    const int runs_count = int(runs.size()) - 1;
    if (!projection || std::strcmp(projection, "RAW") == 0) {
        // A null projection opens on "RAW", like the word itself.
        type_row = 0;
    } else if (std::strcmp(projection, "GEODETIC") == 0 || runs_count == 0) {
        // With no runs, the two fixed rows are all there is, so any other name falls back to
        // "GEODETIC".
        type_row = 1;
    } else {
        type_row = runs_count + 1; // not found: the last run, nothing chosen
        name_row = -1;
        for (int run = 0; run < runs_count; ++run)
            for (int k = runs[run]; k < runs[run + 1]; ++k)
                if (std::strcmp(list[k]->second, projection) == 0) {
                    // With runs {0, 2, 3}, a name found at entry 2 gives run 1, type row 3 and
                    // name row 0. The comparison is case-sensitive and the first match wins.
                    type_row = run + 2;
                    name_row = k - runs[run];
                    // Ends the outer loop as well, since break leaves only the inner one.
                    run = runs_count;
                    break;
                }
    }
    vlistviewClearSelection(g.types);
    vlistviewSelectRow(g.types, type_row, 1);
    fill_names(g.projections, type_row);
    // Skipped for a name that was not found: fill_names() has cleared the selection, so OK then
    // acts as Cancel until the user picks a row.
    if (name_row >= 0)
        vlistviewSelectRow(g.projections, name_row, 1);
    if (g.datums) {
        fill_datum_rows(g.datums);
        // Row 0, "RAW", stays chosen for a null or unknown datum. Case is ignored here, unlike for
        // projections.
        int row = 0;
        KssNameEntry **datums = get_datum_list();
        for (int k = 0; datum && datums && datums[k] && datums[k]->first; ++k)
            if (strcasecmp(datums[k]->first, datum) == 0) {
                row = k + 1;
                break;
            }
        vlistviewSelectRow(g.datums, row, 1);
    }
}

} // namespace

vdialog *ksmguig::geo_chooser_dialog(int which) {
    // Null until the chooser has been loaded, and for an index out of range; a chooser that was
    // closed still returns its dialog.
    return which >= 0 && which < 3 ? G(which).dialog : nullptr;
}

void g_select_datum(vwindow *parent, g_datum_done done) {
    keep_call(kDatum, parent, nullptr, nullptr, nullptr, false, reinterpret_cast<AnyFn>(done));
    if (load<kDatum>(parent))
        show(G(kDatum));
}

void g_select_datum_cont(vwindow *parent, void *data, const char *name, g_datum_cont_done done) {
    keep_call(kDatum, parent, data, name, nullptr, true, reinterpret_cast<AnyFn>(done));
    if (load<kDatum>(parent))
        show(G(kDatum));
}

void g_select_proj(vwindow *parent, g_proj_done done) {
    keep_call(kProj, parent, nullptr, nullptr, nullptr, false, reinterpret_cast<AnyFn>(done));
    if (load<kProj>(parent))
        show(G(kProj));
}

void g_select_proj_cont(vwindow *parent, void *data, const char *name, g_proj_cont_done done) {
    keep_call(kProj, parent, data, name, nullptr, true, reinterpret_cast<AnyFn>(done));
    if (load<kProj>(parent))
        show(G(kProj));
}

void g_select_proj_dat(vwindow *parent, const char *projection, const char *datum,
                       g_proj_dat_done done) {
    keep_call(kProjDatum, parent, nullptr, nullptr, nullptr, false, reinterpret_cast<AnyFn>(done));
    if (!load<kProjDatum>(parent))
        return;
    // Must come after load(), which sets the list pointers, and before show(), which scrolls to
    // the rows selected here.
    locate(G(kProjDatum), projection, datum);
    show(G(kProjDatum));
}

void g_select_proj_dat_cont(vwindow *parent, const char *projection, const char *datum, void *data,
                            const char *name1, const char *name2, g_proj_dat_cont_done done) {
    keep_call(kProjDatum, parent, data, name1, name2, true, reinterpret_cast<AnyFn>(done));
    if (!load<kProjDatum>(parent))
        return;
    locate(G(kProjDatum), projection, datum);
    show(G(kProjDatum));
}
