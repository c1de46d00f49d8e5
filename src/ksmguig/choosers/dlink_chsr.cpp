// The dynamic-link chooser: file choosers, information and list dialogs, chooser programs and
// batch scripts behind the chooser strings of link parameters. Chooser programs come only from
// the installation's KSMBIN; their output is read as it arrives through the polled input, and a
// 0.2 s timer hands the whole of it on once the program has ended.
#include "ksmguig/dlink_chsr.h"

#include "chsr_internal.h"
#include "dlink_words.h"
#include "kestrum/platform/text.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The most words one command may have, program name included. start_program's argv has one slot
// more, so with 50 words the last argument is argv[49] and argv[50] stays the null that ends the
// list.
constexpr int kMaxWords = 50;

// The state shared by all dynamic-link choosers of the process. At most one info is current at a
// time, and the two dialogs are loaded once and then reused for whichever info needs them.
struct State {
    // The info whose chooser is in use, or null. It is borrowed: the caller owns it, and
    // g_dlink_chsr_free_info closes it first if it is current.
    g_dlink_chsr_info *current = nullptr;
    bool opening = false;   // the file chooser is being opened for a dynamic link
    bool keep_open = false; // the file chooser opens for a batch script
    vtimer *timer = nullptr;
    vdialog *info_dialog = nullptr;
    vtextitem *info_text = nullptr;
    vdialog *list_dialog = nullptr;
    vlistview *list = nullptr;
    // Both script functions stay null until g_chsr_dlink_be_init sets them; start_script refuses
    // to run without them.
    g_dlink_script_run run = nullptr;
    g_dlink_script_stop stop = nullptr;
} s;

// Maps null to an empty string, so that the chooser, title and value of an info can be read as
// strings without a test.
char *copy_or_empty(const char *t) {
    return strsave(t ? t : "");
}

// The copy is made before the old value is freed, so `value` may point into info->value itself.
void set_value(g_dlink_chsr_info *info, const char *value) {
    char *v = copy_or_empty(value);
    safe_free(info->value);
    info->value = v;
}

// Clears every slot, not just the used ones, and sets the count to 0, so calling it twice or on a
// fresh info frees nothing again.
void free_words(g_dlink_chsr_info *info) {
    for (int k = 0; k < info->nargs; ++k)
        safe_free(info->args[k]);
    for (char *&a : info->args)
        a = nullptr;
    info->nargs = 0;
}

void free_output(g_dlink_chsr_info *info) {
    std::free(info->output);
    info->output = nullptr;
    info->output_length = 0;
}

