// Water correction of a saved balanced algorithm: each colour layer that calls "wbalance" gets,
// in proportion to its image's water factor, a blend of a transform that maps its output
// histogram onto that of the same layer without the water-balance call.

#include "kestrum_ng/ksm_balance.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/engine/transforms.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/msstats.h"
#include "ksm_transform_histogram.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Opens the algorithm of the first listed file, reshapes the last linear transform of its
// qualifying colour layers and writes it back under the same name. A qualifying layer is copied
// twice into a scratch algorithm, which is rendered at a small size to collect histograms for the
// two copies. The transform found by matching them is merged into the layer's own, weighted by a
// factor worked out from the image's region statistics. That factor has to be computed before the
// render, because the same call sets the scratch algorithm's extents. The scratch copies are
// removed again before the next layer, and a failed match ends the run with nothing saved.
Transform *last_transform(Stream *layer) {
    Transform *t = layer->transforms;
    while (t != nullptr && t->next != nullptr)
        t = t->next;
    return t;
}

// The list head moves on and both links are cleared before each node is freed, so the freed node
// no longer refers to the rest of the list. The layer ends with a null list.
void free_transforms(Stream *layer) {
    while (layer->transforms != nullptr) {
        Transform *t = layer->transforms;
        layer->transforms = t->next;
        t->next = t->prev = nullptr;
        ef_transform(t);
    }
}

// Takes the layer out without freeing it; the caller still owns it. Its own links are cleared last
// because both neighbours are patched through them.
void unlink_layer(Surface *surface, Stream *layer) {
    if (layer->previous != nullptr)
        layer->previous->next = layer->next;
    else
        surface->streams = layer->next;
    if (layer->next != nullptr)
        layer->next->previous = layer->previous;
    layer->next = layer->previous = nullptr;
}

void push_front(Surface *surface, Stream *layer) {
    layer->previous = nullptr;
    layer->next = surface->streams;
    if (surface->streams != nullptr)
        surface->streams->previous = layer;
    surface->streams = layer;
}

} // namespace

// Weight 0 returns a and weight 1 returns b, so w is the share of the second value.
double CKSMBalanceUt::linear_scale(double a, double b, double w) {
    return (1 - w) * a + w * b;
}

// Reads the height at x on the straight line through p and q. With p = (0,0), q = (100,50) and x =
// 40 the result is 20. Two points at the same x give p's height instead of a division by zero, and
// negative heights are raised to 0.
double CKSMBalanceUt::get_corresp_yval(double x, const TransformPoint *p, const TransformPoint *q) {
    if (p == nullptr || q == nullptr)
        return 0.0;
    const double y = q->x != p->x ? (q->y - p->y) * (x - p->x) / (q->x - p->x) + p->y : p->y;
    return y > 0 ? y : 0.0;
}

// Walks both point lists in step, which needs each to be sorted by ascending x. An x found in one
// list only is interpolated on the other before blending. With w = 0.25, a destination through
// (0,0) and (255,255) and a source point (100,200), the destination reads 100 there and the merged
// point is (100,125). On unusable input the destination is left as it was.
void CKSMBalanceUt::linear_transform_merge(Transform *destination, Transform *source, double w) {
    if (w < 0 || w > 1 || destination == nullptr || source == nullptr)
        return;
    LinearDef *d = transform_lineardef(destination);
    const LinearDef *s = transform_lineardef(source);
    // Equal first x values make the first pass consume a point from both lists, so i and j are at
    // least 1 whenever a neighbour at i - 1 or j - 1 is needed for interpolation.
    if (d == nullptr || s == nullptr || d->NumberOfPoints < 1 || s->NumberOfPoints < 1 ||
        d->Points[0].x != s->Points[0].x)
        return;
    const int nd = d->NumberOfPoints, ns = s->NumberOfPoints;
    const TransformPoint *D = d->Points, *S = s->Points;
    std::vector<TransformPoint> out;
    out.reserve(static_cast<size_t>(nd + ns));
    int i = 0, j = 0;
    while (i < nd || j < ns) {
        if (i < nd && j < ns) {
            if (D[i].x == S[j].x) {
                out.push_back({D[i].x, linear_scale(D[i].y, S[j].y, w)});
                ++i, ++j;
            } else if (D[i].x < S[j].x) {
                out.push_back(
                    {D[i].x,
                     linear_scale(
                         D[i].y, get_corresp_yval(D[i].x, j > 0 ? &S[j - 1] : nullptr, &S[j]), w)});
                ++i;
            } else {
                out.push_back({S[j].x, linear_scale(get_corresp_yval(
                                                        S[j].x, i > 0 ? &D[i - 1] : nullptr, &D[i]),
                                                    S[j].y, w)});
                ++j;
            }
        } else if (i < nd) { // the source ran out: the longer list's tail stays
            // Tail points are copied unweighted, since the other list has no segment left to
            // interpolate on.
            out.push_back(D[i++]);
        } else {
            out.push_back(S[j++]);
        }
    }
    auto *points =
        static_cast<TransformPoint *>(malloc_array_or_die(out.size(), sizeof(TransformPoint)));
    std::copy(out.begin(), out.end(), points);
    // The old array can go only now: D points into it and was read throughout the merge.
    safe_free(d->Points);
    d->Points = points;
    d->NumberOfPoints = static_cast<int32_t>(out.size());
    trans_scrap_lines(destination);
}

