/*
 * Runs the dialog that edits a digitizer configuration file: port, baud rate, parity, stop bits
 * and data bits. dig_config_cb builds the dialog on first use and opens it; the file chooser then
 * hands a name to dig_config_choose, which reads the file or fills a new record and shows it in
 * the items. From then on the items hold the edits, and save_record copies them into the record
 * and writes it to the path. The record, the path and the open flag are state shared by all of
 * these; release_state clears them, while the dialog itself is kept for the next opening.
 */
#include "dig_config.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/digitizer.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The dialog's object, kept by the dialog (made once, hidden between uses): the chooser of its
// configuration file while it is open.
struct ConfigDialog : g_single_dialog<ConfigDialog> {
    using g_single_dialog::g_single_dialog;
    // Made at each opening and freed by release_state, so it is null while the dialog is hidden.
    g_chsr_info *chooser = nullptr;
};

// The dialog outlives each use, so a dialog that exists says nothing about whether it is in use;
// this flag does.
bool open = false;
// Owned here. Null until a file name has been accepted, which is how the commands know that no
// file was chosen.
DigConfigInfo *record = nullptr;
std::string path;
// Whether the file was on disk when its name was chosen; quitting treats a new file differently
// from an edited one.
bool existed = false;
// The settings the person has set since the dialog opened: a new file is made with them, not
// with the defaults over them.
struct Typed {
    // One flag for each setting or group of toggles, cleared at each opening.
    bool port, baud, parity, stop, data;
} typed{};
bool showing = false; // the dialog's items are being set, not edited

vdialogItem *item(const char *name) {
    vdialog *dialog = ConfigDialog::the_dialog();
    return dialog ? g_item_recurse_plus(dialog, name, __FILE__, __LINE__) : nullptr;
}
vtextitem *text_item(const char *name) {
    return dynamic_cast<vtextitem *>(item(name));
}
// A missing item counts as not chosen. With no parity toggle set, save_record falls through to its
// last case and stores 2.
bool chosen(const char *name) {
    auto *t = dynamic_cast<vtoggle *>(item(name));
    return t && vtoggleGetValue(t);
}
// Turns on one choice of its group and the others off.
void choose(const char *name) {
    // The two-member groups are padded with a null, so each name is tested before it is compared
    // or looked up.
    static const char *const groups[][3] = {{"no_parity", "odd_parity", "even_parity"},
                                            {"one_stop_bit", "two_stop_bits", nullptr},
                                            {"seven_data_bits", "eight_data_bits", nullptr}};
    for (const auto &group : groups) {
        bool member = false;
        for (const char *g : group)
            member = member || (g && !strcmp(g, name));
        if (!member)
            continue;
        // For "odd_parity" this sets odd_parity on and no_parity and even_parity off; the other
        // two groups were skipped above and keep their state.
        for (const char *g : group)
            if (auto *t = g ? dynamic_cast<vtoggle *>(item(g)) : nullptr)
                vtoggleSetValue(t, !strcmp(g, name));
    }
}
std::string text_of(const char *name) {
    vtextitem *t = text_item(name);
    const char *s = t ? vtextitemGetText(t) : nullptr;
    return s ? s : "";
}

// A baud text that is not a number stores 0 ("NONE").
int baud_of_text() {
    std::string t = text_of("baud_rate_text");
    char *end = nullptr;
    long v = strtol(t.c_str(), &end, 10);
    // Text without leading digits leaves end at the start: "NONE" gives 0, while "9600x" gives
    // 9600 because what follows the digits is ignored. The upper bound is the largest int, so the
    // cast below cannot change the value.
    if (end == t.c_str() || v < 0 || v > 0x7FFFFFFF)
        return 0;
    return static_cast<int>(v);
}

void show_baud(const char *text) {
    const bool was = showing;
    showing = true;
    auto *menu = dynamic_cast<voptionmenu *>(item("baud_rate"));
    if (vtextitem *t = text_item("baud_rate_text"))
        vtextitemSetText(t, text);
    if (!menu)
        return;
    // Stays at 7 unless one of the seven rates matches: "9600" selects 5, "7200" matches none and
    // keeps 7.
    int index = 7; // "NON STD"
    static const char *const rates[] = {"300", "600", "1200", "2400", "4800", "9600", "19200"};
    for (int i = 0; i < 7; ++i)
        if (!KSS_strcasecmp(rates[i], text))
            index = i;
    // Selected with the flag still set, so that baud_menu_notify does not count the change as the
    // person's.
    voptionmenuSetSelection(menu, index);
    // Puts back the earlier value rather than false: show_record calls this with the flag already
    // set and still has the port and the toggles to fill.
    showing = was;
}

