// The batch engine's entries to the system.
#include "be_system.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *plain_getenv(const char *name) {
    return getenv(name);
}

int plain_setenv(const char *name, const char *value) {
    // Passing the value as the argument of "%s" keeps a percent sign in it from being read as a
    // conversion.
    return KSM_set_environment_variable(name, "%s", value);
}

int plain_colour_values(const char *text, int rgb[3]) {
    int r, g, b;
    char tail;
    // The trailing %c matches when something other than white space follows the third number; the
    // count is then 4, so "1,2,3 x" is refused while "1, 2, 3 " passes.
    if (!text || sscanf(text, " %d , %d , %d %c", &r, &g, &b, &tail) != 3)
        return 0;
    // Out-of-range numbers wrap to their low eight bits instead of failing: 256 becomes 0 and -1
    // becomes 255.
    rgb[0] = r & 255;
    rgb[1] = g & 255;
    rgb[2] = b & 255;
    return 1;
}

std::string plain_colour_name(int r, int g, int b) {
    char buf[64];
    snprintf(buf, sizeof buf, "%d,%d,%d", r, g, b);
    return buf;
}

// A directory goes with its contents (symbolic links are removed, never followed); a file alone.
std::string plain_remove(const char *path) {
    if (isdirectory(path))
        return ksm_rmrfdir(path) == 0 ? "" : "Could not remove directory";
    return ::remove(path) == 0 ? "" : "Could not remove file";
}

BeSystemEntries entries = {
    plain_getenv, plain_setenv, plain_colour_values, plain_colour_name, plain_remove,
    nullptr,      nullptr};

} // namespace

// Handed out by reference, so an entry assigned through it stays in force until
// be_system_entries_reset.
BeSystemEntries &be_system_entries() {
    return entries;
}

void be_system_entries_reset() {
    // Repeats the initialiser of `entries`; the two lists must change together.
    entries = {plain_getenv, plain_setenv, plain_colour_values, plain_colour_name, plain_remove,
               nullptr,      nullptr};
}
