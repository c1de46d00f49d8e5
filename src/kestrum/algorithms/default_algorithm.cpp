// Default algorithms of datasets and the small histogram pass that sets their transforms.

#include "kestrum/algorithms/default_algorithm.h"

#include "kestrum/algorithms/engine_services.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/core_settings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// Builds an algorithm from a dataset path and, on request, tunes its output transforms from small
// trial renderings. One layer is set up from the dataset and split into red, green and blue layers
// when there are more than two bands; the algorithm then takes its space and the union of the
// layers' extents. Rendering passes copy histograms into the transforms, and the engine derives
// limits or clipping from them. This constant is the side of the trial rendering in pixels and
// also its dots per inch.
constexpr int kPassSize = 100;

bool ends_with_ci(const char *s, const char *suffix) {
    const size_t n = std::strlen(s), m = std::strlen(suffix);
    // The length test comes first, so the pointer never moves before the start of a shorter
    // string.
    return n >= m && KSS_strcasecmp(s + n - m, suffix) == 0;
}

// Accepts the bare colour or the colour followed by " layer"; a band without a name matches
// nothing.
bool names_colour(const BandId &b, const char *colour) {
    if (b.Value == nullptr)
        return false;
    return KSS_strcasecmp(b.Value, colour) == 0 ||
           KSS_strcasecmp(b.Value, (std::string(colour) + " layer").c_str()) == 0;
}

// The union of the active layers' extents, through the cells of a header over the algorithm.
void union_of_layers(Algorithm *a) {
    DatasetHeader fake{};
    if (KSS_setup_fake_dshdr(&fake, a) != 0)
        return;
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    // The first layer seeds the bounds, so the zeros above never enter the union. Cells
    // (0,0)-(100,50) and (40,-10)-(120,30) give (0,-10)-(120,50).
    bool any = false, ok = true;
    for (Stream *l = first_active_stream_in_alg(a); l != nullptr && ok;
         l = next_active_stream_in_alg(a, l)) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ok = cvt_any_coord_to_cell(&l->coordspace, &l->TopLeftCorner, &fake, &x1, &y1) == 0 &&
             cvt_any_coord_to_cell(&l->coordspace, &l->BottomRightCorner, &fake, &x2, &y2) == 0;
        if (!ok)
            break;
        min_x = any ? std::min(min_x, x1) : x1;
        min_y = any ? std::min(min_y, y1) : y1;
        max_x = any ? std::max(max_x, x2) : x2;
        max_y = any ? std::max(max_y, y2) : y2;
        any = true;
    }
    Dscoord tl{}, br{};
    // Both corners are converted into temporaries first, so the algorithm gets both new corners or
    // keeps both old ones.
    if (ok && any && cvt_cell_to_coord(&fake, min_x, min_y, &tl) == 0 &&
        cvt_cell_to_coord(&fake, max_x, max_y, &br) == 0) {
        a->TopLeftCorner = tl;
        a->BottomRightCorner = br;
    }
    ef_dshdr_contents(&fake);
}

