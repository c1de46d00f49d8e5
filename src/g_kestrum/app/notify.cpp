// Change notification: the listener list, the implication closure of the flags and which
// announcements bring a refresh of the current window (the shell's registered refresh does it).
#include "notify.h"

#include "kestrum/platform/memory.h"

#include <cstdlib>

namespace {

// Keeps a linked list of callbacks, each with the flags it asked for and their expansion, and
// calls those whose expansion shares a bit with the announced flag. An announcement goes first to
// the observer, then to the refresh function, then down the list in order of registration.
// Callbacks may register, remove or announce while the list is walked: removed entries are only
// marked then, and the outermost walk frees them when it ends.
struct NotifyStruct {
    int flags;
    int expanded;
    notify_callback callback;
    NotifyStruct *next;
    bool removed; // unlinked when the outermost walk ends
};

NotifyStruct *notify_list = nullptr;
void (*observer)(int, bool) = nullptr;
notify_refresh refresh_current = nullptr;
int walk_depth = 0;
bool removals_pending = false;

void unlink_removed() {
    NotifyStruct **p = &notify_list;
    while (*p) {
        if ((*p)->removed) {
            NotifyStruct *gone = *p;
            *p = gone->next;
            free(gone);
        } else
            p = &(*p)->next;
    }
    removals_pending = false;
}

// The whole value must match: 0x20 brings a refresh but a combined 0x30 does not, although
// listeners are tested bit by bit.
bool refresh_flag(int flag) {
    switch (flag) {
    case 0x10:
    case 0x20:
    case 0x40:
    case 0x1000:
    case 0x4000:
    case 0x8000:
    case 0x20000:
    case 0x80000:
    case 0x100000:
    case 0x200000:
        return true;
    default:
        return false;
    }
}

} // namespace

// The steps run once, in an order where a flag set by one is tested only by later ones, so moving
// a step can lose implications. 0x80000 adds 0x40000, then 0x2000, 0x800, 0x10 and 0x1, giving
// 0xC2811.
int notify_expand_flags(int f) {
    if (f & 0x80000)
        f |= 0x40000;
    if (f & 0x20000)
        f |= 0x10000;
    if (f & (0x4000 | 0x8000 | 0x10000 | 0x40000 | 0x100000 | 0x200000))
        f |= 0x2000;
    if (f & 0x1000)
        f |= 0x800;
    if (f & (0x20 | 0x40 | 0x100 | 0x200 | 0x400))
        f |= 0x10;
    if (f & 0x2000)
        f |= 0x800;
    if (f & 0x800)
        f |= 0x10;
    if (f & (0x2 | 0x4 | 0x8 | 0x80 | 0x10))
        f |= 0x1;
    return f;
}

void notify_register(int flags, notify_callback callback) {
    NotifyStruct *entry = nullptr;
    NotifyStruct **tail = &notify_list;
    for (NotifyStruct **p = &notify_list; *p; p = &(*p)->next) {
        // A removed entry still in the list does not count, so a callback dropped and registered
        // again within a walk gets a new entry at the end.
        if ((*p)->callback == callback && !(*p)->removed)
            entry = *p;
        tail = &(*p)->next;
    }
    if (flags == 0) {
        if (!entry)
            return;
        if (walk_depth > 0) {
            // The walk may stand on this entry: it is unlinked when the walk ends.
            entry->removed = true;
            entry->expanded = 0;
            removals_pending = true;
            return;
        }
        for (NotifyStruct **p = &notify_list; *p; p = &(*p)->next)
            if (*p == entry) {
                *p = entry->next;
                break;
            }
        free(entry);
        return;
    }
    if (entry) {
        // New flags replace the old ones rather than add to them.
        entry->flags = flags;
        entry->expanded = notify_expand_flags(flags);
        return;
    }
    auto *n = static_cast<NotifyStruct *>(malloc_or_die(sizeof(NotifyStruct)));
    *n = NotifyStruct{flags, notify_expand_flags(flags), callback, nullptr, false};
    *tail = n;
}

void notify_dispatch(int flag, void *data, bool refresh) {
    if (flag == 0)
        return;
    if (observer)
        observer(flag, refresh);
    if (refresh && refresh_current && refresh_flag(flag))
        refresh_current(flag);
    walk_depth++;
    // The next link is read after the callback returns, so a listener added by a callback is
    // reached in this same walk.
    for (NotifyStruct *n = notify_list; n; n = n->next)
        if (!n->removed && (n->expanded & flag))
            n->callback(flag, data);
    if (--walk_depth == 0 && removals_pending)
        unlink_removed();
}

void notify_change(int flag, void *data) {
    notify_dispatch(flag, data, true);
}

void notify_change_no_refresh(int flag, void *data) {
    notify_dispatch(flag, data, false);
}

void notify_free() {
    if (walk_depth > 0) {
        for (NotifyStruct *n = notify_list; n; n = n->next)
            n->removed = true;
        removals_pending = true;
        return;
    }
    while (notify_list) {
        NotifyStruct *next = notify_list->next;
        free(notify_list);
        notify_list = next;
    }
}

int notify_listener_count() {
    int count = 0;
    for (NotifyStruct *n = notify_list; n; n = n->next)
        count += n->removed ? 0 : 1;
    return count;
}

void notify_set_observer(void (*o)(int flag, bool refresh)) {
    observer = o;
}

notify_refresh notify_set_refresh(notify_refresh refresh) {
    const notify_refresh before = refresh_current;
    refresh_current = refresh;
    return before;
}
