// The ARC/INFO and ARC/PLOT choosers: a workspace picked through the file chooser, its coverages
// in an option menu, the coverage kind as toggles, and a third field (line width or ARC/PLOT
// commands), handed on as an ARC/INFO coverage name string.
#include "ksmguig/arc_chsr.h"

#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/strings.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs two dialogs, each backed by one static Chooser that serves one caller's record at a time.
// Opening a chooser unpacks the record's string into workspace, cover and third field, points the
// record at the chooser's slots, and refills the coverage menu from the workspace. A path typed in
// the caller's own text item or picked in the file chooser goes through the same refill. Go packs
// the dialog's fields into a new string, stores it in the record and hands a copy to the notify
// callback. The workspace must be expanded before the refill opens it.
struct Chooser {
    bool plot = false;
    vdialog *dialog = nullptr;
    g_chsr_info *ws_chooser = nullptr;
    // These three strings are heap copies owned by the chooser and replaced through set_text.
    char *workspace = nullptr;
    char *cover = nullptr;
    char *third = nullptr;
    // Null when no workspace could be opened and after go has closed it, so test it before reading
    // the coverage list.
    ArcWorkspace *ws = nullptr;
    bool extra = false; // the coverage menu carries a typed name as its first entry
    // The record the dialog reports to; null before the first opening and after
    // g_arc_chsr_free_info drops it.
    g_arc_chsr_info *served = nullptr;
};
Chooser g_info_chooser{false};
Chooser g_plot_chooser{true};

// Modes 2 and up belong to the ARC/PLOT chooser; a null record falls to the ARC/INFO one.
Chooser &chooser_of(const g_arc_chsr_info *r) {
    return r && r->mode >= 2 ? g_plot_chooser : g_info_chooser;
}

// Copies text before freeing the old value, so text may be the slot's own string. Null text leaves
// the slot null.
void set_text(char **slot, const char *text) {
    char *copy = text ? strsave(text) : nullptr;
    safe_free(*slot);
    *slot = copy;
}

std::string str(const char *t) {
    return t ? t : "";
}

// Falls back to the unexpanded text when the expansion yields null; a null t gives an empty
// string.
std::string expanded(const char *t) {
    if (!t)
        return "";
    char *e = KSS_expand_env_vars(t);
    std::string out = e ? e : t;
    safe_free(e);
    return out;
}

// Null when the dialog is not loaded or the item found is not a T, since dynamic_cast gives null
// on a mismatch. Callers test the result, which lets the two dialogs share code although their
// items differ.
template <class T> T *item(Chooser &c, const char *name) {
    return c.dialog ? dynamic_cast<T *>(g_item_recurse_plus(c.dialog, name, __FILE__, __LINE__))
                    : nullptr;
}

vtextitem *text_item(Chooser &c, const char *name) {
    return item<vtextitem>(c, name);
}

// Records hold the address of c.ws, so clearing it here also shows them that the workspace is
// closed.
void close_ws(Chooser &c) {
    if (c.ws)
        ksmarc_close_ws(&c.ws);
    c.ws = nullptr;
}

bool writable_dir(const std::string &p) {
    struct stat st {};
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           access(p.c_str(), W_OK) == 0;
}

