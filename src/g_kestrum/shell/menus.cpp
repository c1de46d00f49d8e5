// The main window's menus and toolbars: menu files read into toolkit menus, items bound to the
// program's callbacks by name, the window menu that follows the image windows, the help menu and
// the toolbars with their toggles.
#include "menus.h"
#include "current_window.h"

#include "be_gui.h"
#include "callbacks.h"
#include "file_history.h"
#include "ksm3d_dialogs.h"
#include "later.h"
#include "notify.h"
#include "preferences.h"
#include "records.h"
#include "startup.h"
#include "usermenu.h"
#include "viewmode.h"
#include "zoom.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/lists.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Bound {
    menu_action action;
    void *data;
};
// The action of every menu entry and toolbar button; the data is the object's own.
std::map<const vobject *, menu_action> &actions() {
    // Allocated once at the first call and never deleted, so the map exists before any menu is
    // built and is not torn down during static destruction.
    static auto *m = new std::map<const vobject *, menu_action>;
    return *m;
}

// The description of every menu entry read from a file: its status-bar text.
std::map<const vobject *, std::string> &descriptions() {
    static auto *m = new std::map<const vobject *, std::string>;
    return *m;
}

// The record an ordinary item's data points at.
struct ItemRef {
    // The tree is pointed at, not owned; index is a position in menu->items.
    UserMenu *menu;
    int index;
};

// An item's {menu, index} record; kept, as the trees they point into are, when a window's pop-up
// menus go.
ItemRef *item_ref(UserMenu *menu, int index) {
    // A deque, because adding at its end leaves the earlier elements where they are. The addresses
    // handed out become item data, and a growing vector would move the records and leave those
    // pointers dangling.
    static auto *refs = new std::deque<ItemRef>;
    return &refs->emplace_back(ItemRef{menu, index});
}

// The trees read from the files, and every toolbar button with its source image and the image it
// shows (buttons do not own their images).
std::vector<UserMenu *> &kept_trees() {
    static auto *trees = new std::vector<UserMenu *>; // lives to the end of the process
    return *trees;
}
// The source is what the icon dictionary gave for the button's label, and shown is the image made
// from it by toolbar_icon_scale; both are null when there was no icon.
struct ButtonImages {
    vbutton *button;
    vimage *source;
    vimage *shown;
};
std::vector<ButtonImages> &button_images() {
    static auto *images = new std::vector<ButtonImages>;
    return *images;
}

// The main window's menus and toolbars, kept by the main window: its Window and Toolbars menus.
struct MainMenus : g_single_dialog<MainMenus> {
    using g_single_dialog::g_single_dialog;
    // Null until menus_setup stores the menu here. While it is null the windows_menu functions for
    // adding, renaming and removing do nothing.
    vmenu *windows_menu = nullptr;
    // Its toggle entries are the record of which toolbars are on; toolbars_layout reads them
    // afresh each time.
    vmenu *toolbar_menu = nullptr;
};
vdialog *toolbar_window() {
    return MainMenus::the_dialog();
}
vmenu *window_list_menu() {
    MainMenus *o = MainMenus::the();
    return o ? o->windows_menu : nullptr;
}
vmenu *toolbars_menu() {
    MainMenus *o = MainMenus::the();
    return o ? o->toolbar_menu : nullptr;
}
// Keyed by menu tag, such as "view_menu", and refilled by each menus_setup.
std::map<std::string, vmenu *> bar_menus;
// Button size in pixels. toolbars_setup replaces both from the preference before it makes any
// button, since a button takes its size and its image when it is created.
int icon_w = 26, icon_h = 26;
// The position of a bar here is written as text into the tag of its toggle entry, so bars may be
// appended but not reordered or erased without renumbering the tags.
std::vector<vcontainer *> toolbar_containers;
// Counts over all toolbars, so that batch buttons on different bars get different tags.
int batch_button_counter = 0;
int rows_laid_out = 0;
bool first_layout = true;
// Measured in toolbars_setup; it stays 0 when the dialog has no menu bar, and the window's height
// is then that of the rows alone.
int menubar_height = 0;

// Set on the bar menus and on the submenus read from files, so a choice in them ends in
// menu_run_item, which finds the action by the item's address.
void menu_notify(vmenu *, vmenuItem *item) {
    menu_run_item(item);
}

// A menu or toolbar file that cannot be read ends the program with status 1. The open output
// streams are flushed first so that the message is not lost.
[[noreturn]] void fatal_menu_error(const UserMenuError &e) {
    fprintf(ksm_ReturnStdErr(), "%s %s\n", e.message.c_str(), e.word.c_str());
    fflush(nullptr);
    vexit(1);
}

