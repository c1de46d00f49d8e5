// The fifteen fields of a dynamic link's command line, one a line, read into a link start
// record; a record with a small canvas then has a grid of each kind written over its area.
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/map_grids.h"
#include "kestrum/records/algorithm.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

// Input bytes are split at newlines into an argument vector, which grid_get_link_initdata parses
// into a LinkInitData. If that succeeds and the canvas and area are usable, a psinfo is built
// around the record and all four grid types are drawn through it to /dev/null. The link record is
// released on every normal path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> fields{"ksm_link"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            fields.push_back(current);
            current.clear();
        } else if (c != '\0') {
            // NUL bytes are dropped, as one would end the field early when read as a C string.
            current += c;
        }
    }
    fields.push_back(current);
    std::vector<char *> argv;
    // The pointers refer to the strings' own storage, so they are taken only once fields has
    // stopped growing.
    for (std::string &f : fields)
        argv.push_back(f.data());
    argv.push_back(nullptr);
    LinkInitData link{};
    const int result = grid_get_link_initdata(&link, static_cast<int>(fields.size()), argv.data());
    // Sixteen is the program name plus fifteen fields: the count alone must decide between refusal
    // and success, whatever the fields hold.
    if ((fields.size() < 16) != (result != 0))
        abort();
    if (result == 0) {
        // Doubles still resolve one unit up to about 9e15, so below 1e15 the corners must differ.
        if (link.BottomRightCorner.x == link.TopLeftCorner.x ||
            link.BottomRightCorner.y == link.TopLeftCorner.y) {
            // Equal corners are moved one unit apart; only rounding at huge values keeps them.
            if (std::fabs(link.TopLeftCorner.x) < 1e15 && std::fabs(link.TopLeftCorner.y) < 1e15)
                abort();
        }
        const double w = link.BottomRightCorner.x - link.TopLeftCorner.x;
        const double h = link.TopLeftCorner.y - link.BottomRightCorner.y;
        // The spans are divisors for the scales below, hence finite and non-zero.
        if (link.WidthI > 0 && link.WidthI <= 300 && link.HeightI > 0 && link.HeightI <= 300 &&
            std::isfinite(w) && std::isfinite(h) && w != 0 && h != 0) {
            static const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
            int fd = null_fd;
            Algorithm alg{};
            alg.coordspace = link.coordspace;
            psinfo ps{};
            KSMPSalloc_buffers(&ps);
            ps.fds = &fd;
            ps.fd_count = 1;
            ps.link = &link;
            ps.algorithm = &alg;
            ps.origin_x = link.TopLeftCorner.x;
            ps.origin_y = link.BottomRightCorner.y;
            // For example, 200 across an area 1000 wide gives 0.2.
            ps.scale_x = link.WidthI / w;
            ps.scale_y = link.HeightI / h;
            ps.cos_rotation = 1;
            for (int type :
                 {GRID_EN_LINES_TICKS, GRID_EN_LABELS, GRID_LL_LINES_TICKS, GRID_LL_LABELS})
                grid_gen_grid(&ps, type, link.TopLeftCorner.x, link.TopLeftCorner.y,
                              link.BottomRightCorner.x, link.BottomRightCorner.y);
            free_psinfo_data(&ps);
        }
    }
    free_link_initdata(&link);
    return 0;
}
