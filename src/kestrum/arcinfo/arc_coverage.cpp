// Coverages in memory: loading a coverage whole from its files, a new empty coverage, and
// freeing one.
#include "arc_coverage_internal.h"
#include "arc_internal.h"

#include <cstring>

using namespace arcinfo;

namespace {

void close_all(ArcCoverHandle **h, ArcWorkspace **ws) {
    ksmarc_close_cover(h);
    ksmarc_close_ws(ws);
}

struct Step {
    int kind;
    int attributes;
    const char *message;
};

void load_arcs(ArcCoverage *c, ArcCoverHandle *h) {
    c->arc_count = h->arc_count;
    c->arcs = new_elements<ArcArc>(c->arc_count);
    if (h->arc_attributes_open) {
        c->arc_attributes = 1;
        c->aat_count = h->arc_count > h->aat_count ? h->arc_count : h->aat_count;
        c->aat_item_count = h->aat_item_count;
        c->aat_record_length = h->aat_record_length;
        c->aat_items = copy_definitions(h->aat_items, h->aat_item_count, c->aat_count);
    }
    for (int k = 1; k <= c->arc_count; ++k) {
        ArcArc &a = c->arcs[k];
        bool attributes_ok = true;
        if (read_with_attributes(h, ARC_KIND_ARC, k, &attributes_ok) != 0 || !attributes_ok) {
            a.vertex_count = -1;
            continue;
        }
        if (c->arc_attributes)
            store_current_values(c->aat_items, h->aat_items, c->aat_item_count, k);
        a.xmin = h->arc_xmin;
        a.ymin = h->arc_ymin;
        a.xmax = h->arc_xmax;
        a.ymax = h->arc_ymax;
        a.id = h->arc_id;
        a.fnode = h->arc_fnode;
        a.tnode = h->arc_tnode;
        a.lpoly = h->arc_lpoly;
        a.rpoly = h->arc_rpoly;
        a.vertex_count = h->arc_vertex_count;
        a.vertices = static_cast<double *>(
            aio_malloc_or_die(sizeof(double) * 2 * static_cast<size_t>(a.vertex_count)));
        memcpy(a.vertices, h->arc_vertices,
               sizeof(double) * 2 * static_cast<size_t>(a.vertex_count));
    }
}

void take_pat(ArcCoverage *c, ArcCoverHandle *h, int records) {
    c->pat_count = records > h->pat_count ? records : h->pat_count;
    c->pat_item_count = h->pat_item_count;
    c->pat_record_length = h->pat_record_length;
    c->pat_items = copy_definitions(h->pat_items, h->pat_item_count, c->pat_count);
}

void load_polygons(ArcCoverage *c, ArcCoverHandle *h) {
    c->pal_count = h->pal_count;
    // Every polygon has its centroid slot; a coverage without a centroid file gets empty ones.
    c->cnt_count = c->pal_count;
    c->polygons = new_elements<ArcPolygon>(c->pal_count);
    c->centroids = new_elements<ArcCentroid>(c->pal_count);
    if (h->pal_attributes_open) {
        c->pal_attributes = 1;
        take_pat(c, h, h->pal_count);
    }
    const bool centroids = h->cnt_file.open != 0;
    for (int k = 1; k <= c->pal_count; ++k) {
        ArcPolygon &p = c->polygons[k];
        ArcCentroid &ct = c->centroids[k];
        bool attributes_ok = true;
        if (read_with_attributes(h, ARC_KIND_PAL, k, &attributes_ok) != 0 || !attributes_ok ||
            (centroids && ksmarc_read(h, ARC_KIND_CNT, k) != 0)) {
            p.arc_count = -1;
            ct.label_count = -1;
            continue;
        }
        if (c->pal_attributes)
            store_current_values(c->pat_items, h->pat_items, c->pat_item_count, k);
        p.xmin = h->pal_xmin;
        p.ymin = h->pal_ymin;
        p.xmax = h->pal_xmax;
        p.ymax = h->pal_ymax;
        p.arc_count = h->pal_arc_count;
        p.arcs = static_cast<int32_t *>(
            aio_malloc_or_die(sizeof(int32_t) * 3 * static_cast<size_t>(p.arc_count)));
        memcpy(p.arcs, h->pal_arcs, sizeof(int32_t) * 3 * static_cast<size_t>(p.arc_count));
        if (centroids) {
            ct.x = h->cnt_x;
            ct.y = h->cnt_y;
            ct.label_count = h->cnt_label_count;
            ct.labels = static_cast<int32_t *>(
                aio_malloc_or_die(sizeof(int32_t) * static_cast<size_t>(ct.label_count)));
            memcpy(ct.labels, h->cnt_labels, sizeof(int32_t) * static_cast<size_t>(ct.label_count));
        }
    }
}

void load_texts(ArcCoverage *c, ArcCoverHandle *h) {
    c->txt_count = h->txt_count;
    c->texts = new_elements<ArcText>(c->txt_count);
    for (int k = 1; k <= c->txt_count; ++k) {
        ArcText &t = c->texts[k];
        if (ksmarc_read(h, ARC_KIND_TXT, k) != 0) {
            t.placement_count = -1;
            continue;
        }
        t.value_a = h->txt_value_a;
        t.placement_count = h->txt_placement_count;
        memcpy(t.placement, h->txt_placement, sizeof t.placement);
        t.leader_count = h->txt_leader_count;
        memcpy(t.leader, h->txt_leader, sizeof t.leader);
        t.height = h->txt_height;
        t.value_b = h->txt_value_b;
        t.value_c = h->txt_value_c;
        t.char_count = h->txt_char_count;
        if (t.char_count > 0)
            t.chars = aio_strsave(h->txt_chars);
    }
}

void load_labels(ArcCoverage *c, ArcCoverHandle *h) {
    c->lab_count = h->lab_count;
    c->labels = new_elements<ArcLabel>(c->lab_count);
    if (h->lab_attributes_open) {
        c->lab_attributes = 1;
        take_pat(c, h, h->lab_count);
    }
    for (int k = 1; k <= c->lab_count; ++k) {
        ArcLabel &l = c->labels[k];
        bool attributes_ok = true;
        if (read_with_attributes(h, ARC_KIND_LAB, k, &attributes_ok) != 0 || !attributes_ok) {
            l.deleted = 1;
            continue;
        }
        if (c->lab_attributes)
            store_current_values(c->pat_items, h->pat_items, c->pat_item_count, k);
        l.id = h->lab_id;
        l.polygon = h->lab_polygon;
        l.x = h->lab_x;
        l.y = h->lab_y;
    }
}

void load_rest(ArcCoverage *c, ArcCoverHandle *h) {
    c->prj_count = h->prj_count;
    c->prj_lines = new_elements<ArcPrjLine>(c->prj_count);
    for (int k = 1; k <= c->prj_count; ++k) {
        if (ksmarc_read(h, ARC_KIND_PRJ, k) != 0 || h->prj_length <= 0)
            continue;
        ArcPrjLine &line = c->prj_lines[k];
        line.length = h->prj_length;
        line.bytes = static_cast<char *>(aio_malloc_or_die(static_cast<size_t>(line.length)));
        memcpy(line.bytes, h->prj_line, static_cast<size_t>(line.length));
    }
    c->tol_count = h->tol_count;
    c->tolerances = new_elements<ArcTolerance>(c->tol_count);
    for (int k = 1; k <= c->tol_count; ++k) {
        ArcTolerance &t = c->tolerances[k];
        if (ksmarc_read(h, ARC_KIND_TOL, k) != 0) {
            t.deleted = 1;
            continue;
        }
        t.kind = h->tol_kind;
        t.flag = h->tol_flag;
        t.value = h->tol_value;
    }
    c->tic_count = h->tic_count;
    c->tics = new_elements<ArcTic>(c->tic_count);
    for (int k = 1; k <= c->tic_count; ++k) {
        ArcTic &t = c->tics[k];
        if (ksmarc_read(h, ARC_KIND_TIC, k) != 0) {
            t.deleted = 1;
            continue;
        }
        t.id = h->tic_id;
        t.x = h->tic_x;
        t.y = h->tic_y;
    }
}

void empty_arrays(ArcCoverage *c) {
    c->arcs = new_elements<ArcArc>(0);
    c->polygons = new_elements<ArcPolygon>(0);
    c->centroids = new_elements<ArcCentroid>(0);
    c->texts = new_elements<ArcText>(0);
    c->labels = new_elements<ArcLabel>(0);
    c->prj_lines = new_elements<ArcPrjLine>(0);
    c->tolerances = new_elements<ArcTolerance>(0);
    c->tics = new_elements<ArcTic>(0);
}

} // namespace

