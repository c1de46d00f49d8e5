// The main program's spine: its main function, the start-up callback that builds the main window,
// batch mode, the exit question, the orderly exit and the end on a kill request.
#include "current_window.h"
#include "startup.h"

#include "alg_properties.h"
#include "alg_window.h"
#include "annot_entry.h"
#include "annot_select.h"
#include "batch.h"
#include "batch_glue.h"
#include "be_exec.h"
#include "be_gui.h"
#include "be_gui_items.h"
#include "be_spool.h"
#include "canvas.h"
#include "canvas_service.h"
#include "dataset_load.h"
#include "dig_serial.h"
#include "feature_links.h"
#include "geocodetool.h"
#include "gridwizard.h"
#include "later.h"
#include "layer_type_buttons.h"
#include "loadalg.h"
#include "menus.h"
#include "notify.h"
#include "pagesize.h"
#include "preferences.h"
#include "preferences_apply.h"
#include "records.h"
#include "run_control.h"
#include "scatter.h"
#include "unsaved_work.h"
#include "view_callbacks.h"
#include "window_commands.h"
#include "zoom.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/platform/shared_memory.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/platform/threads.h"
#include "ksm3d/ksm3d.h"
#include "ksmde/roam.h"
#include "ksmguig/chsr.h"
#include "ksmguig/comment_edit.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

int own_argc = 0;
char **own_argv = nullptr;
int quiet_flag = 0;
int batch_flag = 0;
std::string batch_script;
// Set by the kill request's watcher thread before it stops the jobs: the script that the stop
// ends reports its end on the main thread, which must not end the program with the script's
// status while the watcher ends it by the signal.
std::atomic<bool> kill_requested{false};
ShellOptions shell_options;

constexpr int kMaxBatchWords = 127;
constexpr uint64_t kMinTempSpace = 10485760;

// The resource names the program looks dialogs, items and dictionaries up by.
const char *const kGuiNames[] = {
    "main_dialog",        "image_dialog", "canvas_item",   "menu_bar",
    "file_menu",          "edit_menu",    "view_menu",     "process_menu",
    "utilities_menu",     "windows_menu", "help_menu",     "toolbar_menu",
    "toolbars_container", "h_scrollbar",  "v_scrollbar",   "h_container",
    "v_container",        "Cursors",      "toolbar_icons",
};

void check_temp_space() {
    char dir[260] = {};
    if (win32_get_temp_path(dir, sizeof dir) == 0 || dir[0] == '\0')
        return;
    uint64_t blocks = 0, block_size = 0;
    if (ksm_statfs(dir, &blocks, &block_size) != 0)
        return;
    if (blocks * block_size < kMinTempSpace)
        // Before the toolkit there is no message box: the warning goes to the error stream.
        fprintf(stderr,
                "%s: Kestrum Warning: It is recommended that you have at least 10Mb of disk "
                "space on your windows drive for complex operations within Kestrum.  You "
                "currently have less than 10Mb of free disk space on your windows drive, Press "
                "OK to proceed with your current session of Kestrum.\n",
                progname);
}

void block_kill_requests() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// The tables through which the floors reach one another are whole before anything starts: an
// empty entry would leave a button or menu entry doing nothing, or crash the program when used.
bool floor_links_filled(const char *program) {
    bool filled = true;
    const auto report = [&](const char *table, const std::vector<const char *> &unfilled) {
        for (const char *entry : unfilled) {
            fprintf(stderr, "%s: the table entry %s::%s is not filled\n", program, table, entry);
            filled = false;
        }
    };
    report("FeatureLinks", feature_links_unfilled());
    report("CanvasService", canvas_service_unfilled());
    if (!window_commands_registered()) {
        fprintf(stderr, "%s: no callback table is registered for the window commands\n", program);
        filled = false;
    }
    return filled;
}

vbool main_quit_notify(vwindow *) {
    exit_cb();
    return 0; // the window stays open until the question is answered
}

// Carries out nothing: a command without a selector counts as handled, the others are the
// toolkit's.
int main_default_command_cb(vcommand *command, vobject *) {
    return vcommandGetSelector(command) == 0 ? 1 : 0;
}

} // namespace