void show_record() {
    showing = true;
    // baud_of_text turns "NONE" back into 0, so a record without a rate does not look edited to
    // differs.
    std::string baud = record->BaudRate == 0 ? "NONE" : std::to_string(record->BaudRate);
    show_baud(baud.c_str());
    if (!record->Port)
        record->Port = strsave("NONE");
    if (vtextitem *t = text_item("port_text"))
        vtextitemSetText(t, record->Port);
    // Values outside the known ones fall to the last choice of each line. A record with StopBits 0
    // shows two stop bits, and differs then reports a change, because 0 is not 2.
    choose(record->Parity == 1 ? "odd_parity" : record->Parity == 2 ? "even_parity" : "no_parity");
    choose(record->StopBits == 1 ? "one_stop_bit" : "two_stop_bits");
    choose(record->DataBits == 7 ? "seven_data_bits" : "eight_data_bits");
    showing = false;
}

// Compares the items with the record, so that quitting asks about saving only when something has
// changed. A group with no toggle set counts as unchanged.
bool differs() {
    if (baud_of_text() != record->BaudRate)
        return true;
    // An empty port counts as unchanged, and letter case is ignored: "com1" equals "COM1".
    std::string port = text_of("port_text");
    if (!port.empty() && record->Port && KSS_strcasecmp(port.c_str(), record->Port))
        return true;
    if ((chosen("no_parity") && record->Parity != 0) ||
        (chosen("odd_parity") && record->Parity != 1) ||
        (chosen("even_parity") && record->Parity != 2))
        return true;
    if ((chosen("one_stop_bit") && record->StopBits != 1) ||
        (chosen("two_stop_bits") && record->StopBits != 2))
        return true;
    return (chosen("seven_data_bits") && record->DataBits != 7) ||
           (chosen("eight_data_bits") && record->DataBits != 8);
}

// Needs a record and a path. The items are the source here; the record's old values are replaced,
// whether edited or not.
void save_record() {
    char *name = KSM_get_filename(path.c_str());
    safe_free(record->Name);
    // The record takes over the string from KSM_get_filename, so it is not freed here.
    record->Name = name ? name : strsave("");
    record->BaudRate = baud_of_text();
    safe_free(record->Port);
    record->Port = strsave(text_of("port_text").c_str());
    record->Parity = chosen("no_parity") ? 0 : chosen("odd_parity") ? 1 : 2;
    record->StopBits = chosen("one_stop_bit") ? 1 : 2;
    record->DataBits = chosen("seven_data_bits") ? 7 : 8;
    if (ep_digconfiginfo(record, path.c_str()) != 0)
        g_pop_warning(ConfigDialog::the_dialog(), "Could not write details to file %s\n%s",
                      path.c_str(), KSS_error_text());
}

// Ends one use of the dialog without closing the window, so that both close_dialog and the
// window's own close can call it.
void release_state() {
    open = false;
    if (ConfigDialog *c = ConfigDialog::the(); c && c->chooser) {
        g_chsr_free_info(c->chooser);
        c->chooser = nullptr;
    }
    ef_digconfiginfo(record);
    record = nullptr;
    path.clear();
}

void close_dialog() {
    if (!open)
        return;
    // The state goes first: with open already false, a close hook run by vdialogClose finds
    // nothing left to release.
    release_state();
    vdialogClose(ConfigDialog::the_dialog());
}

// 0 saves and closes, 1 closes without saving, and another answer leaves the dialog open with its
// edits.
void save_answer(int choice) {
    if (choice == 0)
        save_record();
    if (choice == 0 || choice == 1)
        close_dialog();
}

// The record is tested again because the dialog may have been closed between the question and its
// answer.
void overwrite_answer(int answer, void *) {
    if (answer == 1 && record)
        save_record();
}

