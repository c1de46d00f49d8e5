// The Filter dialog: building and opening it, following the current kernel position, the item
// states, its commands and text fields, the number page's grid with its cell editor, and kernel
// files and user-code libraries.
#include "filter.h"

#include "alg_window.h"
#include "kernel_edit.h"
#include "kernel_positions.h"
#include "layer_type_buttons.h"
#include "transform.h"

#include "diagram.h"
#include "notify.h"
#include "records.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/chsr.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/tooltip.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

// Runs one dialog that shows and edits the kernel at the algorithm window's current position. It
// is built on the first open and kept in fw after closing, so later opens reuse it. Commands, text
// entries and cell edits get their kernel from flt_current_kernel, which may make one at an empty
// position and report that through created; they then change it and announce the change.
// Announcements come back through change_listener to flt_show_current, which refills the items. An
// open cell edit has to be committed before the kernel, its size or the grid changes, so most
// paths begin with flt_commit_cell.
void (*filter_ask)(vwindow *, const char *, g_answer_func, void *) = &g_getyn;

namespace {

// Registered with change_listener while the dialog is in use. Registering the same listener with 0
// instead turns the updates off when the dialog closes or enters window state 1.
constexpr int kListenFlags = CHANGE_LAYER_TYPE | CHANGE_KERNEL_SELECTED | CHANGE_KERNEL;

// Null until build has loaded the dialog. Nothing here resets it on closing, so a non-null fw does
// not mean that the dialog is on screen.
FilterWindowStruct *fw = nullptr;

// The choosers' answers.
int load_chosen(g_chsr_info *record, const char *name, void *, int) {
    return flt_load_kernel(record, name);
}
int save_chosen(g_chsr_info *record, const char *name, void *, int) {
    return flt_save_as_chosen(record, name);
}
int usercode_chosen(g_chsr_info *record, const char *name, void *, int) {
    return flt_load_usercode(record, name);
}

// Gives null before the dialog is built. Callers mostly pass the result through dynamic_cast,
// which turns both a null and an item of another class into null, so one test covers both cases.
vdialogItem *item(const char *name) {
    return fw && fw->dialog ? g_item_recurse_plus(fw->dialog, name, __FILE__, __LINE__) : nullptr;
}

Algorithm *current_algorithm() {
    return alg_window_algorithm();
}

Kernel *position_kernel() {
    Algorithm *a = current_algorithm();
    return a ? a->current_kernel : nullptr;
}

void set_text(const char *name, const char *text) {
    if (auto *t = dynamic_cast<vtextitem *>(item(name)))
        vtextitemSetText(t, text ? text : "");
}

void set_number(const char *name, double value) {
    char text[64];
    snprintf(text, sizeof text, "%g", value);
    set_text(name, text);
}

void show_page(const char *name, bool on) {
    g_item_set_shown(item(name), on);
}

// An empty string means that no path could be built. A kernel with an empty name still goes
// through the extension and directory steps, so a caller that wants to know whether the kernel is
// named has to look at Name itself, as flt_show_current does.
std::string abs_kernel_path(const Kernel *k) {
    char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
    if (!k || KSM_get_kernel_dir(dir) != 0)
        return "";
    char *with_ext = KSM_replace_ext(k->Name ? k->Name : "", ".ker");
    char *absolute = nullptr;
    std::string out;
    if (with_ext && KSM_build_abs_fspec(&absolute, dir, with_ext) == 0 && absolute)
        out = absolute;
    // Both buffers are released on every outcome of the build above; free accepts the null that a
    // failed step leaves.
    free(with_ext);
    free(absolute);
    return out;
}

// The code that flt_update_items works from: 0 without an algorithm, a layer or a raster layer,
// otherwise the kernel's Type. An empty position in a raster layer counts as 2, which keeps the
// number page and the entry fields enabled, so that an entry there can make the first kernel.
int type_code() {
    Algorithm *a = current_algorithm();
    if (!a || !a->current_layer || !is_raster_stream(a->current_layer))
        return 0;
    Kernel *k = a->current_kernel;
    return k ? k->Type : 2;
}

// Records the state twice: in the dictionary that build attaches to the command space, and on the
// item itself. Both have to agree, so change a state through here and not on the item alone. It
// uses fw unchecked; flt_show_current tests it before the states are updated.
void set_state(const char *name, bool on) {
    vdictStore(fw->states, vnameInternGlobal(name),
               const_cast<char *>(on ? vname_Enabled : vname_Disabled));
    if (vdialogItem *i = item(name)) {
        if (on)
            vdialogItemEnable(i);
        else
            vdialogItemDisable(i);
    }
}

void flt_update_items(int c) {
    const bool some = c == 2 || c == 3 || c == 4;
    Algorithm *a = current_algorithm();
    Kernel *k = a ? a->current_kernel : nullptr;
    for (const char *n : {"res_checkbox", "filter_filename_text", "filter_filename_button",
                          "rows_text", "columns_text", "desc_text", "type_opmenu", "load_button"})
        set_state(n, some);
    set_state("number_container", c == 2 || c == 3);
    set_state("threshold_text", c != 2);
    set_state("source_container", c == 4);
    // Saving writes to the kernel's own name, so it needs a name that is not empty. Save as and
    // the structural commands need only a kernel.
    set_state("save_button", some && k && k->Name && *k->Name);
    for (const char *n : {"save_as_button", "append_button", "insert_button", "delete_button"})
        set_state(n, some && k);
    Stream *layer = a ? a->current_layer : nullptr;
    StreamInput *in = a ? a->current_kernel_input : nullptr;
    // With null outputs, kernel_prev and kernel_next serve as a test for a neighbour; walk calls
    // the same functions with outputs to move there.
    set_state("prev_button", some && kernel_prev(layer, in, k, nullptr, nullptr));
    set_state("next_button", some && kernel_next(layer, in, k, nullptr, nullptr));
}

// alg_change_guard is raised just for the duration of the announcement. The diagram is rebuilt
// after it has dropped again, once the listeners have run.
void announce_guarded(int flag) {
    alg_change_guard = 1;
    notify_change(flag, nullptr);
    alg_change_guard = 0;
    diagram_rebuild(1, 0);
}

// After a kernel was made at an empty position.
void creation_step(Kernel *k) {
    flt_invalidate_histograms(k);
    announce_guarded(CHANGE_LAYER_TYPE);
}

// Returns 0 and leaves value alone when the sender is not a toggle. flt_command tests this before
// it takes the kernel, so an unsuitable sender cannot cause a kernel to be made.
int toggle_value(vobject *sender, bool *value) {
    if (auto *t = dynamic_cast<vtoggle *>(sender)) {
        *value = vtoggleGetValue(t) != 0;
        return 1;
    }
    return 0;
}

int option_value(vobject *sender, int *value) {
    if (auto *o = dynamic_cast<voptionmenu *>(sender)) {
        *value = voptionmenuGetSelection(o);
        return 1;
    }
    return 0;
}

void open_chooser(g_chsr_info *record) {
    if (record)
        g_chsr_open(record);
}

// At an empty position the command ends once the new kernel has been announced, and no file is
// written. Otherwise save as opens the chooser, and plain save goes to the kernel's own path,
// asking first if a file is there.
void save_command(bool save_as) {
    int created = 0;
    Kernel *k = flt_current_kernel(&created);
    if (!k)
        return;
    if (created) {
        creation_step(k);
        return;
    }
    const std::string path = abs_kernel_path(k);
    if (save_as) {
        // The chooser is made on the first save as and kept. Later uses just point it at the
        // current kernel's path, which may have changed since.
        if (!fw->save_chooser) {
            fw->save_chooser = g_chsr_create_info(
                7, "Save filter", path.empty() ? nullptr : path.c_str(), &save_chosen, nullptr);
            if (fw->save_chooser)
                g_chsr_set_parent(fw->save_chooser, fw->dialog);
        } else {
            g_chsr_set_fn(fw->save_chooser, path.empty() ? nullptr : path.c_str());
        }
        open_chooser(fw->save_chooser);
        return;
    }
    if (path.empty())
        return;
    // The string is allocated because the answer may arrive after this function has returned.
    // flt_save_answer owns it from here and deletes it on each of its exits, a refusal included.
    if (fileexists(path.c_str()))
        filter_ask(fw->dialog, "Filter exists. Overwrite?", &flt_save_answer,
                   new std::string(path));
    else
        flt_save_answer(1, new std::string(path));
}

void walk(bool next) {
    Algorithm *a = current_algorithm();
    if (!a)
        return;
    Kernel *found = nullptr;
    StreamInput *found_input = nullptr;
    const int ok = next ? kernel_next(a->current_layer, a->current_kernel_input, a->current_kernel,
                                      &found, &found_input)
                        : kernel_prev(a->current_layer, a->current_kernel_input, a->current_kernel,
                                      &found, &found_input);
    if (!ok)
        return;
    // The kernel and its input describe one position and have to change together, before the
    // announcement, since listeners read both from the algorithm.
    a->current_kernel = found;
    a->current_kernel_input = found_input;
    notify_change(CHANGE_KERNEL_SELECTED, nullptr);
}

// The selector is the item's index in the names of command_table. Cases that break still need the
// creation step at the end when take made the kernel; cases that return have dealt with it or do
// not need it. The result is 0 only without a dialog or for an unknown selector.
int flt_command(vcommand *cmd, vobject *sender) {
    if (!fw)
        return 0;
    const int selector = vcommandGetSelector(cmd);
    // Whatever changes the current kernel or its size comes after the open edit is in.
    flt_commit_cell();
    bool on = false;
    int value = 0;
    int created = 0;
    Kernel *k = nullptr;
    // Called only after the sender's value has been read. It may make a kernel, in which case
    // created tells the code after the switch to announce it.
    auto take = [&]() {
        k = flt_current_kernel(&created);
        return k != nullptr;
    };
    switch (selector) {
    case 0:
        if (!toggle_value(sender, &on) || !take())
            return 1;
        // The toggle has the opposite sense to the field: switched on, it stores false.
        // flt_show_current inverts it again for display.
        k->OKOnSubsampledData = !on;
        notify_change(CHANGE_KERNEL, nullptr);
        break;
    case 1:
        if (!option_value(sender, &value) || !take())
            return 1;
        if (value == 0) {
            // The pages are switched here as well as in flt_show_current, and the new page is
            // filled at once from the changed kernel.
            k->Type = Kernel_Convolution;
            show_page("source_container", false);
            show_page("number_container", true);
            flt_show_numbers(k);
        } else {
            k->Type = Kernel_User;
            show_page("number_container", false);
            show_page("source_container", true);
            flt_show_usercode(k);
        }
        notify_change(CHANGE_KERNEL, nullptr);
        break;
    case 2:
        if (!toggle_value(sender, &on) || !take())
            return 1;
        k->Type = on ? Kernel_Threshold : Kernel_Convolution;
        // A kernel made just now is left out here because creation_step announces it after the
        // switch.
        if (!created)
            flt_show_current();
        notify_change(CHANGE_KERNEL, nullptr);
        break;
    case 3:
        if (!option_value(sender, &value) || !take())
            return 1;
        k->InterfaceType = KernelInterface_C;
        notify_change(CHANGE_KERNEL, nullptr);
        break;
    case 4:
        // The open cell was committed before the switch, so cancelling closes the dialog but keeps
        // a value still being typed.
        flt_close();
        return 1;
    case 5:
        open_chooser(fw->load_chooser);
        return 1;
    case 6:
    case 7:
        save_command(selector == 7);
        return 1;
    case 8:
        return 1;
    case 9:
    case 10: {
        Algorithm *a = current_algorithm();
        if (!a || !a->current_layer) {
            g_pop_warning(fw->dialog, "%s", "Unable to create new filter");
            return 1;
        }
        // These two do not go through take: at an empty position it would make a kernel of its own
        // in addition to the one asked for.
        Kernel *made = selector == 9
                           ? kernel_append_after(a->current_kernel, a->current_kernel_input,
                                                 a->current_layer, 3)
                           : kernel_insert_before(a->current_kernel, a->current_kernel_input,
                                                  a->current_layer, 3);
        if (!made)
            return 1;
        a->current_kernel = made;
        creation_step(made);
        return 1;
    }
    case 11: {
        Algorithm *a = current_algorithm();
        if (!take())
            return 1;
        // At an empty position there was nothing to delete. The kernel that take has just made
        // stays and is announced.
        if (created) {
            creation_step(k);
            return 1;
        }
        if (!a || !a->current_layer)
            return 1;
        // The successor becomes current; with none, the predecessor.
        Kernel *then = k->next ? k->next : k->prev;
        // The neighbour is picked before this call because k's links cannot be relied on
        // afterwards. In a chain A, B, C, deleting B makes C current and deleting C makes B
        // current; deleting a lone kernel leaves the position empty.
        kernel_delete(k, a->current_kernel_input, a->current_layer);
        a->current_kernel = then;
        announce_guarded(CHANGE_LAYER_TYPE);
        return 1;
    }
    case 12:
    case 13:
        walk(selector == 13);
        return 1;
    case 14:
        if (g_ksm_help(nullptr, "FILTER") != 0)
            g_pop_warning(fw->dialog, "%s", "No Help Available");
        return 1;
    default:
        return 0;
    }
    // Runs after the case has set its fields, so listeners see the new kernel with the chosen
    // values already in it.
    if (created)
        creation_step(k);
    return 1;
}

// The position of a name is the selector that flt_command switches on, so names, keys and cases
// have to be kept in the same order, and the count of 15 has to match. For example, load_button is
// at index 5, has the key l and is handled by case 5. A key of 0 means no shortcut. The table is
// static, so the entries handed out stay valid.
const g_command_entry *command_table() {
    static const char *const names[] = {
        "res_checkbox",  "type_opmenu",   "threshold_checkbox", "language_opmenu", "cancel_button",
        "load_button",   "save_button",   "save_as_button",     "edit_button",     "append_button",
        "insert_button", "delete_button", "prev_button",        "next_button",     "help_button"};
    static const char keys[] = {0, 0, 0, 0, 'c', 'l', 's', 'a', 'e', 'p', 'i', 'd', 0, 0, 'h'};
    static const g_command_table table(
        names, 15, [](int i) { return keys[i] ? vkeyStroke(keys[i], vkeyCOMMAND) : 0; });
    return table.entries();
}

int command_handler(vcommand *cmd, vobject *sender) {
    return flt_command(cmd, sender);
}

// ---- text fields ----

void after_entry(Kernel *k, int created, bool invalidate, bool refresh) {
    if (created) {
        if (invalidate)
            flt_invalidate_histograms(k);
        announce_guarded(CHANGE_KERNEL);
        return;
    }
    if (refresh)
        flt_show_current();
}

void text_entered(vdialogItem *field, vevent *, int code) {
    if (code != vnotifyCOMMIT || !fw)
        return;
    auto *t = dynamic_cast<vtextitem *>(field);
    if (!t)
        return;
    const std::string name = vobjectGetTag(field) ? vobjectGetTag(field) : "";
    // Copied before the cell is committed: a changed cell is announced, the listener refills the
    // dialog, and the field would then hold the kernel's old value in place of the typed one.
    const std::string text = vtextitemGetText(t);
    flt_commit_cell();
    int created = 0;
    Kernel *k = flt_current_kernel(&created);
    if (!k)
        return;
    if (name == "rows_text" || name == "columns_text") {
        const bool rows = name == "rows_text";
        int32_t count = 0;
        // An entry that is not a usable count leaves the size alone and puts the kernel's present
        // count back in the field.
        if (!kernel_count_entry(text.c_str(), &count)) {
            set_number(name.c_str(), rows ? k->Rows : k->Columns);
            after_entry(k, created, true, false);
            return;
        }
        if (rows)
            kernel_set_rows(k, count);
        else
            kernel_set_columns(k, count);
        // Writes the parsed count back, so the field shows the number in its standard form
        // whatever way it was typed.
        set_number(name.c_str(), count);
        after_entry(k, created, true, true);
    } else if (name == "desc_text") {
        // The kernel owns its strings as malloc memory, so the old one is freed and the new one is
        // made with strdup. The function name and the parameters follow the same rule.
        free(k->Description);
        k->Description = strdup(text.c_str());
        after_entry(k, created, false, false);
    } else if (name == "threshold_text" || name == "scale_text") {
        const double v = g_get_as_float(t, 0);
        (name == "threshold_text" ? k->Threshold : k->ScaleFactor) = v;
        after_entry(k, created, true, true);
    } else if (name == "function_text") {
        free(k->UserFunctionName);
        k->UserFunctionName = strdup(text.c_str());
        after_entry(k, created, true, false);
    } else if (name == "params_text") {
        free(k->UserCodeParameters);
        k->UserCodeParameters = strdup(text.c_str());
        after_entry(k, created, true, false);
    }
}

void change_listener(int flag, void *) {
    switch (flag) {
    case CHANGE_WINDOW:
    case CHANGE_ALGORITHM:
    case CHANGE_LAYERS:
    case CHANGE_LAYER:
    case CHANGE_LAYER_TYPE:
    case CHANGE_KERNEL_SELECTED:
    case CHANGE_KERNEL:
        flt_show_current();
        break;
    default:
        break;
    }
}

// A resize moves the cells under the editor, so the edit is committed before scrolling. In window
// state 1 the dialog stops listening; on any other state of an open window it first catches up
// with what it missed and then listens again.
void dialog_event(vdialog *, vevent *ev) {
    if (!ev || !fw)
        return;
    if (ev->type == veventRESIZE) {
        flt_commit_cell();
        flt_scroll_to_selection();
    } else if (ev->type == veventWINDOW_STATE) {
        flt_commit_cell();
        if (ev->state == 1) {
            notify_register(0, &change_listener);
        } else if (vwindowIsOpen(fw->dialog)) {
            flt_show_current();
            notify_register(kListenFlags, &change_listener);
        }
    }
}

vbool close_hook(vwindow *) {
    if (fw) {
        // Listening stops before the commit, so that the announcement of a last cell change does
        // not refill a dialog that is closing.
        notify_register(0, &change_listener);
        flt_commit_cell();
        diagram_clear_filter_selection();
    }
    return 1;
}

// ---- the grid ----

vclass *cell_edit_class = nullptr;
// Return commits the cell and goes no further. Other keys take the text item's own handling,
// looked up through the superclass because this method has replaced it in the spawned class.
int cell_key_down(vobject *obj, vevent *ev) {
    if (ev && ev->key == vkeyRETURN) {
        flt_commit_cell();
        return 1;
    }
    auto method = vclassSuper<vobjectEventMethod>(cell_edit_class, vobjectKEY_DOWN);
    return method ? method(obj, ev) : 0;
}

// Lays the editor over the selected cell and opens an edit on it. The row, column and kernel are
// stored separately from the selection, so the commit can still find its target after the
// selection has moved.
void flt_edit_cell() {
    if (!fw || !fw->grid || !fw->cell_editor)
        return;
    const int r = fw->selected_row, c = fw->selected_column;
    const char *text = vlistviewGetCellText(fw->grid, r, c);
    vtextitemSetText(fw->cell_editor, text ? text : "");
    vrect cell{};
    vlistviewGetCellRect(fw->grid, r, c, &cell);
    const vrect *g = vdialogItemGetRect(fw->grid);
    // The cell's rectangle is relative to the grid, so the grid's origin is added, with small
    // offsets to fit the frame. With the grid at (10, 20) and a cell at (30, 40) sized 60 by 16,
    // the editor goes to (38, 61) sized 61 by 16.
    vrect place{static_cast<short>(g->x + cell.x - 2), static_cast<short>(g->y + cell.y + 1),
                static_cast<short>(cell.w + 1), cell.h};
    vdialogItemSetRect(fw->cell_editor, &place);
    const long end = static_cast<long>(strlen(vtextitemGetText(fw->cell_editor)));
    // Start and end are both the text length, which puts the caret behind the last character with
    // nothing selected.
    vtextitemSetSelection(fw->cell_editor, end, end);
    vdialogItemEnable(fw->cell_editor);
    vdialogItemShow(fw->cell_editor);
    vdialogItemSetFocus(fw->cell_editor);
    fw->edited_row = r;
    fw->edited_column = c;
    fw->edited_kernel = position_kernel();
    fw->editing = true;
}

void grid_selected(vdialogItem *, vevent *, int code) {
    if (code != vnotifySELECT || !fw || !fw->grid)
        return;
    // The previous edit goes in first, while its own row and column are still stored;
    // flt_edit_cell overwrites them for the new cell.
    flt_commit_cell();
    int r = -1, c = -1;
    vlistviewGetSelectedCell(fw->grid, &r, &c);
    if (r < 0 || c < 0)
        return;
    fw->selected_row = r;
    fw->selected_column = c;
    flt_scroll_to_selection();
    flt_edit_cell();
}

void cell_draw(vlistview *l, int row, int column, const vrect *cell) {
    const char *text = vlistviewGetCellText(l, row, column);
    if (!text || !*text)
        return;
    // Saved and restored around the drawing so that this cell's clip does not carry over to the
    // next one.
    vdrawGSave();
    vdrawRectClip(cell);
    vfont *font = vdialogItemGetFont(l);
    if (!font)
        font = vfontGetDefault();
    const long w = font ? vfontStringWidth(font, text) : 0;
    const int h = font ? vfontGetAscent(font) - vfontGetDescent(font) : 0;
    // Centres the text in the cell: text 30 wide in a cell 80 wide starts 25 from its left edge.
    // Text wider than the cell gets a negative offset and is clipped on both sides.
    vdrawMoveTo(cell->x + (cell->w - static_cast<int>(w)) / 2, cell->y + (cell->h - h) / 2);
    vdrawShow(text);
    vdrawGRestore();
}

vlistview *list_item(const char *name) {
    return dynamic_cast<vlistview *>(item(name));
}

void setup_grid() {
    fw->grid = list_item("filter_view");
    fw->row_view = list_item("row_view");
    fw->col_view = list_item("col_view");
    vfont *font = fw->grid ? vdialogItemGetFont(fw->grid) : nullptr;
    if (!font)
        font = vfontGetDefault();
    // Columns are as wide as a sample number plus 8 of margin, or 78 if there is no font. The row
    // headings get half of that, 39 in the same case.
    const int column_width = static_cast<int>(font ? vfontStringWidth(font, "9999.99999") : 70) + 8;
    if (fw->grid) {
        vdialogItemSetData(fw->grid, fw);
        vlistviewSetSelectMode(fw->grid, vlistviewSELECT_CELL);
        vlistviewSetCellDrawProc(fw->grid, &cell_draw);
        vdialogItemSetNotify(fw->grid, &grid_selected);
    }
    if (fw->col_view)
        vlistviewSetSelectMode(fw->col_view, vlistviewSELECT_NONE);
    if (fw->row_view) {
        vlistviewSetSelectMode(fw->row_view, vlistviewSELECT_NONE);
        vlistviewSetDimensions(fw->row_view, 0, 1);
        vlistviewSetColumnWidth(fw->row_view, 0, column_width / 2);
    }
    // Kept for the column widths of later grids.
    vdialogItemSetData(fw->col_view, reinterpret_cast<void *>(static_cast<intptr_t>(column_width)));
    // The class is spawned once and kept. It differs from the default text item only in its key
    // handler.
    if (!cell_edit_class) {
        cell_edit_class = vclassSpawn(vtextitemGetDefaultClass());
        vclassSet(cell_edit_class, vobjectKEY_DOWN, &cell_key_down);
        vclassSetName(cell_edit_class, "flt_cell_edit");
    }
    vcontainer *holder = fw->grid ? vdialogItemGetContainer(fw->grid) : nullptr;
    // The editor goes into the grid's own container, which is why flt_edit_cell can place it in
    // the grid's coordinates. It starts hidden and is shown by an edit.
    if (holder) {
        fw->cell_editor = static_cast<vtextitem *>(vdialogItemCreate(cell_edit_class));
        vobjectSetTag(fw->cell_editor, vnameInternGlobal("cell_editview"));
        vdialogItemHide(fw->cell_editor);
        vcontainerAppendItem(holder, fw->cell_editor);
    }
}

int column_width() {
    return fw && fw->col_view
               ? static_cast<int>(reinterpret_cast<intptr_t>(vdialogItemGetData(fw->col_view)))
               : 70;
}

// ---- building ----

bool build() {
    g_ksmguig_init();
    vdialog *d = g_dialog_plus("filter_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s", "Unable to load Filter dialog from resources.");
        return false;
    }
    // Has to be set, together with its dialog, before setup_grid and the item lookups below, since
    // item finds everything through fw.
    fw = new FilterWindowStruct;
    fw->dialog = d;
    setup_grid();
    g_set_icon(d, "Filter", 0);
    vdialogSetNotify(d, &dialog_event);
    vwindowSetCloseHook(d, &close_hook);
    g_create_dialog_command_space(d, command_table(), &command_handler);
    // The dictionary is attached to the command space made just above. set_state stores into it,
    // so it has to exist before the first flt_show_current, which filter_open_cb calls after
    // building.
    fw->states = vdictCreate();
    if (vcommandSpace *space = vwindowGetSpace(d))
        vcommandSpaceAddDict(space, vname_State, fw->states);
    fw->load_chooser = g_chsr_create_info(6, "Load filter", nullptr, &load_chosen, nullptr);
    if (fw->load_chooser) {
        g_chsr_set_gui(fw->load_chooser, dynamic_cast<vtextitem *>(item("filter_filename_text")),
                       dynamic_cast<vbutton *>(item("filter_filename_button")));
        g_chsr_set_parent(fw->load_chooser, d);
    }
    fw->usercode_chooser =
        g_chsr_create_info(36, "Load filter function", nullptr, &usercode_chosen, nullptr);
    if (fw->usercode_chooser) {
        g_chsr_add_extents(fw->usercode_chooser, ".c", "C Filter ", nullptr);
        g_chsr_set_gui(fw->usercode_chooser,
                       dynamic_cast<vtextitem *>(item("source_filename_text")),
                       dynamic_cast<vbutton *>(item("source_filename_button")));
        g_chsr_set_parent(fw->usercode_chooser, d);
    }
    // These fields share one handler, which tells them apart by their tag. A field added here
    // needs a branch in text_entered.
    for (const char *n : {"rows_text", "columns_text", "desc_text", "threshold_text", "scale_text",
                          "function_text", "params_text"})
        if (vdialogItem *i = item(n))
            vdialogItemSetNotify(i, &text_entered);
    layer_type_buttons_attach(d);
    return true;
}

} // namespace

