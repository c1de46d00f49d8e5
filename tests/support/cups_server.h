#pragma once
// A CUPS server of a test's own: cupsd listening on a socket in a private directory, with file
// devices allowed, reached through CUPS_SERVER while the server lives. The clients' settings
// (client.conf, lpoptions with a default printer) are read from that directory too, never from
// the user's home or the system's: HOME and CUPS_SERVERROOT name it while the server lives.
#include "test_support.h"

#include <optional>
#include <string>

namespace kestrum_test {

// A CUPS administration program (lpadmin, lpstat, ...) by its full path when /usr/sbin has it,
// which a user's PATH may lack; else the bare name.
std::string sbin(const std::string &name);

class CupsServer {
  public:
    CupsServer() = default;
    ~CupsServer();
    CupsServer(const CupsServer &) = delete;
    CupsServer &operator=(const CupsServer &) = delete;
    // Starts the server: "" once it answers, else why it could not start (cupsd missing, or it
    // did not come up).
    std::string start();
    // A path inside the server's directory.
    std::string file(const std::string &name) const { return dir_.file(name); }

  private:
    // In a folder of its own in the system's temporary directory, whatever the path of the tree:
    // the server's socket must fit in a socket address, and the tests name its files in queues'
    // device URIs and in commands as they stand.
    TempDir dir_{"/tmp"};
    long long pid_ = 0;
    std::optional<EnvGuard> server_, home_, settings_;
};

} // namespace kestrum_test