// Setting the descriptor to -1 makes a second close do nothing, and keeps a number the system has
// since handed out again from being closed here.
void close_fd(int *fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

// A pid of -1 stands both for a program that was never started and for one whose exit has been
// handled.
bool running(const g_dlink_chsr_info *info) {
    return info->pid > 0;
}

// Reads what the program has written so far; at the end of its output the pipe is no longer
// polled. Never waits.
void read_available(g_dlink_chsr_info *info) {
    // The timeout of 0 makes this a pure test, so the loop drains what is there and returns to the
    // event loop.
    while (info->out_fd >= 0 && something_toread(info->out_fd, 0)) {
        char buf[4096];
        ssize_t n = read(info->out_fd, buf, sizeof buf);
        // Both the end of the output and a read error end the polling. out_fd itself stays open
        // until stop_program closes it.
        if (n <= 0) {
            if (info->input_fd >= 0)
                g_remove_input(info->input_fd);
            info->input_fd = -1;
            return;
        }
        // One byte more than the data is allocated for the terminator: with 10 bytes held and 5
        // read, 16 are allocated and the zero goes to index 15.
        char *grown = static_cast<char *>(
            std::realloc(info->output, static_cast<size_t>(info->output_length + n + 1)));
        // On failure realloc leaves the old block alone, so the output gathered earlier stays
        // valid and owned by the info.
        if (!grown)
            return;
        std::memcpy(grown + info->output_length, buf, static_cast<size_t>(n));
        info->output_length += n;
        grown[info->output_length] = '\0';
        info->output = grown;
    }
}

// Input for a descriptor that is not the current info's is ignored. Reading while the program runs
// also matters to the program: with a full pipe it would block in its write and never exit.
void output_ready(int fd) {
    if (s.current && s.current->input_fd == fd)
        read_available(s.current);
}

// Ends the program, if one runs, and releases its descriptors. It can be called in any state,
// since each step tests for -1 or a live pid and leaves -1 behind.
void stop_program(g_dlink_chsr_info *info) {
    // Polling stops before out_fd is closed below; otherwise the event loop would go on watching a
    // closed or reused descriptor.
    if (info->input_fd >= 0)
        g_remove_input(info->input_fd);
    info->input_fd = -1;
    if (running(info)) {
        // The kill is followed by a wait, so that the ended child is collected and does not linger
        // as a zombie.
        ksm_kill(info->pid, 9);
        int status = 0;
        KSM_waitpid(info->pid, &status, 1);
    }
    info->pid = -1;
    close_fd(&info->in_fd);
    close_fd(&info->out_fd);
    close_fd(&info->err_fd);
}

// The kinds that only show a message; they share the one information dialog.
bool info_kind(int kind) {
    return kind == 1 || kind == 3 || kind == 4;
}

// Closes an info's chooser; `next_kind` is the kind of the chooser about to open (0: none).
void close_info(g_dlink_chsr_info *info, int next_kind) {
    // With no dynamic link current, the plain file chooser is the one to close, so opening a
    // dynamic link also closes that.
    if (!info) {
        g_chsr_close();
        return;
    }
    // An info that is not current must not close the file chooser or the information dialog, since
    // another info may be using them.
    const bool current = info == s.current;
    switch (info->kind) {
    case 2:
    case 8:
        if (current)
            g_chsr_close();
        break;
    case 1:
    case 3:
    case 4:
        // The dialog stays open when the next chooser is of an information kind too;
        // g_dlink_chsr_open then only changes its text and title.
        if (current && !info_kind(next_kind) && s.info_dialog)
            vdialogClose(s.info_dialog);
        break;
    case 5:
        if (s.list_dialog && vwindowIsOpen(s.list_dialog))
            vdialogClose(s.list_dialog);
        stop_program(info);
        break;
    case 6:
        stop_program(info);
        break;
    case 7:
        // A run_id of 0 means that no script is running. Resetting it below also makes script_done
        // reject an answer that still arrives for the old run.
        if (info->run_id && s.stop)
            s.stop(info->run_id);
        info->run_id = 0;
        break;
    default:
        break;
    }
    if (current)
        s.current = nullptr;
}

// --- dialogs ----------------------------------------------------------------------------------

void info_close_pressed(vdialogItem *, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    // close_info closes the dialog only if the current info is of an information kind; the close
    // after it covers a dialog left open while something else is current.
    close_info(s.current, 0);
    if (s.info_dialog)
        vdialogClose(s.info_dialog);
}

// Loads the dialog at its first use. After a failure s.info_dialog is still null, so the next call
// tries again.
bool load_info_dialog() {
    if (s.info_dialog)
        return true;
    g_ksmguig_init();
    vdialog *d = g_dialog_plus("dlink_dialog", __FILE__, __LINE__);
    if (!d)
        return false;
    s.info_dialog = d;
    s.info_text = static_cast<vtextitem *>(g_item_plus(d, "msg_text", __FILE__, __LINE__));
    if (vdialogItem *b = g_item_plus(d, "msg_close", __FILE__, __LINE__))
        vdialogItemSetNotify(b, &info_close_pressed);
    d->placed = false; // centred over the screen at its first opening
    return true;
}

// The dialogs are shared between infos, so the title is set anew at each showing; a null title
// becomes an empty one.
void show_window(vdialog *d, const char *title) {
    vwindowSetTitle(d, title ? title : "");
    if (vwindowIsIconified(d))
        vwindowUniconify(d);
    vdialogOpen(d);
    g_set_icon(d, title ? title : "", 0);
    vwindowRaise(d);
}

// Handles the list dialog's commands: selector 1 is Cancel, which leaves the value alone and
// notifies nobody, and 0 is OK. The result 0 tells the toolkit that the command was not handled
// here.
int list_command(vcommand *c, vobject *) {
    if (vcommandGetSelector(c) == 1) {
        if (s.list_dialog)
            vdialogClose(s.list_dialog);
        return 1;
    }
    if (vcommandGetSelector(c) != 0)
        return 0;
    g_dlink_chsr_info *info = s.current;
    if (info && s.list) {
        int row = vlistviewGetSelectedRow(s.list);
        const char *text = row >= 0 ? vlistviewGetCellText(s.list, row, 0) : nullptr;
        // Without a selected row, or with an empty cell, the old value is kept; the callback below
        // is still called with it.
        if (text && *text)
            set_value(info, text);
        // The info is closed before the callback runs, so s.current is already null there, and
        // nothing reads the info once the callback has returned.
        close_info(info, 0);
        if (info->notify)
            info->notify(info, info->value, info->client_data, 1);
    }
    if (s.list_dialog)
        vdialogClose(s.list_dialog);
    return 1;
}

bool load_list_dialog() {
    if (s.list_dialog)
        return true;
    g_ksmguig_init();
    vdialog *d = g_dialog_plus("list_chooser_dialog", __FILE__, __LINE__);
    if (!d)
        return false;
    s.list_dialog = d;
    // The cast gives null if the resource item is missing or not a list view, which is why the
    // users of s.list test it.
    s.list = dynamic_cast<vlistview *>(g_item_plus(d, "list_chooser", __FILE__, __LINE__));
    // The selectors 0 and 1 are the ones list_command tests; the null entry ends the table. The
    // entries hold the addresses of the names, so the names may be interned after the table is set
    // up.
    static const g_command_entry table[] = {
        {&g_resource_kit_names[KN_ok], 0, vkeyStroke('o', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_cancel], 1, vkeyStroke('c', vkeyCOMMAND)},
        {nullptr, 0, 0}};
    g_intern_resource_names();
    g_create_dialog_command_space(d, table, &list_command);
    if (s.list)
        vlistviewSetSelectMode(s.list, vlistviewSELECT_SINGLE);
    return true;
}

// Fills the list from the program's output, one row for each non-empty line. The info stays
// current, because list_command takes it from s.current when OK is pressed.
void show_list(g_dlink_chsr_info *info) {
    if (!load_list_dialog())
        return;
    if (s.list) {
        // A first pass counts the rows so that the list can be sized before it is filled. For
        // "a\n\nb\nc" it counts 2: the empty line is skipped and "c" has no line feed.
        int rows = 0;
        const char *text = info->output ? info->output : "";
        for (const char *p = text; *p;) {
            const char *nl = std::strchr(p, '\n');
            if (!nl)
                break; // text after the last line feed is not listed
            if (nl > p)
                ++rows;
            p = nl + 1;
        }
        vlistviewSetDimensions(s.list, rows, 1);
        int row = 0;
        // This pass must skip and stop exactly as the counting one does, or `row` would run past
        // the dimensions just set.
        for (const char *p = text; *p;) {
            const char *nl = std::strchr(p, '\n');
            if (!nl)
                break;
            if (nl > p)
                vlistviewSetCellText(s.list, row++, 0, std::string(p, nl).c_str());
            p = nl + 1;
        }
        // The list is reused, so a row selected for an earlier info must not count as a choice in
        // this one.
        vlistviewClearSelection(s.list);
    }
    show_window(s.list_dialog, info->title);
}

// --- chooser programs -------------------------------------------------------------------------

// One tick of the poll timer; true when it ended with an error to show.
bool poll_once() {
    g_dlink_chsr_info *info = s.current;
    // Nothing is left to wait for: the chooser was closed, another kind is current or the exit has
    // been handled. start_timer starts the timer again for the next program.
    if (!info || (info->kind != 5 && info->kind != 6) || !running(info)) {
        vtimerStop(s.timer);
        return false;
    }
    int status = 0;
    ksm_pid r = KSM_waitpid(info->pid, &status, 0);
    // 0 means that the program is still running; the next tick asks again.
    if (r == 0)
        return false;
    if (r < 0) {
        // The pid is cleared before close_info, so that stop_program neither kills nor waits for a
        // process that cannot be waited for.
        info->pid = -1;
        close_info(info, 0);
        kss_error::internal_error("KSM_waitpid() failed waiting for chooser");
        return true;
    }
    info->pid = -1;
    // These statuses are not reported as errors. As the pid is already -1, the next tick finds
    // nothing running and stops the timer.
    if (status == KSM_STILL_ACTIVE || status == KSM_FORCED_KILL_STATUS || status == 15)
        return false;
    if (status != 0) {
        // The error text is taken from err_fd, so this has to come before close_info, which closes
        // that descriptor.
        report_child_error2(&info->err_fd, status, "g_dlink_chsr", &report_as_internal_error);
        close_info(info, 0);
        return true;
    }
    // The whole output is gathered before the exit is handled.
    read_available(info);
    if (info->output_length > 0 && info->kind == 6) {
        // The whole output becomes the value, including a line feed at its end: "blue\n" is stored
        // as those five characters.
        set_value(info, info->output);
        close_info(info, 0);
        if (info->notify)
            info->notify(info, info->value, info->client_data, 1);
        return false;
    }
    // Only kind 5 gets here with output. The info is not closed, since the choice is still to be
    // made in the list.
    if (info->output_length > 0) {
        vtimerStop(s.timer);
        show_list(info);
        return false;
    }
    const int kind = info->kind;
    close_info(info, 0);
    // A list program without output is an error, while a chooser program without output just
    // closes: the value stays as it was and the callback is not called.
    if (kind == 5) {
        kss_error::internal_error("Nothing to read from external list chooser");
        return true;
    }
    return false;
}

void poll_tick(vtimer *) {
    if (poll_once())
        g_pop_warning(nullptr, "%s", KSS_error_text());
}

// One timer serves all programs. It is created at the first start and ticks until poll_once stops
// it; a timer that is already active is left running.
void start_timer() {
    if (!s.timer) {
        s.timer = vtimerCreate();
        vtimerSetPeriod(s.timer, 0, 200000000);
        vtimerSetRecurrent(s.timer, 1);
        vtimerSetNotify(s.timer, &poll_tick);
    }
    if (!vtimerIsActive(s.timer))
        vtimerStart(s.timer);
}

// Builds the info's words from its command text; 0, or 12 with the error recorded.
int build_words(g_dlink_chsr_info *info) {
    free_words(info);
    // info->value goes in as the replacement for $DEFAULT, so a program or script can be given the
    // present value as an argument.
    auto words =
        ksmguig::dlink_words(ksmguig::dlink_command_text(info->chooser, info->kind), info->value);
    if (words.empty())
        return kss_error::internal_error(
            "g_dlink_chsr_open: No dynamic link chooser program specified,\nor entry in "
            "$KESTRUM/config/dynamiclinks.ksm is wrong\n");
    // Checked before anything is copied, so a command that is too long leaves the info without
    // words instead of with a part of them.
    if (words.size() > kMaxWords)
        return kss_error::internal_error("g_dlink_chsr_open: Number of arguments specified for "
                                         "chooser program exceeds internal limits\n");
    for (const std::string &w : words)
        info->args[info->nargs++] = strsave(w.c_str());
    return 0;
}

int start_program(g_dlink_chsr_info *info) {
    if (int e = build_words(info))
        return e;
    // Output is appended as it arrives, so what an earlier run left must go first or the two would
    // be joined.
    free_output(info);
    char msg[1024] = "";
    char *path = nullptr;
    if (KSM_find_installed_program(info->args[0], &path, msg, sizeof msg) != 0) {
        safe_free(path);
        return kss_error::internal_error(msg);
    }
    // The initialiser fills the array with nulls, so the slot after the last argument ends the
    // list. argv[0] is the path found for the program, not the word that was typed.
    char *argv[kMaxWords + 1] = {};
    argv[0] = path;
    for (int k = 1; k < info->nargs; ++k)
        argv[k] = info->args[k];
    // Set to -1 before the start, so that the failure branch closes only descriptors that were
    // really opened.
    info->in_fd = info->out_fd = info->err_fd = -1;
    ksm_pid pid = -1;
    unsigned char failed =
        ksm_forkexecvp(&pid, &info->in_fd, &info->out_fd, &info->err_fd, msg, sizeof msg, argv);
    safe_free(path);
    if (failed) {
        char text[1024] = "ksm_forkexecvp failed spawning external chooser";
        append_system_error(text, sizeof text);
        close_fd(&info->in_fd);
        close_fd(&info->out_fd);
        close_fd(&info->err_fd);
        info->pid = -1;
        return kss_error::internal_error(text);
    }
    info->pid = pid;
    // Closing the writing end gives a program that reads its standard input an end of file instead
    // of an endless wait.
    close_fd(&info->in_fd); // nothing is fed to a chooser program
    start_timer();
    // From here on output_ready collects the output between the timer's ticks; poll_once reads the
    // rest after the exit.
    info->input_fd = g_add_input(info->out_fd, nullptr, &output_ready);
    return 0;
}

// Called when a script ends. It takes over `answer`: the string either becomes info->value without
// a copy or is freed, so the caller must not use it afterwards.
int script_done(int run_id, int status, char *answer) {
    g_dlink_chsr_info *info = s.current;
    // The answer counts only if it belongs to the run the current info started and the script
    // ended with status 0.
    if (info && run_id != 0 && info->run_id == run_id && status == 0) {
        safe_free(info->value);
        info->value = answer ? answer : strsave("");
        if (info->notify)
            info->notify(info, info->value, info->client_data, 1);
        close_info(info, 0);
        return 1;
    }
    safe_free(answer);
    if (info)
        close_info(info, 0);
    return 1;
}

int start_script(g_dlink_chsr_info *info) {
    if (int e = build_words(info))
        return e;
    if (!s.run || !s.stop) {
        info->run_id = 0;
        return kss_error::internal_error(
            "g_dlink_chsr - batch script function pointers have not been initialized.");
    }
    if (std::strchr(info->args[0], '/'))
        return kss_error::internal_error(
            kestrum::text::format_text("Script \"%s\" refused: only a script name may be given, "
                                       "not a path",
                                       info->args[0])
                .c_str());
    // The words are passed without a terminating null, with nargs as their count. The id returned
    // is what script_done compares and close_info hands to s.stop.
    info->run_id = s.run(info->nargs, info->args, &script_done);
    if (info->run_id == 0)
        return kss_error::internal_error("Unable to run requested script.");
    return 0;
}

// The file chooser's callback; its client data is the info that created it. A choice for an info
// that is no longer current is dropped with 0. Without a callback of its own the answer is 1.
int file_chosen(g_chsr_info *, const char *name, void *client_data, int) {
    auto *info = static_cast<g_dlink_chsr_info *>(client_data);
    if (!info || s.current != info)
        return 0;
    set_value(info, name);
    return info->notify ? info->notify(info, info->value, info->client_data, 1) : 1;
}

void button_pressed(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    auto *info = static_cast<g_dlink_chsr_info *>(vdialogItemGetData(item));
    vdialog *d = vdialogItemGetDialog(item);
    // The dialog is blocked while the chooser opens, so that another press of the button is not
    // handled in between.
    if (d)
        vwindowBlock(d);
    if (info && g_dlink_chsr_open(info) != 0)
        g_pop_warning(nullptr, "%s", KSS_error_text());
    if (d)
        vwindowUnblock(d);
}

// Takes the place of any notification the text item had, so that events in it start nothing.
void text_ignored(vdialogItem *, vevent *, int) {}

// For kind 3 the text is built in `buf` and the result points into it, so the caller must keep
// `buf` alive while it uses the text.
const char *info_message(const g_dlink_chsr_info *info, std::string *buf) {
    switch (info->kind) {
    case 1:
        return "This dynamic link does not require any parameters, so no user input is required "
               "to set up the link.";
    case 3:
        *buf = std::string("This dynamic link uses the fixed parameter \"") + info->value +
               "\", so no user input is required to set up the link.";
        return buf->c_str();
    default:
        return "This dynamic link uses the current algorithm as its parameter, so no user input "
               "is required to set up the link.";
    }
}

} // namespace

