// The message window for long texts, the list chooser and directory listings, and list view
// columns sized to their texts.
#include "ksmguig/message_window.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/icons.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// --- message window ------------------------------------------------------------------------------
struct MessageRecord {
    // The record hangs on the close button as its item data. It is allocated in g_show_message and
    // freed in close_pressed.
    vdialog *dialog;
    // The record's own copy, null once msg_dialog_notify has released it.
    char *text;
};

// Takes the record off the button before the dialog goes, so a second press finds null and returns
// at the top. The dialog is destroyed later because its own button is still being handled here,
// and the record is freed last because r->dialog is read from it.
void close_pressed(vdialogItem *button, vevent *, int) {
    auto *r = static_cast<MessageRecord *>(vdialogItemGetData(button));
    if (!r)
        return;
    safe_free(r->text);
    vdialogItemSetData(button, nullptr);
    vinstanceDestroyLater(r->dialog);
    safe_free(r);
}

// Runs in the GUI thread for an event posted by g_thread_show_message and owns the text copy it
// carries. g_show_message makes its own copy, so this one can be freed straight after.
int show_message_event(vevent *ev) {
    auto *text = static_cast<char *>(veventGetClientData(ev));
    if (!text)
        return 1;
    g_show_message(text);
    safe_free(text);
    return 0;
}

// --- list chooser
// ----------------------------------------------------------------------------------
struct Chooser {
    // State of the chooser opened last. There is one such record, so the command handler and the
    // close hook find the list and callback here rather than on the dialog.
    vdialog *dialog = nullptr;
    vlistview *list = nullptr;
    vwindow *parent = nullptr;
    g_list_choose_notify notify = nullptr;
} g_chooser;

// Clears the state only if it still belongs to this dialog; a chooser opened since keeps its own.
void forget_chooser(vdialog *d) {
    if (g_chooser.dialog == d)
        g_chooser = Chooser{};
}

// The callback must run before forget_chooser, which wipes the notify and parent fields read here.
void cancel_chooser(vdialog *d) {
    if (!g_chooser.parent && g_chooser.notify)
        g_chooser.notify(d, nullptr, -1);
    forget_chooser(d);
    vinstanceDestroyLater(d);
}

int chooser_command(vcommand *c, vobject *) {
    vdialog *d = g_chooser.dialog;
    if (!d)
        return 1;
    switch (vcommandGetSelector(c)) {
    case 0: {
        // With no row selected, OK passes a null text and a negative row, much as a cancel does. A
        // zero result from the callback leaves the dialog open for another choice.
        int row = g_chooser.list ? vlistviewGetSelectedRow(g_chooser.list) : -1;
        const char *text = row >= 0 ? vlistviewGetCellText(g_chooser.list, row, 0) : nullptr;
        if (g_chooser.notify && g_chooser.notify(d, text, row))
            vdialogClose(d);
        return 1;
    }
    case 1:
        vdialogClose(d);
        cancel_chooser(d);
        return 1;
    default:
        return 0;
    }
}

vbool chooser_close_hook(vwindow *w) {
    cancel_chooser(static_cast<vdialog *>(w));
    return 1;
}

// --- directory listing
// -----------------------------------------------------------------------------
std::vector<std::string> g_names;
// Outlives the chooser: it holds the name picked until a later answer replaces it, and g_list_dir
// hands out a pointer into it.
std::string g_result;
bool g_have_result = false;

// The text is copied before the names are cleared, so it may safely point into them. A null text,
// from a cancel or from OK without a selection, drops the earlier result. Returning 1 closes the
// chooser.
int listing_notify(vdialog *, const char *text, int) {
    g_have_result = text != nullptr;
    g_result = text ? text : "";
    g_names.clear();
    return 1;
}

} // namespace

