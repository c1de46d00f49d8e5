// dl_korean: Korean and ASCII text of an annotation file (the parameter string) drawn over a map
// as one filled path per character, from the installed outline font.
#include "korean_glyphs.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    const char *name = argc > 0 ? argv[0] : "dl_korean";
    korean::Link link;
    std::string message;
    if (!korean::read_link(argc, argv, true, &link, &message)) {
        std::fprintf(stderr, "%s: %s", name, message.c_str());
        return 1;
    }
    korean::Font font;
    if (!korean::load_font(&font, &message)) {
        std::fprintf(stderr, "%s: cannot open %s\n", name, message.c_str());
        return 1;
    }
    std::string text;
    if (FILE *f = std::fopen(link.args[15].c_str(), "rbe")) {
        char piece[4096];
        for (size_t got; (got = std::fread(piece, 1, sizeof piece, f)) > 0;)
            text.append(piece, got);
        std::fclose(f);
    }
    std::vector<korean::Record> records;
    if (!korean::parse_annotations(text, &records, &message)) {
        std::fprintf(stderr, "%s: invalid annotation input: %s\n", name, message.c_str());
        return 1;
    }
    std::string out;
    if (!korean::draw(records, font, link, &out, &message)) {
        std::fputs(message.c_str(), stderr);
        return 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
