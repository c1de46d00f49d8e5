// Preparing an algorithm for a run to a file: the output transform of each layer, the aspect
// switch of dataset colour mode and the background colour.
#include "run_control.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/transform.h"

#include <gtest/gtest.h>

namespace {

// An algorithm of one surface over 800 x 400 m of UTM 55 whose layers each hold `transforms`
// transforms.
struct OutputAlgorithm {
    Algorithm *a = nullptr;
    // Builds by hand the linked lists the preparation walks: one surface, one layer for each entry
    // of layer_types in that order, and the same number of transforms in each layer.
    OutputAlgorithm(std::initializer_list<int32_t> layer_types, int transforms) {
        ea_algorithm(&a);
        a->coordspace.datum = strsave("WGS84");
        a->coordspace.projection = strsave("NUTM55");
        a->coordspace.units = strsave("natural");
        a->coordspace.coordinate_type = CoordSys_EN;
        a->coordspace.unit_factor = 1.0;
        // Eastings grow to the right and northings fall downwards, so the bottom right corner has
        // the smaller y. With 400 x 200 output cells each cell covers 2 m by 2 m.
        a->TopLeftCorner = {500000, 6000000, 0};
        a->BottomRightCorner = a->AdjustedBottomRight = {500800, 5999600, 0};
        a->OutputWidth = 400;
        a->OutputHeight = 200;
        df_surface(&a->surfaces);
        while (Stream *made = a->surfaces->streams) { // the default layers give way
            a->surfaces->streams = made->next;
            ef_stream(made);
        }
        // place points at the link to be filled next: first the surface's head, then the next
        // field of the layer just added. The first layer therefore needs no case of its own, and
        // t_place works the same way for the transforms.
        Stream **place = &a->surfaces->streams;
        Stream *previous = nullptr;
        for (int32_t type : layer_types) {
            Stream *l = nullptr;
            ea_stream(&l);
            l->Type = type;
            Transform **t_place = &l->transforms;
            Transform *t_previous = nullptr;
            for (int i = 0; i < transforms; i++) {
                df_transform(t_place, Transform_Linear);
                (*t_place)->prev = t_previous;
                t_previous = *t_place;
                t_place = &(*t_place)->next;
            }
            // The lists are linked both ways, so the back links are set here and in the inner loop
            // as each element is added; the first of each list keeps a null one.
            l->previous = previous;
            previous = *place = l;
            place = &l->next;
        }
    }
    ~OutputAlgorithm() { ef_algorithm(a); }
};

TEST(AlgorithmForOutput, OnlyTheLastTransformOfAnOrdinaryLayerIsTheOutputTransform) {
    OutputAlgorithm o({Stream_Pseudo, Stream_Classification, Stream_ClassificationDisplay}, 3);
    Stream *pseudo = o.a->surfaces->streams;
    // Marks and copies left from an earlier preparation are replaced.
    pseudo->transforms->output_mark = 1;
    // Gives the first transform a stale copy. Without it the null check on realtime_copy below
    // would pass even if the preparation cleared nothing.
    cp_transform_partial(&pseudo->transforms->realtime_copy, pseudo->transforms);
    // The stale mark goes on the third and last transform of the two classification layers, just
    // where an ordinary layer gets its mark, so a 0 there shows that the layer type was looked at.
    for (Stream *l = pseudo->next; l; l = l->next)
        l->transforms->next->next->output_mark = 1;
    alg_setup_for_output(o.a, 100.0, 100.0);

    const Transform *t = pseudo->transforms;
    EXPECT_EQ(t->output_mark, 0);
    EXPECT_EQ(t->realtime_copy, nullptr);
    EXPECT_EQ(t->next->output_mark, 0);
    EXPECT_EQ(t->next->realtime_copy, nullptr);
    const Transform *last = t->next->next;
    EXPECT_EQ(last->output_mark, 1);
    ASSERT_NE(last->realtime_copy, nullptr);
    // The copy must be a separate object, not the transform pointing at itself, yet carry the same
    // Id.
    EXPECT_NE(last->realtime_copy, last);
    EXPECT_EQ(last->realtime_copy->Id, last->Id);
    for (Stream *l = pseudo->next; l; l = l->next)
        for (const Transform *c = l->transforms; c; c = c->next) {
            EXPECT_EQ(c->output_mark, 0) << "layer type " << l->Type;
            EXPECT_EQ(c->realtime_copy, nullptr) << "layer type " << l->Type;
        }
}

TEST(AlgorithmForOutput, DatasetColourModeTurnsTheAspectOff) {
    KSMConfig config{};
    config.EnforceAspectRatio = 1;
    // The global is pointed at a local, so it has to be put back before the test returns. The
    // checks in the loop are EXPECTs, which do not leave the function, so the restoring line is
    // reached after a failure too.
    KSMConfig *saved = p_current_config;
    p_current_config = &config;
    for (int32_t mode : {ColorMode_DATASET, ColorMode_PSEUDO}) {
        OutputAlgorithm o({Stream_Pseudo}, 1);
        o.a->surfaces->ColorMode = mode;
        alg_setup_for_output(o.a, 100.0, 100.0);
        EXPECT_EQ(o.a->EnforceAspect, mode == ColorMode_DATASET ? 0 : 1) << "colour mode " << mode;
        EXPECT_EQ(o.a->CalcHistograms, 1);
    }
    p_current_config = saved;
}

TEST(AlgorithmForOutput, OnlyTheDefaultPreparationKeepsTheBackground) {
    for (bool keep : {false, true}) {
        OutputAlgorithm o({Stream_Pseudo}, 1);
        // White is the marker: 255 in all three channels survives the default preparation, while
        // the plain one must turn it into 0.
        o.a->BackGroundColour[0] = o.a->BackGroundColour[1] = o.a->BackGroundColour[2] = 255;
        if (keep)
            alg_setup_for_output_default(o.a);
        else
            alg_setup_for_output(o.a, 100.0, 100.0);
        const int expected = keep ? 255 : 0;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(o.a->BackGroundColour[i], expected) << (keep ? "default" : "plain");
        EXPECT_EQ(o.a->Colour24Flag, 1);
        EXPECT_EQ(o.a->CanvasTopLeft.x, o.a->TopLeftCorner.x);
        EXPECT_EQ(o.a->CanvasBottomRight.y, o.a->BottomRightCorner.y);
    }
}

} // namespace