void filter_open_cb() {
    if (!alg_window_dest())
        open_image_window(nullptr);
    if (!fw && !build())
        return;
    // Registered on each open because closing turns the listener off. The items are then filled
    // before the dialog appears, as changes made while it was closed were not followed.
    notify_register(kListenFlags, &change_listener);
    flt_show_current();
    diagram_show_filter_selection();
    init_layer_button_tips();
    if (vwindowIsIconified(fw->dialog))
        vwindowUniconify(fw->dialog);
    vdialogOpen(fw->dialog);
    g_set_title_icon(fw->dialog);
    vwindowRaise(fw->dialog);
}

void flt_close() {
    if (!fw || !fw->dialog)
        return;
    notify_register(0, &change_listener);
    diagram_clear_filter_selection();
    vdialogClose(fw->dialog);
}

// Refills the dialog from the algorithm's current position, with empty fields if there is no
// kernel or the layer is not a raster one. It can be entered again from its own commit, when a
// changed cell is announced; that ends there because flt_commit_cell clears editing first.
void flt_show_current() {
    if (!fw)
        return;
    flt_commit_cell();
    const int c = type_code();
    flt_update_items(c);
    // With code 0 a kernel that may still be current is ignored, so the fields are cleared to
    // match the disabled items.
    Kernel *k = c == 0 ? nullptr : position_kernel();
    auto *res = dynamic_cast<vtoggle *>(item("res_checkbox"));
    auto *type = dynamic_cast<voptionmenu *>(item("type_opmenu"));
    bool numbers = true;
    if (!k) {
        if (res)
            vtoggleSetValue(res, 0);
        if (fw->load_chooser)
            g_chsr_set_fn(fw->load_chooser, nullptr);
        set_text("filter_filename_text", "");
        for (const char *n : {"rows_text", "columns_text", "desc_text"})
            set_text(n, "");
        if (type)
            voptionmenuSetSelection(type, 0);
    } else {
        if (res)
            vtoggleSetValue(res, k->OKOnSubsampledData ? 0 : 1);
        if (!k->Name) {
            k->Name = strdup("");
        }
        const std::string path = abs_kernel_path(k);
        if (fw->load_chooser)
            g_chsr_set_fn(fw->load_chooser, path.empty() ? nullptr : path.c_str());
        // Tests the name as well as the path, because a path can be built even for an empty name
        // and would then show a file that the kernel does not have.
        set_text("filter_filename_text", k->Name && *k->Name ? path.c_str() : "");
        set_number("rows_text", k->Rows);
        set_number("columns_text", k->Columns);
        set_text("desc_text", k->Description ? k->Description : "");
        if (type)
            voptionmenuSetSelection(type, k->Type == Kernel_User ? 1 : 0);
        numbers = k->Type != Kernel_User;
    }
    // The pages follow the kernel's type; their enabled states stay as the item states say.
    if (vdialogItem *p = item("number_container"))
        numbers ? vdialogItemShow(p) : vdialogItemHide(p);
    if (vdialogItem *p = item("source_container"))
        numbers ? vdialogItemHide(p) : vdialogItemShow(p);
    if (numbers)
        flt_show_numbers(k);
    else
        flt_show_usercode(k);
}

