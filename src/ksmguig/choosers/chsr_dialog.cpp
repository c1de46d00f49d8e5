// The shared file chooser dialog: one per process, of a class derived from the toolkit's file
// chooser class. Its body (directory list, name field, OK, Apply and Cancel, menu bar) is made
// here from toolkit items; the library adds the file-type filters, the "Directories" and "KWV
// URL History" menus, the Info... and Comments... buttons, the two "this layer only" buttons,
// extension completion, the existence and name-clash checks and the memory of the last
// directory and of the dialog's rectangle.
#include "chsr_internal.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/file_name_clashes.h"
#include "kestrum/rectify/point_extractor.h"
#include "kestrum/util/strings.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/dlink_chsr.h"
#include "ksmguig/icons.h"
#include "ksmguig/lastdir.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Works as one state machine over the struct c, which holds the dialog, its items and the served
// record. g_chsr_open makes the dialog if needed, points c.served at the caller's record and fills
// menus, filters and listing from it. Whatever the user picks ends up as text in the name field;
// OK and Apply carry it through ok_or_apply and apply_handler, the layer buttons through
// layer_only, to chsr_accept_file or chsr_accept_url. Those ask the record's notify callback and
// store the name only when it agrees. The record is borrowed, so its owner has to call
// chsr_forget_served before freeing it.
constexpr int kUrlHistory = 10;
// Items in a row are two less than this in height and rows advance by four more, so a row is 24
// tall and the next starts 30 higher, which leaves a gap of 6.
constexpr int kRowHeight = 26;
constexpr int kButtonWidth = 90;
constexpr int kOnlyButtonWidth = 150;
constexpr int kTypesLabelWidth = 90;

// All state of the one dialog. The body's pointers are null until g_filechsr_create has run, and
// those of the added items until the first g_chsr_open, which is why code that may run earlier
// tests dialog or setup_done first.
struct Chooser {
    vclass *cls = nullptr;
    vfilechsr *dialog = nullptr;
    // Borrowed, not owned. It stays set after the dialog closes, until another record is opened or
    // chsr_forget_served clears it.
    g_chsr_info *served = nullptr;
    // Kept apart from the window's own open state: while it is false, g_chsr_get_chsr and
    // g_chsr_get_info answer null even though dialog and served may be set.
    bool shown = false;
    bool prefer_native = false;
    bool setup_done = false;
    // While set, OK and Apply still enter a directory named in the field, but they hand nothing to
    // the record; OK then merely closes the dialog.
    bool apply_removed = false;
    // The body.
    vmenubar *menubar = nullptr;
    vmenu *directories = nullptr;
    vmenu *url_history = nullptr;
    vdialogItem *look_in = nullptr;
    vtextitem *directory_field = nullptr;
    vlistview *list = nullptr;
    vdialogItem *name_label = nullptr;
    vtextitem *name_field = nullptr;
    vcontainer *confirm = nullptr;
    vbutton *ok = nullptr;
    vbutton *apply = nullptr;
    vbutton *cancel = nullptr;
    // Added by the one-time set-up.
    vbutton *info = nullptr;
    vbutton *comments = nullptr;
    vbutton *ok_only = nullptr;
    vbutton *apply_only = nullptr;
    vdialogItem *types_label = nullptr;
    voptionmenu *types = nullptr;
    int types_rows = 0;
    // Runs in step with the items of the menu: directories_notify finds the target by the item's
    // index, so both must be cleared and filled together.
    std::vector<std::string> directory_items; // what the "Directories" items go into
    // Entry k is row k of the list view. list_notify and select_file rely on that, so a change
    // here needs the rows set anew, as read_listing does.
    std::vector<ksmguig::ChsrEntry> entries;  // the rows of the directory list
    // The button area's height as layout_root last used it. Zero at the start differs from any
    // computed height, so the first layout_buttons call also lays out the whole dialog.
    int area_height = 0;
};
Chooser c;

// --- small helpers ----------------------------------------------------------------------------