// Makes the next g_dlink_chsr_close leave the current info alone; the request holds for that one
// call.
void ksmguig::chsr_dlink_keep_open() {
    s.keep_open = true;
}

void g_chsr_dlink_be_init(g_dlink_script_run run, g_dlink_script_stop stop) {
    s.run = run;
    s.stop = stop;
}

int g_dlink_chsr_dlink_type(const char *chooser) {
    return ksmguig::dlink_kind(chooser);
}

g_dlink_chsr_info *g_dlink_chsr_create_info(const char *chooser, const char *title,
                                            const char *value, g_dlink_chsr_notify notify,
                                            void *client_data) {
    auto *info = static_cast<g_dlink_chsr_info *>(calloc_or_null(1, sizeof(g_dlink_chsr_info)));
    if (!info)
        return nullptr;
    info->chooser = copy_or_empty(chooser);
    info->title = copy_or_empty(title);
    info->value = copy_or_empty(value);
    info->notify = notify;
    info->client_data = client_data;
    // The zeroed memory is right for the pointers and counts but not here, because 0 is a valid
    // descriptor.
    info->pid = info->in_fd = info->out_fd = info->err_fd = info->input_fd = -1;
    info->kind = g_dlink_chsr_dlink_type(chooser);
    if (info->kind == 2 || info->kind == 8) {
        // The file chooser gets the info as its client data, which is how file_chosen finds its
        // way back to it.
        info->file_chooser =
            g_chsr_create_info(36, title ? title : "Dynamic link", value, &file_chosen, info);
        if (!info->file_chooser) {
            // g_dlink_chsr_free_info copes with the half-built info, as file_chooser is null and
            // no program runs yet.
            g_dlink_chsr_free_info(info);
            return nullptr;
        }
        if (info->kind == 2) {
            // The extension is at most the first four characters, dot included: ".tiff" gives
            // ".tif", while the shorter ".c" stays whole.
            std::string ext(info->chooser, std::min<size_t>(4, std::strlen(info->chooser)));
            std::string description = std::string(info->title) + " ";
            g_chsr_add_extents(info->file_chooser, ext.c_str(), description.c_str(), nullptr);
            g_chsr_set_current_extent(info->file_chooser, ext.c_str(), description.c_str());
        }
    }
    return info;
}