namespace arcinfo {

ArcInfoField *copy_definitions(const ArcInfoField *items, int count, int records) {
    if (count <= 0)
        return nullptr;
    auto *copy = static_cast<ArcInfoField *>(
        aio_malloc_or_die(sizeof(ArcInfoField) * static_cast<size_t>(count)));
    for (int i = 0; i < count; ++i) {
        copy[i] = items[i];
        copy[i].name = aio_strsave(items[i].name);
        copy[i].value.text = nullptr;
        copy[i].values = static_cast<ArcInfoValue *>(
            aio_malloc_or_die(sizeof(ArcInfoValue) * static_cast<size_t>(records + 1)));
    }
    return copy;
}

void store_current_values(ArcInfoField *to, const ArcInfoField *from, int count, int k) {
    for (int i = 0; i < count; ++i) {
        ArcInfoValue &v = to[i].values[k];
        if (is_text_item(from[i])) {
            aio_safe_free(v.text);
            v.text = from[i].value.text && from[i].value.text[0] ? aio_strsave(from[i].value.text)
                                                                 : nullptr;
        } else if (from[i].type == 5) {
            v.integer = from[i].value.integer;
        } else if (from[i].type == 6) {
            v.real = from[i].value.real;
        }
    }
}

} // namespace arcinfo

