// exportgui: the front end of the export programs. It takes the export program's name and its
// presets from the command line, shows one dialog in which the user names the dataset, the output
// and the optional ranges, and runs the program (export_run.cpp).
#include "exportgui.h"

#include "front_end_kit/dialog.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace exportgui {

namespace {

// Carries the front end from start-up to exit around one shared state, g_front. exportgui_main
// fills its settings from the command line, loads the main dialog, binds the choosers and then
// sits in the event loop. Button and key commands arrive in command_handler, which passes go and
// end_event_loop to the kit's common handling. go checks the form, may stop at an overwrite
// question whose answer calls it again through a timer, and otherwise builds the argument list and
// starts the run. Quitting stops the run and ends the loop, whether it comes from a command, a
// closed window or a signal.
FrontEnd g_front;
// Null in the ordinary program. The pointer itself is kept, so the caller's hooks must live until
// the event loop has ended.
const ProbeHooks *g_probe = nullptr;

using namespace front_end_kit::commands;
constexpr short kNothing = kOwnCommand;
// Some of these names are used elsewhere as well: create_choosers and go look items up by them,
// and export_run.cpp hands "go_exportgui" to its ChildRun. A rename has to reach those places too.
front_end_kit::CommandName g_commands[] = {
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
const front_end_kit::ItemGroup kGroups[] = {
    front_end_kit::kLineGroup, front_end_kit::kCellGroup,
    front_end_kit::kBandGroup, {'D', {"tape_size_text", "tape_size_label", "tape_size_optional"}},
    front_end_kit::kTocGroup,
};

// Built afresh from g_front.main on each call, so it follows the dialog once that is loaded. Code
// that looks items up has to run after load_main_dialog.
front_end_kit::Items items() {
    return {g_front.main};
}

void end_event_loop() {
    quit();
}

// Does the same as quit() except for closing the window, because it runs when that close is
// already under way.
vbool main_closed(vwindow *) {
    g_front.quitting = true;
    export_run().stop();
    veventStopProcessing();
    return 1;
}

// --- choosers ------------------------------------------------------------------------------

void coverage_chosen(g_arc_chsr_info *record, char *spec, void *) {
    // Without a path there is nothing to take over or free, and the earlier output path stays.
    if (!spec)
        return;
    // They start as null so that the frees at the end get a defined value even when unpacking
    // fails before setting them.
    char *workspace = nullptr, *cover = nullptr, *third = nullptr;
    if (arcinfo_unpack_fspec(spec, &workspace, &cover, &third) != 0) {
        g_pop_warning(g_front.main, "Invalid ARC/INFO path name - %s\n", spec);
    } else {
        // A workspace "/data/ws" with the cover "roads" becomes "/data/ws/roads"; a null part
        // counts as empty.
        g_front.output_path = std::string(workspace ? workspace : "") + "/" + (cover ? cover : "");
        g_front.single_precision = record && record->single_precision != 0;
        if (vtextitem *t = items().text("output_path_name_text"))
            g_position_text(t, g_front.output_path.c_str());
    }
    // Reached after a good and a bad path alike. The third part is not used but is still released
    // here, and spec belongs to this callback.
    safe_free(workspace);
    safe_free(cover);
    safe_free(third);
    safe_free(spec);
}

void create_choosers() {
    FrontEnd &f = g_front;
    const Settings &s = f.settings;
    // The chooser is given the address of g_front's own string, which stays valid for the whole
    // program.
    f.dataset_chooser = g_chsr_create_info(s.vector ? 14 : 10, "Dataset To Export", s.input.c_str(),
                                           &front_end_kit::path_chosen, &f.dataset_path);
    g_chsr_set_gui(f.dataset_chooser, items().text("dataset_to_export_text"),
                   dynamic_cast<vbutton *>(items().item("dataset_to_export")));
    auto *output_text = items().text("output_path_name_text");
    auto *output_button = dynamic_cast<vbutton *>(items().item("output_name"));
    // Either chooser is tied to the same text item and button, so go reads the output name from
    // one place whichever mode is on. Only the ARC/INFO one reports a precision, through
    // coverage_chosen.
    if (s.has_mode) {
        f.arc_chooser = g_arc_chsr_create_info(1, s.output.c_str(), &coverage_chosen, nullptr);
        g_arc_chsr_set_gui(f.arc_chooser, output_text, output_button);
    } else {
        f.output_chooser = g_chsr_create_info(37, "Output File Selection", s.output.c_str(),
                                              &front_end_kit::path_chosen, &f.output_path);
        g_chsr_set_gui(f.output_chooser, output_text, output_button);
    }
    g_position_text(items().text("dataset_to_export_text"), s.input.c_str());
    g_position_text(output_text, s.output.c_str());
}

// --- Go ------------------------------------------------------------------------------------

// The cell type of a dataset's header, as exp_translator names it; empty for an algorithm or a
// header that cannot be read (exp_translator then says why).
std::string dataset_cell_type(const std::string &dataset) {
    DatasetHeader *h = nullptr;
    std::string type;
    // The order of the tests matters: the header is looked into only after a successful read gave
    // one, and its cell type only when it describes a raster.
    if (eg_dshdr(&h, dataset.c_str()) == 0 && h && h->DataType == DataType_Raster)
        type = translator_cell_type(h->rasterinfo.CellType);
    // Runs on every path, including a failed read, which is why h starts as null.
    ef_dshdr(h);
    return type;
}

// Declared early because go, the timer callback and the overwrite answer refer to each other in a
// circle.
void go();

void go_again(vtimer *) {
    go();
}

// Yes starts again once the question is gone.
void overwrite_answer(int yes, void *) {
    // A No leaves the flag unset, so the next Go puts the question again.
    if (!yes)
        return;
    g_front.overwrite = true;
    // Created at the first Yes and reused for later ones; it is not recurrent, so each start leads
    // to one call of go.
    static vtimer *again = nullptr;
    if (!again) {
        again = vtimerCreate();
        vtimerSetRecurrent(again, 0);
        vtimerSetPeriod(again, 0, 1000000);
        vtimerSetNotify(again, &go_again);
    }
    vtimerStart(again);
}

// Every check returns before the paths in g_front are replaced or a program is started, so a
// refused Go leaves the previous run's values as they were. The form is read again on each call,
// also after an overwrite answer.
void go() {
    FrontEnd &f = g_front;
    if (export_running()) {
        g_pop_warning(f.main, "Currently proccessing another export.");
        return;
    }
    const std::string dataset = items().text_of("dataset_to_export_text", true);
    if (dataset.empty()) {
        g_pop_warning(f.main, "Please specify an input dataset name\n");
        return;
    }
    // Read before the output name, since a table of contents may be asked for without one.
    const bool toc = items().toggle_on("table_of_contents_toggle");
    const std::string output = items().text_of("output_path_name_text", true);
    if (output.empty() && !toc) {
        g_pop_warning(f.main, "Please specify a destination filename\n");
        return;
    }
    const bool translator = is_translator_export(f.settings);
    // The extension is the only source of the target format: "out.tif" gives "tif", while "out" is
    // turned back here.
    if (translator && translator_target(output).empty()) {
        g_pop_warning(f.main, "Please end the destination filename with the extension of its "
                              "format, for example .tif\n");
        return;
    }
    // True ends this attempt. If the user then agrees, overwrite_answer sets the flag and go runs
    // again from the top.
    if (front_end_kit::ask_overwrite(f.main, output, toc, f.overwrite, export_run(),
                                     &overwrite_answer))
        return;
    f.dataset_path = dataset;
    f.output_path = output;
    FormValues form;
    form.dataset = dataset;
    form.output = output;
    form.lines = items().text_of("line_range_text");
    form.cells = items().text_of("cell_range_text");
    form.bands = items().text_of("band_range_text");
    form.tape_size = items().text_of("tape_size_text");
    form.verbose = items().toggle_on("verbose_toggle");
    form.table_of_contents = toc;
    form.overwrite = f.overwrite;
    form.single_precision = f.single_precision;
    // Other export programs are started without the header being read, and their cell_type stays
    // empty.
    if (translator)
        form.cell_type = dataset_cell_type(dataset);
    // Cleared only after the form has its copy. The consent thus covers a single run, and a later
    // Go onto the same file has to ask again.
    f.overwrite = false;
    f.arguments = export_arguments(f.settings, form);
    start_export(f.arguments, toc);
}

// --- commands ------------------------------------------------------------------------------

// The toggles and the output button do nothing of their own.
int command_handler(vcommand *command, vobject *sender) {
    front_end_kit::common_command(
        vcommandGetSelector(command), sender,
        {&end_event_loop, &go, g_front.progress, export_run(), "EXPORTGUI"});
    return 1;
}

void create_command_space() {
    front_end_kit::create_command_space(g_commands, kCommandCount, kStop, &command_handler);
}

std::string not_installed_text() {
    return "The export you have selected: " + g_front.settings.program +
           ", is not installed.\nRerun the setup program to install this export.\n";
}

// SIGINT and SIGHUP: the handler only writes the number into a pipe that the event loop
// watches, and the loop quits.
int g_quit_pipe[2] = {-1, -1};

extern "C" void quit_signal(int number) {
    const unsigned char n = static_cast<unsigned char>(number);
    // write is async-signal-safe, which quit() is not. The pipe does not block, so a full one
    // makes the write fail rather than hang, and the bytes already in it still bring the quit.
    if (g_quit_pipe[1] >= 0 && write(g_quit_pipe[1], &n, 1) < 0) {
        // Nothing can be done in a signal handler.
    }
}

void quit_pipe_ready(int fd) {
    unsigned char n = 0;
    // The signal's number is not used; one byte is enough to quit. An empty pipe gives -1 and is
    // ignored.
    if (read(fd, &n, 1) == 1)
        quit();
}

void watch_quit_signals() {
    // Close-on-exec keeps both ends out of the export program. If no pipe can be made, the
    // handlers are not installed at all.
    if (pipe2(g_quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_add_input(g_quit_pipe[0], nullptr, &quit_pipe_ready);
    struct sigaction sa {};
    sa.sa_handler = &quit_signal;
    sigemptyset(&sa.sa_mask);
    // Installed once the loop watches the pipe, so that a byte written by the handler has a
    // reader.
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
    export_run().stop();
    // The dialog may not be loaded yet when a quit arrives.
    if (g_front.main)
        vwindowClose(g_front.main);
    veventStopProcessing();
}

int issue_command(const char *name) {
    return front_end_kit::issue_named_command(name, g_front.main, g_front.progress);
}

vdialogItem *find_item(const char *name) {
    return items().item(name);
}

int exportgui_main(int argc, char **argv, const ProbeHooks *probe) {
    g_probe = probe;
    set_probe_hooks(probe);
    // A write to an ended program fails instead of ending this one; the failed write is handled
    // as the program's error. A program fault keeps its default action.
    std::signal(SIGPIPE, SIG_IGN);
    // On Linux these are SIGTERM, SIGINT, SIGHUP, SIGUSR2 and SIGUSR1. watch_quit_signals later
    // installs its own handlers for 2 and 1, so it has to stay after this loop.
    for (int number : {15, 2, 1, 12, 10})
        ksm_signal(number, &front_end_kit::ChildRun::kill_request);
    FrontEnd &f = g_front;
    f.settings.own_name = argc > 0 ? argv[0] : "exportgui";
    progname = argc > 0 ? argv[0] : "exportgui";
    // A result of 0 or more is the exit status and ends the program here; a negative one means
    // carry on. The program's name is fetched through a function because it is known only after
    // the switches are parsed.
    const int started = front_end_kit::start_front_end(
        argc, argv, f.settings.own_name.c_str(), "exportgui",
        [](int n, char **words, FILE *err) {
            return parse_command_line(n, words, &g_front.settings, err);
        },
        [] { return g_front.settings.program; }, &f.installed);
    if (started >= 0)
        return started;
    watch_quit_signals();

    f.main = front_end_kit::load_main_dialog("main_dialog", f.settings.own_name);
    if (!f.main)
        return 0;
    // A title "Roads" shows as "Export Roads"; without one the bare program name is used.
    const std::string title =
        f.settings.title.empty() ? f.settings.program : "Export " + f.settings.title;
    create_command_space();
    front_end_kit::prepare_main_dialog(&f, title, &main_closed, "Export Progress", kGroups,
                                       static_cast<int>(std::size(kGroups)), f.settings.hidden,
                                       f.settings.verbose);
    create_choosers();

    g_set_icon(f.main, "Export", 0);
    if (const vrect *at = vwindowGetRect(f.main)) {
        // 6, 6 from the screen's top left corner, where the main program's window starts; the
        // kit counts y from the bottom.
        vrect r = *at;
        r.x = 6;
        const vrect *root = vwindowGetRect(vwindowGetRoot());
        // With a screen 1080 high and a window of 400, y is 1080 - 400 - 6 = 674. A window too
        // tall for that gets 6.
        r.y = static_cast<short>(root && root->h > r.h + 6 ? root->h - r.h - 6 : 6);
        vwindowSetRect(f.main, &r);
    }
    vdialogOpen(f.main);
    // The dialog is opened even when the export program is missing, so that the notice has a
    // window to belong to.
    if (!f.installed)
        front_end_kit::tell_not_installed(f.main, not_installed_text(), &end_event_loop);
    vtimer *probe_timer = nullptr;
    if (probe) {
        probe_timer = vtimerCreate();
        vtimerSetRecurrent(probe_timer, 0);
        vtimerSetPeriod(probe_timer, 0, 1000000);
        vtimerSetNotify(probe_timer, &probe_start);
        // Started before the loop but fires inside it, when the dialog is already open.
        vtimerStart(probe_timer);
    }
    // Returns only after quit() or main_closed has stopped the processing; the clean-up below
    // relies on that.
    veventProcess();
    if (probe_timer)
        vtimerDestroy(probe_timer);
    front_end_kit::end_front_end(f.main, export_run());
    return 0;
}

} // namespace exportgui
