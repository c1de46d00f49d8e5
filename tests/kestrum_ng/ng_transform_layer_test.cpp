// Transform and layer wrappers: contrast and brightness curves, the comparison of transforms,
// layer ownership, the transforms of a layer, and the dataset searches, removals and moves of a
// layer list. The sanitizers judge every ownership case: a record freed twice or never fails the
// test program.

#include "kestrum_ng/ksm_layer.h"
#include "kestrum_ng/ksm_surface.h"
#include "kestrum_ng/ksm_transform.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<double, double>>;

// Returns a copy of the curve, which stays valid when a later update replaces the point array. A
// transform without a linear definition gives an empty list.
Points points_of(const CKSMTransform &t) {
    Points out;
    const LinearDef *def = transform_lineardef(t.GetPtr());
    if (def != nullptr)
        for (int i = 0; i < def->NumberOfPoints; ++i)
            out.emplace_back(def->Points[i].x, def->Points[i].y);
    return out;
}

TEST(CKSMTransform, ContrastAndBrightnessGiveTheClippedLine) {
    // The expected curve is y = c * x + b held between 0 and 1, with an extra point wherever the
    // line meets a bound. For contrast 2 and brightness -0.5 it leaves 0 at x = 0.5 / 2 = 0.25 and
    // reaches 1 at x = 1.5 / 2 = 0.75, hence four points.
    const struct {
        double c, b;
        Points expected;
    } cases[] = {
        {1.0, 0.0, {{0, 0}, {1, 1}}},
        {0.5, 0.25, {{0, 0.25}, {1, 0.75}}},
        {1.0, 0.5, {{0, 0.5}, {0.5, 1}, {1, 1}}},
        {2.0, -0.5, {{0, 0}, {0.25, 0}, {0.75, 1}, {1, 1}}},
        {0.0, 0.3, {{0, 0.3}, {1, 0.3}}}, // no contrast: flat at the brightness
        {0.0, 1.7, {{0, 1}, {1, 1}}},
    };
    for (const auto &c : cases) {
        CKSMTransform t;
        ASSERT_TRUE(t.Create(Transform_Linear, 0, 255).Success());
        ASSERT_TRUE(t.UpdateContrastBrightness(c.c, c.b, 3, 200));
        const Points got = points_of(t);
        // Must be fatal: the loop below indexes the expected points by the size of the result.
        ASSERT_EQ(got.size(), c.expected.size()) << c.c << " " << c.b;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].first, c.expected[i].first) << c.c << " " << c.b << " " << i;
            EXPECT_DOUBLE_EQ(got[i].second, c.expected[i].second) << c.c << " " << c.b << " " << i;
        }
        // The last two arguments become both the input and the output limits, replacing the 0 to
        // 255 from Create. The points themselves stay in the unit square.
        EXPECT_EQ(t.MinX(), 3);
        EXPECT_EQ(t.MaxX(), 200);
        EXPECT_EQ(t.MinY(), 3);
        EXPECT_EQ(t.MaxY(), 200);
    }
}

TEST(CKSMTransform, PointArrayIsReplacedOnlyWhenTheCountChanges) {
    CKSMTransform t;
    ASSERT_TRUE(t.Create(Transform_Linear, 0, 255).Success());
    ASSERT_TRUE(t.UpdateContrastBrightness(1.0, 0.0, 0, 255));
    const TransformPoint *two = transform_lineardef(t.GetPtr())->Points;
    // This line runs from 0.1 to 0.6 and meets no bound, so it needs two points like the one
    // before, and the array is reused in place.
    ASSERT_TRUE(t.UpdateContrastBrightness(0.5, 0.1, 0, 255));
    EXPECT_EQ(transform_lineardef(t.GetPtr())->Points, two);
    // Four points do not fit an array of two, so the old pointer must not be used from here on.
    ASSERT_TRUE(t.UpdateContrastBrightness(2.0, -0.5, 0, 255));
    EXPECT_EQ(transform_lineardef(t.GetPtr())->NumberOfPoints, 4);
}