// The first argument names the callback and the second, which may be left out, names its data. A
// known callback with no data name gets the item's record as data, or null if it is the view mode
// callback. An unknown callback falls back to usermenu_item_selected_cb, which must find an
// ItemRef in the data, so any data looked up is then overwritten with the record.
void bind_callback_item(UserMenu *menu, int index, menu_action *action, void **data) {
    UserMenuItem &item = menu->items[index];
    const char *name = item.args[0];
    if (!name || !name[0]) {
        *action = &usermenu_item_selected_cb;
        *data = item_ref(menu, index);
        g_pop_warning(nullptr, "Warning: Bad CALLBACK for menu item %s\n", item.label);
        return;
    }
    menu_action found = callback_lookup(name);
    const bool missing = found == nullptr;
    *action = missing ? &usermenu_item_selected_cb : found;
    if (missing)
        g_pop_warning(nullptr, "Warning: Could not find CALLBACK %s for menu item %s\n", name,
                      item.label);
    const char *data_name = item.args[1];
    // A view mode's item reads its data as the mode's name: naming none, or naming a number, it
    // has none (as an unknown name has), never the item's record or the number.
    const bool view_mode = found && found == &viewmode_cb;
    if (!data_name || !data_name[0]) {
        *data = view_mode ? nullptr : item_ref(menu, index);
        return;
    }
    // Tells text from a number in the data found, which a bare void pointer cannot show.
    bool is_text = false;
    if (!callback_data_lookup(data_name, data, &is_text)) {
        *data = nullptr;
        g_pop_warning(nullptr, "Warning: Could not find CALLBACK DATA %s for menu item %s\n",
                      data_name, item.label);
    } else if (view_mode && !is_text) {
        *data = nullptr;
    }
    // An item whose callback was not found runs its default action with its record.
    if (missing)
        *data = item_ref(menu, index);
}

// The data of a bound batch item is the UserMenuItem itself, not an ItemRef, because
// run_batch_item_cb reads the script's arguments straight from it. Code that takes item data for
// an ItemRef, as usermenu_entry_of does, must not be given such an item.
void bind_batch_item(UserMenu *menu, int index, menu_action *action, void **data) {
    UserMenuItem &item = menu->items[index];
    if (item.args[0] && item.args[0][0]) {
        *action = &run_batch_item_cb;
        *data = &item;
    } else {
        *action = &usermenu_item_selected_cb;
        *data = item_ref(menu, index);
        g_pop_warning(nullptr, "Warning: Bad BATCH SCRIPT NAME for menu/toolbar item %s\n",
                      item.label);
    }
}

// A null or empty label counts as a separator, and so does one made of dashes alone: "---" is one,
// "-a" is not.
bool separator_label(const char *label) {
    if (!label || !label[0])
        return true;
    for (const char *p = label; *p; p++)
        if (*p != '-')
            return false;
    return true;
}

// How an item is bound: its action and data.
void bind_item(UserMenu *menu, int index, menu_action ordinary, menu_action *action, void **data) {
    UserMenuItem &item = menu->items[index];
    // A missing command is compared as an empty string and so takes the ordinary branch. Case does
    // not matter in the command words.
    const char *cmd = item.command ? item.command : "";
    if (KSS_strcasecmp(cmd, "CALLBACK") == 0)
        bind_callback_item(menu, index, action, data);
    else if (KSS_strcasecmp(cmd, "BATCH") == 0)
        bind_batch_item(menu, index, action, data);
    else {
        *action = ordinary;
        *data = item_ref(menu, index);
    }
}

