// Online help pages, the splash window, the About dialog, the tip of the day and the web
// browser. Help pages and web addresses open in the desktop's viewer, xdg-open, started by
// argument vector and reaped by a thread of its own so that the GUI never waits for it.
#include "ksmguig/help.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "tips_file.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

constexpr const char *kViewer = "xdg-open";
constexpr const char *kHelpLaunchFailed =
    "Kestrum could not start the online help system. This may be because you are low on system "
    "memory or because Kestrum is incorrectly installed. Please remedy this situation before "
    "continuing.\n";

// Starts the viewer on one argument; false when it cannot be started. A viewer that starts but
// finds nothing to show the target with (no web browser) ends with a failure status, and the
// person is then told `failure` (empty: nothing), since the viewer's own message goes only to
// the standard error of a program started from a menu.
bool start_viewer(const std::string &target, const std::string &failure = {}) {
    char *argv[] = {const_cast<char *>(kViewer), const_cast<char *>(target.c_str()), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, kViewer, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return false;
    std::thread([pid, failure] {
        int status = 0;
        pid_t ended;
        while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (ended == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0 && !failure.empty())
            g_thread_pop_warning(nullptr, "%s", failure.c_str());
    }).detach();
    return true;
}

std::string install_dir() {
    char *dir = KSM_get_kestrum_dir();
    std::string s = dir ? dir : "";
    safe_free(dir);
    return s;
}

// "User_Guide.hlp" and "User_Guide" both name the page User_Guide.html.
std::string page_name(const char *file) {
    std::string name = file && *file ? file : "User_Guide.hlp";
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".hlp") == 0)
        name.resize(name.size() - 4);
    return name + ".html";
}

std::string help_not_shown(const std::string &path) {
    return "No web browser could show the help page.\n\nOpen this file in a web browser to read "
           "it:\n" +
           path;
}

constexpr const char *kNoBrowser =
    "You do not appear to have a web browser installed on your system.\nYou must install a "
    "browser such as Internet Expolorer or Netscape\nbefore performing this operation.";

// --- splash -------------------------------------------------------------------------------------
vdialog *g_splash_window = nullptr;

int splash_event(vevent *ev) {
    auto callback = reinterpret_cast<void (*)()>(veventGetClientData(ev));
    if (callback)
        callback();
    g_splash_close();
    return 1;
}

// Once the window is drawn, the callback runs from the event loop: the client event comes after
// the window's own pending events.
void post_splash_callback(vdialog *d) {
    vwindowInval(d);
    vwindowFlushRequests();
    vevent *client = veventCreateClient();
    veventSetHandler(client, &splash_event);
    veventSetClientData(client, vdialogGetData(d));
    veventSetPriority(client, 0);
    veventPost(client);
}

// --- tip of the day -----------------------------------------------------------------------------
struct Tips {
    vdialog *dialog = nullptr;
    std::vector<std::string> table;
    int current = 0;
} g_tips;

constexpr const char *kTipNumber = "Tip of the day number";
constexpr const char *kTipsAtStart = "Show tips at startup 7.1";

void tips_close() {
    g_save_int_pref(kTipNumber, g_tips.current);
    if (g_tips.dialog)
        vdialogClose(g_tips.dialog);
    g_tips.table.clear();
}

void show_next_tip() {
    vdialog *d = g_tips.dialog;
    auto *text = static_cast<vtextitem *>(g_item_plus(d, "tip_text_item", __FILE__, __LINE__));
    if (!text) {
        g_pop_warning(d, "Could not load textview for Tip of the Day from resources\n");
        return;
    }
    g_item_set_default_system_font(text);
    int n = int(g_tips.table.size());
    if (n == 0)
        return;
    // A stored number past the end of a shortened file starts again at the first tip.
    if (g_tips.current < 0 || g_tips.current >= n)
        g_tips.current = 0;
    vtextitemSetText(text, g_tips.table[std::size_t(g_tips.current)].c_str());
    if (++g_tips.current >= n) {
        g_tips.current = 0;
        if (vdialogItem *next = g_item_plus(d, "tip_next_tip", __FILE__, __LINE__))
            vdialogItemDisable(next);
    }
}

int tip_command(vcommand *c, vobject *) {
    switch (vcommandGetSelector(c)) {
    case 0:
        tips_close();
        break;
    case 1:
        show_next_tip();
        break;
    case 2:
        if (auto *t = static_cast<vtoggle *>(
                g_item_plus(g_tips.dialog, "tip_at_startup", __FILE__, __LINE__)))
            g_save_int_pref(kTipsAtStart, vtoggleGetValue(t) ? 1 : 0);
        break;
    case 3:
        if (g_ksm_help("Release_Notes.hlp", "WHATS_NEW") != 0)
            g_pop_warning(g_tips.dialog, "%s", kHelpLaunchFailed);
        break;
    default:
        break;
    }
    return 1;
}

vbool tip_close_hook(vwindow *) {
    g_save_int_pref(kTipNumber, g_tips.current);
    g_tips.table.clear();
    return 1;
}

} // namespace

int g_ksm_help(const char *file, const char *topic) {
    char *path = nullptr;
    char *machine = KSM_get_machine_type();
    std::string dir = install_dir(), page = page_name(file);
    int rc = KSM_build_filepath(&path, dir.c_str(), "online_manuals", machine ? machine : "linux",
                                page.c_str(), nullptr);
    safe_free(machine);
    if (rc != 0 || !path)
        return 1;
    const std::string page_path = path;
    safe_free(path);
    std::string target = "file://" + page_path;
    if (topic && *topic)
        target += std::string("#") + topic;
    return start_viewer(target, help_not_shown(page_path)) ? 0 : 1;
}