extern "C" {

int ksmarc_load_cover(const char *workspace, const char *cover, ArcCoverage **coverage) {
    if (!coverage || *coverage) {
        ai_error::message("ksmarc_lib: ksmarc_load_cover() handed a non-NULL cover ptr\n");
        return 1;
    }
    ArcWorkspace *ws = nullptr;
    if (ksmarc_open_ws(workspace, &ws) != 0) {
        ai_error::message("ksmarc_lib: ksmarc_load_cover() opening the workspace '%s' has failed\n",
                          workspace ? workspace : "");
        return 1;
    }
    ArcCoverHandle *h = nullptr;
    if (ksmarc_open_cover(cover, ws, &h) != 0) {
        ai_error::message("ksmarc_lib: ksmarc_load_cover() opening the cover '%s' has failed\n",
                          cover ? cover : "");
        ksmarc_close_ws(&ws);
        return 1;
    }
    const Step steps[] = {
        {ARC_KIND_ARC, 1,
         "ksmarc_lib: ksmarc_load_cover() opening the cover file ARC has failed\n"},
        {ARC_KIND_PAL, 1,
         "ksmarc_lib: ksmarc_load_cover() opening the cover file Polygon has failed\n"},
        {ARC_KIND_CNT, 0,
         "ksmarc_lib: ksmarc_load_cover() opening the cover Polygon Centroid file has failed\n"},
        {ARC_KIND_TXT, 0,
         "ksmarc_lib: ksmarc_load_cover() opening the cover file TEXT has failed\n"},
        {ARC_KIND_LAB, 1,
         "ksmarc_lib: ksmarc_load_cover() opening the cover file Point has failed\n"},
        {ARC_KIND_PRJ, 0,
         "ksmarc_lib: ksmarc_load_cover() opening the cover file PRJ has failed\n"},
        {ARC_KIND_TOL, 0,
         "ksmarc_lib: ksmarc_load_cover() opening the cover file TOL has failed\n"},
        {ARC_KIND_TIC, 0,
         "ksmarc_lib: ksmarc_load_cover() opening the cover file TIC has failed\n"},
    };
    const ArcCoverFile *files[] = {&h->arc_file, &h->pal_file, &h->cnt_file, &h->txt_file,
                                   &h->lab_file, &h->prj_file, &h->tol_file, &h->tic_file};
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        if (!files[i]->present)
            continue;
        if (ksmarc_open_cover_file(h, steps[i].kind, steps[i].attributes) != 0) {
            ai_error::message("%s", steps[i].message);
            close_all(&h, &ws);
            return 1;
        }
    }
    auto *c = static_cast<ArcCoverage *>(aio_malloc_or_die(sizeof(ArcCoverage)));
    c->workspace = aio_strsave(workspace);
    c->name = aio_strsave(cover);
    c->dbase = ws->dbase;
    c->swap = h->swap;
    c->ext_naming = h->ext_naming;
    c->double_precision = h->double_precision;
    c->xmin = h->xmin;
    c->ymax = h->ymax;
    c->xmax = h->xmax;
    c->ymin = h->ymin;
    c->arc_present = h->arc_file.present;
    c->aat_present = h->aat_file.present;
    c->lab_present = h->lab_file.present;
    c->pal_present = h->pal_file.present;
    c->pat_present = h->pat_file.present;
    c->cnt_present = h->cnt_file.present;
    c->tic_present = h->tic_file.present;
    c->tol_present = h->tol_file.present;
    c->prj_present = h->prj_file.present;
    c->txt_present = h->txt_file.present;
    c->arc_buffer_size = 8032;
    c->pal_buffer_size = 120044;
    c->cnt_buffer_size = 428;
    c->txt_buffer_size = ARC_TEXT_CHARS;
    load_arcs(c, h);
    load_polygons(c, h);
    load_texts(c, h);
    load_labels(c, h);
    load_rest(c, h);
    close_all(&h, &ws);
    *coverage = c;
    return 0;
}

