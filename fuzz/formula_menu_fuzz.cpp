// The formula menus on arbitrary menu descriptions: the reader's tree becomes menus whose every
// top-level entry is a menu (the others refused by label), and every leaf's path is made from its
// directory and file name without reading or writing out of bounds.
#include "formula_menu.h"
#include "usermenu.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

int usermenu_launch(UserMenu *, int) {
    return 0;
}

namespace {
void walk(const FormulaMenuEntry &e, int depth) {
    if (depth > 1000)
        abort();
    if (e.is_menu) {
        for (const FormulaMenuEntry &c : e.entries)
            walk(c, depth + 1);
        return;
    }
    if (!e.entries.empty() || e.label.find('&') != std::string::npos)
        abort();
    if (!e.file.empty() && e.file.size() < 4)
        abort();
    std::string path;
    if (formula_menu_leaf_path(e, "/opt/kestrum/formula", &path) == 0 && path.empty())
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    UserMenuError error;
    UserMenu *m =
        usermenu_read_text(std::string(reinterpret_cast<const char *>(data), size), &error);
    if (!m)
        return 0;
    std::vector<std::string> refused;
    const std::vector<FormulaMenuEntry> menus = formula_menu_tree(m, &refused);
    if (static_cast<int>(menus.size() + refused.size()) != m->item_count)
        abort();
    for (const FormulaMenuEntry &e : menus) {
        if (!e.is_menu)
            abort();
        walk(e, 0);
    }
    usermenu_free(m);
    return 0;
}