void g_show_message(const char *text) {
    if (!text)
        return;
    vdialog *d = g_dialog_plus("msg_dialog", __FILE__, __LINE__);
    if (!d)
        return;
    vwindowPlace(d, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
    auto *r = static_cast<MessageRecord *>(malloc_or_die(sizeof(MessageRecord)));
    r->dialog = d;
    r->text = strsave(text);
    if (vdialogItem *close = g_item_plus(d, "msg_close", __FILE__, __LINE__)) {
        vdialogItemSetNotify(close, &close_pressed);
        vdialogItemSetData(close, r);
    }
    auto *view = static_cast<vtextitem *>(g_item_plus(d, "msg_text", __FILE__, __LINE__));
    if (view) {
        vtextitemSetText(view, "");
        vtextitemSetSelection(view, 0, 0);
        vtextitemReplaceSelection(view, text);
    }
    vdialogSetNotify(d, &msg_dialog_notify);
    vwindowSetTitle(d, "Kestrum - Message Window");
    g_set_icon(d, "Message", 0);
    vdialogOpen(d);
    // Filling the view by replacing its selection can leave the insertion point after the text, so
    // it is put back to the start once the window is open.
    if (view)
        vtextitemSetSelection(view, 0, 0);
}

void msg_dialog_notify(vdialog *dialog, vevent *event) {
    if (!event || event->type != veventWINDOW_CLOSED)
        return;
    // The record stays with the close button, which frees it with the dialog.
    if (vdialogItem *close = g_item_plus(dialog, "msg_close", __FILE__, __LINE__)) {
        if (auto *r = static_cast<MessageRecord *>(vdialogItemGetData(close))) {
            safe_free(r->text);
            // Null marks the text as released, so a later close_pressed cannot free it twice.
            r->text = nullptr;
        }
    }
    vinstanceDestroyLater(dialog);
}

void g_thread_show_message(const char *text) {
    // Copied because the handler runs later, when the caller's buffer may be gone. Ownership
    // passes to the event; without an event the copy is freed here.
    char *copy = text ? strsave(text) : nullptr;
    vevent *ev = g_create_mtclient();
    if (!ev) {
        safe_free(copy);
        g_thread_pop_warning(nullptr, "Could not Post Event");
        return;
    }
    veventSetHandler(ev, &show_message_event);
    veventSetClientData(ev, copy);
    veventSetPriority(ev, 63);
    g_post_mtclient(ev);
}

void g_list_choose(vwindow *parent, const char *const *strings, const char *title, int mode,
                   g_list_choose_notify notify) {
    g_ksmguig_init();
    vdialog *d = g_dialog_plus("list_chooser_dialog", __FILE__, __LINE__);
    if (!d)
        return;
    g_chooser = Chooser{d, nullptr, parent, nullptr};
    if (parent)
        vwindowSetLeader(d, parent);
    // Static, so the table outlasts this call. Its entries hold the addresses of the names, which
    // lets the names be interned after it is built but before the command space uses it. Selectors
    // 0 and 1 are the cases of chooser_command.
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_ok], 0, vkeyStroke('o', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_cancel], 1, vkeyStroke('c', vkeyCOMMAND)},
        {nullptr, 0, 0}};
    g_intern_resource_names();
    g_create_dialog_command_space(d, table, &chooser_command);
    vwindowSetCloseHook(d, &chooser_close_hook);
    vwindowSetTitle(d, title ? title : "");
    // If the item is missing or is no list view this is null; the dialog still opens, and OK then
    // answers with row -1.
    g_chooser.list = dynamic_cast<vlistview *>(g_item_plus(d, "list_chooser", __FILE__, __LINE__));
    if (g_chooser.list) {
        int n = 0;
        while (strings && strings[n])
            ++n;
        vlistviewSetDimensions(g_chooser.list, n, 1);
        for (int k = 0; k < n; ++k)
            vlistviewSetCellText(g_chooser.list, k, 0, strings[k]);
        if (mode == 1)
            vlistviewSetSelectMode(g_chooser.list, vlistviewSELECT_SINGLE);
    }
    g_chooser.notify = notify;
    g_open_over(d, parent);
}

vdialog *g_list_chooser_dialog() {
    return g_chooser.dialog;
}

const char *g_list_dir(vwindow *parent, const char *directory, const char *ext, const char *title) {
    g_names.clear();
    // A null or empty extension, or "*", lists every name read; otherwise names without a dot are
    // dropped too.
    bool filter = ext && *ext && strcasecmp(ext, "*") != 0;
    if (vfsDir *dir = directory ? vfsOpenDir(directory) : nullptr) {
        while (const char *name = vfsReadDir(dir)) {
            if (filter) {
                const char *dot = std::strrchr(name, '.');
                // From the last dot on, compared with case.
                if (!dot || std::strcmp(dot, ext) != 0)
                    continue;
            }
            g_names.emplace_back(name);
        }
        vfsCloseDir(dir);
    }
    if (!g_names.empty()) {
        // Pointers are gathered only once g_names is complete, since a growing vector may move its
        // strings and leave earlier c_str() results dangling. The array itself is needed only
        // during the g_list_choose call.
        std::vector<const char *> array;
        for (const std::string &n : g_names)
            array.push_back(n.c_str());
        array.push_back(nullptr);
        g_list_choose(parent, array.data(), title, 0, &listing_notify);
    }
    // The chooser just opened answers later through listing_notify, so this is the answer to an
    // earlier listing, even when nothing was opened now. The pointer holds until the next answer
    // changes g_result.
    return g_have_result ? g_result.c_str() : nullptr;
}

void g_resize_listview(vlistview *list) {
    if (!list)
        return;
    constexpr int kSpacing = 0; // the toolkit's list view draws its own cell margins
    vfont *font = vdialogItemGetFont(list);
    if (!font)
        font = vfontGetDefault();
    int columns = vlistviewGetColumnCount(list), rows = vlistviewGetRowCount(list);
    for (int c = 0; c < columns; ++c) {
        int widest = 0, last = 0;
        for (int r = 0; r < rows; ++r) {
            const char *text = vlistviewGetCellText(list, r, c);
            if (text && *text) {
                vrect b;
                vfontSizedStringBounds(font, text, &b);
                last = b.w;
            }
            // An empty cell repeats the previous width, which cannot raise the maximum: widths 40,
            // empty, 25 give 40.
            widest = std::max(widest, last);
        }
        // With kSpacing at 0 the margin is 10, so a widest text of 57 gives 67 and a column
        // without text gets 10.
        vlistviewSetColumnWidth(list, c, widest + (kSpacing < 1 ? 10 : 2 * kSpacing));
    }
}