TEST(CKSMTransform, ComparisonToleratesHalfAMillionth) {
    CKSMTransform a, b;
    ASSERT_TRUE(a.Create(Transform_Linear, 0, 255).Success());
    ASSERT_TRUE(a.UpdateContrastBrightness(1.0, 0.0, 0, 255));
    // The two deltas lie on either side of the tolerance of 5e-7.
    for (const auto &[delta, equal] : {std::pair{1e-7, true}, std::pair{1e-6, false}}) {
        b = a;
        // Assignment copies the record deeply, so moving a point of b leaves a alone, and each
        // round starts from an unmodified copy.
        ASSERT_NE(a.GetPtr(), b.GetPtr());
        transform_lineardef(b.GetPtr())->Points[1].y += delta;
        EXPECT_EQ(a.Equal(b), equal) << delta;
    }
    // Limits compare exactly, and a missing record matches only a missing record.
    b = a;
    // The change is far smaller than the tolerance for points, yet it makes the transforms
    // unequal.
    b.GetPtr()->MaximumOutputValue += 1e-9;
    EXPECT_FALSE(a.Equal(b));
    CKSMTransform none;
    EXPECT_FALSE(a.Equal(none));
    EXPECT_TRUE(a.Equal(a));
}

TEST(CKSMTransform, SetPropertiesKeepsTheOutputRange) {
    CKSMTransform t;
    ASSERT_TRUE(t.Create(Transform_Linear, 0, 255).Success());
    // Limits other than the 0 to 255 set by Create, so that a reset of the output range would
    // show.
    t.GetPtr()->MinimumOutputValue = 10;
    t.GetPtr()->MaximumOutputValue = 90;
    ASSERT_TRUE(t.SetTransformProperties(Transform_Linear, 5, 250).Success());
    EXPECT_EQ(t.MinX(), 5);
    EXPECT_EQ(t.MaxX(), 250);
    EXPECT_EQ(t.MinY(), 10);
    EXPECT_EQ(t.MaxY(), 90);
    // A type value outside the known ones is refused with error 20.
    EXPECT_EQ(t.SetTransformProperties(static_cast<TransformType>(9), 0, 1).GetErrorNumber(), 20);
}

// A surface record that the test owns, with named layers.
class LayerFixture : public ::testing::Test {
  protected:
    // A failed fatal assertion returns from this helper only, not from the test that called it.
    // The layer belongs to the surface's list, so nothing is deleted here.
    void add(const char *dataset, CKSMLayer::Type type = CKSMLayer::Red) {
        CKSMLayer *layer = surface.GetLayerList().AddNewLayer(type);
        ASSERT_NE(layer, nullptr);
        layer->SetDatasetFileName(CKSMString(dataset));
    }
    // Reads the datasets in the order of the linked records, checking every back link on the way.
    // Tests compare the result with list(), because a removal or move has to change the records
    // and the wrappers alike.
    std::vector<std::string> chain() const {
        std::vector<std::string> out;
        const Stream *before = nullptr;
        for (const Stream *s = surface.GetPtr()->streams; s != nullptr; before = s, s = s->next) {
            EXPECT_EQ(s->previous, before) << "broken back link";
            out.emplace_back(s->Dataset != nullptr ? s->Dataset : "");
        }
        return out;
    }
    // The same names in the order of the wrapper objects, which are kept apart from the record
    // chain.
    std::vector<std::string> list() {
        std::vector<std::string> out;
        for (CKSMLayer *l : surface.GetLayerList())
            out.push_back(l->DatasetFileName().GetStdString());
        return out;
    }

    CKSMSurface surface; // owns a fresh surface record
};

