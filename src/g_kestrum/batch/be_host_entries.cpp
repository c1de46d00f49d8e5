// The batch engine's entries to the host system (environment, files, colours, preferences,
// commands): replaceable so that tests and the fuzz target can keep scripts away from the process.
#include "be_host_entries.h"

#include "be_save_as_dataset.h"

#include "be_system_command.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

const char *plain_getenv(const char *name) {
    return getenv(name);
}

int plain_setenv(const char *name, const char *value) {
    return KSM_set_environment_variable(name, "%s", value);
}

int plain_colour_values(const char *text, int rgb[3]) {
    int r, g, b;
    char tail;
    if (!text || sscanf(text, " %d , %d , %d %c", &r, &g, &b, &tail) != 3)
        return 0;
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

std::string plain_remove(const char *path) {
    return isdirectory(path) ? be_remove_directory(path) : be_remove_file(path);
}

bool has_data_file(const char *path) {
    const char *dot = strrchr(path, '.');
    const char *slash = strrchr(path, '/');
    return dot && (!slash || dot > slash) &&
           (strcasecmp(dot, ".kss") == 0 || strcasecmp(dot, ".ksv") == 0);
}

BeSystemEntries plain_entries() {
    return {plain_getenv, plain_setenv, plain_colour_values, plain_colour_name,    plain_remove,
            nullptr,      nullptr,      be_system,           be_directory_entries, be_save_write,
            nullptr};
}

BeSystemEntries entries = plain_entries();

} // namespace

std::string be_remove_directory(const char *path) {
    return ksm_rmrfdir(path) == 0 ? "" : "Could not remove directory";
}

std::string be_remove_file(const char *path) {
    if (::remove(path) != 0)
        return "Could not remove file";
    if (has_data_file(path)) {
        const std::string data(path, strrchr(path, '.') - path);
        struct stat st;
        if (lstat(data.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::remove(data.c_str()) != 0)
            return "Could not remove file";
    }
    return "";
}

BeSystemEntries &be_system_entries() {
    return entries;
}

void be_system_entries_reset() {
    entries = plain_entries();
}
