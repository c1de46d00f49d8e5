// The font chooser (see ksmguig/font_chooser.h): one template dialog and one help window per
// process; each chooser is a copy of the template whose dialog data is its caller's record.
#include "ksmguig/font_chooser.h"
#include "choosers_internal.h"
#include "kestrum/vector/vector_fonts.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"

#include <cstring>
#include <string>

namespace {

// The preference that carries the kind between calls: fill saves it, and preferred_kind reads it
// back for the next chooser and for the prefix of the chosen font.
constexpr const char *kKindPref = "Current Font Type";

struct Kind {
    int kind;
    const char *entry;
    const char *prefix;
};
// The menu's entries in their order.
constexpr Kind kKinds[] = {
    {KSVEC_FONT_TRUETYPE, "TrueType", "TrueType:"},
    {KSVEC_FONT_PLAIN, "PostScript Stroke", ""},
    {KSVEC_FONT_PSBITMAP, "PostScript Bitmap", "PSBitmap:"},
};

// What one chooser needs to report its choice. g_fontchsr_create allocates it as the dialog's data
// and g_fontchsr_destroy deletes it.
struct FontRecord {
    g_fontchsr_callback callback = nullptr;
    void *client_data = nullptr;
};

// The template is only cloned, never opened itself; the help window is opened directly and shared
// by the choosers.
vdialog *g_template = nullptr;
vdialog *g_help = nullptr;
vdialog *g_current = nullptr; // the chooser opened last

bool starts_with(const char *text, const char *prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char *prefix_of(int kind) {
    for (const Kind &k : kKinds)
        if (k.kind == kind)
            return k.prefix;
    return "";
}

// Plain fonts have an empty prefix, which every name would match, so they are recognised by having
// neither of the other two.
bool belongs(const char *name, int kind) {
    if (kind == KSVEC_FONT_PLAIN)
        return !starts_with(name, "TrueType:") && !starts_with(name, "PSBitmap:");
    return starts_with(name, prefix_of(kind));
}

int preferred_kind() {
    return g_load_int_pref(kKindPref, KSVEC_FONT_TRUETYPE);
}

vlistview *font_list(vdialog *chooser) {
    return dynamic_cast<vlistview *>(
        g_item_recurse_plus(chooser, g_resource_names[KN_font_list], __FILE__, __LINE__));
}

voptionmenu *font_type(vdialog *chooser) {
    return dynamic_cast<voptionmenu *>(
        g_item_recurse_plus(chooser, g_resource_names[KN_font_type], __FILE__, __LINE__));
}

// The menu shows the entry whose value is the kind (unchanged when none has it).
void show_kind(vdialog *chooser, int kind) {
    voptionmenu *menu = font_type(chooser);
    vmenu *m = menu ? voptionmenuGetMenu(menu) : nullptr;
    // The entries are compared by selector, which load_templates sets to the kind, so the result
    // does not depend on their order.
    for (int k = 0; m && k < vmenuGetItemCount(m); ++k)
        if (vmenuGetItemAt(m, k)->selector == kind)
            voptionmenuSetSelection(menu, k);
}

// Lists the fonts of one kind without their prefix and selects `current`, which may be given with
// or without it. "TrueType:Sans" is shown as "Sans", with 9 characters skipped.
void fill(vdialog *chooser, int kind, const std::string &current) {
    vlistview *list = font_list(chooser);
    const char *const *names = nullptr;
    int count = 0;
    font_name_list(&names, &count);
    if (list) {
        // Starts again from no rows, since the same list is refilled whenever the kind changes or
        // the chooser is opened.
        vlistviewSetDimensions(list, 0, 1);
        const std::size_t skip = std::strlen(prefix_of(kind));
        int chosen = -1;
        for (int n = 0; names && n < count; ++n) {
            if (!belongs(names[n], kind))
                continue;
            const int row = vlistviewGetRowCount(list);
            vlistviewInsertRow(list, row);
            // The offset stays within the name because belongs has already found the prefix there.
            vlistviewSetCellText(list, row, 0, names[n] + skip);
            if (chosen < 0 && !current.empty() &&
                (current == names[n] || current == names[n] + skip))
                chosen = row;
        }
        // If `current` is not in the list, the first font is selected, so a list with rows starts
        // with a choice.
        if (chosen < 0 && count > 0 && vlistviewGetRowCount(list) > 0)
            chosen = 0;
        if (chosen >= 0)
            vlistviewSelectRow(list, chosen, 1);
    }
    // Saved even when the list is missing or empty, because the OK command takes the prefix from
    // this preference.
    g_save_int_pref(kKindPref, kind);
}

std::string selected_name(vdialog *chooser) {
    vlistview *list = font_list(chooser);
    const int row = list ? vlistviewGetSelectedRow(list) : -1;
    // An empty string stands for no selection as well as for a missing list.
    return row >= 0 ? vlistviewGetCellText(list, row, 0) : "";
}

void kind_chosen(vdialogItem *item, vevent *, int code) {
    auto *menu = dynamic_cast<voptionmenu *>(item);
    if (code != vnotifyVALUE || !menu || !g_current)
        return;
    vmenu *m = voptionmenuGetMenu(menu);
    const int k = voptionmenuGetSelection(menu);
    // The selection can lie outside the menu, for example -1 for none, and must not be used as an
    // index then.
    if (!m || k < 0 || k >= vmenuGetItemCount(m))
        return;
    // The selected name is read before fill empties the list. It has no prefix, so a font of the
    // same name in the new kind is selected again.
    fill(g_current, vmenuGetItemAt(m, k)->selector, selected_name(g_current));
}

// Serves both the choosers and the help window: 0 is OK, 1 Cancel, 2 the help window's Close and 3
// Help. 0 is returned for selectors it does not know.
int command_handler(vcommand *command, vobject *sender) {
    vdialog *dialog = g_sender_dialog(sender);
    switch (vcommandGetSelector(command)) {
    case 0: {
        if (!dialog)
            return 1;
        // Puts back the prefix that fill removed. The preference holds the kind of the list that
        // was filled last.
        const std::string font = std::string(prefix_of(preferred_kind())) + selected_name(dialog);
        auto *record = static_cast<FontRecord *>(vdialogGetData(dialog));
        // The name passed on lives only until this case ends, so a callback that wants to keep it
        // must copy it.
        if (record && record->callback)
            record->callback(dialog, font.c_str(), record->client_data);
        vdialogClose(dialog);
        return 1;
    }
    case 1:
    case 2:
        g_current = nullptr;
        if (dialog)
            vdialogClose(dialog);
        return 1;
    case 3:
        if (g_help) {
            vdialogOpen(g_help);
            vwindowRaise(g_help);
        }
        return 1;
    default:
        return 0;
    }
}

const g_command_entry *chooser_commands() {
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_ok], 0, vkeyStroke('o', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_cancel], 1, vkeyStroke('c', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_help], 3, vkeyStroke('h', vkeyCOMMAND)},
        {nullptr, 0, 0},
    };
    return table;
}