void flt_show_numbers(Kernel *k) {
    if (!fw || !fw->grid)
        return;
    // Empties the grid and both headings first. Without a kernel they stay that way, and with one
    // no cell of the previous kernel is carried over.
    vlistviewSetDimensions(fw->grid, 0, 1);
    if (fw->row_view)
        vlistviewSetDimensions(fw->row_view, 0, 1);
    if (fw->col_view)
        vlistviewSetDimensions(fw->col_view, 0, 1);
    auto *threshold = dynamic_cast<vtoggle *>(item("threshold_checkbox"));
    if (!k) {
        if (threshold)
            vtoggleSetValue(threshold, 0);
        set_text("threshold_text", "");
        set_text("scale_text", "");
        return;
    }
    kernel_default_values(k);
    const int w = column_width();
    // Called after kernel_default_values, so that the size and array read here are those it
    // leaves. Values are stored row by row: in a kernel with 5 columns, row 1 and column 2 are
    // element 1 * 5 + 2 = 7.
    vlistviewSetDimensions(fw->grid, k->Rows, k->Columns);
    for (int r = 0; r < k->Rows; r++)
        for (int c = 0; c < k->Columns; c++)
            vlistviewSetCellText(
                fw->grid, r, c,
                kernel_cell_text(
                    k->Array[static_cast<size_t>(r) * k->Columns + static_cast<size_t>(c)])
                    .c_str());
    for (int c = 0; c < k->Columns; c++)
        vlistviewSetColumnWidth(fw->grid, c, w);
    if (fw->col_view) {
        vlistviewSetDimensions(fw->col_view, 1, k->Columns);
        for (int c = 0; c < k->Columns; c++) {
            // Headings count from 1 while the cells count from 0, so column 0 is labelled 1.
            vlistviewSetCellText(fw->col_view, 0, c, std::to_string(c + 1).c_str());
            vlistviewSetColumnWidth(fw->col_view, c, w);
        }
    }
    if (fw->row_view) {
        vlistviewSetDimensions(fw->row_view, k->Rows, 1);
        for (int r = 0; r < k->Rows; r++)
            vlistviewSetCellText(fw->row_view, r, 0, std::to_string(r + 1).c_str());
    }
    flt_scroll_to_selection();
    if (threshold)
        vtoggleSetValue(threshold, k->Type == Kernel_Threshold);
    // The threshold is shown only for a threshold kernel; for other types the field is blank even
    // though the kernel keeps its number.
    if (k->Type == Kernel_Threshold)
        set_number("threshold_text", k->Threshold);
    else
        set_text("threshold_text", "");
    set_number("scale_text", k->ScaleFactor);
}

