// The radar front-end frame: a dialog that collects a radar program's settings, checks them,
// keeps them in the preferences, starts the program as a child and follows it in its own
// "Radar Status" window until it ends; and its members, one per radar program.

#include "radar_frame.h"

#include "radar/radar.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "ksmguig/chsr.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "ksmguig/startup.h"
#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"
#include "ksmguig/vdialog_ext.h"

#include "kestrum/platform/installed_program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<RadarFrontEnd *> &fronts() {
    static std::vector<RadarFrontEnd *> all;
    return all;
}

RadarFrontEnd *front_of_window(vobject *sender) {
    vdialog *d = g_sender_dialog(sender);
    for (RadarFrontEnd *f : fronts())
        if (f->dialog == d || f->status == d)
            return f;
    return nullptr;
}

void set_buttons(RadarFrontEnd &f, bool running) {
    g_item_set_enabled(radar_item(f.dialog, "ok"), !running);
    g_progress_set_running(f.status, running);
}

void show_status(RadarFrontEnd &f) {
    if (f.status == nullptr)
        return;
    g_show_raised(f.status);
}

void append(RadarFrontEnd &f, const char *text) {
    if (f.status != nullptr)
        g_progress_append_text(f.status, text);
}

bool is_main_window(const RadarFrontEnd &f) {
    return f.main_window;
}

void end_program(RadarFrontEnd &f) {
    radar_close_window(f.status);
    radar_close_window(f.dialog);
    veventStopProcessing();
}

vbool close_hook(vwindow *w) {
    for (RadarFrontEnd *f : fronts())
        if (f->dialog == w && is_main_window(*f)) {
            end_program(*f);
            return 0;
        }
    return 1;
}

// A name that begins with "-" would be a switch to the child.
std::string as_argument(const char *name) {
    std::string s = name ? name : "";
    if (!s.empty() && s[0] == '-')
        s = "./" + s;
    return s;
}

// The members of an exclusive group issue the group's command when one of them is chosen.
std::map<vdialogItem *, std::pair<RadarFrontEnd *, int>> &group_members() {
    static std::map<vdialogItem *, std::pair<RadarFrontEnd *, int>> members;
    return members;
}

void group_member_notify(vdialogItem *item, vevent *, int code) {
    auto it = group_members().find(item);
    auto *t = dynamic_cast<vtoggle *>(item);
    if (code != vnotifyVALUE || it == group_members().end() || t == nullptr || !vtoggleGetValue(t))
        return;
    RadarFrontEnd &f = *it->second.first;
    if (f.member->command)
        f.member->command(f, it->second.second);
}

// The programs of three front ends (antenna pattern correction, slant-to-ground conversion,
// layover and shadow maps) come from elsewhere; the suite has none of its own.
bool outside_suite(const std::string &program) {
    return program == "antenna" || program == "slant" || program == "shadow";
}

// The program as a bare name found in the installation's KSMBIN, never along the PATH.
bool resolve_program(std::string &program, char *error, size_t size) {
    char *path = nullptr;
    char reason[512] = "";
    if (KSM_find_menu_program(program.c_str(), &path, reason, sizeof reason) == 0 && path) {
        program = path;
        safe_free(path);
        return true;
    }
    safe_free(path);
    if (outside_suite(program))
        std::snprintf(error, size,
                      "The program \"%s\" is not installed. It is not part of Kestrum: install "
                      "it in the installation's bin/linux folder to use this dialog.",
                      program.c_str());
    else
        std::snprintf(error, size, "exec() failed on %s\nLast system error = %s", program.c_str(),
                      std::strerror(ENOENT));
    return false;
}

int run_again(vevent *ev) {
    auto *f = static_cast<RadarFrontEnd *>(veventGetClientData(ev));
    radar_front_end_run(*f, f->ok_dialog ? f->ok_dialog : f->dialog);
    return 1;
}

// A Yes runs the checks again once the question's notice has closed.
void overwrite_answer(int yes, void *data) {
    auto *f = static_cast<RadarFrontEnd *>(data);
    f->overwrite_ok = yes != 0;
    if (!yes)
        return;
    vevent *ev = veventCreateClient();
    veventSetHandler(ev, &run_again);
    veventSetClientData(ev, f);
    veventPost(ev);
}

} // namespace

void radar_front_end_abort(RadarFrontEnd &f) {
    if (f.child <= 0)
        return;
    append(f, "Aborting...\n");
    const ksm_pid pid = f.child;
    // The kill request, then at most 5 s for the child to end; one that does not is ended by
    // force, so that a child that ignores the request cannot hold the GUI.
    if (win32_handle2pid(pid) > 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        int status = 0;
        if (KSM_waitpid(pid, &status, 5) != pid)
            win32_force_kill(pid);
    }
    ++f.abort_count;
    f.child = -1;
}

