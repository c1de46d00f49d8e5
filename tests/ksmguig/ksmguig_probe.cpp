// The GUI glue library's test probe. Runs one subcommand per call (a leading "-X <port>" pair,
// which a parent's channel puts before the words, is skipped) and logs every notice the library
// shows as "notice: <text>" with line feeds written as \n.
//
//   start WORDS...            start up with the words; print the toolkit's words, the
//                             program's words and the KESTRUM_ARG* environment
//   child-progress N...       report progress N... as a back end does (framed, on stdout)
//   run-child PROGRAM ARGS... run a back end over a channel; print each handler call
//   thread-warnings W N       W workers post N warnings each while the GUI thread keeps
//                             recording errors
//   units TEXT                a length with units, in inches
//   dialog NAME               load a dialog of the library's (or the probe's) resources
//   getval-over-owner         open an owner window and the value entry over it, twice; print
//                             the windows' X ids and each answer ("value TEXT FLAG"); ends after
//                             the second answer (or 60 s)
//   first-dialog NAME WORDS   start up with the words, load the dialog twice, print both
//   fonts                     the product fonts added at start-up and after the clean-up
//   pref-save-int NAME V | pref-load-int NAME DEFAULT | pref-save-string NAME TEXT |
//   pref-load-string NAME DEFAULT | pref-load-binary NAME | reg-set-string KEY NAME TEXT |
//   lastdir-put PATH | lastdir-get EXT | rect-save NAME X Y W H | rect-load NAME | screen
// and the file chooser's and tooltip's subcommands (probe_chooser.cpp), the icon and progress
// subcommands (probe_widgets.cpp), the comment editor's, dynamic-link and ARC/INFO chooser's
// subcommands (probe_dialogs.cpp), the save-as dialog's (probe_saveas.cpp) and the header
// editor's script (probe_hdredit.cpp), and the windows served to a driver (probe_windows.cpp).
#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "kestrum/platform/threads.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/progress.h"
#include "notices_internal.h"
#include "probe.h"
#include "probe_dialogs.h"
#include "probe_hdredit.h"
#include "probe_saveas.h"
#include "probe_widgets.h"
#include "probe_windows.h"
#include "startup_internal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace probe {

std::string escaped(const char *text, std::size_t n) {
    std::string s;
    for (std::size_t k = 0; k < n; ++k) {
        char c = text[k];
        if (c == '\n')
            s += "\\n";
        else if (c == '\r')
            s += "\\r";
        else if (c == '\0')
            s += "\\0";
        else
            s += c;
    }
    return s;
}

std::atomic<int> g_notices{0};
void log_notice(const char *text) {
    ++g_notices;
    std::printf("notice: %s\n", escaped(text, std::strlen(text)).c_str());
    std::fflush(stdout);
}

// Starts the toolkit as a program of the suite does.
void start_up(int argc, char **argv) {
    int pargc = 0, kargc = 0;
    char **pargv = nullptr, **kargv = nullptr;
    g_separate_zudere_args(argc, argv, &pargc, &pargv, &kargc, &kargv);
    std::string failure;
    if (!vexFrame([&] { g_vstartup_intern(kargc, kargv); }, nullptr, &failure)) {
        std::fprintf(stderr, "the toolkit refused to start: %s\n", failure.c_str());
        std::exit(2);
    }
    g_get_preferences_init(vresourceGetCompiledIn("ksmguig_probe"));
    ksmguig::set_notice_observer(&log_notice);
}

void start_plain(const char *argv0) {
    char *argv[] = {const_cast<char *>(argv0), nullptr};
    start_up(1, argv);
}

void need_args(const std::string &cmd, int argc, int k) {
    if (argc < k) {
        std::fprintf(stderr, "%s needs %d arguments\n", cmd.c_str(), k);
        std::exit(64);
    }
}

} // namespace probe