void flt_show_usercode(Kernel *k) {
    auto *language = dynamic_cast<voptionmenu *>(item("language_opmenu"));
    if (language)
        voptionmenuSetSelection(language, 0);
    if (!k) {
        if (fw->usercode_chooser)
            g_chsr_set_fn(fw->usercode_chooser, nullptr);
        set_text("source_filename_text", "");
        set_text("function_text", "");
        set_text("params_text", "");
        return;
    }
    // The kernel stores the library, not the source, so the file name shown is worked out from it
    // and may be empty.
    const std::string source = kernel_usercode_source_path(k);
    if (fw->usercode_chooser)
        g_chsr_set_fn(fw->usercode_chooser, source.empty() ? nullptr : source.c_str());
    set_text("source_filename_text", source.c_str());
    set_text("function_text", k->UserFunctionName ? k->UserFunctionName : "");
    set_text("params_text", k->UserCodeParameters ? k->UserCodeParameters : "");
}

// Ends an open cell edit and stores its value, or merely hides the editor if none is open, so
// calling it at any time does no harm. Text that kernel_cell_entry turns down is dropped and the
// cell keeps its old value.
void flt_commit_cell() {
    if (!fw || !fw->cell_editor)
        return;
    if (!fw->editing) {
        vdialogItemHide(fw->cell_editor);
        vdialogItemDisable(fw->cell_editor);
        return;
    }
    // Cleared before anything else: the announcement at the end leads back here through
    // flt_show_current, and that inner call must not commit the same edit again.
    fw->editing = false;
    const int r = fw->edited_row, c = fw->edited_column;
    const char *old = fw->grid ? vlistviewGetCellText(fw->grid, r, c) : nullptr;
    // Copied, because the list's text is replaced further down.
    const std::string shown = old ? old : "";
    const std::string typed = vtextitemGetText(fw->cell_editor);
    double value = 0;
    bool changed = false;
    if (kernel_cell_entry(typed.c_str(), shown.c_str(), &value)) {
        int created = 0;
        // May make a kernel if the edit was opened at an empty position. The stored kernel is null
        // then, so created is what lets the value in.
        Kernel *k = flt_current_kernel(&created);
        // Only into the kernel and cell the edit was opened on, while that cell exists.
        if (k && (k == fw->edited_kernel || created) && r >= 0 && c >= 0 && r < k->Rows &&
            c < k->Columns && k->Array) {
            double &cell = k->Array[static_cast<size_t>(r) * k->Columns + static_cast<size_t>(c)];
            // An equal value is not announced, which spares the listeners a refresh when a cell
            // was merely visited.
            if (cell != value) {
                cell = value;
                changed = true;
            }
        }
        if (fw->grid && r >= 0 && c >= 0 && r < vlistviewGetRowCount(fw->grid) &&
            c < vlistviewGetColumnCount(fw->grid))
            vlistviewSetCellText(fw->grid, r, c, kernel_cell_text(value).c_str());
    }
    fw->edited_kernel = nullptr;
    vdialogItemHide(fw->cell_editor);
    vdialogItemDisable(fw->cell_editor);
    // Comes last, with the editor hidden and the stored kernel cleared, because listeners may
    // rebuild the grid during this call.
    if (changed)
        notify_change(CHANGE_KERNEL, nullptr);
}

