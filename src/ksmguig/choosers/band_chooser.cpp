// The band chooser (see ksmguig/choosers.h): one dialog per process, kept after use and refilled
// for each call.
#include "choosers_internal.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/choosers.h"
#include "ksmguig/icons.h"
#include "ksmguig/resources.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Shows a raster's bands in a list and reports the chosen ones as text such as "1-3,5". Both entry
// points store their callback in one shared state and call open, which creates the dialog if none
// is left and refills it. OK and, without a parent, cancel reach the caller through answer, and a
// non-zero result from the callback after OK destroys the dialog. As there is one state per
// process, a new call replaces the callback and data of the one before.
struct BandChooser {
    vdialog *dialog = nullptr;
    vwindow *parent = nullptr;
    void *data = nullptr;
    std::string name;
    bool cont = false;
    g_band_done done = nullptr;
    g_band_cont_done cont_done = nullptr;
    int pairing = 0;
    vlistview *list = nullptr;
    vdialogItem *label = nullptr;
    // Owned here and freed at the next OK or cancel, so a callback that needs the text for longer
    // must copy it.
    char *result = nullptr; // the last OK's band list
};

// Allocated once and never destroyed, so no destructor runs for it at program exit.
BandChooser &B() {
    static auto *b = new BandChooser;
    return *b;
}

void free_result() {
    safe_free(B().result);
    B().result = nullptr;
}

// Destroyed once the current event is done, and forgotten.
void drop_dialog() {
    BandChooser &b = B();
    if (b.dialog)
        vinstanceDestroyLater(b.dialog);
    // The destruction is deferred, but the pointers are cleared at once, so the next open builds a
    // new dialog and does not reuse the dying one.
    b.dialog = nullptr;
    b.list = nullptr;
    b.label = nullptr;
}

// Passes the band text, or null for no choice, to the callback of whichever entry point was used.
// A non-zero result means the dialog may go; a missing callback counts as 1.
int answer(const char *bands) {
    BandChooser &b = B();
    if (b.cont)
        return b.cont_done ? b.cont_done(b.data, b.name.c_str(), bands) : 1;
    return b.done ? b.done(b.dialog, bands) : 1;
}

void ok() {
    BandChooser &b = B();
    free_result();
    std::vector<int> chosen;
    // List rows count from 0 and bands from 1, so rows 0 and 2 become bands 1 and 3.
    for (int r = 0; b.list && r < vlistviewGetRowCount(b.list); ++r)
        if (vlistviewIsRowSelected(b.list, r))
            chosen.push_back(r + 1);
    // With nothing selected the result stays null, which the callback receives just as it would
    // for a cancel.
    if (!chosen.empty())
        b.result = strsave(ksmguig::band_list_text(chosen).c_str());
    if (answer(b.result))
        drop_dialog();
}

// With a parent window the dialog is dropped and the callback is not called; without one the
// callback gets null.
void cancel() {
    BandChooser &b = B();
    free_result();
    if (b.parent)
        drop_dialog();
    else
        answer(nullptr);
}

vbool close_hook(vwindow *) {
    if (!B().parent)
        answer(nullptr);
    drop_dialog();
    return 0;
}

// A chosen row brings its partner of the pair.
void pairing_rule(vdialogItem *item, vevent *, int code) {
    BandChooser &b = B();
    if (code != vnotifySELECT || !b.pairing || item != b.list)
        return;
    const int rows = vlistviewGetRowCount(b.list);
    std::vector<int> selected;
    for (int r = 0; r < rows; ++r)
        if (vlistviewIsRowSelected(b.list, r))
            selected.push_back(r);
    for (int r : selected) {
        // Rows pair up as 0 and 1, 2 and 3, and so on: row 4 brings 5, and row 5 brings 4. With an
        // odd number of rows the last has no partner, which the bounds test catches.
        int partner = r % 2 == 0 ? r + 1 : r - 1;
        if (partner < rows && !vlistviewIsRowSelected(b.list, partner))
            vlistviewSelectRow(b.list, partner, 1);
    }
}

int command_handler(vcommand *command, vobject *) {
    // Once the dialog has been dropped, a late command is counted as handled but does nothing.
    if (!B().dialog)
        return 1;
    switch (vcommandGetSelector(command)) {
    case 0:
        ok();
        return 1;
    case 1:
        cancel();
        return 1;
    default:
        return 0;
    }
}

const g_command_entry *command_table() {
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_band_ok], 0, vkeyStroke('o', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_band_cancel], 1, vkeyStroke('c', vkeyCOMMAND)},
        {nullptr, 0, 0},
    };
    return table;
}

