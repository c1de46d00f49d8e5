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
} // namespace kestrum
