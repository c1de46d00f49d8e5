// Control-file commands and switch values.

#include "command.h"

#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ksmhe {

// Leading blanks are skipped and the whole remainder is compared, so "none" names no program while
// "NONE -x" is a command.
bool names_no_program(const char *command) {
    if (command == nullptr)
        return true;
    const char *p = command;
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0' || strcasecmp(p, "NONE") == 0;
}

// For example, sh -c 'a | b' gives a | b. A command that lacks either quote comes back unchanged.
std::string unwrap_sh(const std::string &command) {
    const size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos || command.compare(start, 2, "sh") != 0)
        return command;
    const size_t open = command.find('\'', start);
    // A missing opening quote passes its npos on to close, so the single test below covers both
    // quotes.
    const size_t close = open == std::string::npos ? open : command.find('\'', open + 1);
    if (close == std::string::npos)
        return command;
    return command.substr(open + 1, close - open - 1);
}

// Quotes have no meaning here, so a bar inside them cuts as well. Empty stages are kept: "a||b"
// gives "a", "" and "b", and an empty pipeline gives one empty stage, which leaves the rejection
// to stage_words.
std::vector<std::string> cut_stages(const std::string &pipeline) {
    std::vector<std::string> stages;
    size_t from = 0;
    for (;;) {
        const size_t bar = pipeline.find('|', from);
        stages.push_back(pipeline.substr(from, bar == std::string::npos ? bar : bar - from));
        if (bar == std::string::npos)
            return stages;
        from = bar + 1;
    }
}

bool stage_words(const std::string &stage, std::vector<std::string> &words) {
    words.clear();
    int argc = 0;
    char **argv = nullptr;
    if (ksm_build_args(&argc, &argv, stage.c_str()) != 0)
        return false;
    // The words are copied into strings because the argument vector is freed right after.
    for (int i = 0; i < argc; ++i)
        words.emplace_back(argv[i]);
    ksm_free_args(argc, argv);
    return !words.empty();
}

bool program_path(const std::string &word, std::string &path, std::string &why) {
    char *found = nullptr;
    char reason[1024] = "";
    // Success needs both a zero result and a path. The found string is freed on either way out;
    // path is set only on success and why only on failure.
    if (KSM_find_hardcopy_program(word.c_str(), &found, reason, sizeof reason) != 0 || !found) {
        safe_free(found);
        why = reason;
        return false;
    }
    path = found;
    safe_free(found);
    return true;
}

std::vector<std::string> output_folder_names() {
    std::vector<std::string> names;
    // Given a null buffer, getcwd allocates the string itself, hence the free.
    if (char *cwd = getcwd(nullptr, 0)) {
        names.emplace_back(cwd);
        std::free(cwd);
    }
    struct stat here {};
    struct stat named {};
    const char *pwd = std::getenv("PWD");
    // PWD is mere environment text, so it counts only when it is absolute and has the same device
    // and inode as the working folder. This admits a spelling through a symbolic link and drops a
    // stale value; a spelling equal to getcwd's is not added twice.
    if (pwd != nullptr && *pwd == '/' && stat(".", &here) == 0 && stat(pwd, &named) == 0 &&
        here.st_dev == named.st_dev && here.st_ino == named.st_ino &&
        (names.empty() || names[0] != pwd))
        names.emplace_back(pwd);
    return names;
}

namespace {

// The parts of a path between its slashes, "." and empty parts left out.
std::vector<std::string> path_parts(const std::string &path) {
    std::vector<std::string> parts;
    size_t from = 0;
    // The bound includes the end of the string, where a path ending in a slash yields one last
    // empty part that is dropped. Parts of ".." are kept, since refused_word looks for them.
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(from, slash - from);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        from = slash + 1;
    }
    return parts;
}

// Comparing whole parts puts /out/a inside /out but not /output/a, which a plain prefix test would
// accept. The folder itself counts as inside. The size test comes first because std::equal reads
// as many parts as top has.
bool inside(const std::vector<std::string> &parts, const std::string &folder) {
    const std::vector<std::string> top = path_parts(folder);
    return parts.size() >= top.size() && std::equal(top.begin(), top.end(), parts.begin());
}

} // namespace

std::string refused_word(const std::string &word, const std::vector<std::string> &folder) {
    const std::string where = folder.empty() ? std::string("(none)") : folder[0];
    const std::string refused = "\"" + word + "\" refused: ";
    // A switch is searched as raw text, since a value may be joined to it: "-o/x" and "-a..b" are
    // refused, "-r300" passes.
    if (!word.empty() && word[0] == '-') {
        if (word.find('/') == std::string::npos && word.find("..") == std::string::npos)
            return "";
        return refused + "a switch of a hardcopy control file names no path";
    }
    const std::vector<std::string> parts = path_parts(word);
    // Only a whole part ".." climbs: "a..b" is an ordinary name, while "a/../b" is refused
    // although it would end up inside.
    const bool climbs = std::find(parts.begin(), parts.end(), "..") != parts.end();
    const bool absolute = !word.empty() && word[0] == '/';
    // A relative word needs no folder to match. With an empty folder list any_of is false, so
    // every absolute word is refused.
    if (!climbs && (!absolute || std::any_of(folder.begin(), folder.end(),
                                             [&](auto &f) { return inside(parts, f); })))
        return "";
    return refused + "a hardcopy control file writes only inside the print's output folder " +
           where;
}

// Values are stored as they are read: "1,2" returns false with the first two already overwritten,
// so callers must not use v after a failure. Text after the third number is ignored, and the other
// parsers below work the same way.
bool parse_ints(const char *text, int (&v)[3]) {
    return text != nullptr && std::sscanf(text, "%d,%d,%d", &v[0], &v[1], &v[2]) == 3;
}

bool parse_pair_ints(const char *text, int (&v)[2]) {
    return text != nullptr && std::sscanf(text, "%d,%d", &v[0], &v[1]) == 2;
}

bool parse_pair_doubles(const char *text, double (&v)[2]) {
    return text != nullptr && std::sscanf(text, "%lg,%lg", &v[0], &v[1]) == 2;
}

bool parse_floats(const char *text, float (&v)[3]) {
    return text != nullptr && std::sscanf(text, "%f,%f,%f", &v[0], &v[1], &v[2]) == 3;
}

bool parse_stereo(const char *text, int &flag, double &zscale) {
    return text != nullptr && std::sscanf(text, "%d,%lf", &flag, &zscale) == 2;
}

int clamp_dots(double value) {
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. 3.9 gives 3, and a NaN fails the test and gives 0.
    const double t = std::trunc(value);
    return t >= 0.0 && t <= 2147483647.0 ? static_cast<int>(t) : 0;
}

unsigned short background_component(int value) {
    // Shifting as unsigned keeps negative values well defined, and the outer cast keeps the low 16
    // bits: 255 gives 65280, 256 gives 0.
    return static_cast<unsigned short>(static_cast<unsigned>(value) << 8);
}

} // namespace ksmhe