void open(vwindow *parent, const DatasetHeader *header, const char *title, int single,
          int pairing) {
    BandChooser &b = B();
    b.pairing = pairing;
    b.parent = parent;
    // The parent is blocked only while the dialog is prepared, so each way out of this function
    // must unblock it again.
    if (parent)
        vwindowBlock(parent);
    if (!b.dialog) {
        g_ksmguig_init();
        b.dialog = g_dialog_plus(g_resource_names[KN_band_chooser_dialog], __FILE__, __LINE__);
        if (!b.dialog) {
            if (parent)
                vwindowUnblock(parent);
            return;
        }
        if (parent)
            vwindowSetLeader(b.dialog, parent);
        g_create_dialog_command_space(b.dialog, command_table(), &command_handler);
        vwindowSetCloseHook(b.dialog, &close_hook);
        b.list = dynamic_cast<vlistview *>(
            g_item_recurse_plus(b.dialog, g_resource_names[KN_band_list], __FILE__, __LINE__));
        b.label =
            g_item_recurse_plus(b.dialog, g_resource_names[KN_band_label], __FILE__, __LINE__);
    }
    // From here on, everything is set on each call, because a dialog left from an earlier call
    // still has that call's title, rows and selection mode.
    vwindowSetTitle(b.dialog, title ? title : "");
    // A null header or a negative band count gives an empty list, so the loop below reads the
    // header only when there is one.
    const int bands = header ? std::max(header->rasterinfo.NrOfBands, 0) : 0;
    if (b.list) {
        vlistviewSetDimensions(b.list, bands, 1);
        vlistviewClearSelection(b.list);
        for (int n = 1; n <= bands; ++n) {
            const BandId *id =
                header->rasterinfo.bandids ? &header->rasterinfo.bandids[n - 1] : nullptr;
            // A band without an identifier shows its number alone, as "3: ".
            std::string row = kestrum::text::format_text("%d: ", n);
            if (id && id->Value)
                row += id->Value;
            vlistviewSetCellText(b.list, n - 1, 0, row.c_str());
        }
        vlistviewSetSelectMode(b.list, single ? vlistviewSELECT_SINGLE : vlistviewSELECT_EXTENDED);
        // Single selection removes the handler, since a pair could not be selected there.
        vdialogItemSetNotify(b.list, single ? nullptr : &pairing_rule);
    }
    if (b.label)
        vdialogItemSetTitle(b.label, single ? "LMB to select."
                                            : "LMB to drag select. Ctrl + LMB to toggle select.");
    vwindowPlace(b.dialog, parent ? parent : vwindowGetRoot(), vrectPLACE_CENTER,
                 vrectPLACE_CENTER);
    vwindowRaise(b.dialog);
    if (vwindowIsIconified(b.dialog))
        vwindowUniconify(b.dialog);
    vdialogOpen(b.dialog);
    g_set_title_icon(b.dialog);
    vwindowRaise(b.dialog);
    if (parent)
        vwindowUnblock(parent);
}

} // namespace

// Sorts its own copy and joins each run of consecutive bands: 5, 1, 2, 3 becomes "1-3,5", and 1, 2
// becomes "1-2". An empty list gives an empty string, and a repeated band is written twice.
std::string ksmguig::band_list_text(std::vector<int> bands) {
    std::sort(bands.begin(), bands.end());
    std::string s;
    std::size_t k = 0;
    while (k < bands.size()) {
        std::size_t end = k;
        while (end + 1 < bands.size() && bands[end + 1] == bands[end] + 1)
            ++end;
        s += kestrum::text::format_text(s.empty() ? "%d" : ",%d", bands[k]);
        if (end > k)
            s += kestrum::text::format_text("-%d", bands[end]);
        // Continues after the run just written, so each band is used once.
        k = end + 1;
    }
    return s;
}

vdialog *ksmguig::band_chooser_dialog() {
    return B().dialog;
}

void g_select_band(vwindow *parent, DatasetHeader *header, const char *title, int single,
                   int pairing, g_band_done done) {
    BandChooser &b = B();
    // The fields of the other entry point are reset, so nothing from an earlier g_select_band_cont
    // call remains.
    b.cont = false;
    b.data = nullptr;
    b.name.clear();
    b.done = done;
    b.cont_done = nullptr;
    open(parent, header, title, single, pairing);
}

void g_select_band_cont(vwindow *parent, void *data, DatasetHeader *header, const char *title,
                        int single, int pairing, const char *name, g_band_cont_done done) {
    BandChooser &b = B();
    b.cont = true;
    b.data = data;
    // The name is copied, so the caller's string need not outlive this call; `data` is kept as a
    // bare pointer and must stay valid until the callback has run.
    b.name = name ? name : "";
    b.done = nullptr;
    b.cont_done = done;
    open(parent, header, title, single, pairing);
}