// Returns a weight from 0 to 1 for how far the image's 5 by 5 grid of balance regions lies below a
// threshold scaled by f. It also writes the image's extents through the two corner pointers, which
// the caller uses for the scratch algorithm. A missing layer, an unreadable header, a non-raster
// dataset or failed extents give 0.
double CKSMBalanceUt::water_factor(double f, Stream *layer, Dscoord *topLeft,
                                   Dscoord *bottomRight) {
    if (layer == nullptr)
        return 0;
    DatasetHeader *h = layer->dshdr;
    DatasetHeader *read = nullptr;
    if (h == nullptr) {
        if (layer->Dataset == nullptr || layer->Dataset[0] == '\0')
            return 0;
        char *path = nullptr;
        // If no absolute path can be built, the dataset name is tried as it stands.
        if (KSM_build_abs_fspec(&path, nullptr, layer->Dataset) != 0 || path == nullptr)
            path = strsave(layer->Dataset);
        if (eg_dshdr_alg_or_kss(&read, path) != 0)
            read = nullptr;
        safe_free(path);
        h = read;
    }
    // Every exit after this point goes through here, so a header read above is released while one
    // that belongs to the layer is left alone.
    auto done = [&](double v) {
        if (read != nullptr)
            ef_dshdr(read);
        return v;
    };
    if (h == nullptr || h->DataType != DataType_Raster)
        return done(0);
    if (setup_extents_from_dsh(h, topLeft, bottomRight) != 0)
        return done(0);
    const int count = h->rasterinfo.NrOfBands;
    int band = 0;
    if (layer->formula.nr_args > 0 && layer->formula.args[0].BandNumber != nullptr) {
        if (std::sscanf(layer->formula.args[0].BandNumber, "%d", &band) != 1)
            band = 0;
        // Band text counts from 1 and the statistics arrays from 0; a number out of range falls
        // back to the first band.
        if (band > 0)
            --band;
        if (band >= count || band < 0)
            band = 0;
        // For a header that carries an algorithm the band order is reversed: with three bands,
        // text "1" becomes index 0 and then 2.
        if (h->algorithm != nullptr)
            band = count - band - 1;
    }
    // These entries start out uninitialised and are read only where the matching have flag is set.
    double value[25];
    bool have[25] = {};
    double largest = 0;
    bool any = false;
    for (const RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next) {
        // The length test keeps the offset of 20 used below inside the name; the five characters
        // after the 15-character prefix are not examined.
        if (r->Type != Region_Class || r->RegionName == nullptr ||
            std::strncmp(r->RegionName, "Balance Wizard ", 15) != 0 ||
            std::strlen(r->RegionName) < 20 || r->stats == nullptr)
            continue;
        int row = -1, column = -1;
        if (std::sscanf(r->RegionName + 20, "[%d,%d]", &row, &column) != 2 || row < 0 || row > 4 ||
            column < 0 || column > 4)
            continue;
        const Stats *s = r->stats;
        // A region whose statistics lack the arrays or the band counts as 255.
        double v = 255.0;
        if (s->MinimumValue != nullptr && s->MaximumValue != nullptr && s->MeanValue != nullptr &&
            band >= 0 && band < s->NumberOfBands) {
            const double a = s->MeanValue[band] - s->MinimumValue[band];
            const double b = s->MaximumValue[band] - s->MeanValue[band];
            // Adds half the full range to the larger of the two distances from the mean. Minimum
            // 20, mean 60 and maximum 120 give a = 40 and b = 60, so v = 50 + 60 = 110.
            v = (a + b) * 0.5 + std::max(a, b);
            if (v < 0) // statistics whose minimum or maximum lies beyond the mean spread nothing
                v = 0;
        }
        // Row 2, column 3 lands at index 13. If two regions name the same cell, the later one in
        // the list replaces the value.
        value[row * 5 + column] = v;
        have[row * 5 + column] = true;
        largest = any ? std::max(largest, v) : v;
        any = true;
    }
    // The largest value, but at least 90, sets the scale. With a largest value of 200 and f = 0.5,
    // t is 100, and a cell of 25 adds 0.75 to the sum. When f is 0, t is 0 and no value lies below
    // it, so the division is never reached.
    const double t = (largest >= 90 ? largest : 90) * f;
    double sum = 0;
    for (int q = 0; q < 25; ++q) // missing quads add nothing
        if (have[q] && value[q] < t)
            sum += 1 - value[q] / t;
    // 0.04 is one twenty-fifth, so the sum is averaged over the whole grid even when cells are
    // missing.
    return done(sum * 0.04);
}

