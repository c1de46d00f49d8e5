// Vector datasets to PostScript: the page set-up of one generation, the objects of the dataset
// drawn in file order, the map items they name and the objects kept for last.

#include "kestrum/postscript/vector_ps.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/dataset_extents.h"
#include "kestrum/coords/page_coords.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/map_compose.h"
#include "kestrum/postscript/vector_draw.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/util/strings.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_projection.h"
#include "ps_errors.h"
#include "ps_unwind.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using kestrum::postscript::WriteAbort;

// The process-wide state of a generation (the page transform, the rotated-page cache, the
// overlay colour and the label buffers) belongs to one generation at a time.
std::recursive_mutex g_generation;

bool is_group(const VectorObject *o) {
    return o->type == VOBJ_GROUP || o->type == VOBJ_SYMBOL || o->type == VOBJ_ICON;
}

// An object held while it is drawn, freed on every way out: a failed write unwinds the
// generation from inside the drawing. `slot` is what the step left (it may take the object).
struct HeldObject {
    // Null means that nothing is left to free, because no object was read or because the step took
    // it over.
    VectorObject *slot = nullptr;
    ~HeldObject() {
        if (slot != nullptr)
            vf_obj(slot);
    }
};

// The members of a group not yet handed on, each freed on the way out like a held object.
struct HeldChain {
    VectorObject *first = nullptr;
    ~HeldChain() {
        while (first != nullptr) {
            // The successor is read before the object holding the link is freed.
            VectorObject *next = first->next;
            first->prev = first->next = nullptr;
            vf_obj(first);
            first = next;
        }
    }
};

// What a generation opened, closed on every way out.
struct Generation {
    psinfo ps{};
    Algorithm *own_algorithm = nullptr;
    VectorFile *file = nullptr;
    bool page_locked = false;
    // An algorithm passed in by the caller isn't stored in own_algorithm, so it outlives the
    // generation. The page lock is given back last, after the file, the buffers and the algorithm
    // have been let go.
    ~Generation() {
        if (file != nullptr)
            ec_vector(file);
        free_psinfo_data(&ps);
        ef_algorithm(own_algorithm);
        if (page_locked)
            page_coords_unlock();
    }
};

// On success the caller owns both strings and must free or keep each of them. On failure both are
// already freed and null, so the caller can simply return the code.
int split_parameters(const LinkInitData *link, char **first, char **second) {
    *first = *second = nullptr;
    const int rc = KSS_dlink_separate_arguments(link->params, first, second);
    if (rc != 0) {
        safe_free(*first);
        safe_free(*second);
        *first = *second = nullptr;
    }
    return rc;
}

