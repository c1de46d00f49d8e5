#pragma once
// Component form of paths shared by the path functions and the file utilities.

#include <string>
#include <vector>

namespace kestrum::paths {

using Components = std::vector<std::string>;

inline bool is_sep(char c) {
    return c == '/' || c == '\\';
}

// Splits a path into components with "." and ".." resolved. On failure returns false and
// sets *error to the text of the failure (nothing is recorded).
bool split(const char *path, Components &out, const char **error);

// A root component: "/", a drive "C:/" or a UNC prefix "//server/share".
bool is_root(const std::string &component);

// Joins components with "/", adding none after a root that already ends in one.
std::string join(const Components &components, size_t first = 0);

// "dir" and "name" joined as KSM_concat_filepath does, then split and joined again.
bool build(const std::string &dir, const std::string &name, std::string &out, const char **error);

// The entries of a ";"-separated list, empty ones dropped.
std::vector<std::string> split_list(const char *list);

// The list searched for relative names: parent, dataset search path, and optionally the
// working directory; empty entries dropped.
std::vector<std::string> search_list(const char *parent, bool with_cwd);

} // namespace kestrum::paths