// Hands the algorithm out before any step that can fail, so the caller must free it even when an
// error is returned.
int build(Algorithm **out, const char *path) {
    Algorithm *a = nullptr;
    df_algorithm(&a);
    *out = a;
    Surface *s = a->surfaces;
    take_string(&s->LookupTable, strsave("greyscale"));
    Stream *l = s->streams;
    l->TurnedOff = 0;
    if (ends_with_ci(path, ".ksv") || ends_with_ci(path, ".ksv $$ALG")) {
        // The link type and programs must be in place before the layer set-up, which treats link
        // layers differently.
        l->Type = Stream_DynamicLink;
        take_string(&l->FilterProgramName, strsave("ksmps_ksvec"));
        take_string(&l->InitialisationProgram, strsave("ksminit_kss"));
        take_string(&l->FileExtent, strsave(".ksv"));
    }
    int result = setup_layer_cspace_and_extents_ex(a, l, nullptr, path, 1,
                                                   core_settings().reproject_on_fly ? 1 : 0);
    if (result != 0)
        return result;
    // The algorithm adopts the layer's space here because the union of extents at the end is
    // expressed in it.
    ef_coordspace_contents(&a->coordspace);
    a->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&a->coordspace, &l->coordspace);
    if (l->dshdr == nullptr)
        return kss_error::default_stream_problem();
    const DatasetHeader *h = l->dshdr;
    // Zero for anything but a raster, which keeps a vector header out of the colour branch below.
    const int32_t bands = h->DataType == DataType_Raster ? h->rasterinfo.NrOfBands : 0;
    if (bands > 2) {
        s->ColorMode = ColorMode_RGB;
        // Band numbers count from 1, so 0 means not found. The loop runs to the end, so the last
        // band with a matching name wins.
        int32_t red = 0, green = 0, blue = 0;
        for (int32_t b = 0; h->rasterinfo.bandids != nullptr && b < bands; ++b) {
            const BandId &id = h->rasterinfo.bandids[b];
            if (names_colour(id, "red"))
                red = b + 1;
            if (names_colour(id, "green"))
                green = b + 1;
            if (names_colour(id, "blue"))
                blue = b + 1;
        }
        const double cx = h->rasterinfo.cellinfo.Xdimension;
        const double cy = h->rasterinfo.cellinfo.Ydimension;
        // Three bands without a named red, with neither cell dimension 10 or 20, are taken in file
        // order 1, 2, 3, replacing any green or blue found by name. With a cell size of 10 the
        // fallbacks below give 3, 2, 1 instead. Seven bands with just green named, as band 4, give
        // 3, 4, 1.
        if (red == 0 && bands == 3 && cx != 10 && cx != 20 && cy != 10 && cy != 20) {
            red = 1;
            green = 2;
            blue = 3;
        }
        red = red ? red : 3;
        green = green ? green : 2;
        blue = blue ? blue : 1;
        Stream *g = nullptr, *bl = nullptr;
        // Copied after the set-up, so the green and blue layers start with the space, extents and
        // header already worked out for the first one.
        cp_stream(&g, l);
        cp_stream(&bl, l);
        l->next = g;
        g->previous = l;
        g->next = bl;
        bl->previous = g;
        const struct {
            Stream *layer;
            int32_t type;
            const char *description;
            int32_t band;
        } colours[] = {{l, Stream_Red, "Red Layer", red},
                       {g, Stream_Green, "Green Layer", green},
                       {bl, Stream_Blue, "Blue Layer", blue}};
        for (const auto &c : colours) {
            c.layer->Type = c.type;
            take_string(&c.layer->Description, strsave(c.description));
            new_formula_band(&c.layer->formula, 1, c.band, c.layer->dshdr);
        }
        a->current_layer = l;
    }
    take_string(&a->Description, KSM_get_filename(path));
    take_string(&a->Comments, strsave("Algorithm generated from dataset."));
    a->DoOptimisation = 1;
    // Comes last because it needs the algorithm's space and the finished list of layers.
    union_of_layers(a);
    return 0;
}

// Renders the algorithm 100 lines deep and hands each transform the histogram of its identifier:
// the first output transform of each layer only (and its limits set to the histogram's range),
// or every transform. False when the pass fails (the library error state says why).
bool histogram_pass(Algorithm *a, bool limits_variant) {
    // The size, resolution and other settings made here stay on the algorithm after the pass.
    a->OutputWidth = a->OutputHeight = kPassSize;
    a->DotsPerInchAcross = a->DotsPerInchDown = kPassSize;
    a->EnforceAspect = 1;
    adjust_for_aspect(a, kPassSize, kPassSize);
    a->Colour24Flag = 1;
    setup_color24(a);
    a->DoCompilation = 1;
    a->ProcessVectors = ProcessVectors_None;
    safe_free(a->ReservedColours);
    safe_free(a->ReservedColours24bit);
    // Cleared together with the count, so that later code finds no reserved colours rather than
    // released arrays.
    a->ReservedColours = a->ReservedColours24bit = nullptr;
    a->reserved_colour_count = 0;
    a->CalcHistograms = 1;
    std::vector<uint8_t> line(4 * kPassSize);
    // One copy serves the whole pass, so a table registered meanwhile cannot mix two engines on
    // one virtual dataset.
    const KssEngineServices engine = KSS_engine_services();
    char *message = nullptr;
    VDataset *vds = engine.open_alg_rgbh(a, &message);
    if (vds == nullptr) {
        kss_error::dataset_message_f("CalcHistograms: open vds failed: %s", message ? message : "");
        safe_free(message);
        return false;
    }
    // The histograms gather while lines are read, so all 100 lines are read before the list is
    // fetched.
    for (int i = 0; i < kPassSize; ++i)
        if (engine.read_line(vds, line.data()) != 0) {
            kss_error::dataset_message("CalcHistograms: Virtual Dataset Read error");
            engine.close(&vds);
            return false;
        }
    const Histogram *list = engine.get_histograms(vds);
    // Replaces the transform's histogram with a copy of the first one bearing its identifier. A
    // transform without a match keeps what it had.
    auto give = [list](Transform *t) {
        for (const Histogram *h = list; h != nullptr; h = h->next)
            if (h->TransformID == t->Id) {
                ef_histogram(t->histogram);
                t->histogram = nullptr;
                // A copy is needed because the list belongs to the virtual dataset, which is
                // closed below.
                cp_histogram(&t->histogram, h);
                return;
            }
    };
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            if (limits_variant) {
                if (l->transforms != nullptr) {
                    give(l->transforms);
                    // Works from the histogram just given, so the order of these two calls
                    // matters.
                    engine.set_limits_actual(l->transforms, l);
                }
                continue;
            }
            for (StreamInput *in = l->inputs; in != nullptr; in = in->next)
                for (Transform *t = in->transforms; t != nullptr; t = t->next)
                    give(t);
            for (Transform *t = l->transforms; t != nullptr; t = t->next)
                give(t);
        }
    engine.close(&vds);
    return true;
}

