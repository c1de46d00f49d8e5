// dl_asciitext: a tab-separated text file as the PostScript procedure KSM_ASCII_PS_TEXT_FUNC,
// which leaves the fields of the line KSM_ASCII_PS_LINE on the operand stack, each field text
// as text; for "mapinfo" an extents line with zero extents.
#include "ascii_table.h"

#include "dlinks/dlink_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// The arguments are checked before use: a[1] chooses the command, a[15] names the text file, and
// canvas holds the four whole numbers that mapinfo repeats.
int main(int argc, char **argv) {
    const char *name = argc > 0 ? argv[0] : "dl_asciitext";
    std::vector<std::string> a;
    if (!dlinks::link_arguments(argc, argv, &a))
        return 1;
    int canvas[4];
    if (!dlinks::canvas_arguments(a, name, canvas))
        return 1;
    const bool drawing = dlinks::same_word(a[1], "postscript");
    if (!drawing && !dlinks::same_word(a[1], "mapinfo")) {
        std::fprintf(stderr, "%s: unknown link command: %s", name, a[1].c_str());
        return 1;
    }
    // Opened ahead of both commands, so mapinfo also fails for a file that cannot be read, though
    // it uses none of its contents.
    std::ifstream in(a[15], std::ios::binary);
    if (!in.is_open()) {
        // Copied before the first fprintf, which may change errno.
        const std::string reason = std::strerror(errno);
        std::fprintf(stderr, "%s: Could not open input dataset '%s'\n", name, a[15].c_str());
        std::fprintf(stderr, "%s: %s\n", name, reason.c_str());
        return 1;
    }
    if (!drawing) {
        // Each value is printed between quotes on a single line, so a quote or line break inside
        // it becomes a blank: a"b turns into a b.
        auto field = [](std::string s) {
            for (char &c : s)
                if (c == '"' || c == '\n' || c == '\r')
                    c = ' ';
            return s;
        };
        std::printf("\"mapinfo\" \"%s\" \"%s\" \"EN\" \"%s\" 0 ", field(a[2]).c_str(),
                    field(a[3]).c_str(), field(a[5]).c_str());
        std::printf("%f %f %f %f %d %d %d %d \"%s\"\n", 0.0, 0.0, 0.0, 0.0, canvas[0], canvas[1],
                    canvas[2], canvas[3], field(a[15]).c_str());
        // Output is buffered, so a failed write may show only at the flush.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string out = ascii_text::procedure(ascii_text::parse(text.str()));
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