// No selection counts as row 0. A row beyond the present grid is left alone, which can happen
// after the kernel has shrunk. The row headings are scrolled along so that the labels stay beside
// their rows.
void flt_scroll_to_selection() {
    if (!fw || !fw->grid)
        return;
    const int r = fw->selected_row < 0 ? 0 : fw->selected_row;
    if (r < vlistviewGetRowCount(fw->grid)) {
        vlistviewScrollToRow(fw->grid, r);
        if (fw->row_view && r < vlistviewGetRowCount(fw->row_view))
            vlistviewScrollToRow(fw->row_view, r);
    }
}

// ---- kernel files and user code ----

int flt_load_kernel(g_chsr_info *, const char *path) {
    Algorithm *a = current_algorithm();
    if (!a) {
        g_pop_warning(fw ? fw->dialog : nullptr, "%s", "Unable to load into empty algorithm");
        return 0;
    }
    // The edit has to end while the old kernel still exists; later on the stored pointer would
    // refer to a freed one.
    if (fw)
        flt_commit_cell();
    Kernel *loaded = nullptr;
    if (!path || eg_kernel(&loaded, path) != 0) {
        g_pop_warning(fw ? fw->dialog : nullptr, "%s", KSS_error_text());
        if (loaded)
            ef_kernel(loaded);
        return 0;
    }
    Stream *layer = a->current_layer;
    if (!layer) {
        ef_kernel(loaded);
        return 1;
    }
    // The chain belongs to the current input if there is one, otherwise to the layer. A pointer to
    // its head is kept so that replacing the first kernel can update the head.
    Kernel **chain = a->current_kernel_input ? &a->current_kernel_input->kernels : &layer->kernels;
    Kernel *old = a->current_kernel;
    loaded->next = loaded->prev = nullptr;
    if (old) {
        // Takes over both neighbours. In a chain A, B, C with B current, A's next and C's prev
        // become the loaded kernel; with A current, the head of the chain is set instead.
        loaded->next = old->next;
        loaded->prev = old->prev;
        if (old->prev)
            old->prev->next = loaded;
        else
            *chain = loaded;
        if (old->next)
            old->next->prev = loaded;
        // The old kernel is cut from its neighbours before it is freed, since they now belong to
        // the loaded one.
        old->next = old->prev = nullptr;
        ef_kernel(old);
    } else {
        Kernel *last = *chain;
        while (last && last->next)
            last = last->next;
        if (last) {
            last->next = loaded;
            loaded->prev = last;
        } else {
            *chain = loaded;
        }
    }
    // Has to be set before the announcement, as the previous current kernel may have been freed
    // and listeners read this pointer.
    a->current_kernel = loaded;
    flt_invalidate_histograms(loaded);
    announce_guarded(CHANGE_LAYER_TYPE);
    flt_show_current();
    return 1;
}