TEST_F(LayerFixture, DefaultAndTypedLayersOwnTheirRecords) {
    CKSMLayer empty;
    EXPECT_TRUE(empty.IsOn());
    EXPECT_EQ(empty.GetLayerType(), 0);
    EXPECT_FALSE(empty.IsRaster());
    // A layer without a record answers as if it were turned on, so callers can ask without
    // checking for null.
    CKSMLayer none(static_cast<Stream *>(nullptr));
    EXPECT_TRUE(none.IsOn());
    EXPECT_FALSE(none.IsOff());

    CKSMLayer red(CKSMLayer::Red);
    EXPECT_TRUE(red.IsOff()); // the core's default layer is turned off
    ASSERT_EQ(red.GetTransforms().size(), 1u);
    EXPECT_EQ(red.GetLastTransform()->GetTransformType(), CKSMTransform::Linear);
    // A height layer starts with a histogram-only transform, where a red one starts with a linear
    // one.
    CKSMLayer height(CKSMLayer::Height);
    ASSERT_EQ(height.GetTransforms().size(), 1u);
    EXPECT_TRUE(height.GetLastTransform()->IsHistogramOnly());

    CKSMLayer copy(red); // deep
    // Layer and transform records must both differ: each wrapper frees its own, and a shared one
    // would be freed twice.
    EXPECT_NE(copy.GetPtr(), red.GetPtr());
    EXPECT_NE(copy.GetLastTransform()->GetPtr(), red.GetLastTransform()->GetPtr());

    // An unknown type does not fail loudly; it leaves a layer that reports itself empty.
    CKSMLayer bad(static_cast<CKSMLayer::Type>(77));
    EXPECT_TRUE(bad.IsEmpty());
}

TEST_F(LayerFixture, TransformsJoinTheLayersChain) {
    CKSMLayer layer; // no transform yet
    ASSERT_TRUE(layer.AddTransform(Transform_Linear));
    // The first transform becomes the head of the layer's chain, and the wrapper points at that
    // very record, not at a copy.
    EXPECT_EQ(layer.GetPtr()->transforms, layer.GetLastTransform()->GetPtr());
    ASSERT_TRUE(layer.AddTransform(Transform_HistogramOnly));
    EXPECT_EQ(layer.GetPtr()->transforms->next, layer.GetLastTransform()->GetPtr());
    // A refused type must leave the list as it was, hence the count of two.
    EXPECT_FALSE(layer.AddTransform(static_cast<TransformType>(42)));
    EXPECT_EQ(layer.GetTransforms().size(), 2u);

    // Contrast on a layer without a matching transform appends one; a key found is updated.
    CKSMTransform key;
    // Neither transform of the layer equals this key, so the update below appends a third one
    // instead of changing an existing one.
    ASSERT_TRUE(key.Create(Transform_Linear, 0, 100).Success());
    ASSERT_TRUE(layer.UpdateContrastBrightness(2.0, -0.5, 0, 255, key));
    ASSERT_EQ(layer.GetTransforms().size(), 3u);
    EXPECT_EQ(layer.GetPtr()->transforms->next->next, layer.GetLastTransform()->GetPtr());
    // Contrast 2 with brightness -0.5 bends at both bounds, which gives four points.
    EXPECT_EQ(points_of(*layer.GetLastTransform()).size(), 4u);
    EXPECT_DOUBLE_EQ(layer.GetLastTransformOutputRangeY(), 255.0);

    // Search returns the first equal element.
    CKSMTransformList &list = layer.GetTransforms();
    // The probe is a copy with its own record, so Search can only find the original by value. It
    // also outlives RemoveAllTransforms and can be searched for again in the emptied list.
    CKSMTransform probe(*layer.GetLastTransform());
    EXPECT_EQ(list.Search(probe), layer.GetLastTransform());
    layer.RemoveAllTransforms();
    // Removal clears the record's head pointer as well as the list; otherwise the layer would
    // still point at freed transforms.
    EXPECT_EQ(layer.GetPtr()->transforms, nullptr);
    EXPECT_EQ(list.GetLastTransformOutputRangeY(), 0.0);
    EXPECT_EQ(list.Search(probe), nullptr);
}