// Compared in the range of unsigned 32-bit numbers, as the page-file figures always were; more
// than that counts as its largest value instead of wrapping round, so a machine with many
// gigabytes free is never told it is short.
bool memory_short_of_swap(uint64_t available, uint64_t working) {
    const uint64_t limit = UINT32_MAX;
    const uint64_t avail = std::min(available, limit);
    const uint64_t need = 2 * std::min(working, limit) + 33554432ULL;
    return avail < need;
}

namespace {

void memory_check() {
    const uint64_t working = _ksm_procmem();
    if (memory_short_of_swap(ksm_availmem(), working))
        g_pop_warning(nullptr,
                      "A minimum of %ldMb swap space is recommended for your configuration to use "
                      "Kestrum optimally.  There doesn't appear to be sufficient free swap "
                      "available on your machine at present.  You may need to increase your "
                      "machines swap space or close down some applications to be able to use "
                      "Kestrum properly.  This can also be caused by running too small a swap "
                      "area for the amount of RAM in the machine - a swap area at least 2x the "
                      "physical RAM is recommended.",
                      static_cast<long>((2 * static_cast<uint64_t>(working)) / 1048576 + 32));
}

void invalid_parameters_warning() {
    if (own_argc <= 1 || quiet_flag || batch_flag)
        return;
    char text[1024];
    snprintf(text, sizeof text, "%s", "Invalid startup parameters:");
    for (int i = 1; i < own_argc; i++) {
        const size_t used = strlen(text);
        snprintf(text + used, sizeof text - used, " %s", own_argv[i]);
    }
    g_pop_warning(nullptr, "%s", text);
    ksm_printf("%s\n", text);
    fflush(nullptr);
}

void queue_batch_script() {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < batch_script.size()) {
        while (at < batch_script.size() && batch_script[at] == ' ')
            at++;
        const size_t end = batch_script.find(' ', at);
        const size_t stop = end == std::string::npos ? batch_script.size() : end;
        if (stop > at)
            words.push_back(batch_script.substr(at, stop - at));
        at = stop;
    }
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    be_run_batch_script(static_cast<int>(words.size()), argv.data(), batch_mode_done_cb, nullptr);
}

int count_words(const std::string &text) {
    int n = 0;
    bool in_word = false;
    for (char c : text) {
        if (c == ' ')
            in_word = false;
        else if (!in_word) {
            in_word = true;
            n++;
        }
    }
    return n;
}

int run_after_startup(vevent *) {
    if (shell_options.after_startup)
        shell_options.after_startup();
    return 1;
}

int startup_event(vevent *) {
    main_startup_cb();
    vevent *ev = veventCreateClient();
    veventSetHandler(ev, &run_after_startup);
    veventPost(ev);
    return 1;
}

} // namespace

int gui_name_count() {
    return static_cast<int>(sizeof kGuiNames / sizeof kGuiNames[0]);
}
const char *gui_name_at(int index) {
    return index >= 0 && index < gui_name_count() ? kGuiNames[index] : nullptr;
}

void intern_gui_names() {
    for (const char *name : kGuiNames)
        vnameInternGlobal(name);
}

int shell_main(int argc, char **argv, const ShellOptions &options) {
    shell_options = options;
    if (!floor_links_filled(argv[0]))
        return 1;
    // Before the toolkit starts threads of its own, so that only the watcher hears requests.
    block_kill_requests();
    check_temp_space();
    int kit_argc = 0;
    char **kit_argv = nullptr;
    g_separate_zudere_args(argc, argv, &own_argc, &own_argv, &kit_argc, &kit_argv);
    progname = argv[0];
    for (int i = 0; i < own_argc; i++) {
        if (strcmp(own_argv[i], "-g") == 0)
            quiet_flag = 1;
        else if (strcmp(own_argv[i], "-b") == 0) {
            if (i + 1 >= own_argc) {
                ksm_printf("You must provide a script name with the -b flag\n");
                exit(1);
            }
            batch_flag = 1;
            batch_script = own_argv[i + 1];
            if (count_words(batch_script) > kMaxBatchWords) {
                fprintf(stderr, "%s: the -b script has more than %d words: %s\n", progname,
                        kMaxBatchWords, batch_script.c_str());
                exit(1);
            }
        }
    }
    if (!vexFrame([&] { g_vstartup_intern(kit_argc, kit_argv); })) {
        std::string line = "Invalid Arguments: ";
        for (int i = 0; i < argc; i++)
            line += std::string(argv[i]) + " ";
        ksm_printf("%s\n", line.c_str());
        exit(1);
    }
    g_set_vr_file_name("g_kestrum");
    g_get_preferences_init(vresourceGetCompiledIn("g_kestrum"));
    intern_gui_names();
    g_ksmguig_init();
    notify_dests_of_comments_proc = &notify_dests_of_comments;
    g_filechsr_create();
    g_autoReposGetClass();
    canvas_get_class();
    ksm_thread_init();
    ksm_trans_init();
    KSM3d_init_pe(); // the engine draws 3-D views off screen for printing and saving
    KSM3d_set_hw_defaults();
    win32_sigkill(&kill_request_handler);
    g_setup_mtclient();
    batch_engine_init(shell_options.batch_job_spooled);
    be_gui_setup();
    be_hardcopy_file_taken = &pagesize_set_position_text;
    // The display engine reports to the windows in every mode: a script's GO waits for the end of
    // the drawing it reports, and a window without the reports would never be seen busy.
    register_view_callbacks();
    if (batch_flag) {
        main_startup_cb();
        veventProcess();
        g_vcleanup();
        ksm_mutex_clean();
        return 0;
    }
    if (options.probe) {
        vevent *ev = veventCreateClient();
        veventSetHandler(ev, &startup_event);
        veventPost(ev);
    } else if (!g_splash(&main_startup_cb, "Kestrum")) {
        ksm_mutex_clean();
        return 1;
    }
    veventProcess();
    g_vcleanup();
    ksm_mutex_clean();
    return 0;
}