// Writes the current kernel to the path in data, a heap string that this function owns and deletes
// whatever the answer. The kernel is looked up again here, so it is the one current at the time of
// the answer that is saved.
void flt_save_answer(int answer, void *data) {
    auto *path = static_cast<std::string *>(data);
    if (!answer || !path) {
        delete path;
        return;
    }
    int created = 0;
    Kernel *k = flt_current_kernel(&created);
    if (!k) {
        g_pop_warning(fw ? fw->dialog : nullptr, "%s", "Unable to get current filter for saving");
        delete path;
        return;
    }
    // A file that cannot be written keeps the edits; nothing is read over them.
    if (fileexists(path->c_str()) && !canwrite(path->c_str())) {
        g_pop_warning(fw ? fw->dialog : nullptr, "Cannot write to file: %s", path->c_str());
        delete path;
        return;
    }
    // Relative to the kernel directory when the file lies below it, else the path itself.
    char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
    char *rel = nullptr;
    std::string name = *path;
    // With the kernel directory /k/kernel, /k/kernel/sub/a.ker is stored as sub/a.ker. A file at
    // /tmp/a.ker gives a relative path that begins with two dots, so its full path is stored.
    if (KSM_get_kernel_dir(dir) == 0 && *dir &&
        KSM_build_rel_fspec(&rel, dir, path->c_str()) == 0 && rel && strncmp(rel, "..", 2) != 0 &&
        rel[0] != '/')
        name = rel;
    free(rel);
    free(k->Name);
    k->Name = strdup(name.c_str());
    if (ep_kernel(k, path->c_str()) != 0) {
        g_pop_warning(fw ? fw->dialog : nullptr, "%s", KSS_error_text());
        delete path;
        return;
    }
    // Reads the written file back as the current kernel. That frees k, so it must not be used
    // after this; path is a separate string and stays valid through the call.
    flt_load_kernel(nullptr, path->c_str());
    delete path;
}

