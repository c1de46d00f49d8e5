// Per-channel gamma of hardcopy devices (block Gamma).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/hardcopy.h"

#include <cmath>

using namespace kestrum::records;

namespace {

// Reads and writes a record of three gamma values through a member table and a pair of callbacks
// handed to eg_general and ep_general. The codes 1 to 3 tie the table to channel(), which both
// callbacks use to find the field.
const KssMember gamma_table[] = {
    {1, "Red", VTYPE_FLOAT, nullptr},
    {2, "Green", VTYPE_FLOAT, nullptr},
    {3, "Blue", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

double *channel(Gamma *g, int code) {
    return code == 1 ? &g->Red : code == 2 ? &g->Green : code == 3 ? &g->Blue : nullptr;
}

void read_gamma_member(void *record, KssMemberValue *v) {
    // Narrowing to float first drops digits a float can't hold, so 2.2 is stored as about
    // 2.20000005; a code outside 1 to 3 changes nothing.
    if (double *c = channel(static_cast<Gamma *>(record), v->code))
        *c = static_cast<double>(static_cast<float>(v->v.d));
}

void write_gamma_members(const void *record) {
    auto *g = static_cast<Gamma *>(const_cast<void *>(record));
    for (int code = 1; code <= 3; ++code) {
        double value = *channel(g, code);
        // Written as a negated range test so that NaN fails too: 0, 5.1 and NaN go out as 1.0
        // while 5.0 stays, and the record itself is unchanged.
        if (!(value > 0.0 && value <= 5.0))
            value = 1.0;
        ep_line(&value, code, gamma_table);
    }
}

} // namespace

extern "C" {

int ea_gamma(Gamma **gamma) {
    *gamma = alloc_record<Gamma>();
    **gamma = Gamma{1.0, 1.0, 1.0};
    return 0;
}

int ef_gamma(Gamma *gamma) {
    safe_free(gamma);
    return 0;
}

int eg_gamma_noalloc(Gamma *gamma, const char *path) {
    return eg_general(gamma, path, "Gamma", gamma_table, read_gamma_member);
}

int eg_gamma(Gamma **gamma, const char *path) {
    ea_gamma(gamma);
    return eg_gamma_noalloc(*gamma, path);
}

int ep_gamma_spec(Gamma *gamma, const char *path, const char *block) {
    return ep_general(gamma, path, block, write_gamma_members);
}

int ep_gamma(Gamma *gamma, const char *path) {
    return ep_gamma_spec(gamma, path, "Gamma");
}

} // extern "C"
