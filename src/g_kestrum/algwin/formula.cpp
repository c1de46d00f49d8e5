// The Formula dialog: building and opening it, following the current layer, applying the formula
// text, formula files, the formula menus, the views, the description and the comments.
#include "formula.h"

#include "alg_window.h"
#include "formula_internal.h"
#include "formula_menu.h"
#include "layer_type_buttons.h"
#include "transform.h"

#include "diagram.h"
#include "notify.h"
#include "records.h"
#include "usermenu.h"

#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/chsr.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "rovuzu/vwindow_object.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

// Every overwrite question in this code goes through this pointer, so another function of the same
// shape can stand in for g_getyn. Whoever answers must call the callback exactly once, because
// overwrite_answer deletes the data handed to it.
void (*formula_ask)(vwindow *, const char *, g_answer_func, void *) = &g_getyn;

namespace {

// Registered when the dialog opens or is restored, and replaced by 0 when it closes or is
// iconified.
constexpr int kListenFlags = CHANGE_FORMULA | CHANGE_DATASET;

// The one state shared by everything here. formula_editor() hands out its address, so changes made
// through that pointer are seen here at once.
FormulaEditor editor;
// Set only at the end of a successful build(), so a failed attempt is tried again at the next
// opening.
bool built = false;

// The formula menus of the dialog, kept by it: their leaves by their menu entries, and the entry
// last chosen in one of them.
struct FormulaMenus : vwindowObject {
    // Looked up by the address of the entry. The values are copies, so they outlive the tree they
    // were built from.
    std::map<const vmenuItem *, FormulaMenuEntry> leaves;
    // Used by selector 17 when the command's sender is not itself a menu entry.
    const vmenuItem *last_chosen = nullptr;
};
// Null until build_formula_menus() has had the dialog adopt the object; callers must test for it.
FormulaMenus *formula_menus() {
    return vwindowObjectOf<FormulaMenus>(editor.dialog);
}

// A name's position is the selector that command() switches on: "open_button" is 0, "apply_button"
// 11, "frm_menu_item" 17. The null keeps slot 16 empty, so inserting or removing a name shifts the
// later cases and kKeys as well.
const char *const kCommandNames[] = {
    "open_button",      "save_button",    "save_as_button",   "close_button",    "clear_button",
    "default_button",   "generic_button", "relations_button", "specific_button", "comments_button",
    "help_button",      "apply_button",   "inputs_button",    "regions_button",  "datasets_button",
    "variables_button", nullptr,          "frm_menu_item"};
constexpr int kCommandCount = sizeof(kCommandNames) / sizeof(kCommandNames[0]);
// Parallel to kCommandNames; 0 means no key. Index 8, "specific_button", has 'f' because 's' is
// already taken by "save_button".
constexpr char kKeys[kCommandCount] = {'o', 's', 'a', 0, 'l', 'd', 'g', 'r', 'f',
                                       'm', 'h', 0,   0, 0,   0,   0,   0,   0};

// The table is a function static, built at the first call, so the returned pointer stays valid for
// later use.
const g_command_entry *command_table() {
    static const g_command_table table(kCommandNames, kCommandCount, [](int i) {
        return kKeys[i] ? vkeyStroke(kKeys[i], vkeyCOMMAND) : 0;
    });
    return table.entries();
}

// Selectors 16 and 3 belong to comments_command() alone; 3 also appears in the main table, as
// "close_button", but there it reaches command() instead. The null row ends the table.
const g_command_entry *comments_table() {
    static vname ok = vnameInternGlobal("ok_button"), cancel = vnameInternGlobal("cancel_button");
    static const g_command_entry table[] = {{&ok, 16, vkeyStroke('o', vkeyCOMMAND)},
                                            {&cancel, 3, vkeyStroke('c', vkeyCOMMAND)},
                                            {nullptr, 0, 0}};
    return table;
}

Algorithm *current_algorithm() {
    return alg_window_algorithm();
}

// Depends on the order of the enumerators: every type from Stream_Red to Stream_Classification
// counts as raster. A null layer does not.
bool is_raster_type(const Stream *layer) {
    return layer && layer->Type >= Stream_Red && layer->Type <= Stream_Classification;
}

// Null and empty paths both give "". The string from KSM_get_dirname is freed here once copied.
std::string dir_of(const char *path) {
    if (!path || !*path)
        return "";
    char *d = KSM_get_dirname(path);
    std::string s = d ? d : "";
    free(d);
    return s;
}

// The directory of the current algorithm's file ("" when it has none).
std::string algorithm_dir() {
    Algorithm *a = current_algorithm();
    return dir_of(a ? a->Name : nullptr);
}

// Does nothing when the item is missing or is not a text item; null text shows as empty.
void set_text(const char *name, const char *text) {
    if (auto *t = dynamic_cast<vtextitem *>(formula_item(name)))
        vtextitemSetText(t, text ? text : "");
}

// A command state into the dictionary and onto the dialog's items and menu entries of its name.
void set_state(const char *name, bool on) {
    // The dictionary exists only once build() has created it.
    if (!editor.states)
        return;
    const vname n = vnameInternGlobal(name);
    vdictStore(editor.states, n, const_cast<char *>(on ? vname_Enabled : vname_Disabled));
    g_item_set_enabled(formula_item(name), on);
    // Walks all menus with a stack, pushing each submenu it meets. The walk does not stop at the
    // first match, because many entries can share a tag: the formula menu entries are all tagged
    // "frm_menu_item" and are switched by one call.
    std::vector<vmenu *> menus = editor.menus;
    while (!menus.empty()) {
        vmenu *m = menus.back();
        menus.pop_back();
        for (vmenuItem *i : m->items) {
            if (i->tag == n)
                vmenuItemEnable(i, on);
            if (i->submenu)
                menus.push_back(i->submenu);
        }
    }
}

bool has_file_name(const Stream *layer) {
    return layer && layer->formula.Name && *layer->formula.Name;
}

// Save needs a stored file name; without one only Save As can write the formula.
void update_save_state() {
    set_state("save_button", has_file_name(editor.layer));
}

// The loop first sets every command by whether a layer is shown, and the two calls after it then
// narrow that. A layer without a file name therefore has "save_button" switched on by the loop and
// off again by update_save_state(), so the order matters.
void update_states() {
    const bool on = editor.layer != nullptr;
    for (const char *n :
         {"frm_menu_item", "open_button", "save_button", "save_as_button", "clear_button",
          "default_button", "desc_label", "file_button", "edit_button", "comments_button",
          "menubar", "split_container", "desc_textitem", "apply_button"})
        set_state(n, on);
    update_save_state();
    // Freshly shown text matches the layer, so there is nothing to apply until the user edits it.
    set_state("apply_button", false);
}

// The text goes in as an argument, not as the format, so a percent sign in an error message or
// path is printed as it is.
void warn(const char *text) {
    g_pop_warning(editor.dialog, "%s", text);
}

// Rebuilds the current layer's formula from a text; true when it took.
bool rebuild_formula(const char *text) {
    Stream *layer = formula_current_layer();
    if (!layer)
        return false;
    // On failure the function returns before the cached tree is dropped and without any
    // notification.
    if (new_generic_formula(layer, text) != 0) {
        warn(KSS_error_text());
        return false;
    }
    // The cached tree was parsed from the previous text, so it must go before anyone asks
    // formula_tree() again.
    formula_drop_tree();
    // Relative names in the formula are resolved against the algorithm's directory; an algorithm
    // without a file leaves them as they are.
    const std::string dir = algorithm_dir();
    if (!dir.empty())
        KSMfrm_convert_to_abs(&layer->formula, dir.c_str());
    return true;
}

// A rejected text stays in the field with Apply still enabled, so the user can correct it. Only a
// successful rebuild disables the button and tells the listeners, of which this dialog is one:
// formula_changed() then reloads the field from the layer.
void apply() {
    auto *t = dynamic_cast<vtextitem *>(formula_item("generic_text"));
    if (!t || !formula_current_layer())
        return;
    const std::string text = vtextitemGetText(t);
    if (!rebuild_formula(text.c_str()))
        return;
    set_state("apply_button", false);
    notify_change(CHANGE_FORMULA, nullptr);
}

// ---- files ----

void write_formula(Stream *layer, const char *path, bool report_as_save_failed) {
    if (ep_formula(&layer->formula, path) != 0) {
        if (report_as_save_failed)
            g_pop_warning(nullptr, "Save failed: %s\n", KSS_error_text());
        else
            warn(KSS_error_text());
    }
}

// The stored name of a chosen path: relative to the formula directory when it lies below it.
void store_name(Stream *layer, const char *path) {
    char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
    std::string stored = path;
    if (KSM_get_formula_dir(dir) == 0 && *dir) {
        const std::string d = dir;
        const std::string p = path;
        // The prefix must end at a path boundary. With the directory "/a/formula", the path
        // "/a/formula/x.frm" has '/' at index 10 and qualifies, while "/a/formula2/x.frm" has '2'
        // there and keeps its whole path. The size test comes first so that the index is within
        // the path.
        if (p.size() > d.size() && p.compare(0, d.size(), d) == 0 &&
            (d.back() == '/' || p[d.size()] == '/')) {
            char *rel = nullptr;
            // If no relative path can be built, the whole path is stored instead.
            if (KSM_build_rel_fspec(&rel, dir, path) == 0 && rel)
                stored = rel;
            free(rel);
        }
    }
    // The new name is already held in its own string, so freeing the old one here is harmless even
    // if path points into it.
    free(layer->formula.Name);
    layer->formula.Name = strdup(stored.c_str());
}

// What overwrite_answer() needs once the question is answered. It is allocated on the heap because
// the answer may come after the asking function has returned, and save_as says whether the layer
// takes the path as its new name.
struct Overwrite {
    std::string path;
    bool save_as;
};

// Owns data and deletes it on every path, including a "no". The layer is looked up afresh because
// it may have changed, or gone, since the question was put.
void overwrite_answer(int yes, void *data) {
    auto *o = static_cast<Overwrite *>(data);
    Stream *layer = formula_current_layer();
    if (yes && layer) {
        if (o->save_as)
            store_name(layer, o->path.c_str());
        write_formula(layer, o->path.c_str(), true);
    }
    update_save_state();
    delete o;
}

void save_as_chosen_path(const char *path);

void open_save_chooser();

// Returns 1 whatever came of the saving, since save_as_chosen_path() reports problems itself; a
// null name saves nothing.
int save_chosen(g_chsr_info *, const char *name, void *, int) {
    if (name)
        save_as_chosen_path(name);
    return 1;
}

// A file that does not exist yet is written at once, one without write permission is refused with
// a warning, and one that can be written is replaced only after the user agrees. The raster test
// uses the layer on display, which formula_show_layer() sets to null for other types.
void save_as_chosen_path(const char *path) {
    Stream *shown = editor.layer;
    if (!is_raster_type(shown)) {
        warn("Can't save formula of non-raster layer.");
        return;
    }
    Stream *layer = formula_current_layer();
    if (!layer)
        return;
    if (!fileexists(path)) {
        store_name(layer, path);
        if (ep_formula(&layer->formula, path) != 0)
            warn(KSS_error_text());
        else
            update_save_state();
        return;
    }
    if (!canwrite(path)) {
        g_pop_warning(nullptr, "You do not have write permissions for \"%s\"", path);
        return;
    }
    // A very long path may be cut short in the message, but not in the save: Overwrite carries the
    // whole path.
    char text[4200];
    snprintf(text, sizeof text, "Formula file \"%s\" exists. Do you want to overwrite?", path);
    formula_ask(nullptr, text, &overwrite_answer, new Overwrite{path, true});
}

// The chooser's starting name: the formula's file name, with ".frm" when it has no extension,
// in the formula directory when it is stored relative to it (the chooser takes whole paths only,
// and would otherwise keep the name it showed last, of another kind of file).
std::string chooser_name() {
    const Stream *layer = editor.layer;
    std::string name = has_file_name(layer) ? layer->formula.Name : "";
    if (!name.empty()) {
        // For example, "ndvi" becomes "ndvi.frm", while "ndvi.frm" is left alone.
        char *ext = KSM_get_ext(name.c_str());
        if (!ext || !*ext)
            name += ".frm";
        free(ext);
        char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
        // When the formula directory is unknown or the join fails, the name stays relative.
        if (!KSM_path_is_abs(name.c_str()) && KSM_get_formula_dir(dir) == 0 && *dir) {
            char *whole = nullptr;
            if (KSM_build_abs_fspec(&whole, dir, name.c_str()) == 0 && whole)
                name = whole;
            free(whole);
        }
    }
    return name;
}

// Passes on the result of the load: 1 when the formula was taken, 0 otherwise or when there is no
// name.
int open_chosen(g_chsr_info *, const char *name, void *, int) {
    return name ? formula_load_file(name) : 0;
}

void open_chooser(bool save) {
    // A reference to the editor's own field, so a chooser created below is kept there and reused
    // at later openings. If creation fails the field stays null and the next call tries again.
    g_chsr_info *&record = save ? editor.save_chooser : editor.open_chooser;
    const std::string name = chooser_name();
    if (!record) {
        record = g_chsr_create_info(save ? 5 : 4, save ? "Save Formula" : "Open Formula",
                                    name.empty() ? nullptr : name.c_str(),
                                    save ? &save_chosen : &open_chosen, nullptr);
        if (!record)
            return;
        g_chsr_set_parent(record, editor.dialog);
    } else {
        // A reused chooser is given the name again, because the layer or its formula file may have
        // changed since it was last open.
        g_chsr_set_fn(record, name.empty() ? nullptr : name.c_str());
    }
    g_chsr_open(record);
}

void open_save_chooser() {
    open_chooser(true);
}

// Falls back on the Save As chooser whenever the stored name cannot be used: there is none,
// writing a new file fails, or the existing file may not be written. An existing writable file is
// overwritten only after a question.
void save() {
    Stream *layer = formula_current_layer();
    if (!layer || !has_file_name(layer)) {
        open_save_chooser();
        return;
    }
    const std::string path = layer->formula.Name;
    if (!fileexists(path.c_str())) {
        if (ep_formula(&layer->formula, path.c_str()) != 0) {
            open_save_chooser();
            return;
        }
        update_save_state();
        return;
    }
    if (!canwrite(path.c_str())) {
        g_pop_warning(nullptr, "You do not have write permissions for \"%s\"", path.c_str());
        open_save_chooser();
        return;
    }
    char text[4200];
    snprintf(text, sizeof text, "Formula file \"%s\" exists. Do you want to overwrite?",
             path.c_str());
    // The false keeps the layer's stored name as it is; the path is the one it already has.
    formula_ask(nullptr, text, &overwrite_answer, new Overwrite{path, false});
}

// ---- the comments dialog ----

void comments_close() {
    // Closes the dialog but keeps the pointer, so open_comments() can show the same dialog again.
    if (editor.comments)
        vdialogClose(editor.comments);
}

// Selector 16 copies the text into the current layer and closes, 3 closes without storing. Returns
// 1 for a handled selector and 0 for others.
int comments_command(vcommand *cmd, vobject *) {
    switch (vcommandGetSelector(cmd)) {
    case 16: {
        auto *t = editor.comments ? dynamic_cast<vtextitem *>(g_item_recurse_plus(
                                        editor.comments, "comments_text", __FILE__, __LINE__))
                                  : nullptr;
        if (Stream *layer = formula_current_layer(); layer && t) {
            free(layer->formula.Comments);
            layer->formula.Comments = strdup(vtextitemGetText(t));
        }
        comments_close();
        return 1;
    }
    case 3:
        comments_close();
        return 1;
    default:
        return 0;
    }
}

// When the comments window is restored, the Formula dialog is brought back from its icon too, and
// the comments are then raised above it.
void comments_event(vdialog *, vevent *ev) {
    if (ev && ev->type == veventWINDOW_STATE && ev->state == 0 && editor.dialog) {
        if (vwindowIsIconified(editor.dialog))
            vwindowUniconify(editor.dialog);
        if (editor.comments)
            vwindowRaise(editor.comments);
    }
}

// Called for each layer shown as well as on opening, so a comments window left open follows the
// current layer. Text typed but not stored with OK is replaced.
void show_comments_text() {
    if (!editor.comments)
        return;
    auto *t = dynamic_cast<vtextitem *>(
        g_item_recurse_plus(editor.comments, "comments_text", __FILE__, __LINE__));
    if (!t)
        return;
    const Stream *layer = editor.layer;
    vtextitemSetText(t, layer && layer->formula.Comments ? layer->formula.Comments : "");
    g_item_set_enabled(t, layer != nullptr);
}

// The dialog is created once and reused. Its text is filled in before each opening, which is what
// discards edits left behind by Cancel.
void open_comments() {
    if (!editor.comments) {
        vdialog *d = g_dialog_plus("frm_comments_dialog", __FILE__, __LINE__);
        if (!d)
            return;
        g_set_icon(d, "Comments", 0);
        vwindowSetLeader(d, editor.dialog);
        vdialogSetNotify(d, &comments_event);
        g_create_dialog_command_space(d, comments_table(), &comments_command);
        editor.comments = d;
    }
    show_comments_text();
    vdialogOpen(editor.comments);
    vwindowRaise(editor.comments);
}

// ---- views ----

void show_view(const char *name, bool on) {
    vdialogItem *i = formula_item(name);
    if (!i)
        return;
    // A view can be shown while there is no layer, but its item is then disabled.
    if (on) {
        vdialogItemShow(i);
        g_item_set_enabled(i, editor.layer != nullptr);
    } else {
        vdialogItemHide(i);
    }
    // The state is stored under the name of the view's own item, such as "generic_container", not
    // under the command that switches it.
    vdictStore(editor.states, vnameInternGlobal(name),
               const_cast<char *>(on ? vname_On : vname_Off));
}

// A menu entry or toggle already carries the wanted value. Other senders, such as a key stroke,
// have none, so the caller passes the opposite of the present state and the view flips.
bool toggle_value(vobject *sender, bool fallback) {
    if (auto *m = dynamic_cast<vmenuItem *>(sender))
        return m->on;
    if (auto *t = dynamic_cast<vtoggle *>(sender))
        return vtoggleGetValue(t) != 0;
    return fallback;
}

// ---- the formula menus ----

void menu_notify(vmenu *, vmenuItem *item) {
    if (FormulaMenus *menus = formula_menus())
        menus->last_chosen = item;
}

// Works out the leaf's file from the formula directory and loads it just as if it had been picked
// in the Open chooser, with the same checks and warnings.
void choose_leaf(const FormulaMenuEntry &leaf) {
    char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
    KSM_get_formula_dir(dir);
    std::string path;
    if (formula_menu_leaf_path(leaf, dir, &path) != 0) {
        warn(KSS_error_text());
        return;
    }
    formula_load_file(path.c_str());
}

// An entry of a formula menu: its label shown as it stands, its letter as its mnemonic.
vmenuItem *menu_entry(const std::string &label, int mnemonic) {
    vmenuItem *i = vmenuItemCreate(label.c_str());
    i->keyStroke = mnemonic;
    return i;
}

// The title of a menu on the dialog's menu bar, which takes the toolkit's text: its own "&"
// doubled, and the mnemonic marked by one "&" before its first letter.
std::string bar_title(const std::string &label, int mnemonic) {
    std::string title;
    // A mnemonic of 0 counts as already marked, so no marker is added.
    bool marked = mnemonic == 0;
    for (char c : label) {
        // The marker goes in before the letter, and a literal "&" is doubled after it. The label
        // "R&D" with the mnemonic 'D' gives "R", then "&&", then "&D", so "R&&&D". Only the first
        // matching letter is marked, and case counts.
        if (!marked && c == mnemonic) {
            title += '&';
            marked = true;
        }
        title += c;
        if (c == '&')
            title += '&';
    }
    return title;
}

// Calls itself for submenus, which get their labels unchanged because only titles on the bar need
// bar_title(). Entries that open a submenu are not put in leaves, so selector 17 finds no file for
// them.
vmenu *build_menu(FormulaMenus &menus, const FormulaMenuEntry &e, bool on_bar = false) {
    vmenu *m = vmenuCreate();
    vmenuSetTitle(m, on_bar ? bar_title(e.label, e.mnemonic).c_str() : e.label.c_str());
    if (e.pinnable && vmenuPinnableSupported())
        vmenuSetPinnable(m, true);
    vmenuSetNotify(m, &menu_notify);
    for (const FormulaMenuEntry &c : e.entries) {
        vmenuItem *i = menu_entry(c.label, c.mnemonic);
        vobjectSetTag(i, vnameInternGlobal("frm_menu_item"));
        if (c.is_menu)
            vmenuItemSetSubmenu(i, build_menu(menus, c));
        else
            menus.leaves[i] = c;
        vmenuAppendItem(m, i);
    }
    return m;
}

// Without a menu file name, or when the file cannot be read, the dialog simply keeps its fixed
// menus. A read error goes to the error stream, not to a warning window.
void build_formula_menus(vmenubar *bar) {
    char path[KSM_INSTALL_PATH_SIZE + 1] = {};
    if (!bar || !editor.dialog || KSM_get_formula_menu_file_name(path) != 0)
        return;
    UserMenuError error;
    UserMenu *root = usermenu_read(path, &error);
    if (!root) {
        fprintf(ksm_ReturnStdErr(), "%s %s\n", error.message.c_str(), error.word.c_str());
        return;
    }
    std::vector<std::string> refused;
    const std::vector<FormulaMenuEntry> tree = formula_menu_tree(root, &refused);
    // The tree is used below after root is gone, so its entries must not point into root.
    usermenu_free(root);
    for (const std::string &label : refused)
        g_pop_warning(editor.dialog,
                      "Unable to create button \"%s;\" buttons must be specified within menus.",
                      label.c_str());
    FormulaMenus *menus = formula_menus();
    if (!menus)
        menus = vwindowAdopt(editor.dialog, std::make_unique<FormulaMenus>());
    for (const FormulaMenuEntry &e : tree) {
        vmenu *m = build_menu(*menus, e, true);
        // Keeping the menu here lets set_state() reach its entries and lets the listing and
        // choosing functions find it.
        editor.menus.push_back(m);
        vmenubarAppendMenu(bar, m);
    }
}

// One line of a fixed menu. A null tag makes it a separator; otherwise the tag must be a name in
// kCommandNames, which ties the entry to its command and its enabled state.
struct FixedEntry {
    const char *title, *tag;
    bool toggle;
};

vmenu *fixed_menu(const char *title, const char *tag, std::initializer_list<FixedEntry> entries) {
    vmenu *m = vmenuCreate();
    vmenuSetTitle(m, title);
    vobjectSetTag(m, vnameInternGlobal(tag));
    for (const FixedEntry &e : entries) {
        // The entry's letter is the one its title marks with "&", which the entry does not show.
        std::string label = e.title;
        const int mnemonic = usermenu_mnemonic(label.data());
        // usermenu_mnemonic() takes out the "&" within the string's own buffer, so the string
        // still has its old length. "Save &As..." has 11 characters and must shrink to the 10 of
        // "Save As...".
        label.resize(std::strlen(label.c_str()));
        vmenuItem *i = e.tag ? menu_entry(label, mnemonic) : vmenuSeparatorCreate();
        if (e.tag) {
            vobjectSetTag(i, vnameInternGlobal(e.tag));
            if (e.toggle) {
                vmenuItemSetToggle(i, true);
                // View entries start ticked; toggle_value() later reads this flag from the entry
                // that was chosen.
                vmenuItemSetOn(i, true);
            }
        }
        vmenuAppendItem(m, i);
    }
    editor.menus.push_back(m);
    return m;
}

// Menus appear in the order they are appended, so the formula menus stand between View and Help.
void build_menus() {
    auto *bar = dynamic_cast<vmenubar *>(formula_item("menubar"));
    if (!bar)
        return;
    vmenubarAppendMenu(bar, fixed_menu("&File", "file_button",
                                       {{"&Open...", "open_button", false},
                                        {"&Save", "save_button", false},
                                        {"Save &As...", "save_as_button", false},
                                        {"", nullptr, false},
                                        {"&Close", "close_button", false}}));
    vmenubarAppendMenu(bar, fixed_menu("&Edit", "edit_button",
                                       {{"C&lear", "clear_button", false},
                                        {"&Default", "default_button", false},
                                        {"Co&mments...", "comments_button", false}}));
    vmenubarAppendMenu(bar, fixed_menu("&View", "view_button",
                                       {{"&Generic", "generic_button", true},
                                        {"&Relations", "relations_button", true},
                                        {"Speci&fic", "specific_button", true}}));
    build_formula_menus(bar);
    vmenubarAppendMenu(bar, fixed_menu("&Help", "help_menu", {{"&Help", "help_button", false}}));
}

// ---- commands and handlers ----

int command(vcommand *cmd, vobject *sender) {
    // Selectors are positions in kCommandNames. Returns 1 for those handled here and 0 for others,
    // such as the empty slot 16.
    const int selector = vcommandGetSelector(cmd);
    switch (selector) {
    case 0:
        open_chooser(false);
        return 1;
    case 1:
        save();
        return 1;
    case 2:
        open_chooser(true);
        return 1;
    case 3:
        formula_close();
        return 1;
    case 4:
        // Clear only blanks the two fields. The formula of the layer stays until Apply is pressed.
        set_text("desc_textitem", "");
        set_text("generic_text", "");
        set_state("apply_button", true);
        return 1;
    case 5:
        // Unlike Clear, this changes the layer at once and notifies the listeners; the refresh
        // they trigger brings the new text into the field.
        if (formula_current_layer() && rebuild_formula("INPUT1"))
            notify_change(CHANGE_FORMULA, nullptr);
        return 1;
    case 6:
    case 7:
    case 8: {
        const char *view = selector == 6   ? "generic_container"
                           : selector == 7 ? "relations_container"
                                           : "specific_text";
        vdialogItem *i = formula_item(view);
        show_view(view, toggle_value(sender, !(i && vdialogItemIsShown(i))));
        return 1;
    }
    case 9:
        open_comments();
        return 1;
    case 10:
        if (g_ksm_help(nullptr, "FORMULA") != 0)
            warn("No Help Available");
        return 1;
    case 11:
        apply();
        return 1;
    case 12:
    case 13:
    case 14:
    case 15: {
        // Page selectors 12 to 15 share one branch because the selector indexes the button's own
        // name.
        vdialogItem *b = formula_item(kCommandNames[selector]);
        if (b && b != editor.selected_page)
            formula_show_page(b);
        else if (auto *t = dynamic_cast<vtoggle *>(b))
            vtoggleSetValue(t, 1); // pressing the selected page keeps it selected
        return 1;
    }
    case 17: {
        FormulaMenus *menus = formula_menus();
        const vmenuItem *i = dynamic_cast<vmenuItem *>(sender);
        // The sender may be something other than the entry itself; menu_notify() has then recorded
        // which one was chosen.
        if (!i && menus)
            i = menus->last_chosen;
        if (!menus || !i)
            return 1;
        auto it = menus->leaves.find(i);
        if (it != menus->leaves.end())
            choose_leaf(it->second);
        return 1;
    }
    default:
        return 0;
    }
}

// Without a layer there is nothing to apply to, so typing leaves the button disabled.
void generic_changed(vdialogItem *, vevent *, int code) {
    if (code == vnotifyTEXT_CHANGED && editor.layer)
        set_state("apply_button", true);
}

// The description is written straight into the layer when the field is committed and does not wait
// for Apply. The field is then set from the stored copy.
void description_committed(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    auto *t = dynamic_cast<vtextitem *>(item);
    Stream *layer = formula_current_layer();
    if (!t || !layer)
        return;
    const std::string text = vtextitemGetText(t);
    free(layer->formula.Description);
    layer->formula.Description = strdup(text.c_str());
    vtextitemSetText(t, layer->formula.Description);
}

void window_event(vdialog *, vevent *ev) {
    if (!ev || ev->type != veventWINDOW_STATE)
        return;
    if (ev->state == 1) { // iconified
        // An iconified dialog stops listening, which spares it a refresh for each change.
        notify_register(0, &formula_changed);
    } else if (ev->state == 0 && vwindowIsOpen(editor.dialog)) { // restored
        // Changes made while the dialog was iconified were not heard, so a full refresh must
        // follow the registration. The open test keeps a closed dialog from registering itself
        // again.
        notify_register(kListenFlags, &formula_changed);
        formula_refresh();
    }
}

// Sends the window's own close request through formula_close(), so that listening stops as it does
// with the Close command.
vbool close_hook(vwindow *) {
    formula_close();
    return 0;
}

bool build() {
    g_ksmguig_init();
    vdialog *d = g_dialog_plus("formula_dialog", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s", "Unable to obtain Formula dialog");
        return false;
    }
    // These items are checked before editor.dialog is set, so a dialog that lacks one is destroyed
    // without leaving a pointer to it in the editor.
    for (const char *n : {"apply_button", "desc_textitem", "generic_text"})
        if (!g_item_recurse_plus(d, n, __FILE__, __LINE__)) {
            g_pop_warning(nullptr, "%s", "Unable to obtain items within Formula dialog");
            vdialogDestroy(d);
            return false;
        }
    // formula_item() searches editor.dialog and returns null until it is set, so this must precede
    // the lookups below.
    editor.dialog = d;
    g_set_icon(d, "Formula", 0);
    vdialogSetNotify(d, &window_event);
    vwindowSetCloseHook(d, &close_hook);
    g_create_dialog_command_space(d, command_table(), &command);
    vdialogItemSetNotify(formula_item("generic_text"), &generic_changed);
    vdialogItemSetNotify(formula_item("desc_textitem"), &description_committed);
    layer_type_buttons_attach(d);
    // Must exist before the first set_state() or show_view(); added to the command space under
    // vname_State, it makes the states stored there available to the dialog's commands.
    editor.states = vdictCreate();
    if (vcommandSpace *space = vwindowGetSpace(d))
        vcommandSpaceAddDict(space, vname_State, editor.states);
    if (auto *b = dynamic_cast<vtoggle *>(formula_item("inputs_button")))
        vtoggleSetValue(b, 1);
    // The recorded page must agree with the toggle set above and with the containers hidden below,
    // since command() compares against it to tell whether a page is already selected.
    editor.selected_page = formula_item("inputs_button");
    for (const char *page : {"regions_container", "datasets_container", "variables_container"})
        if (vdialogItem *p = formula_item(page))
            vdialogItemHide(p);
    build_menus();
    built = true;
    return true;
}

} // namespace

