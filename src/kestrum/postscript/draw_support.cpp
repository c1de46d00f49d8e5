// Device positions of object coordinates.

#include "draw_support.h"

#include "kestrum/coords/page_coords.h"
#include "ps_device.h"

namespace kestrum::postscript {

int DevicePoint::ix() const {
    return device_int(x);
}
int DevicePoint::iy() const {
    return device_int(y);
}

void page_to_map(const psinfo *ps, double u, double v, double *x, double *y) {
    double mx = u, my = v;
    if (ps->algorithm == nullptr || coord_from_page(ps->algorithm, u, v, &mx, &my) != 0) {
        mx = u;
        my = v;
    }
    *x = mx;
    *y = my;
}

DevicePoint to_device(const psinfo *ps, int page_flag, double x, double y) {
    if (page_flag)
        page_to_map(ps, x, y, &x, &y);
    DevicePoint p;
    KSMPSdevice(ps, x, y, &p.x, &p.y);
    return p;
}

char pattern_letter(int fill) {
    // 3 gives "d"; styles past "z" wrap round, so that the letter is always one.
    return static_cast<char>('a' + (fill % 26 + 26) % 26);
}

} // namespace kestrum::postscript