// Calls itself for submenus, handing the same ordinary action down to each level. An entry becomes
// a submenu, a separator or a bound item, tested in that order.
void usermenu_add_item(vmenu *kit_menu, UserMenu *menu, int index, menu_action ordinary) {
    UserMenuItem &item = menu->items[index];
    if (item.is_submenu) {
        // Works on a copy, since usermenu_mnemonic is given a writable buffer and the label in the
        // tree must stay as it was read. The resize afterwards makes the string's length agree
        // with the text if that call shortened it.
        std::string label = item.label;
        const int mnemonic = usermenu_mnemonic(label.data());
        label.resize(strlen(label.c_str()));
        vmenu *sub = vmenuCreate();
        vmenuSetTitle(sub, label.c_str());
        vmenuSetNotify(sub, &menu_notify);
        if (item.submenu->pinnable && vmenuPinnableSupported())
            vmenuSetPinnable(sub, 1);
        for (int i = 0; i < item.submenu->item_count; i++)
            usermenu_add_item(sub, item.submenu, i, ordinary);
        vmenuItem *entry = vmenuItemCreate(label.c_str());
        entry->keyStroke = mnemonic;
        vmenuItemSetSubmenu(entry, sub);
        vmenuAppendItem(kit_menu, entry);
        return;
    }
    // CALLBACK and BATCH entries are left out of the separator test, so they are bound even when
    // their label is empty or all dashes.
    if (KSS_strcasecmp(item.command ? item.command : "", "CALLBACK") != 0 &&
        KSS_strcasecmp(item.command ? item.command : "", "BATCH") != 0 &&
        separator_label(item.label)) {
        menu_add_separator(kit_menu);
        return;
    }
    menu_action action = nullptr;
    void *data = nullptr;
    bind_item(menu, index, ordinary, &action, &data);
    std::string label = item.label;
    const int mnemonic = usermenu_mnemonic(label.data());
    label.resize(strlen(label.c_str()));
    vmenuItem *entry = menu_add_item(label.c_str(), kit_menu, action, data);
    entry->keyStroke = mnemonic;
    if (item.description && item.description[0])
        descriptions()[entry] = item.description;
    // Tests the action that was bound, not the name in the file, so an entry whose callback lookup
    // failed does not become a toggle.
    if (action == &viewmode_cb) {
        vmenuItemSetToggle(entry, 1);
        // A 3-D view mode is greyed where the screen cannot draw it: the mode the item's data
        // names, as viewmode_cb reads it.
        int page = 0, mode = 0;
        // The cast relies on bind_callback_item, which leaves either a text or null as the data of
        // a view mode item and drops a number.
        view_mode_from_tag(static_cast<const char *>(data), &page, &mode);
        if (mode != ViewMode_Planimetric2D)
            vmenuItemEnable(entry, screen_draws_3d());
    }
}

// When the manuals directory cannot be found the list stays null, and the menu holds only the
// About entry.
void help_menu_setup(vmenu *help) {
    char dir[1024] = {};
    int count = 0;
    char **names = nullptr;
    if (KSM_get_manuals_path_name(dir) == 0)
        names = KSM_get_sorted_directory_list(dir, ".html", &count, 0, 1);
    for (int i = 0; names && i < count; i++) {
        // Only the shown title has its underscores turned into spaces; the item's data is made
        // from the name as listed, which still matches the file.
        std::string title = names[i];
        std::replace(title.begin(), title.end(), '_', ' ');
        menu_add_item(
            title.c_str(), help,
            [](vobject *o) {
                auto *entry = static_cast<vmenuItem *>(o);
                g_ksm_help_from_menu(entry->menu, entry);
            },
            strsave(names[i]));
    }
    // The separator parts the manuals from the About entry, so it is added only when a manual was
    // listed.
    if (names && count > 0)
        menu_add_separator(help);
    ksm_free_directory_list(names);
    menu_add_item(
        "About Kestrum", help, [](vobject *) { g_about(); }, nullptr);
}

// Gives back a new image, or null for a null image; the one passed in is not altered.
vimage *toolbar_icon_scale(vimage *image, int w, int h) {
    if (!image)
        return nullptr;
    const int ih = vimageGetHeight(image);
    // An icon that nearly fits is cloned without scaling. For h = 24 an icon 20 high is cloned, as
    // 20 < 24 and 24 <= 28. For h = 32 one 16 high is not, as 32 > 24, and it is redrawn at 24 by
    // 24.
    if (((h == 26 || h == 18) && ih == 16) || (ih < h && h <= ih + 8))
        return vimageClone(image);
    // The scaled image is 8 pixels smaller than the button each way and at least 1 pixel, so a
    // tiny icon size cannot ask for an empty or negative image.
    vimage *scaled = vimageCreate(w - 8 > 0 ? w - 8 : 1, h - 8 > 0 ? h - 8 : 1);
    // Filled before the icon is drawn, so that parts the icon leaves uncovered have a defined
    // colour.
    vimageFill(scaled, 212, 208, 200);
    vdrawBeginImage(scaled);
    const vrect r{0, 0, static_cast<short>(w - 8), static_cast<short>(h - 8)};
    vdrawRectImage(image, &r);
    vdrawEnd();
    return scaled;
}

