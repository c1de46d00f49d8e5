// The GUI thread's side of batch requests: the set-up that routes script output here, the
// output window, the input dialog that ask blocks fill, the editor and warning answers, the
// status window's requests and the closing of a dead script's dialogs.
#include "batch.h"
#include "be_gui.h"
#include "be_gui_items.h"
#include "be_gui_text.h"
#include "be_objects.h"
#include "be_requests.h"
#include "be_spool.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vnotice.h"
#include "rovuzu/vspring.h"
#include "rovuzu/vwindow.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

bool set_up = false;
int root_width = 0, root_height = 0;

// --- the output window ------------------------------------------------------------------------

constexpr long kOutputLimit = 4194304;
constexpr long kOutputDrop = 1024;

// The batch output window's object: the dialog keeps it.
struct OutputDialog : g_single_dialog<OutputDialog> {
    using g_single_dialog::g_single_dialog;
};
vdialog *output_dialog() {
    return OutputDialog::the_dialog();
}

vtextitem *output_text() {
    return output_dialog() ? dynamic_cast<vtextitem *>(g_item_recurse_plus(
                                 output_dialog(), "be_output_text", __FILE__, __LINE__))
                           : nullptr;
}

enum { kOutPrint = 1, kOutClear, kOutClose, kOutHelp };

int output_command(vcommand *cmd, vobject *) {
    switch (vcommandGetSelector(cmd)) {
    case kOutPrint: {
        vtextitem *t = output_text();
        const std::string warning = be_print_text(t ? vtextitemGetText(t) : "");
        if (!warning.empty())
            g_pop_warning(output_dialog(), "%s", warning.c_str());
        return 1;
    }
    case kOutClear:
        if (vtextitem *t = output_text())
            vtextitemSetText(t, "");
        return 1;
    case kOutClose:
        vdialogClose(output_dialog());
        return 1;
    case kOutHelp:
        if (g_ksm_help(nullptr, "BE_OUTPUT") != 0)
            g_pop_warning(output_dialog(), "%s", "No Help Available");
        return 1;
    default:
        return 0;
    }
}

const g_command_entry *output_table() {
    static vname print = vnameInternGlobal("be_output_print"),
                 clear = vnameInternGlobal("be_output_clear"),
                 close = vnameInternGlobal("be_output_close"),
                 help = vnameInternGlobal("be_output_help");
    static const g_command_entry table[] = {{&print, kOutPrint, 0},
                                            {&clear, kOutClear, 0},
                                            {&close, kOutClose, 0},
                                            {&help, kOutHelp, 0},
                                            {nullptr, 0, 0}};
    return table;
}

bool load_output() {
    if (output_dialog())
        return true;
    vdialog *d = g_dialog_plus("be_output_dialog", __FILE__, __LINE__);
    if (!d) {
        fprintf(stderr, "BE:  unable to obtain dialogs from resource file\n");
        return false;
    }
    if (!g_item_recurse_plus(d, "be_output_text", __FILE__, __LINE__)) {
        fprintf(stderr, "BE:  unable to obtain resources for dialog\n");
        return false;
    }
    g_set_icon(d, "Batch", 0);
    g_create_dialog_command_space(d, output_table(), &output_command);
    OutputDialog::adopt(d);
    return true;
}

// The text of one delivery: each piece up to a line end counts as one addition, and before an
// addition the window's text, when it holds more than the limit, loses its first 1024 bytes.
void output_append(const std::string &text) {
    if (text.empty() || !load_output())
        return;
    vtextitem *t = output_text();
    if (!t)
        return;
    if (!vwindowIsOpen(output_dialog()))
        vdialogOpen(output_dialog());
    long size = static_cast<long>(strlen(vtextitemGetText(t)));
    long drop = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (size > kOutputLimit) {
            size -= kOutputDrop;
            drop += kOutputDrop;
        }
        size += static_cast<long>(end - at);
        at = end;
    }
    vtextitemAppendText(t, text.c_str());
    vtextitemDeleteFront(t, drop);
    vtextitemScrollToEnd(t);
}

// --- the input dialog -------------------------------------------------------------------------