// Renders the algorithm once at 400 by 400 and gives its active layers' transforms copies of the
// histograms gathered on the way. The corners must already be set, since the canvas is taken from
// them. Failure is not returned to the caller; the transforms simply receive no histogram here.
void CKSMBalanceUt::do_histograms(Algorithm *a) {
    a->OutputWidth = a->OutputHeight = 400;
    a->CanvasWidth = a->CanvasHeight = 400;
    a->DotsPerInchAcross = a->DotsPerInchDown = 1.0;
    a->XOffset = a->YOffset = 0;
    a->CalcHistograms = 1;
    a->AdjustedBottomRight = a->BottomRightCorner;
    a->CanvasTopLeft = a->TopLeftCorner;
    a->CanvasBottomRight = a->BottomRightCorner;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_rgbh(a, &error);
    if (vds == nullptr) {
        if (error != nullptr)
            report_error("err \"%s\"\nUnable to open VDS for temp alg\n", error);
        safe_free(error);
        return;
    }
    std::vector<unsigned char> line(1600);
    void *buffers[1] = {line.data()};
    // The pixels are not used; all 400 lines are read for the sake of the histograms.
    for (int y = 0; y < 400; ++y)
        if (vds_read(vds, buffers, nullptr, 0) != 0) {
            vds_close(&vds);
            return;
        }
    const Histogram *list = vds_get_histograms(vds);
    for (Stream *layer = a->surfaces != nullptr ? a->surfaces->streams : nullptr; layer != nullptr;
         layer = layer->next) {
        if (layer->TurnedOff)
            continue;
        for (Transform *t = layer->transforms; t != nullptr; t = t->next)
            for (const Histogram *h = list; h != nullptr; h = h->next) {
                // Histograms are tied to their transforms by id, not by position in the list.
                if (h->TransformID != t->Id)
                    continue;
                kestrum_ng::adopt_histogram_copy(t, h);
            }
    }
    vds_close(&vds);
}