// Visits the first output transform of each layer on every surface, and skips layers that have
// none.
template <class F> void for_each_output_transform(Algorithm *a, F f) {
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            if (l->transforms != nullptr)
                f(l->transforms, l);
}

} // namespace

extern "C" {

// Once the algorithm is built the result is 0, even if a histogram pass fails; the transforms then
// stay as far as they were set.
int KSM_create_algorithm(Algorithm **algorithm, const char *path, double limits, double clip) {
    if (algorithm == nullptr)
        return kss_error::internal_error(
            "First argument is null in call to KSM_create_default_algorithm");
    *algorithm = nullptr;
    if (path == nullptr)
        return kss_error::null_file_spec();
    Algorithm *a = nullptr;
    int result = build(&a, path);
    if (result != 0) {
        // Releases what build had finished before it failed; the caller's pointer is still null.
        ef_algorithm(a);
        return result;
    }
    *algorithm = a;
    Stream *first = a->surfaces ? a->surfaces->streams : nullptr;
    // A link layer gets no histogram passes, whatever limits or clipping were asked for.
    if (first == nullptr || first->Type == Stream_DynamicLink)
        return 0;
    if (limits > 0.0) {
        // Keeps the percentage within 0.1 to 100: 0.05 becomes 0.1 and 250 becomes 100. Zero or
        // less skips this step.
        const double percent = std::min(100.0, std::max(0.1, limits));
        // The first pass sets the limits to the data's actual range; the second gathers histograms
        // under those limits, for every transform, before the percentage is applied.
        if (histogram_pass(a, true) && histogram_pass(a, false))
            for_each_output_transform(a, [percent](Transform *t, Stream *l) {
                KSS_engine_services().set_limits_percent(t, l, percent);
            });
    }
    if (clip > 0.0) {
        // Halfway between the clip and 100: a clip of 99 gives 99.5, so autoclip receives 0.5.
        const double value = clip + (100.0 - clip) / 2.0;
        if (histogram_pass(a, false))
            for_each_output_transform(a, [value](Transform *t, Stream *) {
                KSS_engine_services().autoclip(t, 100.0 - value);
            });
    }
    return 0;
}

int KSM_create_default_alg_from_dataset_fspec(Algorithm **algorithm, const char *path,
                                              float percent) {
    // A percentage that is not a number fails the comparison and also becomes 100.
    return KSM_create_algorithm(algorithm, path, percent >= 0.1f ? percent : 100.0, 0.0);
}

// Reads the header just to choose the settings, then releases it; the path is opened again when
// the algorithm is built.
int KSM_create_default_algorithm(Algorithm **algorithm, const char *path) {
    if (algorithm != nullptr)
        *algorithm = nullptr;
    DatasetHeader *h = nullptr;
    int result = eg_dshdr(&h, path);
    if (result != 0)
        return result;
    double limits = 100.0, clip = 99.0;
    // Unsigned 8-bit rasters skip the limits step. They are clipped if either cell dimension is at
    // least 10; otherwise both values are 0 and nothing is rendered.
    if (h->DataType == DataType_Raster && h->rasterinfo.CellType == CellType_Unsigned8BitInteger) {
        limits = 0.0;
        clip = h->rasterinfo.cellinfo.Xdimension >= 10 || h->rasterinfo.cellinfo.Ydimension >= 10
                   ? 99.0
                   : 0.0;
    }
    ef_dshdr(h);
    return KSM_create_algorithm(algorithm, path, limits, clip);
}

} // extern "C"