namespace {
using namespace probe;

std::string joined(int n, char **words) {
    std::string s;
    for (int k = 0; k < n; ++k)
        s += (k ? " " : "") + std::string(words[k]);
    return s;
}

int cmd_start(int argc, char **argv) {
    int pargc = 0, kargc = 0;
    char **pargv = nullptr, **kargv = nullptr;
    g_separate_zudere_args(argc, argv, &pargc, &pargv, &kargc, &kargv);
    if (!vexFrame([&] { g_vstartup_intern(kargc, kargv); }))
        return 2;
    std::string kit;
    for (const std::string &w : ksmguig::started_kit_words())
        kit += (kit.empty() ? "" : " ") + w;
    std::printf("%s\nprogram: %s\n", kit.c_str(), joined(pargc, pargv).c_str());
    std::fflush(stdout);
    if (const char *n = std::getenv("KESTRUM_ARGC")) {
        std::printf("env KESTRUM_ARGC=%s\n", n);
        for (long k = 1; k <= std::strtol(n, nullptr, 10); ++k) {
            std::string name = "KESTRUM_ARGV_" + std::to_string(k);
            const char *v = std::getenv(name.c_str());
            std::printf("env %s=%s\n", name.c_str(), v ? v : "(unset)");
            if (!v)
                break; // a count that was never published may be any size
        }
    }
    return 0;
}

int cmd_child_progress(int argc, char **argv) {
    g_vcomm_init();
    for (int k = 0; k < argc; ++k)
        g_status_update_gauge(std::atoi(argv[k]));
    return 0;
}

int channel_handler(int kind, char *data, int length) {
    if (kind == 3 || kind == 4)
        std::printf("kind %d length %d text %s\n", kind, length,
                    escaped(data, std::size_t(length)).c_str());
    else
        std::printf("kind %d\n", kind);
    std::fflush(stdout);
    if (kind == 5)
        veventStopProcessing();
    return 0;
}

int cmd_run_child(const char *self, int argc, char **argv) {
    start_plain(self);
    std::vector<char *> words(argv, argv + argc);
    words.push_back(nullptr);
    char err[1024];
    ksm_pid pid = -1;
    if (g_vcomm_forkexecvp(&pid, nullptr, nullptr, &channel_handler, err, sizeof err,
                           words.data()) != 0) {
        std::printf("start failed: %s\n", err);
        return 1;
    }
    vtimer *limit = vtimerCreate();
    vtimerSetPeriod(limit, 60, 0);
    vtimerSetNotify(limit, [](vtimer *) {
        std::printf("timeout\n");
        std::exit(3);
    });
    vtimerStart(limit);
    veventProcess();
    vtimerDestroy(limit);
    return 0;
}

std::atomic<int> g_workers_done{0};
int g_expected_notices = 0;
int g_workers = 0;

int cmd_thread_warnings(const char *self, int workers, int count) {
    start_plain(self);
    g_setup_mtclient();
    // The GUI thread records errors all the time: each takes the library lock.
    vtimer *busy = vtimerCreate();
    vtimerSetPeriod(busy, 0, 1000000);
    vtimerSetNotify(busy, [](vtimer *) { kss_error::internal_error("the GUI thread is busy"); });
    vtimerStart(busy);
    g_expected_notices = workers * count;
    g_workers = workers;
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([w, count] {
            for (int k = 0; k < count; ++k)
                g_thread_pop_warning(nullptr, "worker %d warning %d", w, k);
            ++g_workers_done;
        });
    veventProcessFor(600000, [](void *) {
        return g_notices.load() >= g_expected_notices && g_workers_done.load() == g_workers;
    });
    vtimerStop(busy);
    vtimerDestroy(busy);
    for (auto &t : threads)
        t.join();
    std::printf("shown %d of %d\n", g_notices.load(), g_expected_notices);
    return g_notices.load() == g_expected_notices ? 0 : 1;
}

// Loads a dialog twice after starting up with the words: the command line's -title and
// -geometry reach the first dialog only.
int cmd_first_dialog(const char *name, int argc, char **argv) {
    start_up(argc, argv);
    for (const char *which : {"first", "second"}) {
        vdialog *d = g_dialog_plus(name, "ksmguig_probe.cpp", __LINE__);
        if (!d)
            return 1;
        const vrect *r = vwindowGetRect(d);
        std::printf("%s %s %d %d %d %d\n", which, vwindowGetTitle(d), r->x, r->y, r->w, r->h);
        vdialogDestroy(d);
    }
    return 0;
}

// The installation's product fonts: those added at start-up, and none after the clean-up, which
// also gives the core library's message boxes back to its error stream.
int cmd_fonts(const char *self) {
    start_plain(self);
    std::string dir = std::string(std::getenv("KESTRUM")) + "/win32_fonts/";
    auto loaded = [&] {
        std::string list;
        for (const char *f : {"book.ttf", "swis.ttf", "typei.ttf"}) {
            std::string path = dir + f;
            // Removing tells whether it was there; it is put back at once.
            if (vfontsysUnloadMSW(path.c_str()) && vfontsysLoadMSW(path.c_str()))
                list += std::string(list.empty() ? "" : " ") + f;
        }
        return list.empty() ? std::string("none") : list;
    };
    std::printf("fonts: %s\n", loaded().c_str());
    g_vcleanup();
    std::printf("after clean-up: %s\n", loaded().c_str());
    ksm_message_box("a message box after the clean-up", "Kestrum", KSM_MB_ICONERROR);
    return 0;
}

int cmd_units(const char *self, const char *text) {
    start_plain(self);
    vtextitem *item = vtextitemCreate();
    vtextitemSetText(item, text);
    char *units = nullptr;
    double v = g_get_val_with_units(item, &units);
    std::printf("value %.17g units %s\n", v, units ? units : "(null)");
    safe_free(units);
    return 0;
}

int cmd_dialog(const char *self, const char *name) {
    start_plain(self);
    vdialog *d = g_dialog_plus(name, "ksmguig_probe.cpp", 4242);
    if (!d) {
        std::printf("missing %s: %s\n", name, KSS_error_text());
        return 1;
    }
    std::printf("loaded %s title %s\n", name, vwindowGetTitle(d));
    return 0;
}

int g_answers = 0;

int print_value(vdialog *, const char *text, int accepted, void *) {
    std::printf("value %s %d\n", text ? text : "(null)", accepted);
    ++g_answers;
    return 1;
}

int cmd_getval_over_owner(const char *self) {
    start_plain(self);
    vdialog *owner = vdialogCreate();
    vwindowSetTitle(owner, "Owner");
    vrect r{100, 100, 300, 200};
    vwindowSetRect(owner, &r);
    vdialogOpen(owner);
    veventProcessFor(300);
    std::printf("owner %lu\n", vwindowGetMSWWindow(owner));
    for (int k = 0; k < 2; ++k) {
        int before = g_answers;
        g_getval_with_default(owner, "Value:", "", &print_value, nullptr);
        veventProcessFor(300);
        if (vwindow *w = vwindowGetFocusWindow())
            std::printf("entry %lu\n", vwindowGetMSWWindow(w));
        std::printf("ready %d\n", k);
        veventProcessFor(
            60000, [](void *b) { return g_answers > *static_cast<int *>(b); }, &before);
    }
    vdialogDestroy(owner);
    return g_answers == 2 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    progname = argv[0];
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // lines reach a pipe before any exit
    std::vector<char *> args(argv, argv + argc);
    if (args.size() >= 3 && std::strcmp(args[1], "-X") == 0)
        args.erase(args.begin() + 1, args.begin() + 3);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: ksmguig_probe SUBCOMMAND ARGS...\n");
        return 64;
    }
    std::string cmd = args[1];
    int n = int(args.size()) - 2;
    char **rest = args.data() + 2;
    const char *self = args[0];
    auto need = [&](int k) { need_args(cmd, n, k); };
    if (cmd == "start") {
        std::vector<char *> words{args[0]};
        words.insert(words.end(), rest, rest + n);
        return cmd_start(int(words.size()), words.data());
    }
    if (cmd == "child-progress")
        return cmd_child_progress(n, rest);
    if (cmd == "run-child") {
        need(1);
        return cmd_run_child(self, n, rest);
    }
    if (cmd == "thread-warnings") {
        need(2);
        return cmd_thread_warnings(self, std::atoi(rest[0]), std::atoi(rest[1]));
    }
    if (cmd == "first-dialog") {
        need(1);
        std::vector<char *> words{args[0]};
        words.insert(words.end(), rest + 1, rest + n);
        return cmd_first_dialog(rest[0], int(words.size()), words.data());
    }
    if (cmd == "fonts")
        return cmd_fonts(self);
    if (cmd == "units") {
        need(1);
        return cmd_units(self, rest[0]);
    }
    if (cmd == "dialog") {
        need(1);
        return cmd_dialog(self, rest[0]);
    }
    if (cmd == "getval-over-owner")
        return cmd_getval_over_owner(self);
    // The preference store needs no toolkit, except for the screen size of rectangles.
    if (cmd == "pref-save-int") {
        need(2);
        return g_save_int_pref(rest[0], std::atoi(rest[1])) ? 0 : 1;
    }
    if (cmd == "pref-load-int") {
        need(2);
        std::printf("%d\n", g_load_int_pref(rest[0], std::atoi(rest[1])));
        return 0;
    }
    if (cmd == "pref-save-string") {
        need(2);
        return g_save_string_pref(rest[0], rest[1]) ? 0 : 1;
    }
    if (cmd == "pref-load-string") {
        need(2);
        char *s = g_load_string_pref(rest[0], rest[1]);
        std::printf("%s\n", s);
        safe_free(s);
        return 0;
    }
    if (cmd == "pref-load-binary") {
        need(1);
        char buf[256];
        std::uint32_t size = sizeof buf;
        if (!g_load_binary_pref(rest[0], buf, &size)) {
            std::printf("missing\n");
            return 1;
        }
        std::printf("%u bytes\n", unsigned(size));
        return 0;
    }
    if (cmd == "reg-set-string") {
        need(3);
        ksm_regkey *key = nullptr;
        if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, rest[0], &key) != 0)
            return 1;
        int err = ksm_reg_set_value(key, rest[1], KSM_REG_SZ, rest[2],
                                    std::uint32_t(std::strlen(rest[2]) + 1));
        ksm_reg_close_key(key);
        return err;
    }
    if (cmd == "lastdir-put") {
        need(1);
        g_put_last_dir_no_das(rest[0]);
        return 0;
    }
    if (cmd == "lastdir-get") {
        need(1);
        char *path = nullptr;
        vrect r;
        g_get_last_dir_no_das(rest[0], &path, &r);
        std::printf("%s\n", path);
        safe_free(path);
        return 0;
    }
    if (cmd == "rect-save") {
        need(5);
        start_plain(self);
        vrect r{short(std::atoi(rest[1])), short(std::atoi(rest[2])), short(std::atoi(rest[3])),
                short(std::atoi(rest[4]))};
        return g_save_rect_pref(rest[0], &r) ? 0 : 1;
    }
    if (cmd == "rect-load") {
        need(1);
        start_plain(self);
        vrect r{-1, -1, -1, -1};
        if (!g_load_rect_pref(rest[0], &r)) {
            std::printf("missing\n");
            return 1;
        }
        std::printf("%d %d %d %d\n", r.x, r.y, r.w, r.h);
        return 0;
    }
    if (cmd == "screen") {
        start_plain(self);
        int w = 0, h = 0;
        get_root_w_and_h(&w, &h);
        std::printf("%d %d\n", w, h);
        return 0;
    }
    if (cmd == "hdredit") {
        need(2);
        start_plain(self);
        return probe_hdredit::run(n, rest);
    }
    int status = 0;
    if (probe::chooser_command(cmd, n, rest, self, &status))
        return status;
    if (probe_widgets::command(cmd, n, rest, self, &status))
        return status;
    if (probe_dialogs::command(cmd, n, rest, self, &status))
        return status;
    if (probe_saveas::command(cmd, n, rest, self, &status))
        return status;
    if (probe_windows::command(cmd, n, rest, self, &status))
        return status;
    std::fprintf(stderr, "unknown subcommand %s\n", cmd.c_str());
    return 64;
}