FormulaEditor *formula_editor() {
    return &editor;
}

// Null before the dialog is built or when no item has the name, so callers test the result or cast
// it with dynamic_cast, which passes null through.
vdialogItem *formula_item(const char *name) {
    return editor.dialog ? g_item_recurse_plus(editor.dialog, name, __FILE__, __LINE__) : nullptr;
}

// Of any type, not just raster; it can therefore differ from editor.layer, which is null for other
// layers.
Stream *formula_current_layer() {
    Algorithm *a = current_algorithm();
    return a ? a->current_layer : nullptr;
}

// Parses at the first request and then returns the cached tree without looking at the argument
// again, so the cache must be dropped whenever the layer or its text changes. The editor owns the
// tree; callers must not free it or keep it past formula_drop_tree(). The parser's message is
// freed without being shown.
ExprNode *formula_tree(Stream *layer) {
    if (!editor.tree && layer && layer->formula.text) {
        ExprNode *tree = nullptr;
        char *message = string_to_expr(&tree, layer->formula.text);
        free(message);
        editor.tree = tree;
    }
    return editor.tree;
}

void formula_drop_tree() {
    if (editor.tree)
        free_ExprNode(editor.tree);
    editor.tree = nullptr;
}

// Makes sure there is an image window, builds the dialog the first time, and fills it before it
// appears. Registration comes before the refresh, so later changes are heard. Calling it again
// with the dialog already open refreshes and raises it.
void formula_open_cb() {
    if (!alg_window_dest())
        open_image_window(nullptr);
    if (!built && !build())
        return;
    notify_register(kListenFlags, &formula_changed);
    formula_refresh();
    diagram_show_formula_selection();
    init_layer_button_tips();
    if (vwindowIsIconified(editor.dialog))
        vwindowUniconify(editor.dialog);
    vdialogOpen(editor.dialog);
    g_set_title_icon(editor.dialog);
    vwindowRaise(editor.dialog);
}

