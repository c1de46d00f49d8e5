// dl_korean: Korean and ASCII text of an annotation file (the parameter string) drawn over a map
// as one filled path per character, from the installed outline font.
#include "korean_glyphs.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    korean::Link link;
    korean::Font font;
    std::vector<korean::Record> records;
    if (!korean::read_input(argc, argv, true, &link, &font, &records))
        return 1;
    std::string out, message;
    if (!korean::draw(records, font, link, &out, &message)) {
        std::fputs(message.c_str(), stderr);
        return 1;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