void main_startup_cb() {
    g_vdialogGetDefaultClass();
    image_dialog_class();
    vdialog *main_window = g_dialog_main_plus("main_dialog");
    if (!main_window) {
        fprintf(ksm_ReturnStdErr(), "%s:  unable to obtain main_dialog from resources\n", progname);
        exit(1);
    }
    app_main_window_made(main_window);
    g_set_icon(main_window, "7.1", 0);
    vwindowSetCloseHook(main_window, &main_quit_notify);
    char title[20];
    snprintf(title, sizeof title, "%s", "Kestrum");
    vwindowSetTitle(main_window, title);
    g_create_dialog_command_space(main_window, nullptr, &main_default_command_cb);
    config_load();
    preferences_init();
    menus_setup(main_window);
    processing_init();
    if (PE_initialise(progname) != 0)
        g_confirm(main_window, KSS_error_text(), [](vnotice *, vevent *) -> int {
            exit_confirmed_cb();
            return 1;
        });
    set_current_name_listener([](const char *name) {
        g_chsr_set_fn(alg_chooser_get(), name);
        g_chsr_set_fn(vds_chooser_get(), name);
    });
    notify_register(0x150000, &update_current_ptrs);
    notify_register(CHANGE_DATASET, &dataset_chooser_header_listener);
    pagesize_register_listener();
    annot_classes_init();
    pointer_modes_init();
    geocode_init();
    if (!batch_flag) {
        memory_check();
        main_window_show();
        if (!shell_options.probe)
            g_tip_of_the_day_open_dialog();
        char script[] = "SysReport", arg[] = "RUN_FROM_MAIN";
        char *words[] = {script, arg, nullptr};
        be_run_batch_script(2, words, nullptr, nullptr);
        g_vdialog_set_always_on_top_menu(main_window);
    }
    invalid_parameters_warning();
    if (batch_flag)
        queue_batch_script();
}

void end_running_jobs() {
    be_spool_drop_waiting();
    if (be_parser_running())
        be_request_abort();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (be_parser_running() && std::chrono::steady_clock::now() < end) {
        veventFlushProcessing();
        veventProcessFor(10);
    }
}

void close_all_windows() {
    for (DeviceStruct *d = device_list; d; d = d->next)
        while (d->first_dest)
            dest_close(d->first_dest);
}

void batch_mode_done_cb(int, int status, const char *message, void *) {
    // A script that runs off its end leaves the program running with what it showed; one that
    // says EXIT ends the program with its status, 0 included, so that a caller without a screen
    // sees it end.
    if (status == 0 && !be_job_ended_by_exit())
        return;
    if (kill_requested)
        return;
    if (message)
        ksm_printf("%s", message);
    fflush(nullptr);
    // The completion comes while the parser thread still takes its next job, and other jobs or
    // the windows' drawings may still run: they end first, as at the orderly exit, for the exit
    // destroys what they read.
    end_running_jobs();
    close_all_windows();
    scatter_print_cleanup();
    if (geocode_count_rectify_jobs() > 0)
        geocode_kill_rectify_jobs();
    if (grid_is_running())
        grid_kill_job();
    kestrum::end_replacements();
    kestrum::settle_replaced_files(true);
    exit(status);
}