// Everything before the first object is written; 0 or the error that ends the generation.
int set_up(Generation &g, Algorithm *algorithm, LinkInitData *link, VectorObject *object, int *fds,
           int fd_count, int *header_read, PsBox &box) {
    psinfo &ps = g.ps;
    ps.algorithm = algorithm;
    ps.fds = fds;
    ps.fd_count = fd_count;
    ps.dpi_x = link->DotsPerInchAcross;
    ps.link = link;
    // The structure starts zeroed, and a cosine of 0 would not stand for an unrotated page. Sine 0
    // and cosine 1 hold until the link's rotation is stored further down.
    ps.cos_rotation = 1.0;
    // Without an algorithm from the caller, the second link argument names the one to read. It is
    // read straight into g.own_algorithm, so the destructor of Generation frees it on every later
    // exit.
    if (ps.algorithm == nullptr) {
        char *first = nullptr, *second = nullptr;
        if (int rc = split_parameters(link, &first, &second); rc != 0)
            return rc;
        safe_free(first);
        ps.alg_file = second;
        if (int rc = eg_algorithm(&g.own_algorithm, ps.alg_file); rc != 0)
            return rc;
        ps.algorithm = g.own_algorithm;
    }
    // The lock must be held before the page set-up is stored in process-wide state. The flag is
    // set directly afterwards, so that the destructor unlocks just when the lock was taken.
    page_coords_lock();
    g.page_locked = true;
    if (coord_from_page_setup(ps.algorithm) != 0)
        return 1;
    if (KSMPSalloc_buffers(&ps) != 0)
        return 1;
    ps.map_scale = ps.algorithm->pagesize.Scale;
    *header_read = 0;
    // A header already in the link is used as it is. One read here is reported through
    // header_read, which tells the caller to free it; on failure it is freed at once and the flag
    // stays 0, so it can't be freed twice.
    if (link->dshdr == nullptr) {
        char *first = nullptr, *second = nullptr;
        if (int rc = split_parameters(link, &first, &second); rc != 0)
            return rc;
        safe_free(second);
        const int rc = eg_dshdr(&link->dshdr, first);
        safe_free(first);
        if (rc != 0) {
            ef_dshdr(link->dshdr);
            link->dshdr = nullptr;
            return 1;
        }
        *header_read = 1;
    }
    DatasetHeader *h = link->dshdr;
    // A header version such as "4.2" together with ".map" in the parameters marks an old map.
    // vector_ps_object then hands plain objects to put_obj_in_map instead of drawing them
    // directly.
    if (h->Version != nullptr && atof(h->Version) < 5 && link->params != nullptr &&
        strstr(link->params, ".map") != nullptr)
        ps.old_map = 1;
    const double rotation = link->coordspace.rotation;
    ps.sin_rotation = sin(rotation);
    ps.cos_rotation = cos(rotation);
    const int type = link->coordspace.coordinate_type;
    if (type == CoordSys_EN) {
        ps.is_en = 1;
    } else if (type != CoordSys_RAW) {
        kss_error::incompatible_coordinate_systems();
        return kestrum::postscript::append_error_detail(
            KSS_ERR_INCOMPATIBLE_COORDINATE_SYSTEMS,
            "Only RAW or Easting / Northing map projections are supported");
    }
    // The file is opened only when no single object was given, and write_page chooses between its
    // two sources by testing g.file.
    if (object == nullptr) {
        if (int rc = eo_vector(&g.file, h, "r"); rc != 0) {
            // Cleared so that the destructor doesn't close a file whose opening failed.
            g.file = nullptr;
            return rc;
        }
        if (!coordspaces_equal(&ps.algorithm->coordspace, &h->coordspace) &&
            check_2_regs(&ps.algorithm->coordspace, &h->coordspace, 0) == 0)
            if (int rc = v_set_proj(g.file, &ps.algorithm->coordspace); rc != 0)
                return rc;
    }
    Dscoord tl{}, br{};
    // The new extents are worked out while the header still has its former rotation, and both are
    // stored before the cell conversions below, which take the header as input. The header is
    // changed in place, so one supplied by the caller keeps the new values afterwards.
    if (int rc = calc_extents_for_new_rotation(h, rotation, &tl, &br); rc != 0)
        return rc;
    h->coordspace.rotation = rotation;
    h->vectorinfo.extents.TopLeftCorner = tl;
    h->vectorinfo.extents.BottomRightCorner = br;

    double cx1, cy1, cx2, cy2;
    if (int rc = cvt_coord_to_cell(h, &link->TopLeftCorner, &cx1, &cy1); rc != 0)
        return rc;
    if (int rc = cvt_coord_to_cell(h, &link->BottomRightCorner, &cx2, &cy2); rc != 0)
        return rc;
    ps.scale_x = link->WidthI / (cx2 - cx1);
    // The two coordinate kinds take the row difference with opposite signs. For rows 0 to 100 and
    // a height of 5, easting/northing gives 0.05 and RAW gives -0.05.
    ps.scale_y = ps.is_en ? link->HeightI / (cy2 - cy1) : link->HeightI / (cy1 - cy2);
    const double factor = h->coordspace.unit_factor;
    // A factor of 0 is treated as not set, since multiplying by it would reduce the page to
    // nothing.
    if (factor != 0 && factor != 1) {
        ps.scale_x *= factor;
        ps.scale_y *= factor;
    }
    // On a rotated page two opposite corners don't bound the area. With top left (0,10) and bottom
    // right (20,10) they would give a box without height; adding the other corners (10,20) and
    // (10,0) gives 0 to 20 both ways. Those two are found by combining the cell positions of the
    // known pair.
    Dscoord tr{}, bl{};
    if (int rc = cvt_cell_to_coord(h, cx2, cy1, &tr); rc != 0)
        return rc;
    if (int rc = cvt_cell_to_coord(h, cx1, cy2, &bl); rc != 0)
        return rc;
    const Dscoord corners[4] = {link->TopLeftCorner, link->BottomRightCorner, tr, bl};
    double min_x = corners[0].x, max_x = corners[0].x, min_y = corners[0].y, max_y = corners[0].y;
    for (const Dscoord &c : corners) {
        min_x = fmin(min_x, c.x);
        max_x = fmax(max_x, c.x);
        min_y = fmin(min_y, c.y);
        max_y = fmax(max_y, c.y);
    }
    box.left = min_x;
    box.right = max_x;
    // Top is the larger y for easting/northing and the smaller y for RAW, the same convention that
    // DBBoxIntersect tests against.
    box.top = ps.is_en ? max_y : min_y;
    box.bottom = ps.is_en ? min_y : max_y;
    ps.origin_x = bl.x;
    ps.origin_y = bl.y;
    ps.rotation = rotation;
    return 0;
}