// The batch input dialog's object: the dialog keeps it.
struct InputDialog : g_single_dialog<InputDialog> {
    using g_single_dialog::g_single_dialog;
};
vdialog *input_dialog() {
    return InputDialog::the_dialog();
}
std::vector<std::unique_ptr<BeItem>> ask_items;
BeRequestPtr ask_waiting; // the ASK END that waits for the answer

vcontainer *input_area() {
    return input_dialog() ? dynamic_cast<vcontainer *>(g_item_recurse_plus(
                                input_dialog(), "be_input_container", __FILE__, __LINE__))
                          : nullptr;
}

void answer_ask(int status) {
    BeRequestPtr r = ask_waiting;
    ask_waiting.reset();
    if (input_dialog() && vwindowIsOpen(input_dialog()))
        vdialogClose(input_dialog());
    if (!r)
        return;
    r->status = status;
    if (status == 0)
        for (auto &item : ask_items)
            be_item_answer(item.get(), r->answers);
    be_request_answered(r);
}

enum { kInOk = 1, kInCancel, kInHelp };

int input_command(vcommand *cmd, vobject *) {
    switch (vcommandGetSelector(cmd)) {
    case kInOk:
        answer_ask(0);
        return 1;
    case kInCancel:
        answer_ask(1);
        return 1;
    case kInHelp:
        if (g_ksm_help(nullptr, "BE_INPUT") != 0)
            g_pop_warning(input_dialog(), "%s", "No Help Available");
        return 1;
    default:
        return 0;
    }
}

vbool input_close_hook(vwindow *) {
    answer_ask(1);
    return 0;
}

const g_command_entry *input_table() {
    static vname ok = vnameInternGlobal("be_input_ok"),
                 cancel = vnameInternGlobal("be_input_cancel"),
                 help = vnameInternGlobal("be_input_help");
    static const g_command_entry table[] = {
        {&ok, kInOk, 0}, {&cancel, kInCancel, 0}, {&help, kInHelp, 0}, {nullptr, 0, 0}};
    return table;
}

bool load_input() {
    if (input_dialog())
        return true;
    vdialog *d = g_dialog_plus("be_input_dialog", __FILE__, __LINE__);
    if (!d) {
        fprintf(stderr, "BE:  unable to obtain dialogs from resource file\n");
        return false;
    }
    if (!g_item_recurse_plus(d, "be_input_container", __FILE__, __LINE__)) {
        fprintf(stderr, "BE:  unable to obtain resources for dialog\n");
        return false;
    }
    g_set_icon(d, "Batch", 0);
    g_create_dialog_command_space(d, input_table(), &input_command);
    vwindowSetCloseHook(d, &input_close_hook);
    InputDialog::adopt(d);
    return true;
}

constexpr int kGap = 5;

// The items one per row, top to bottom, each as wide as the area less the margins and as high as
// its template; the window grows to show them all (made smaller, it scrolls them).
void lay_out_input() {
    vcontainer *area = input_area();
    if (!area)
        return;
    vspringdom *dom = vspringdomCreate();
    vspringdomObject *above = nullptr;
    int need = kGap;
    for (auto &a : ask_items) {
        vspringdomObject *o = vspringdomAddObject(dom, a->item);
        const vrect *r = vdialogItemGetRect(a->item);
        const int h = r ? r->h : 24;
        vspringdomSetNaturalSize(dom, o, r ? r->w : 0, h);
        g_connect(dom, o, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, kGap, 0);
        g_connect(dom, o, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, kGap, 0);
        g_connect(dom, o, vspringWIDTH, o, vspringEDGE_RIGHT, 1, 0, 1);
        if (above)
            g_connect(dom, o, vspringTOP_OUT, above, vspringEDGE_BOTTOM, 0, 0, 0);
        else
            g_connect(dom, o, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, kGap, 0);
        g_connect(dom, o, vspringHEIGHT, o, vspringEDGE_BOTTOM, 0, h, 0);
        need += h;
        above = o;
    }
    if (above)
        g_connect(dom, above, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, kGap, 1);
    need += kGap;
    vspringSolution *solution = vspringdomCompile(dom);
    vspringdomDestroy(dom);
    vcontainerSetArrangement(area, solution);
    constexpr int kFrame = 8, kScrollBar = 20;
    const vrect *r = vdialogItemGetRect(area);
    if (r && need + kFrame > r->h) {
        vrect w = *vwindowGetRect(input_dialog());
        w.h += need + kFrame - r->h;
        vwindowSetRect(input_dialog(), &w);
    }
    r = vdialogItemGetRect(area);
    if (auto *scroll = dynamic_cast<vscrollContainer *>(area))
        vscrollContainerSetContentSize(scroll, r && need + kFrame > r->h ? r->w - kScrollBar : 0,
                                       need);
}