int radar_front_end_message(RadarFrontEnd &f, int kind, char *text, int) {
    switch (kind) {
    case 1:
        append(f, "Starting conversion...\n");
        f.errors.clear();
        f.abort_count = 0;
        f.done = 0;
        break;
    case 3:
        if (text == nullptr)
            break;
        if (std::strcmp(text, "Done_Token") == 0)
            f.done = 1;
        else if (g_status_is_percent_complete(text))
            g_progress_update(f.status,
                              static_cast<unsigned>(g_status_extract_percent_complete(text)));
        else
            append(f, text);
        break;
    case 4:
        if (text == nullptr)
            break;
        f.errors += text;
        g_pop_warning(f.status, "%s", f.errors.c_str());
        append(f, "ERROR:");
        append(f, text);
        break;
    case 5:
        append(f, f.member->end_text);
        f.child = -1;
        if (f.abort_count == 0 && f.done)
            g_pop_info(f.dialog, "Processing completed\nOutput dataset: %s", f.output.c_str());
        else
            g_pop_warning(f.dialog, "%s",
                          f.abort_count ? "Processing aborted by user" : "Processing failed");
        set_buttons(f, false);
        break;
    default:
        break;
    }
    return 0;
}

void radar_front_end_run(RadarFrontEnd &f, vdialog *dialog) {
    const RadarMember &m = *f.member;
    f.ok_dialog = dialog;
    if (m.status_when == RadarMember::kStatusFirst) {
        show_status(f);
        g_progress_update(f.status, 0);
    }
    char *input = radar_get_text(f.dialog, "input_name");
    const std::string in = input ? input : "";
    safe_free(input);
    if (in.empty()) {
        g_pop_warning(dialog, "%s", "Input dataset cannot be null");
        return;
    }
    if (m.before_output && !m.before_output(f, dialog))
        return;
    char *output = radar_get_text(f.dialog, "output_name");
    const std::string out = output ? output : "";
    safe_free(output);
    if (out.empty()) {
        g_pop_warning(dialog, "%s", "Output dataset cannot be null.");
        return;
    }
    if (in == out) {
        g_pop_warning(dialog, "%s", "Input Dataset & Output dataset must have different names.");
        return;
    }
    if (fileexists(out.c_str()) && !f.overwrite_ok) {
        g_getyn(dialog, "Output dataset aready exists. Do you wish to overwrite?",
                &overwrite_answer, &f);
        return;
    }
    f.overwrite_ok = false;
    // Named in the end notice as the program resolves it.
    char *absolute = nullptr;
    int exists = 0;
    f.output = KSM_build_new_abs_fspec(&absolute, nullptr, out.c_str(), &exists) == 0 && absolute
                   ? absolute
                   : out;
    safe_free(absolute);
    const std::string prefix = m.program + std::string("_");
    g_save_string_pref((prefix + "input_dataset").c_str(), in.c_str());
    g_save_string_pref((prefix + "output_dataset").c_str(), out.c_str());
    if (m.save)
        m.save(f);
    if (m.status_when == RadarMember::kStatusAfterChecks) {
        show_status(f);
        g_progress_update(f.status, 0);
    }
    std::vector<std::string> args{m.program};
    m.arguments(f, args);
    args.push_back(as_argument(in.c_str()));
    args.push_back(as_argument(out.c_str()));
    if (radar_debug)
        for (size_t i = 0; i < args.size(); ++i)
            std::fprintf(ksm_ReturnStdErr(), "arg[%zu] = %s\n", i, args[i].c_str());
    if (m.status_when == RadarMember::kStatusAfterVector) {
        show_status(f);
        g_progress_update(f.status, 0);
    }
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    set_buttons(f, true);
    char error[1024] = "";
    ksm_pid pid = 0;
    std::string program = args[0];
    const bool found = resolve_program(program, error, sizeof error);
    argv[0] = program.data();
    if (!found || g_vcomm_forkexecvp(&pid, nullptr, nullptr, m.handler, error, sizeof error,
                                     argv.data()) != 0) {
        g_pop_warning(f.status, "g_vcomm_forkexecvp: %s\n", error);
        set_buttons(f, false);
        return;
    }
    f.child = pid;
}

int radar_front_end_command(vcommand *command, vobject *sender) {
    RadarFrontEnd *fp = front_of_window(sender);
    if (fp == nullptr)
        return 1;
    RadarFrontEnd &f = *fp;
    vdialog *dialog = g_sender_dialog(sender);
    if (dialog == nullptr)
        dialog = f.dialog;
    const int code = vcommandGetSelector(command);
    switch (code) {
    case 0:
        radar_front_end_abort(f);
        if (is_main_window(f))
            end_program(f);
        else
            radar_close_window(f.dialog);
        break;
    case 1:
        radar_front_end_run(f, f.dialog);
        break;
    case 2:
        radar_front_end_abort(f);
        break;
    case 3:
        show_status(f);
        break;
    case 4:
        if (g_ksm_help(nullptr, f.member->help) != 0)
            g_pop_warning(dialog, "%s", "Problem invoking KSM help system");
        break;
    default:
        if (f.member->command)
            f.member->command(f, code);
        break;
    }
    return 1;
}