// Connects the info to its widgets; either may be null. The button's data leads button_pressed to
// the info, and the text item shows the present value.
void g_dlink_chsr_set_gui(g_dlink_chsr_info *info, vtextitem *text_item, vbutton *button) {
    if (!info)
        return;
    if (button) {
        vdialogItemSetData(button, info);
        vdialogItemSetNotify(button, &button_pressed);
    }
    if (text_item) {
        vdialogItemSetData(text_item, info);
        info->text_item = text_item;
        g_position_text(text_item, info->value);
        vdialogItemSetNotify(text_item, &text_ignored);
    }
}

int g_dlink_chsr_open(g_dlink_chsr_info *info) {
    if (!info)
        return kss_error::internal_error("g_dlink_chsr_open: passed a null chooser info");
    // The new kind is passed so that an information dialog can stay open for its next message.
    // Afterwards s.current is null, even if this same info was open before.
    close_info(s.current, info->kind);
    if (s.current != info && (info->kind == 5 || info->kind == 6))
        stop_program(info); // the same info opened again starts afresh
    s.current = info;
    switch (info->kind) {
    case 2:
    case 8:
        // While `opening` is set, g_dlink_chsr_close does not close the current info, so a call to
        // it during g_chsr_open cannot end the link being opened.
        s.opening = true;
        g_chsr_open(info->file_chooser);
        s.opening = false;
        return 0;
    case 1:
    case 3:
    case 4: {
        // The fixed value is the chooser string without its dollar sign: "$42" gives "42".
        if (info->kind == 3)
            set_value(info, info->chooser + 1);
        if (!load_info_dialog())
            return 0;
        std::string buf;
        if (s.info_text)
            vtextitemSetText(s.info_text, info_message(info, &buf));
        show_window(s.info_dialog, info->title);
        return 0;
    }
    case 5:
    case 6:
        if (int e = start_program(info)) {
            // A program that did not start must not stay current, or later calls would treat it as
            // an open chooser.
            s.current = nullptr;
            return e;
        }
        return 0;
    case 7:
        if (int e = start_script(info)) {
            s.current = nullptr;
            return e;
        }
        return 0;
    default:
        return 0;
    }
}

