// The symbol chooser (see ksmguig/symbol_chooser.h): one template dialog per process, copied for
// each caller; a copy's dialog data is its caller's record.
#include "ksmguig/symbol_chooser.h"
#include "choosers_internal.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"

#include <algorithm>

namespace {

// 12 rows of 22 make 264 cells for 256 codes. The last eight, row 11 columns 14 to 21, wrap to
// codes 0 to 7, which are not printable, so they stay blank and insert nothing.
constexpr int kRows = 12;
constexpr int kColumns = 22;

// Allocated for each copy by g_symbol_chooser_create and deleted by g_symbol_chooser_destroy;
// closing the window alone keeps it.
struct SymbolRecord {
    g_symbol_callback callback = nullptr;
    void *client_data = nullptr;
};

// Stays null after a failed load, so the next create tries again.
vdialog *g_template = nullptr;

// The cell's character code (its value's low byte).
int cell_code(int row, int column) {
    return (row * kColumns + column) & 0xff;
}

// A Latin-1 character as the UTF-8 text the toolkit draws.
void latin1_text(int code, char out[3]) {
    if (code < 0x80) {
        out[0] = char(code);
        out[1] = 0;
    } else {
        // Two bytes cover every code up to 0xff: 0xe9 becomes 0xc3 0xa9.
        out[0] = char(0xc0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3f));
        out[2] = 0;
    }
}

void draw_cell(vlistview *, int row, int column, const vrect *cell) {
    const int code = cell_code(row, column);
    if (!ksmguig::symbol_printable(code))
        return;
    char text[3];
    latin1_text(code, text);
    vdrawGSave();
    vdrawRectText(cell, text, vfontJUSTIFY_CENTER | vfontJUSTIFY_MIDDLE);
    vdrawGRestore();
}

// One width for every column: the widest character of the view's font, at least the row height.
void set_column_widths(vlistview *view) {
    vfont *font = vdialogItemGetFont(view);
    long widest = 0;
    // Without a font the loop is skipped and the row height alone sets the width.
    for (int code = 0; font && code < 256; ++code) {
        if (!ksmguig::symbol_printable(code))
            continue;
        char text[3];
        latin1_text(code, text);
        // The width is 16.16 fixed point; adding half a unit rounds to nearest, so 9.5 (0x98000)
        // gives 10.
        widest = std::max(widest, (vfontSizedStringWidth(font, text) + 0x8000) >> 16);
    }
    const int width = std::max(int(widest), vlistviewGetRowHeight(view));
    for (int c = 0; c < kColumns; ++c)
        vlistviewSetColumnWidth(view, c, width);
}

vlistview *symbol_view(vdialog *dialog) {
    return dynamic_cast<vlistview *>(
        g_item_recurse_plus(dialog, g_resource_names[KN_symbol_view], __FILE__, __LINE__));
}

int command_handler(vcommand *command, vobject *sender) {
    vdialog *dialog = g_sender_dialog(sender);
    if (!dialog)
        return 1;
    switch (vcommandGetSelector(command)) {
    case 0:
        vdialogClose(dialog);
        break;
    case 1: {
        // Preset to -1 so that a view without a selected cell ends in the break below.
        int row = -1, column = -1;
        vlistviewGetSelectedCell(symbol_view(dialog), &row, &column);
        auto *record = static_cast<SymbolRecord *>(vdialogGetData(dialog));
        if (row == -1 || column == -1 || !record || !record->callback)
            break;
        const int code = cell_code(row, column);
        if (!ksmguig::symbol_printable(code))
            break;
        // The callback gets the single Latin-1 byte, not the UTF-8 pair that draw_cell shows.
        const char text[2] = {char(code), 0};
        record->callback(dialog, text, record->client_data);
        break;
    }
    default:
        break;
    }
    return 1;
}

// The numbers are the selectors command_handler switches on: 1 inserts, 0 closes.
const g_command_entry *command_table() {
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_insert], 1, vkeyStroke('i', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_close], 0, vkeyStroke('c', vkeyCOMMAND)},
        {nullptr, 0, 0},
    };
    return table;
}

bool load_template() {
    if (g_template)
        return true;
    g_ksmguig_init();
    g_template = g_dialog_plus(g_resource_names[KN_symbol_chooser_dialog], __FILE__, __LINE__);
    if (!g_template)
        return false;
    g_window_place(g_template, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    g_set_icon(g_template, "Symbol", 0);
    if (vlistview *view = symbol_view(g_template)) {
        // The grid is set up here on the template only; g_symbol_chooser_create adds just the
        // commands and the record to a copy. The columns must exist before their widths are set.
        vlistviewSetDimensions(view, kRows, kColumns);
        set_column_widths(view);
        vlistviewSetCellDrawProc(view, &draw_cell);
        vlistviewSetSelectMode(view, vlistviewSELECT_CELL);
    }
    return true;
}

} // namespace

bool ksmguig::symbol_printable(int code) {
    // The mask lets a signed char be passed: -23 becomes 0xe9. Codes 0x7f to 0x9f are control
    // characters and are refused.
    code &= 0xff;
    return (code >= 0x20 && code <= 0x7e) || code >= 0xa0;
}

vdialog *g_symbol_chooser_create(g_symbol_callback callback, void *client_data) {
    if (!load_template())
        return nullptr;
    auto *chooser = static_cast<vdialog *>(vobjectClone(g_template));
    g_create_dialog_command_space(chooser, command_table(), &command_handler);
    vdialogSetData(chooser, new SymbolRecord{callback, client_data});
    return chooser;
}

void g_symbol_chooser_destroy(vdialog *chooser) {
    if (!chooser)
        return;
    auto *record = static_cast<SymbolRecord *>(vdialogGetData(chooser));
    // Detached before the delete, so a command that still arrives finds a null record and does
    // nothing instead of reading freed memory.
    vdialogSetData(chooser, nullptr);
    delete record;
    vdialogClose(chooser);
    vinstanceDestroyLater(chooser);
}
