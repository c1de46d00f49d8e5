#pragma once
// The formula menus of the Formula dialog as a tree read from the formula menu description (a
// user-menu file): menus with their titles, mnemonics and tear-off marks, and leaves that name a
// formula file by a directory and a file name. Touches no window.
#include <string>
#include <vector>

struct UserMenu;

struct FormulaMenuEntry {
    std::string label; // without its "&" marks
    int mnemonic = 0;  // the character after the first "&", or 0
    bool is_menu = false;
    bool pinnable = false;                 // a menu marked PIN
    std::vector<FormulaMenuEntry> entries; // a menu's entries
    std::string directory;                 // a leaf: the word in the function position
    std::string file;                      // and the word after it with the extension ".frm"
};

// The menus of a user-menu tree; every top-level entry that is not a menu is left out and its
// label added to `refused`.
std::vector<FormulaMenuEntry> formula_menu_tree(const UserMenu *root,
                                                std::vector<std::string> *refused);
// The absolute path of a leaf's formula file: directory and file joined, then made absolute
// against the formula directory. 0, or the library's error code (its text in KSS_error_text).
int formula_menu_leaf_path(const FormulaMenuEntry &leaf, const char *formula_dir,
                           std::string *path);
