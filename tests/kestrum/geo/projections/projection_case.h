#pragma once
// A base projection set up from a table of named parameters, the way the geodetic library sets
// it up from its tables: the parameters are written through the projection's descriptor, the
// radius and eccentricity where the registration put them, and then it is initialised.

#include "geo/geo_internal.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "kestrum/platform/threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace geo_test {

constexpr double kDeg = M_PI / 180;

struct Param {
    const char *name;
    double value;
};

// The registry entry of a base projection, or null (the library is started if it was not).
inline kestrum::geo::BaseProjection *registered(const std::string &type) {
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (gdt_inq_next_base(nullptr) != 0)
        return nullptr;
    for (int i = 0; i < kestrum::geo::base_projection_count(); ++i) {
        kestrum::geo::BaseProjection *b = kestrum::geo::base_projection(i);
        if (b && b->desc && type == b->desc->name)
            return b;
    }
    return nullptr;
}

class Projection {
  public:
    // Parameters not named keep 0. `status` receives the initialise operation's result.
    Projection(const std::string &type, const std::vector<Param> &params, double a, double e,
               int *status = nullptr)
        : base_(registered(type)) {
        if (!base_) {
            ADD_FAILURE() << type << " is not registered";
            return;
        }
        block_.assign((static_cast<size_t>(base_->block_size) + 7) / 8, 0.0);
        for (const Param &p : params) {
            if (struct_mod(base_->desc, block_.data(), p.name, "d", &p.value) != 0)
                ADD_FAILURE() << type << " has no parameter " << p.name;
        }
        put(base_->radius_offset, a);
        put(base_->ecc_offset, e);
        const int s = base_->init(block_.data(), nullptr);
        if (status)
            *status = s;
        else
            EXPECT_EQ(s, GDT_PROJ_OK) << type << " does not initialise";
    }
    bool ok() const { return base_ != nullptr; }
    void *block() { return block_.data(); }
    int forward(double lon, double lat, double *x, double *y) {
        return base_->forward(block_.data(), lon, lat, x, y);
    }
    int backward(double x, double y, double *lon, double *lat) {
        return base_->backward(block_.data(), x, y, lon, lat);
    }

  private:
    void put(int offset, double v) {
        if (offset >= 0)
            std::memcpy(reinterpret_cast<char *>(block_.data()) + offset, &v, sizeof v);
    }
    kestrum::geo::BaseProjection *base_;
    std::vector<double> block_;
};

} // namespace geo_test
