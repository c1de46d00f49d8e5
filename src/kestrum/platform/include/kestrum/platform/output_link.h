#pragma once
// The one check every writer of a file named by a user makes before writing: the name's last
// component is not a symbolic link owned by someone else. Such a link, planted in a shared
// folder (a sticky, world-writable one as /tmp), would make this process write over a file of
// the planter's choice; the caller's own links are followed as usual.

namespace kestrum {

// False, with errno ELOOP, when `path` is a symbolic link whose owner is not this process's
// effective user; true otherwise (also for a name that does not exist).
bool output_link_allowed(const char *path);

// What an output name is when it names something that no writer may replace with a file:
// "a directory", "a named pipe (FIFO)", "a device" or "a socket" (after symbolic links); null
// for a regular file and for a name that does not exist. A writer refuses such a name before
// it writes anything: opening a pipe would wait for a reader for ever, and a rename would put a
// file in the place of the node.
const char *output_special_kind(const char *path);

} // namespace kestrum