// Stops listening first, then closes. The dialog is not destroyed, so the next opening reuses it.
void formula_close() {
    notify_register(0, &formula_changed);
    if (editor.dialog)
        vdialogClose(editor.dialog);
}

void formula_show_layer(Stream *layer) {
    if (!built)
        return;
    // A non-raster layer is shown like no layer at all: empty fields and disabled commands.
    if (!is_raster_type(layer))
        layer = nullptr;
    // Only a change of layer drops the tree here. A caller that has changed the text of the same
    // layer must drop it first, as formula_refresh() and formula_load_file() do.
    if (layer != editor.layer)
        formula_drop_tree();
    // Set before the fields are filled, because the handlers and helpers used from here on read
    // editor.layer.
    editor.layer = layer;
    set_text("generic_text", layer && layer->formula.text ? layer->formula.text : "");
    g_item_set_enabled(formula_item("generic_container"), layer != nullptr);
    formula_fill_pages(layer);
    formula_show_specific(layer);
    set_text("desc_textitem",
             layer && layer->formula.Description ? layer->formula.Description : "");
    show_comments_text();
    // Comes last so that Apply ends up disabled even if filling the text field switched it on.
    update_states();
}

// Dropping the tree first matters when the layer is the same but its text has changed, which
// formula_show_layer() cannot tell.
void formula_refresh() {
    formula_drop_tree();
    formula_show_layer(formula_current_layer());
}