bool is_dir(const std::string &p) {
    // stat follows symbolic links, so a link to a directory counts as one; a path that can't be
    // examined counts as no directory.
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Falls back to the root when getcwd fails, which includes a path too long for the buffer.
std::string working_directory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// Adds a separator only where one is needed: "/" and "a" give "/a", "/a" and "b" give "/a/b". An
// absolute name is not recognised here, so callers test for that first.
std::string join(const std::string &dir, const std::string &name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The size test keeps the root intact: "/a//" becomes "/a", while "/" stays "/".
std::string strip_trailing_separators(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string text_of(vtextitem *t) {
    return t ? vtextitemGetText(t) : "";
}

vdialogItem *label(const char *title) {
    vdialogItem *l = vdialogItemCreate(vlabelGetDefaultClass());
    vdialogItemSetTitle(l, title);
    return l;
}

vbutton *button(vname tag, const char *title, vdialogItemNotify notify) {
    vbutton *b = vbuttonCreate();
    vobjectSetTag(b, tag);
    vdialogItemSetTitle(b, title);
    vdialogItemSetNotify(b, notify);
    return b;
}

void selection_state();

// --- the directory listing --------------------------------------------------------------------

void read_listing() {
    if (!c.dialog)
        return;
    // Stands in while no record is served, so that the listing can be made before the first
    // opening.
    static g_chsr_info every{}; // no filters: every entry
    ksmguig::chsr_list_directory(c.served ? c.served : &every, c.dialog->directory.c_str(),
                                 c.entries);
    // The row count is set before the cells are written, and it also drops rows left from a longer
    // listing.
    vlistviewSetDimensions(c.list, int(c.entries.size()), 1);
    for (std::size_t k = 0; k < c.entries.size(); ++k)
        vlistviewSetCellText(c.list, int(k), 0,
                             (c.entries[k].name + (c.entries[k].directory ? "/" : "")).c_str());
    // A selected row number would now point at a different entry, so the selection goes with the
    // old rows.
    vlistviewClearSelection(c.list);
    g_position_text(c.directory_field, c.dialog->directory.c_str());
}

// Stores the directory without a trailing separator, the form in which select_file cuts a
// directory from a path; otherwise its comparison would see a change where there is none. Whether
// the directory exists is not checked here.
void go_into(const std::string &dir) {
    c.dialog->directory = strip_trailing_separators(dir);
    read_listing();
}

// The name shown in the name field (a file of the current directory is shown by its name).
void select_file(const std::string &path) {
    // Splits at the last slash: "/a/b.kwv" gives "/a" and "b.kwv". For "/b.kwv" the slash is at 0,
    // and the directory is then taken one character long, "/", not empty. A bare name belongs to
    // the current directory.
    auto slash = path.rfind('/');
    std::string dir =
        slash == std::string::npos ? c.dialog->directory : path.substr(0, slash ? slash : 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Has to come before the search for the row below, since go_into replaces c.entries.
    if (dir != c.dialog->directory)
        go_into(dir);
    c.dialog->fileName = name;
    vtextitemSetText(c.name_field, name.c_str());
    vlistviewClearSelection(c.list);
    // Directories are passed over, so one that bears the same name is not selected. A name that is
    // not listed, such as that of a file still to be saved, leaves no row selected.
    for (std::size_t k = 0; k < c.entries.size(); ++k)
        if (!c.entries[k].directory && c.entries[k].name == name) {
            vlistviewSelectRow(c.list, int(k), 1);
            vlistviewScrollToRow(c.list, int(k));
        }
    selection_state();
}

// --- selection state and the added buttons ----------------------------------------------------

void selection_state() {
    // The four buttons handled here don't exist before the one-time set-up, while the name field
    // can already report changes.
    if (!c.setup_done)
        return;
    bool selected = !text_of(c.name_field).empty();
    int type = c.served ? c.served->type : -1;
    auto enable = [](vbutton *b, bool on) {
        if (on)
            vdialogItemEnable(b);
        else
            vdialogItemDisable(b);
    };
    // With no name there is nothing for the added buttons to act on, so all four are disabled
    // whatever the record's type.
    if (!selected) {
        for (vbutton *b : {c.info, c.comments, c.ok_only, c.apply_only})
            enable(b, false);
        return;
    }
    // Information is offered for these record types alone. Without a served record the type is -1,
    // which matches none of them.
    bool info_type =
        type == 2 || type == 10 || type == 12 || type == 13 || type == 14 || type == 15;
    enable(c.info, info_type);
    if (type != 11)
        enable(c.comments, true);
    bool extra = c.served && c.served->extra_buttons;
    enable(c.ok_only, extra);
    enable(c.apply_only, extra);
}

// --- layout -----------------------------------------------------------------------------------

void tie(vspringdom *d, vspringdomObject *o, int connection, vspringdomObject *target, int edge,
         int base, bool stretch = false) {
    // In the layouts below, a null target ties the item to its container, and an item that is its
    // own target gets a size: WIDTH with base 100 and stretch asks for a width of 100 that may
    // grow.
    g_connect(d, o, connection, target, edge, 0, base, stretch ? 1 : 0);
}

// One row of items from the left, at `y` from the bottom; the last may stretch to the right.
void row(vspringdom *d, const std::vector<std::pair<vdialogItem *, int>> &items, int y,
         bool stretch_last) {
    // The first item starts 10 from the left and each later one 8 after its neighbour: three
    // buttons 90 wide begin at 10, 108 and 206.
    vspringdomObject *prev = nullptr;
    for (std::size_t k = 0; k < items.size(); ++k) {
        vspringdomObject *o = vspringdomAddObject(d, items[k].first);
        if (prev)
            tie(d, o, vspringLEFT_OUT, prev, vspringEDGE_RIGHT, 8);
        else
            tie(d, o, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 10);
        bool stretch = stretch_last && k + 1 == items.size();
        tie(d, o, vspringWIDTH, o, vspringEDGE_RIGHT, items[k].second, stretch);
        // A stretching width needs something to stretch to, so the last item is also tied to the
        // container's right edge.
        if (stretch)
            tie(d, o, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 10);
        tie(d, o, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, y);
        tie(d, o, vspringHEIGHT, o, vspringEDGE_BOTTOM, kRowHeight - 2);
        prev = o;
    }
}

// The dialog's own layout: the menu bar at the top, the button area at the bottom, the file
// area between them.
void layout_root() {
    // An object must be added before another can be tied to it, so the bar and the button area
    // come first. The list is added last and tied between the directory field and the name field,
    // so it takes up the height that is left.
    vspringdom *d = vspringdomCreate();
    vspringdomObject *bar = vspringdomAddObject(d, c.menubar);
    tie(d, bar, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0);
    tie(d, bar, vspringWIDTH, bar, vspringEDGE_RIGHT, 100, true);
    tie(d, bar, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0);
    tie(d, bar, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0);
    tie(d, bar, vspringHEIGHT, bar, vspringEDGE_BOTTOM, 24);
    vspringdomObject *area = vspringdomAddObject(d, c.confirm);
    tie(d, area, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0);
    tie(d, area, vspringWIDTH, area, vspringEDGE_RIGHT, 100, true);
    tie(d, area, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0);
    tie(d, area, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0);
    // The height is fixed at the moment of compiling, so a change of c.area_height has no effect
    // until this function runs again.
    tie(d, area, vspringHEIGHT, area, vspringEDGE_BOTTOM, c.area_height);
    vspringdomObject *look = vspringdomAddObject(d, c.look_in);
    tie(d, look, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 10);
    tie(d, look, vspringWIDTH, look, vspringEDGE_RIGHT, 70);
    tie(d, look, vspringTOP_OUT, bar, vspringEDGE_BOTTOM, 6);
    tie(d, look, vspringHEIGHT, look, vspringEDGE_BOTTOM, 24);
    vspringdomObject *dir = vspringdomAddObject(d, c.directory_field);
    tie(d, dir, vspringLEFT_OUT, look, vspringEDGE_RIGHT, 6);
    tie(d, dir, vspringWIDTH, dir, vspringEDGE_RIGHT, 100, true);
    tie(d, dir, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 10);
    tie(d, dir, vspringTOP_OUT, bar, vspringEDGE_BOTTOM, 6);
    tie(d, dir, vspringHEIGHT, dir, vspringEDGE_BOTTOM, 24);
    vspringdomObject *name_label = vspringdomAddObject(d, c.name_label);
    tie(d, name_label, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 10);
    tie(d, name_label, vspringWIDTH, name_label, vspringEDGE_RIGHT, 70);
    tie(d, name_label, vspringBOTTOM_OUT, area, vspringEDGE_TOP, 8);
    tie(d, name_label, vspringHEIGHT, name_label, vspringEDGE_BOTTOM, 24);
    vspringdomObject *name = vspringdomAddObject(d, c.name_field);
    tie(d, name, vspringLEFT_OUT, name_label, vspringEDGE_RIGHT, 6);
    tie(d, name, vspringWIDTH, name, vspringEDGE_RIGHT, 100, true);
    tie(d, name, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 10);
    tie(d, name, vspringBOTTOM_OUT, area, vspringEDGE_TOP, 8);
    tie(d, name, vspringHEIGHT, name, vspringEDGE_BOTTOM, 24);
    vspringdomObject *list = vspringdomAddObject(d, c.list);
    tie(d, list, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 10);
    tie(d, list, vspringWIDTH, list, vspringEDGE_RIGHT, 100, true);
    tie(d, list, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 10);
    tie(d, list, vspringTOP_OUT, dir, vspringEDGE_BOTTOM, 6);
    tie(d, list, vspringHEIGHT, list, vspringEDGE_BOTTOM, 60, true);
    tie(d, list, vspringBOTTOM_OUT, name, vspringEDGE_TOP, 6);
    // What is installed is the compiled result; the constraints themselves are needed no further
    // and are destroyed.
    vcontainerSetArrangement(vdialogGetItemList(c.dialog), vspringdomCompile(d));
    vspringdomDestroy(d);
}

// The button area: the file types at the bottom, the dialog's buttons above them, and the two
// "this layer only" buttons in a row of their own when the served record asks for them.
void layout_buttons() {
    // Read from the served record at each call, so g_chsr_open must set c.served first and call
    // this again for each record.
    bool extra = c.served && c.served->extra_buttons;
    vspringdom *d = vspringdomCreate();
    std::vector<std::pair<vdialogItem *, int>> types_row = {{c.types_label, kTypesLabelWidth}};
    if (c.types)
        types_row.push_back({c.types, 200});
    if (c.setup_done)
        row(d, types_row, 6, true);
    // Before the set-up the buttons sit at 6 and the area becomes 38 high. After it the types row
    // takes 6, the buttons move to 36 and the height is 68, or 98 with the layer buttons at 66.
    int y = c.setup_done ? 6 + kRowHeight + 4 : 6;
    std::vector<std::pair<vdialogItem *, int>> buttons = {
        {c.ok, kButtonWidth}, {c.apply, kButtonWidth}, {c.cancel, kButtonWidth}};
    if (c.setup_done) {
        buttons.push_back({c.info, kButtonWidth});
        buttons.push_back({c.comments, kButtonWidth});
    }
    row(d, buttons, y, false);
    y += kRowHeight + 4;
    if (c.setup_done) {
        if (extra) {
            row(d, {{c.ok_only, kOnlyButtonWidth}, {c.apply_only, kOnlyButtonWidth}}, y, false);
            y += kRowHeight + 4;
            vdialogItemShow(c.ok_only);
            vdialogItemShow(c.apply_only);
        } else {
            // These items stay in the container but are not part of this arrangement, so nothing
            // would give them a proper place; hiding them keeps them off the other rows.
            vdialogItemHide(c.ok_only);
            vdialogItemHide(c.apply_only);
        }
    }
    vcontainerSetArrangement(c.confirm, vspringdomCompile(d));
    vspringdomDestroy(d);
    // The dialog's layout depends on this one through the area's height alone, so it is compiled
    // anew only when that height changes, as when a record with layer buttons follows one without.
    if (y + 2 != c.area_height) {
        c.area_height = y + 2;
        layout_root();
    }
}

// --- the filter list --------------------------------------------------------------------------

void choose_filter(int row, bool from_list);

// Passing true marks a choice made by the user, which in open mode also clears the name field;
// g_chsr_open passes false for a choice it makes itself.
void types_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyVALUE)
        choose_filter(voptionmenuGetSelection(c.types), true);
}

// Builds a fresh menu with one row for each filter, in the order of the linked list; entry_at
// depends on that order to get from a row back to its filter.
void fill_types() {
    g_chsr_info *r = c.served;
    vmenu *m = vmenuCreate();
    int n = 0, selected = -1;
    for (const g_chsr_ext *e = r ? r->filters : nullptr; e; e = e->next, ++n) {
        vmenuAppendItem(m, vmenuItemCreate(ksmguig::chsr_filter_row(e).c_str()));
        // The first extension alone may be shared by several filters, so the description has to
        // match too. The first filter that matches both wins; with none, row 0 is shown while the
        // record's current filter is left as it is.
        const char *first = e->extensions ? e->extensions[0] : nullptr;
        const char *current = r->current_extensions ? r->current_extensions[0] : nullptr;
        if (selected < 0 && first && current && std::strcmp(first, current) == 0 &&
            e->description && r->current_description &&
            std::strcmp(e->description, r->current_description) == 0)
            selected = n;
    }
    voptionmenuSetMenu(c.types, m);
    c.types_rows = n <= 7 ? n + 1 : 7;
    voptionmenuSetSelection(c.types, selected < 0 ? 0 : selected);
}

// Walks the linked list, so row 2 gives the third filter. A row beyond the end, or a missing
// record, gives null; a negative row gives the first filter.
const g_chsr_ext *entry_at(const g_chsr_info *r, int row) {
    const g_chsr_ext *e = r ? r->filters : nullptr;
    for (int k = 0; e && k < row; ++k)
        e = e->next;
    return e;
}

// Three texts stay as they are: an empty one, one that ends in a slash and so names a directory,
// and any text when the extension is "*.*", which names no particular type.
void replace_extension(vtextitem *item, const char *ext) {
    std::string text = text_of(item);
    if (text.empty() || std::strcmp(ext, "*.*") == 0 || text.back() == '/')
        return;
    char *replaced = KSM_replace_ext(text.c_str(), ext);
    if (replaced) {
        vtextitemSetText(item, replaced);
        safe_free(replaced);
    }
}

// Finds the extractor by the current filter's description, ignoring case, and gives the first
// match a chance to ask for its own settings. The two catch-all rows belong to no extractor and
// are skipped; their descriptions end in a space, which the comparison needs.
void call_point_extractor(g_chsr_info *r) {
    const char *desc = r->current_description ? r->current_description : "";
    if (strcasecmp(desc, "All Supported Files ") == 0 || strcasecmp(desc, "All Files ") == 0)
        return;
    for (point_extractor *p = ksm_point_extractor_get_extractor_list(); p; p = p->next) {
        if (!p->description || strcasecmp(p->description, desc) != 0)
            continue;
        // Loading comes before the test of the function pointer below. A failure ends the search
        // with a warning, and no other extractor is tried.
        if (ksm_point_extractor_load_symbols(p) != 0) {
            g_pop_warning(c.dialog, "Error loading point extractor functions from %s\n",
                          p->library_file_name ? p->library_file_name : "");
            return;
        }
        if (p->GetDataSourceSpecifications && p->GetDataSourceSpecifications(r->client_data))
            g_pop_warning(c.dialog, "Point extractor chooser function failed: %s",
                          KSS_error_text());
        return;
    }
}

// Makes a filter row current in the record, lists the directory again and then adapts the name: in
// open mode a user's choice empties it, in save mode the name gets the filter's first extension.
void choose_filter(int row, bool from_list) {
    g_chsr_info *r = c.served;
    const g_chsr_ext *e = entry_at(r, row);
    if (!e)
        return;
    // Must precede read_listing, which makes the list from what the served record holds.
    ksmguig::chsr_set_current(r, e->extensions, e->description);
    ksmguig::chsr_remember_filter(r);
    read_listing();
    if (r->point_extractor)
        call_point_extractor(r);
    if (r->open_mode) {
        // When g_chsr_open restores the filter that suits the record's file, the name must
        // survive; a filter picked by the user makes the old name unsuitable, so it is cleared
        // below.
        if (!from_list)
            return;
        // A record without an item of its own borrows the chooser's name field, and from then on
        // an accepted name is written there.
        if (!r->name_item)
            r->name_item = c.name_field;
        vtextitemSetText(r->name_item, "");
        return;
    }
    // Without a current extension "*.*" is used, for which replace_extension changes nothing.
    const char *first =
        r->current_extensions && r->current_extensions[0] ? r->current_extensions[0] : "*.*";
    if (r->name_item)
        replace_extension(c.name_field, first);
    else
        r->name_item = c.name_field;
    // The record's item (the name field itself when it had none) gets the same.
    replace_extension(r->name_item, first);
}

// --- the URL history --------------------------------------------------------------------------

std::string url_pref(int k) {
    // The preference key of history entry k, counted from 0 with the newest first: entry 3 is "URL
    // Hist spec3".
    return "URL Hist spec" + std::to_string(k);
}

void rebuild_menubar() {
    // The bar shows its menus as they were appended: append them again.
    c.menubar->menus.clear();
    vmenubarAppendMenu(c.menubar, c.directories);
    vmenubarAppendMenu(c.menubar, c.url_history);
}

// Takes the item at index 0 each time, because the rest move up after a removal. Each item is
// removed from the menu before it is destroyed, so that the menu never holds a dead one.
void clear_menu(vmenu *m) {
    while (vmenuGetItemCount(m) > 0) {
        vmenuItem *i = vmenuGetItemAt(m, 0);
        vmenuRemoveItem(m, i);
        vobjectDestroy(i);
    }
}

// Only fills the name field; the URL goes to the record when OK or Apply is pressed.
void url_menu_notify(vmenu *, vmenuItem *item) {
    vtextitemSetText(c.name_field, item->title.c_str());
    selection_state();
}

void directories_notify(vmenu *m, vmenuItem *item) {
    int k = vmenuGetItemIndex(m, item);
    if (k >= 0 && std::size_t(k) < c.directory_items.size())
        go_into(c.directory_items[std::size_t(k)]);
}

// Reads until the first empty preference, so the history has to be stored without gaps. The menu
// bar is not rebuilt here: g_chsr_open calls this before fill_directories, which does so for both
// menus.
void load_url_history() {
    clear_menu(c.url_history);
    for (int k = 0; k < kUrlHistory; ++k) {
        char *url = g_load_string_pref(url_pref(k).c_str(), "");
        bool stop = !*url;
        if (!stop)
            vmenuAppendItem(c.url_history, vmenuItemCreate(url));
        safe_free(url);
        if (stop)
            break;
    }
}

// Moves a URL to the front of the history. With a, b, c stored, adding B gives B, a, c, since the
// older entry is found without regard to case.
void remember_url(const char *url) {
    vmenu *m = c.url_history;
    vmenuInsertItem(m, vmenuItemCreate(url), 0);
    // Starts at 1 to leave the entry just inserted alone. Ending after one match is enough, as
    // each addition removes the earlier duplicate.
    for (int k = 1; k < vmenuGetItemCount(m); ++k)
        if (KSS_strcasecmp(vmenuGetItemAt(m, k)->title.c_str(), url) == 0) {
            vmenuItem *old = vmenuGetItemAt(m, k);
            vmenuRemoveItem(m, old);
            vobjectDestroy(old);
            break;
        }
    // The history held at most ten before the insertion, so there can be only one entry too many,
    // the one at index 10.
    if (vmenuGetItemCount(m) > kUrlHistory) {
        vmenuItem *old = vmenuGetItemAt(m, kUrlHistory);
        vmenuRemoveItem(m, old);
        vobjectDestroy(old);
    }
    // Every position is written, because an insertion at the front shifts the others.
    for (int k = 0; k < vmenuGetItemCount(m); ++k)
        g_save_string_pref(url_pref(k).c_str(), vmenuGetItemAt(m, k)->title.c_str());
    rebuild_menubar();
}

// --- handlers ---------------------------------------------------------------------------------

int apply_handler(const std::string &selected) {
    // Returns 1 when the record accepted the name and 0 otherwise. A URL in the name field takes
    // precedence over the path passed in.
    g_chsr_info *r = c.served;
    int result = 0;
    std::string field = text_of(c.name_field);
    if (KSM_path_is_url(field.c_str())) {
        // A URL without an extension is completed with ".kwv", and the field is updated so that it
        // shows what is really handed over. If no completed text comes back, the URL is used as
        // typed.
        char *ext = KSM_get_ext(field.c_str());
        if (!ext) {
            char *with = KSM_add_ext(field.c_str(), ".kwv");
            field = with ? with : field;
            safe_free(with);
            vtextitemSetText(c.name_field, field.c_str());
        }
        safe_free(ext);
        result = ksmguig::chsr_accept_url(r, field.c_str(), 0);
    } else {
        result = ksmguig::chsr_accept_file(r, selected.c_str(), 0);
        if (result) {
            // The accepted name may be a file that the callback has just written, so the directory
            // is read again before the name is looked for in the list.
            read_listing();
            if (c.dialog->mode == vfilechsrDIRECTORY && is_dir(selected))
                go_into(selected);
            else
                select_file(selected);
        }
    }
    // The rectangle is remembered whether or not the name was accepted.
    ksmguig::chsr_save_rect();
    return result;
}

// OK and Apply of the dialog's body: a directory named in a file chooser is entered; anything
// else goes to the apply handler (OK then closes when it accepts).
void ok_or_apply(bool close) {
    if (!c.served)
        return;
    std::string field = text_of(c.name_field);
    std::string path;
    if (KSM_path_is_url(field.c_str())) {
        path = field;
    } else if (field.empty()) {
        // An empty name means nothing in a file chooser, but in a directory chooser it stands for
        // the directory being shown.
        if (c.dialog->mode != vfilechsrDIRECTORY)
            return;
        path = c.dialog->directory;
    } else {
        path = field[0] == '/' ? field : join(c.dialog->directory, field);
        // In a directory chooser this branch is skipped: there a named directory is the answer,
        // not a place to go to.
        if (c.dialog->mode != vfilechsrDIRECTORY && is_dir(path)) {
            go_into(path);
            vtextitemSetText(c.name_field, "");
            selection_state();
            return;
        }
    }
    // Comes after the directory branch, so moving about by typed names works even when the apply
    // handler is switched off.
    if (c.apply_removed) {
        if (close)
            vwindowClose(c.dialog);
        return;
    }
    // A refused name keeps the dialog open, so the user can correct it.
    if (apply_handler(path) == 1 && close)
        vwindowClose(c.dialog);
}

// Saves the rectangle, then lets the record decide: a cancel_notify that returns 0 keeps the
// dialog open. Without one, cancelling is agreed to.
int cancel_handler() {
    ksmguig::chsr_save_rect();
    g_chsr_info *r = c.served;
    if (r && r->cancel_notify)
        return r->cancel_notify(r, nullptr, r->client_data, 0);
    return 1;
}

void ok_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyACTIVATE)
        ok_or_apply(true);
}
void apply_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyACTIVATE)
        ok_or_apply(false);
}
void cancel_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyACTIVATE && cancel_handler())
        vwindowClose(c.dialog);
}
// Closing by the window itself asks the same question as Cancel, so the record can refuse either
// way.
vbool close_hook(vwindow *) {
    return cancel_handler() ? 1 : 0;
}

