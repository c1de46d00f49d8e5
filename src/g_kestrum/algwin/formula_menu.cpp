// The formula menus read from the formula menu description.
#include "formula_menu.h"

#include "usermenu.h"

#include "kestrum/platform/paths.h"

#include <cstdlib>

namespace {

// Copies a user-menu tree into FormulaMenuEntry values, recursing through submenus, and later
// turns a chosen leaf into an absolute file path. A leaf keeps its directory and file apart until
// formula_menu_leaf_path joins them. The entries own their strings, so the result does not point
// into the source tree.
FormulaMenuEntry entry_of(const UserMenuItem &item) {
    FormulaMenuEntry e;
    std::string label = item.label ? item.label : "";
    e.mnemonic = usermenu_mnemonic(label.data());
    e.label = label.c_str(); // the marks are removed in place, the text ends at its NUL
    if (item.is_submenu && item.submenu) {
        e.is_menu = true;
        e.pinnable = item.submenu->pinnable != 0;
        for (int i = 0; i < item.submenu->item_count; i++)
            e.entries.push_back(entry_of(item.submenu->items[i]));
        return e;
    }
    e.directory = item.command ? item.command : "";
    // A leaf without a first argument keeps an empty file name; an argument "ratio.txt" is stored
    // as "ratio.frm".
    if (item.args[0] && *item.args[0]) {
        if (char *replaced = KSM_replace_ext(item.args[0], ".frm")) {
            e.file = replaced;
            free(replaced);
        }
    }
    return e;
}

} // namespace

std::vector<FormulaMenuEntry> formula_menu_tree(const UserMenu *root,
                                                std::vector<std::string> *refused) {
    std::vector<FormulaMenuEntry> menus;
    if (!root)
        return menus;
    for (int i = 0; i < root->item_count; i++) {
        const UserMenuItem &item = root->items[i];
        // An item flagged as a submenu but carrying none is refused here, while entry_of makes a
        // leaf of the same item deeper down.
        if (!item.is_submenu || !item.submenu) {
            if (refused)
                refused->push_back(item.label ? item.label : "");
            continue;
        }
        menus.push_back(entry_of(item));
    }
    return menus;
}

int formula_menu_leaf_path(const FormulaMenuEntry &leaf, const char *formula_dir,
                           std::string *path) {
    char *joined = nullptr;
    if (int rc = KSM_concat_filepath(&joined, leaf.directory.c_str(), leaf.file.c_str()); rc != 0) {
        // The joined buffer is freed on the error path too, and *path keeps its old value.
        free(joined);
        return rc;
    }
    char *absolute = nullptr;
    const int rc = KSM_build_abs_fspec(&absolute, formula_dir, joined ? joined : "");
    free(joined);
    if (rc == 0 && absolute)
        *path = absolute;
    free(absolute);
    return rc;
}