vdialog *radar_front_end_create(RadarFrontEnd &f) {
    const RadarMember &m = *f.member;
    g_ksmguig_init();
    radar_register_resource();
    f.dialog = g_dialog_plus(m.dialog_name, __FILE__, __LINE__);
    if (f.dialog == nullptr)
        return nullptr;
    fronts().push_back(&f);
    const std::string prefix = m.program + std::string("_");
    auto chooser = [&](g_chsr_info *&record, int type, const char *title, int kind,
                       const char *text, const char *button, const std::string &key) {
        record = g_chsr_create_info(type, title, nullptr, &g_dataset_notify,
                                    reinterpret_cast<void *>(static_cast<intptr_t>(kind)));
        g_chsr_set_gui(record, dynamic_cast<vtextitem *>(radar_item(f.dialog, text)),
                       dynamic_cast<vbutton *>(radar_item(f.dialog, button)));
        char *name = g_load_string_pref(key.c_str(), "");
        if (auto *t = dynamic_cast<vtextitem *>(radar_item(f.dialog, text)))
            vtextitemSetText(t, name ? name : "");
        g_chsr_set_fn(record, name);
        safe_free(name);
    };
    chooser(f.input_chooser, m.input_type, m.input_title, m.input_kind, "input_name", "input",
            prefix + "input_dataset");
    chooser(f.output_chooser, 13, "Output Dataset", 1, "output_name", "output",
            prefix + "output_dataset");
    if (m.fill)
        m.fill(f);
    vwindowSetCloseHook(f.dialog, &close_hook);
    // The command table: codes 0 to 4 of every member, then the member's own.
    // "progress_stop" is the glue library's progress dialog's.
    for (const char *n : {"cancel", "ok", "progress_stop", "status", "help"})
        f.names.push_back(std::strcmp(n, "progress_stop") == 0 ? vnameInternGlobal(n)
                                                               : radar_name(n));
    for (const RadarCommand &c : m.commands)
        f.names.push_back(radar_name(c.item));
    static const int base_keys[] = {'c', 'd', 's', 't', 'h'};
    for (size_t i = 0; i < f.names.size(); ++i) {
        const int key = i < 5 ? base_keys[i] : m.commands[i - 5].key;
        const short code = static_cast<short>(i < 5 ? i : m.commands[i - 5].code);
        f.table.push_back({&f.names[i], code, vkeyStroke(key, vkeyCOMMAND)});
    }
    f.table.push_back({nullptr, 0, 0});
    g_create_dialog_command_space(f.dialog, f.table.data(), &radar_front_end_command);
    f.status = g_progress_create("Radar Status", 1);
    if (m.status_gauge_at_creation)
        g_progress_update(f.status, 0);
    radar_place_status(f.status, f.dialog);
    radar_set_leader(f.status, f.dialog);
    if (f.status != nullptr)
        g_create_dialog_command_space(f.status, f.table.data(), &radar_front_end_command);
    for (const RadarCommand &c : m.commands)
        if (auto *group = dynamic_cast<vcontainer *>(radar_item(f.dialog, c.item)))
            for (int i = 0; i < vcontainerGetItemCount(group); ++i)
                if (auto *t = dynamic_cast<vtoggle *>(vcontainerGetItemAt(group, i))) {
                    group_members()[t] = {&f, c.code};
                    vdialogItemSetNotify(t, &group_member_notify);
                }
    set_buttons(f, false);
    return f.dialog;
}

RadarFrontEnd *radar_front_end_of(vdialog *dialog) {
    for (RadarFrontEnd *f : fronts())
        if (f->dialog == dialog)
            return f;
    return nullptr;
}

int radar_front_end_child(const RadarFrontEnd *front) {
    return front ? front->child : 0;
}

vdialog *radar_front_end_status(const RadarFrontEnd *front) {
    return front ? front->status : nullptr;
}

std::vector<RadarFrontEnd *> radar_front_ends() {
    return fronts();
}

int radar_front_end_main(int argc, char **argv, vdialog *(*creator)()) {
    int own_argc = 0, kit_argc = 0;
    char **own_argv = nullptr, **kit_argv = nullptr;
    g_separate_zudere_args(argc, argv, &own_argc, &own_argv, &kit_argc, &kit_argv);
    if (!vexFrame([&] { g_vstartup_intern(kit_argc, kit_argv); })) {
        std::fprintf(ksm_ReturnStdErr(), "%s: the window system could not be started\n",
                     argc > 0 ? argv[0] : "");
        return 1;
    }
    g_get_preferences_init(vresourceGetCompiledIn("radar"));
    g_ksmguig_init();
    vdialog *dialog = creator();
    RadarFrontEnd *f = radar_front_end_of(dialog);
    if (dialog == nullptr || f == nullptr) {
        std::fprintf(ksm_ReturnStdErr(), "%s:  unable to obtain dialog from resource file\n",
                     argc > 0 ? argv[0] : "");
        g_vcleanup();
        return 1;
    }
    f->main_window = true;
    radar_place_dialog(dialog);
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    veventProcess();
    g_vcleanup();
    return 0;
}
