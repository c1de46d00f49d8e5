// Loading the polygon regions of a dataset header as polygons in front of the state's objects,
// and ARC/INFO coverages feature by feature (posted to the GUI thread first).
#include "annot_info_dialog.h"
#include "annot_load.h"
#include "annot_save.h"

#include "annot_entry.h"
#include "annot_items.h"
#include "notify.h"
#include "preferences.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_projection.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the region polygons of a header, or the features of a coverage, into contents of the
// current annotation. Regions are handled at once: annot_load_regions opens the header, has
// annot_regions_to_objects build a complete chain, then converts and links in each object. A
// coverage takes two steps: annot_post_coverage_load puts a copied name and the keep flag into
// this request, and annot_load_coverage takes it up when the event is handled. Both re-point the
// layer's Dataset, hold domain_change at 0 while items are added and clear modified at the end.
struct AnnotLoadRequest {
    char *name;
    int keep;
};

int annot_load_coverage(vevent *ev) {
    auto *req = static_cast<AnnotLoadRequest *>(veventGetClientData(ev));
    // Name and keep are copied out and the request is freed ahead of the checks, so no return
    // below can leak it.
    std::string name = req && req->name ? req->name : "";
    const int keep = req ? req->keep : 0;
    if (req) {
        free(req->name);
        delete req;
    }
    // Looked up when the event runs, so this may be another annotation than at posting time, or
    // none.
    AnnotDataStruct *s = annot_current();
    if (name.empty() || !s)
        return 1;
    free(s->file_name);
    s->file_name = strdup(name.c_str());
    if (keep == 0) {
        annot_remove_all_objects(s);
        annot_free_objects(s);
    }
    char *workspace = nullptr, *cover = nullptr, *width = nullptr;
    // Each exit from here on calls this. Parts that were not filled in are still null, which free
    // accepts.
    auto release = [&] {
        free(workspace);
        free(cover);
        free(width);
    };
    // A name in packed form is unpacked into its parts; a plain path is split into directory and
    // file name, and width stays null.
    if (annot_is_coverage_spec(name.c_str())) {
        if (arcinfo_unpack_fspec(name.c_str(), &workspace, &cover, &width) != 0) {
            g_pop_warning(nullptr, "Problem with arc info fspec: %s", KSS_error_text());
            release();
            return 1;
        }
    } else {
        workspace = KSM_get_dirname(name.c_str());
        cover = KSM_get_filename(name.c_str());
    }
    char *spec = nullptr;
    // Packed again so that the layer stores one form whichever way the name came in.
    if (arcinfo_pack_fspec(&spec, workspace, cover, width ? width : "") != 0 || !spec) {
        g_pop_warning(nullptr, "Problem with arc info fspec: %s", KSS_error_text());
        release();
        return 1;
    }
    // The layer takes over spec and frees it at the next change of Dataset; without a layer it has
    // no owner and is freed here.
    if (s->layer) {
        free(s->layer->Dataset);
        s->layer->Dataset = spec;
    } else {
        free(spec);
    }
    // The earlier coverage must be unloaded before s->cover is filled again, or its handle would
    // be lost.
    if (s->cover)
        ksmarc_unload_cover(&s->cover);
    if (ksmarc_load_cover(workspace, cover, &s->cover) != 0 || !s->cover) {
        g_pop_warning(nullptr, "%s %s\n\n\n%s", "The ARC/INFO coverage is not valid", name.c_str(),
                      KSS_error_text());
        s->cover = nullptr;
        release();
        return 1;
    }
    s->kind = -1;
    annot_palette_enable(s, 1);
    s->kind = 2;
    annot_palette_enable(s, 1);
    s->domain_change = 0;
    annot_add_coverage_items(s, s->cover);
    s->domain_change = 1;
    // Reads the Dataset set above, so it has to follow the re-pointing of the layer.
    if (s->algorithm && s->layer)
        g_load_data_source_into_layer(
            s->algorithm, s->layer, s->layer->Dataset,
            {.this_layer_only = true, .reproject = pref_reproject_on_fly()});
    release();
    s->modified = 0;
    annot_info_refresh();
    return 1;
}

} // namespace