// The chooser keeps a name its notify takes (non-zero) and refuses it otherwise.
int chooser_answer(g_chsr_info *, const char *name, void *, int) {
    return dig_config_choose(name) == 0 ? 1 : 0;
}

void baud_menu_notify(vdialogItem *i, vevent *, int code) {
    auto *o = dynamic_cast<voptionmenu *>(i);
    if (code != vnotifyVALUE || !o)
        return;
    // Once set, the flag stays set until the next opening; a selection made by show_badge-like
    // display code leaves it as it was.
    typed.baud = typed.baud || !showing;
    int index = voptionmenuGetSelection(o);
    const char *title = voptionmenuGetSelectionTitle(o);
    // The text field, not the menu, is what gets saved. Entry 7 empties it for a rate of the
    // person's own, and until one is typed baud_of_text gives 0.
    if (vtextitem *t = text_item("baud_rate_text"))
        vtextitemSetText(t, index == 7 || !title ? "" : title);
}

int command(vcommand *cmd, vobject *) {
    dig_config_command(vcommandGetSelector(cmd));
    return 1;
}

// The window's own close: closes without asking.
vbool close_hook(vwindow *) {
    // After close_dialog the flag is already false, so the state is released once.
    if (open)
        release_state();
    return 1;
}

} // namespace

vdialog *dig_config_dialog() {
    return open ? ConfigDialog::the_dialog() : nullptr;
}

// Returns 0 when the name is accepted and 1 when it is refused; chooser_answer turns this round
// for the chooser.
int dig_config_choose(const char *name) {
    if (!name || !open)
        return 1;
    // Choosing the current file again, in whatever letter case, keeps the edits in the items
    // instead of reading the file over them.
    if (!path.empty() && !KSS_strcasecmp(path.c_str(), name))
        return 0;
    DigConfigInfo *next = nullptr;
    bool exists = fileexists(name) != 0;
    if (exists) {
        // A fresh record: members the file lacks must not keep the previous file's values.
        if (eg_digconfiginfo(&next, name) != 0) {
            // On this return the previous record, path and items are still in place, so the person
            // goes on with the earlier file.
            g_pop_warning(ConfigDialog::the_dialog(), "Could not read in details of file %s\n%s",
                          name, KSS_error_text());
            return 1;
        }
    } else {
        ea_digconfiginfo(&next);
        next->Name = KSM_get_filename(name);
        next->Port = strsave("COM1");
        next->BaudRate = 9600;
        next->Parity = 0;
        next->StopBits = 1;
        next->DataBits = 7;
        // Typed settings replace the defaults one by one. With 4800 typed and even parity chosen,
        // the new record holds COM1, 4800, parity 2, 1 stop bit and 7 data bits. An empty port
        // text does not replace COM1.
        if (typed.port && !text_of("port_text").empty()) {
            safe_free(next->Port);
            next->Port = strsave(text_of("port_text").c_str());
        }
        if (typed.baud)
            next->BaudRate = baud_of_text();
        if (typed.parity)
            next->Parity = chosen("no_parity") ? 0 : chosen("odd_parity") ? 1 : 2;
        if (typed.stop)
            next->StopBits = chosen("one_stop_bit") ? 1 : 2;
        if (typed.data)
            next->DataBits = chosen("seven_data_bits") ? 7 : 8;
    }
    // The old record is freed only now that the new one is complete.
    ef_digconfiginfo(record);
    record = next;
    path = name;
    existed = exists;
    if (vtextitem *t = text_item("config_file_text"))
        g_position_text(t, name);
    // Comes after the typed settings were read above, because it overwrites the items they were
    // read from.
    show_record();
    return 0;
}