TEST_F(LayerFixture, SearchFindsAnEarlierEqualTransformFirst) {
    CKSMLayer layer;
    ASSERT_TRUE(layer.AddTransform(Transform_Linear));
    ASSERT_TRUE(layer.AddTransform(Transform_Linear));
    CKSMTransform *second = layer.GetLastTransform();
    CKSMTransform *first = *layer.GetTransforms().begin();
    second->GetPtr()->Id = first->GetPtr()->Id + 100; // ids do not take part
    // Even when asked for the second transform itself, Search returns the first, because it
    // compares contents and not addresses.
    EXPECT_EQ(layer.GetTransforms().Search(*second), first);
}

TEST_F(LayerFixture, RemoveDatasetTakesEveryLayerOfIt) {
    // The first, third and fifth layers name one dataset, since case is ignored. They cover
    // removal at the head, in the middle and at the tail of the chain.
    add("/d/a.kss");
    add("/d/b.kss");
    add("/d/A.KSS");
    add("/d/c.kss");
    add("/d/a.kss");
    CKSMLayerList &layers = surface.GetLayerList();
    EXPECT_NE(layers.ContainsDataset(CKSMString("/d/b.kss")), layers.end());
    // ContainsDataset gives an iterator, with end() for a miss, while FindContainsDataset gives
    // the layer itself, or null.
    EXPECT_EQ(layers.FindContainsDataset(CKSMString("/d/b.kss")), *std::next(layers.begin()));
    EXPECT_EQ(layers.ContainsDataset(CKSMString("/d/x.kss")), layers.end());
    EXPECT_EQ(layers.FindContainsDataset(CKSMString("/d/x.kss")), nullptr);

    // An unknown dataset is an error, and the five layers stay untouched.
    EXPECT_EQ(layers.RemoveDataset(CKSMString("/d/x.kss"), nullptr).GetErrorNumber(), 24);
    EXPECT_EQ(chain().size(), 5u);
    EXPECT_TRUE(layers.RemoveDataset(CKSMString("/d/a.kss"), nullptr).Success());
    EXPECT_EQ(chain(), (std::vector<std::string>{"/d/b.kss", "/d/c.kss"}));
    EXPECT_EQ(list(), chain());
}

TEST_F(LayerFixture, MoveDatasetMovesTheBlock) {
    add("a");
    add("b");
    add("x");
    add("b");
    add("c");
    CKSMLayerList &layers = surface.GetLayerList();
    // b's layers with the layer between them, after c.
    ASSERT_TRUE(layers.MoveDataset(CKSMString("b"), CKSMString("c"), nullptr).Success());
    EXPECT_EQ(chain(), (std::vector<std::string>{"a", "c", "b", "x", "b"}));
    EXPECT_EQ(list(), chain());
    // To the front when no layer holds `after`; the surface's first record follows.
    ASSERT_TRUE(layers.MoveDataset(CKSMString("c"), CKSMString("none"), nullptr).Success());
    EXPECT_EQ(chain(), (std::vector<std::string>{"c", "a", "b", "x", "b"}));
    EXPECT_EQ(list(), chain());
    // Already in place, or onto itself: nothing changes.
    for (const char *after : {"a", "b", "x"}) {
        ASSERT_TRUE(layers.MoveDataset(CKSMString("b"), CKSMString(after), nullptr).Success());
        EXPECT_EQ(chain(), (std::vector<std::string>{"c", "a", "b", "x", "b"})) << after;
    }
    // c is already first, so moving it to the front again must succeed without relinking anything.
    ASSERT_TRUE(layers.MoveDataset(CKSMString("c"), CKSMString("none"), nullptr).Success());
    EXPECT_EQ(chain(), (std::vector<std::string>{"c", "a", "b", "x", "b"}));
    EXPECT_EQ(layers.MoveDataset(CKSMString("zz"), CKSMString("a"), nullptr).GetErrorNumber(), 24);
}