// Returns 0 on every path, so failures show only through report_error.
int CKSMBalanceUt::water_match_adjust() {
    if (m_files.size() == 0)
        return 0;
    BalanceFileStruct *e = m_files[0];
    Algorithm *a = nullptr;
    if (eg_algorithm(&a, e->name != nullptr ? e->name : "") != 0 || a == nullptr) {
        report_error("Unable to open water match algorithm:\n%s\n", KSS_error_text());
        if (a != nullptr)
            ef_algorithm(a);
        return 0;
    }
    Surface *last = a->surfaces;
    while (last != nullptr && last->next != nullptr)
        last = last->next;
    // The walk starts at the last layer of the last surface and goes back through the previous
    // links. That last layer also decides whether RGB or pseudo layers are handled.
    Stream *top = last != nullptr ? last->streams : nullptr;
    while (top != nullptr && top->next != nullptr)
        top = top->next;
    if (last == nullptr || top == nullptr) {
        report_error("Unable to read algorithm");
        ef_algorithm(a);
        return 0;
    }
    int mode = 0;
    if (top->Type == Stream_Red || top->Type == Stream_Green || top->Type == Stream_Blue)
        mode = ColorMode_RGB;
    else if (top->Type == Stream_Pseudo)
        mode = ColorMode_PSEUDO;
    else {
        report_error("First layer not RGB or pseudo");
        ef_algorithm(a);
        return 0;
    }
    Algorithm *temp = nullptr;
    df_algorithm(&temp);
    ef_coordspace_contents(&temp->coordspace);
    cp_coordspace_noalloc(&temp->coordspace, &a->coordspace);
    Surface *ts = temp->surfaces;
    ts->ColorMode = mode;
    while (ts->streams != nullptr) { // the default layer goes
        Stream *s = ts->streams;
        unlink_layer(ts, s);
        ef_stream(s);
    }
    // Cleared so that it cannot refer to one of the layers just freed.
    temp->current_layer = nullptr;
    const double f = e->water_factor;
    bool failed = false;
    for (Stream *layer = top; layer != nullptr && !failed; layer = layer->previous) {
        const bool colour = mode == ColorMode_RGB
                                ? layer->Type >= Stream_Red && layer->Type <= Stream_Blue
                                : layer->Type == Stream_Pseudo;
        Transform *own = last_transform(layer);
        if (!colour || own == nullptr || own->Type != Transform_Linear)
            continue;
        const double w = water_factor(f, layer, &temp->TopLeftCorner, &temp->BottomRightCorner);
        const char *text = layer->formula.text != nullptr ? layer->formula.text : "";
        const char *call = std::strstr(text, "wbalance");
        // A weight of 0.05 or less is treated as no correction, and writing the range test this
        // way also rejects a NaN.
        if (!(w > 0.05 && w <= 1.0) || call == nullptr)
            continue;
        Stream *plain = nullptr, *water = nullptr;
        cp_stream(&plain, layer);
        cp_stream(&water, layer);
        // Everything from the call onward gives way to the bare input: "if not inregion('Image')
        // THEN NULL ELSE wbalance(i1,cellx(),celly(),0.3)" becomes "if not inregion('Image') THEN
        // NULL ELSE i1".
        const std::string stripped = std::string(text, static_cast<size_t>(call - text)) + "i1";
        safe_free(plain->formula.text);
        plain->formula.text = strsave(stripped.c_str());
        // Both copies start from one fresh linear transform, so the layer's existing adjustments
        // do not enter the comparison. They are switched on because do_histograms skips layers
        // that are turned off.
        for (Stream *copy : {plain, water}) {
            free_transforms(copy);
            df_transform(&copy->transforms, Transform_Linear);
            copy->TurnedOff = 0;
        }
        push_front(ts, plain);
        push_front(ts, water); // the water copy first
        do_histograms(temp);
        const bool matched = trans_hist_match(temp, plain) == 0 && water->transforms != nullptr;
        Transform *T = nullptr;
        // The matched transform is copied out because the water layer that holds it is freed
        // before the merge.
        if (matched)
            cp_transform(&T, last_transform(water));
        unlink_layer(ts, water);
        unlink_layer(ts, plain);
        ef_stream(water);
        ef_stream(plain);
        if (!matched || T == nullptr) {
            report_error("Unable to match colours");
            failed = true;
            break;
        }
        linear_transform_merge(own, T, w);
        ef_transform(T);
    }
    // Merges so far exist only in memory, so skipping the write after a failure leaves the saved
    // file without a partial correction.
    if (!failed && ep_algorithm(a, e->name) != 0)
        report_error("%s:\n%s\n", e->name, KSS_error_text());
    ef_algorithm(temp);
    ef_algorithm(a);
    return 0;
}
