#pragma once
// Files that filters create by a name from the user or the control file.

#include <string>

namespace kestrum::hc {

// open(2) for an output file that is never reached through a symbolic link owned by someone
// else (a planted link in a shared directory): such a link fails with ELOOP. The caller's own
// links are followed. -1 with errno set on failure.
int open_output(const char *path, int flags, int mode);

// Takes away an output that did not come out whole, only when `path` names a plain file: a
// device, a pipe or a link the output was written through stays.
void remove_output(const char *path);

// Creates a unique file "<dir>/<prefix>XXXXXX" (mode 0600) with mkstemp and unlinks nothing:
// the caller removes it on every path. The name goes to `path`; -1 on failure.
int make_temp_file(const std::string &dir, const char *prefix, std::string &path);

} // namespace kestrum::hc
