// The default action of a menu item: the item's command word started as a program. The word is
// split into the program and its arguments; only a bare name of an executable in KSMBIN is
// started, by argument vector, never through a shell or the search path.
#include "current_window.h"
#include "usermenu.h"

#include "raster_layer_info.h"
#include "records.h"
#include "startup.h"

#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/process.h"
#include "ksmguig/notices.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char **environ;

int usermenu_start_program(const char *name, char *msg, int msglen) {
    char *argv[] = {const_cast<char *>(name), nullptr};
    return start_installed_program(argv, msg, msglen);
}

int usermenu_start_command(const char *line, char *msg, int msglen) {
    int argc = 0;
    char **argv = nullptr;
    if (ksm_build_args(&argc, &argv, line ? line : "") != 0 || argc == 0) {
        ksm_free_args(argc, argv);
        snprintf(msg, static_cast<size_t>(msglen), "Cannot run command: %s", line ? line : "");
        return 1;
    }
    const int rc = start_installed_program(argv, msg, msglen);
    ksm_free_args(argc, argv);
    return rc;
}

int start_installed_program(char *const argv[], char *msg, int msglen) {
    char *path = nullptr;
    if (KSM_find_menu_program(argv[0], &path, msg, msglen) != 0 || !path)
        return 1;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the signals the program blocks for its kill watcher unblocked.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The program's environment: ours, with the raster layer entry staged for it (never one of
    // ours).
    static constexpr char kLayerInfo[] = "KSM_RASTER_LAYER_INFO=";
    std::vector<char *> env;
    for (char **e = environ; e && *e; ++e)
        if (std::strncmp(*e, kLayerInfo, sizeof kLayerInfo - 1) != 0)
            env.push_back(*e);
    std::string entry = raster_layer_info_entry();
    if (!entry.empty())
        env.push_back(entry.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path, nullptr, &attr, argv, env.data());
    posix_spawnattr_destroy(&attr);
    free(path);
    if (rc != 0) {
        snprintf(msg, static_cast<size_t>(msglen), "%s", strerror(rc));
        return 1;
    }
    // Nobody waits for the program: it is reaped when it ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

int usermenu_launch(UserMenu *menu, int index) {
    if (!menu || index < 0 || index >= menu->item_count)
        return 0;
    const UserMenuItem &item = menu->items[index];
    const std::string status =
        std::string("Opening: ") +
        (item.description && item.description[0] ? item.description : item.label);
    status_message(status.c_str());
    char line[512];
    snprintf(line, sizeof line, "%s", item.command ? item.command : "");
    char reason[1024] = "";
    set_raster_layer_info_env(current_dest);
    const int rc = usermenu_start_command(line, reason, sizeof reason);
    clear_raster_layer_info_env();
    if (rc != 0)
        g_pop_warning(nullptr, "Problem starting %s: %s", line, reason);
    return 0;
}