// Returns 0, or the code of the cell that failed to convert. On failure the chain is freed and
// *out emptied, so the caller never owns half a result. A null header adds nothing and gives 0.
int annot_regions_to_objects(const DatasetHeader *h, int type, AnnotObjectChain *out) {
    for (const RegionInfo *r = h ? h->rasterinfo.regions : nullptr; r; r = r->next) {
        if (r->Type != Region_Polygon || !r->subregions ||
            (r->RegionName && strcmp(r->RegionName, "All") == 0))
            continue;
        // One polygon for each subregion: a region with three of them gives three objects that
        // share its name and colour.
        for (const SubRegion *p = r->subregions; p; p = p->next) {
            VectorObject *o = nullptr;
            if (vs_polygon(&o) != 0 || !o)
                continue;
            v_set_attrib(o, r->RegionName, 0);
            v_set_width(o, 2.0f);
            // 16-bit channels to 8 bits by their high byte (32768 gives 128).
            v_set_clr(o, r->colour.Red >> 8, r->colour.Green >> 8, r->colour.Blue >> 8);
            for (const RegionPoint *q = p->points; q; q = q->next) {
                Dscoord c{};
                if (const int rc = cvt_cell_to_coord(h, q->x, q->y, &c)) {
                    // The polygon in hand is not in the chain yet, so it is freed on its own.
                    vf_obj(o);
                    if (out->first)
                        ef_ksvec(&out->last, &out->first);
                    *out = {};
                    return rc;
                }
                const KSVDPoint pt{c.x, c.y};
                vs_poly_pts(o, type, 1, &pt, 0, 1);
            }
            out->append(o);
        }
    }
    return 0;
}

int annot_load_regions(const char *name) {
    AnnotDataStruct *s = annot_current();
    if (!name || !*name || !s)
        return 0;
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, name) != 0 || !h) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return 0;
    }
    // Reached only once the header has opened, so an unreadable name leaves the file name and the
    // layer as they were.
    free(s->file_name);
    s->file_name = strdup(name);
    Algorithm *a = s->algorithm;
    if (s->layer) {
        free(s->layer->Dataset);
        s->layer->Dataset = strdup(name);
        // No warning on failure here: show_errors leaves the reporting to the call itself.
        if (a && g_load_data_source_into_layer(a, s->layer, s->layer->Dataset,
                                               {.show_errors = true,
                                                .this_layer_only = true,
                                                .reproject = pref_reproject_on_fly()}) != 0) {
            ef_dshdr(h);
            return 0;
        }
    }
    // The units are set before the converter and the comparison below read this space. The string
    // is allocated because it belongs to the header, which is freed later.
    CoordSpace &hs = h->coordspace;
    if (hs.projection && KSS_strcasecmp(hs.projection, "GEODETIC") == 0 &&
        hs.coordinate_type == CoordSys_LL) {
        free(hs.units);
        hs.units = strdup("radians");
    }
    const int type = a ? a->coordspace.coordinate_type : CoordSys_RAW;
    // The whole chain is built before the state's object list is touched, so a failed conversion
    // leaves that list unchanged.
    AnnotObjectChain made;
    if (annot_regions_to_objects(h, type, &made) != 0) {
        // All or nothing: the library error of the cell that did not convert is shown.
        const std::string text = KSS_error_text();
        // The message was copied into a string first, so freeing the header cannot change what is
        // shown.
        ef_dshdr(h);
        g_pop_warning(nullptr, "%s", text.c_str());
        return 0;
    }
    {
        // The block ends conv, which is built on h, before h is freed. With no algorithm an empty
        // space serves as the target.
        CoordSpace none{};
        AnnotConverter conv(h, a ? &a->coordspace : &none);
        const bool same_space = a && coordspaces_equal(&h->coordspace, &a->coordspace);
        s->domain_change = 0;
        for (VectorObject *o = made.first; o;) {
            // Saved first, because the object is cut loose from the chain and linked into the
            // state's list below.
            VectorObject *next = o->next;
            o->prev = o->next = nullptr;
            // The same space converts to itself; the geodetic round trip would move it.
            if (!same_space)
                v_conv_obj(&conv.file, o);
            v_add_obj(s->first, nullptr, o, &s->last, &s->first);
            annot_add_object_item(s, o, 1, 1);
            o = next;
        }
    }
    ef_dshdr(h);
    s->domain_change = 1;
    annot_palette_enable(s, 1);
    notify_change_no_refresh(0x1000, nullptr);
    s->modified = 0;
    annot_info_refresh();
    return 1;
}

// Returns 0 on every path, so the result does not tell whether the event was posted.
int annot_post_coverage_load(const char *name, int keep) {
    if (!name)
        return 0;
    vevent *ev = veventCreateClient();
    if (!ev) {
        g_thread_pop_warning(nullptr, "Unable to post annotation client event");
        return 0;
    }
    // The name is copied because the caller's string may be gone when the event runs; the handler
    // frees both the copy and the request.
    veventSetClientData(ev, new AnnotLoadRequest{strdup(name), keep});
    veventSetHandler(ev, &annot_load_coverage);
    veventPost(ev);
    return 0;
}
