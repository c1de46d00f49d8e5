// dl_koreaninit: the extents line of the Korean annotation link: the box its text takes on the
// map, so that the caller can size the item.
#include "korean_glyphs.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    const char *name = argc > 0 ? argv[0] : "dl_koreaninit";
    korean::Link link;
    std::string message;
    if (!korean::read_link(argc, argv, false, &link, &message)) {
        std::fprintf(stderr, "%s: %s", name, message.c_str());
        return 1;
    }
    korean::Font font;
    // The box needs nothing from the font, but a missing font file ends this program as it ends
    // dl_korean.
    if (!korean::load_font(&font, &message)) {
        std::fprintf(stderr, "%s: cannot open %s\n", name, message.c_str());
        return 1;
    }
    std::string text;
    // A file that does not open leaves the text empty, which parses as no records.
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
    // The corners of the command line stand when there are no records, since extents then changes
    // nothing.
    korean::Box box{link.tlx, link.tly, link.brx, link.bry};
    korean::extents(records, link.raw, &box);
    // The box goes out in the place of arguments 7 to 10, so the line keeps the order of the
    // command line.
    for (int i = 1; i <= 6; ++i)
        std::printf("%s ", link.args[static_cast<size_t>(i)].c_str());
    std::printf("%20.1f %20.1f %20.1f %20.1f ", box.left, box.top, box.right, box.bottom);
    for (int i = 11; i <= 15; ++i)
        std::printf("%s ", link.args[static_cast<size_t>(i)].c_str());
    std::printf("\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