// Returns the x at which the next button goes. With icons 26 wide and a start of 4 the buttons
// stand at 4, 30 and 56. A submenu entry makes no button and gives back x unchanged, so it leaves
// no gap.
int toolbar_add_item(vcontainer *bar, UserMenu *menu, int index, int x) {
    UserMenuItem &item = menu->items[index];
    if (item.is_submenu)
        return x;
    menu_action action = nullptr;
    void *data = nullptr;
    bind_item(menu, index, &usermenu_item_selected_cb, &action, &data);
    // The pointer-mode icons are select buttons that stay pressed while their mode is on.
    static const std::pair<const char *, void (*)(vdialogItem *)> kModeIcons[] = {
        {"Hand", &roam_mode_control_add},
        {"Zoom", &zoom_mode_control_add},
        {"Zoom_Box", &zoom_box_mode_control_add},
        {"Pointer", &pointer_mode_control_add}};
    // Stays null for an ordinary button. When the label matches a mode icon, case ignored, it both
    // selects the button class and enters the button with that mode's controls.
    void (*mode_list_add)(vdialogItem *) = nullptr;
    for (const auto &[icon, add] : kModeIcons)
        if (item.label && KSS_strcasecmp(item.label, icon) == 0)
            mode_list_add = add;
    vbutton *button =
        mode_list_add ? static_cast<vbutton *>(vdialogItemCreate(g_select_buttonGetDefaultClass()))
                      : vbuttonCreateImage();
    if (mode_list_add)
        mode_list_add(button);
    const bool batch = KSS_strcasecmp(item.command ? item.command : "", "BATCH") == 0;
    char tag[64];
    // Other buttons take their description as tag; a batch button is given a numbered one,
    // Batch_button_tag_0 and so on.
    if (batch)
        snprintf(tag, sizeof tag, "Batch_button_tag_%d", batch_button_counter++);
    vobjectSetTag(button, vnameInternGlobal(batch ? tag : item.description));
    vresource *icons = g_dictionary_plus("toolbar_icons", __FILE__, __LINE__);
    vimage *source = icons ? g_icon_image(icons, item.label) : nullptr;
    vimage *shown = toolbar_icon_scale(source, icon_w, icon_h);
    if (shown)
        vbuttonSetImage(button, shown);
    button_images().push_back({button, source, shown});
    const vrect r{static_cast<short>(x), 0, static_cast<short>(icon_w), static_cast<short>(icon_h)};
    vdialogItemSetRect(button, &r);
    vdialogItemSetData(button, data);
    actions()[button] = action;
    // Only activation counts; other notify codes are ignored. The action is looked up at the click
    // and gets the button itself, from which it reads its data as it would from a menu item.
    vdialogItemSetNotify(button, [](vdialogItem *b, vevent *, int code) {
        if (code == vnotifyACTIVATE) {
            auto it = actions().find(b);
            if (it != actions().end() && it->second)
                it->second(b);
        }
    });
    vcontainerAppendItem(bar, button);
    return x + icon_w;
}