// The counterpart of ok_or_apply that passes 1 as the layer_only argument. The name is resolved by
// chsr_resolve_name_field, which expands environment variables; if it names a directory, that is
// entered and nothing is accepted.
void layer_only(bool close) {
    g_chsr_info *r = c.served;
    if (!r)
        return;
    std::string field = text_of(c.name_field);
    int accepted = 0;
    if (KSM_path_is_url(field.c_str())) {
        accepted = ksmguig::chsr_accept_url(r, field.c_str(), 1);
    } else {
        std::string path;
        if (ksmguig::chsr_resolve_name_field(true, &path))
            accepted = ksmguig::chsr_accept_file(r, path.c_str(), 1);
    }
    if (accepted && close) {
        ksmguig::chsr_save_rect();
        vwindowClose(c.dialog);
        c.shown = false;
    }
}
void ok_only_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyACTIVATE)
        layer_only(true);
}
void apply_only_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyACTIVATE)
        layer_only(false);
}

// A record whose dataset header is set is described under its own dataset name, and the path is
// ignored; otherwise the file at the path is described.
void show_information(const std::string &path) {
    g_chsr_info *r = c.served;
    if (g_chsr_dshdr_is_set(r))
        ksmguig::chsr_header_tools().show_info_from_name(r->dataset_name, 1);
    else
        ksmguig::chsr_header_tools().show_info_from_name(path.c_str(), 0);
}

