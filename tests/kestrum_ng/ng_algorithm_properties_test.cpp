// The algorithm's settings and geometry, the display-mode changes before compression, and the
// layers' exchange of dataset headers and band bindings.

#include "kestrum_ng/ksm_algorithm.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The KESTRUM environment variable must be set, since std::string cannot be built from the null
// pointer getenv gives for an unset one.
std::string example(const char *name) {
    return std::string(std::getenv("KESTRUM")) + "/examples/" + name;
}

TEST(CKSMAlgorithmProperties, SettingsAndGeometry) {
    CKSMAlgorithm a;
    ASSERT_TRUE(a.Load(CKSMString(example("rgb_composite.alg").c_str())).Success());
    a.SetMosaicType(CKSMAlgorithm::Feather);
    // The cast makes a value that the setter does not take, so Feather from the call before stays
    // in place.
    a.SetMosaicType(static_cast<CKSMAlgorithm::E_MosaicType>(2));
    EXPECT_EQ(a.GetMosaicType(), CKSMAlgorithm::Feather);
    double w = 0, h = 0;
    ASSERT_TRUE(a.GetWorldSize(w, h));
    EXPECT_DOUBLE_EQ(w, 4800);
    EXPECT_DOUBLE_EQ(h, 3600);
    EXPECT_FALSE(a.IsGeodetic());
    EXPECT_FALSE(a.HasRotation());
    EXPECT_EQ(a.GetCoordSpace().GetProjection().GetStdString(), "SUTM55");
    unsigned width = 0, height = 0;
    double cw = 0, ch = 0;
    CellSizeUnits units = static_cast<CellSizeUnits>(0);
    double factor = 0;
    ASSERT_TRUE(
        a.GetDefaultDimensions(width, height, cw, ch, 0, false, true, &units, &factor).Success());
    // The size follows from the extents and the cell size: 4800 / 30 = 160 columns and 3600 / 30 =
    // 120 rows.
    EXPECT_EQ(width, 160u);
    EXPECT_EQ(height, 120u);
    EXPECT_DOUBLE_EQ(cw, 30);
    EXPECT_EQ(units, 1);
    EXPECT_DOUBLE_EQ(factor, 1.0);
    EXPECT_TRUE(a.ShouldOpenAsHRGB()); // 8-bit unsigned output
    EXPECT_EQ(a.FirstSurfaceDisplayMode(), CKSMSurface::RGB);
    EXPECT_NE(a.GetFirstActiveLayer(CKSMLayer::Red), nullptr);
    EXPECT_EQ(a.GetCurrentSurface(), a.GetFirstActiveSurface());
    // The wrapper and the record beneath it must name the same surface, as code may reach it
    // through either.
    EXPECT_EQ(a.Ptr()->current_surface, a.GetFirstActiveSurface()->GetPtr());

    // Contrast and brightness over the current surface and the algorithm's own transform.
    ASSERT_TRUE(a.UpdateContrastBrightness(2.0, -0.5, 0, 255, true));
    EXPECT_EQ(a.Contrast(), 2.0);
    EXPECT_EQ(a.Brightness(), -0.5);
    for (const Stream *s = a.Ptr()->surfaces->streams; s != nullptr; s = s->next) {
        // The transform that matters is the final one in the chain, so the loop walks to the end
        // of each stream's list.
        const Transform *last = s->transforms;
        while (last != nullptr && last->next != nullptr)
            last = last->next;
        // A stream without transforms would leave last null, so this must stop the test before
        // transform_lineardef is called on it.
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(transform_lineardef(last)->NumberOfPoints, 4);
    }
    // No surface turned on: no current surface, and the values stay.
    a.Ptr()->surfaces->TurnedOff = 1;
    // Cleared together with turning the surface off, so the update below cannot fall back on the
    // surface chosen earlier.
    a.Ptr()->current_surface = nullptr;
    // The call fails as a whole: the contrast stays at 2.0 instead of taking the 1.0 passed here.
    EXPECT_FALSE(a.UpdateContrastBrightness(1.0, 0.0, 0, 255, true));
    EXPECT_EQ(a.Contrast(), 2.0);
    EXPECT_EQ(a.FirstSurfaceDisplayMode(), 0);
    EXPECT_EQ(a.GetFirstActiveLayer(CKSMLayer::Red), nullptr);

    unsigned count = 0;
    CKSMBandId *bands = nullptr;
    // Called twice: with a null list it reports only the count, and the second call hands out the
    // bands, which the test then owns.
    a.KsmGetAlgorithmBandInfo(&count, nullptr);
    EXPECT_GT(count, 0u);
    a.KsmGetAlgorithmBandInfo(&count, &bands);
    ASSERT_NE(bands, nullptr);
    // The bands lie in one array behind the first wrapper, so the last entry is at count - 1; the
    // check on count above keeps that from wrapping below zero.
    EXPECT_NE(bands->GetPtr()[count - 1].Value, nullptr);
    delete bands; // frees the whole list

    CKSMAlgorithm none;
    // The load cannot succeed, but the object must remain usable: it answers with a RAW datum, no
    // layers, a NaN origin and error 65 for the extents.
    none.Load(CKSMString("/nowhere/none.alg"));
    EXPECT_EQ(none.GetCoordSpace().GetDatum().GetStdString(), "RAW");
    EXPECT_EQ(none.GetNumberLayers(), 0u);
    EXPECT_TRUE(std::isnan(none.GetOriginX()));
    CKSMDSCoord topLeft, bottomRight;
    EXPECT_EQ(none.GetExtents(topLeft, bottomRight).GetErrorNumber(), 65);
}

