// Every installed base projection with a parameter row and an ellipsoid taken from the input
// (non-finite and extreme values included), then points through its forward and backward
// operations. Nothing may crash or run on without end, and an operation that reports success
// must give finite coordinates.
//
// Input: one byte choosing the base projection; then for each table parameter, and for the
// radius and the eccentricity, one byte choosing a special value (below 16) or taking the next
// eight bytes as the double itself (4 bytes for an integer, 1 for a character); then points as
// pairs of such values, each sent forward and, with its image, backward.

#include "geo/geo_internal.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/platform/threads.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int quiet(const char *) {
    return 0;
}

struct Field {
    int offset;
    char type;
};

struct Base {
    kestrum::geo::BaseProjection *base;
    std::vector<Field> params; // the table parameters, in registration order
};

const std::vector<Base> &bases() {
    static const std::vector<Base> list = [] {
        std::vector<Base> out;
        kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
        gdt_install_error(quiet);
        if (gdt_inq_next_base(nullptr) != 0)
            std::abort(); // no geodetic tables: KESTRUM must name the installation
        for (int i = 0; i < kestrum::geo::base_projection_count(); ++i) {
            Base b{kestrum::geo::base_projection(i), {}};
            char name[64] = "init-.", type[4] = "*";
            while (struct_inq(b.base->desc, nullptr, name, type, nullptr, 0) == 0) {
                b.params.push_back({struct_offset(b.base->desc, name), type[0]});
                std::strcpy(name, "next");
                std::strcpy(type, "*");
            }
            out.push_back(b);
        }
        return out;
    }();
    return list;
}

class Reader {
  public:
    Reader(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool more() const { return p_ < end_; }
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    void raw(void *out, size_t n) {
        std::memset(out, 0, n);
        const size_t take = std::min(n, static_cast<size_t>(end_ - p_));
        std::memcpy(out, p_, take);
        p_ += take;
    }
    double value() {
        static const double special[] = {0,         -0.0,     1,       -1,      M_PI_2, -M_PI_2,
                                         M_PI,      2 * M_PI, 6378137, 0.08182, NAN,    INFINITY,
                                         -INFINITY, DBL_MAX,  DBL_MIN, 1e-300};
        const uint8_t pick = byte();
        if (pick < 16)
            return special[pick];
        double v;
        raw(&v, sizeof v);
        return v;
    }

  private:
    const uint8_t *p_;
    const uint8_t *end_;
};

void check(const Base &b, const char *operation, int status, double u, double v) {
    if (status == GDT_PROJ_OK && (!std::isfinite(u) || !std::isfinite(v))) {
        std::fprintf(stderr, "%s %s: success claimed for (%g, %g)\n", b.base->desc->name, operation,
                     u, v);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<Base> &list = bases();
    if (list.empty() || size == 0)
        return 0;
    Reader in(data, size);
    const Base &b = list[in.byte() % list.size()];
    std::vector<double> block((static_cast<size_t>(b.base->block_size) + 7) / 8 + 1, 0.0);
    char *record = reinterpret_cast<char *>(block.data());
    for (const Field &f : b.params) {
        if (f.type == 'd') {
            const double v = in.value();
            std::memcpy(record + f.offset, &v, sizeof v);
        } else if (f.type == 'l') {
            in.raw(record + f.offset, sizeof(int32_t));
        } else if (f.type == 'c') {
            in.raw(record + f.offset, 1);
        }
    }
    for (int offset : {b.base->radius_offset, b.base->ecc_offset}) {
        const double v = in.value();
        if (offset >= 0)
            std::memcpy(record + offset, &v, sizeof v);
    }
    const bool usgs = std::strcmp(b.base->desc->name, "usgs") == 0;
    if (b.base->init(record, usgs ? "USGS" : nullptr) != GDT_PROJ_OK)
        return 0;
    for (int i = 0; i < 8 && in.more(); ++i) {
        const double lon = in.value(), lat = in.value();
        double x = NAN, y = NAN, back_lon = NAN, back_lat = NAN;
        const int forward = b.base->forward(record, lon, lat, &x, &y);
        check(b, "forward", forward, x, y);
        if (forward == GDT_PROJ_OK)
            check(b, "backward", b.base->backward(record, x, y, &back_lon, &back_lat), back_lon,
                  back_lat);
        // And the point's own values taken as grid coordinates.
        back_lon = back_lat = NAN;
        check(b, "backward", b.base->backward(record, lon, lat, &back_lon, &back_lat), back_lon,
              back_lat);
    }
    return 0;
}
