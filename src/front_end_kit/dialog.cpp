// The front ends' shared handling of their main dialogs (see dialog.h).
#include "front_end_kit/dialog.h"

#include "front_end_kit/child_run.h"
#include "front_end_kit/lines.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"

#include <cstring>
#include <vector>

namespace front_end_kit {

vdialogItem *item(vdialog *dialog, const char *name) {
    return dialog ? g_item_recurse_plus(dialog, name, __FILE__, __LINE__) : nullptr;
}

vtextitem *text_item(vdialog *dialog, const char *name) {
    return dynamic_cast<vtextitem *>(item(dialog, name));
}

std::string item_text(vdialog *dialog, const char *name, bool expand) {
    char *text =
        expand ? g_get_text_expand(dialog, name) : g_get_text_function_recurse(dialog, name);
    std::string s = stripped(text ? text : "");
    safe_free(text);
    return s;
}

bool toggle_on(vdialog *dialog, const char *name) {
    auto *t = dynamic_cast<vtoggle *>(item(dialog, name));
    return t && vtoggleGetValue(t) != 0;
}

void set_toggle(vdialog *dialog, const char *name, bool on) {
    if (auto *t = dynamic_cast<vtoggle *>(item(dialog, name)))
        vtoggleSetValue(t, on ? 1 : 0);
}

void hide_group(vdialog *dialog, const ItemGroup &group) {
    for (const char *name : group.items)
        if (name)
            if (vdialogItem *i = item(dialog, name)) {
                vdialogItemDisable(i);
                vdialogItemHide(i);
            }
}

void hide_groups(vdialog *dialog, const ItemGroup *groups, int count, const std::string &hidden) {
    for (int i = 0; i < count; ++i)
        if (hidden.find(groups[i].letter) != std::string::npos)
            hide_group(dialog, groups[i]);
}

void prepare_main_dialog(WindowState *state, const std::string &title, vbool (*closed)(vwindow *),
                         const char *progress_title, const ItemGroup *groups, int group_count,
                         const std::string &hidden, bool verbose) {
    vwindowSetTitle(state->main, title.c_str());
    vwindowSetCloseHook(state->main, closed);
    state->progress = create_progress(state->main, progress_title);
    hide_groups(state->main, groups, group_count, hidden);
    set_toggle(state->main, "table_of_contents_toggle", false);
    set_toggle(state->main, "verbose_toggle", verbose);
}

int path_chosen(g_chsr_info *, const char *name, void *path, int) {
    *static_cast<std::string *>(path) = name ? name : "";
    return 1;
}

vdialog *create_progress(vdialog *main, const char *title) {
    vdialog *progress = g_progress_create(title, 1);
    if (progress)
        vwindowSetLeader(progress, main);
    g_change_state(vnameInternGlobal("progress_close"), vnameInternGlobal("Enabled"), main);
    g_change_state(vnameInternGlobal("progress_stop"), vnameInternGlobal("Disabled"), main);
    return progress;
}

void stop_pressed(vdialog *progress, ChildRun &run) {
    if (progress)
        g_progress_append_text(progress, "Aborting...\n");
    run.stop();
}

bool ask_overwrite(vdialog *main, const std::string &output, bool table_of_contents, bool agreed,
                   ChildRun &run, void (*answer)(int, void *)) {
    if (output.empty() || !fileexists(output.c_str()) || agreed || table_of_contents)
        return false;
    const char *question = "Output dataset already exists. Do you wish to overwrite?";
    run.announce_question(question);
    g_getyn(main, question, answer, nullptr);
    return true;
}

bool common_command(short selector, vobject *sender, const CommandActions &actions) {
    switch (selector) {
    case kQuit:
        actions.quit();
        return true;
    case kGo:
        actions.go();
        return true;
    case kStop:
        stop_pressed(actions.progress, actions.run);
        return true;
    case kToggle:
        return true;
    case kStatus:
        if (actions.progress)
            actions.run.open_progress(actions.progress);
        return true;
    case kClose:
        if (vdialog *d = g_sender_dialog(sender))
            vdialogClose(d);
        return true;
    case kHelp:
        g_ksm_help(nullptr, actions.help_topic);
        return true;
    default:
        return false;
    }
}

void create_command_space(CommandName *commands, int count, short disabled,
                          vcommandHandler handler) {
    // The toolkit keeps the tables: they live as long as the program.
    static std::vector<g_command_entry> table;
    static std::vector<g_state_entry> states;
    table.assign(static_cast<std::size_t>(count) + 1, g_command_entry{nullptr, 0, 0});
    states.assign(static_cast<std::size_t>(count) + 1, g_state_entry{nullptr, 0});
    for (int i = 0; i < count; ++i) {
        CommandName &c = commands[i];
        c.name = vnameInternGlobal(c.text);
        table[static_cast<std::size_t>(i)] = {&c.name, c.selector,
                                              c.key ? vkeyStroke(c.key, vkeyCOMMAND) : 0};
        states[static_cast<std::size_t>(i)] = {c.name,
                                               static_cast<short>(c.selector == disabled ? 0 : 1)};
    }
    g_create_application_command_space(table.data(), handler);
    g_init_state_dict(states.data());
}

int issue_named_command(const char *name, vdialog *main, vdialog *progress) {
    vobject *sender = main;
    if (std::strncmp(name, "progress_", 9) == 0 && progress)
        sender = progress;
    return vcommandIssueNamed(sender, vnameInternGlobal(name));
}

int start_front_end(int argc, char **argv, const char *own_name, const char *bundle,
                    const std::function<int(int, char **, FILE *)> &parse,
                    const std::function<std::string()> &program, bool *installed) {
    int own_argc = 0, kit_argc = 0;
    char **own_argv = nullptr, **kit_argv = nullptr;
    g_separate_zudere_args(argc, argv, &own_argc, &own_argv, &kit_argc, &kit_argv);
    if (parse(own_argc, own_argv, ksm_ReturnStdErr()) != 0)
        return 1;
    // Only a bare name of a program in KSMBIN is run.
    char *path = nullptr;
    char reason[512] = "";
    *installed = KSM_find_menu_program(program().c_str(), &path, reason, sizeof reason) == 0;
    safe_free(path);

    if (!vexFrame([&] { g_vstartup_intern(kit_argc, kit_argv); })) {
        std::fprintf(ksm_ReturnStdErr(), "%s: the window system could not be started\n", own_name);
        return 1;
    }
    g_set_vr_file_name(bundle);
    g_get_preferences_init(vresourceGetCompiledIn(bundle));
    g_ksmguig_init();
    g_autoReposGetClass();
    g_setup_mtclient();
    return -1;
}

vdialog *load_main_dialog(const char *name, const std::string &own_name) {
    vdialog *main = g_dialog_main_plus(name);
    if (!main)
        ksm_printf("Resource file with name %s.vr is missing\n", own_name.c_str());
    return main;
}

namespace {

struct NotInstalled {
    vdialog *main = nullptr;
    std::string text;
    void (*end)() = nullptr;
};
NotInstalled g_not_installed;

int not_installed_event(vevent *) {
    g_confirm(g_not_installed.main, g_not_installed.text.c_str(), [](vnotice *, vevent *) -> vbool {
        if (g_not_installed.end)
            g_not_installed.end();
        return 1;
    });
    return 1;
}

} // namespace

void tell_not_installed(vdialog *main, const std::string &text, void (*end)()) {
    g_not_installed = {main, text, end};
    if (vevent *ev = g_create_mtclient()) {
        veventSetHandler(ev, &not_installed_event);
        g_post_mtclient(ev);
    } else {
        g_pop_warning(main, "%s", text.c_str());
    }
}

void end_front_end(vdialog *main, ChildRun &run) {
    run.stop();
    vdialogClose(main);
    g_vcleanup();
    ksm_mutex_clean();
}

} // namespace front_end_kit
