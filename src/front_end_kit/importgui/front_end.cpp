// importgui: the one front end of the import programs. It takes the import program's name and
// its presets from the command line, shows one dialog in which the user names the input and
// output and the optional switches, and runs the program (import_run.cpp).
#include "importgui.h"

#include "front_end_kit/dialog.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/threads.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <strings.h>

namespace importgui {

namespace {

// Reads the command line into one shared state, loads the main and set-up dialogs, and then lets
// the event loop drive the work through named commands. A button or key issues a command; the
// handler offers it to the kit first and deals with the rest. Go checks the form, builds an
// argument list and starts the child run. Choosers answer through callbacks that write to the
// shared state or to the text items, which Go reads afresh. Start-up order matters: settings come
// before the dialogs, and the dialogs before the choosers bound to their items.
FrontEnd g_front;
// Null in a normal run, since main passes no hooks; probe_event tests it before use.
const ProbeHooks *g_probe = nullptr;

// The command space: a name variable per command, interned at start-up.
using namespace front_end_kit::commands;
// The values count up from kOwnCommand, so kDatum is kOwnCommand + 3. A new selector needs a row
// in g_commands, and a case in command_handler if it is to do work of its own.
enum Selector : short { kOkSetup = kOwnCommand, kCancelSetup, kSetup, kDatum, kProjection, kInput };
front_end_kit::CommandName g_commands[] = {
    {"quit_importgui", kQuit, 'c', nullptr},
    {"go_importgui", kGo, 'g', nullptr},
    {"progress_stop", kStop, 's', nullptr},
    {"verbose_toggle", kToggle, 'v', nullptr},
    {"table_of_contents_toggle", kToggle, 't', nullptr},
    {"rewind_toggle", kToggle, 'T', nullptr},
    {"status", kStatus, 'a', nullptr},
    {"ok_setup", kOkSetup, 0, nullptr},
    {"cancel_setup", kCancelSetup, 0, nullptr},
    {"setup", kSetup, 'e', nullptr},
    {"progress_close", kClose, 0, nullptr},
    {"help_importgui", kHelp, 'h', nullptr},
    {"datum_select", kDatum, 0, nullptr},
    {"projection_select", kProjection, 0, nullptr},
    {"file_to_input", kInput, 'f', nullptr},
};
// Taken from the table itself, so adding or removing a row needs no second edit here.
constexpr int kCommandCount = sizeof g_commands / sizeof g_commands[0];

// The groups that -H hides, by letter.
const front_end_kit::ItemGroup kGroups[] = {
    front_end_kit::kLineGroup,
    front_end_kit::kCellGroup,
    front_end_kit::kBandGroup,
    {'S', {"sensor_type_text", "sensor_type_label", "sensor_type_optional", "sensor_type_select"}},
    {'F',
     {"skip_files_text", "skip_files_label", "skip_files_optional", "rewind_toggle",
      "rewind_optional"}},
    {'D', {"datum_text", "datum_label", "datum_select"}},
    {'P', {"projection_text", "projection_label", "projection_select"}},
    {'R', {"rotation_text", "rotation_label", "rotation_optional"}},
    front_end_kit::kTocGroup,
};

// Built anew on each call from the current main dialog, so no caller keeps a dialog pointer from
// before it was loaded.
front_end_kit::Items items() {
    return {g_front.main};
}

void set_text(const char *name, const char *text) {
    // A missing item is passed over in silence, so callers need not ask first whether the dialog
    // has it.
    if (vtextitem *t = items().text(name))
        vtextitemSetText(t, text);
}

// A hidden datum or projection is not given to the program.
void clear_hidden_texts() {
    // go() reads both texts without asking whether their group is hidden, so emptying them is what
    // keeps the start value "RAW" from being passed on.
    if (g_front.settings.hides('D'))
        set_text("datum_text", "");
    if (g_front.settings.hides('P'))
        set_text("projection_text", "");
}

// Stops the child before leaving the loop, so quitting does not leave an import running with
// nobody to read its output. Afterwards veventProcess returns in importgui_main.
void end_event_loop() {
    import_run().stop();
    veventStopProcessing();
}

vbool main_closed(vwindow *) {
    end_event_loop();
    return 1;
}

// --- choosers ------------------------------------------------------------------------------

void coverage_chosen(g_arc_chsr_info *, char *spec, void *) {
    // A null spec means that no coverage was chosen; the earlier input path stays.
    if (!spec)
        return;
    // All three start as null, so the frees at the end never see an unset pointer, even when
    // unpacking fails early.
    char *workspace = nullptr, *cover = nullptr, *third = nullptr;
    if (arcinfo_unpack_fspec(spec, &workspace, &cover, &third) != 0) {
        g_pop_warning(g_front.main, "Invalid ARC/Info path name - %s\n", spec);
    } else {
        // The third part is optional and read as a number: "12.5" sets arc_value to 12.5, which
        // go() later copies into the form.
        if (third && *third)
            std::sscanf(third, "%lf", &g_front.arc_value);
        char *path = nullptr;
        // The assignment copies the text into the string, so path can be freed straight after.
        if (KSM_build_abs_fspec(&path, workspace, cover) == 0 && path)
            g_front.input_path = path;
        safe_free(path);
    }
    // The pieces are freed after a failed unpacking too, and so is spec, which this callback owns.
    safe_free(workspace);
    safe_free(cover);
    safe_free(third);
    safe_free(spec);
}

// The path choosers share one callback and differ in the string whose address they hand it. Those
// strings must outlive the choosers, which holds because they are members of the static g_front.
void create_choosers() {
    FrontEnd &f = g_front;
    const Settings &s = f.settings;
    f.input_chooser = g_chsr_create_info(s.input_chooser, "Input File Selection", s.input.c_str(),
                                         &front_end_kit::path_chosen, &f.input_path);
    // A filter needs both an extension and a description; with either one empty, the settings add
    // none.
    if (f.input_chooser && !s.extension.empty() && !s.description.empty())
        g_chsr_add_extents(f.input_chooser, s.extension.c_str(), s.description.c_str(), nullptr);
    // For this one program, compared without regard to case, the filters come from the translators
    // themselves. A translator in another mode, or with a null extension list or description, is
    // left out.
    if (f.input_chooser && strcasecmp(s.program.c_str(), "imp_translator") == 0)
        for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
            if ((t->mode == 1 || t->mode == 3) && t->extensions && t->description)
                g_chsr_add_extents(f.input_chooser, t->extensions, t->description, nullptr);
    f.arc_chooser = g_arc_chsr_create_info(0, s.input.c_str(), &coverage_chosen, nullptr);
    f.output_chooser =
        g_chsr_create_info(s.vector ? 15 : 13, "Output Dataset Selection", s.output.c_str(),
                           &front_end_kit::path_chosen, &f.output_path);
    f.sensor_chooser = g_chsr_create_info(18, "Sensor Selection", nullptr,
                                          &front_end_kit::path_chosen, &f.sensor_path);

    auto *input_text = items().text("import_path_name_text");
    auto *input_button = dynamic_cast<vbutton *>(items().item("file_to_input"));
    // One text item and one button serve both kinds of input, so just one chooser is bound to
    // them: the coverage chooser when a mode was given, the file chooser otherwise.
    if (s.has_mode)
        g_arc_chsr_set_gui(f.arc_chooser, input_text, input_button);
    else
        g_chsr_set_gui(f.input_chooser, input_text, input_button);
    g_chsr_set_gui(f.output_chooser, items().text("dataset_to_output_text"),
                   dynamic_cast<vbutton *>(items().item("dataset_to_output")));
    g_chsr_set_gui(f.sensor_chooser, items().text("sensor_type_text"),
                   dynamic_cast<vbutton *>(items().item("sensor_type_select")));
    g_position_text(items().text("dataset_to_output_text"), s.output.c_str());
    g_position_text(input_text, s.input.c_str());
}

// The datum text belongs to this callback, which frees it after the item is set. A null leaves the
// shown datum as it is.
int datum_chosen(vdialog *, char *datum) {
    if (datum)
        set_text("datum_text", datum);
    safe_free(datum);
    return 1;
}

// Unlike the datum, the projection arrives as a const text and is not freed here.
int projection_chosen(vdialog *, const char *projection) {
    if (projection)
        set_text("projection_text", projection);
    return 1;
}

// --- Go ------------------------------------------------------------------------------------

void go();

// A yes runs go() from the top instead of resuming it, so the checks are made again on what the
// form holds by then. A no leaves everything as it was.
void overwrite_answer(int yes, void *) {
    if (!yes)
        return;
    g_front.overwrite = true;
    go();
}

// Each check warns and returns before anything is started, so the user can correct the form and
// try again. Input and output are read from the text items, not from the paths the choosers
// stored, so typed names count too.
void go() {
    FrontEnd &f = g_front;
    if (import_running()) {
        g_pop_warning(f.main, "Currently proccessing another import.\n");
        return;
    }
    const std::string input = items().text_of("import_path_name_text", true);
    int mode = KSM_FILEMODE_UNKNOWN;
    if (input.empty()) {
        g_pop_warning(f.main, "Please specify an input path/device name\n");
        return;
    }
    // A failed query and an unknown kind are both told to the user as not found.
    if (ksm_generic_filemode(input.c_str(), &mode) != 0 || mode == KSM_FILEMODE_UNKNOWN) {
        g_pop_warning(f.main, "Input file/device: %s not found\n", input.c_str());
        return;
    }
    f.input_path = input;
    const bool toc = items().toggle_on("table_of_contents_toggle");
    const std::string output = items().text_of("dataset_to_output_text", true);
    // A table of contents may go without an output name; a real import may not.
    if (output.empty() && !toc) {
        g_pop_warning(f.main, "Please specify a destination dataset file\n");
        return;
    }
    f.output_path = output;
    // True means that go() must leave now. The answer comes later through overwrite_answer, which
    // sets the flag and calls go() again.
    if (front_end_kit::ask_overwrite(f.main, output, toc, f.overwrite, import_run(),
                                     &overwrite_answer))
        return;
    char *base = KSM_strip_ext(output.c_str());
    // With output "/data/scene.kss" the base is "/data/scene"; an input of that name, in upper or
    // lower case, would be overwritten by the output's data file. The result is kept as a bool so
    // that base can be freed before any return.
    const bool same = base && strcasecmp(base, input.c_str()) == 0;
    safe_free(base);
    if (same && !toc) {
        g_pop_warning(f.main, "The output .kss header file specified will cause the input file to "
                              "be overwritten by the output data file. Please use another output "
                              "file name");
        return;
    }
    // Only raw imports need the set-up values, which setup_ok fills, so Go is refused until they
    // are complete.
    if (f.settings.raw() && !f.setup_values.complete()) {
        g_pop_warning(f.main, "Required parameters (#lines, #cells, #bands, etc.) have not been "
                              "set. You must enter \"Setup\" to set these values before "
                              "proceeding.");
        return;
    }
    // A plain copy of the form: import_arguments can build the words from it without touching a
    // window.
    FormValues form;
    form.input = input;
    form.output = output;
    form.datum = items().text_of("datum_text");
    form.projection = items().text_of("projection_text");
    form.lines = items().text_of("line_range_text");
    form.cells = items().text_of("cell_range_text");
    form.bands = items().text_of("band_range_text");
    form.rotation = items().text_of("rotation_text");
    form.sensor = items().text_of("sensor_type_text");
    form.skip = items().text_of("skip_files_text");
    form.verbose = items().toggle_on("verbose_toggle");
    form.table_of_contents = toc;
    form.rewind = items().toggle_on("rewind_toggle");
    form.overwrite = f.overwrite;
    form.arc_value = f.arc_value;
    // The consent is already in the form; clearing it makes the next Go start without it.
    f.overwrite = false;
    f.arguments = import_arguments(f.settings, form, f.setup_values);
    FILE *err = ksm_ReturnStdErr();
    // One word to a line, so an argument with a blank in it can be told from two arguments.
    for (std::size_t i = 0; i < f.arguments.size(); ++i)
        std::fprintf(err, "argv[%zu] = %s\n", i, f.arguments[i].c_str());
    std::fflush(err);
    import_run().start(f.arguments, toc);
}

// --- commands ------------------------------------------------------------------------------

int command_handler(vcommand *command, vobject *sender) {
    const short selector = vcommandGetSelector(command);
    // Selectors the kit handles end here; it gets the callbacks and the run it needs for them.
    // What remains is importgui's own.
    if (front_end_kit::common_command(
            selector, sender, {&end_event_loop, &go, g_front.progress, import_run(), "IMPORTGUI"}))
        return 1;
    switch (selector) {
    case kSetup:
        setup_open();
        break;
    case kOkSetup:
        setup_ok();
        break;
    case kCancelSetup:
        setup_cancel();
        break;
    case kDatum:
        g_select_datum(g_front.main, &datum_chosen);
        break;
    case kProjection:
        g_select_proj(g_front.main, &projection_chosen);
        break;
    default: // the input button: nothing of its own
        break;
    }
    return 1;
}

void create_command_space() {
    front_end_kit::create_command_space(g_commands, kCommandCount, kStop, &command_handler);
}

std::string not_installed_text() {
    return "The import you have selected: " + g_front.settings.program + ", is not installed.\n";
}

// Called from the event loop when the posted client event is taken up, by which time the main
// dialog has been opened.
int probe_event(vevent *) {
    if (g_probe && g_probe->started)
        g_probe->started();
    return 1;
}

// "/opt/bin/importgui" gives "importgui"; a path without a slash comes back whole. The result is a
// copy, independent of argv.
std::string base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

FrontEnd &front_end() {
    return g_front;
}

int issue_command(const char *name) {
    // "ok_setup" and "cancel_setup" contain "_setup" and go to the set-up dialog. "setup" has no
    // underscore before it and goes the general way, as do the names that begin with "progress_".
    if (std::strncmp(name, "progress_", 9) != 0 && std::strstr(name, "_setup") && g_front.setup)
        return vcommandIssueNamed(g_front.setup, vnameInternGlobal(name));
    return front_end_kit::issue_named_command(name, g_front.main, g_front.progress);
}

vdialogItem *find_item(const char *name) {
    // The main dialog is searched first, so a name present in both dialogs gives the main dialog's
    // item.
    if (vdialogItem *i = items().item(name))
        return i;
    return g_front.setup ? g_item_recurse_plus(g_front.setup, name, __FILE__, __LINE__) : nullptr;
}

int importgui_main(int argc, char **argv, const ProbeHooks *probe) {
    g_probe = probe;
    set_probe_hooks(probe);
    // Before any other thread exists, so that only the watcher hears kill requests.
    for (int number : {20, 13, 15, 2, 1, 12, 11, 8, 10})
        ksm_signal(number, &front_end_kit::ChildRun::kill_request);
    FrontEnd &f = g_front;
    f.settings.own_name = base_name(argc > 0 ? argv[0] : "importgui");
    progname = argc > 0 ? argv[0] : "importgui";
    // A result of 0 or more is the exit status and ends the program here; a negative one means
    // carry on. The program name is handed over as a function because it is known only after the
    // switches are parsed.
    const int started = front_end_kit::start_front_end(
        argc, argv, f.settings.own_name.c_str(), "importgui",
        [](int n, char **words, FILE *err) {
            return parse_command_line(n, words, &g_front.settings, err);
        },
        [] { return g_front.settings.program; }, &f.installed);
    if (started >= 0)
        return started;

    f.main = front_end_kit::load_main_dialog("main_dialog_with_setup", f.settings.own_name);
    if (!f.main)
        return 0;
    f.setup = g_dialog_plus("setup_dialog", __FILE__, __LINE__);
    if (!f.setup) {
        std::fprintf(ksm_ReturnStdErr(), "%s:  unable to obtain dialog from resource file\n",
                     f.settings.own_name.c_str());
        return 0;
    }
    vwindowSetLeader(f.setup, f.main);
    // A title that already says "Import" (the menus give "Import IMAGINE") is not doubled.
    const std::string &named = f.settings.title.empty() ? f.settings.program : f.settings.title;
    // The test is for "Import " at the very start: "imp_bil" becomes "Import imp_bil", while a
    // title that begins with the word and a blank is kept.
    const std::string title = named.rfind("Import ", 0) == 0 ? named : "Import " + named;
    create_command_space();
    set_text("datum_text", "RAW");
    set_text("projection_text", "RAW");
    // Must follow the two "RAW" lines, which would otherwise fill the hidden texts again.
    clear_hidden_texts();
    front_end_kit::prepare_main_dialog(&f, title, &main_closed, "Import Progress", kGroups,
                                       static_cast<int>(std::size(kGroups)), f.settings.hidden,
                                       f.settings.verbose);
    items().set_toggle("rewind_toggle", false);
    create_choosers();
    setup_prepare();

    g_set_icon(f.main, "Import", 0);
    g_window_place(f.main, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
    // Other imports have no use for the raw geometry, so their Setup command is switched off.
    if (!f.settings.raw())
        g_change_state(vnameInternGlobal("setup"), vnameInternGlobal("Disabled"), f.main);
    vdialogOpen(f.main);
    // Told only after the main dialog is open, since the notice is put over it; its callback ends
    // the event loop.
    if (!f.installed)
        front_end_kit::tell_not_installed(f.main, not_installed_text(), &end_event_loop);
    // Posted, not called directly, so that the probe's steps start only once veventProcess is
    // running.
    if (probe) {
        vevent *ev = veventCreateClient();
        veventSetHandler(ev, &probe_event);
        veventPost(ev);
    }
    veventProcess();
    front_end_kit::end_front_end(f.main, import_run());
    return 0;
}

} // namespace importgui
