// Grid spacing texts of grid items, then the grid of the spacing they set: the first byte picks
// the grid type, the text up to the first line feed is the spacing across, the rest the spacing
// down. The page is a 2 km square in UTM zone 55 south on a canvas of 200 device units.
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/map_grids.h"
#include "kestrum/records/algorithm.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    static const int types[] = {GRID_EN_LINES_TICKS, GRID_EN_LABELS, GRID_LL_LINES,
                                GRID_LL_LINES_TICKS, GRID_LL_LABELS};
    const int type = types[data[0] % 5];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const size_t lf = text.find('\n');
    const std::string across = text.substr(0, lf);
    const std::string down = lf == std::string::npos ? "" : text.substr(lf + 1);

    static const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    CoordSpace space{const_cast<char *>("WGS84"),
                     const_cast<char *>("SUTM55"),
                     CoordSys_EN,
                     const_cast<char *>("METERS"),
                     0.0,
                     1.0};
    Algorithm alg{};
    alg.coordspace = space;
    LinkInitData link{};
    link.coordspace = space;
    link.TopLeftCorner = {500000, 6002000, 0};
    link.BottomRightCorner = {502000, 6000000, 0};
    link.WidthI = link.HeightI = 200;
    link.DotsPerInchAcross = link.DotsPerInchDown = 100;
    int fd = null_fd;
    psinfo ps{};
    KSMPSalloc_buffers(&ps);
    ps.fds = &fd;
    ps.fd_count = 1;
    ps.link = &link;
    ps.algorithm = &alg;
    ps.origin_x = 500000;
    ps.origin_y = 6000000;
    ps.scale_x = ps.scale_y = 0.1;
    ps.cos_rotation = 1;
    grid_set_grid_spacing(&ps, across.c_str(), down.c_str());
    if (std::isnan(link.grid_spacing_x) || std::isnan(link.grid_spacing_y))
        abort(); // only numbers that were read
    grid_gen_grid(&ps, type, 500000, 6002000, 502000, 6000000);
    if (link.dshdr != nullptr || link.coordspace.projection != space.projection)
        abort(); // the record is restored
    free_psinfo_data(&ps);
    return 0;
}
