#pragma once
// The user's private temporary directory (in the session's runtime directory, else under KSMTMP):
// where temporary files and private copies of libraries go, so that no name of ours is ever
// guessed in a shared directory.
#include <string>

namespace kestrum {
// Sets dir to "$XDG_RUNTIME_DIR/kestrum" when the session has a runtime directory of the user's
// own, else to "<temporary directory>/kestrum-<uid>", creating it with mode 0700 when missing.
// An existing entry must be a real directory owned by the user and closed to others; otherwise
// error 142 is recorded and false returned.
bool private_temp_dir(std::string &dir);
// Sets dir to "<base>/kestrum-<uid>", created and checked as above.
bool private_temp_dir_under(const std::string &base, std::string &dir);

// Opens a file of a fixed name in a directory that may be shared (a log, an output of last
// resort) for appending, creating it with mode 0600: -1 unless it is a regular file of the
// user's own. A link is not followed and a pipe not waited on, so that nothing another user puts
// at the name is written to.
int open_own_log(const std::string &path);
} // namespace kestrum
