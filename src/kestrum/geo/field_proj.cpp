// Field projections: a reference base projection followed by an affine map of its plane
// coordinates (a local grid laid over a projection).

#include "geo_internal.h"
#include "kestrum/platform/memory.h"

#include <cstring>
#include <string>

namespace {

using kestrum::geo::base_projection;
using kestrum::geo::BaseProjection;

struct FieldHeader {
    double map_x_offset, map_x_xfact, map_x_yfact, map_y_offset, map_y_xfact, map_y_yfact;
    double a[6]; // field to reference plane
    double b[6]; // reference plane to field
    int32_t ref_base;
};
// The reference projection's block follows the header at this offset.
constexpr size_t kRefOffset = (sizeof(FieldHeader) + 15) / 16 * 16;

FieldHeader *header(void *block) {
    return static_cast<FieldHeader *>(block);
}
void *ref_block(void *block) {
    return static_cast<char *>(block) + kRefOffset;
}

int field_init(void *block, const char *usgs_text) {
    FieldHeader *h = header(block);
    // The affine terms follow the registered parameters, which a modification may change.
    double *a = h->a;
    h->map_y_xfact = -h->map_x_yfact;
    h->map_y_yfact = h->map_x_xfact;
    a[0] = h->map_x_offset;
    a[1] = h->map_x_xfact;
    a[2] = h->map_x_yfact;
    a[3] = h->map_y_offset;
    a[4] = h->map_y_xfact;
    a[5] = h->map_y_yfact;
    double det = a[5] * a[1] - a[4] * a[2];
    if (det == 0)
        return GDT_PROJ_NO_CONVERGENCE; // the map has no inverse
    double *b = h->b;
    b[1] = a[5] / det;
    b[2] = -a[2] / det;
    b[4] = -a[4] / det;
    b[5] = a[1] / det;
    b[0] = -(b[1] * a[0] + b[2] * a[3]);
    b[3] = -(b[4] * a[0] + b[5] * a[3]);
    BaseProjection *ref = base_projection(h->ref_base);
    return ref->init(ref_block(block), usgs_text);
}

int field_forward(void *block, double lon, double lat, double *x, double *y) {
    FieldHeader *h = header(block);
    double rx = 0, ry = 0;
    int status = base_projection(h->ref_base)->forward(ref_block(block), lon, lat, &rx, &ry);
    const double *b = h->b;
    *x = b[0] + b[1] * rx + b[2] * ry;
    *y = b[3] + b[4] * rx + b[5] * ry;
    return status;
}

int field_backward(void *block, double x, double y, double *lon, double *lat) {
    FieldHeader *h = header(block);
    const double *a = h->a;
    double rx = a[0] + a[1] * x + a[2] * y;
    double ry = a[3] + a[4] * x + a[5] * y;
    return base_projection(h->ref_base)->backward(ref_block(block), rx, ry, lon, lat);
}

} // namespace

namespace kestrum::geo {

// The registry entry "field_<reference type>", made on first use. Its index, or -1.
int field_base_projection(int ref_index) {
    BaseProjection *ref = base_projection(ref_index);
    std::string name = std::string("field_") + ref->desc->name;
    int found = find_base_projection(name.c_str());
    if (found >= 0)
        return found;
    if (base_projection_count() >= GDT_MAX_BASE) {
        gdt_combine_error(GDT_SEV_S, 0, "Too many base projections");
        return -1;
    }
    alignas(16) static unsigned char templ[kRefOffset + 16];
    auto *t = reinterpret_cast<FieldHeader *>(templ);
    // Descriptor names are referenced, not copied: the entry keeps this text for good.
    char *kept = strsave(name.c_str());
    bool ok = struct_begin(kept, templ) == 0;
    ok = ok && struct_add("map_x_offset", &t->map_x_offset, "d") == 0;
    ok = ok && struct_add("map_x_xfact", &t->map_x_xfact, "d") == 0;
    ok = ok && struct_add("map_x_yfact", &t->map_x_yfact, "d") == 0;
    ok = ok && struct_add("%map_y_offset", &t->map_y_offset, "d") == 0;
    ok = ok && struct_add(".map_y_xfact", &t->map_y_xfact, "d") == 0;
    ok = ok && struct_add(".map_y_yfact", &t->map_y_yfact, "d") == 0;
    ok = ok && struct_add_struct(ref->desc, templ + kRefOffset) == 0;
    struct_desc *desc = struct_end();
    if (!ok || !desc) {
        gdt_combine_error(GDT_SEV_S, 0, "Bad structure formation");
        return -1;
    }
    BaseProjection entry;
    entry.desc = desc;
    entry.init = field_init;
    entry.forward = field_forward;
    entry.backward = field_backward;
    entry.mode = ref->mode;
    entry.block_size = static_cast<int32_t>(kRefOffset) + ref->block_size;
    return add_base_projection(entry);
}

// A field block for the given affine parameters (map_x_offset, map_y_offset, map_x_xfact,
// map_x_yfact) around a copy of the reference block.
void *make_field_block(int field_index, int ref_index, const double *params,
                       const void *reference) {
    BaseProjection *field = base_projection(field_index);
    BaseProjection *ref = base_projection(ref_index);
    auto size = static_cast<uint32_t>(field->block_size);
    void *block = malloc_or_die(size);
    std::memset(block, 0, size);
    FieldHeader *h = header(block);
    h->map_x_offset = params[0];
    h->map_y_offset = params[1];
    h->map_x_xfact = params[2];
    h->map_x_yfact = params[3];
    h->ref_base = ref_index;
    std::memcpy(ref_block(block), reference, static_cast<size_t>(ref->block_size));
    return block;
}

} // namespace kestrum::geo