TEST(CKSMAlgorithmProperties, ShadedAndDatasetModesBecomeColourBeforeCompression) {
    CKSMAlgorithm a;
    ASSERT_TRUE(a.Load(CKSMString(example("rgb_composite.alg").c_str())).Success());
    a.Ptr()->surfaces->ColorMode = ColorMode_RTSHADE;
    a.Ptr()->surfaces->streams->Type = Stream_Pseudo;
    // Turns off everything but the first stream, so that the pseudo layer is the only active one.
    for (Stream *s = a.Ptr()->surfaces->streams->next; s != nullptr; s = s->next)
        s->TurnedOff = 1;
    a.Ptr()->surfaces->streams->TurnedOff = 0;
    a._Change_Display_FromRTShade_To_PseudoMode_BeforeCompression();
    EXPECT_EQ(a.Ptr()->surfaces->ColorMode, ColorMode_PSEUDO);
    // The surface no longer shades, so the shading is carried by the stream's own flag instead.
    EXPECT_EQ(a.Ptr()->surfaces->streams->DoStaticShade, 1);
    a.Ptr()->surfaces->ColorMode = ColorMode_DATASET;
    a.Ptr()->surfaces->streams->Type = Stream_Green;
    // With a green stream in dataset mode the same call leads to RGB, where the pseudo stream
    // above led to PSEUDO.
    a._Change_Display_FromRTShade_To_PseudoMode_BeforeCompression();
    EXPECT_EQ(a.Ptr()->surfaces->ColorMode, ColorMode_RGB);
}

TEST(CKSMAlgorithmProperties, LayersTakeAndGiveHeaders) {
    CKSMAlgorithm a;
    ASSERT_TRUE(a.Load(CKSMString(example("valley_image.kss").c_str())).Success());
    // A reference into the first surface of a, so changes made through layers show up in a.Ptr()
    // and in its layer count.
    CKSMLayerList &layers = (*a.GetSurfaces().begin())->GetLayerList();
    CKSMLayer *first = *layers.begin();
    CKSMDatasetHeader header;
    ASSERT_TRUE(first->GetDatasetHeader(header).Success());
    EXPECT_TRUE(header.OwnTheMem());
    // Kept only to compare addresses. The record is freed by the next call, so held must not be
    // dereferenced after it.
    const DatasetHeader *held = first->GetPtr()->dshdr;
    // Passing true hands the record over to the layer; header must then stop owning it, or it
    // would be freed twice.
    ASSERT_TRUE(first->SetDatasetHeader(header, true).Success());
    EXPECT_FALSE(header.OwnTheMem()); // the layer took the record and freed its old one
    EXPECT_NE(first->GetPtr()->dshdr, held);
    CKSMLayer empty(static_cast<Stream *>(nullptr));
    // A layer wrapped around a null stream has nowhere to put a header and reports 123, while a
    // default-made layer has none to give and reports 103.
    EXPECT_EQ(empty.SetDatasetHeader(header, false).GetErrorNumber(), 123);
    CKSMLayer bare;
    EXPECT_EQ(bare.GetDatasetHeader(header).GetErrorNumber(), 103);
    // The starting values are the opposite of the expected 8 and false, so the checks prove that
    // both were written.
    int bits = 0;
    bool isSigned = true;
    EXPECT_TRUE(first->GetNumBitsAndSignageBasedOnCellsize(bits, isSigned));
    EXPECT_EQ(bits, 8);
    EXPECT_FALSE(isSigned);

    // One layer per band of a four-band header, bound to bands 1 to 4.
    CKSMDatasetHeader four;
    ASSERT_TRUE(four.Load(CKSMString(example("valley_image.kss").c_str())).Success());
    ASSERT_TRUE(layers.RecreateMultiBandLayers(four));
    ASSERT_EQ(layers.size(), 4u);
    int band = 1;
    // BandNumber is text, so the counter is turned into a string: the first stream must read "1"
    // and the fourth "4".
    for (const Stream *s = a.Ptr()->surfaces->streams; s != nullptr; s = s->next, ++band)
        EXPECT_EQ(std::string(s->formula.args[0].BandNumber), std::to_string(band));
    CKSMDatasetHeader one;
    ASSERT_TRUE(one.Load(CKSMString(example("valley_elevation.kss").c_str())).Success());
    // A refused header must leave the list as it was, still with four layers.
    EXPECT_FALSE(layers.RecreateMultiBandLayers(one));
    EXPECT_EQ(layers.size(), 4u);

    CKSMAlgorithm other;
    ASSERT_TRUE(other.Load(CKSMString(example("valley_image.kss").c_str())).Success());
    // Copies headers between two lists; the target keeps its own four layers.
    layers.CopyDatasetHeader((*other.GetSurfaces().begin())->GetLayerList());
    EXPECT_EQ(a.GetNumberLayers(), 4u);
}

} // namespace