// Lays the shown toolbars out as rows under the menu bar and sizes the main window to them.
void toolbars_layout() {
    if (!toolbar_window())
        return;
    vdialogItem *holder =
        g_item_recurse_plus(toolbar_window(), "toolbars_container", __FILE__, __LINE__);
    // Gives null both when the item is missing and when it is not a container; the layout is then
    // left as it is.
    auto *area = dynamic_cast<vcontainer *>(holder);
    if (!area)
        return;
    // Takes the first item until none is left, since indices shift with each removal. The bars
    // stay listed in toolbar_containers, and those switched on are appended again below.
    while (vcontainerGetItemCount(area) > 0)
        vcontainerRemoveItem(area, vcontainerGetItemAt(area, 0));
    std::vector<vcontainer *> shown;
    int widest = 0;
    for (vmenuItem *entry : toolbars_menu() ? toolbars_menu()->items : std::vector<vmenuItem *>{}) {
        if (!entry->toggle || !entry->on)
            continue;
        // The tag holds the bar's index as text, written by add_toolbar. An entry without a tag
        // reads as -1 and is passed over.
        const int index = atoi(entry->tag ? entry->tag : "-1");
        if (index < 0 || index >= static_cast<int>(toolbar_containers.size()))
            continue;
        vcontainer *bar = toolbar_containers[index];
        // The right edge starts at 8, so a bar without buttons still has a width of 12. Three
        // buttons 26 wide starting at x = 4 end at 82, which gives a width of 86.
        int right = 8;
        for (int i = 0; i < vcontainerGetItemCount(bar); i++) {
            const vrect *r = vdialogItemGetRect(vcontainerGetItemAt(bar, i));
            right = std::max(right, r->x + r->w);
        }
        widest = std::max(widest, right + 4);
        shown.push_back(bar);
    }
    const int row_h = icon_h + 4;
    const int rows = static_cast<int>(shown.size());
    // The rows are placed here, not by a layout: the container's least size is theirs, so that
    // the main window cannot be made smaller than its menu bar and the rows shown.
    vdialogItemSetMinSize(holder, widest, rows * row_h);
    vrect wr = *vwindowGetRect(toolbar_window());
    const int old_h = wr.h;
    // With a menu bar 24 high and two rows of 26-pixel icons, this is 24 + 2 * 30 = 84.
    wr.h = static_cast<short>(menubar_height + rows * row_h);
    // The width only grows: switching off the widest bar leaves the window as wide as it was.
    wr.w = static_cast<short>(std::max<int>(wr.w, widest));
    // The first layout places the window, with its right edge 70 pixels from the right of the
    // screen and its top edge 26 pixels below the top. Later layouts leave x alone, so the user's
    // position is kept.
    if (first_layout) {
        int sw = 0, sh = 0;
        get_root_w_and_h(&sw, &sh);
        wr.x = static_cast<short>(sw - wr.w - 70);
        wr.y = static_cast<short>(sh - wr.h - 26);
        first_layout = false;
    } else
        wr.y = static_cast<short>(wr.y + old_h - wr.h); // the top edge stays
    vwindowSetRect(toolbar_window(), &wr);
    // Y grows upwards, so the rows are placed from the top down by subtracting. Two rows of 30 get
    // y = 30 for the first bar shown and y = 0 for the second.
    int top = rows * row_h;
    for (vcontainer *bar : shown) {
        top -= row_h;
        int right = 8;
        for (int i = 0; i < vcontainerGetItemCount(bar); i++) {
            const vrect *r = vdialogItemGetRect(vcontainerGetItemAt(bar, i));
            right = std::max(right, r->x + r->w);
        }
        const vrect r{0, static_cast<short>(top), static_cast<short>(right + 4),
                      static_cast<short>(row_h)};
        vcontainerAppendItem(area, bar);
        vdialogItemSetRect(bar, &r);
    }
    rows_laid_out = rows;
}

void add_toolbar(const std::string &path, const std::string &title, bool default_on) {
    // Taken before the bar is appended, so it is the slot the bar will fill; the toggle's tag and
    // the vector must agree.
    const int index = static_cast<int>(toolbar_containers.size());
    vmenuItem *toggle =
        menu_add_item(title.c_str(), toolbars_menu(), &toolbar_toggle_cb, toolbar_window());
    vmenuItemSetToggle(toggle, 1);
    // The title is also the preference key, so a bar with a changed title loses its saved state
    // and falls back to the default.
    vmenuItemSetOn(toggle, g_load_bool_pref(title.c_str(), default_on ? 1 : 0));
    vobjectSetTag(toggle, vnameInternGlobal(std::to_string(index).c_str()));
    vcontainer *bar = vcontainerCreate();
    vdialogItemSetTitle(bar, (title + ": ").c_str());
    toolbar_containers.push_back(bar);
    UserMenuError error;
    UserMenu *menu = usermenu_read(path.c_str(), &error);
    if (!menu)
        fatal_menu_error(error);
    int x = 4;
    for (int i = 0; i < menu->item_count; i++)
        x = toolbar_add_item(bar, menu, i, x);
    // Kept because the data of the buttons leads into this tree, through an ItemRef or directly
    // for a batch item.
    kept_trees().push_back(menu);
}