TEST_F(LayerFixture, MoveWithoutOtherLayersIsRefused) {
    // Both layers belong to the dataset to be moved, so the block is the whole list and there is
    // nothing to move it past.
    add("a");
    add("a");
    CKSMLayerList &layers = surface.GetLayerList();
    EXPECT_EQ(layers.MoveDataset(CKSMString("a"), CKSMString("none"), nullptr).GetErrorNumber(),
              24);
    EXPECT_EQ(chain(), (std::vector<std::string>{"a", "a"}));
}

TEST_F(LayerFixture, CompareNeedsTheLayersOwnDatasetText) {
    CKSMLayer layer;
    DatasetHeader *header = nullptr;
    ea_dshdr(&header);
    // The name has to be a heap copy, because it is freed together with the header.
    header->DataFile = strsave("/d/img");
    layer.GetPtr()->dshdr = header; // the layer record frees it
    // The layer has no dataset text of its own yet, so the comparison reports a difference (1),
    // although DatasetFileName already falls back to the header's name.
    EXPECT_EQ(layer.CompareDatasetFileName("/d/img"), 1);
    EXPECT_EQ(layer.DatasetFileName().GetStdString(), "/d/img");
    layer.SetDatasetFileName(CKSMString("/d/IMG.kss"));
    // Zero means equal, as with strcmp, and case is ignored.
    EXPECT_EQ(layer.CompareDatasetFileName("/d/img.KSS"), 0);
    // This name differs from the layer's own text and matches only through the header, which is
    // consulted now that the layer has a text.
    EXPECT_EQ(layer.CompareDatasetFileName("/D/IMG"), 0); // the header's DataFile, any case
}

TEST_F(LayerFixture, FormulaLabelsFollowTheLayerType) {
    // The label of a red layer names the band "Red Layer", which the binding to the header then
    // finds; a hue layer's label is left alone and its input stays on band 1.
    for (const auto &[type, band] :
         {std::pair{CKSMLayer::Red, "2"}, std::pair{CKSMLayer::Hue, "1"}}) {
        CKSMLayer layer(type);
        DatasetHeader *header = nullptr;
        ea_dshdr(&header);
        header->DataType = DataType_Raster;
        header->rasterinfo.NrOfBands = 2;
        // The band array comes from the heap because it is released with the header; calloc leaves
        // the fields that are not set here at zero.
        header->rasterinfo.bandids = static_cast<BandId *>(calloc(2, sizeof(BandId)));
        header->rasterinfo.bandids[0].Value = strsave("other");
        header->rasterinfo.bandids[1].Value = strsave("Red Layer");
        layer.GetPtr()->dshdr = header; // the layer record frees it
        ASSERT_TRUE(layer.SetLayerFormula("INPUT1 + 1").Success());
        // Guards the access to args[0] below.
        ASSERT_GT(layer.GetPtr()->formula.nr_args, 0);
        // Band numbers are text and count from 1, so "Red Layer", the second entry, is band "2".
        EXPECT_STREQ(layer.GetPtr()->formula.args[0].BandNumber, band) << type;
    }
    CKSMLayer layer;
    // The two setters report a null formula with different numbers, 87 and 91.
    EXPECT_EQ(layer.SetLayerFormula(static_cast<const char *>(nullptr)).GetErrorNumber(), 87);
    EXPECT_EQ(layer.SetFormula(nullptr).GetErrorNumber(), 91);
}

TEST_F(LayerFixture, ClipAndEqualisationClampTheirArguments) {
    // Two ways to have nothing to clip: no layer record at all, and a record without a transform.
    // Both return false.
    CKSMLayer none(static_cast<Stream *>(nullptr));
    EXPECT_FALSE(none.SetTransformClip(50));
    CKSMLayer bare;
    EXPECT_FALSE(bare.SetTransformClip(50));
    CKSMLayer layer(CKSMLayer::Height); // a HistogramOnly transform becomes Linear
    // Values as far out as 150 here and -1 below are accepted, not refused.
    EXPECT_TRUE(layer.SetTransformClip(150));
    EXPECT_EQ(layer.GetPtr()->transforms->Type, Transform_Linear);
    EXPECT_TRUE(layer.SetTransformToGaussianEqualize(-1));
    EXPECT_TRUE(layer.SetTransformToHistogramEqualize());
}