void main_window_show() {
    vdialog *main_window = app_main_window();
    if (!main_window)
        return;
    if (vwindowIsIconified(main_window))
        vwindowUniconify(main_window);
    vdialogOpen(main_window);
    g_set_title_icon(main_window);
    vwindowRaise(main_window);
}

void exit_cb() {
    const int r = geocode_count_rectify_jobs();
    const bool g = grid_is_running() != 0;
    char preamble[260] = "";
    if (r == 1 && g)
        snprintf(preamble, sizeof preamble,
                 "You have a rectification process and a gridding process running. Exiting will "
                 "terminate these processes.\n\n");
    else if (r > 1 && g)
        snprintf(preamble, sizeof preamble,
                 "You have a gridding process and %d rectification processes running. Exiting "
                 "will terminate these processes.\n\n",
                 r);
    else if (r == 1)
        snprintf(preamble, sizeof preamble,
                 "You have a rectification process running. Exiting will terminate this "
                 "process.\n\n");
    else if (r > 1)
        snprintf(preamble, sizeof preamble,
                 "You have %d rectification processes running. Exiting will terminate these "
                 "processes.\n\n",
                 r);
    else if (g)
        snprintf(preamble, sizeof preamble,
                 "You have a gridding process running. Exiting will terminate this process.\n\n");
    // Windows whose algorithms would be lost unsaved are named before the question.
    const std::string before = std::string(preamble) + unsaved_windows_preamble();
    const std::string question = !before.empty() ? before + "Really exit from Kestrum?"
                                                 : std::string("Really exit from\nKestrum?");
    g_ok_cancel(nullptr, question.c_str(), [](vnotice *, vevent *) -> int {
        exit_confirmed_cb();
        return 1;
    });
}

void exit_confirmed_cb() {
    app_exit();
}

void app_exit() {
    // The algorithm window shows rows of the windows' algorithms, which are freed below.
    alg_window_close();
    notify_free();
    if (current_dest)
        annot_shutdown();
    annot_close_all();
    g_ksm_close_help();
    toolbar_menu_save_prefs();
    preferences_exit();
    close_all_windows();
    scatter_print_cleanup();
    be_kill_parser_thread();
    if (vdialog *main_window = app_main_window())
        vdialogClose(main_window);
    vwindowFlushRequests();
    g_shutdown_das_server();
    veventStopProcessing();
    if (geocode_count_rectify_jobs() > 0)
        geocode_kill_rectify_jobs();
    if (grid_is_running())
        grid_kill_job();
    ksm_mutex_clean();
    // A script still running (caught in one long statement) may be writing a file: its old file
    // (or the old header and data file of a dataset) stays as it was, and the temporary file it
    // was being written into goes.
    kestrum::end_replacements();
    kestrum::settle_replaced_files(true);
    exit(0);
}

void kill_request_handler(int) {
    // The watcher thread: no toolkit object is touched, and the process ends from here.
    // A script of -b that the request cuts short has not succeeded: its caller must not read the
    // end as the script's success.
    const bool run_stopped = batch_flag && be_running_job() != 0;
    kill_requested = true;
    shell_lists_lock();
    if (current_device)
        for (DestStruct *d = current_device->first_dest; d; d = d->next)
            if (d->canvas && d->canvas->roam_view) {
                KSMroam_destroy_info(d->canvas->roam_view);
                d->canvas->roam_view = nullptr;
            }
    shell_lists_unlock();
    KSMroam_shutdown();
    scatter_print_cleanup();
    dig_close_serial_port();
    be_kill_parser_thread();
    if (geocode_count_rectify_jobs() > 0)
        geocode_kill_rectify_jobs();
    if (grid_is_running())
        grid_kill_job();
    kestrum::end_replacements();
    kestrum::end_replaced_files();
    // The program ends without its exit handlers: the windows' shared bitmaps go here.
    ksm_remove_owned_shared_objects();
    fflush(nullptr);
    if (run_stopped) {
        // Ended as the request asked, by the signal itself, so that the caller sees which.
        signal(SIGTERM, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        raise(SIGTERM);
        _exit(128 + SIGTERM);
    }
    _exit(0);
}
