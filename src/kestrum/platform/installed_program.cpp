// Programs named by data files are found only in the installation's KSMBIN, and only when the
// installation declares them for that use (its dynamic-link menu, its list of hardcopy programs);
// the suite's own helper programs only in KSMBIN's private folder.

#include "kestrum/platform/installed_program.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kPrivateFolder = "private";

void message(char *msg, int msglen, const std::string &text) {
    if (msg != nullptr && msglen > 0)
        std::snprintf(msg, static_cast<size_t>(msglen), "%s", text.c_str());
}

bool plain_name(const char *name) {
    return std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr &&
           std::strstr(name, "..") == nullptr;
}

// KSMBIN as the environment holds it now (the library sets it from the installation at start),
// else as the library first read it.
std::string ksmbin() {
    if (const char *now = std::getenv("KSMBIN"); now != nullptr && *now != '\0')
        return now;
    char *bin = KSM_get_ksmbin_dir();
    std::string dir = bin ? bin : "";
    safe_free(bin);
    return dir;
}

// `name` in `dir` when it is an executable regular file there.
bool executable_in(const std::string &dir, const char *name, char **path) {
    char *full = nullptr;
    if (KSM_concat_filepath(&full, dir.c_str(), name) != 0 || full == nullptr) {
        safe_free(full);
        return false;
    }
    struct stat st {};
    if (stat(full, &st) != 0 || !S_ISREG(st.st_mode) || access(full, X_OK) != 0) {
        safe_free(full);
        return false;
    }
    *path = full;
    return true;
}

// The words of a menu line: blank-separated; a word that begins with a double quote runs to the
// next double quote that no backslash precedes (or the end), a backslash inside it keeping the
// character after it.
std::vector<std::string> menu_words(const std::string &line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (words.size() < 9) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word += line[i];
            }
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// The program a link's file-extension field starts: the first word after "$$CHOOSER=", or the
// first word of a list program's command (a field that names no extension and no fixed value).
std::string chooser_program(const std::string &field) {
    std::string command;
    if (strncasecmp(field.c_str(), "$$CHOOSER=", 10) == 0)
        command = field.substr(10);
    else if (!field.empty() && field[0] != '.' && field[0] != '$')
        command = field;
    std::vector<std::string> words = menu_words(command);
    return words.empty() ? std::string() : words[0];
}

bool keyword(const std::string &w) {
    return w == "MENU" || w == "END" || w == "DEFAULT" || w == "PIN" || w == "NOP";
}

// The programs one line of an installation's dynamic-link menu declares. Items are: label,
// description, link program, link type, file-extension field, initialisation program, edit
// keyword, edit program ("DEFAULT" lines put the description first).
void menu_line_programs(std::vector<std::string> &w, std::set<std::string> &names) {
    if (w[0] == "DEFAULT")
        w.erase(w.begin());
    w.resize(8);
    if (keyword(w[0]) || keyword(w[2]))
        return;
    for (const std::string &program : {w[2], chooser_program(w[4]), w[5], w[7]})
        if (!program.empty() && plain_name(program.c_str()))
            names.insert(program);
    if (strcasecmp(w[6].c_str(), "EDIT") == 0)
        names.insert("ksm_vec"); // the editor such a layer is given
}

// The program of one line of a plain list: its first word.
void list_line_program(std::vector<std::string> &w, std::set<std::string> &names) {
    if (plain_name(w[0].c_str()))
        names.insert(w[0]);
}

using LineRule = void (*)(std::vector<std::string> &, std::set<std::string> &);

// The programs a list file declares, line by line; empty lines and "#" comments declare none.
std::set<std::string> read_declarations(const std::string &file, LineRule rule) {
    std::set<std::string> names;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> w = menu_words(line);
        if (!w.empty())
            rule(w, names);
    }
    return names;
}

// A list of the programs the installation declares for one use: a file of its config folder,
// read again when it changes.
struct Declarations {
    const char *file; // under the installation
    const char *use;  // for the refusal: "... does not declare it as <use> in <file>"
    LineRule rule;
    std::mutex lock;
    std::string cached_file;
    struct stat cached_stat {};
    std::set<std::string> cached;
};

