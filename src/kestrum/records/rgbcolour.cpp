// 16-bit colour records (block RGBcolour, or a block name the caller gives).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_basics.h"

using namespace kestrum::records;

namespace {

enum { RGBCOLOUR_RED = 1, RGBCOLOUR_GREEN = 2, RGBCOLOUR_BLUE = 3 };

const KssMember rgbcolour_table[] = {
    {RGBCOLOUR_RED, "Red", VTYPE_INT, nullptr},
    {RGBCOLOUR_GREEN, "Green", VTYPE_INT, nullptr},
    {RGBCOLOUR_BLUE, "Blue", VTYPE_INT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_rgbcolour_member(void *record, KssMemberValue *v) {
    auto *c = static_cast<RGBcolour *>(record);
    auto component = static_cast<uint16_t>(static_cast<uint32_t>(v->v.i) & 0xFFFFu);
    if (v->code == RGBCOLOUR_RED)
        c->Red = component;
    else if (v->code == RGBCOLOUR_GREEN)
        c->Green = component;
    else if (v->code == RGBCOLOUR_BLUE)
        c->Blue = component;
}

void write_rgbcolour_members(const void *record) {
    const auto *c = static_cast<const RGBcolour *>(record);
    const uint16_t *components[] = {&c->Red, &c->Green, &c->Blue};
    for (int i = 0; i < 3; ++i) {
        int32_t value = *components[i]; // 0 to 65535
        ep_line(&value, RGBCOLOUR_RED + i, rgbcolour_table);
    }
}

} // namespace

extern "C" {

int ea_rgbcolour(RGBcolour **colour) {
    *colour = alloc_record<RGBcolour>();
    return 0;
}

int ee_rgbcolour(KssMember **table) {
    return copy_member_table(table, rgbcolour_table);
}

int ef_rgbcolour(RGBcolour *colour) {
    safe_free(colour);
    return 0;
}

int eg_rgbcolour_noalloc(RGBcolour *colour, const char *path) {
    return eg_general(colour, path, "RGBcolour", rgbcolour_table, read_rgbcolour_member);
}

int eg_rgbcolour(RGBcolour **colour, const char *path) {
    ea_rgbcolour(colour);
    return eg_rgbcolour_noalloc(*colour, path);
}

int ep_rgbcolour_spec(RGBcolour *colour, const char *path, const char *block) {
    return ep_general(colour, path, block, write_rgbcolour_members);
}

int ep_rgbcolour(RGBcolour *colour, const char *path) {
    return ep_rgbcolour_spec(colour, path, "RGBcolour");
}

} // extern "C"