void clear_input() {
    vcontainer *area = input_area();
    if (area)
        vcontainerSetArrangement(area, nullptr);
    for (auto &a : ask_items) {
        be_item_free(a.get());
        if (area && a->item)
            vcontainerDeleteItem(area, a->item);
    }
    ask_items.clear();
    if (input_dialog())
        vwindowSetTitle(input_dialog(), "Batch Input");
}

void add_ask_item(const BeGuiRequest &r) {
    vcontainer *area = input_area();
    if (!area)
        return;
    std::unique_ptr<BeItem> item = be_item_make(r, input_dialog());
    if (!item)
        return;
    vcontainerAppendItem(area, item->item);
    ask_items.push_back(std::move(item));
}

// --- preferences ------------------------------------------------------------------------------

// Saves or loads a preference of the program's store; a load answers its text, status 1 when
// the store holds the key.
void preference(BeGuiRequest &r) {
    const char *key = r.text.empty() ? "" : r.text[0].c_str();
    const char *value = r.text.size() > 1 ? r.text[1].c_str() : "";
    char buf[64];
    r.status = 0;
    auto answer = [&](const char *text) {
        r.out = text;
        r.status = 1;
    };
    switch (r.kind) {
    case BE_REQ_PREF_SAVE_BOOL:
        g_save_bool_pref(key, atoi(value) != 0);
        break;
    case BE_REQ_PREF_SAVE_INT:
        g_save_int_pref(key, atoi(value));
        break;
    case BE_REQ_PREF_SAVE_DOUBLE:
        g_save_double_pref(key, strtod(value, nullptr));
        break;
    case BE_REQ_PREF_SAVE_STRING:
        g_save_string_pref(key, value);
        break;
    case BE_REQ_PREF_LOAD_BOOL:
    case BE_REQ_PREF_LOAD_INT: {
        const int v = r.kind == BE_REQ_PREF_LOAD_BOOL ? g_load_bool_pref(key, -1)
                                                      : g_load_int_pref(key, INT_MIN);
        if (v != (r.kind == BE_REQ_PREF_LOAD_BOOL ? -1 : INT_MIN)) {
            snprintf(buf, sizeof buf, "%d", v);
            answer(buf);
        }
        break;
    }
    case BE_REQ_PREF_LOAD_DOUBLE: {
        const double v = g_load_double_pref(key, std::nan(""));
        if (!std::isnan(v)) {
            snprintf(buf, sizeof buf, "%.17g", v);
            answer(buf);
        }
        break;
    }
    default: {
        // A colour without a stored text takes the statement's default.
        const bool colour = r.kind == BE_REQ_PREF_LOAD_COLOUR;
        char *text = g_load_string_pref(key, colour ? "BE_NO_COLORR" : nullptr);
        if (text && !(colour && strcasecmp(text, "BE_NO_COLORR") == 0))
            answer(text);
        safe_free(text);
        break;
    }
    }
}

// --- the editor and warnings ------------------------------------------------------------------

BeRequestPtr warning_waiting;

vbool warning_dismissed(vnotice *, vevent *) {
    BeRequestPtr r = warning_waiting;
    warning_waiting.reset();
    if (r)
        be_request_answered(r);
    return 0;
}