// Made on first use, so that a caller during another library's start-up finds them ready.
Declarations &link_programs() {
    static Declarations list{
        "config/dynamiclinks.ksm", "a link or chooser program", menu_line_programs, {}, {}, {}, {}};
    return list;
}

Declarations &hardcopy_programs() {
    static Declarations list{"config/hardcopyprograms.ksm",
                             "a hardcopy filter or output program",
                             list_line_program,
                             {},
                             {},
                             {},
                             {}};
    return list;
}

// Whether the installation named by KESTRUM now declares `name` in the list.
bool declared(Declarations &list, const char *name) {
    const char *home = std::getenv("KESTRUM");
    if (home == nullptr || *home == '\0')
        return false;
    const std::string file = std::string(home) + "/" + list.file;
    struct stat st {};
    if (stat(file.c_str(), &st) != 0)
        return false;
    std::lock_guard<std::mutex> hold(list.lock);
    const struct stat &was = list.cached_stat;
    if (file != list.cached_file || st.st_ino != was.st_ino || st.st_size != was.st_size ||
        st.st_mtim.tv_sec != was.st_mtim.tv_sec || st.st_mtim.tv_nsec != was.st_mtim.tv_nsec) {
        list.cached = read_declarations(file, list.rule);
        list.cached_file = file;
        list.cached_stat = st;
    }
    return list.cached.count(name) != 0;
}

// A program of KSMBIN that the list declares.
int find_declared(Declarations &list, const char *name, char **path, char *msg, int msglen) {
    *path = nullptr;
    if (name == nullptr || *name == '\0') {
        message(msg, msglen, "No program name given");
        return 1;
    }
    // A path or an unset KSMBIN is refused as for a menu program, before the declaration is asked.
    if (plain_name(name) && !ksmbin().empty() && !declared(list, name)) {
        message(msg, msglen,
                std::string("Program \"") + name +
                    "\" refused: the installation does not declare it as " + list.use + " in " +
                    list.file);
        return 1;
    }
    return KSM_find_menu_program(name, path, msg, msglen);
}

} // namespace

extern "C" {

int KSM_program_declared(const char *name) {
    return name != nullptr && *name != '\0' && declared(link_programs(), name) ? 1 : 0;
}

int KSM_find_installed_program(const char *name, char **path, char *msg, int msglen) {
    return find_declared(link_programs(), name, path, msg, msglen);
}

int KSM_find_hardcopy_program(const char *name, char **path, char *msg, int msglen) {
    return find_declared(hardcopy_programs(), name, path, msg, msglen);
}

int KSM_find_menu_program(const char *name, char **path, char *msg, int msglen) {
    *path = nullptr;
    if (name == nullptr || *name == '\0' || !plain_name(name)) {
        message(msg, msglen,
                std::string("Program \"") + (name ? name : "") +
                    "\" refused: only a program name of the installation may be given, not a path");
        return 1;
    }
    const std::string dir = ksmbin();
    if (dir.empty()) {
        message(msg, msglen, "KSMBIN is not set: no program can be started");
        return 1;
    }
    if (!executable_in(dir, name, path)) {
        message(msg, msglen, std::string("Program \"") + name + "\" not found in " + dir);
        return 1;
    }
    return 0;
}

int KSM_find_private_program(const char *name, char **path, char *msg, int msglen) {
    *path = nullptr;
    const std::string dir = ksmbin();
    if (dir.empty()) {
        message(msg, msglen, "KSMBIN is not set: no program can be started");
        return 1;
    }
    const std::string folder = dir + "/" + kPrivateFolder;
    if (name == nullptr || *name == '\0' || !plain_name(name) ||
        !executable_in(folder, name, path)) {
        message(msg, msglen,
                std::string("Program \"") + (name ? name : "") + "\" not found in " + folder);
        return 1;
    }
    return 0;
}

} // extern "C"