bool path_or_error(std::string *path) {
    if (ksmguig::chsr_resolve_name_field(true, path))
        return true;
    // The error has to be set first, because KSS_error_text on the next line reports the one set
    // last.
    kss_error::cannot_open_file("");
    g_pop_warning(c.dialog, "%s", KSS_error_text());
    return false;
}

void info_notify(vdialogItem *, vevent *, int code) {
    std::string path;
    // path_or_error stands last in the condition because it can enter a directory or show a
    // warning, which must not happen for notifications other than a click.
    if (code == vnotifyACTIVATE && c.served && path_or_error(&path))
        show_information(path);
}

void comments_notify(vdialogItem *, vevent *, int code) {
    std::string path;
    if (code == vnotifyACTIVATE && c.served && path_or_error(&path))
        ksmguig::chsr_header_tools().comment_edit(path.c_str(), c.served->type);
}

// The directory list: a row chosen puts its name into the name field; a double click enters a
// directory or accepts a file.
void list_notify(vdialogItem *, vevent *, int code) {
    // Without a selected row there is nothing to act on. The upper bound guards the lookup in
    // c.entries.
    int row = vlistviewGetSelectedRow(c.list);
    if (row < 0 || std::size_t(row) >= c.entries.size())
        return;
    // This refers into c.entries, which go_into refills. On a double click join builds its own
    // string before that happens, and e must not be used afterwards.
    const ksmguig::ChsrEntry &e = c.entries[std::size_t(row)];
    if (code == vnotifyDOUBLE_CLICK) {
        if (e.directory) {
            go_into(join(c.dialog->directory, e.name));
            vtextitemSetText(c.name_field, "");
            selection_state();
        } else {
            ok_or_apply(true);
        }
        return;
    }
    if (code != vnotifySELECT)
        return;
    // In a file chooser a single click on a directory leaves the name alone, so a name typed for
    // saving survives a look through the directories.
    if (!e.directory || c.dialog->mode == vfilechsrDIRECTORY)
        vtextitemSetText(c.name_field, e.name.c_str());
    selection_state();
    // The selection follower: the open comment editor and Information dialog follow.
    std::string path;
    // Passing false keeps a single click on a directory from entering it; such a row gives no
    // path, so the open windows keep what they show.
    if (c.setup_done && c.served && ksmguig::chsr_resolve_name_field(false, &path) &&
        fileexists(path.c_str())) {
        if (ksmguig::chsr_header_tools().comment_editor_is_open())
            ksmguig::chsr_header_tools().comment_edit(path.c_str(), c.served->type);
        if (ksmguig::chsr_header_tools().show_info_is_open())
            show_information(path);
    }
}

