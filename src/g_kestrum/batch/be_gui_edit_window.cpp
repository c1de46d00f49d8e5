// The batch script editor window: a script's file name and text, opened from an existing script,
// saved with the editor's prompts, printed on the line printer, run as a batch job and closed
// with the offer to save unsaved changes.
#include "batch.h"
#include "be_gui.h"
#include "be_gui_editor.h"
#include "be_gui_text.h"
#include "be_requests.h"

#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "rovuzu/vcommand.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vwindow.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

// The batch script editor's object: the dialog keeps it.
struct EditorDialog : g_single_dialog<EditorDialog> {
    using g_single_dialog::g_single_dialog;
};
vdialog *editor_dialog() {
    return EditorDialog::the_dialog();
}
BeRequestPtr edit_waiting; // the EDIT statement that waits for this editor

// The waiting script goes on: 0 after a save, 1 when the editor closed without one.
void answer_edit(int status) {
    BeRequestPtr r = edit_waiting;
    edit_waiting.reset();
    if (!r)
        return;
    r->status = status;
    be_request_answered(r);
}
std::string saved_text; // the text as last loaded or saved
g_chsr_info *saveas_chooser = nullptr;
g_chsr_info *open_chooser = nullptr;

enum { kSave = 1, kSaveAs, kPrint, kClose, kHelp, kRun, kOpen };
bool run_after_save = false; // Run asked for a name first: the chosen file runs once saved

vtextitem *editor_text(const char *name) {
    return editor_dialog() ? dynamic_cast<vtextitem *>(
                                 g_item_recurse_plus(editor_dialog(), name, __FILE__, __LINE__))
                           : nullptr;
}

std::string text_of(const char *name) {
    vtextitem *t = editor_text(name);
    return t ? vtextitemGetText(t) : "";
}

// The answer of a question, carried through the glue's callback.
void answered(int yes, void *data) {
    auto *answer = static_cast<std::function<void(bool)> *>(data);
    (*answer)(yes != 0);
    delete answer;
}

BeEditorPrompts prompts() {
    return {
        [](const std::string &question, std::function<void(bool)> answer) {
            g_getyn(editor_dialog(), question.c_str(), &answered,
                    new std::function<void(bool)>(std::move(answer)));
        },
        [](const std::string &warning) { g_pop_warning(editor_dialog(), "%s", warning.c_str()); }};
}

// The end of a script run from the editor, in the batch output window with the script's own.
void run_done(int, int status, const char *message, void *data) {
    std::unique_ptr<std::string> name(static_cast<std::string *>(data));
    std::string line = "Batch script \"" + *name + "\" ended with status " + std::to_string(status);
    if (message && *message)
        line += ": " + std::string(message);
    be_post_output_text((line + "\n").c_str());
}

void run_script(const std::string &name) {
    std::string word = name;
    char *argv[] = {word.data(), nullptr};
    auto *data = new std::string(name);
    if (be_run_batch_script(1, argv, &run_done, data) == 0) {
        delete data;
        g_pop_warning(editor_dialog(), "Unable to run \"%s\"", name.c_str());
    }
}

void save_to(const std::string &name, bool then_run = false) {
    const std::string text = text_of("be_edit_text");
    be_editor_save_to(name, text, prompts(), [name, text, then_run](bool saved) {
        if (!saved)
            return;
        saved_text = text;
        if (vtextitem *t = editor_text("be_edit_name"))
            vtextitemSetText(t, name.c_str());
        answer_edit(0);
        if (then_run)
            run_script(name);
    });
}

int saveas_chosen(g_chsr_info *, const char *name, void *, int) {
    const bool then_run = run_after_save;
    run_after_save = false;
    if (name && *name)
        save_to(name, then_run);
    return 1;
}

// A chooser of batch scripts over the editor, at the script the editor holds.
void open_script_chooser(g_chsr_info *&chooser, int type, const char *title, g_chsr_notify chosen) {
    if (!chooser) {
        chooser = g_chsr_create_info(type, title, nullptr, chosen, nullptr);
        if (!chooser)
            return;
        g_chsr_set_current_extent(chooser, ".ksb", "Batch Scripts ");
    }
    g_chsr_set_parent(chooser, editor_dialog());
    const std::string name = text_of("be_edit_name");
    g_chsr_set_fn(chooser, name.empty() ? nullptr : name.c_str());
    g_chsr_open(chooser);
}

void open_saveas() {
    open_script_chooser(saveas_chooser, 37, "Select File", &saveas_chosen);
}

// An existing script replaces the editor's text, once unsaved changes have been offered for
// saving as closing the editor offers them.
int open_chosen(g_chsr_info *, const char *name, void *, int) {
    if (!name || !*name)
        return 1;
    const std::string chosen = name;
    const std::string text = text_of("be_edit_text");
    be_editor_close(text != saved_text, text_of("be_edit_name"), text, prompts(),
                    [chosen] { be_editor_open(chosen.c_str()); });
    return 1;
}