// Gives the current info only while its chooser is really in use. s.current alone does not tell,
// since a window can be closed without close_info being called, as Cancel in the list does.
g_dlink_chsr_info *g_dlink_chsr_get_chsr() {
    g_dlink_chsr_info *info = s.current;
    if (!info)
        return nullptr;
    switch (info->kind) {
    case 2:
    case 8:
        return g_chsr_get_chsr() && ksmguig::chsr_served() == info->file_chooser ? info : nullptr;
    case 1:
    case 3:
    case 4:
        return s.info_dialog && vwindowIsOpen(s.info_dialog) ? info : nullptr;
    case 5:
        // A list chooser is in use in two phases: first its program runs without a window, then
        // the list is open and the program has ended.
        return (s.list_dialog && vwindowIsOpen(s.list_dialog)) || running(info) ? info : nullptr;
    case 6:
        return running(info) ? info : nullptr;
    case 7:
        return info->run_id ? info : nullptr;
    default:
        return nullptr;
    }
}

void g_dlink_chsr_close() {
    if (!s.opening && !s.keep_open)
        close_info(s.current, 0);
    // Cleared whether or not it had an effect, so one request never covers two closes.
    s.keep_open = false;
}

int g_dlink_chsr_free_info(g_dlink_chsr_info *info) {
    if (!info)
        return kss_error::internal_error("g_dlink_chsr_free_info: passed a null chooser info");
    // An idle info is not closed, since that could shut a list dialog in use by another one.
    if (info == s.current || running(info) || info->run_id)
        close_info(info, 0);
    // The text item may have been connected to another info since; only a link that still points
    // here is cut.
    if (info->text_item && vdialogItemGetData(info->text_item) == info)
        vdialogItemSetData(info->text_item, nullptr);
    safe_free(info->chooser);
    safe_free(info->title);
    safe_free(info->value);
    free_output(info);
    free_words(info);
    if (info->file_chooser)
        g_chsr_free_info(info->file_chooser);
    safe_free(info);
    return 0;
}

vdialog *g_dlink_chsr_info_dialog() {
    return s.info_dialog;
}

vdialog *g_dlink_chsr_list_dialog() {
    return s.list_dialog;
}
