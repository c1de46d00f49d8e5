// The default action of a menu item: the item's command word started as a program. Only a bare
// name of an executable in KSMBIN is started, by argument vector, never through a shell, the
// search path or "$" expansion.
#include "usermenu.h"

#include "records.h"
#include "startup.h"

#include "ksmguig/notices.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char **environ;

namespace {

bool bare_name(const char *name) {
    return name && name[0] && strchr(name, '/') == nullptr && strcmp(name, ".") != 0 &&
           strcmp(name, "..") != 0;
}

} // namespace

int usermenu_start_program(const char *name) {
    if (!bare_name(name))
        return EINVAL;
    const char *bin = getenv("KSMBIN");
    if (!bin || !bin[0])
        return ENOENT;
    const std::string path = std::string(bin) + "/" + name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0)
        return EACCES;
    char *argv[] = {const_cast<char *>(name), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the signals the program blocks for its kill watcher unblocked.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return rc;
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
    const int err = usermenu_start_program(line);
    if (err != 0) {
        char reason[1024];
        snprintf(reason, sizeof reason, "%s",
                 err == EINVAL ? "not a program name of the installation" : strerror(err));
        g_pop_warning(nullptr, "Problem starting %s: %s", line, reason);
    }
    return 0;
}