void close_editor() {
    const std::string text = text_of("be_edit_text");
    be_editor_close(text != saved_text, text_of("be_edit_name"), text, prompts(), [] {
        if (editor_dialog())
            vdialogClose(editor_dialog());
        answer_edit(1);
    });
}

vbool close_hook(vwindow *) {
    close_editor();
    return 0;
}

int editor_command(vcommand *cmd, vobject *) {
    switch (vcommandGetSelector(cmd)) {
    case kSave: {
        const std::string name = text_of("be_edit_name");
        if (name.empty()) {
            run_after_save = false;
            open_saveas();
        } else
            save_to(name);
        return 1;
    }
    case kSaveAs:
        run_after_save = false;
        open_saveas();
        return 1;
    case kOpen:
        open_script_chooser(open_chooser, 36, "Open Batch Script", &open_chosen);
        return 1;
    case kRun: {
        // The script runs as the file holds it: the text is saved first.
        const std::string name = text_of("be_edit_name");
        if (name.empty()) {
            run_after_save = true;
            open_saveas();
        } else if (text_of("be_edit_text") != saved_text || !fileexists(name.c_str())) {
            save_to(name, true);
        } else {
            run_script(name);
        }
        return 1;
    }
    case kPrint: {
        const std::string warning = be_print_text(text_of("be_edit_text").c_str());
        if (!warning.empty())
            g_pop_warning(editor_dialog(), "%s", warning.c_str());
        return 1;
    }
    case kClose:
        close_editor();
        return 1;
    case kHelp:
        if (g_ksm_help(nullptr, "BE_EDIT") != 0)
            g_pop_warning(editor_dialog(), "%s", "No Help Available");
        return 1;
    default:
        return 0;
    }
}

const g_command_entry *editor_table() {
    static vname save = vnameInternGlobal("be_edit_save"),
                 saveas = vnameInternGlobal("be_edit_saveas"),
                 print = vnameInternGlobal("be_edit_print"),
                 close = vnameInternGlobal("be_edit_close"),
                 help = vnameInternGlobal("be_edit_help"), run = vnameInternGlobal("be_edit_run"),
                 open = vnameInternGlobal("be_edit_open");
    static const g_command_entry table[] = {{&save, kSave, vkeyStroke('s', vkeyCOMMAND)},
                                            {&saveas, kSaveAs, 0},
                                            {&print, kPrint, vkeyStroke('p', vkeyCOMMAND)},
                                            {&close, kClose, 0},
                                            {&help, kHelp, 0},
                                            {&run, kRun, vkeyStroke('r', vkeyCOMMAND)},
                                            {&open, kOpen, 0},
                                            {nullptr, 0, 0}};
    return table;
}

bool load_editor() {
    if (editor_dialog())
        return true;
    vdialog *d = g_dialog_plus("be_edit_dialog", __FILE__, __LINE__);
    if (!d) {
        fprintf(stderr, "BE:  unable to obtain dialogs from resource file\n");
        return false;
    }
    if (!g_item_recurse_plus(d, "be_edit_text", __FILE__, __LINE__) ||
        !g_item_recurse_plus(d, "be_edit_name", __FILE__, __LINE__)) {
        fprintf(stderr, "BE:  unable to obtain resources for dialog\n");
        return false;
    }
    g_set_icon(d, "Edit", 0);
    g_create_dialog_command_space(d, editor_table(), &editor_command);
    vwindowSetCloseHook(d, &close_hook);
    EditorDialog::adopt(d);
    return true;
}

} // namespace

vdialog *be_editor_dialog() {
    return editor_dialog();
}

void be_editor_open(const char *file) {
    if (!load_editor())
        return;
    std::string text;
    if (file && *file) {
        if (FILE *f = fopen(file, "rb")) {
            char buf[8192];
            size_t n;
            while ((n = fread(buf, 1, sizeof buf, f)) > 0)
                text.append(buf, n);
            fclose(f);
        }
        // Line ends written by the editor's saves are shown as plain line feeds.
        std::string plain;
        for (size_t i = 0; i < text.size(); i++)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                plain += text[i];
        text = plain;
    }
    if (vtextitem *t = editor_text("be_edit_name"))
        vtextitemSetText(t, file ? file : "");
    if (vtextitem *t = editor_text("be_edit_text"))
        vtextitemSetText(t, text.c_str());
    saved_text = text;
    vdialogOpen(editor_dialog());
    vwindowRaise(editor_dialog());
}

bool be_editor_open_waiting(const char *file, const BeRequestPtr &request) {
    if (!load_editor())
        return false;
    answer_edit(1);
    be_editor_open(file);
    vwindowSetTitle(editor_dialog(), file);
    request->status = 0;
    edit_waiting = request;
    return true;
}

void be_editor_close_waiting() {
    if (!edit_waiting)
        return;
    if (editor_dialog() && vwindowIsOpen(editor_dialog()))
        vdialogClose(editor_dialog());
    answer_edit(1);
}

void batch_gui_cb(vobject *) {
    if (editor_dialog() && vwindowIsOpen(editor_dialog())) {
        vwindowRaise(editor_dialog());
        return;
    }
    be_editor_open(nullptr);
}
