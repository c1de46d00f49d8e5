// The probe's steps for the layout of annotation objects (probe_size.h).
#include "probe_size.h"
#include "current_window.h"

#include "annot_hit.h"
#include "annot_size.h"
#include "annot_state.h"
#include "records.h"

#include "kestrum/records/algorithm.h"

#include <cstdio>

namespace {

void print_rect(const char *head, const vrect &r) {
    printf("%s %d %d %d %d", head, r.x, r.y, r.w, r.h);
}

void rects_step(AnnotDataStruct *s) {
    for (int i = 0; i < vdomainGetObjectCount(s->domain); i++) {
        vdomainObject *o = vdomainGetObjectAt(s->domain, i);
        printf("rect: %d", i);
        print_rect("", o->bounds);
        if (const vrect *r = annot_item_rect(s->domain, o))
            print_rect(" item", *r);
        else
            printf(" item none");
        printf("\n");
    }
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    vrect all{0, 0, 0, 0};
    annot_selection_rect(s->domain, &all, set);
    if (set)
        vdomainDestroyObjectSet(set);
    print_rect("selection:", all);
    printf("\n");
}

int selected_count(AnnotDataStruct *s) {
    vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
    const int n = set ? static_cast<int>(set->objects.size()) : 0;
    if (set)
        vdomainDestroyObjectSet(set);
    return n;
}

} // namespace

bool size_probe_step(const std::string &step, std::istringstream &words) {
    if (step != "size-rects" && step != "size-matrices" && step != "size-rebuild" &&
        step != "size-resize" && step != "size-extent")
        return false;
    AnnotDataStruct *s = current_dest ? annot_state_of(current_dest) : nullptr;
    if (!s || !s->domain) {
        printf("%s: no annotation\n", step.c_str());
        return true;
    }
    if (step == "size-rects") {
        rects_step(s);
    } else if (step == "size-matrices") {
        static const char *const names[4] = {"window-to-map", "map-to-window", "map-to-page",
                                             "page-to-map"};
        for (int m = 0; m < 4; m++) {
            printf("matrix: %s", names[m]);
            for (double v : s->view_matrices[m])
                printf(" %.17g", v);
            printf("\n");
        }
        printf("dots-per-point: %.17g\n", s->points_to_pixels);
    } else if (step == "size-rebuild") {
        const int r = annot_size_rebuild(current_dest);
        printf("rebuild: %d objects %d selected %d\n", r, vdomainGetObjectCount(s->domain),
               selected_count(s));
    } else if (step == "size-resize") {
        int x = 0, y = 0, w = 0, h = 0;
        words >> x >> y >> w >> h;
        s->drag_rect = {static_cast<short>(x), static_cast<short>(y), static_cast<short>(w),
                        static_cast<short>(h)};
        vdomainObjectSet *set = vdomainGetObjectSet(s->domain, s->selection);
        const int n = set ? static_cast<int>(set->objects.size()) : 0;
        if (n == 1) {
            vdomainObject *one = set->objects[0];
            vdomainDestroyObjectSet(set);
            annot_size_object(one, s);
        } else {
            if (set)
                annot_selection_rect(s->domain, &s->drag_start_rect, set);
            if (set)
                vdomainDestroyObjectSet(set);
            annot_size_apply(s);
        }
        printf("resize: objects %d\n", n);
    } else {
        annot_update_scroll_extent(s);
        const Stream *l = s->layer;
        if (l)
            printf("extent: %.17g %.17g %.17g %.17g\n", l->TopLeftCorner.x, l->TopLeftCorner.y,
                   l->BottomRightCorner.x, l->BottomRightCorner.y);
        else
            printf("extent: no layer\n");
    }
    return true;
}