// The order matters: the Toolbars menu is stored before any bar is added to it, the icon size is
// read before buttons are made, and the menu bar is measured before the layout uses its height.
void toolbars_setup(vmenu *menu, vdialog *dialog) {
    // The main window's object, made with its menus.
    MainMenus *o = MainMenus::the();
    // Adopts the dialog only if no object stands for it yet; a second adoption after menus_setup
    // is avoided.
    if (!o || o->dialog != dialog)
        o = MainMenus::adopt(dialog);
    if (o)
        o->toolbar_menu = menu;
    char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
    if (KSM_get_toolbar_dir(dir) != 0) {
        g_pop_warning(app_main_window(), "%s", KSS_error_text());
        return;
    }
    icon_w = icon_h = pref_icon_size();
    bool standard_added = false;
    for (const auto &[file, title] :
         {std::pair<const char *, const char *>{"Standard.bar", "Standard"},
          {"Common_Functions.bar", "Common Functions"}}) {
        const std::string path = std::string(dir) + "/" + file;
        // Opening the file only tests that it can be read. add_toolbar ends the program on a file
        // it cannot read, so a missing standard bar has to be passed over here.
        if (FILE *f = fopen(path.c_str(), "r")) {
            fclose(f);
            add_toolbar(path, title, true);
            standard_added = true;
        }
    }
    int count = 0;
    char **names = KSM_get_sorted_directory_list(dir, ".bar", &count, 0, 0);
    if (standard_added && names && count > 0 && toolbars_menu())
        menu_add_separator(toolbars_menu());
    // The directory list holds the two standard files as well, and they are skipped by name. The
    // remaining bars start switched off unless a preference says otherwise.
    for (int i = 0; names && i < count; i++) {
        if (strcmp(names[i], "Standard.bar") == 0 || strcmp(names[i], "Common_Functions.bar") == 0)
            continue;
        // "My_Tools.bar" becomes "My Tools", which serves as menu title, bar title and preference
        // key.
        std::string title = names[i];
        std::replace(title.begin(), title.end(), '_', ' ');
        title = title.substr(0, title.find(".bar"));
        add_toolbar(std::string(dir) + "/" + names[i], title, false);
    }
    ksm_free_directory_list(names);
    int w = 0;
    vdialogItem *bar = g_item_plus(dialog, "menu_bar", __FILE__, __LINE__);
    if (bar)
        vdialogItemNaturalSize(bar, &w, &menubar_height);
    toolbars_layout();
}

} // namespace

// The data goes on the item and the action into the shared map. A null action is allowed:
// menu_run_item then does nothing.
vmenuItem *menu_add_item(const char *label, vmenu *menu, menu_action action, void *data) {
    vmenuItem *entry = vmenuItemCreate(label);
    vobjectSetData(entry, data);
    actions()[entry] = action;
    vmenuAppendItem(menu, entry);
    return entry;
}

// Registers the item as menu_add_item does, but places it at the given index.
vmenuItem *menu_insert_item(const char *label, vmenu *menu, int index, menu_action action,
                            void *data) {
    vmenuItem *entry = vmenuItemCreate(label);
    vobjectSetData(entry, data);
    actions()[entry] = action;
    vmenuInsertItem(menu, entry, index);
    return entry;
}

// The maps are keyed by address, so both entries must go before the item is destroyed. Otherwise a
// new object at the same address would take over the old action and status text.
void menu_remove_item(vmenu *menu, vmenuItem *item) {
    vmenuRemoveItem(menu, item);
    actions().erase(item);
    descriptions().erase(item);
    vobjectDestroy(item);
}

menu_action menu_item_action(const vobject *item) {
    auto it = actions().find(item);
    return it == actions().end() ? nullptr : it->second;
}

// Has no entry in the action map, so menu_run_item ignores it.
vmenuItem *menu_add_separator(vmenu *menu) {
    vmenuItem *s = vmenuSeparatorCreate();
    vmenuAppendItem(menu, s);
    return s;
}

void menu_run_item(vmenuItem *item) {
    auto it = actions().find(item);
    if (it == actions().end() || !it->second)
        return;
    // The description is shown before the action runs, so a message from the action itself comes
    // later and is not overwritten by it.
    if (auto d = descriptions().find(item); d != descriptions().end())
        status_message(d->second.c_str());
    it->second(item);
}

// Copies the items and, by recursion, their submenus, while the data pointers are shared with the
// source. The clone therefore depends on the same records and trees, and whoever frees an item's
// data must think of the clones too.
vmenu *menu_clone(const vmenu *menu) {
    if (!menu)
        return nullptr;
    vmenu *copy = vmenuCreate();
    vmenuSetTitle(copy, menu->title.c_str());
    vmenuSetNotify(copy, menu->notify);
    vmenuSetPinnable(copy, menu->pinnable);
    vobjectSetData(copy, menu->data);
    for (const vmenuItem *i : menu->items) {
        vmenuItem *e = i->separator ? vmenuSeparatorCreate() : vmenuItemCreate(i->title.c_str());
        e->toggle = i->toggle;
        e->on = i->on;
        e->enabled = i->enabled;
        e->keyStroke = i->keyStroke;
        vobjectSetTag(e, i->tag);
        vobjectSetData(e, i->data);
        auto it = actions().find(i);
        // Inserting the copy's entry while the iterator is held is allowed, since inserting into a
        // std::map leaves its iterators valid.
        if (it != actions().end())
            actions()[e] = it->second;
        if (auto d = descriptions().find(i); d != descriptions().end())
            descriptions()[e] = d->second;
        if (i->submenu)
            vmenuItemSetSubmenu(e, menu_clone(i->submenu));
        vmenuAppendItem(copy, e);
    }
    return copy;
}

