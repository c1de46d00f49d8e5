// The reader of menu and toolbar description files on arbitrary text: it returns a tree or an
// error, never reads or writes out of bounds, and a tree it returns is whole (every sub-menu has
// items, the default index lies among the items).
#include "usermenu.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Starting programs is not the reader's business: the fuzz target never runs an item.
int usermenu_launch(UserMenu *, int) {
    return 0;
}

namespace {
void check(const UserMenu *m) {
    if (m->item_count <= 0 || m->default_item < -1 || m->default_item >= m->item_count)
        abort();
    for (int i = 0; i < m->item_count; i++)
        if (m->items[i].is_submenu)
            check(m->items[i].submenu);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    UserMenuError error;
    UserMenu *m =
        usermenu_read_text(std::string(reinterpret_cast<const char *>(data), size), &error);
    if (m) {
        check(m);
        usermenu_free(m);
    } else if (error.message.empty())
        abort();
    return 0;
}
