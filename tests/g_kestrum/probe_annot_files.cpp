// The probe's steps for annotation files (see probe_annot_files.h).
#include "probe_annot_files.h"

#include "annot_load.h"
#include "annot_state.h"
#include "canvas.h"
#include "startup.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "rovuzu/rovuzu.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void dump_object(const VectorObject *o) {
    printf("obj: type %d page %d attrib '%s'", o->type, o->page_flag, o->attrib ? o->attrib : "");
    switch (o->type) {
    case VOBJ_POLY:
    case VOBJ_BOX:
    case VOBJ_POLYGON:
    case VOBJ_MAP_BOX:
    case VOBJ_MAP_POLYGON:
        printf(" closed %d width %g colour %d %d %d fill %d pen %d n %d\n", o->poly.closed,
               static_cast<double>(o->poly.width), o->poly.clr[0], o->poly.clr[1], o->poly.clr[2],
               o->poly.fill, o->poly.pen, o->poly.npts);
        for (int i = 0; i < o->poly.npts; i++)
            printf("pt: %.17g %.17g\n", o->poly.pts[i].x, o->poly.pts[i].y);
        if (o->type == VOBJ_BOX || o->type == VOBJ_MAP_BOX)
            printf("corners: %.17g %.17g %.17g %.17g\n", o->x1, o->y1, o->x2, o->y2);
        break;
    default:
        printf(" at %.17g %.17g\n", o->x, o->y);
    }
}

} // namespace

bool annot_files_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "annot-load") {
        std::string name;
        int keep = 0;
        words >> name >> keep;
        printf("annot-load: %d\n", annot_load_file(name.empty() ? nullptr : name.c_str(), keep));
        return true;
    }
    if (step == "annot-wait") {
        // Until no load runs, waits or has batches on their way (at most a minute).
        annot_load_set_batch_observer([](int n) { printf("batch %d\n", n); });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (annot_load_outstanding() > 0 && std::chrono::steady_clock::now() < until) {
            // Steps run inside a client event, so the queue's events are run here directly.
            veventProcessFor(20);
            veventFlushProcessing();
        }
        veventProcessFor(50);
        veventFlushProcessing();
        annot_load_set_batch_observer(nullptr);
        printf("annot-wait: %s\n", annot_load_outstanding() ? "timeout" : "done");
        return true;
    }
    if (step == "annot-busy") {
        printf("annot-busy: running %d outstanding %d\n", annot_load_busy(),
               annot_load_outstanding());
        return true;
    }
    if (step == "annot-close") {
        // Closes the current window's annotation as closing the window does.
        const auto t0 = std::chrono::steady_clock::now();
        annot_close_window(0, annot_state_of(current_dest));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        printf("annot-close: %s\n", ms < 500 ? "at once" : "late");
        return true;
    }
    if (step == "annot-load-chooser") {
        annot_load_chooser(annot_state_of(current_dest));
        printf("annot-load-chooser: %d\n", annot_load_chooser_shown());
        return true;
    }
    if (step == "annot-region-header") {
        char *h = annot_default_region_header(current_dest ? current_dest->algorithm : nullptr);
        printf("region-header: %s\n", h ? h : "-");
        free(h);
        return true;
    }
    if (step == "annot-dump") {
        const AnnotDataStruct *s = annot_state_of(current_dest);
        if (!s) {
            printf("annot-dump: no annotation\n");
            return true;
        }
        int n = 0;
        for (const VectorObject *o = s->first; o; o = o->next)
            n++;
        printf("annot-dump: kind %d objects %d items %d modified %d file %s layer %s\n", s->kind, n,
               s->object_count, s->modified, s->file_name ? s->file_name : "-",
               s->layer && s->layer->Dataset ? s->layer->Dataset : "-");
        for (const VectorObject *o = s->first; o; o = o->next)
            dump_object(o);
        return true;
    }
    return false;
}