// The white space at the end of a typed name goes when the edit ends (Return, or the focus moving
// on to a button), before the name is used: taken at each keystroke, it would be the space just
// typed between two words.
void name_field_notify(vdialogItem *item, vevent *, int code) {
    if (code == vnotifyCOMMIT && c.setup_done) {
        std::string text = text_of(static_cast<vtextitem *>(item));
        std::size_t end = text.size();
        // The cast is needed because isspace is undefined for negative values, which a plain char
        // can have for bytes above 127.
        while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])))
            --end;
        // The text is set only when something was cut off: "map.kwv  " is rewritten as "map.kwv",
        // while "my map.kwv" is not touched.
        if (end != text.size())
            vtextitemSetText(static_cast<vtextitem *>(item), text.substr(0, end).c_str());
        return;
    }
    if (code == vnotifyTEXT_CHANGED)
        selection_state();
}

void window_notify(vdialog *, vevent *ev) {
    if (ev->type == veventRESIZE && (ev->state & 1))
        ksmguig::chsr_save_rect();
}

// --- the class --------------------------------------------------------------------------------

int chooser_button_down(vobject *obj, vevent *ev) {
    // A triple click acts as a single click, a fourfold click as a double click.
    while (ev->clicks > 2)
        ev->clicks -= 2;
    auto super = vclassSuper<vobjectEventMethod>(c.cls, vobjectBUTTON_DOWN);
    return super ? super(obj, ev) : 0;
}

// Starts from the inherited minimum and widens it to the natural width of the button area, so the
// window can't be made too narrow for its buttons. The height stays as inherited.
void chooser_min_size(vobject *obj, int *w, int *h) {
    if (auto super = vclassSuper<vobjectSizeMethod>(c.cls, vobjectMIN_SIZE))
        super(obj, w, h);
    int aw = 0, ah = 0;
    // The size may be asked for while the dialog is still being made, before build_body has
    // created the container and its arrangement.
    if (c.confirm && vcontainerGetArrangement(c.confirm)) {
        vspringSolutionNaturalSize(vcontainerGetArrangement(c.confirm), &aw, &ah);
        *w = std::max(*w, aw);
    }
}