void dig_config_command(int selector) {
    vdialog *dialog = ConfigDialog::the_dialog();
    if (!open || !dialog)
        return;
    switch (selector) {
    case 0:
        // A file that was not on disk is written on quitting without a question. An existing one
        // is asked about only if it was edited; otherwise the dialog just closes.
        if (record && !existed) {
            save_record();
            close_dialog();
        } else if (record && differs()) {
            // Nothing is closed here: save_answer does that once the person has answered.
            g_save_before_exit(dialog, nullptr, &save_answer);
        } else {
            close_dialog();
        }
        break;
    case 1:
        if (!record) {
            // The disk is asked again instead of using existed, since an earlier save may have
            // created the file after its name was chosen.
            g_pop_warning(dialog, "%s", "No configuration file specified.");
        } else if (fileexists(path.c_str())) {
            std::string q = "File " + path + " exists. \nDo you wish to overwrite this file ?";
            g_getyn(dialog, q.c_str(), &overwrite_answer, nullptr);
        } else {
            save_record();
        }
        break;
    case 2:
        if (g_ksm_help(nullptr, "KSM_DIGCONFIG") != 0)
            g_pop_warning(dialog, "%s", "Could not find help for digitizer configuration.");
        break;
    default:
        break;
    }
}

void dig_config_cb(vobject *) {
    vdialog *dialog = ConfigDialog::the_dialog();
    // A second request only raises the window, so a file being edited keeps its record and edits.
    if (open) {
        vwindowRaise(dialog);
        return;
    }
    if (!dialog) {
        g_autoReposGetClass();
        dialog = g_dialog_plus("digconfig_dialog", __FILE__, __LINE__);
        if (!dialog) {
            g_pop_warning(nullptr, "%s", "Unable to obtain Digitizer Configuration dialog");
            return;
        }
        // Must come before the first call of item, which finds the dialog through ConfigDialog.
        ConfigDialog::adopt(dialog);
        vwindowSetTitle(dialog, "Digitizer Configuration");
        g_set_icon(dialog, "Digitizer Configuration", 0);
        // Static because the table below keeps the addresses of these names.
        static vname quit = vnameInternGlobal("quit"), save = vnameInternGlobal("save"),
                     help = vnameInternGlobal("help");
        static const g_command_entry table[] = {
            {&quit, 0, 'q'}, {&save, 1, 's'}, {&help, 2, 'h'}, {nullptr, 0, 0}};
        g_create_dialog_command_space(dialog, table, &command);
        vwindowSetCloseHook(dialog, &close_hook);
        if (vdialogItem *menu = item("baud_rate"))
            vdialogItemSetNotify(menu, &baud_menu_notify);
        auto text_edited = [](vdialogItem *i, vevent *, int code) {
            if (showing || (code != vnotifyTEXT_CHANGED && code != vnotifyCOMMIT))
                return;
            (i == item("port_text") ? typed.port : typed.baud) = true;
        };
        for (const char *name : {"port_text", "baud_rate_text"})
            if (vdialogItem *t = item(name))
                vdialogItemSetNotify(t, text_edited);
        auto choice_made = [](vdialogItem *i, vevent *, int code) {
            if (showing || code != vnotifyVALUE)
                return;
            // Toggles outside the first two groups set the data flag, which is right because this
            // handler is attached only to the seven toggles listed below.
            bool *group =
                i == item("no_parity") || i == item("odd_parity") || i == item("even_parity")
                    ? &typed.parity
                : i == item("one_stop_bit") || i == item("two_stop_bits") ? &typed.stop
                                                                          : &typed.data;
            *group = true;
        };
        for (const char *name : {"no_parity", "odd_parity", "even_parity", "one_stop_bit",
                                 "two_stop_bits", "seven_data_bits", "eight_data_bits"})
            if (vdialogItem *t = item(name))
                vdialogItemSetNotify(t, choice_made);
    }
    // dig_config_choose refuses names while this is false, so it is set before the chooser exists.
    open = true;
    typed = Typed{};
    g_chsr_info *chooser =
        g_chsr_create_info(33, "Digitizer Configuration File", nullptr, &chooser_answer, nullptr);
    ConfigDialog::the()->chooser = chooser;
    if (chooser) {
        chooser->parent = dialog;
        g_chsr_set_gui(chooser, text_item("config_file_text"),
                       dynamic_cast<vbutton *>(item("config_file_button")));
    }
    // Clears what the previous use left in the file name and baud rate. The flag keeps these
    // changes from counting as typed settings.
    showing = true;
    if (vtextitem *t = text_item("config_file_text"))
        vtextitemSetText(t, "");
    show_baud("300");
    showing = false;
    g_window_place(dialog, nullptr, 6, 6);
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    vwindowRaise(dialog);
}