void show_warning(const BeRequestPtr &r) {
    vwindow *parent = input_dialog() && vwindowIsOpen(input_dialog()) ? input_dialog() : nullptr;
    warning_waiting = r;
    g_confirm(parent, r->text.empty() ? "" : r->text[0].c_str(), &warning_dismissed);
}

void edit_file(const BeRequestPtr &r) {
    const std::string name = r->text.empty() ? "" : r->text[0];
    FILE *f = fopen(name.c_str(), "rb");
    if (!f) {
        g_pop_warning(nullptr, "%s", "Could not Edit file - file open failed");
        r->status = 1;
        be_request_answered(r);
        return;
    }
    fclose(f);
    if (!be_editor_open_waiting(name.c_str(), r)) {
        g_pop_warning(nullptr, "%s", "Could not Edit text - file read failed");
        r->status = 1;
        be_request_answered(r);
    }
}

void close_windows() {
    if (input_dialog()) {
        if (ask_waiting)
            answer_ask(1);
        else if (vwindowIsOpen(input_dialog()))
            vdialogClose(input_dialog());
        clear_input();
        lay_out_input();
    }
    be_wizards_close();
    be_editor_close_waiting();
}

} // namespace

void be_gui_request_handler(const BeRequestPtr &r) {
    switch (r->kind) {
    case BE_REQ_OUTPUT_TEXT:
        output_append(be_take_output_text());
        break;
    case BE_REQ_ASK_BEGIN:
        if (load_input()) {
            clear_input();
            lay_out_input();
        }
        break;
    case BE_REQ_ASK_TITLE:
        if (load_input() && !r->text.empty())
            vwindowSetTitle(input_dialog(), r->text[0].c_str());
        break;
    case BE_REQ_ASK_HARDCOPY:
    case BE_REQ_ASK_DATUM:
    case BE_REQ_ASK_PROJECTION:
    case BE_REQ_ASK_COLOUR:
    case BE_REQ_ASK_BAND_MENU:
    case BE_REQ_ASK_GRID_LAYER_MENU:
    case BE_REQ_ASK_BAND_CHOOSER:
    case BE_REQ_ASK_LINK:
    case BE_REQ_ASK_LUT_MENU:
    case BE_REQ_ASK_LIST_MENU:
    case BE_REQ_ASK_LIST_EXCLUSIVE:
    case BE_REQ_ASK_FILE:
    case BE_REQ_ASK_DIRECTORY:
    case BE_REQ_ASK_TEXT:
    case BE_REQ_ASK_NUMBER:
    case BE_REQ_ASK_YESNO:
    case BE_REQ_ASK_SAY:
        if (load_input()) {
            add_ask_item(*r);
            lay_out_input();
        }
        break;
    case BE_REQ_ASK_END:
        if (!load_input()) {
            r->status = 1;
            be_request_answered(r);
            break;
        }
        if (ask_waiting)
            answer_ask(1);
        ask_waiting = r;
        lay_out_input();
        vdialogOpen(input_dialog());
        vwindowRaise(input_dialog());
        // Typing goes to the first item that takes an answer.
        for (auto &a : ask_items)
            if (a->value && a->target >= 0) {
                vdialogItemSetFocus(a->value);
                break;
            }
        break;
    case BE_REQ_WIZ_HARDCOPY:
    case BE_REQ_WIZARD_END:
    case BE_REQ_WIZARD_TITLE:
    case BE_REQ_WIZARD_BEGIN:
    case BE_REQ_WIZARD_CLOSE:
    case BE_REQ_WIZARD_CLOSE_ALL:
    case BE_REQ_CONTAINER_BEGIN:
    case BE_REQ_CONTAINER_END:
    case BE_REQ_WIZ_FILE:
    case BE_REQ_WIZ_DIRECTORY:
    case BE_REQ_WIZ_TEXT:
    case BE_REQ_WIZ_NUMBER:
    case BE_REQ_WIZ_YESNO:
    case BE_REQ_WIZ_ACTION:
    case BE_REQ_WIZ_IMAGE:
    case BE_REQ_WIZ_SAY:
    case BE_REQ_WIZ_COLOUR:
    case BE_REQ_WIZ_BAND_MENU:
    case BE_REQ_WIZ_GRID_LAYER_MENU:
    case BE_REQ_WIZ_BAND_CHOOSER:
    case BE_REQ_WIZ_LINK:
    case BE_REQ_WIZ_LUT_MENU:
    case BE_REQ_WIZ_LIST_MENU:
    case BE_REQ_WIZ_LIST_EXCLUSIVE:
    case BE_REQ_WIZ_DATUM:
    case BE_REQ_WIZ_PROJECTION:
        be_wizard_request(r);
        break;
    case BE_REQ_EDIT:
        edit_file(r);
        break;
    case BE_REQ_PREF_SAVE_BOOL:
    case BE_REQ_PREF_SAVE_INT:
    case BE_REQ_PREF_SAVE_DOUBLE:
    case BE_REQ_PREF_SAVE_STRING:
    case BE_REQ_PREF_LOAD_BOOL:
    case BE_REQ_PREF_LOAD_INT:
    case BE_REQ_PREF_LOAD_DOUBLE:
    case BE_REQ_PREF_LOAD_STRING:
    case BE_REQ_PREF_LOAD_COLOUR:
        preference(*r);
        be_request_answered(r);
        break;
    case BE_REQ_SAY_WARNING:
        show_warning(r);
        break;
    case BE_REQ_SYSTEM_STATUS:
        be_relay_start(r);
        break;
    case BE_REQ_OPEN_STATUS:
        be_status_open();
        be_status_set_title(r->text.empty() ? "Kestrum Batch Status" : r->text[0].c_str());
        break;
    case BE_REQ_DELETE_STATUS:
        be_status_close();
        break;
    case BE_REQ_STATUS_GAUGE:
        be_status_set_gauge(r->number.empty() ? 0 : r->number[0]);
        break;
    case BE_REQ_STATUS_TEXT:
        be_status_set_message(r->text.empty() ? "" : r->text[0].c_str());
        break;
    case BE_REQ_CLOSE_WINDOWS:
        close_windows();
        break;
    default:
        if (r->waits)
            be_request_answered(r);
    }
}