void build_body() {
    vdialog *d = c.dialog;
    c.menubar = vmenubarCreate();
    vdialogAppendItem(d, c.menubar);
    c.directories = vmenuCreate();
    vmenuSetTitle(c.directories, "&Directories");
    vmenuSetNotify(c.directories, &directories_notify);
    c.url_history = vmenuCreate();
    vmenuSetTitle(c.url_history, "KWV URL &History");
    vmenuSetNotify(c.url_history, &url_menu_notify);
    c.look_in = label("Look in:");
    vdialogAppendItem(d, c.look_in);
    c.directory_field = vtextitemCreate();
    // Shows the directory only; changes come through the list, the menu or a path typed as a name.
    vtextitemSetEditable(c.directory_field, 0);
    vdialogAppendItem(d, c.directory_field);
    c.list = vlistviewCreate();
    vobjectSetTag(c.list, g_kit_name(KN_List1));
    vlistviewSetSelectMode(c.list, vlistviewSELECT_SINGLE);
    vdialogItemSetNotify(c.list, &list_notify);
    vdialogAppendItem(d, c.list);
    c.name_label = label("File name:");
    vdialogAppendItem(d, c.name_label);
    c.name_field = vtextitemCreate();
    vdialogItemSetNotify(c.name_field, &name_field_notify);
    vdialogAppendItem(d, c.name_field);
    // The buttons belong to this container, not to the dialog, so they have an arrangement of
    // their own, measured from the container's bottom edge.
    c.confirm = vcontainerCreate();
    vdialogAppendItem(d, c.confirm);
    c.ok = button(g_kit_name(KN_ok), "OK", &ok_notify);
    c.apply = button(g_kit_name(KN_apply), "Apply", &apply_notify);
    c.cancel = button(g_kit_name(KN_cancel), "Cancel", &cancel_notify);
    for (vbutton *b : {c.ok, c.apply, c.cancel})
        vcontainerAppendItem(c.confirm, b);
    vdialogSetDefaultItem(d, c.ok);
    vdialogSetCancelItem(d, c.cancel);
    vwindowSetCloseHook(d, &close_hook);
    vdialogSetNotify(d, &window_notify);
    // Sets a starting directory without listing it; the first listing is read when a record is
    // opened.
    c.dialog->directory = working_directory();
    rebuild_menubar();
    // Must come last: it ends in layout_root, which uses every item made above.
    layout_buttons();
}

// The set-up at the first opening.
void one_time_setup() {
    vdialogItemSetNotify(c.name_field, &name_field_notify);
    // The directory list is sorted directories first, then by name without regard to case, and
    // chooses one row at a time; it is never narrower than 200.
    const vrect *lr = vdialogItemGetRect(c.list);
    // The rectangle is copied before it is changed, since the toolkit hands out a pointer to
    // const.
    if (lr->w < 200) {
        vrect r = *lr;
        r.w = 200;
        vdialogItemSetRect(c.list, &r);
    }
    c.info = button(g_kit_name(KN_g_chsr_edit_button), "Info...", &info_notify);
    c.comments = button(g_kit_name(KN_g_chsr_comments_button), "Comments...", &comments_notify);
    c.ok_only = button(g_kit_name(KN_g_chsr_ok_only_button), "OK this layer only", &ok_only_notify);
    c.apply_only = button(g_kit_name(KN_g_chsr_apply_only_button), "Apply this layer only",
                          &apply_only_notify);
    for (vbutton *b : {c.info, c.comments, c.ok_only, c.apply_only})
        vcontainerAppendItem(c.confirm, b);
    c.types_label = label("Files of Type:");
    vobjectSetTag(c.types_label, g_kit_name(KN_files_of_type_label));
    vcontainerAppendItem(c.confirm, c.types_label);
    c.types = voptionmenuCreate();
    vobjectSetTag(c.types, g_kit_name(KN_files_of_type));
    vdialogItemSetColor(c.types, vcolorATTR_BACKGROUND, vcolorGetWhite());
    vdialogItemSetNotify(c.types, &types_notify);
    vcontainerAppendItem(c.confirm, c.types);
    // Set once all the added items exist and before layout_buttons, which tests it to decide
    // whether to place them.
    c.setup_done = true;
    layout_buttons();
    const vrect *r = vwindowGetRect(c.dialog);
    vrect grown = *r;
    // Makes room for the two further buttons: a dialog of 500 by 400 grows to 550 by 440, while
    // one already taller than 440 keeps its height.
    grown.w = short(r->w + 50);
    grown.h = short(std::max<int>(r->h, 440));
    vwindowSetRect(c.dialog, &grown);
    c.dialog->placed = false; // still to be placed over the screen
}

// Fills the menu and c.directory_items in step, so that an item's index leads to its directory. A
// record without start directories gets an empty menu, not the one of the record before.
void fill_directories(g_chsr_info *r) {
    clear_menu(c.directories);
    c.directory_items.clear();
    char **dirs = nullptr;
    int n = 0;
    if (r->start_directories && KSM_split_path(&dirs, &n, r->start_directories) == 0) {
        for (int k = 0; k < n; ++k) {
            c.directory_items.push_back(dirs[k]);
            vmenuAppendItem(c.directories, vmenuItemCreate(dirs[k]));
        }
        KSM_free_patharray(dirs, n);
    }
    // Done even when no directory was added. It also brings the history that load_url_history has
    // just read onto the bar.
    rebuild_menubar();
}

} // namespace

