// Vector objects converted from their dataset's coordinate space into a target space through the
// geodetic library, inside KSM_GLOBAL_GDT_MUTEX, one lock per object.

#include "kestrum/vector/vector_projection.h"

#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_file.h"
#include "ksv_io.h"
#include "vector_internal.h"

#include <atomic>
#include <string>

using namespace kestrum::vector;

namespace {

// Messages the callback has recorded, so that v_set_proj can tell whether the library said why
// it could not make a space.
std::atomic<unsigned> g_recorded_messages{0};

bool is_raw_name(const char *name) {
    return name && KSS_strcasecmp(name, "RAW") == 0;
}

// Runs fn(transform) with the file's systems selected; transform(x, y) converts one pair in
// place, leaving it as the library leaves it when it fails.
template <class Fn> void with_transformation(VectorFile *f, const VectorObject *o, Fn fn) {
    if (!f || !f->target || !o || o->page_flag || f->source_id <= 0 || f->target_id <= 0)
        return;
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    int source = f->source_id, target = f->target_id, mode = f->trans_mode;
    gdt_set_source(&source);
    gdt_set_target(&target);
    if (gdt_mod_trans_mode(&mode) != 0) {
        mode = GDT_TRANS_MODE_WRAP;
        gdt_mod_trans_mode(&mode);
    }
    fn([](double &x, double &y) {
        double z = 0, xo = x, yo = y, zo = 0;
        if (gdt_transform(&x, &y, &z, &xo, &yo, &zo) == 0) {
            x = xo;
            y = yo;
        }
    });
}

// The file's two coordinate systems deleted and forgotten; the caller holds the geodetic lock.
void delete_coord_systems(VectorFile *file) {
    for (int32_t *id : {&file->source_id, &file->target_id}) {
        if (*id > 0) {
            int copy = *id;
            gdt_delete_coord_sys(&copy);
        }
        *id = -1;
    }
}

} // namespace

extern "C" {

int v_set_proj_callback(const char *message) {
    if (!message || message[0] == 'P' || message[0] == 'p')
        return 0;
    ++g_recorded_messages;
    return kss_error::geodetic_transform_error(message);
}

int v_set_proj(VectorFile *file, const CoordSpace *target) {
    if (!file || !target)
        return kss_error::unknown_vector_object_type("(Null)");
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    const CoordSpace *source = file->header ? &file->header->coordspace : nullptr;
    const char *names[4] = {source ? source->datum : nullptr, source ? source->projection : nullptr,
                            target->datum, target->projection};
    int raw = 0;
    for (const char *n : names)
        raw += is_raw_name(n);
    if (raw > 0 && raw < 4) {
        if (file->target)
            ef_coordspace(file->target);
        file->target = nullptr;
        return kss_error::incompatible_coordinate_systems();
    }
    gdt_install_error(v_set_proj_callback);
    delete_coord_systems(file);
    if (!source || source->coordinate_type == CoordSys_RAW) {
        file->source_id = file->target_id = -1;
    } else {
        const unsigned recorded_before = g_recorded_messages;
        file->source_id = gdt_crelock_coord_sys(source->datum, source->projection, source->units);
        file->target_id = gdt_crelock_coord_sys(target->datum, target->projection, target->units);
        // A space the geodetic library cannot make would leave every object where it was while
        // the caller takes it for converted: the record converts nothing and the call fails.
        if (file->source_id <= 0 || file->target_id <= 0) {
            const CoordSpace *bad = file->source_id <= 0 ? source : target;
            delete_coord_systems(file);
            if (file->target)
                ef_coordspace(file->target);
            file->target = nullptr;
            if (g_recorded_messages != recorded_before)
                return KSS_ERR_GEODETIC_TRANSFORM_ERROR; // the library's message, recorded
            std::string what = std::string(bad->datum ? bad->datum : "") + " " +
                               (bad->projection ? bad->projection : "");
            return kss_error::geodetic_transform_error(what.c_str());
        }
    }
    file->trans_mode = GDT_TRANS_MODE_NONE;
    if (!file->target)
        ea_coordspace(&file->target);
    cp_coordspace_noalloc(file->target, target);
    return 0;
}

void v_release_proj(VectorFile *file) {
    if (!file)
        return;
    {
        kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
        delete_coord_systems(file);
    }
    if (file->target)
        ef_coordspace(file->target);
    file->target = nullptr;
}

void v_conv_position(VectorFile *file, VectorObject *object) {
    with_transformation(file, object, [&](auto transform) {
        transform(object->x, object->y);
        object->x1 = object->x2 = object->x;
        object->y1 = object->y2 = object->y;
    });
}

void v_conv_bbox(VectorFile *file, VectorObject *object) {
    with_transformation(file, object, [&](auto transform) {
        transform(object->x, object->y);
        transform(object->x1, object->y1);
        transform(object->x2, object->y2);
    });
}

void v_conv_polypts(VectorFile *file, VectorObject *object) {
    with_transformation(file, object, [&](auto transform) {
        transform(object->x, object->y);
        transform(object->x1, object->y1);
        transform(object->x2, object->y2);
        for (int i = 0; i < object->poly.npts; ++i)
            transform(object->poly.pts[i].x, object->poly.pts[i].y);
    });
}

void v_conv_group(VectorFile *file, VectorObject *group) {
    for (VectorObject *m = group->group.last; m; m = m->prev)
        v_conv_obj(file, m);
}

int v_conv_obj(VectorFile *file, VectorObject *object) {
    if (!object)
        return 0;
    switch (object->type) {
    case VOBJ_POLY:
    case VOBJ_POLYGON:
    case VOBJ_MAP_POLYGON:
        v_conv_polypts(file, object);
        break;
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON:
        v_conv_group(file, object);
        break;
    case VOBJ_POINT:
    case VOBJ_VTEXT:
        v_conv_position(file, object);
        break;
    case VOBJ_BOX:
    case VOBJ_OVAL:
    case VOBJ_TEXT:
    case VOBJ_MAP_BOX:
        v_conv_bbox(file, object);
        break;
    default:
        return object->type;
    }
    return v_set_bounds(object, file_coordtype(file));
}

} // extern "C"