void g_ksm_help_from_menu(vmenu *, vmenuItem *item) {
    const auto *name = static_cast<const char *>(item ? vobjectGetData(item) : nullptr);
    if (!name)
        return;
    char file[256];
    std::snprintf(file, sizeof file, "%s.hlp", name);
    if (g_ksm_help(file, nullptr) == 0)
        return;
    // No viewer at all: the person is told which page to open, as when the viewer finds no
    // browser.
    char *machine = KSM_get_machine_type();
    char *path = nullptr;
    KSM_build_filepath(&path, install_dir().c_str(), "online_manuals", machine ? machine : "linux",
                       page_name(file).c_str(), nullptr);
    safe_free(machine);
    g_pop_warning(nullptr, "%s", help_not_shown(path ? path : page_name(file)).c_str());
    safe_free(path);
}

int g_view_current_help() {
    static const std::string quick = install_dir() + "/online_manuals/unix/Quick_Reference.html";
    return start_viewer("file://" + quick, help_not_shown(quick)) ? 0 : 1;
}

int g_ksm_close_help() {
    return 0;
}

int g_splash(void (*callback)(), const char *icon_name) {
    if (!callback)
        return 0;
    vdialog *d = g_dialog_plus("splash_dialog", __FILE__, __LINE__);
    if (!d)
        return 0;
    g_splash_close();
    g_splash_window = d;
    g_set_icon(d, icon_name, 0);
    vwindowPlace(d, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
    vdialogSetData(d, reinterpret_cast<void *>(callback));
    vwindowSetStyle(d, vwindowSTYLE_STAY_ON_TOP);
    g_show_raised(d);
    post_splash_callback(d);
    return 1;
}

void g_splash_close() {
    if (!g_splash_window)
        return;
    vdialog *d = g_splash_window;
    g_splash_window = nullptr;
    vdialogClose(d);
    vinstanceDestroyLater(d);
}

int g_about() {
    static vdialog *about = nullptr;
    if (!about) {
        about = g_dialog_plus("about_dialog", __FILE__, __LINE__);
        if (!about)
            return 0;
        g_set_icon(about, "Kestrum", 0);
        if (vdialogItem *close = g_item_plus(about, "close", __FILE__, __LINE__))
            vdialogItemSetNotify(close, [](vdialogItem *i, vevent *, int) {
                vdialogClose(vdialogItemGetDialog(i));
            });
    }
    vwindowPlace(about, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
    g_show_raised(about);
    return 1;
}

void g_tip_of_the_day_open_dialog() {
    char dir[KSM_INSTALL_PATH_SIZE + 1];
    if (KSM_get_toolbar_dir(dir) != 0) {
        g_pop_warning(nullptr, "Problem locating config directory");
        return;
    }
    if (!g_load_int_pref(kTipsAtStart, 1))
        return;
    g_tips.current = g_load_int_pref(kTipNumber, 0);
    char *path = nullptr;
    KSM_build_filepath(&path, dir, "tips_7.1.ksm", nullptr);
    std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        g_pop_warning(nullptr, "Problem loading the file:\n`%s'\nfor the tip of the day.",
                      path ? path : dir);
        safe_free(path);
        return;
    }
    safe_free(path);
    g_tips.table = ksmguig::tips_read(f);
    std::fclose(f);
    if (!g_tips.dialog) {
        vdialog *d = g_dialog_plus("tip_of_the_day", __FILE__, __LINE__);
        if (!d) {
            g_pop_warning(nullptr, "Unable to obtain Tip of the Day Dialog from resources.\n");
            g_tips.table.clear();
            return;
        }
        g_tips.dialog = d;
        if (vdialogItem *ok = g_item_plus(d, "tip_ok", __FILE__, __LINE__))
            vdialogSetDefaultItem(d, ok);
        g_set_icon(d, "Tip of the Day", 0);
        vwindowSetCloseHook(d, &tip_close_hook);
        static const g_command_entry table[] = {{&g_resource_kit_names[KN_tip_ok], 0, 'o'},
                                                {&g_resource_kit_names[KN_tip_next_tip], 1, 'n'},
                                                {&g_resource_kit_names[KN_tip_at_startup], 2, 's'},
                                                {&g_resource_kit_names[KN_whats_new], 3, 'w'},
                                                {nullptr, 0, 0}};
        g_intern_resource_names();
        g_create_dialog_command_space(d, table, &tip_command);
    }
    if (vdialogItem *next = g_item_plus(g_tips.dialog, "tip_next_tip", __FILE__, __LINE__))
        vdialogItemEnable(next);
    show_next_tip();
    vwindowPlace(g_tips.dialog, nullptr, vrectPLACE_CENTER, vrectPLACE_CENTER);
    g_show_raised(g_tips.dialog);
}

vdialog *g_tip_of_the_day_dialog() {
    return g_tips.dialog && vwindowIsOpen(g_tips.dialog) ? g_tips.dialog : nullptr;
}

int g_ksm_open_web_browser(const char *address) {
    std::string target = "http://";
    if (address) {
        target += address;
    } else {
        char *value = nullptr, *error = nullptr;
        if (ksm_get_site("KSM_WEB_ADDRESS", &value, &error)) {
            std::string v = value;
            while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
                v.pop_back();
            target += v;
        }
        safe_free(value);
        safe_free(error);
    }
    if (target.size() > 1023)
        target.resize(1023);
    // Either way the person learns which page was to be opened.
    const std::string told = std::string(kNoBrowser) + "\n\nThe page to open is " + target;
    if (!start_viewer(target, told)) {
        ksm_message_box(told.c_str(), "Kestrum", KSM_MB_ICONWARNING);
        return 1;
    }
    return 0;
}