namespace ksmguig {

// May still give a record after the dialog has closed; g_chsr_get_info is the variant that answers
// null while the chooser is not shown.
g_chsr_info *chsr_served() {
    return c.served;
}

vfilechsr *chsr_dialog() {
    return c.dialog;
}

bool chsr_is_shown() {
    return c.shown;
}

void chsr_clear_shown() {
    c.shown = false;
}

vtextitem *chsr_name_field() {
    return c.name_field;
}

// Info, Comments and the two layer buttons are null until the first g_chsr_open has made them.
vbutton *chsr_button(ChsrButton which) {
    switch (which) {
    case ChsrButton::Ok:
        return c.ok;
    case ChsrButton::Apply:
        return c.apply;
    case ChsrButton::Cancel:
        return c.cancel;
    case ChsrButton::Info:
        return c.info;
    case ChsrButton::Comments:
        return c.comments;
    case ChsrButton::OkOnly:
        return c.ok_only;
    case ChsrButton::ApplyOnly:
        return c.apply_only;
    }
    return nullptr;
}

vlistview *chsr_list() {
    return c.list;
}

vmenu *chsr_menu(bool url_history) {
    return url_history ? c.url_history : c.directories;
}

int chsr_files_of_type_rows() {
    return c.types_rows;
}

// Leads the dialog to a file, a URL or a directory. With no file name the directory is used if it
// is absolute, else the working directory; a URL goes straight into the name field; a directory is
// entered, and any other path is selected by select_file.
void chsr_point_at(const char *file_name, const char *directory) {
    if (!c.dialog)
        return;
    if (!file_name || !*file_name) {
        if (directory && KSM_path_is_abs(directory)) {
            // A writable copy, terminator included, because the separators are converted in place.
            std::vector<char> d(directory, directory + std::strlen(directory) + 1);
            KSM_convert_to_native_sep(d.data());
            go_into(d.data());
        } else {
            go_into(working_directory());
        }
        return;
    }
    if (KSM_path_is_url(file_name)) {
        vtextitemSetText(c.name_field, file_name);
        selection_state();
        return;
    }
    std::vector<char> copy(file_name, file_name + std::strlen(file_name) + 1);
    KSM_convert_to_native_sep(copy.data());
    std::string path = copy.data();
    // A directory is given one trailing slash, so "/a//" becomes "/a/" and the root stays "/". The
    // test below then sends it to go_into, not to select_file, which would take its last part for
    // a file name.
    bool directory_path = is_dir(path);
    if (directory_path)
        path = strip_trailing_separators(path) + (path == "/" ? "" : "/");
    if (directory_path && (c.dialog->mode == vfilechsrDIRECTORY || path.back() == '/')) {
        go_into(path);
        if (c.dialog->mode != vfilechsrDIRECTORY)
            vtextitemSetText(c.name_field, "");
    } else {
        select_file(path);
    }
    selection_state();
}

void chsr_layout_buttons() {
    if (c.dialog)
        layout_buttons();
}

void chsr_save_rect() {
    // Needs a served record, so callers that drop the record must call this first.
    if (c.dialog && c.served)
        g_put_last_g_chsr_rect_no_das(vwindowGetRect(c.dialog));
}

// Completes the name, checks it, asks the record's notify callback, and changes the record only
// after the callback agrees. It returns 1 then and 0 for any refusal, in which case the name item,
// the stored name and the last directory stay as they were.
int chsr_accept_file(g_chsr_info *record, const char *path, int layer_only) {
    if (!record || !path)
        return 0;
    std::string p = chsr_complete(record, path);
    bool url = KSM_path_is_url(p.c_str());
    struct stat st;
    bool exists = !url && stat(p.c_str(), &st) == 0;
    // Remembers that stat succeeded and st is filled in; exists can also become true below without
    // that, and st must not be read then.
    bool by_toolkit = exists;
    int generic_kind = 0;
    // Opening gives a name that stat can't find a second try, since it may name something other
    // than an ordinary file.
    if (!exists && !url && record->open_mode) {
        int mode = 0;
        if (ksm_generic_filemode(p.c_str(), &mode) == 0) {
            exists = true;
            generic_kind = mode;
        }
    }
    // A batch record may name files that don't exist; for the others the user is told and the
    // dialog goes on.
    if (record->open_mode && !record->batch && !exists && !url) {
        g_pop_warning(c.dialog, "Unable to load non-existent file:\n\t%s", p.c_str());
        return 0;
    }
    // Clashes matter only where a file is about to be written, so opening and choosing a directory
    // skip this, as does a record that asks to ignore them. The message is freed on both paths.
    if (!record->open_mode && !record->directory_chooser && !record->ignore_name_clash) {
        char *message = nullptr;
        if (KSM_fspec_clashes(p.c_str(), &message)) {
            g_pop_warning(c.dialog, "%s", message ? message : "");
            safe_free(message);
            return 0;
        }
        safe_free(message);
    }
    if (by_toolkit) {
        // The kind must fit the chooser: a directory for a directory chooser, a regular file for
        // the others. A new name in save mode has no kind yet and passes.
        bool ok = record->directory_chooser ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
        if (!ok)
            return 0;
    } else if (exists && generic_kind != KSM_FILEMODE_DEVICE) {
        // What was found by ksm_generic_filemode alone is accepted only as a device.
        return 0;
    }
    // The callback and the record get the name without trailing slashes, "/data" for "/data/",
    // whereas the name item shows the completed text. A URL is left untouched, as its last slash
    // may matter.
    std::string name = url ? p : strip_trailing_separators(p);
    if (!record->notify || !record->notify(record, name.c_str(), record->client_data, layer_only))
        return 0;
    g_position_text(record->name_item, p.c_str());
    // The record owns this copy and the one it replaces, which is freed here.
    char *copy = strsave(name.c_str());
    safe_free(record->file_name);
    record->file_name = copy;
    g_put_last_dir_no_das(name.c_str());
    return 1;
}

// Takes a URL as it stands, without completion or checks of existence. Only records that open
// accept one, for there is no saving to a URL; the outcome is 1 or 0 as in chsr_accept_file.
int chsr_accept_url(g_chsr_info *record, const char *url, int layer_only) {
    if (!record || !url || !*url || !record->open_mode)
        return 0;
    if (!record->notify || !record->notify(record, url, record->client_data, layer_only))
        return 0;
    g_position_text(record->name_item, url);
    char *copy = strsave(url);
    safe_free(record->file_name);
    record->file_name = copy;
    g_put_last_dir_no_das(url);
    // The history is kept in a menu of the dialog, so without a dialog there is nowhere to add the
    // URL.
    if (c.dialog)
        remember_url(url);
    return 1;
}

// Turns the typed name into a full path: environment variables are expanded, a relative name is
// joined to the shown directory, and the record's completion is applied last. On false, for an
// empty name or a directory, the output is left untouched.
bool chsr_resolve_name_field(bool enter_directories, std::string *path) {
    if (!c.dialog)
        return false;
    std::string text = text_of(c.name_field);
    if (text.empty())
        return false;
    char *expanded = KSS_expand_env_vars(text.c_str());
    std::string p = expanded ? expanded : "";
    safe_free(expanded);
    if (p.empty())
        return false;
    // Tested after the expansion, since a name that begins with a variable may turn out to be
    // absolute.
    if (!KSM_path_is_abs(p.c_str()))
        p = join(c.dialog->directory, p);
    if (is_dir(p)) {
        // The flag separates the buttons, where naming a directory means going there, from the
        // list's follower, which must not move the dialog.
        if (enter_directories) {
            go_into(p);
            vtextitemSetText(c.name_field, "");
            selection_state();
        }
        return false;
    }
    *path = c.served ? chsr_complete(c.served, p.c_str()) : p;
    return true;
}

// Does nothing for a record other than the served one, so an owner can call it without knowing
// whose turn it is. The pointer is cleared last, because saving the rectangle needs it.
void chsr_forget_served(g_chsr_info *record) {
    if (c.served != record)
        return;
    chsr_save_rect();
    if (c.dialog && vwindowIsOpen(c.dialog))
        vwindowClose(c.dialog);
    c.shown = false;
    c.served = nullptr;
}

} // namespace ksmguig

ksmguig::ChsrHeaderTools &ksmguig::chsr_header_tools() {
    // Made at the first call and shared by all callers afterwards, so it can be used whatever the
    // order in which static objects are set up.
    static ChsrHeaderTools tools;
    return tools;
}

namespace {
// g_ksmguig_init makes the shared dialog too.
const bool g_chsr_maker_named = (ksmguig::set_file_chooser_maker(&g_filechsr_create), true);
} // namespace

// Repeated calls do nothing, so both the library's start-up and g_chsr_open can call it.
void g_filechsr_create() {
    if (c.dialog)
        return;
    c.cls = vclassSpawn(vfilechsrGetDefaultClass());
    vclassSetName(c.cls, "g_filechsr");
    // Both overrides are put into the class before the dialog is created from it, and c.cls is set
    // by then because they look up their inherited versions through it.
    vclassSet(c.cls, vobjectBUTTON_DOWN, &chooser_button_down);
    vclassSet(c.cls, vobjectMIN_SIZE, &chooser_min_size);
    c.dialog = static_cast<vfilechsr *>(vobjectCreate(c.cls));
    vobjectSetTag(c.dialog, vnameInternGlobal("g_filechsr"));
    build_body();
    // The chooser is always the library's own: the native-dialog mark has no effect.
    (void)c.prefer_native;
}

