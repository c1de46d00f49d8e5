// Tests on files and directories, deleting files and trees, renaming, searching a path list,
// file types of extensions, dynamic-link arguments and debug output.

#include "kestrum/platform/files.h"
#include "error_stream.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/path_components.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "private_temp.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kestrum::text::set_out;

// Read-only: no write permission bit at all, or no write access for this process.
bool read_only(const char *path, const struct stat &st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path, W_OK) != 0;
}

// Moves a file across file systems: a copy replaces the target as rename would (the target
// name itself, a link included, with the moved file's permissions), then the original goes.
bool copy_then_replace(const char *from, const char *to) {
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    kestrum::ReplaceOptions options;
    options.follow_links = false;
    options.refuse_read_only = false;
    options.mode = static_cast<int>(st.st_mode & 07777);
    kestrum::FileReplacement replacement;
    bool ok = replacement.begin(to, options) && replacement.copy_from(in) && replacement.commit();
    close(in);
    if (!ok)
        return false;
    unlink(from);
    return true;
}

int find_in_list(char **out, const char *name, const char *list, int executable,
                 const char *list_for_message) {
    if (!out || !name)
        return kss_error::null_file_spec();
    if (KSM_path_is_abs(name)) {
        set_out(out, name);
        return 0;
    }
    for (const std::string &dir : kestrum::paths::split_list(list ? list : "")) {
        // Only the listed directory itself is looked at (never the working directory), so a
        // program search cannot pick up a file that merely lies in the current directory.
        std::string candidate;
        const char *err = nullptr;
        if (!kestrum::paths::build(dir, name, candidate, &err))
            continue;
        if (!fileexists(candidate.c_str()))
            continue;
        if (executable && !is_executable(candidate.c_str()))
            continue;
        set_out(out, candidate);
        return 0;
    }
    return kss_error::file_not_found_in(name, list_for_message);
}

} // namespace

extern "C" {

int canwrite(const char *file) {
    struct stat st;
    if (!file || stat(file, &st) != 0)
        return 0;
    return read_only(file, st) ? 0 : 1;
}

int fileexists(const char *path) {
    if (!path || !*path)
        return 0;
    struct stat st;
    return stat(path, &st) == 0;
}

int isdirectory(const char *path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int KSS_is_regular_file(const char *path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int is_executable(const char *path) {
    // A program image here is any regular file that may be executed (ELF binaries and scripts
    // alike); the Windows image-header test would refuse every program of this system.
    return KSS_is_regular_file(path) && access(path, X_OK) == 0;
}

int64_t KSS_filesize_in_bytes(const char *path) {
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int ksm_rename(const char *old_name, const char *new_name) {
    if (!old_name || !new_name)
        return 26;
    if (rename(old_name, new_name) == 0)
        return 0;
    if (errno == EXDEV && copy_then_replace(old_name, new_name))
        return 0;
    return 26;
}

int remove_partial_output(const char *path) {
    struct stat st;
    return path && *path && lstat(path, &st) == 0 && S_ISREG(st.st_mode) && unlink(path) == 0;
}

int ksm_rmfile(const char *path) {
    if (!path || !*path)
        return kss_error::null_file_spec();
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISDIR(st.st_mode) ||
        (!S_ISLNK(st.st_mode) && read_only(path, st)))
        return kss_error::invalid_file_type(path);
    if (unlink(path) != 0)
        return kss_error::internal_error("Cannot unlink file");
    return 0;
}

int ksm_rmrfdir(const char *path) {
    if (!path)
        return kss_error::null_file_spec();
    struct stat st;
    // lstat: a symbolic link is removed itself, never followed into another tree.
    if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (unlink(path) != 0)
            return kss_error::internal_error("Cannot delete file");
        return 0;
    }
    DIR *d = opendir(path);
    if (!d)
        return kss_error::internal_error("Cannot remove directory");
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        std::string entry = std::string(path) + "/" + e->d_name;
        struct stat es;
        if (lstat(entry.c_str(), &es) == 0 && S_ISDIR(es.st_mode)) {
            ksm_rmrfdir(entry.c_str());
        } else if (unlink(entry.c_str()) != 0) {
            closedir(d);
            return kss_error::internal_error("Cannot delete file");
        }
    }
    closedir(d);
    if (rmdir(path) != 0)
        return kss_error::internal_error("Cannot remove directory");
    return 0;
}

void KSS_setup_name(char **field, const char *path) {
    if (!field || *field)
        return;
    char *name = path ? KSM_get_filename(path) : nullptr;
    *field = name ? name : strsave("");
}

void KSS_setup_dir(char **field, const char *path) {
    if (!field || *field)
        return;
    char *dir = path ? KSM_get_dirname(path) : nullptr;
    *field = dir ? dir : strsave("");
}

char *KSS_linkmgr_tmpdir(int instance) {
    // The name is known to every program of the user that looks for this instance, so it lives
    // in the user's private temporary directory rather than in the shared one.
    std::string base;
    if (!kestrum::private_temp_dir(base))
        return nullptr;
    return strsave((base + "/ksm_linkmgr" + std::to_string(instance) + "tmpdir").c_str());
}

int find_file_in_pathstring(char **out, const char *name, const char *path_list, int executable) {
    return find_in_list(out, name, path_list, executable, path_list ? path_list : "");
}

int find_file_in_pathvar(char **out, const char *name, const char *variable, int executable) {
    if (!out || !name)
        return kss_error::null_file_spec();
    const char *value = variable ? getenv(variable) : nullptr;
    if (!value)
        return kss_error::environment_variable_not_set(variable ? variable : "");
    std::string list(value);
    // The operating system's own search path is separated by ":".
    if (strcmp(variable, "PATH") == 0)
        for (char &c : list)
            if (c == ':')
                c = ';';
    std::string label = std::string("$") + variable;
    return find_in_list(out, name, list.c_str(), executable, label.c_str());
}

int find_file_in_path(char **out, const char *name) {
    return find_file_in_pathvar(out, name, "PATH", 1);
}

} // extern "C"