// Writes the page in a fixed order: the start, the objects from the file or the single one given,
// the map items, the objects kept for last, and the end. An error while an object is drawn returns
// at once and leaves the clean-up to Generation.
int write_page(Generation &g, LinkInitData *link, VectorObject *object, const PsBox &box,
               const char *parent) {
    psinfo &ps = g.ps;
    if (int rc = PDumpStart(&ps); rc != 0)
        return rc; // without its procedures the page could not be drawn
    const int kind = link->dshdr->coordspace.coordinate_type;
    if (g.file != nullptr) {
        for (;;) {
            // Declared inside the loop, so that each object is freed at the end of its own pass
            // unless the step emptied the slot.
            HeldObject o;
            if (vg_next_object(&o.slot, g.file) != 0 || o.slot == nullptr)
                break;
            o.slot->prev = o.slot->next = nullptr;
            if (int rc = vector_ps_object(&ps, &o.slot, kind, box.left, box.top, box.right,
                                          box.bottom, parent);
                rc != 0)
                return rc;
        }
    } else if (object != nullptr) {
        // The object stays the caller's: the step may take or free what it is given (groups,
        // old maps), so it is given a copy.
        HeldObject copy;
        if (int rc = vs_clone_obj(object, &copy.slot, kind, 1); rc != 0)
            return rc;
        if (int rc = vector_ps_object(&ps, &copy.slot, kind, box.left, box.top, box.right,
                                      box.bottom, parent);
            rc != 0)
            return rc;
    }
    int rc = process_map(&ps, box.left, box.top, box.right, box.bottom, parent);
    // The objects kept for last are drawn only if the map items succeeded, whereas PDumpEnd is
    // called in either case.
    if (rc == 0)
        rc = process_vec(&ps);
    PDumpEnd(&ps);
    // The file is taken out of g before it is closed, so the destructor won't close it again.
    // Closing here rather than there lets its result be returned, though an error from the drawing
    // goes first.
    VectorFile *file = g.file;
    g.file = nullptr;
    const int closed = file != nullptr ? ec_vector(file) : 0;
    if (rc != 0)
        return rc;
    if (closed != 0)
        return closed;
    KSMPSflush(&ps);
    return 0;
}

} // namespace

