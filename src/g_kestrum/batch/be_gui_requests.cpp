// The GUI thread's side of batch requests: the set-up that routes script output here, the
// output window, the input dialog that ask blocks fill, the editor and warning answers, the
// status window's requests and the closing of a dead script's dialogs.
#include "batch.h"
#include "be_gui.h"
#include "be_gui_text.h"
#include "be_requests.h"
#include "be_spool.h"

#include "ksmguig/commands.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vnotice.h"
#include "rovuzu/vspring.h"
#include "rovuzu/vwindow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool set_up = false;
int root_width = 0, root_height = 0;

// --- the output window ------------------------------------------------------------------------

constexpr long kOutputLimit = 4194304;
constexpr long kOutputDrop = 1024;

vdialog *output = nullptr;

vtextitem *output_text() {
    return output ? dynamic_cast<vtextitem *>(
                        g_item_recurse_plus(output, "be_output_text", __FILE__, __LINE__))
                  : nullptr;
}

enum { kOutPrint = 1, kOutClear, kOutClose, kOutHelp };

int output_command(vcommand *cmd, vobject *) {
    switch (vcommandGetSelector(cmd)) {
    case kOutPrint: {
        vtextitem *t = output_text();
        const std::string warning = be_print_text(t ? vtextitemGetText(t) : "");
        if (!warning.empty())
            g_pop_warning(output, "%s", warning.c_str());
        return 1;
    }
    case kOutClear:
        if (vtextitem *t = output_text())
            vtextitemSetText(t, "");
        return 1;
    case kOutClose:
        vdialogClose(output);
        return 1;
    case kOutHelp:
        if (g_ksm_help(nullptr, "BE_OUTPUT") != 0)
            g_pop_warning(output, "%s", "No Help Available");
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
    if (output)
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
    output = d;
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
    if (!vwindowIsOpen(output))
        vdialogOpen(output);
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

struct AskItem {
    int kind; // 7 text, 8 number, 9 yes/no, 47 label
    vdialogItem *label;
    vdialogItem *value;
};

vdialog *input = nullptr;
std::vector<AskItem> ask_items;
BeRequestPtr ask_waiting; // the ASK END that waits for the answer

vcontainer *input_area() {
    return input ? dynamic_cast<vcontainer *>(
                       g_item_recurse_plus(input, "be_input_container", __FILE__, __LINE__))
                 : nullptr;
}

void answer_ask(int status) {
    BeRequestPtr r = ask_waiting;
    ask_waiting.reset();
    if (input && vwindowIsOpen(input))
        vdialogClose(input);
    if (!r)
        return;
    r->status = status;
    if (status == 0)
        for (size_t i = 0; i < ask_items.size(); i++) {
            const AskItem &a = ask_items[i];
            BeAnswer answer{static_cast<int>(i), true, 0, ""};
            if (a.kind == 7) {
                std::string text = vtextitemGetText(static_cast<vtextitem *>(a.value));
                if (text.size() > 1023)
                    text.resize(1023);
                answer.is_number = false;
                answer.text = text;
            } else if (a.kind == 8) {
                answer.number = g_get_as_float(static_cast<vtextitem *>(a.value), 0);
            } else if (a.kind == 9) {
                answer.number = vtoggleGetValue(static_cast<vtoggle *>(a.value)) ? 1 : 0;
            } else {
                continue;
            }
            r->answers.push_back(answer);
        }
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
            g_pop_warning(input, "%s", "No Help Available");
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
    if (input)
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
    input = d;
    return true;
}

constexpr int kRowHeight = 24, kGap = 5, kLabelWidth = 150;

// One row per item, top to bottom: a label and its edit side by side, a toggle or a text across.
void lay_out_input() {
    vcontainer *area = input_area();
    if (!area)
        return;
    vspringdom *dom = vspringdomCreate();
    vspringdomObject *above = nullptr;
    auto across = [&](vspringdomObject *o, vspringdomObject *left) {
        if (left)
            g_connect(dom, o, vspringLEFT_OUT, left, vspringEDGE_RIGHT, 0, kGap, 0);
        else
            g_connect(dom, o, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, kGap, 0);
        g_connect(dom, o, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, kGap, 0);
        g_connect(dom, o, vspringWIDTH, o, vspringEDGE_RIGHT, 1, 0, 1);
    };
    auto down = [&](vspringdomObject *o, vspringdomObject *top) {
        if (top)
            g_connect(dom, o, vspringTOP_OUT, top, vspringEDGE_BOTTOM, 0, kGap, 0);
        else
            g_connect(dom, o, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, kGap, 0);
        g_connect(dom, o, vspringHEIGHT, o, vspringEDGE_BOTTOM, 0, kRowHeight, 0);
    };
    for (AskItem &a : ask_items) {
        vspringdomObject *label = a.label ? vspringdomAddObject(dom, a.label) : nullptr;
        vspringdomObject *value = a.value ? vspringdomAddObject(dom, a.value) : nullptr;
        if (label && value) {
            g_connect(dom, label, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, kGap, 0);
            g_connect(dom, label, vspringWIDTH, label, vspringEDGE_RIGHT, 0, kLabelWidth, 0);
            down(label, above);
            across(value, label);
            down(value, above);
        } else if (label || value) {
            across(label ? label : value, nullptr);
            down(label ? label : value, above);
        }
        above = value ? value : label;
    }
    if (above)
        g_connect(dom, above, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, kGap, 1);
    vspringSolution *solution = vspringdomCompile(dom);
    vspringdomDestroy(dom);
    vcontainerSetArrangement(area, solution);
    // The window grows to show every row.
    const int rows = static_cast<int>(ask_items.size());
    const int need = rows * (kRowHeight + kGap) + kGap;
    // The window grows to show every row (the scroll area's frame included); made smaller, it
    // scrolls them, the rows as wide as the view beside the scroll bar.
    constexpr int kFrame = 8, kScrollBar = 20;
    const vrect *r = vdialogItemGetRect(area);
    if (r && need + kFrame > r->h) {
        vrect w = *vwindowGetRect(input);
        w.h += need + kFrame - r->h;
        vwindowSetRect(input, &w);
    }
    r = vdialogItemGetRect(area);
    if (auto *scroll = dynamic_cast<vscrollContainer *>(area))
        vscrollContainerSetContentSize(scroll, r && need + kFrame > r->h ? r->w - kScrollBar : 0,
                                       need);
}

void clear_input() {
    vcontainer *area = input_area();
    for (AskItem &a : ask_items)
        for (vdialogItem *item : {a.label, a.value})
            if (item && area)
                vcontainerDeleteItem(area, item);
    ask_items.clear();
    if (input)
        vwindowSetTitle(input, "Batch Input");
}

vtextitem *static_text(const std::string &text) {
    vtextitem *t = vtextitemCreate();
    vtextitemSetText(t, text.c_str());
    vtextitemSetStatic(t, 1);
    return t;
}

void add_ask_item(const BeGuiRequest &r) {
    vcontainer *area = input_area();
    if (!area)
        return;
    const std::string prompt = r.text.empty() ? "" : r.text[0];
    AskItem a{r.kind, nullptr, nullptr};
    switch (r.kind) {
    case 7: {
        a.label = static_text(prompt);
        vtextitem *t = vtextitemCreate();
        vtextitemSetText(t, r.text.size() > 1 ? r.text[1].c_str() : "");
        a.value = t;
        break;
    }
    case 8: {
        a.label = static_text(prompt);
        vtextitem *t = vtextitemCreate();
        g_set_as_float(t, r.number.empty() ? 0 : r.number[0], -1);
        a.value = t;
        break;
    }
    case 9: {
        vtoggle *t = vtoggleCreate();
        vdialogItemSetTitle(t, prompt.c_str());
        vtoggleSetValue(t, !r.number.empty() && r.number[0] != 0);
        a.value = t;
        break;
    }
    default:
        a.label = static_text(prompt);
    }
    for (vdialogItem *item : {a.label, a.value})
        if (item)
            vcontainerAppendItem(area, item);
    ask_items.push_back(a);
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
    vwindow *parent = input && vwindowIsOpen(input) ? input : nullptr;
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
    if (input) {
        if (ask_waiting)
            answer_ask(1);
        else if (vwindowIsOpen(input))
            vdialogClose(input);
        clear_input();
        lay_out_input();
    }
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
            vwindowSetTitle(input, r->text[0].c_str());
        break;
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
        vdialogOpen(input);
        vwindowRaise(input);
        break;
    case BE_REQ_EDIT:
        edit_file(r);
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
        }
}

vdialog *be_output_dialog() {
    return output;
}

vdialog *be_input_dialog() {
    return input;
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
    AskItem &a = ask_items[static_cast<size_t>(n - 1)];
    if (a.kind == 9) {
        vtoggleSetValue(static_cast<vtoggle *>(a.value), text && strcmp(text, "on") == 0);
        return true;
    }
    if (a.kind == 7 || a.kind == 8) {
        vtextitemSetText(static_cast<vtextitem *>(a.value), text ? text : "");
        return true;
    }
    return false;
}

bool be_ask_answer(bool ok) {
    if (!ask_waiting)
        return false;
    answer_ask(ok ? 0 : 1);
    return true;
}