const g_command_entry *help_commands() {
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_close], 2, vkeyStroke('c', vkeyCOMMAND)},
        {nullptr, 0, 0},
    };
    return table;
}

// Loads both windows at the first use. A missing help window is tolerated and only makes Help do
// nothing, but without the template no chooser can be made.
bool load_templates() {
    if (g_template)
        return true;
    g_ksmguig_init();
    if (!g_help) {
        g_help = g_dialog_plus(g_resource_names[KN_font_chooser_help], __FILE__, __LINE__);
        if (g_help) {
            g_set_icon(g_help, "Font Help", 0);
            g_create_dialog_command_space(g_help, help_commands(), &command_handler);
        }
    }
    g_template = g_dialog_plus(g_resource_names[KN_font_chooser], __FILE__, __LINE__);
    if (!g_template)
        return false;
    g_set_icon(g_template, "Font", 0);
    if (voptionmenu *menu = font_type(g_template)) {
        vmenu *m = vmenuCreate();
        for (const Kind &k : kKinds) {
            vmenuItem *entry = vmenuItemCreate(k.entry);
            // The selector carries the kind; show_kind and kind_chosen both read it from here.
            entry->selector = k.kind;
            vmenuAppendItem(m, entry);
        }
        voptionmenuSetMenu(menu, m);
        vdialogItemSetNotify(menu, &kind_chosen);
    }
    if (vlistview *list = font_list(g_template))
        vlistviewSetSelectMode(list, vlistviewSELECT_SINGLE);
    return true;
}

} // namespace

vdialog *ksmguig::font_chooser_help_dialog() {
    return g_help;
}

// Returns a chooser that is not yet open and whose list is not yet filled; g_fontchsr_open does
// both. The first parameter is not used. Null means that the template could not be loaded.
vdialog *g_fontchsr_create(const char *, g_fontchsr_callback callback, void *client_data) {
    const int kind = preferred_kind();
    if (!load_templates())
        return nullptr;
    auto *chooser = static_cast<vdialog *>(vobjectClone(g_template));
    // The commands are set up on each copy, as the template is given none of its own.
    g_create_dialog_command_space(chooser, chooser_commands(), &command_handler);
    show_kind(chooser, kind);
    vdialogSetData(chooser, new FontRecord{callback, client_data});
    return chooser;
}

vdialog *g_fontchsr_open(vdialog *chooser, const char *font) {
    if (!chooser)
        return nullptr;
    int kind = preferred_kind();
    // The prefix of the given font decides the kind, and a name without a known prefix is a plain
    // font. With no name the kind used last applies.
    if (font && *font)
        kind = starts_with(font, "TrueType:")   ? KSVEC_FONT_TRUETYPE
               : starts_with(font, "PSBitmap:") ? KSVEC_FONT_PSBITMAP
                                                : KSVEC_FONT_PLAIN;
    show_kind(chooser, kind);
    fill(chooser, kind, font ? font : "");
    g_current = chooser;
    if (vwindowIsIconified(chooser))
        vwindowUniconify(chooser);
    vdialogOpen(chooser);
    vwindowRaise(chooser);
    return chooser;
}

void g_fontchsr_destroy(vdialog *chooser) {
    if (!chooser)
        return;
    // Forgets the chooser first, so that kind_chosen cannot fill a dialog that is going away.
    if (g_current == chooser)
        g_current = nullptr;
    if (vwindowIsOpen(chooser))
        vdialogClose(chooser);
    auto *record = static_cast<FontRecord *>(vdialogGetData(chooser));
    // The data is cleared before the record is deleted, so a command that still reaches the dialog
    // finds null and skips the callback.
    vdialogSetData(chooser, nullptr);
    delete record;
    // Destruction is deferred, which matters if the callback destroys its own chooser:
    // command_handler still closes the dialog after the callback returns.
    vinstanceDestroyLater(chooser);
}