// Appends to whatever the menu already holds. The ordinary action goes to entries that are neither
// CALLBACK nor BATCH, which lets a caller reuse a menu file with its own handler.
void usermenu_build(vmenu *menu, const char *path, menu_action ordinary_action) {
    UserMenuError error;
    UserMenu *tree = usermenu_read(path, &error);
    if (!tree)
        fatal_menu_error(error);
    vmenuSetNotify(menu, &menu_notify);
    for (int i = 0; i < tree->item_count; i++)
        usermenu_add_item(menu, tree, i, ordinary_action);
    // The tree stays: the items' data point into it.
    kept_trees().push_back(tree);
}

void usermenu_item_selected_cb(vobject *item) {
    auto *ref = static_cast<ItemRef *>(vobjectGetData(item));
    // An item without a record, or with an index outside its tree, is ignored.
    if (!ref || !ref->menu || ref->index < 0 || ref->index >= ref->menu->item_count)
        return;
    if (ref->menu->second_title)
        status_message(ref->menu->second_title);
    UserMenuItem &entry = ref->menu->items[ref->index];
    if (entry.action)
        entry.action(ref->menu, ref->index);
}

// Returns null for a null item, an item without data or an index out of range. The result points
// into the tree, so it is not the caller's to free.
const UserMenuItem *usermenu_entry_of(const vobject *item) {
    const auto *ref = item ? static_cast<const ItemRef *>(vobjectGetData(item)) : nullptr;
    if (!ref || !ref->menu || ref->index < 0 || ref->index >= ref->menu->item_count)
        return nullptr;
    return &ref->menu->items[ref->index];
}

void run_batch_item_cb(vobject *item) {
    auto *entry = static_cast<UserMenuItem *>(vobjectGetData(item));
    if (!entry)
        return;
    // bind_batch_item installs this callback only when the first argument is a non-empty script
    // name.
    std::vector<char *> words{entry->args[0]};
    // Up to four arguments follow the script name, and the first missing or empty one ends the
    // list. With "x", "", "y" after the name, only "x" is passed and the count is 2.
    for (int i = 1; i < 5 && entry->args[i] && entry->args[i][0]; i++)
        words.push_back(entry->args[i]);
    const int count = static_cast<int>(words.size());
    // The closing null is added after the count is taken, so it is not counted as a word.
    words.push_back(nullptr);
    be_gui_setup();
    status_message((std::string("Running Batch Script ") + entry->args[0]).c_str());
    be_run_batch_script(count, words.data(), nullptr, nullptr);
}

// The item is not needed, because the layout reads the state of every toggle from the Toolbars
// menu.
void toolbar_toggle_cb(vobject *) {
    toolbars_layout();
}

void toolbars_relayout() {
    toolbars_layout();
}

// The radar tools' menu file sits beside the Utilities menu's.
static int radar_menu_file_name(char *path) {
    const int rc = KSM_get_utilities_menu_file_name(path);
    if (rc != 0)
        return rc;
    char *slash = strrchr(path, '/');
    // Keeps the directory with its slash: for "/a/b.ksm" the slash is at 2, so 3 characters stay.
    // Without a slash it is 0 and the new name replaces the whole path.
    const size_t dir = slash ? static_cast<size_t>(slash - path + 1) : 0;
    constexpr const char *kName = "radarmenu.ksm";
    // The caller's buffer must hold KSM_INSTALL_PATH_SIZE + 1 characters; a path of exactly that
    // size still leaves room for the terminator.
    if (dir + strlen(kName) > KSM_INSTALL_PATH_SIZE)
        return 1;
    strcpy(path + dir, kName);
    // An installation from before the menu had it: no radar entries rather than no program.
    return access(path, R_OK) == 0 ? 0 : 1;
}

