/*
 * Holds the small helpers the link programs are built from: reading and checking the command line,
 * quoting text for PostScript or an extents line, and writing it out. link_arguments comes first,
 * since canvas_arguments and answer_en_metres pick entries by their fixed position in its result.
 * Apart from the program name that answer_en_metres keeps, the helpers hold no state between
 * calls.
 */
#include "dlinks/dlink_common.h"

#include "kestrum/platform/console.h"
#include "kestrum/util/numbers.h"
#include "kestrum/vector/dlink.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace dlinks {

std::string role_of(const char *argv0) {
    std::string_view path = argv0 != nullptr ? argv0 : "";
    // Both kinds of slash separate; a path without one is returned whole, and a null one gives an
    // empty role.
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string strip_quotes(std::string_view word) {
    if (word.empty() || word.front() != '"')
        return std::string(word);
    word.remove_prefix(1);
    // Text after the closing quote is dropped, so "A B"xyz gives A B; without a closing quote the
    // rest of the word is kept.
    const size_t end = word.find('"');
    return std::string(end == std::string_view::npos ? word : word.substr(0, end));
}

bool link_arguments(int argc, char **argv, std::vector<std::string> *args) {
    if (argc != kLinkArgc) {
        std::fprintf(stderr, "%s: Wrong number of arguments, expected %d, received %d.\n",
                     role_of(argc > 0 ? argv[0] : nullptr).c_str(), kLinkArgc, argc);
        return false;
    }
    args->clear();
    for (int i = 0; i < argc; ++i)
        args->push_back(strip_quotes(argv[i] != nullptr ? argv[i] : ""));
    return true;
}

bool canvas_arguments(const std::vector<std::string> &args, const std::string &name, int out[4]) {
    for (size_t i = 0; i < 4; ++i) {
        // An entry that is absent or not a number reads as 0 and is accepted.
        const std::string &word = args.size() > 11 + i ? args[11 + i] : std::string();
        const double v = std::strtod(word.c_str(), nullptr);
        // The comparison is negated so that a NaN, which compares false with everything, is
        // refused too. The check has to precede the cast, which is undefined for a value outside
        // the int range; 850.9 passes and becomes 850.
        if (!(std::fabs(v) < 2147483648.0)) {
            std::fprintf(stderr, "%s: Argument %zu is out of range: %s\n", name.c_str(), 11 + i,
                         word.c_str());
            return false;
        }
        out[i] = static_cast<int>(v);
    }
    return true;
}

std::string ps_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // A plain char may be signed; as an unsigned one, byte 233 gives the escape \351. Three
        // digits are always written, so a digit that follows in the text is not read as part of
        // the escape.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '(' || c == ')') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c > 126) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += ch;
        }
    }
    return out;
}

std::string extents_line(const std::vector<std::string> &fields) {
    std::string line;
    for (const std::string &f : fields) {
        if (!line.empty())
            line += ' ';
        line += '"';
        for (const char c : f)
            line += c == '"' ? ' ' : c;
        line += '"';
    }
    return line;
}

std::string real_text(double value) {
    char text[64];
    // Seventeen significant digits let a double be read back unchanged; 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17G", value);
    return text;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t w = write(fd, text.data(), text.size());
        // An interrupted write is tried again, and a partial one goes on with the remaining bytes.
        // A write of 0 bytes counts as failure, or the loop might not end.
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(w));
    }
    return true;
}

bool same_word(std::string_view a, std::string_view b) {
    // The lengths are compared first, since the views need not end in a null and the comparison
    // reads a.size() bytes of both.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int page_int(double v) {
    return ksm_trunc_int32(v);
}

bool file_link_arguments(int argc, char **argv, dlinkargs *a) {
    if (!ksm_initdlinkargs(argc, argv, a))
        return false;
    if (a->p_fspec == nullptr || *a->p_fspec == '\0') {
        std::fprintf(stderr, "Filespec is null \n");
        return false;
    }
    return true;
}

std::vector<char *> argument_vector(std::vector<std::string> &words) {
    std::vector<char *> argv;
    // The pointers go into the caller's strings, hence the non-const reference: changing a word or
    // growing the vector afterwards can leave them dangling.
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

bool is_ps_name(const std::string &s) {
    if (s.empty() || s.size() > 127)
        return false;
    for (unsigned char c : s)
        if (c <= 32 || c >= 127 || std::strchr("()<>[]{}/%", c) != nullptr)
            return false;
    return true;
}

int answer_en_metres(int argc, char **argv, const char *fallback_name, bool given_rotation) {
    // Static because progname keeps a pointer into it after the return; it is set on the first
    // call only.
    static const std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name;
    progname = name.c_str();
    std::vector<std::string> a;
    if (!link_arguments(argc, argv, &a))
        return 1;
    std::string datum = a[2], projection = a[3];
    // RAW in any letter case replaces the projection as well, whatever was given there.
    if (same_word(datum, "RAW")) {
        datum = "AGD66";
        projection = "TMAMG54";
    }
    std::string line;
    for (const std::string &f : {a[1], datum, projection, std::string("EN"), std::string("METERS")})
        line += "\"" + f + "\" ";
    const double rotation = given_rotation ? std::strtod(a[6].c_str(), nullptr) : 0.0;
    // The order is fixed: rotation, the corners from entries 7 to 10, then the resolutions from 13
    // and 14. The canvas size in 11 and 12 is not part of the answer.
    for (double v :
         {rotation, std::strtod(a[7].c_str(), nullptr), std::strtod(a[8].c_str(), nullptr),
          std::strtod(a[9].c_str(), nullptr), std::strtod(a[10].c_str(), nullptr),
          std::strtod(a[13].c_str(), nullptr), std::strtod(a[14].c_str(), nullptr)})
        line += real_text(v) + " ";
    line += "\"MULTI\" ";
    std::fputs(line.c_str(), stdout);
    // Output is buffered, so a failed write may show only at this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace dlinks
