// The file history: a list of recently used paths, most recent first, shown as numbered entries
// in the File menu in place of the "File History" placeholder and kept as numbered pairs of
// preference keys.
#include "file_history.h"

#include "loadalg.h"
#include "menus.h"
#include "preferences.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "ksmguig/prefs.h"
#include "rovuzu/vwindow_object.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

FileHistoryEntry *file_history = nullptr;

namespace {

constexpr const char *kPlaceholder = "File History";

// Lists replaced by a load: their texts stay valid while menu entries may still point at them.
std::vector<FileHistoryEntry *> &retired_lists() {
    static auto *lists = new std::vector<FileHistoryEntry *>;
    return *lists;
}

// The history's block of the File menu, kept by the main window: the menu file's placeholder
// entry (kept while it is out of the menu), the block's index and the callback that the entries
// take over from the placeholder.
struct HistoryBlock : vwindowObject {
    vmenuItem *placeholder = nullptr;
    int index = -1;
    menu_action action = nullptr;
};
// The block of the main window's File menu, made on first use.
HistoryBlock *history_block() {
    vdialog *window = menus_dialog();
    if (!window)
        return nullptr;
    HistoryBlock *b = vwindowObjectOf<HistoryBlock>(window);
    return b ? b : vwindowAdopt(window, std::make_unique<HistoryBlock>());
}

FileHistoryEntry *new_entry(const char *fspec, const char *desc) {
    auto *e = static_cast<FileHistoryEntry *>(malloc_or_die(sizeof(FileHistoryEntry)));
    e->fspec = strsave(fspec);
    e->desc = desc ? strsave(desc) : file_history_description(fspec);
    e->next = e->previous = nullptr;
    return e;
}

void unlink(FileHistoryEntry **head, FileHistoryEntry *e) {
    if (e->previous)
        e->previous->next = e->next;
    else
        *head = e->next;
    if (e->next)
        e->next->previous = e->previous;
    e->next = e->previous = nullptr;
}

void push_front(FileHistoryEntry **head, FileHistoryEntry *e) {
    e->previous = nullptr;
    e->next = *head;
    if (*head)
        (*head)->previous = e;
    *head = e;
}

// "n " followed by the description.
std::string entry_title(int n, const char *desc) {
    return std::to_string(n) + " " + (desc ? desc : "");
}

bool starts_with_number(const std::string &title, int n) {
    const std::string prefix = std::to_string(n) + " ";
    return title.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

char *file_history_description(const char *path) {
    if (!path)
        return strsave("");
    if (strlen(path) <= 30)
        return strsave(path);
    char *name = KSM_get_filename(path);
    std::string d(path, 6);
    d += "...";
    d += KSM_get_native_file_sep();
    d += name ? name : "";
    safe_free(name);
    if (d.size() > 259)
        d.resize(259);
    return strsave(d.c_str());
}

const char *file_history_fspec_key(int n) {
    static char key[64];
    snprintf(key, sizeof key, "%s%d", "File Hist fspec", n);
    return key;
}

const char *file_history_desc_key(int n) {
    static char key[64];
    snprintf(key, sizeof key, "%s%d", "File Hist desc", n);
    return key;
}

void file_history_free(FileHistoryEntry *first) {
    while (first) {
        FileHistoryEntry *next = first->next;
        file_history_names().erase(first->fspec);
        safe_free(first->fspec);
        safe_free(first->desc);
        safe_free(first);
        first = next;
    }
}

bool file_history_insert(FileHistoryEntry **head, const char *path, int max) {
    if (!path || !path[0] || max <= 0)
        return false;
    FileHistoryEntry *e = *head;
    int searched = 0;
    for (; e && searched < max; e = e->next) {
        searched++;
        if (strcmp(e->fspec, path) == 0)
            break;
    }
    if (e && searched == 1 && e == *head)
        return false;
    if (e) { // found further down: to the front with its description
        unlink(head, e);
        push_front(head, e);
        return true;
    }
    if (!*head || searched < max) {
        push_front(head, new_entry(path, nullptr));
        return true;
    }
    // The list is full: reuse the entry after the first `max`, or the last one.
    FileHistoryEntry *reuse = *head;
    for (int i = 1; i < max && reuse->next; i++)
        reuse = reuse->next;
    if (reuse->next)
        reuse = reuse->next;
    unlink(head, reuse);
    file_history_names().erase(reuse->fspec);
    safe_free(reuse->fspec);
    safe_free(reuse->desc);
    reuse->fspec = strsave(path);
    reuse->desc = file_history_description(path);
    push_front(head, reuse);
    return true;
}

void file_history_add(const char *path) {
    if (!path || !path[0])
        return;
    const int max = pref_file_hist_max();
    if (max <= 0) {
        file_history_rebuild_menu();
        return;
    }
    if (!file_history_insert(&file_history, path, max))
        return;
    file_history_rebuild_menu();
    // In the store at once, so that a program that does not end by its Exit keeps it too.
    g_prefs_begin_batch();
    file_history_save(max);
    g_prefs_end_batch();
}

void file_history_load(int max) {
    if (file_history)
        retired_lists().push_back(file_history);
    file_history = nullptr;
    FileHistoryEntry *last = nullptr;
    for (int n = 1; n <= max; n++) {
        char *fspec = g_load_string_pref(file_history_fspec_key(n), nullptr);
        char *desc = g_load_string_pref(file_history_desc_key(n), nullptr);
        const bool present = fspec && fspec[0] && desc && desc[0];
        if (present) {
            FileHistoryEntry *e = new_entry(fspec, desc);
            e->previous = last;
            if (last)
                last->next = e;
            else
                file_history = e;
            last = e;
        }
        safe_free(fspec);
        safe_free(desc);
        if (!present)
            break;
    }
}

void file_history_save(int max) {
    int n = 1;
    for (FileHistoryEntry *e = file_history; e && n <= max; e = e->next, n++) {
        g_save_string_pref(file_history_fspec_key(n), e->fspec);
        g_save_string_pref(file_history_desc_key(n), e->desc);
    }
}

void file_history_rebuild_menu() {
    vmenu *menu = menus_find("file_menu");
    HistoryBlock *block = history_block();
    if (!menu || !block)
        return;
    int &block_index = block->index;
    const int max = pref_file_hist_max();
    // The block: the placeholder, or the run of entries numbered from 1.
    int start = -1;
    for (int i = 0; i < vmenuGetItemCount(menu); i++) {
        const std::string &title = vmenuGetItemAt(menu, i)->title;
        if (title == kPlaceholder || starts_with_number(title, 1)) {
            start = i;
            break;
        }
    }
    if (start < 0 && block_index < 0)
        return; // the menu file has no place for the history
    if (start >= 0) {
        block_index = start;
        vmenuItem *first = vmenuGetItemAt(menu, start);
        if (first->title == kPlaceholder) {
            block->placeholder = first;
            block->action = menu_item_action(first);
            vmenuRemoveItem(menu, first);
        } else {
            for (int n = 1; start < vmenuGetItemCount(menu) &&
                            starts_with_number(vmenuGetItemAt(menu, start)->title, n);
                 n++)
                menu_remove_item(menu, vmenuGetItemAt(menu, start));
        }
    }
    if (block_index > vmenuGetItemCount(menu))
        block_index = vmenuGetItemCount(menu);
    file_history_names().clear();
    int k = 0;
    for (FileHistoryEntry *e = file_history; e && max > 0 && k < max; e = e->next, k++) {
        vmenuItem *item = menu_insert_item(entry_title(k + 1, e->desc).c_str(), menu,
                                           block_index + k, block->action, e->fspec);
        // The entry's number chooses it.
        item->keyStroke = entry_title(k + 1, nullptr)[0];
        file_history_names().insert(e->fspec);
    }
    if (k == 0 && block->placeholder) {
        vmenuInsertItem(menu, block->placeholder, block_index);
        vmenuItemEnable(block->placeholder, 0);
    }
    // No menu entry refers to a replaced list any more.
    for (FileHistoryEntry *old : retired_lists())
        file_history_free(old);
    retired_lists().clear();
}