int flt_save_as_chosen(g_chsr_info *, const char *path) {
    if (!current_algorithm()) {
        g_pop_warning(fw ? fw->dialog : nullptr, "%s", "Unable to save from empty algorithm");
        return 0;
    }
    int created = 0;
    // A kernel made here at an empty position is saved like an existing one, unlike in
    // save_command. No kernel or no path ends the choice without a warning.
    if (!flt_current_kernel(&created) || !path)
        return 1;
    if (fileexists(path))
        filter_ask(fw ? fw->dialog : nullptr, "Filter exists. Overwrite?", &flt_save_answer,
                   new std::string(path));
    else
        flt_save_answer(1, new std::string(path));
    return 1;
}

namespace {
// Makes two spellings of one directory comparable by removing trailing separators and resolving
// links. A directory that does not exist cannot be resolved and keeps its stripped text, so it
// matches only the same spelling.
std::string normalised_dir(const std::string &d) {
    char *copy = strdup(d.c_str());
    if (!copy)
        return d;
    KSM_strip_trailing_separators(copy);
    std::string s = copy;
    free(copy);
    char resolved[PATH_MAX];
    if (realpath(s.c_str(), resolved))
        s = resolved;
    return s;
}

// The engine finds user kernels in its user-code path only: usercode/kernel/c of the
// installation, its machine-type directory and KSM_KERNEL_UCPATH.
bool in_usercode_path(const std::string &library) {
    char *kestrum = KSM_get_kestrum_dir();
    char *machine = KSM_get_machine_type();
    std::string list;
    const std::string base = std::string(kestrum ? kestrum : "") + "/usercode/kernel/c";
    // Without a machine type the second entry is the base directory with a trailing slash, which
    // normalises to the first one and does no harm.
    list = base + ";" + base + "/" + (machine ? machine : "");
    free(kestrum);
    free(machine);
    if (const char *extra = getenv("KSM_KERNEL_UCPATH"); extra && *extra)
        list += std::string(";") + extra;
    // The library's own directory has to equal an entry; lying somewhere below one is not enough.
    // A bare file name counts as being in the working directory.
    const size_t slash = library.find_last_of('/');
    const std::string dir =
        normalised_dir(slash == std::string::npos ? "." : library.substr(0, slash));
    size_t at = 0;
    // For the list a;b the entries start at 0 and 2, and at then becomes 4, past the size of 3,
    // which ends the loop. Doubled or trailing semicolons give empty entries, which are skipped so
    // that they do not stand for some directory.
    while (at <= list.size()) {
        const size_t end = std::min(list.find(';', at), list.size());
        const std::string entry = list.substr(at, end - at);
        if (!entry.empty() && normalised_dir(entry) == dir)
            return true;
        at = end + 1;
    }
    return false;
}
} // namespace