namespace {

// Whether one of the record's filters takes the file's extension (or takes every file).
bool takes_extension(const g_chsr_info *record, const char *path) {
    // A record without filters takes any file. An empty extension, "*" and ".*" match everything,
    // and they are the only ones that match a file without an extension; the others are compared
    // without regard to case.
    char *ext = KSM_get_ext(path);
    bool yes = !record->filters;
    for (const g_chsr_ext *e = record->filters; e && !yes; e = e->next)
        for (std::size_t k = 0; e->extensions && e->extensions[k] && !yes; ++k) {
            const char *x = e->extensions[k];
            yes = !*x || std::strcmp(x, "*") == 0 || std::strcmp(x, ".*") == 0 ||
                  (ext && strcasecmp(x, ext) == 0);
        }
    safe_free(ext);
    return yes;
}

} // namespace

// Sets up the dialog for one record and shows it. The body and the added items are made at the
// first call, while everything that depends on the record is set again at each call, since the
// last one may have been of another kind.
void g_chsr_open(g_chsr_info *record) {
    if (!record)
        return;
    g_filechsr_create();
    if (!c.setup_done)
        one_time_setup();
    load_url_history();
    // Has to precede the filter list, the button layout and the listing, which all read c.served.
    c.served = record;
    vfilechsrSetMode(c.dialog, record->directory_chooser ? vfilechsrDIRECTORY
                               : record->open_mode       ? vfilechsrOPEN
                                                         : vfilechsrSAVE);
    vwindowSetModal(c.dialog, record->modal);
    vwindowSetTitle(c.dialog, record->title && *record->title ? record->title : "File Chooser");
    vdialogItemSetTitle(c.ok, record->directory_chooser ? "Choose" : "OK");
    // Comes before fill_directories, which turns the record's list into menu items.
    ksmguig::chsr_refresh_start_directories(record);
    fill_directories(record);
    fill_types();
    const char *desc = record->current_description ? record->current_description : "";
    // Lets the record's file choose the filter: with filters for ".tif" and then ".kwv", the name
    // "a.kwv" selects row 1. The two catch-all filters are left in place, as they cover the file
    // already.
    if (std::strcmp(desc, "All Supported Files ") != 0 && std::strcmp(desc, "All Files ") != 0 &&
        record->file_name) {
        char *ext = KSM_get_ext(record->file_name);
        int row = 0, found = -1;
        for (const g_chsr_ext *e = record->filters; e && ext && found < 0; e = e->next, ++row)
            for (std::size_t k = 0; e->extensions && e->extensions[k]; ++k)
                if (strcasecmp(e->extensions[k], ext) == 0) {
                    found = row;
                    break;
                }
        safe_free(ext);
        if (found >= 0) {
            voptionmenuSetSelection(c.types, found);
            // Passing false keeps the name in open mode, since this is not a choice made by the
            // user.
            choose_filter(found, false);
        }
    }
    layout_buttons();
    vwindowSetLeader(c.dialog, record->parent);
    // A dialog that is already open stays where the user put it when another record takes over.
    if (!vwindowIsOpen(c.dialog))
        g_window_place(c.dialog, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    read_listing();
    if (record->batch)
        ksmguig::chsr_dlink_keep_open();
    g_dlink_chsr_close();
    // The last directory is remembered by file type, under the current filter's first extension,
    // else that of the first filter, else a single space.
    const char *key =
        record->current_extensions && record->current_extensions[0] ? record->current_extensions[0]
        : record->filters && record->filters->extensions && record->filters->extensions[0]
            ? record->filters->extensions[0]
            : " ";
    char *last = nullptr;
    vrect rect{-1, -1, -1, -1};
    g_get_last_dir_no_das(key, &last, &rect);
    // The width of -1 set above survives when no rectangle is remembered for this key, and the
    // dialog then keeps its place and size.
    if (rect.w != -1)
        vwindowSetRect(c.dialog, &rect);
    c.shown = true;
    if (vwindowIsIconified(c.dialog))
        vwindowUniconify(c.dialog);
    vwindowOpen(c.dialog);
    g_set_title_icon(c.dialog);
    vwindowRaise(c.dialog);
    std::string last_path = last ? last : "";
    safe_free(last);
    // Asks whether the folder of a path exists; the file itself may be missing, as with a name
    // proposed for saving.
    auto dirname_is_dir = [](const char *p) {
        char *dir = KSM_get_dirname(p);
        bool yes = dir && isdirectory(dir);
        safe_free(dir);
        return yes;
    };
    // The one chooser serves every record: a record without a name of its own shows none, not
    // the name the chooser showed last for another kind of file.
    if (record->directory_chooser == 0)
        vtextitemSetText(c.name_field, "");
    // The starting point is the record's own absolute name if its folder exists, else the last
    // path used for this file type, else the first start directory. If none applies, the dialog
    // stays in the directory it was showing.
    if (record->file_name && KSM_path_is_abs(record->file_name) &&
        (KSM_path_is_url(record->file_name) || dirname_is_dir(record->file_name))) {
        ksmguig::chsr_point_at(record->file_name, nullptr);
    } else if (!last_path.empty() &&
               (fileexists(last_path.c_str()) || dirname_is_dir(last_path.c_str()))) {
        if (!record->open_mode && !record->directory_chooser && !isdirectory(last_path.c_str()) &&
            !takes_extension(record, last_path.c_str())) {
            // Saving proposes the last folder, never a file of another kind by name.
            char *dir = KSM_get_dirname(last_path.c_str());
            ksmguig::chsr_point_at(nullptr, dir);
            safe_free(dir);
        } else {
            ksmguig::chsr_point_at(last_path.c_str(), nullptr);
        }
    } else if (record->start_directories) {
        std::string first = record->start_directories;
        // The list is separated by semicolons, so "/a;/b" gives "/a"; without a semicolon find
        // returns npos and the whole text is kept. A relative entry is passed as null, which leads
        // to the working directory.
        first = first.substr(0, first.find(';'));
        ksmguig::chsr_point_at(nullptr, KSM_path_is_abs(first.c_str()) ? first.c_str() : nullptr);
    }
    // A proposed name is selected, as choosers do, so that a name typed replaces it instead of
    // running on from its end where the field kept the focus from the last use.
    if (!text_of(c.name_field).empty())
        vtextitemSelectAll(c.name_field);
    // Brings the buttons into line with the new record even when no name was set above.
    selection_state();
}

// Hides the chooser but keeps the dialog and c.served, so the next opening can use the dialog
// again; dropping the record is left to chsr_forget_served.
void g_chsr_close() {
    if (c.dialog && vwindowIsOpen(c.dialog))
        vwindowClose(c.dialog);
    c.shown = false;
}

vdialog *g_chsr_get_chsr() {
    return c.shown ? c.dialog : nullptr;
}

g_chsr_info *g_chsr_get_info() {
    return c.shown ? c.served : nullptr;
}

void g_chsr_set_prefer_native(int flag) {
    c.prefer_native = flag != 0;
}

void g_chsr_disable_apply(int flag) {
    c.apply_removed = flag != 0;
}

vfsDir *g_chsr_vfsOpenDir(const char *path) {
    // A drive root is a Windows matter: paths open as they are.
    return vfsOpenDir(path);
}