void formula_changed(int flag, void *) {
    switch (flag) {
    case CHANGE_WINDOW:
    case CHANGE_ALGORITHM:
    case CHANGE_LAYERS:
    case CHANGE_LAYER:
    case CHANGE_DATASET:
    case CHANGE_FORMULA:
        // While this flag is set, a change is taken as the dialog's own and does not reload the
        // fields.
        if (!editor.change_from_here)
            formula_refresh();
        break;
    default:
        break;
    }
}

// Returns 1 when the layer has taken the formula and 0 otherwise; open_chosen() passes this on.
// Failures of reading or installing are shown as warnings here, so callers need not report them
// again.
int formula_load_file(const char *path) {
    if (!is_raster_type(editor.layer)) {
        warn("Can't load formula into non-raster layer.");
        return 0;
    }
    Stream *layer = formula_current_layer();
    if (!layer || !path)
        return 0;
    Formula *loaded = nullptr;
    if (eg_formula(&loaded, path) != 0) {
        warn(KSS_error_text());
        // A failed read can still leave an object behind, which has to be freed too.
        if (loaded)
            ef_formula(loaded);
        return 0;
    }
    formula_drop_tree();
    // Relative names inside the formula are resolved against the directory of its own file; the
    // algorithm's directory serves only when the path yields none.
    std::string dir = dir_of(path);
    if (dir.empty())
        dir = algorithm_dir();
    if (!dir.empty())
        KSMfrm_convert_to_abs(loaded, dir.c_str());
    const int rc = new_formula(layer, loaded, 0);
    // Freed whether or not the layer accepted it, and so before the result is tested.
    ef_formula(loaded);
    if (rc != 0) {
        warn(KSS_error_text());
        return 0;
    }
    // Filled directly, not left to the notification, which formula_changed() ignores while
    // change_from_here is set.
    formula_show_layer(layer);
    notify_change(CHANGE_FORMULA, nullptr);
    return 1;
}

