// GO: an algorithm run to completion through a red-green-blue-height virtual dataset, so that
// the histograms the run gathers reach its transforms.
#include "be_objects.h"
#include "be_values.h"

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"

#include <cstdint>
#include <cstdlib>
#include <string>

void (*be_setup_output_hook)(Algorithm *algorithm) = nullptr;

namespace {

// The datasets of the algorithm's layers that have none loaded: through the program's loader,
// else the header alone.
void load_layers(Algorithm *a) {
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            if (l->dshdr || !l->Dataset || !*l->Dataset)
                continue;
            if (be_load_layer_hook)
                be_load_layer_hook(a, l, l->Dataset);
            else {
                DatasetHeader *h = nullptr;
                if (eg_dshdr(&h, l->Dataset) == 0)
                    l->dshdr = h;
            }
        }
}

void give_histograms(Transform *t, const Histogram *list) {
    for (; t; t = t->next)
        for (const Histogram *h = list; h; h = h->next)
            if (h->TransformID == t->Id) {
                Histogram *copy = nullptr;
                if (cp_histogram(&copy, h) == 0 && copy) {
                    copy->next = nullptr;
                    if (t->histogram)
                        ef_histogram(t->histogram);
                    t->histogram = copy;
                }
                break;
            }
}

} // namespace

int be_go_alg(Algorithm *a, int width, int height) {
    be_set_error(0, nullptr);
    if (!a) {
        be_set_error(1, "NULL Algorithmn pointer passed to be_go_alg()");
        return 0;
    }
    if (a->DotsPerInchAcross < 1.0)
        a->DotsPerInchAcross = 95.0;
    if (a->DotsPerInchDown < 1.0)
        a->DotsPerInchDown = 95.0;
    a->OutputWidth = width;
    a->OutputHeight = height;
    load_layers(a);
    if (be_setup_output_hook)
        be_setup_output_hook(a);
    else {
        // Without the program: the core of its set-up, histograms asked for.
        a->CalcHistograms = 1;
        a->XOffset = a->YOffset = 0;
        adjust_for_aspect(a, 100.0, 100.0);
        a->CanvasTopLeft = a->TopLeftCorner;
        a->CanvasBottomRight = a->BottomRightCorner;
        a->Colour24Flag = 1;
    }
    auto *line = static_cast<uint32_t *>(calloc(width > 0 ? static_cast<size_t>(width) : 1, 4));
    if (!line) {
        be_set_error(1, "Could not Allocate memory buffer for Go Algorithm");
        return 0;
    }
    const int32_t view_mode = a->ViewMode;
    a->ViewMode = 0;
    char *message = nullptr;
    VDataset *vds = vds_open_alg_rgbh(a, &message);
    if (!vds) {
        be_set_error(1, "Go Algorithm failed - could not open Virtual Dataset: %s",
                     message ? message : "");
        safe_free(message);
        a->ViewMode = view_mode;
        free(line);
        return 0;
    }
    safe_free(message);
    int ok = 1;
    void *lines[1] = {line};
    for (int i = 0; i < height; i++)
        if (vds_read(vds, lines, nullptr, 0) != 0) {
            be_set_error(1, "Virtual Dataset Read error");
            ok = 0;
            break;
        }
    const Histogram *list = vds_get_histograms(vds);
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            for (StreamInput *in = l->inputs; in; in = in->next)
                give_histograms(in->transforms, list);
            give_histograms(l->transforms, list);
        }
    a->ViewMode = view_mode;
    vds_close(&vds);
    free(line);
    return ok;
}