int ksmarc_unload_cover(ArcCoverage **coverage) {
    if (!coverage || !*coverage)
        return 1;
    ArcCoverage *c = *coverage;
    for (int k = 1; k <= c->arc_count; ++k)
        aio_safe_free(c->arcs[k].vertices);
    for (int k = 1; k <= c->pal_count; ++k)
        aio_safe_free(c->polygons[k].arcs);
    for (int k = 1; k <= c->cnt_count; ++k)
        aio_safe_free(c->centroids[k].labels);
    for (int k = 1; k <= c->txt_count; ++k)
        aio_safe_free(c->texts[k].chars);
    for (int k = 1; k <= c->prj_count; ++k)
        aio_safe_free(c->prj_lines[k].bytes);
    arc_free_items(c->aat_items, c->aat_item_count, c->aat_count);
    arc_free_items(c->pat_items, c->pat_item_count, c->pat_count);
    aio_safe_free(c->arcs);
    aio_safe_free(c->polygons);
    aio_safe_free(c->centroids);
    aio_safe_free(c->texts);
    aio_safe_free(c->labels);
    aio_safe_free(c->prj_lines);
    aio_safe_free(c->tolerances);
    aio_safe_free(c->tics);
    aio_safe_free(c->workspace);
    aio_safe_free(c->name);
    aio_safe_free(c);
    *coverage = nullptr;
    return 0;
}

int ksmarc_new_cover(ArcCoverage **coverage) {
    if (!coverage || *coverage) {
        ai_error::message("ksmarc_lib: ksmarc_new_cover() handed a non-NULL cover ptr\n");
        return 1;
    }
    auto *c = static_cast<ArcCoverage *>(aio_malloc_or_die(sizeof(ArcCoverage)));
    c->double_precision = 1;
    c->arc_buffer_size = 8032;
    c->pal_buffer_size = 120044;
    c->cnt_buffer_size = 428;
    c->txt_buffer_size = ARC_TEXT_CHARS;
    empty_arrays(c);
    *coverage = c;
    return 0;
}

} // extern "C"