// Null until the dialog has been built; it stays set after closing.
vdialog *formula_dialog() {
    return editor.dialog;
}

// Null until the comments have been opened once.
vdialog *formula_comments_dialog() {
    return editor.comments;
}

namespace {
// Prints each entry before the contents of its submenu, with paths such as "File/Open...".
// Separators are skipped and a missing tag is printed as "".
void list_menu(const vmenu *m, const std::string &prefix,
               void (*print)(const char *, const char *, int)) {
    for (const vmenuItem *i : m->items) {
        if (i->separator)
            continue;
        const std::string path = prefix + "/" + i->title;
        print(path.c_str(), i->tag ? i->tag : "", i->enabled ? 1 : 0);
        if (i->submenu)
            list_menu(i->submenu, path, print);
    }
}

// Builds paths the same way as list_menu(), so a printed path can be used for the search. Where
// two entries have the same path, the first one met wins.
vmenuItem *find_entry(vmenu *m, const std::string &prefix, const std::string &path) {
    for (vmenuItem *i : m->items) {
        const std::string p = prefix + "/" + i->title;
        if (p == path)
            return i;
        if (i->submenu)
            if (vmenuItem *found = find_entry(i->submenu, p, path))
                return found;
    }
    return nullptr;
}
} // namespace

void formula_list_menus(void (*print)(const char *, const char *, int)) {
    for (const vmenu *m : editor.menus) {
        std::string title = m->title;
        // Removes each "&", both markers and doubled ones: "&File" is listed as "File" and "R&&&D"
        // as "RD". formula_choose_menu_entry() must strip titles in the same way for listed paths
        // to match.
        std::erase(title, '&');
        list_menu(m, title, print);
    }
}

// Takes a path in the form formula_list_menus() prints; it must not be null. Returns false when no
// entry matches.
bool formula_choose_menu_entry(const char *path) {
    for (vmenu *m : editor.menus) {
        std::string title = m->title;
        std::erase(title, '&');
        if (vmenuItem *i = find_entry(m, title, path)) {
            // The entry may lie in a submenu, so it is chosen in its own menu where it has one,
            // and in the top menu otherwise.
            vmenuChoose(i->menu ? i->menu : m, i);
            return true;
        }
    }
    return false;
}
