/*
 * Runs a private cupsd for a test, with its configuration, spool, logs and socket all under one
 * temporary directory. start() writes the configuration, launches the daemon, points CUPS clients
 * at it through environment variables and waits for the socket; it returns an empty string on
 * success and the reason otherwise. The process id kept by start() lets the destructor signal the
 * daemon.
 */
#include "cups_server.h"

#include "kestrum/platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

namespace kestrum_test {

std::string sbin(const std::string &name) {
    std::string full = "/usr/sbin/" + name;
    // With the bare name returned, the access() check in start() looks in the current directory,
    // and normally reports cupsd as not installed.
    return access(full.c_str(), X_OK) == 0 ? full : name;
}

CupsServer::~CupsServer() {
    if (pid_ > 0)
        ksm_kill(static_cast<ksm_pid>(pid_), 15);
}

std::string CupsServer::start() {
    const std::string cupsd = sbin("cupsd");
    if (access(cupsd.c_str(), X_OK) != 0)
        return "cupsd is not installed (package cups)";
    chmod(dir_.path().c_str(), 0755);
    for (const char *d : {"spool", "cache", "state", "log", "ppd"})
        mkdir(file(d).c_str(), 0755);
    mkdir(file("tmp").c_str(), 01777);
    mkdir(file("out").c_str(), 0777);
    // mkdir() modes are cut by the umask, for example 0777 to 0755 under 022; chmod() sets them in
    // full.
    chmod(file("tmp").c_str(), 01777);
    chmod(file("out").c_str(), 0777);
    const std::string socket = file("cups.sock");
    write_file(file("cupsd.conf"), "Listen " + socket +
                                       "\nLogLevel warn\nBrowsing No\nDefaultAuthType None\n"
                                       "<Location />\n  Order allow,deny\n  Allow all\n"
                                       "</Location>\n<Policy default>\n  <Limit All>\n"
                                       "    Order deny,allow\n  </Limit>\n</Policy>\n");
    std::string files = "FileDevice Yes\nServerRoot " + dir_.path() + "\nRequestRoot " +
                        file("spool") + "\nCacheDir " + file("cache") + "\nStateDir " +
                        file("state") + "\nTempDir " + file("tmp") + "\nErrorLog " +
                        file("log/error_log") + "\nAccessLog " + file("log/access_log") +
                        "\nPageLog " + file("log/page_log") + "\n";
    // Only root can switch to another user, so these lines are left out otherwise.
    if (getuid() == 0)
        files += "User lp\nGroup lp\n";
    write_file(file("cups-files.conf"), files);
    const std::string conf = file("cupsd.conf"), cfiles = file("cups-files.conf");
    char msg[512];
    ksm_pid pid = 0;
    if (ksm_forkexec(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, cupsd.c_str(), "-f", "-c",
                     conf.c_str(), "-s", cfiles.c_str(), nullptr) != 0)
        return std::string("cupsd could not be started: ") + msg;
    // Stored before the wait, so the destructor also signals a daemon whose socket never appeared.
    pid_ = pid;
    server_.emplace("CUPS_SERVER", socket.c_str());
    // A fresh home keeps the user's own CUPS settings out of the test.
    const std::string home = file("home");
    mkdir(home.c_str(), 0700);
    home_.emplace("HOME", home.c_str());
    settings_.emplace("CUPS_SERVERROOT", dir_.path().c_str());
    // Waits up to 600 times 0.1 s, about a minute, and stops as soon as the socket exists.
    for (int i = 0; i < 600 && access(socket.c_str(), F_OK) != 0; ++i)
        usleep(100000);
    if (access(socket.c_str(), F_OK) != 0)
        return "cupsd did not start: " + read_file(file("log/error_log"));
    return "";
}

} // namespace kestrum_test