void be_gui_setup() {
    if (set_up)
        return;
    set_up = true;
    BeGuiHooks hooks = be_gui_hooks();
    hooks.print = &be_post_output_text;
    be_set_gui_hooks(hooks);
    be_set_request_handler(&be_gui_request_handler);
    if (vwindow *root = vwindowGetRoot())
        if (const vrect *r = vwindowGetRect(root)) {
            root_width = r->w;
            root_height = r->h;
            // GET SCREEN answers with the screen the program runs on.
            if (r->w > 0 && r->h > 0) {
                be_screen_width = r->w;
                be_screen_height = r->h;
            }
        }
}

vdialog *be_output_dialog() {
    return output_dialog();
}

vdialog *be_input_dialog() {
    return input_dialog();
}

std::string be_output_window_text() {
    vtextitem *t = output_text();
    return t ? vtextitemGetText(t) : "";
}

int be_ask_item_count() {
    return static_cast<int>(ask_items.size());
}

bool be_ask_set(int n, const char *text) {
    if (n < 1 || n > static_cast<int>(ask_items.size()))
        return false;
    return be_item_set(ask_items[static_cast<size_t>(n - 1)].get(), text);
}

int be_ask_item_chooser(int n) {
    if (n < 1 || n > static_cast<int>(ask_items.size()))
        return -1;
    return ask_items[static_cast<size_t>(n - 1)]->chooser_type;
}

bool be_ask_choose(int n, const char *path) {
    if (n < 1 || n > static_cast<int>(ask_items.size()))
        return false;
    be_item_choose(ask_items[static_cast<size_t>(n - 1)].get(), path);
    return true;
}

std::string be_ask_item_entries(int n) {
    if (n < 1 || n > static_cast<int>(ask_items.size()))
        return "(none)";
    return be_item_entries(ask_items[static_cast<size_t>(n - 1)].get());
}

bool be_ask_answer(bool ok) {
    if (!ask_waiting)
        return false;
    answer_ask(ok ? 0 : 1);
    return true;
}