void menus_setup(vdialog *dialog) {
    auto *bar = dynamic_cast<vmenubar *>(g_item_plus(dialog, "menu_bar", __FILE__, __LINE__));
    if (!bar)
        return;
    // Adopted before the loop, which stores the Window menu in this object.
    MainMenus *o = MainMenus::adopt(dialog);
    struct Entry {
        const char *tag, *title;
        int (*file)(char *);
    };
    const Entry entries[] = {{"file_menu", "&File", &KSM_get_file_menu_file_name},
                             {"edit_menu", "&Edit", &KSM_get_edit_menu_file_name},
                             {"view_menu", "&View", &KSM_get_view_menu_file_name},
                             {"process_menu", "&Process", &KSM_get_process_menu_file_name},
                             {"utilities_menu", "&Utilities", &KSM_get_utilities_menu_file_name},
                             {"radar_menu", "&Radar", &radar_menu_file_name},
                             {"windows_menu", "&Window", &KSM_get_window_menu_file_name},
                             {"help_menu", "&Help", nullptr},
                             {"toolbar_menu", "&Toolbars", nullptr}};
    bar_menus.clear();
    std::vector<vmenu *> menus;
    for (const Entry &e : entries) {
        vmenu *m = vmenuCreate();
        vmenuSetTitle(m, e.title);
        vobjectSetTag(m, vnameInternGlobal(e.tag));
        vmenuSetNotify(m, &menu_notify);
        bar_menus[e.tag] = m;
        if (e.file) {
            if (strcmp(e.tag, "process_menu") == 0 || strcmp(e.tag, "utilities_menu") == 0)
                g_set_icon(nullptr, e.tag, 0);
            char path[KSM_INSTALL_PATH_SIZE + 1] = {};
            // When no file name can be had the menu still goes on the bar, only without entries
            // from a file. A name that is returned but cannot be read ends the program in
            // usermenu_build.
            if (e.file(path) == 0)
                usermenu_build(m, path, &usermenu_item_selected_cb);
            if (strcmp(e.tag, "file_menu") == 0)
                file_history_rebuild_menu();
        }
        if (strcmp(e.tag, "view_menu") == 0)
            notify_register(0x31, &view_menu_listener);
        if (strcmp(e.tag, "windows_menu") == 0) {
            o->windows_menu = m;
            // Parts the entries read from the file from the image windows, which windows_menu_add
            // appends after it.
            menu_add_separator(m);
        }
        menus.push_back(m);
    }
    // On the bar before the toolbars are laid out under it: its height counts.
    for (vmenu *m : menus)
        vmenubarAppendMenu(bar, m);
    help_menu_setup(bar_menus["help_menu"]);
    toolbars_setup(bar_menus["toolbar_menu"], dialog);
}

vdialog *menus_dialog() {
    return toolbar_window();
}

// Null for an unknown tag, and for any tag before menus_setup has run.
vmenu *menus_find(const char *tag) {
    auto it = bar_menus.find(tag);
    return it == bar_menus.end() ? nullptr : it->second;
}

int toolbar_count() {
    return static_cast<int>(toolbar_containers.size());
}
vdialogItem *toolbar_container_at(int index) {
    return index >= 0 && index < toolbar_count() ? toolbar_containers[index] : nullptr;
}

// With no current window the update is given a null algorithm.
void view_menu_listener(int, void *) {
    view_mode_menu_update(menus_find("view_menu"),
                          current_dest ? current_dest->algorithm : nullptr);
}

// The window's pointer is kept as the item's data; renaming and removal find the entry by it.
void windows_menu_add(DestStruct *dest) {
    if (!window_list_menu() || !dest)
        return;
    menu_add_item(dest->title ? dest->title : "", window_list_menu(), &windows_menu_select_cb,
                  dest);
}

void windows_menu_rename(DestStruct *dest) {
    if (!window_list_menu())
        return;
    // Both data and action must match, because the menu also holds entries from its file, whose
    // data is of another kind.
    for (vmenuItem *i : window_list_menu()->items)
        if (vobjectGetData(i) == dest && actions()[i] == &windows_menu_select_cb)
            vmenuItemSetTitle(i, dest->title ? dest->title : "");
}

void windows_menu_remove(DestStruct *dest) {
    if (!window_list_menu())
        return;
    for (vmenuItem *i : window_list_menu()->items)
        if (vobjectGetData(i) == dest && actions()[i] == &windows_menu_select_cb) {
            vmenuRemoveItem(window_list_menu(), i);
            actions().erase(i);
            vobjectDestroy(i);
            // Must return at once: the removal changed the list the loop is walking, and the item
            // has been destroyed.
            return;
        }
}

void windows_menu_select_cb(vobject *item) {
    auto *dest = static_cast<DestStruct *>(vobjectGetData(item));
    // The entry holds a bare pointer, so it is checked before anything is read through it.
    if (!dest_is_valid(dest))
        return;
    // The window is brought forward only when the canvas has one and its device is absent or has
    // an empty name. Any other valid window is just made current.
    if (dest->canvas && dest->canvas->window &&
        (!dest->canvas->device || !dest->canvas->device->name[0])) {
        vdialog *d = dest->canvas->window;
        // An iconified window is restored first, so that opening and raising act on a window that
        // is on the screen.
        if (vwindowIsIconified(d))
            vwindowUniconify(d);
        vdialogOpen(d);
        g_set_title_icon(d);
        vwindowRaise(d);
    }
    dest_set_current(dest);
}
