// The print window: start-up of the set-up dialog mode, the destination kind, the output size
// items, the print with its page-count question, the child engine that prints and its reports.

#include "col_display.h"
#include "print_dialog.h"
#include "print_launch.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/chsr.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/printer_setup.h"
#include "ksmguig/progress.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <unistd.h>

namespace ksmhe {

namespace {

// Toolkit callbacks get no pointer to the dialog, so the handlers here share this one object, and
// dialog() hands it to other code. Its e member is set first thing in setup_dialog; nearly every
// function below reads through it, so none of them may run earlier.
PrintDialog g_dialog;

// These numbers must match the selector column of the tables below. They need to be distinct only
// within one handler: 10 closes the progress window here and is also the close entry of
// g_stereo_rows, which has a handler of its own.
enum MainSelector : short { kPrint = 0, kCancel = 1, kSetup = 2, kStatus = 3, kHelp = 4 };
enum ProgressSelector : short { kStop = 9, kClose = 10 };

// interned starts null and is filled by table_of. The toolkit entry takes the address of that
// field, not its value, so rows have to stay in static storage and must not be copied or moved
// once a table has been built from them.
struct Row {
    const char *name;
    short selector;
    int key;
    vname interned;
};

// The command tables of the windows; the toolkit keeps them for the life of the program.
Row g_main_rows[] = {{"print", kPrint, 'g', nullptr},
                     {"cancel", kCancel, 'a', nullptr},
                     {"setup", kSetup, 's', nullptr},
                     {"status", kStatus, 't', nullptr},
                     {"help", kHelp, 'h', nullptr}};
Row g_setup_rows[] = {{"cancel", 1, 'c', nullptr},     {"ok", 8, 'o', nullptr},
                      {"save_as", 11, 'a', nullptr},   {"save", 12, 's', nullptr},
                      {"set_color", 13, 'e', nullptr}, {"view_lut", 14, 'v', nullptr},
                      {"help", 4, 'h', nullptr}};
Row g_win32_rows[] = {{"cancel", 1, 'c', nullptr},
                      {"ok", 8, 'o', nullptr},
                      {"set_color", 13, 'e', nullptr},
                      {"print_setup", 5, 's', nullptr},
                      {"help", 4, 'h', nullptr}};
Row g_col_rows[] = {{"cancel", 1, 'c', nullptr}};
Row g_stereo_rows[] = {{"close", 10, 'c', nullptr}, {"help", 4, 'h', nullptr}};
Row g_progress_rows[] = {{"progress_close", kClose, 'c', nullptr},
                         {"progress_stop", kStop, 's', nullptr}};

// The static vector exists once per row count N, not once per window: g_main_rows and g_win32_rows
// both have five rows and use the same one. Hence the clear at the start, and hence the result is
// valid only until the next call with the same N, so the caller must copy it.
template <size_t N> std::vector<g_command_entry> &table_of(Row (&rows)[N]) {
    static std::vector<g_command_entry> table;
    table.clear();
    for (Row &r : rows) {
        r.interned = vnameInternGlobal(r.name);
        table.push_back({&r.interned, r.selector, vkeyStroke(r.key, vkeyCOMMAND)});
    }
    // The entry with a null name marks the end of the table for the toolkit, which gets a bare
    // pointer and no length.
    table.push_back({nullptr, 0, 0});
    return table;
}

template <size_t N>
void command_space(vdialog *d, Row (&rows)[N], vcommandHandler handler, bool application) {
    // One table per window, kept for the life of the program.
    static std::deque<std::vector<g_command_entry>> tables;
    // This copies the shared vector from table_of into storage of its own. A deque does not move
    // its elements when it grows at the end, so the data() pointers handed out for earlier windows
    // stay valid.
    std::vector<g_command_entry> *table = &tables.emplace_back(table_of(rows));
    // The application-wide space needs no window, which is why the progress commands are
    // registered with a null dialog. A null dialog without the application flag registers nothing.
    if (application)
        g_create_application_command_space(table->data(), handler);
    else if (d)
        g_create_dialog_command_space(d, table->data(), handler);
}

// Passed as an argument to a "%s" format, both when a printer is selected and when the destination
// kind is applied.
const char *const kNoPrinters = "There does not appear to be any printers configured correctly on "
                                "this machine.\n\nPlease add printers via the Print Manager and "
                                "try again.\n";

// The items a device set-up dialog disables while it is open.
const char *const kBlocked[] = {"print",
                                "setup",
                                "status",
                                "algorithm_name",
                                "algorithm",
                                "hardcopy_name",
                                "hardcopy",
                                "description",
                                "box",
                                "width",
                                "width_metres_label",
                                "height",
                                "height_label",
                                "strips_across",
                                "strips_across_label",
                                "strips_down",
                                "strips_down_label",
                                "zoom",
                                "zoom_label",
                                "width_scaled",
                                "width_scaled_label",
                                "page_from"};

// --- the page count and the launch ---------------------------------------------------------

void several_pages_answer(int yes, void *) {
    // A "no" needs no undoing, because the printing flag is set only inside start_child_print.
    if (yes)
        start_child_print();
}

// Counts the pages first and asks only when there are several. A grid of 2 across and 3 down gives
// 6 pages and a question; one page starts the child at once. Without a device record, or when the
// grid cannot be computed, pages stays 0 and start_child_print, with its own checks, is called
// directly.
void print_command() {
    PrintDialog &d = g_dialog;
    Engine &e = *d.e;
    int pages = 0;
    if (Hardcopyinfo *r = e.device) {
        // A control file in landscape has its record turned for the count, so limits of 3000 by
        // 2000 dots are counted as 2000 by 3000. Printer records are left as they are. The record
        // is the one the rest of the dialog uses, so the same swap must be made again right after
        // the count.
        const bool swap = !e.native && e.landscape;
        if (swap) {
            std::swap(r->MaximumDotsAcross, r->MaximumDotsDown);
            std::swap(r->DotsPerInchAcross, r->DotsPerInchDown);
        }
        if (e.native)
            save_printer_setup_to_file(nullptr, 0, nullptr);
        StripGrid grid;
        if (compute_strip_grid(d.size.width(), &grid))
            pages = grid.count();
        if (swap) {
            std::swap(r->MaximumDotsAcross, r->MaximumDotsDown);
            std::swap(r->DotsPerInchAcross, r->DotsPerInchDown);
        }
        if (e.debug >= 1) {
            StripGrid g;
            compute_strip_grid(d.size.width(), &g);
            std::fprintf(ksm_ReturnStdErr(), "\n*** strips across/down %d/%d ***\n\n", g.across,
                         g.down);
            std::fprintf(ksm_ReturnStdErr(), "\n*** total strips %d ***\n\n", pages);
        }
    }
    // 0 and 1 both go straight to the launch; the question starts at 2 pages.
    if (pages < 2) {
        start_child_print();
        return;
    }
    ask(d.main, several_pages_question(pages).c_str(), &several_pages_answer, nullptr);
}

// Receives the child's reports while the event loop runs. Kind 1 starts a run and resets its
// records, 3 carries ordinary output, 4 carries error text, and 5 ends the run and releases the
// print button. Text kinds with null data are ignored, and the result is 1 in every case.
int channel_handler(int kind, char *data, int) {
    PrintDialog &d = g_dialog;
    switch (kind) {
    case 1:
        if (d.progress) {
            enable_item(d.progress, "progress_stop", true);
            g_progress_update(d.progress, 0);
            g_progress_append_text(d.progress, "Starting hardcopy engine...\n");
        }
        d.errors.clear();
        d.last_percent = 0;
        break;
    case 3:
        if (!data)
            break;
        // Lines that begin with these nine characters move the progress bar and are not added to
        // the text. The percentage is stored even when there is no progress window, because the
        // end of the run is judged by it.
        if (std::strncmp(data, "COMPLETE:", 9) == 0) {
            d.last_percent = g_status_extract_percent_complete(data);
            if (d.progress)
                g_progress_update(d.progress, static_cast<unsigned>(d.last_percent));
        } else if (d.progress) {
            g_progress_append_text(d.progress, data);
        }
        break;
    case 4:
        if (!data)
            break;
        // Error text gathers over the whole run, whether or not there is a window to show it, and
        // is emptied when the next run starts.
        d.errors += data;
        if (d.progress)
            g_progress_append_text(d.progress, data);
        break;
    case 5: {
        if (d.progress)
            g_progress_append_text(d.progress, "Hardcopy finished.\n");
        if (std::getenv("HXQ_DEBUG"))
            std::fprintf(ksm_ReturnStdErr(), "ksmhe.exe: G_VCOMM_CLOSE\n");
        // From here a new print is allowed again. Setting the child to -1 also turns stop_child
        // into a no-op, so a later stop cannot signal a process number that the system has since
        // given to something else.
        d.printing = false;
        d.child = -1;
        d.e->dialog_child = -1;
        enable_item(d.main, "print", true);
        // Nothing is left to cancel: the print window's button stays "Close", and the status
        // window can only be closed.
        if (vdialogItem *c = item_of(d.main, "cancel"))
            vdialogItemSetTitle(c, "Close");
        if (d.progress) {
            enable_item(d.progress, "progress_stop", false);
            enable_item(d.progress, "progress_close", true);
        }
        // Success means that no stop was requested and the last percentage was 100. A child that
        // ends after reporting 95 counts as abnormal. A stop takes precedence: with stop_count 1
        // the message is "aborted by user" even if 100 had been reached.
        if (d.stop_count == 0 && d.last_percent == 100)
            g_pop_info(d.main, "%s", "Hardcopy finished successfully ");
        else
            g_pop_warning(d.main, "%s",
                          d.stop_count > 0 ? "Hardcopy aborted by user"
                                           : "Hardcopy terminated abnormally ");
        break;
    }
    default:
        break;
    }
    return 1;
}

// Asks the child to terminate with signal 15 and returns without waiting. The child fields are
// left alone, because the kind 5 report in channel_handler clears them when the channel closes. It
// may be called with nothing running, as end_dialog and the end of setup_dialog do.
void stop_child() {
    PrintDialog &d = g_dialog;
    // The guard matters because the number is negated below: a child of -1 would become process 1,
    // and 0 would address the dialog's own process group.
    if (d.child <= 0)
        return;
    // The child leads its own process group once it runs; before that only it can be reached.
    if (ksm_kill(-d.child, 15) != 0)
        ksm_kill(d.child, 15);
    // Counted even if neither signal could be delivered. start_child_print sets it back to 0, so
    // the final message concerns only the current run.
    ++d.stop_count;
    if (std::getenv("HXQ_DEBUG"))
        std::fprintf(ksm_ReturnStdErr(), "ksmhe.exe: ksm_kill()\n");
}

// --- the end -------------------------------------------------------------------------------

void end_after_confirm() {
    // The main window may never have been opened, since a start with setup_flag opens the set-up
    // dialog instead.
    if (g_dialog.main && vwindowIsOpen(g_dialog.main))
        vwindowClose(g_dialog.main);
    end_event_loop();
}

// Closing the window from its frame takes the same path as the cancel button. The hook returns 0
// and leaves the closing to end_dialog, which may first have to wait for a notice to be answered.
vbool main_closing(vwindow *) {
    end_dialog();
    return 0;
}

vbool setup_closing(vwindow *) {
    setup_cancel();
    return 0;
}

vbool win32_closing(vwindow *) {
    win32_cancel(true);
    return 0;
}

// Installed only on the col and stereo windows, which are both created as dialogs; the static cast
// relies on that. Do not install it on a window of another type.
vbool window_closing(vwindow *w) {
    if (w && vwindowIsOpen(w))
        vdialogClose(static_cast<vdialog *>(w));
    return 0;
}

// --- commands ------------------------------------------------------------------------------

int main_command(vcommand *command, vobject *) {
    PrintDialog &d = g_dialog;
    switch (vcommandGetSelector(command)) {
    // The button is disabled during a run, but the command can also be issued by name through
    // issue_dialog_command, so the flag is tested here as well.
    case kPrint:
        if (!d.printing)
            print_command();
        break;
    case kCancel:
        end_dialog();
        break;
    case kSetup:
        open_setup_dialog();
        break;
    case kStatus:
        if (d.progress) {
            g_window_place(d.progress, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
            g_progress_open(d.progress);
            vwindowRaise(d.progress);
        }
        break;
    case kHelp:
        g_ksm_help(nullptr, "KSMHE");
        break;
    default:
        break;
    }
    return 1;
}

// Stop and close are independent: stop signals the child and leaves the window open for its last
// messages, while close only hides the reports and lets the child go on printing. The status
// command of the print window opens it again.
int progress_command(vcommand *command, vobject *sender) {
    switch (vcommandGetSelector(command)) {
    case kStop:
        stop_child();
        break;
    case kClose:
        if (g_dialog.progress)
            vdialogClose(g_dialog.progress);
        break;
    default:
        (void)sender;
        break;
    }
    return 1;
}

// --- the items -----------------------------------------------------------------------------

void size_edit(vdialogItem *item, vevent *, int code) {
    PrintDialog &d = g_dialog;
    // size_refresh writes into these same text items while it holds the size state busy. Without
    // this test those writes could come back as user edits and change the sizes again.
    if (code != vnotifyCOMMIT || d.size.busy())
        return;
    auto *t = dynamic_cast<vtextitem *>(item);
    const std::string name = vobjectGetTag(item);
    // Width and height may be typed with a unit and are taken in inches; the unit string is
    // allocated and only needs freeing. The two strip counts are plain numbers, with 0.0 as the
    // fallback. Any tag other than the first three is treated as strips down, so wire only these
    // four items to this handler.
    if (name == "width" || name == "height") {
        char *units = nullptr;
        const double inches = g_get_val_with_units(t, &units);
        safe_free(units);
        d.size.edit(name == "width" ? SizeItem::width : SizeItem::height, inches);
    } else {
        d.size.edit(name == "strips_across" ? SizeItem::pages_across : SizeItem::pages_down,
                    g_get_as_float(t, 0.0));
    }
    size_refresh();
}

// Hands the typed text on unparsed; the size state interprets it, and the refresh then writes the
// resulting values back into all the size items. It has the same busy guard as size_edit.
void zoom_edit(vdialogItem *item, vevent *, int code) {
    PrintDialog &d = g_dialog;
    if (code != vnotifyCOMMIT || d.size.busy())
        return;
    const std::string text = vtextitemGetText(dynamic_cast<vtextitem *>(item));
    if (std::string(vobjectGetTag(item)) == "zoom")
        d.size.edit_zoom(text);
    else
        d.size.edit_scale(text);
    size_refresh();
}

void page_from_changed(vdialogItem *item, vevent *, int) {
    auto *t = dynamic_cast<vtoggle *>(item);
    g_dialog.size.set_fit(t && vtoggleGetValue(t) != 0);
    size_refresh();
}

void print_using_changed(vdialogItem *item, vevent *, int) {
    auto *m = dynamic_cast<voptionmenu *>(item);
    if (!m)
        return;
    PrintDialog &d = g_dialog;
    // Menu entry 0 is the printer and entry 1 the control file, the same numbering that
    // set_print_using takes. The flag has to be set before apply_destination_kind, which decides
    // by it alone.
    d.e->native = voptionmenuGetSelection(m) == 0;
    d.destination_given = false;
    apply_destination_kind(true);
}

void hardcopy_button_as_printer(vdialogItem *, vevent *, int code) {
    if (code == vnotifyACTIVATE)
        printer_setup_from_button();
}

// The destination menu in the container use_native_container, placed in the group box.
void place_destination_menu() {
    PrintDialog &d = g_dialog;
    vresource *templ = nullptr;
    vcontainer *container = nullptr;
    auto *box = dynamic_cast<vcontainer *>(item_of(d.main, "box"));
    if (box && g_find_resource_with_name(&templ, "use_native_container") == 0 && templ)
        vexFrame([&] { container = dynamic_cast<vcontainer *>(vobjectLoad(templ)); });
    auto *menu = container ? dynamic_cast<voptionmenu *>(vcontainerFindItemRecursive(
                                 container, vnameInternGlobal("print_using")))
                           : nullptr;
    // Without the menu print_menu stays false, which makes set_print_using do nothing and keeps
    // select_printer from switching over by itself. A container that loaded but lacks the menu is
    // destroyed here, because it has not been given to the box yet.
    if (!menu) {
        if (container)
            vobjectDestroy(container);
        g_pop_warning(d.main, "Printing is restricted to native printing only");
        return;
    }
    // Once the container is in the box, the menu can be found by name from the main window, which
    // is how set_print_using reaches it.
    vcontainerAppendItem(box, container);
    vdialogItemSetNotify(menu, &print_using_changed);
    d.print_menu = true;
}

// Runs once during start-up, before the first apply_destination_kind, because that call needs the
// destination menu and the open_control chooser created here.
void wire_main_items() {
    PrintDialog &d = g_dialog;
    Engine &e = *d.e;
    for (const char *name : {"width", "height", "strips_across", "strips_down"})
        if (vdialogItem *i = item_of(d.main, name))
            vdialogItemSetNotify(i, &size_edit);
    for (const char *name : {"zoom", "width_scaled"})
        if (vdialogItem *i = item_of(d.main, name))
            vdialogItemSetNotify(i, &zoom_edit);
    if (vdialogItem *i = item_of(d.main, "page_from"))
        vdialogItemSetNotify(i, &page_from_changed);
    place_destination_menu();
    d.wired = true;
    // Unlike the algorithm chooser below, this one is not tied to its text item and button here.
    // control_file_display ties it and printer_display unties it, as the destination kind changes.
    d.open_control = g_chsr_create_info(
        16, "Open Hardcopy Control", e.device_path.c_str(),
        [](g_chsr_info *, const char *name, void *, int) { return control_file_chosen(name); },
        nullptr);
    d.new_control = g_chsr_create_info(
        17, "New Hardcopy Control", e.device_path.c_str(),
        [](g_chsr_info *, const char *name, void *, int) { return control_file_saved_as(name); },
        nullptr);
    d.open_algorithm = g_chsr_create_info(
        2, "Open Algorithm", e.algorithm_path.c_str(),
        [](g_chsr_info *, const char *name, void *, int) { return algorithm_file_chosen(name); },
        nullptr);
    g_chsr_set_gui(d.open_algorithm, text_of(d.main, "algorithm_name"),
                   dynamic_cast<vbutton *>(item_of(d.main, "algorithm")));
    g_position_text(text_of(d.main, "algorithm_name"), e.algorithm_path.c_str());
    wire_setup_items();
    // Called for its side effect: compute_strip_grid stores the extents for the given width in the
    // size context, and the grid itself is not wanted.
    d.size.recompute_grid = [](double w) { compute_strip_grid(w); };
    // The context has to hold the current algorithm and device before start, which works out the
    // first sizes from it.
    size_context_from_state();
    d.size.start(e.output_inches, e.fit_page);
    if (vtoggle *t = dynamic_cast<vtoggle *>(item_of(d.main, "page_from")))
        vtoggleSetValue(t, d.size.fit() ? 1 : 0);
    size_refresh();
}

int probe_event(vevent *) {
    if (g_dialog.hooks && g_dialog.hooks->started)
        g_dialog.hooks->started();
    return 1;
}

// Used when start-up fails before the main event loop is reached, so it runs a loop of its own
// just for the notice. Answering the notice stops that loop and setup_dialog can return.
void tell_missing_and_end() {
    g_confirm(nullptr, "Unable to open resource file $s.vr\n", [](vnotice *, vevent *) -> vbool {
        veventStopProcessing();
        return 1;
    });
    veventProcess();
}

} // namespace

PrintDialog &dialog() {
    return g_dialog;
}

void end_event_loop() {
    g_dialog.ended = true;
    veventStopProcessing();
}

// A null window gives a null item, and the helpers below take a null item as nothing to do.
// Callers can therefore use them before a window exists and after setup_dialog has cleared d.main.
vdialogItem *item_of(vdialog *d, const char *name) {
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

vtextitem *text_of(vdialog *d, const char *name) {
    return dynamic_cast<vtextitem *>(item_of(d, name));
}

void set_text(vdialog *d, const char *name, const std::string &text) {
    if (vtextitem *t = text_of(d, name))
        g_position_text(t, text.c_str());
}

void enable_item(vdialog *d, const char *name, bool on) {
    if (vdialogItem *i = item_of(d, name)) {
        if (on)
            vdialogItemEnable(i);
        else
            vdialogItemDisable(i);
    }
}

void show_item(vdialog *d, const char *name, bool on) {
    if (vdialogItem *i = item_of(d, name)) {
        if (on)
            vdialogItemShow(i);
        else
            vdialogItemHide(i);
    }
}

bool toggle_value(vdialog *d, const char *name) {
    auto *t = dynamic_cast<vtoggle *>(item_of(d, name));
    return t && vtoggleGetValue(t) != 0;
}

void set_toggle_value(vdialog *d, const char *name, bool on) {
    if (auto *t = dynamic_cast<vtoggle *>(item_of(d, name)))
        vtoggleSetValue(t, on ? 1 : 0);
}

// The hook only sees the text; the question is still put to the user, and answer is what continues
// the work.
void ask(vwindow *parent, const char *text, void (*answer)(int, void *), void *data) {
    if (g_dialog.hooks && g_dialog.hooks->question)
        g_dialog.hooks->question(text);
    g_getyn(parent, text, answer, data);
}

void set_print_using(int entry) {
    if (!g_dialog.print_menu)
        return;
    if (auto *m = dynamic_cast<voptionmenu *>(item_of(g_dialog.main, "print_using")))
        voptionmenuSetSelection(m, entry);
}

// Turns the destination field into a read-only printer name with a printer button. It is the
// counterpart of control_file_display and may be called repeatedly.
void printer_display(const char *name) {
    PrintDialog &d = g_dialog;
    // The file chooser lets go of the text and the button first, since both now serve the printer.
    g_chsr_set_gui(d.open_control, nullptr, nullptr);
    vtextitem *t = text_of(d.main, "hardcopy_name");
    if (t) {
        vtextitemSetText(t, "");
        vtextitemSetEditable(t, 0);
    }
    if (auto *b = dynamic_cast<vbutton *>(item_of(d.main, "hardcopy"))) {
        // The original picture is saved once, and only while it is still on the button. Saving it
        // when the printer picture is already shown would make control_file_display restore the
        // wrong one.
        if (!d.kept_image && !d.printer_display)
            d.kept_image = vbuttonGetImage(b);
        // Loaded on first use and kept for later switches; setup_dialog destroys it at the end.
        if (!d.printer_image)
            d.printer_image = g_image_plus(g_dictionary_plus("misc_images", __FILE__, __LINE__),
                                           "printer_image", __FILE__, __LINE__);
        if (d.printer_image)
            vbuttonSetImage(b, d.printer_image);
        vdialogItemSetNotify(b, &hardcopy_button_as_printer);
    }
    d.printer_display = true;
    if (t)
        g_position_text(t, name ? name : "");
    set_text(d.main, "description", d.e->device && d.e->device->Name ? d.e->device->Name : "");
}

void control_file_display() {
    PrintDialog &d = g_dialog;
    vtextitem *t = text_of(d.main, "hardcopy_name");
    if (t)
        vtextitemSetEditable(t, 1);
    auto *b = dynamic_cast<vbutton *>(item_of(d.main, "hardcopy"));
    if (b) {
        // The printer handler has to go, or the button would still open the printer set-up while a
        // control file is shown.
        vdialogItemSetNotify(b, nullptr);
        // kept_image is set only once printer_display has run, so the picture is restored only
        // when coming back from that state.
        if (d.printer_display)
            vbuttonSetImage(b, d.kept_image);
    }
    d.printer_display = false;
    g_chsr_set_gui(d.open_control, t, b);
    if (t)
        g_position_text(t, d.e->device_path.c_str());
    set_text(d.main, "description", d.e->device && d.e->device->Name ? d.e->device->Name : "");
}

// Fills the device record from the printer and falls back to a control file if that fails. Kind 0
// has to succeed first; then kind 6 is preferred, with 0 repeated if 6 fails.
void select_printer() {
    PrintDialog &d = g_dialog;
    Engine &e = *d.e;
    bool ok = fill_record_from_printer(e, 0);
    if (ok)
        ok = fill_record_from_printer(e, 6) || fill_record_from_printer(e, 0);
    if (ok) {
        d.loaded_across = e.device->MaximumDotsAcross;
        d.loaded_down = e.device->MaximumDotsDown;
        return;
    }
    e.native = false;
    // During start-up this runs before the menu is placed, so a failure only clears native, and
    // setup_dialog applies the control file later. With the menu in place, the warning and the
    // switch happen here.
    if (d.main && d.print_menu) {
        g_pop_warning(nullptr, "%s", kNoPrinters);
        default_control_file();
        refresh_all_fields();
        apply_destination_kind(false);
    }
}

// Brings path, display, menu and record in line with e.native. The path being left is kept in
// d.remembered: going from a.hc to a printer stores a.hc, and going back picks a.hc up and stores
// the printer name in its place. The path must be final before load_destination, and the fields
// are refreshed last.
void apply_destination_kind(bool) {
    PrintDialog &d = g_dialog;
    Engine &e = *d.e;
    if (e.native) {
        const char *name = g_win32_printer_name();
        if (!name || !*name) {
            // With no printer name yet, filling the record is tried and the name is asked for
            // again. If that fails, the display and menu go back to the control file and the
            // function returns early, without loading a destination.
            if (!fill_record_from_printer(e, 0)) {
                g_pop_warning(nullptr, "%s", kNoPrinters);
                e.native = false;
                control_file_display();
                set_print_using(1);
                return;
            }
            name = g_win32_printer_name();
        }
        d.remembered = e.device_path;
        d.remembered_set = true;
        e.device_path = name ? name : "";
        printer_display(e.device_path.c_str());
        set_print_using(0);
        set_text(d.main, "description", g_win32_printer_desc() ? g_win32_printer_desc() : "");
    } else {
        std::string file;
        if (d.remembered_set) {
            char *hc = KSM_replace_ext(d.remembered.c_str(), ".hc");
            file = hc ? hc : "";
            safe_free(hc);
        } else {
            default_control_file();
            const char *def = e.config ? e.config->DefaultHardcopy : nullptr;
            char *hc = def && *def ? KSM_replace_ext(def, ".hc") : nullptr;
            file = hc ? hc : "";
            safe_free(hc);
        }
        d.remembered = e.device_path;
        d.remembered_set = true;
        std::string path = in_hardcopy_dir(file);
        // The remembered text can be a printer name rather than a file, for example when the
        // printer kind was applied twice in a row. Such a name gives no regular file in the
        // hardcopy directory, and the configured default takes its place.
        if (path.empty() || !KSS_is_regular_file(path.c_str())) {
            const char *def = e.config ? e.config->DefaultHardcopy : nullptr;
            char *hc = def && *def ? KSM_replace_ext(def, ".hc") : nullptr;
            path = in_hardcopy_dir(hc ? hc : "");
            safe_free(hc);
        }
        e.device_path = path;
        control_file_display();
        set_print_using(1);
    }
    load_destination(false);
    refresh_all_fields();
}

// Enabling is not the mirror of disabling. Print comes back only if no child is running, the size
// items only if an algorithm is loaded, and the zoom and scale items are left to size_refresh,
// which knows whether they apply. Cancel is not among the blocked items and stays usable.
void enable_main_items(bool on) {
    PrintDialog &d = g_dialog;
    if (!on) {
        for (const char *name : kBlocked)
            enable_item(d.main, name, false);
        return;
    }
    enable_item(d.main, "print", !d.printing);
    for (const char *name : {"setup", "status", "algorithm_name", "algorithm", "hardcopy_name",
                             "hardcopy", "description", "box"})
        enable_item(d.main, name, true);
    if (d.e->algorithm) {
        for (const char *name :
             {"width", "width_metres_label", "height", "height_label", "strips_across",
              "strips_across_label", "strips_down", "strips_down_label", "page_from"})
            enable_item(d.main, name, true);
        size_refresh();
    }
}

// Computes the grid for a width in inches and, as a side effect, stores the extents in the size
// context. It needs a device record and an algorithm path. On failure it returns false and leaves
// both the context and *grid untouched; grid may be null when only the extents are wanted.
bool compute_strip_grid(double width, StripGrid *grid) {
    PrintDialog &d = g_dialog;
    Engine &e = *d.e;
    if (!e.device || e.algorithm_path.empty())
        return false;
    double w = 0, h = 0;
    StripGrid g;
    if (!dialog_strip_grid(e, width, w, h, g))
        return false;
    d.size.context().extent_w = w;
    d.size.context().extent_h = h;
    if (grid)
        *grid = g;
    return true;
}

// Copies what the size calculation needs out of the engine state. When the algorithm or the device
// is absent, its old numbers stay in the context, so have_algorithm and have_device must be
// checked before they are used.
void size_context_from_state() {
    PrintDialog &d = g_dialog;
    Engine &e = *d.e;
    SizeContext &c = d.size.context();
    c.have_algorithm = e.algorithm != nullptr;
    if (e.algorithm) {
        c.page_width = e.algorithm->pagesize.PageWidth;
        c.page_constraint = e.algorithm->pagesize.PageConstraint;
        c.planimetric = e.algorithm->ViewMode == ViewMode_Planimetric2D;
    }
    c.have_device = e.device != nullptr;
    if (e.device) {
        c.max_across = e.device->MaximumDotsAcross;
        c.max_down = e.device->MaximumDotsDown;
        c.dpi_across = e.device->DotsPerInchAcross;
        c.dpi_down = e.device->DotsPerInchDown;
    }
    c.landscape = e.landscape;
    c.millimetres = d.millimetres;
    c.single_page = e.single_strip;
}

// The one path from state to screen: fill the context, recompute, then write the view into the
// items. Call it after any change to size, device, algorithm or orientation. Without an algorithm
// the state is still recomputed, but the items are not touched.
void size_refresh() {
    PrintDialog &d = g_dialog;
    if (!d.main)
        return;
    size_context_from_state();
    d.size.refresh();
    const SizeView &v = d.size.view();
    if (!d.e->algorithm)
        return;
    // Keeps the size state busy until the function returns, so that size_edit and zoom_edit ignore
    // the texts written below.
    OutputSizeState::Hold hold(d.size);
    set_text(d.main, "width", v.texts.width);
    set_text(d.main, "height", v.texts.height);
    set_text(d.main, "zoom", v.texts.zoom);
    set_text(d.main, "width_scaled", v.texts.scale);
    if (vtextitem *t = text_of(d.main, "strips_across"))
        vtextitemSetText(t, v.texts.pages_across.c_str());
    if (vtextitem *t = text_of(d.main, "strips_down"))
        vtextitemSetText(t, v.texts.pages_down.c_str());
    for (const char *name : {"zoom", "zoom_label", "width_scaled_label", "width_scaled"}) {
        show_item(d.main, name, v.zoom_items);
        enable_item(d.main, name, v.zoom_items);
    }
    // The scale pair needs both flags. With zoom_items true and scale_items false, zoom stays
    // visible and the scale pair is hidden again; with zoom_items false all four are already
    // hidden and scale_items does not matter.
    if (v.zoom_items)
        for (const char *name : {"width_scaled_label", "width_scaled"}) {
            show_item(d.main, name, v.scale_items);
            enable_item(d.main, name, v.scale_items);
        }
    set_toggle_value(d.main, "page_from", v.page_from);
}

// Checks and collects the fields, reads the destination afresh, builds the argument list and
// starts the engine as a child. printing is raised first and must be lowered on every early
// return, or the print command would stay blocked. After a successful start only the kind 5 report
// lowers it.
void start_child_print() {
    PrintDialog &d = g_dialog;
    Engine &e = *d.e;
    d.printing = true;
    d.stop_count = 0;
    if (checks_before_printing(false, false) != 0 || collect_fields(false) != 0) {
        d.printing = false;
        return;
    }
    Hardcopyinfo *read = nullptr;
    bool env_set = false;
    // The child inherits the environment, so the variable is set here just before the start and
    // removed afterwards. env_set is true only if it was absent before, which keeps a value the
    // user had set. Every way out from here on has to remove it again.
    if (e.native) {
        // Only the child's environment gets the icon switch.
        env_set = std::getenv("SHOWICONS") == nullptr && setenv("SHOWICONS", "1", 1) == 0;
        // A separate engine object receives the record, so the one in e.device is not replaced;
        // launch_arguments gets both.
        Engine scratch;
        if (!fill_record_from_printer(scratch, 4) || !scratch.device) {
            if (env_set)
                unsetenv("SHOWICONS");
            e.native = false;
            d.printing = false;
            return;
        }
        read = scratch.device;
        // The record now belongs to read, and ef_hardcopyinfo releases it on each later way out.
        // Clearing the pointer leaves scratch without a claim on it.
        scratch.device = nullptr;
    } else if (eg_hardcopyinfo(&read, e.device_path.c_str()) != 0) {
        // If the control file cannot be read, a newly allocated record stands in, because read is
        // dereferenced when the arguments are built.
        read = nullptr;
        ea_hardcopyinfo(&read);
    }
    char *program = nullptr;
    char reason[1024] = "";
    if (KSM_find_menu_program("ksmhe", &program, reason, sizeof reason) != 0 || !program) {
        if (env_set)
            unsetenv("SHOWICONS");
        ef_hardcopyinfo(read);
        d.printing = false;
        g_pop_warning(d.main, "%s", reason);
        return;
    }
    LaunchSettings s;
    s.program = program;
    s.algorithm = e.algorithm_path;
    s.native = e.native;
    s.destination = e.device_path;
    s.gamma_red = d.gamma.working(GammaItem::red);
    s.gamma_green = d.gamma.working(GammaItem::green);
    s.gamma_blue = d.gamma.working(GammaItem::blue);
    s.stereo_mode = e.stereo;
    s.z_scale = e.zscale;
    s.one_cell_one_dot = e.one_cell_one_pixel;
    s.single_page = e.single_strip;
    s.debug = e.debug;
    s.landscape = e.landscape;
    s.width = d.size.width();
    s.page_width = e.algorithm ? e.algorithm->pagesize.PageWidth : 0.0;
    s.dynamic_compilation = e.compile;
    const std::vector<std::string> words = launch_arguments(s, *e.device, *read);
    if (e.debug >= 1) {
        const std::string line = joined_arguments(words);
        std::fprintf(ksm_ReturnStdErr(), "%s\n", line.c_str());
        std::fflush(ksm_ReturnStdErr());
        if (d.progress)
            g_progress_append_text(d.progress, (line + "\n").c_str());
    }
    std::vector<char *> argv;
    // The array only points into the strings of words, so words must stay alive and unchanged
    // until the child has been started. The cast is there because the call takes non-const
    // pointers.
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    ksm_pid pid = -1;
    const char *port = nullptr;
    char errbuf[2048] = "";
    const int failed = g_vcomm_forkexecvp(&pid, nullptr, &port, &channel_handler, errbuf,
                                          sizeof errbuf, argv.data());
    if (env_set)
        unsetenv("SHOWICONS");
    std::free(program);
    if (failed) {
        ef_hardcopyinfo(read);
        d.printing = false;
        return;
    }
    d.child = pid;
    e.dialog_child = pid;
    // The hook gets the words with the channel option placed after the program name: words p, a, b
    // with port 7 are reported as p, -X, 7, a, b.
    if (d.hooks && d.hooks->child) {
        std::vector<std::string> started{words.front(), "-X", port ? port : ""};
        started.insert(started.end(), words.begin() + 1, words.end());
        d.hooks->child(started);
    }
    ef_hardcopyinfo(read);
    if (d.progress) {
        g_progress_open(d.progress);
        g_set_title_icon(d.progress);
        vwindowRaise(d.progress);
    }
    enable_item(d.main, "print", false);
    if (vdialogItem *c = item_of(d.main, "cancel"))
        vdialogItemSetTitle(c, "Close");
}

// Ends the dialog in order: signal the child, delete the temporary inputs, then close. If deleting
// reports problems, they are shown in a notice and the closing waits for its answer.
void end_dialog() {
    PrintDialog &d = g_dialog;
    stop_child();
    std::string failures;
    // Messages go into a local string for the length of the deletion. The function refers to that
    // string, so it has to be removed again before this one returns.
    d.e->dialog_lines = [&failures](const std::string &line) { failures += line + "\n"; };
    delete_temporary_inputs(*d.e);
    d.e->dialog_lines = nullptr;
    if (!failures.empty()) {
        g_confirm(d.main, failures.c_str(), [](vnotice *, vevent *) -> vbool {
            end_after_confirm();
            return 1;
        });
        return;
    }
    end_after_confirm();
}

int issue_dialog_command(const char *name, vdialog *window) {
    vobject *sender = window ? window : g_dialog.main;
    // Commands whose names begin with progress_, such as progress_stop, are sent from the progress
    // window if there is one. Others come from the given window, or from the main window when none
    // is given.
    if (std::strncmp(name, "progress_", 9) == 0 && g_dialog.progress)
        sender = g_dialog.progress;
    return vcommandIssueNamed(sender, vnameInternGlobal(name));
}

// Builds the windows, picks the destination, runs the event loop and cleans up. e and hooks are
// kept by pointer and must outlive the call. It returns 0 when a window could not be created, and
// 1 both after a finished run and when the toolkit does not start.
int setup_dialog(Engine &e, int kit_argc, char **kit_argv, const DialogHooks *hooks) {
    PrintDialog &d = g_dialog;
    d.e = &e;
    d.hooks = hooks;
    d.destination_given = !e.device_path.empty() || e.native;
    if (!g_start_toolkit(e.program.c_str(), kit_argc, kit_argv))
        return 1;
    g_set_vr_file_name("ksmhe");
    g_get_preferences_init(vresourceGetCompiledIn("ksmhe"));
    g_autoReposGetClass();
    g_ksmguig_init();
    g_setup_mtclient();
    coldisplay_class();

    d.main = g_dialog_main_plus("main_dialog");
    d.setup = d.main ? g_dialog_plus("setup_dialog", __FILE__, __LINE__) : nullptr;
    if (!d.main || !d.setup) {
        tell_missing_and_end();
        return 0;
    }
    vwindowSetCloseHook(d.main, &main_closing);
    // Only a stored value of 1 turns millimetres off; the default of 0 leaves them on.
    d.millimetres = g_load_int_app_pref("Units Type", 0, "g_kestrum") != 1;
    g_win32_printer_setup(1, nullptr);
    // Each window is created only if the one before it succeeded, so the single test of d.stereo
    // below covers all three.
    d.setup_win32 = g_dialog_plus("setup_dialog_win32", __FILE__, __LINE__);
    d.col = d.setup_win32 ? g_dialog_plus("col_dialog", __FILE__, __LINE__) : nullptr;
    d.stereo = d.col ? g_dialog_plus("stereo_dialog", __FILE__, __LINE__) : nullptr;
    if (!d.stereo) {
        tell_missing_and_end();
        return 0;
    }
    vwindowSetLeader(d.col, d.setup);
    vwindowSetCloseHook(d.setup, &setup_closing);
    vwindowSetCloseHook(d.setup_win32, &win32_closing);
    vwindowSetCloseHook(d.col, &window_closing);
    vwindowSetCloseHook(d.stereo, &window_closing);
    command_space(d.main, g_main_rows, &main_command, false);
    command_space(d.setup, g_setup_rows, &setup_command, false);
    command_space(d.setup_win32, g_win32_rows, &setup_win32_command, false);
    command_space(d.col, g_col_rows, &col_command, false);
    command_space(d.stereo, g_stereo_rows, &stereo_command, false);
    command_space(nullptr, g_progress_rows, &progress_command, true);

    d.progress = g_progress_create("Print Status", 1);
    if (d.progress)
        vwindowSetLeader(d.progress, d.main);
    g_set_icon(d.main, "Print", 1);
    e.dialog_lines = [](const std::string &line) {
        if (g_dialog.progress)
            g_progress_append_text(g_dialog.progress, (line + "\n").c_str());
    };

    // Both timers fire once per start. This one is only prepared here, while the gamma timer is
    // started straight away.
    d.null_timer = vtimerCreate();
    vtimerSetPeriod(d.null_timer, 1, 0);
    vtimerSetRecurrent(d.null_timer, 0);
    vtimerSetNotify(d.null_timer, &null_timer_fired);
    d.gamma_timer = vtimerCreate();
    vtimerSetPeriod(d.gamma_timer, 1, 0);
    vtimerSetRecurrent(d.gamma_timer, 0);
    vtimerSetNotify(d.gamma_timer, &gamma_timer_fired);
    vtimerStart(d.gamma_timer);

    // The stored preference decides only if the caller named no destination, and it defaults to
    // the printer. A control file given without a loaded record gets an allocated one here.
    if (e.device_path.empty() && !d.destination_given)
        e.native = g_load_int_app_pref("Default PC Printing Flag", 1, "g_kestrum") != 0;
    else if (!e.device_path.empty() && !e.device)
        ea_hardcopyinfo(&e.device);
    if (e.device) {
        d.loaded_across = e.device->MaximumDotsAcross;
        d.loaded_down = e.device->MaximumDotsDown;
    }
    if (e.native) {
        select_printer();
        // Remembers that a printer was tried, because select_printer clears native on failure. The
        // pair native_tried and not native is what the warning below tests.
        d.native_tried = true;
    } else if (!d.destination_given) {
        default_control_file();
    }
    // The order counts: wiring creates the menu and the chooser, apply_destination_kind then uses
    // both, and the last size_refresh shows sizes for the destination finally chosen.
    wire_main_items();
    refresh_all_fields();
    apply_destination_kind(false);
    size_refresh();

    vdialog *first = e.setup_flag ? d.setup : d.main;
    if (e.setup_flag) {
        open_setup_dialog();
    } else {
        g_window_place(d.main, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
        vdialogOpen(d.main);
        g_set_title_icon(d.main);
        vwindowRaise(d.main);
        // Without a printer the dialog prints to the control file it fell back to; the
        // warning is for when there is no such file either, and so nowhere to print.
        if (d.native_tried && !e.native &&
            (e.device_path.empty() || !fileexists(e.device_path.c_str())))
            g_pop_warning(d.main, "No Printers defined in Print Manager.\n");
    }
    (void)first;
    // The hook is not called directly but posted as an event, so it runs inside the event loop,
    // when the windows have been opened and commands can be handled.
    if (hooks && hooks->started) {
        vevent *ev = veventCreateClient();
        veventSetHandler(ev, &probe_event);
        veventPost(ev);
    }
    veventProcess();
    // Covers a child that is still running when the loop ends. If its closing report has already
    // arrived, the child field is -1 and nothing happens.
    stop_child();
    e.dialog_lines = nullptr;
    if (d.main)
        vdialogDestroy(d.main);
    // With the pointer cleared, size_refresh and the item helpers do nothing if they are called
    // after the window is gone.
    d.main = nullptr;
    if (d.printer_image)
        vimageDestroy(d.printer_image);
    d.printer_image = nullptr;
    return 1;
}

} // namespace ksmhe
