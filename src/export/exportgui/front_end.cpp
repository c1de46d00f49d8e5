// exportgui: the front end of the export programs. It takes the export program's name and its
// presets from the command line, shows one dialog in which the user names the dataset, the output
// and the optional ranges, and runs the program (export_run.cpp).
#include "exportgui.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace exportgui {

namespace {

FrontEnd g_front;
const ProbeHooks *g_probe = nullptr;

enum Selector : short { kQuit = 1, kGo, kStop, kToggle, kStatus, kClose, kHelp, kNothing };
struct CommandName {
    const char *text;
    Selector selector;
    int key;
    vname name;
};
CommandName g_commands[] = {
    {"quit_exportgui", kQuit, 'c', nullptr},
    {"go_exportgui", kGo, 'o', nullptr},
    {"progress_stop", kStop, 's', nullptr},
    {"status", kStatus, 'a', nullptr},
    {"progress_close", kClose, '0', nullptr},
    {"help_exportgui", kHelp, 'h', nullptr},
    {"verbose_toggle", kToggle, 'v', nullptr},
    {"output_name", kNothing, 'f', nullptr},
    {"table_of_contents_toggle", kToggle, 't', nullptr},
};
constexpr int kCommandCount = sizeof g_commands / sizeof g_commands[0];

// The groups that -H hides, by letter.
struct Group {
    char letter;
    const char *items[3];
};
const Group kGroups[] = {
    {'L', {"line_range_text", "line_range_label", "line_range_optional"}},
    {'C', {"cell_range_text", "cell_range_label", "cell_range_optional"}},
    {'B', {"band_range_text", "band_range_label", "band_range_optional"}},
    {'D', {"tape_size_text", "tape_size_label", "tape_size_optional"}},
    {'T', {"table_of_contents_toggle"}},
};

vdialogItem *main_item(const char *name) {
    return g_front.main ? g_item_recurse_plus(g_front.main, name, __FILE__, __LINE__) : nullptr;
}

vtextitem *main_text(const char *name) {
    return dynamic_cast<vtextitem *>(main_item(name));
}

// The text of an item, stripped; with environment variables expanded when asked.
std::string item_text(const char *name, bool expand = false) {
    char *text = expand ? g_get_text_expand(g_front.main, name)
                        : g_get_text_function_recurse(g_front.main, name);
    std::string s = stripped(text ? text : "");
    safe_free(text);
    return s;
}

bool toggle_on(const char *name) {
    auto *t = dynamic_cast<vtoggle *>(main_item(name));
    return t && vtoggleGetValue(t) != 0;
}

void set_toggle(const char *name, bool on) {
    if (auto *t = dynamic_cast<vtoggle *>(main_item(name)))
        vtoggleSetValue(t, on ? 1 : 0);
}

void hide_groups() {
    for (const Group &g : kGroups) {
        if (!g_front.settings.hides(g.letter))
            continue;
        for (const char *name : g.items)
            if (name)
                if (vdialogItem *i = main_item(name)) {
                    vdialogItemDisable(i);
                    vdialogItemHide(i);
                }
    }
}

void end_event_loop() {
    quit();
}

vbool main_closed(vwindow *) {
    g_front.quitting = true;
    stop_export();
    veventStopProcessing();
    return 1;
}

// --- choosers ------------------------------------------------------------------------------

int dataset_chosen(g_chsr_info *, const char *name, void *, int) {
    g_front.dataset_path = name ? name : "";
    return 1;
}

int output_chosen(g_chsr_info *, const char *name, void *, int) {
    g_front.output_path = name ? name : "";
    return 1;
}

void coverage_chosen(g_arc_chsr_info *record, char *spec, void *) {
    if (!spec)
        return;
    char *workspace = nullptr, *cover = nullptr, *third = nullptr;
    if (arcinfo_unpack_fspec(spec, &workspace, &cover, &third) != 0) {
        g_pop_warning(g_front.main, "Invalid ARC/INFO path name - %s\n", spec);
    } else {
        g_front.output_path = std::string(workspace ? workspace : "") + "/" + (cover ? cover : "");
        g_front.single_precision = record && record->single_precision != 0;
        if (vtextitem *t = main_text("output_path_name_text"))
            g_position_text(t, g_front.output_path.c_str());
    }
    safe_free(workspace);
    safe_free(cover);
    safe_free(third);
    safe_free(spec);
}

void create_choosers() {
    FrontEnd &f = g_front;
    const Settings &s = f.settings;
    f.dataset_chooser = g_chsr_create_info(s.vector ? 14 : 10, "Dataset To Export", s.input.c_str(),
                                           &dataset_chosen, nullptr);
    g_chsr_set_gui(f.dataset_chooser, main_text("dataset_to_export_text"),
                   dynamic_cast<vbutton *>(main_item("dataset_to_export")));
    auto *output_text = main_text("output_path_name_text");
    auto *output_button = dynamic_cast<vbutton *>(main_item("output_name"));
    if (s.has_mode) {
        f.arc_chooser = g_arc_chsr_create_info(1, s.output.c_str(), &coverage_chosen, nullptr);
        g_arc_chsr_set_gui(f.arc_chooser, output_text, output_button);
    } else {
        f.output_chooser = g_chsr_create_info(37, "Output File Selection", s.output.c_str(),
                                              &output_chosen, nullptr);
        g_chsr_set_gui(f.output_chooser, output_text, output_button);
    }
    g_position_text(main_text("dataset_to_export_text"), s.input.c_str());
    g_position_text(output_text, s.output.c_str());
}

// --- Go ------------------------------------------------------------------------------------

void go();

void go_again(vtimer *) {
    go();
}

// Yes starts again once the question is gone.
void overwrite_answer(int yes, void *) {
    if (!yes)
        return;
    g_front.overwrite = true;
    static vtimer *again = nullptr;
    if (!again) {
        again = vtimerCreate();
        vtimerSetRecurrent(again, 0);
        vtimerSetPeriod(again, 0, 1000000);
        vtimerSetNotify(again, &go_again);
    }
    vtimerStart(again);
}

void go() {
    FrontEnd &f = g_front;
    if (export_running()) {
        g_pop_warning(f.main, "Currently proccessing another export.");
        return;
    }
    const std::string dataset = item_text("dataset_to_export_text", true);
    if (dataset.empty()) {
        g_pop_warning(f.main, "Please specify an input dataset name\n");
        return;
    }
    const bool toc = toggle_on("table_of_contents_toggle");
    const std::string output = item_text("output_path_name_text", true);
    if (output.empty() && !toc) {
        g_pop_warning(f.main, "Please specify a destination filename\n");
        return;
    }
    if (!output.empty() && fileexists(output.c_str()) && !toc && !f.overwrite) {
        const char *question = "Output dataset already exists. Do you wish to overwrite?";
        announce_question(question);
        g_getyn(f.main, question, &overwrite_answer, nullptr);
        return;
    }
    f.dataset_path = dataset;
    f.output_path = output;
    FormValues form;
    form.dataset = dataset;
    form.output = output;
    form.lines = item_text("line_range_text");
    form.cells = item_text("cell_range_text");
    form.bands = item_text("band_range_text");
    form.tape_size = item_text("tape_size_text");
    form.verbose = toggle_on("verbose_toggle");
    form.table_of_contents = toc;
    form.overwrite = f.overwrite;
    form.single_precision = f.single_precision;
    f.overwrite = false;
    f.arguments = export_arguments(f.settings, form);
    start_export(f.arguments, toc);
}

// --- commands ------------------------------------------------------------------------------

vdialog *sender_dialog(vobject *sender) {
    if (auto *d = dynamic_cast<vdialog *>(sender))
        return d;
    if (auto *i = dynamic_cast<vdialogItem *>(sender))
        return vdialogItemGetDialog(i);
    return nullptr;
}

int command_handler(vcommand *command, vobject *sender) {
    switch (vcommandGetSelector(command)) {
    case kQuit:
        end_event_loop();
        break;
    case kGo:
        go();
        break;
    case kStop:
        if (g_front.progress)
            g_progress_append_text(g_front.progress, "Aborting...\n");
        stop_export();
        break;
    case kStatus:
        if (g_front.progress)
            g_progress_open(g_front.progress);
        break;
    case kClose:
        if (vdialog *d = sender_dialog(sender))
            vdialogClose(d);
        break;
    case kHelp:
        g_ksm_help(nullptr, "EXPORTGUI");
        break;
    default: // the toggles and the output button: nothing of their own
        break;
    }
    return 1;
}

void create_command_space() {
    static g_command_entry table[kCommandCount + 1];
    static g_state_entry states[kCommandCount + 1];
    for (int i = 0; i < kCommandCount; ++i) {
        CommandName &c = g_commands[i];
        c.name = vnameInternGlobal(c.text);
        table[i] = {&c.name, c.selector, c.key ? vkeyStroke(c.key, vkeyCOMMAND) : 0};
        states[i] = {c.name, static_cast<short>(c.selector == kStop ? 0 : 1)};
    }
    table[kCommandCount] = {nullptr, 0, 0};
    states[kCommandCount] = {nullptr, 0};
    g_create_application_command_space(table, &command_handler);
    g_init_state_dict(states);
}

std::string not_installed_text() {
    return "The export you have selected: " + g_front.settings.program +
           ", is not installed.\nRerun the setup program to install this export.\n";
}

int not_installed_event(vevent *) {
    g_confirm(g_front.main, not_installed_text().c_str(), [](vnotice *, vevent *) -> vbool {
        end_event_loop();
        return 1;
    });
    return 1;
}

// SIGINT and SIGHUP: the handler only writes the number into a pipe that the event loop
// watches, and the loop quits.
int g_quit_pipe[2] = {-1, -1};

extern "C" void quit_signal(int number) {
    const unsigned char n = static_cast<unsigned char>(number);
    if (g_quit_pipe[1] >= 0 && write(g_quit_pipe[1], &n, 1) < 0) {
        // Nothing can be done in a signal handler.
    }
}

void quit_pipe_ready(int fd) {
    unsigned char n = 0;
    if (read(fd, &n, 1) == 1)
        quit();
}

void watch_quit_signals() {
    if (pipe2(g_quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_add_input(g_quit_pipe[0], nullptr, &quit_pipe_ready);
    struct sigaction sa {};
    sa.sa_handler = &quit_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// From a timer rather than a client event, so that the client events the steps cause (kill
// requests among them) are handled while the steps run.
void probe_start(vtimer *) {
    if (g_probe && g_probe->started)
        g_probe->started();
}

} // namespace

FrontEnd &front_end() {
    return g_front;
}

void quit() {
    g_front.quitting = true;
    stop_export();
    if (g_front.main)
        vwindowClose(g_front.main);
    veventStopProcessing();
}

int issue_command(const char *name) {
    vobject *sender = g_front.main;
    if (std::strncmp(name, "progress_", 9) == 0 && g_front.progress)
        sender = g_front.progress;
    return vcommandIssueNamed(sender, vnameInternGlobal(name));
}

vdialogItem *find_item(const char *name) {
    return main_item(name);
}

int exportgui_main(int argc, char **argv, const ProbeHooks *probe) {
    g_probe = probe;
    set_probe_hooks(probe);
    // A write to an ended program fails instead of ending this one; the failed write is handled
    // as the program's error. A program fault keeps its default action.
    std::signal(SIGPIPE, SIG_IGN);
    for (int number : {15, 2, 1, 12, 10})
        ksm_signal(number, &kill_request_handler);
    FrontEnd &f = g_front;
    f.settings.own_name = argc > 0 ? argv[0] : "exportgui";
    progname = argc > 0 ? argv[0] : "exportgui";
    int own_argc = 0, kit_argc = 0;
    char **own_argv = nullptr, **kit_argv = nullptr;
    g_separate_zudere_args(argc, argv, &own_argc, &own_argv, &kit_argc, &kit_argv);
    if (parse_command_line(own_argc, own_argv, &f.settings, ksm_ReturnStdErr()) != 0)
        return 1;
    // Only a bare name of a program in KSMBIN is run.
    char *path = nullptr;
    char reason[512] = "";
    f.installed =
        KSM_find_menu_program(f.settings.program.c_str(), &path, reason, sizeof reason) == 0;
    safe_free(path);

    if (!vexFrame([&] { g_vstartup_intern(kit_argc, kit_argv); })) {
        std::fprintf(ksm_ReturnStdErr(), "%s: the window system could not be started\n",
                     f.settings.own_name.c_str());
        return 1;
    }
    g_set_vr_file_name("exportgui");
    g_get_preferences_init(vresourceGetCompiledIn("exportgui"));
    g_ksmguig_init();
    g_autoReposGetClass();
    g_setup_mtclient();
    watch_quit_signals();

    f.main = g_dialog_main_plus("main_dialog");
    if (!f.main) {
        ksm_printf("Resource file with name %s.vr is missing\n", f.settings.own_name.c_str());
        return 0;
    }
    const std::string title =
        f.settings.title.empty() ? f.settings.program : "Export " + f.settings.title;
    vwindowSetTitle(f.main, title.c_str());
    vwindowSetCloseHook(f.main, &main_closed);
    create_command_space();

    f.progress = g_progress_create("Export Progress", 1);
    if (f.progress)
        vwindowSetLeader(f.progress, f.main);
    g_change_state(vnameInternGlobal("progress_close"), vnameInternGlobal("Enabled"), f.main);
    g_change_state(vnameInternGlobal("progress_stop"), vnameInternGlobal("Disabled"), f.main);
    hide_groups();
    set_toggle("table_of_contents_toggle", false);
    set_toggle("verbose_toggle", f.settings.verbose);
    create_choosers();

    g_set_icon(f.main, "Export", 0);
    if (const vrect *at = vwindowGetRect(f.main)) {
        vrect r = *at;
        r.x = 6;
        r.y = 6;
        vwindowSetRect(f.main, &r);
    }
    vdialogOpen(f.main);
    if (!f.installed) {
        if (vevent *ev = g_create_mtclient()) {
            veventSetHandler(ev, &not_installed_event);
            g_post_mtclient(ev);
        } else {
            g_pop_warning(f.main, "%s", not_installed_text().c_str());
        }
    }
    vtimer *probe_timer = nullptr;
    if (probe) {
        probe_timer = vtimerCreate();
        vtimerSetRecurrent(probe_timer, 0);
        vtimerSetPeriod(probe_timer, 0, 1000000);
        vtimerSetNotify(probe_timer, &probe_start);
        vtimerStart(probe_timer);
    }
    veventProcess();
    if (probe_timer)
        vtimerDestroy(probe_timer);
    stop_export();
    vdialogClose(f.main);
    g_vcleanup();
    ksm_mutex_clean();
    return 0;
}

} // namespace exportgui