// The parent directory of a path: "/data/ws/roads" gives "/data/ws", "/data" gives "/", and a bare
// "roads" gives ".". A two-character drive such as "C:" is its own directory.
std::string dir_part(const std::string &path) {
    if (path.size() == 2 && path[1] == ':')
        return path;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The part after the last slash: "/data/ws/roads" gives "roads", and a path ending in a slash
// gives an empty name.
std::string last_name(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void invalid_path(const char *path) {
    g_pop_warning(nullptr, "%s '%s' %s", "An invalid pathname has been specified:", path,
                  "Please re-enter a valid path.");
}

// Index 0 is single, 1 double and 2 dBASE; -1 turns them all off. The ARC/PLOT chooser skips index
// 2, as it has no dBASE kind.
void set_toggles(Chooser &c, int on_index, bool enabled) {
    const char *const names[3] = {"cover_type_float", "cover_type_double", "cover_type_dbf"};
    for (int k = 0; k < 3; ++k) {
        if (c.plot && k == 2)
            continue;
        if (auto *t = item<vtoggle>(c, names[k])) {
            vtoggleSetValue(t, k == on_index ? 1 : 0);
            if (enabled)
                vdialogItemEnable(t);
            else
                vdialogItemDisable(t);
        }
    }
}

// The kind of coverage `name` of the open workspace: 0 single, 1 double, 2 dBASE tables.
int cover_kind(Chooser &c, const char *name, bool *opened) {
    ArcCoverHandle *h = nullptr;
    *opened = c.ws && ksmarc_open_cover(name, c.ws, &h) == 0 && h;
    // A coverage that does not open counts as double precision; `opened` tells this apart from a
    // real 1.
    if (!*opened)
        return 1;
    // The dBASE flag is tested first, so a handle with both flags set gives 2, not 1.
    int kind = h->dbase ? 2 : h->double_precision ? 1 : 0;
    ksmarc_close_cover(&h);
    return kind;
}

// Rebuilds the coverage menu from the open workspace and brings the text item and kind toggles
// into line with it. The rebuilt menu has no typed entry, so `extra` is reset along with it.
void fill_menu(Chooser &c, g_arc_chsr_info *r, const char *cover) {
    auto *menu_item = item<voptionmenu>(c, "cover_name");
    vtextitem *cover_text = text_item(c, "cover_name_text");
    vmenu *menu = vmenuCreate();
    const int count = c.ws ? c.ws->cover_count : 0;
    c.extra = false;
    const bool open_mode_0 = r && r->open_mode == 0;
    // With no workspace or an empty one, a disabled placeholder row stands in the menu, and the
    // function returns before anything indexes cover_names.
    if (count <= 0) {
        vmenuAppendItem(menu, vmenuItemCreate("No coverages found"));
        // The menu is handed to the option menu item; when there is no item to take it, it is
        // destroyed here.
        if (menu_item) {
            voptionmenuSetMenu(menu_item, menu);
            voptionmenuSetSelection(menu_item, 0);
            vdialogItemDisable(menu_item);
        } else {
            vmenuDestroy(menu);
        }
        if (cover_text)
            vtextitemSetText(cover_text, "");
        set_toggles(c, -1, open_mode_0);
        return;
    }
    // A cover that is null or not in the list leaves row 0 selected. With roads, rivers and soils,
    // "soils" selects 2 and "lakes" selects 0.
    int selected = 0;
    for (int k = 0; k < count; ++k) {
        vmenuAppendItem(menu, vmenuItemCreate(c.ws->cover_names[k]));
        if (cover && std::strcmp(cover, c.ws->cover_names[k]) == 0)
            selected = k;
    }
    if (menu_item) {
        voptionmenuSetMenu(menu_item, menu);
        voptionmenuSetSelection(menu_item, selected);
        vdialogItemEnable(menu_item);
    } else {
        vmenuDestroy(menu);
    }
    if (cover_text)
        vtextitemSetText(cover_text, c.ws->cover_names[selected]);
    // Opens the selected coverage to find its kind, unless the record's open mode is 1, where the
    // toggles are just cleared and disabled.
    if (r)
        g_arc_set_size_from_cover(r, selected);
}

void show_workspace(Chooser &c, const char *workspace) {
    if (vtextitem *t = text_item(c, "workspace_name"))
        g_position_text(t, workspace ? workspace : "");
}

// Switches the chooser to another workspace. The old handle is closed first, and when the new one
// does not open c.ws stays null, so fill_menu shows the placeholder. The workspace name is
// displayed either way.
void refill(Chooser &c, g_arc_chsr_info *r, const char *workspace, const char *cover) {
    close_ws(c);
    if (workspace && *workspace) {
        ArcWorkspace *ws = nullptr;
        if (ksmarc_open_ws(workspace, &ws) == 0 && ws) {
            c.ws = ws;
            ksmarc_get_cover_name_list(ws);
        }
    }
    fill_menu(c, r, cover);
    show_workspace(c, workspace);
}

// Shows workspace joined with coverage in the caller's text item.
void show_in_caller(g_arc_chsr_info *r, const char *workspace, const char *cover) {
    if (!r->text_item)
        return;
    char *joined = nullptr;
    // When the join fails the caller's item keeps the text it had.
    if (KSM_concat_filepath(&joined, workspace ? workspace : "", cover ? cover : "") == 0 && joined)
        g_position_text(r->text_item, joined);
    safe_free(joined);
}

void show_spec_in_caller(g_arc_chsr_info *r) {
    char *ws = nullptr, *cv = nullptr, *third = nullptr;
    if (r->fspec && *r->fspec && arcinfo_unpack_fspec(r->fspec, &ws, &cv, &third) == 0) {
        show_in_caller(r, ws, cv);
        set_text(&g_info_chooser.third, third);
    }
    safe_free(ws);
    safe_free(cv);
    safe_free(third);
}

// Tells the caller that nothing was chosen by passing a null string; the dialog is left for the
// calling code to close.
void cancel(Chooser &c) {
    g_arc_chsr_info *r = c.served;
    if (r && r->cancel_notify)
        r->cancel_notify(r, nullptr, r->client_data);
}

// --- commands ---------------------------------------------------------------------------------

void choose_kind(Chooser &c, int kind) {
    g_arc_chsr_info *r = c.served;
    if (r) {
        // Single precision and dBASE are separate flags in the record, and double is neither: kind
        // 0 stores 1 and 0, kind 1 stores 0 and 0, kind 2 stores 0 and 1. The dbf flag is not
        // touched for ARC/PLOT.
        r->single_precision = kind == 0 ? 1 : 0;
        if (!c.plot)
            r->dbf = kind == 2 ? 1 : 0;
    }
    const char *const names[3] = {"cover_type_float", "cover_type_double", "cover_type_dbf"};
    // Makes the toggles act as one group: the chosen one is set and the others are cleared.
    for (int k = 0; k < 3; ++k)
        if (!(c.plot && k == 2))
            if (auto *t = item<vtoggle>(c, names[k]))
                vtoggleSetValue(t, k == kind ? 1 : 0);
}

void cover_chosen(Chooser &c) {
    auto *menu_item = item<voptionmenu>(c, "cover_name");
    vtextitem *cover_text = text_item(c, "cover_name_text");
    if (!menu_item)
        return;
    // A typed name in row 0 pushes the workspace's coverages down by one. With it present,
    // selection 3 is cover_names[2]; without it, cover_names[3].
    int pos = voptionmenuGetSelection(menu_item) - (c.extra ? 1 : 0);
    if (c.ws && pos >= 0 && pos < c.ws->cover_count) {
        if (cover_text)
            vtextitemSetText(cover_text, c.ws->cover_names[pos]);
        if (c.served)
            g_arc_set_size_from_cover(c.served, pos);
    } else if (!c.plot) {
        // The typed name's row gives position -1 and lands here: its title goes back to the text
        // item, as the workspace has no coverage to look up for it.
        vmenu *m = voptionmenuGetMenu(menu_item);
        vmenuItem *first = m ? vmenuGetItemAt(m, 0) : nullptr;
        if (cover_text && first)
            vtextitemSetText(cover_text, first->title.c_str());
        voptionmenuSetSelection(menu_item, 0);
    }
}

// The caller owns the returned string and must free it. Empty text comes back as null, so the go
// functions can test for a missing field with the pointer alone.
char *text_of(Chooser &c, const char *name, bool expand) {
    vtextitem *t = text_item(c, name);
    if (!t)
        return nullptr;
    char *s = expand ? g_get_text_expand_textitem(t) : g_get_text_textitem_function(t);
    if (s && !*s) {
        safe_free(s);
        s = nullptr;
    }
    return s;
}

// Reads the fields, closes the dialog and reports the choice. Coverage, line width and workspace
// must all be filled in; if one is missing the callback gets null instead of a string. With no
// record served, nothing is reported.
void go_info(Chooser &c) {
    close_ws(c);
    char *cover = text_of(c, "cover_name_text", false);
    auto *width = item<voptionmenu>(c, "line_width");
    const char *third = width ? voptionmenuGetSelectionTitle(width) : nullptr;
    char *workspace = text_of(c, "workspace_name", true);
    vdialogClose(c.dialog);
    g_arc_chsr_info *r = c.served;
    if (cover && third && *third && workspace) {
        std::string abs = workspace;
        // A relative workspace is joined to the current directory, so the string does not depend
        // on where it is later used. If that fails, the workspace goes in as typed.
        if (!KSM_path_is_abs(workspace)) {
            char cwd[4096] = "";
            char *built = nullptr;
            if (getcwd(cwd, sizeof cwd) && KSM_build_abs_fspec(&built, cwd, workspace) == 0 &&
                built)
                abs = built;
            safe_free(built);
        }
        // Workspace /data/ws, coverage roads and width title 0.5 give "dir=/data/ws|roads|0.5".
        std::string spec = "dir=" + abs + "|" + cover + "|" + third;
        if (r) {
            set_text(&r->fspec, spec.c_str());
            show_spec_in_caller(r);
            // The callback gets its own copy, separate from the one kept in r->fspec. It comes
            // last among the uses of r, so nothing here reads the record after it.
            r->notify(r, strsave(spec.c_str()), r->client_data);
        }
    } else if (r) {
        r->notify(r, nullptr, r->client_data);
    }
    c.extra = false;
    safe_free(cover);
    safe_free(workspace);
}

// The ARC/PLOT counterpart of go_info: the third field is the command text, and a missing field
// likewise reports null.
void go_plot(Chooser &c) {
    close_ws(c);
    char *cover = text_of(c, "cover_name_text", false);
    char *commands = text_of(c, "commands", false);
    char *workspace = text_of(c, "workspace_name", true);
    vdialogClose(c.dialog);
    g_arc_chsr_info *r = c.served;
    if (r) {
        if (cover && commands && workspace) {
            // Commands are handed on in upper case. The cast to unsigned char is needed because
            // toupper is undefined for negative char values.
            for (char *p = commands; *p; ++p)
                *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            std::string spec = std::string(workspace) + "|" + cover + "|" + commands;
            set_text(&r->fspec, spec.c_str());
            show_in_caller(r, workspace, cover);
            r->notify(r, strsave(spec.c_str()), r->client_data);
        } else {
            r->notify(r, nullptr, r->client_data);
        }
    }
    safe_free(cover);
    safe_free(commands);
    safe_free(workspace);
}

// Returns 1 when the selector was handled and 0 when it was not. The selectors are the second
// column of the tables in load, so the two must change together.
int command(Chooser &c, int selector) {
    switch (selector) {
    case 0:
        if (c.plot)
            go_plot(c);
        else
            go_info(c);
        return 1;
    case 1:
        if (c.plot) {
            cancel(c);
            vdialogClose(c.dialog);
        } else {
            // The public close function does the same as the ARC/PLOT branch for the ARC/INFO
            // chooser and also resets `extra`.
            g_arc_close_chooser();
        }
        return 1;
    case 2:
        g_ksm_help(nullptr, "ARC_INFO_CH");
        return 1;
    case 3:
        cover_chosen(c);
        return 1;
    case 4:
        choose_kind(c, 0);
        return 1;
    case 5:
        choose_kind(c, 1);
        return 1;
    case 6:
        if (c.plot)
            return 0;
        choose_kind(c, 2);
        return 1;
    default:
        return 0;
    }
}

int info_command(vcommand *cmd, vobject *) {
    return command(g_info_chooser, vcommandGetSelector(cmd));
}

int plot_command(vcommand *cmd, vobject *) {
    return command(g_plot_chooser, vcommandGetSelector(cmd));
}

void dialog_notify(Chooser &c, vevent *ev) {
    if (ev->type == veventWINDOW_CLOSED && ev->state == 1) {
        cancel(c);
        c.extra = false;
    } else if (ev->type == veventRESIZE && (ev->state & 2)) {
        if (vtextitem *t = text_item(c, "workspace_name"))
            g_reposition_text_later(t);
    }
}

// A coverage name typed into the ARC/INFO chooser.
void typed_cover(vdialogItem *it, vevent *, int code) {
    Chooser &c = g_info_chooser;
    // Without an open workspace there is no coverage list to compare the name with, so the commit
    // is ignored.
    if (code != vnotifyCOMMIT || !c.ws)
        return;
    auto *t = static_cast<vtextitem *>(it);
    std::string name = expanded(vtextitemGetText(t));
    set_text(&c.cover, name.c_str());
    auto *menu_item = item<voptionmenu>(c, "cover_name");
    int found = -1;
    for (int k = 0; k < c.ws->cover_count; ++k)
        if (name == c.ws->cover_names[k])
            found = k;
    if (found >= 0) {
        // The found index counts cover_names, not menu rows. If "lakes" was typed earlier, the
        // menu is lakes, roads, rivers; typing "rivers" finds 1 and selects row 2.
        if (menu_item)
            voptionmenuSetSelection(menu_item, found + (c.extra ? 1 : 0));
        bool opened = false;
        int kind = cover_kind(c, name.c_str(), &opened);
        // The toggles are still set after the warning; cover_kind gave 1, so double precision
        // shows.
        if (!opened)
            g_pop_warning(c.dialog, "Cover cannot be opened\n");
        const char *const names[3] = {"cover_type_float", "cover_type_double", "cover_type_dbf"};
        for (int k = 0; k < 3; ++k)
            if (auto *tg = item<vtoggle>(c, names[k]))
                vtoggleSetValue(tg, k == kind ? 1 : 0);
        vtextitemSetText(t, name.c_str());
        return;
    }
    const char *const names[3] = {"cover_type_float", "cover_type_double", "cover_type_dbf"};
    // A name that is not in the workspace starts out as double precision.
    for (int k = 0; k < 3; ++k)
        if (auto *tg = item<vtoggle>(c, names[k]))
            vtoggleSetValue(tg, k == 1 ? 1 : 0);
    if (!name.empty() && menu_item) {
        vmenu *m = voptionmenuGetMenu(menu_item);
        // The menu holds at most one typed name, in row 0. The first new name is inserted there
        // and sets `extra`; later ones only retitle that row, so the offset stays at one.
        if (m && !c.extra) {
            vmenuInsertItem(m, vmenuItemCreate(name.c_str()), 0);
            voptionmenuSetMenu(menu_item, m);
            c.extra = true;
        } else if (m) {
            if (vmenuItem *first = vmenuGetItemAt(m, 0))
                vmenuItemSetTitle(first, name.c_str());
            voptionmenuSetSelection(menu_item, 1);
        }
        voptionmenuSetSelection(menu_item, 0);
        vdialogItemEnable(menu_item);
    }
    vtextitemSetText(t, name.c_str());
}

// Only remembers the name: go_plot reads the coverage from the text item, not from this slot.
void typed_plot_cover(vdialogItem *it, vevent *, int code) {
    if (code == vnotifyCOMMIT)
        set_text(&g_plot_chooser.cover,
                 expanded(vtextitemGetText(static_cast<vtextitem *>(it))).c_str());
}

// Creates the dialog on first use and keeps it in c.dialog, so later calls return at once. On
// failure c.dialog stays null and the next call tries again.
bool load(Chooser &c) {
    if (c.dialog)
        return true;
    g_ksmguig_init();
    vdialog *d =
        g_dialog_plus(c.plot ? "arcchooser_dialog" : "arc_info_chooser_dialog", __FILE__, __LINE__);
    if (!d)
        return false;
    c.dialog = d;
    // The callback is not given its Chooser, so each dialog has a lambda naming its own. The cast
    // gives both branches one type, as two lambdas never share one.
    vdialogSetNotify(
        d, c.plot ? static_cast<vdialogNotify>(
                        [](vdialog *, vevent *ev) { dialog_notify(g_plot_chooser, ev); })
                  : [](vdialog *, vevent *ev) { dialog_notify(g_info_chooser, ev); });
    static const g_command_entry info_table[] = {
        {&g_resource_kit_names[KN_go], 0, vkeyStroke('g', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_quit], 1, vkeyStroke('q', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_help], 2, 0},
        {&g_resource_kit_names[KN_cover_name], 3, 0},
        {&g_resource_kit_names[KN_cover_type_float], 4, 0},
        {&g_resource_kit_names[KN_cover_type_double], 5, 0},
        {&g_resource_kit_names[KN_cover_type_dbf], 6, 0},
        {nullptr, 0, 0}};
    // The plot chooser's commands are the same but for the dBASE cover type.
    static const std::vector<g_command_entry> plot_table = [] {
        std::vector<g_command_entry> t(std::begin(info_table), std::end(info_table));
        // Removes the row before the terminator, which is the dBASE one. It must stay last in
        // info_table, or another command would vanish from the ARC/PLOT chooser.
        t.erase(t.end() - 2);
        return t;
    }();
    g_intern_resource_names();
    g_create_dialog_command_space(d, c.plot ? plot_table.data() : info_table,
                                  c.plot ? &plot_command : &info_command);
    g_set_icon(d, "ARC/INFO", 0);
    d->placed = false;
    if (vtextitem *t = text_item(c, "cover_name_text"))
        vdialogItemSetNotify(t, c.plot ? &typed_plot_cover : &typed_cover);
    return true;
}

void set_cover_editable(Chooser &c, bool editable) {
    if (vtextitem *t = text_item(c, "cover_name_text"))
        vtextitemSetEditable(t, editable ? 1 : 0);
}

// The record gets the addresses of the chooser's fields, not copies, so it sees later changes. A
// non-null r->dialog also marks a record that has been opened before; take_typed and
// g_arc_init_cover rely on that.
void point_record(Chooser &c, g_arc_chsr_info *r) {
    r->workspace = &c.workspace;
    r->cover = &c.cover;
    r->ws_handle = &c.ws;
    r->dialog = &c.dialog;
}

// Splits a coverage name string ("dir=" workspace "|" cover "|" third field) into the chooser's
// workspace, cover and third field; false when it does not split.
bool take_fspec(Chooser &c, const char *fspec) {
    char *ws = nullptr, *cv = nullptr, *third = nullptr;
    bool ok = arcinfo_unpack_fspec(fspec, &ws, &cv, &third) == 0;
    // The three fields are replaced together, and only after a successful split, so a bad string
    // leaves the chooser's values alone.
    if (ok) {
        set_text(&c.workspace, ws);
        set_text(&c.cover, cv);
        set_text(&c.third, third);
    }
    safe_free(ws);
    safe_free(cv);
    safe_free(third);
    return ok;
}

void enable_items(Chooser &c, bool enabled, std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (auto *t = item<vtoggle>(c, name)) {
            if (enabled)
                vdialogItemEnable(t);
            else
                vdialogItemDisable(t);
        }
}

void make_ws_chooser(Chooser &c, g_arc_chsr_info *r, int type) {
    // The old workspace chooser carries the previous record as its client data, so it is replaced
    // whenever a record is served.
    if (c.ws_chooser)
        g_chsr_free_info(c.ws_chooser);
    c.ws_chooser =
        g_chsr_create_info(type, "ARC/INFO Workspaces", c.workspace, &g_arc_workspace_chooser, r);
    if (c.ws_chooser)
        g_chsr_set_gui(c.ws_chooser, text_item(c, "workspace_name"),
                       item<vbutton>(c, "workspace_chooser"));
}

// Takes a typed path of the caller's text item into the record.
void take_typed(g_arc_chsr_info *r) {
    if (!r->text_item)
        return;
    const char *raw = vtextitemGetText(r->text_item);
    if (!raw || !*raw)
        return;
    char *ws = nullptr, *cv = nullptr, *third = nullptr;
    // The old string is unpacked for its third field, which a typed path does not contain and
    // which is packed into the new string below.
    if (r->fspec && *r->fspec)
        arcinfo_unpack_fspec(r->fspec, &ws, &cv, &third);
    std::string text = expanded(raw);
    char *sws = nullptr, *scv = nullptr;
    arcinfo_split_covername(text.c_str(), &sws, &scv);
    std::string new_ws, new_cv;
    bool ok = false, typed_ws = false;
    // The split is accepted if it gives a coverage, or a workspace that does not start with "./"
    // or ".\". Anything else is judged by looking at the file system.
    if ((scv && *scv) || (sws && *sws && !(sws[0] == '.' && (sws[1] == '/' || sws[1] == '\\')))) {
        new_ws = str(sws);
        new_cv = str(scv);
        ok = true;
    } else {
        const std::string dir = dir_part(text);
        // A writable directory is a workspace without a coverage.
        if (writable_dir(text)) {
            new_ws = text;
            ok = typed_ws = true;
        } else if (!fileexists(dir.c_str()) && writable_dir(dir_part(dir))) {
            // The workspace itself may be new as long as its parent is writable: for
            // /data/new/roads with only /data present, the workspace is /data/new and the coverage
            // roads.
            new_ws = dir;
            new_cv = last_name(text);
            ok = true;
        } else if (writable_dir(dir)) {
            new_ws = dir;
            new_cv = last_name(text);
            ok = true;
        } else {
            // Here `ok` stays false, so the record's string and the chooser keep their former
            // values.
            invalid_path(text.c_str());
        }
    }
    if (ok) {
        char *packed = nullptr;
        if (arcinfo_pack_fspec(&packed, new_ws.c_str(), new_cv.c_str(), third ? third : "") == 0)
            set_text(&r->fspec, packed);
        safe_free(packed);
        // A record that was never opened has no chooser state to update; its string alone carries
        // the change until then.
        if (r->dialog) {
            Chooser &c = chooser_of(r);
            set_text(&c.workspace, typed_ws ? text.c_str() : new_ws.c_str());
            set_text(&c.cover, typed_ws ? nullptr : new_cv.c_str());
            refill(c, r, c.workspace, c.cover);
        }
    }
    safe_free(sws);
    safe_free(scv);
    safe_free(ws);
    safe_free(cv);
    safe_free(third);
}

// The chooser of the caller's item `it`, with what is typed there taken, when `code` is the
// notice `wanted`; null otherwise.
g_arc_chsr_info *caller_chooser(vdialogItem *it, int code, int wanted, bool focused) {
    if (code != wanted)
        return nullptr;
    auto *r = static_cast<g_arc_chsr_info *>(vdialogItemGetData(it));
    // With `focused` set, a notice that arrives while another window has the focus is ignored, and
    // nothing typed is taken.
    if (focused) {
        vdialog *d = vdialogItemGetDialog(it);
        if (!d || vwindowGetFocusWindow() != d)
            return nullptr;
    }
    if (r)
        take_typed(r);
    return r;
}

void caller_button(vdialogItem *it, vevent *, int code) {
    // The typed path has been taken into the record by now, so the chooser opens on it.
    if (g_arc_chsr_info *r = caller_chooser(it, code, vnotifyACTIVATE, false))
        g_arc_chsr_open(r);
}

void caller_text(vdialogItem *it, vevent *, int code) {
    // The callback gets a copy of the record's string, or null when there is none.
    if (g_arc_chsr_info *r = caller_chooser(it, code, vnotifyCOMMIT, true))
        r->notify(r, r->fspec ? strsave(r->fspec) : nullptr, r->client_data);
}

// Points the chooser at the record `r` it now serves, its workspace expanded, with a workspace
// chooser of `ws_type`.
void serve(Chooser &c, g_arc_chsr_info *r, int ws_type) {
    // Expansion comes first because make_ws_chooser passes c.workspace on and the refill after
    // serve opens it.
    set_text(&c.workspace, expanded(c.workspace).c_str());
    point_record(c, r);
    c.served = r;
    make_ws_chooser(c, r, ws_type);
}

// Opens the chooser's dialog in front: 1.
int open_in_front(Chooser &c) {
    vdialogOpen(c.dialog);
    vwindowRaise(c.dialog);
    return 1;
}

} // namespace

g_arc_chsr_info *g_arc_chsr_create_info(int mode, const char *name, g_arc_chsr_notify notify,
                                        void *client_data) {
    // A callback is required here because the go functions and caller_text call it without a test.
    if (!notify)
        return nullptr;
    // Zeroed memory leaves the unset pointers null, which is how other functions see that there is
    // no text item, no cancel callback and no opened chooser.
    auto *r = static_cast<g_arc_chsr_info *>(calloc_or_null(1, sizeof(g_arc_chsr_info)));
    if (!r)
        return nullptr;
    r->mode = mode;
    // Modes 0 and 2 get open mode 1, and modes 1 and 3 get open mode 0. Open mode 0 is the one in
    // which the coverage kind can be chosen.
    r->open_mode = mode == 0 || mode == 2 ? 1 : 0;
    r->fspec = name ? strsave(name) : nullptr;
    r->notify = notify;
    r->client_data = client_data;
    return r;
}

void g_arc_chsr_set_gui(g_arc_chsr_info *r, vtextitem *text, vbutton *button) {
    if (!r)
        return;
    if (button) {
        vdialogItemSetData(button, r);
        r->button = button;
        vdialogItemSetNotify(button, &caller_button);
    }
    if (text) {
        vdialogItemSetData(text, r);
        r->text_item = text;
        // The text is filled in before caller_text is attached, so the first fill cannot be taken
        // for typed input.
        show_spec_in_caller(r);
        vdialogItemSetNotify(text, &caller_text);
    }
}

void g_arc_chsr_set_fn(g_arc_chsr_info *r, const char *name) {
    if (!r)
        return;
    // A null or empty name clears the stored string, and the next opening then starts from a
    // default workspace.
    set_text(&r->fspec, name && *name ? name : nullptr);
    show_spec_in_caller(r);
}

void g_arc_chsr_set_cancel(g_arc_chsr_info *r, g_arc_chsr_notify cancel_notify) {
    // A null callback is ignored, so one that is set can be replaced but not removed.
    if (r && cancel_notify)
        r->cancel_notify = cancel_notify;
}

// Modes 0 and 1 open the ARC/INFO chooser, 2 and 3 the ARC/PLOT one; other modes open nothing.
void g_arc_chsr_open(g_arc_chsr_info *r) {
    if (!r)
        return;
    if (r->mode == 0 || r->mode == 1)
        g_arc_info_chsr(r);
    else if (r->mode == 2 || r->mode == 3)
        g_arc_plot_chsr(r);
}

// Both choosers must let go of the record before it is freed: `served` would be used by the next
// command, and a workspace chooser passes the record to its callback as client data.
void g_arc_chsr_free_info(g_arc_chsr_info *r) {
    if (!r)
        return;
    for (Chooser *c : {&g_info_chooser, &g_plot_chooser}) {
        if (c->served == r)
            c->served = nullptr;
        if (c->ws_chooser && c->ws_chooser->client_data == r) {
            g_chsr_free_info(c->ws_chooser);
            c->ws_chooser = nullptr;
        }
    }
    safe_free(r->fspec);
    safe_free(r);
}

// Acts on the ARC/INFO chooser only. The cancel callback runs before the dialog closes.
void g_arc_close_chooser() {
    Chooser &c = g_info_chooser;
    cancel(c);
    c.extra = false;
    if (c.dialog)
        vdialogClose(c.dialog);
}

vdialog *g_arcchooser_get_dialog() {
    return g_info_chooser.dialog;
}

vdialog *g_arcplot_chooser_get_dialog() {
    return g_plot_chooser.dialog;
}

// Returns 1 once the dialog is open, and 0 for a null record, a dialog that does not load or a
// string that does not split.
int g_arc_info_chsr(g_arc_chsr_info *r) {
    Chooser &c = g_info_chooser;
    if (!r || !load(c))
        return 0;
    if (!r->fspec || !*r->fspec) {
        std::string start;
        char *search = KSM_get_data_search_path();
        char **dirs = nullptr;
        int n = 0;
        // A record without a string starts in the first directory of the data search path, or in
        // the Kestrum directory when that path yields none.
        if (search && *search && KSM_split_path(&dirs, &n, search) == 0 && n > 0)
            start = dirs[0];
        if (dirs)
            KSM_free_patharray(dirs, n);
        safe_free(search);
        if (start.empty()) {
            char *home = KSM_get_kestrum_dir();
            start = str(home);
            safe_free(home);
        }
        set_text(&c.workspace, start.c_str());
    } else if (!take_fspec(c, r->fspec)) {
        return 0;
    }
    serve(c, r, r->open_mode == 0 ? 39 : 38);
    set_cover_editable(c, r->open_mode == 0);
    refill(c, r, c.workspace, c.cover);
    if (auto *width = item<voptionmenu>(c, "line_width")) {
        int pick = 0;
        vmenu *m = voptionmenuGetMenu(width);
        // The stored third field is matched against the width titles, and row 0 is used when none
        // fits. Testing c.third in the loop condition keeps a null pointer out of the string
        // comparison.
        for (int k = 0; c.third && m && k < vmenuGetItemCount(m); ++k)
            if (vmenuGetItemAt(m, k)->title == c.third)
                pick = k;
        voptionmenuSetSelection(width, pick);
    }
    show_workspace(c, c.workspace);
    enable_items(c, r->open_mode == 0, {"cover_type_float", "cover_type_double", "cover_type_dbf"});
    return open_in_front(c);
}

// Follows the same steps as g_arc_info_chsr, but a record without a string starts in the Kestrum
// directory at once, and the third field fills the commands text.
int g_arc_plot_chsr(g_arc_chsr_info *r) {
    Chooser &c = g_plot_chooser;
    if (!r || !load(c))
        return 0;
    if (!r->fspec || !*r->fspec) {
        char *home = KSM_get_kestrum_dir();
        set_text(&c.workspace, home);
        safe_free(home);
    } else if (!take_fspec(c, r->fspec)) {
        return 0;
    }
    serve(c, r, r->open_mode == 0 ? 38 : 39);
    // The coverage name is editable in open mode 1 here, while the ARC/INFO chooser allows it in
    // open mode 0.
    set_cover_editable(c, r->open_mode == 1);
    show_workspace(c, c.workspace);
    refill(c, r, c.workspace, c.cover);
    if (vtextitem *t = text_item(c, "commands"))
        vtextitemSetText(t, c.third ? c.third : "");
    enable_items(c, r->open_mode == 0, {"cover_type_float", "cover_type_double"});
    return open_in_front(c);
}

// Does nothing until the record has been opened once, since r->dialog is set only by point_record.
void g_arc_init_cover(g_arc_chsr_info *r, const char *workspace, const char *cover) {
    if (!r || !r->dialog)
        return;
    refill(chooser_of(r), r, workspace, cover);
}

// Sets the kind toggles for the coverage at `index` of the open workspace; r must not be null. In
// open mode 1, or with no workspace open, they are cleared and disabled.
void g_arc_set_size_from_cover(g_arc_chsr_info *r, int index) {
    Chooser &c = chooser_of(r);
    if (r->open_mode == 1 || !c.ws) {
        set_toggles(c, -1, false);
        return;
    }
    // An index outside the list has no coverage to inspect, so double precision is preset and the
    // user may change it.
    if (index < 0 || index >= c.ws->cover_count) {
        set_toggles(c, 1, true);
        return;
    }
    bool opened = false;
    int kind = cover_kind(c, c.ws->cover_names[index], &opened);
    // ARC/PLOT has no dBASE toggle, so such a coverage is shown as double precision.
    if (c.plot && kind == 2)
        kind = 1;
    set_toggles(c, kind, true);
}

// Called by the workspace file chooser with the picked path. Returns 1 when the path was taken and
// the menu refilled, and 0 when it was refused.
int g_arc_workspace_chooser(g_chsr_info *chooser, const char *path, void *client_data, int) {
    auto *r = static_cast<g_arc_chsr_info *>(client_data);
    if (!r || !path)
        return 0;
    Chooser &c = chooser_of(r);
    char *ws = nullptr, *cv = nullptr;
    bool split = arcinfo_split_covername(path, &ws, &cv) == 0 && ws && *ws;
    if (split) {
        set_text(&c.workspace, ws);
        set_text(&c.cover, cv);
    }
    safe_free(ws);
    safe_free(cv);
    if (!split) {
        // Open mode 1 accepts only a path that splits, and refuses others without a warning or a
        // change to the fields.
        if (r->open_mode == 1)
            return 0;
        const std::string p = path;
        const std::string dir = dir_part(p);
        if (writable_dir(p)) {
            set_text(&c.workspace, path);
            set_text(&c.cover, nullptr);
        } else if (!fileexists(p.c_str()) && writable_dir(dir)) {
            set_text(&c.workspace, path);
            set_text(&c.cover, nullptr);
        } else if (writable_dir(dir)) {
            set_text(&c.workspace, dir.c_str());
            set_text(&c.cover, last_name(p).c_str());
        } else {
            set_text(&c.workspace, nullptr);
            set_text(&c.cover, nullptr);
            invalid_path(path);
            return 0;
        }
    }
    c.extra = false;
    refill(c, r, c.workspace, c.cover);
    // Gives the file chooser the workspace actually taken, which may be shorter than the picked
    // path.
    if (chooser)
        g_chsr_set_fn(chooser, c.workspace);
    show_workspace(c, c.workspace);
    return 1;
}