extern "C" {

// The lock is declared before g and is therefore released after g has been torn down, so the next
// generation can't start while this one is still cleaning up. The mutex is recursive, which lets
// the same thread come in again. If header_read is set on return, even along with an error, the
// caller has to free link->dshdr.
int vector_ps_generate(Algorithm *algorithm, LinkInitData *link, const char *parent,
                       VectorObject *object, int *fds, int fd_count, int *header_read) {
    std::lock_guard<std::recursive_mutex> one_at_a_time(g_generation);
    *header_read = 0;
    Generation g;
    PsBox box{};
    try {
        kestrum::postscript::ErrorExit armed(&g.ps);
        if (int rc = set_up(g, algorithm, link, object, fds, fd_count, header_read, box); rc != 0)
            return rc;
        return write_page(g, link, object, box, parent);
    } catch (const WriteAbort &) {
        // By now ErrorExit has been destroyed by the unwinding, while g, declared outside the try
        // block, is still whole and is cleaned up on return.
        return KSS_ERR_CANNOT_WRITE_FILE;
    }
}

// Passing a null object makes the generation read the dataset's file. The header is freed only if
// this call read it, and the link's pointer is cleared so that it doesn't dangle.
int ksvec_to_ps(const char *parent, Algorithm *algorithm, LinkInitData *link, int *fds,
                int fd_count) {
    int header_read = 0;
    const int rc =
        vector_ps_generate(algorithm, link, parent, nullptr, fds, fd_count, &header_read);
    if (header_read) {
        ef_dshdr(link->dshdr);
        link->dshdr = nullptr;
    }
    return rc;
}

// Draws a copy of the one object given, without opening the vector file. The header follows the
// same rule as in ksvec_to_ps.
int vecobj_to_ps(Algorithm *algorithm, LinkInitData *link, const char *parent, VectorObject *object,
                 int *fds, int fd_count) {
    int header_read = 0;
    const int rc = vector_ps_generate(algorithm, link, parent, object, fds, fd_count, &header_read);
    if (header_read) {
        ef_dshdr(link->dshdr);
        link->dshdr = nullptr;
    }
    return rc;
}

// Sends one object along the path its kind needs. The caller owns whatever is in the slot on
// return; null there means that the object was taken over or freed. An object with nothing to draw
// counts as success.
int vector_ps_object(psinfo *ps, VectorObject **slot, int kind, double left, double top,
                     double right, double bottom, const char *parent) {
    VectorObject *o = *slot;
    if (o == nullptr)
        return 0;
    if (is_group(o)) {
        int rc = 0;
        // Each member leaves the group before it is handed on: the step may take it over (the
        // collector of old maps) or free it (a group inside the group), and what it leaves is
        // freed here.
        HeldChain rest{o->group.first};
        // The group must be emptied before it is freed, as its members now belong to the chain and
        // are still to be drawn.
        o->group.first = o->group.last = nullptr;
        vf_obj(o);
        *slot = nullptr;
        while (rest.first != nullptr) {
            HeldObject member{rest.first};
            rest.first = member.slot->next;
            member.slot->prev = member.slot->next = nullptr;
            // After an error the loop goes on without drawing, so the remaining members are still
            // freed. If the second of three fails, the third is freed undrawn and the second's
            // code is returned.
            if (rc == 0)
                rc = vector_ps_object(ps, &member.slot, kind, left, top, right, bottom, parent);
        }
        return rc;
    }
    if (o->type == VOBJ_MAP_BOX || o->type == VOBJ_MAP_POLYGON) {
        if (string_is_blank(o->attrib))
            return 0;
        std::unique_ptr<LegendRule, void (*)(LegendRule *)> rule(
            nullptr, [](LegendRule *r) { ef_legendrule(r); });
        LegendRule *made = nullptr;
        int rc = KSS_create_legend_item(&made, o->attrib);
        // Handed to the owner before the code is looked at, so a rule left behind by a failed call
        // is freed too.
        rule.reset(made);
        if (rc == 0 && rule != nullptr) {
            rc = output_map_pslibinclude(ps, rule.get(), o);
            if (rc == 0)
                rc = process_map_item(ps, rule.get(), o, left, top, right, bottom, parent);
            free_map_pslibincludes(ps);
        }
        return rc;
    }
    // Map boxes and polygons have returned above, so the collector of old maps doesn't get them.
    if (ps->old_map)
        return put_obj_in_map(ps, slot, kind, left, top, right, bottom);
    if (DBBoxIntersect(ps, kind, left, top, right, bottom, o))
        return PDrawDump(ps, o);
    return 0;
}

// The three arrays run in parallel: each kept object is tested against the box and coordinate kind
// stored at its own index, not against those of the page. The first error ends the loop.
int process_vec(psinfo *ps) {
    for (int i = 0; i < ps->deferred_count; ++i) {
        const PsBox &b = ps->deferred_boxes[i];
        if (DBBoxIntersect(ps, ps->deferred_kinds[i], b.left, b.top, b.right, b.bottom,
                           ps->deferred_objects[i]))
            if (int rc = PDrawDump(ps, ps->deferred_objects[i]); rc != 0)
                return rc;
    }
    return 0;
}

} // extern "C"
