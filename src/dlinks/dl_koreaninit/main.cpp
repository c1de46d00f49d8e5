// dl_koreaninit: the extents line of the Korean annotation link: the box its text takes on the
// map, so that the caller can size the item.
#include "korean_glyphs.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    korean::Link link;
    korean::Font font;
    std::vector<korean::Record> records;
    if (!korean::read_input(argc, argv, false, &link, &font, &records))
        return 1;
    korean::Box box{link.tlx, link.tly, link.brx, link.bry};
    korean::extents(records, link.raw, &box);
    for (int i = 1; i <= 6; ++i)
        std::printf("%s ", link.args[static_cast<size_t>(i)].c_str());
    std::printf("%20.1f %20.1f %20.1f %20.1f ", box.left, box.top, box.right, box.bottom);
    for (int i = 11; i <= 15; ++i)
        std::printf("%s ", link.args[static_cast<size_t>(i)].c_str());
    std::printf("\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