TEST_F(LayerFixture, LayerListQueries) {
    add("a", CKSMLayer::Blue);
    add("a", CKSMLayer::Green);
    add("b", CKSMLayer::Red);
    CKSMLayerList &layers = surface.GetLayerList();
    // Typed layers start turned off, and IsBGR holds only once all three are on: turning the first
    // off again is enough to make it false.
    for (CKSMLayer *l : layers)
        l->TurnOff(false);
    EXPECT_TRUE(layers.IsBGR());
    (*layers.begin())->TurnOff(true);
    EXPECT_FALSE(layers.IsBGR());
    // With false as the second argument a layer that is off still counts; with true it does not,
    // and the blue layer is off at this point.
    EXPECT_TRUE(layers.HasLayersOfGivenType(CKSMLayer::Blue, false));
    EXPECT_FALSE(layers.HasLayersOfGivenType(CKSMLayer::Blue, true));
    CKSMLayerList::Const_iterator position = layers.begin();
    // Looks at the layer after the position: the blue one is followed by the green one.
    EXPECT_TRUE(layers.CheckNextLayerType(position, CKSMLayer::Green));
    EXPECT_TRUE(layers.GetFirstDataset(position));
    EXPECT_TRUE(layers.GetNextDataset(position)); // moves over a's two layers to b
    EXPECT_EQ((*position)->DatasetFileName().GetStdString(), "b");
    // b is the last dataset, so there is nowhere further to go.
    EXPECT_FALSE(layers.GetNextDataset(position));
    CKSMLayerList::Iterator it;
    ASSERT_TRUE(layers.GetFirstLayerOfDataset(it, CKSMString("a")));
    // Steps to the second layer of the dataset that the iterator stands on; the next call fails
    // because the layer after it belongs to b.
    EXPECT_TRUE(layers.GetNextLayerOfDataset(it));
    EXPECT_FALSE(layers.GetNextLayerOfDataset(it));
    EXPECT_EQ(layers.GetLayerWithGivenTypeAndDatasetFileName(CKSMLayer::Red, CKSMString("b")),
              *std::prev(layers.end()));
    // The limits start inverted, low above high, so neither starting value can pass for a result.
    double lo = 1e9, hi = -1e9;
    EXPECT_TRUE(layers.GetLastTransformOutputLimits(lo, hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 255);
}

TEST(CKSMSurface, SurfaceRecordsAndCopies) {
    // A surface without a record answers with neutral values: on, a scale of 1 and an offset of 0.
    CKSMSurface none(static_cast<Surface *>(nullptr));
    EXPECT_FALSE(none.IsOff());
    EXPECT_EQ(none.Zscale(), 1.0);
    EXPECT_EQ(none.Zoffset(), 0.0);
    CKSMSurface s;
    s.SetOn(false);
    EXPECT_TRUE(s.IsOff());
    s.SetName(CKSMString(u"\u00C4\u0031\u0141"));
    // Narrowing keeps each low byte, so 0x0141 turns into 0x41, an A. The expected literal is
    // split because "1A" would otherwise be read as further digits of the hex escape.
    EXPECT_EQ(std::string(s.GetPtr()->Name), "\xC4"
                                             "1A");
    ASSERT_NE(s.GetLayerList().AddNewLayer(CKSMLayer::Pseudo), nullptr);
    CKSMSurface copy(s); // deep: both free what they own
    EXPECT_NE(copy.GetPtr(), s.GetPtr());
    EXPECT_EQ(copy.GetLayerCount(), 1);
    CKSMSurface assigned;
    // Assignment over a surface that already owns a record has to release that one and copy the
    // source, layers included.
    assigned = s;
    EXPECT_EQ(assigned.GetLayerList().size(), 1u);
    // The layer objects differ as well, so neither surface deletes the other's.
    EXPECT_NE(*assigned.GetLayerList().begin(), *s.GetLayerList().begin());
}

} // namespace