// Takes the chosen source file, finds its compiled library and points the kernel at that. The
// checks all come before the first field is set, so a refused file leaves the kernel's library and
// function name as they were. A refusal shows a warning and still returns 1; only a missing
// algorithm returns 0.
int flt_load_usercode(g_chsr_info *, const char *path) {
    if (!current_algorithm()) {
        g_pop_warning(fw ? fw->dialog : nullptr, "%s", "Unable to load into empty algorithm");
        return 0;
    }
    int created = 0;
    Kernel *k = flt_current_kernel(&created);
    if (!k || !path)
        return 1;
    char *machine = KSM_get_machine_type();
    const char *no_libdl = getenv("KSM_DONT_USE_LIBDL");
    const std::string library =
        kernel_usercode_library(path, machine ? machine : "", no_libdl && *no_libdl);
    free(machine);
    struct stat st {};
    // Only the library's existence is tested here; it is not loaded.
    if (library.empty() || stat(library.c_str(), &st) != 0) {
        g_pop_warning(nullptr, "%s",
                      "Usercode kernel is not compiled. Use the recompile options from the "
                      "Utilities -> File Maintenance menu.");
        return 1;
    }
    const std::string source = path;
    const size_t slash = source.find_last_of('/');
    const size_t dot = source.find_last_of('.');
    // A dot before the last slash belongs to a directory: in /a.b/blur the dot is at 2 and the
    // slash at 4, so the file has no extension and is refused.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        source.compare(dot, std::string::npos, ".c") != 0) {
        g_pop_warning(nullptr, "%s", "Unknown source file type. Should have an extention of .c");
        return 1;
    }
    if (!in_usercode_path(library)) {
        g_pop_warning(nullptr,
                      "Usercode kernel %s lies outside the kernel user-code path and cannot be "
                      "used",
                      library.c_str());
        return 1;
    }
    k->InterfaceType = KernelInterface_C;
    free(k->UserCodeFileName);
    k->UserCodeFileName = strdup(library.c_str());
    const std::string file = source.substr(slash == std::string::npos ? 0 : slash + 1);
    free(k->UserFunctionName);
    k->UserFunctionName = strdup(file.substr(0, file.find_last_of('.')).c_str());
    Algorithm *a = current_algorithm();
    if (a)
        a->current_kernel = k;
    flt_show_current();
    return 1;
}

// Rebuilds a source path from the stored library: its file name is placed in usercode/kernel/c of
// the installation and given the extension .c. With the installation at /k, a library file blur
// with any extension gives /k/usercode/kernel/c/blur.c. The file need not exist, and a library
// from another directory gives this same path.
std::string kernel_usercode_source_path(const Kernel *k) {
    if (!k || !k->UserCodeFileName || !*k->UserCodeFileName ||
        k->InterfaceType != KernelInterface_C)
        return "";
    char *kestrum = KSM_get_kestrum_dir();
    char *name = KSM_get_filename(k->UserCodeFileName);
    char *built = nullptr;
    std::string out;
    if (kestrum && name &&
        KSM_build_filepath(&built, kestrum, "usercode", "kernel", "c", name, nullptr) == 0 &&
        built) {
        char *c = KSM_replace_ext(built, ".c");
        out = c ? c : "";
        free(c);
    }
    free(built);
    free(name);
    free(kestrum);
    return out;
}

vdialog *filter_dialog() {
    return fw ? fw->dialog : nullptr;
}

FilterWindowStruct *filter_window() {
    return fw;
}

// Selects a cell from code and runs the same handler as a click, which commits the previous edit
// and opens one here. Cells outside the grid are ignored.
void flt_select_cell(int row, int column) {
    if (!fw || !fw->grid || row < 0 || column < 0 || row >= vlistviewGetRowCount(fw->grid) ||
        column >= vlistviewGetColumnCount(fw->grid))
        return;
    vlistviewSelectCell(fw->grid, row, column);
    grid_selected(fw->grid, nullptr, vnotifySELECT);
}

// Works only while an edit is open. Without enter the text stays in the editor until something
// commits it; with enter a Return key event goes through the editor's own handler, so the commit
// takes the same route as real typing.
void flt_type_in_cell(const char *text, bool enter) {
    if (!fw || !fw->cell_editor || !fw->editing)
        return;
    vtextitemSetText(fw->cell_editor, text ? text : "");
    if (enter) {
        vevent ev;
        ev.type = veventKEY_DOWN;
        ev.key = vkeyRETURN;
        ev.target = fw->cell_editor;
        cell_key_down(fw->cell_editor, &ev);
    }
}
