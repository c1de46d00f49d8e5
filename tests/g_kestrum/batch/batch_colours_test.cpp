// Background and layer colours, names and descriptions, the choice of transform and number of
// the clip and equalisation statements, and FORMAT.
#include "batch_script.h"
#include "be_exec.h"
#include "be_objects.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using batch_test::run_text;
using batch_test::var;

namespace {

// A run's variables and objects stay readable after run_text returns, which is what lets the tests
// inspect them. They are released here, so pointers taken from them must not outlive the test
// body.
class BatchColours : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    void TearDown() override { be_run_release(); }
};

// The cast is unchecked: T must be the type the script really stored under that name. An unset
// variable gives null, which most callers here would dereference at once, so they look at the
// run's result or output first where a failure is likely.
template <typename T> T *object_of(const char *name) {
    const BeValue *v = be_var_get(name);
    return v ? static_cast<T *>(v->v.object) : nullptr;
}

TEST_F(BatchColours, BackgroundSetsTheStippleByLuminance) {
    // Components given as bare numbers lose their fraction and then wrap to eight bits: 300
    // becomes 300 - 256 = 44, -1 becomes 255 and 127.9 becomes 127. The stipple is the opposite
    // extreme of the background, 255 on dark and 0 on bright, so that it stays visible.
    const struct {
        const char *colour;
        int r, g, b, stipple;
    } cases[] = {
        {"20 20 20", 20, 20, 20, 255},     {"200 200 200", 200, 200, 200, 0},
        {"0 0 255", 0, 0, 255, 255}, // luminance 28
        {"0 255 0", 0, 255, 0, 0},   // 149
        {"300 -1 127.9", 44, 255, 127, 0}, {"COLOURVAL 10, 20, 30", 10, 20, 30, 255},
    };
    for (const auto &c : cases) {
        // $c is read without naming an object and must equal $d, because NEW ALGORITHM also makes
        // its algorithm the current one.
        const batch_test::Run r =
            run_text(dir, std::string("$a = NEW ALGORITHM\nSET $a BACKGROUND ") + c.colour +
                              "\n$c = GET BACKGROUND\n$d = GET $a BACKGROUND\n");
        ASSERT_EQ(r.result, 0) << c.colour << r.output;
        const std::string want =
            "c:" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        EXPECT_EQ(var("$c"), want) << c.colour;
        EXPECT_EQ(var("$d"), want) << c.colour;
        const Algorithm *a = object_of<Algorithm>("$a");
        EXPECT_EQ(a->BackGroundColourSet, 1);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(a->StippleColour24[i], c.stipple) << c.colour;
    }
}

TEST_F(BatchColours, LayerColoursHoldSixteenBitComponents) {
    batch_test::Run r = run_text(dir, "$a = NEW ALGORITHM\n$l = NEW RED LAYER\n"
                                      "SET $l COLOUR 255 128 0\n$c = GET $l COLOUR\n"
                                      "SET $l COLOUR COLOURVAL 1, 2, 3\n$d = GET $l COLOUR\n");
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$c"), "c:255,128,0");
    EXPECT_EQ(var("$d"), "c:1,2,3");
    const Stream *l = object_of<Stream>("$l");
    ASSERT_NE(l->colours, nullptr);
    // Each eight-bit component is stored times 256: 1, 2 and 3 become 256, 512 and 768, while GET
    // above still answers 1,2,3. In the second run 255 becomes 65280, so full intensity is not
    // 65535.
    EXPECT_EQ(l->colours[0], 256);
    EXPECT_EQ(l->colours[1], 512);
    EXPECT_EQ(l->colours[2], 768);
    r = run_text(dir, "$a = NEW ALGORITHM\n$l = NEW RED LAYER\nSET $l COLOUR 255 128 0\n");
    // The second run made its own layer, so the pointer is looked up again instead of reusing the
    // one from the first run.
    l = object_of<Stream>("$l");
    EXPECT_EQ(l->colours[0], 65280);
    EXPECT_EQ(l->colours[1], 32768);
    EXPECT_EQ(l->colours[2], 0);
}

TEST_F(BatchColours, DescriptionsAndNames) {
    const batch_test::Run r =
        run_text(dir, "$a = NEW ALGORITHM\n$s = NEW SURFACE\n$l = NEW RED LAYER\n"
                      "$n0 = GET NAME\nSET $a DESCRIPTION \"alg\"\nSET $s DESCRIPTION \"renamed\"\n"
                      "SET $l DESCRIPTION \"lay\"\n$da = GET $a DESCRIPTION\n"
                      "$ds = GET $s DESCRIPTION\n$dl = GET $l DESCRIPTION\n");
    ASSERT_EQ(r.result, 0) << r.output;
    // GET NAME ran before any description was set and names no object, so it shows the current
    // algorithm's name, which starts out as an empty string and not as an unset value.
    EXPECT_EQ(var("$n0"), "s:");
    EXPECT_EQ(var("$da"), "s:alg");
    EXPECT_EQ(var("$ds"), "s:renamed");
    // A surface has no separate description: SET DESCRIPTION writes its Name field.
    EXPECT_STREQ(object_of<Surface>("$s")->Name, "renamed");
    EXPECT_EQ(var("$dl"), "s:lay");
    const struct {
        const char *script;
        const char *stop;
    } stops[] = {
        {"$a = NEW ALGORITHM\nSET $a DESCRIPTION 5\n", "Description must be a string"},
        {"SET 5 DESCRIPTION \"x\"\n",
         "Can only set description for algorithms,surfaces, layers and filters"},
        {"SET 5 BACKGROUND 1 2 3\n", "Cannot set Background Color on non-Algorithm object"},
        {"$a = NEW ALGORITHM\nSET $a BACKGROUND 5\n",
         "Cannot set background color from a non-color object"},
        {"$a = NEW ALGORITHM\nSET $a BACKGROUND 1 \"x\" 3\n", "RGB values must be numbers"},
        {"SET 5 COLOUR 1 2 3\n", "Cannot set color of a non-Layer object"},
        {"$a = NEW ALGORITHM\n$l = NEW RED LAYER\nSET $l COLOUR \"red\"\n",
         "Cannot set color from a non-color object"},
        {"$c = GET 5 BACKGROUND\n", "Cannot get background color of non-Algorithm object"},
        {"$c = GET BACKGROUND\n", "Cannot get background color of non-Algorithm object"},
        {"$c = GET 5 NAME\n", "Cannot get name of non-Algorithm object"},
        {"$c = GET 5 COLOUR\n", "Cannot get color of non-Layer object"},
        {"$c = GET COLOUR\n", "Cannot get color of non-Layer object"},
        {"$c = FORMAT \"1\" 2\n", "Format values must be numbers"},
        {"$c = FORMAT 1 \"2\"\n", "Format values must be numbers"},
    };
    // Only the start of the output is compared, since a report goes on with the place where the
    // script stopped.
    for (const auto &s : stops) {
        const batch_test::Run f = run_text(dir, s.script);
        EXPECT_NE(f.result, 0) << s.script;
        EXPECT_EQ(f.output.rfind(s.stop, 0), 0u) << s.script << f.output;
    }
}

TEST_F(BatchColours, ClipAndEqualisationChooseTransformAndNumber) {
    const std::string setup = "$a = NEW ALGORITHM\n$l = NEW RED LAYER\n$t = NEW LINEAR TRANSFORM\n";
    const struct {
        const char *statement;
        const char *stop; // null: runs
    } cases[] = {
        {"SET CLIP\n", nullptr},
        {"SET CLIP 95\n", nullptr},
        {"SET $t CLIP\n", nullptr},
        {"SET $t CLIP 90\n", nullptr},
        {"SET 5 CLIP\n", nullptr}, // a lone number: the current transform
        {"SET \"x\" CLIP\n", "Cannot set Transform Clip on a non-Transform object or\ntransform "
                             "clip percentage must be a number"},
        {"SET $t CLIP \"x\"\n", "Transform Clip percentage must be a number"},
        // A lone value after CLIP is the statement's first: a number or a transform.
        {"SET CLIP \"x\"\n", "Cannot set Transform Clip on a non-Transform object or\ntransform "
                             "clip percentage must be a number"},
        {"SET 3 CLIP 4\n", "Cannot set Transform Clip on a non-Transform object"},
        {"SET $t GAUSSIAN EQUALIZE \"x\"\n", "Transform Clip percentage must be a number"},
        {"SET \"x\" LINEAR EQUALIZE\n", "Cannot set Transform Clip on a non-Transform object"},
        {"SET $t GAUSSIAN EQUALIZE 2\n", nullptr},
        {"SET GAUSSIAN EQUALIZE\n", nullptr},
    };
    for (const auto &c : cases) {
        const batch_test::Run r = run_text(dir, setup + c.statement);
        // A case without a report has to run to its end. No histogram is attached in these runs,
        // so they also show that clipping and equalising without one is no error.
        if (c.stop) {
            EXPECT_NE(r.result, 0) << c.statement;
            EXPECT_EQ(r.output.rfind(c.stop, 0), 0u) << c.statement << r.output;
        } else
            EXPECT_EQ(r.result, 0) << c.statement << r.output;
    }
    // Without the setup there is no current transform to fall back on, and that stops the script
    // with a report of its own.
    const batch_test::Run none = run_text(dir, "SET CLIP\n");
    EXPECT_EQ(none.output.rfind("Cannot set Transform Clip - no Transform object", 0), 0u)
        << none.output;
    // A transform that is not linear becomes linear over its own ranges.
    const batch_test::Run r = run_text(
        dir,
        setup + "$e = NEW LOG TRANSFORM\nSET $e INPUT MIN 3\nSET $e INPUT MAX 7\nSET $e CLIP\n");
    ASSERT_EQ(r.result, 0) << r.output;
    // The log transform keeps its object and its input range of 3 to 7; only its type changes.
    const Transform *e = object_of<Transform>("$e");
    EXPECT_EQ(e->Type, Transform_Linear);
    EXPECT_EQ(e->MinimumInputValue, 3);
    EXPECT_EQ(e->MaximumInputValue, 7);
}

// Gives the current transform a histogram at the first line end, as a run of its layer would.
Transform *given = nullptr;
// Called at each line end. It does nothing until a transform is current, and the remembered
// pointer keeps it from filling the same transform twice. If a later statement makes another
// transform current, that one gets a histogram as well and becomes the one compared.
void give_histogram() {
    if (!be_current.transform || given == be_current.transform)
        return;
    given = be_current.transform;
    Histogram *h = nullptr;
    // A failed ASSERT returns from this function only, not from the test that installed it; the
    // test notices through its own checks afterwards.
    ASSERT_EQ(ea_histogram(&h), 0);
    h->MinimumValue = 0;
    h->MaximumValue = 255;
    // The bins repeat 1, 2, 3, 4, 5, 6, 7, so the counts are uneven but the same in each run.
    // NrOfCells grows along with them because a percentage of cells makes sense only if the total
    // equals the sum of the bins.
    for (int i = 0; i < KSM_HISTOGRAM_BINS; i++) {
        h->Bins[i] = 1 + i % 7;
        h->NrOfCells += h->Bins[i];
    }
    given->histogram = h;
    // The input range is set to the histogram's own 0 to 255, so that bins and transform describe
    // the same values.
    given->MinimumInputValue = 0;
    given->MaximumInputValue = 255;
}

// Gives an empty list for a transform without a linear definition. Two such transforms would
// therefore compare equal, which is why the caller also checks the number of points.
std::vector<std::pair<double, double>> points(const Transform *t) {
    std::vector<std::pair<double, double>> out;
    if (const LinearDef *d = transform_lineardef(t))
        for (int i = 0; i < d->NumberOfPoints; i++)
            out.emplace_back(d->Points[i].x, d->Points[i].y);
    return out;
}

TEST_F(BatchColours, ALoneNumberIsTheClipPercentage) {
    // The script states the percentage to keep, autoclip_trans the percentage to cut: 95 becomes
    // 100 - 95 = 5, and 80 becomes 20 even when the number stands before CLIP and the transform
    // after it. Without a number 1 is cut, as if 99 had been given.
    const struct {
        const char *statement;
        double percent; // of autoclip_trans
    } cases[] = {{"SET CLIP 95\n", 5},
                 {"SET CLIP\n", 1},
                 {"SET $t CLIP 90\n", 10},
                 {"SET 80 CLIP $t\n", 20}};
    for (const auto &c : cases) {
        // Forgotten before each run, because a new transform may land at the address of an earlier
        // one and would then be taken for already filled.
        given = nullptr;
        be_step_observer = &give_histogram;
        const batch_test::Run r = run_text(
            dir, std::string("$a = NEW ALGORITHM\n$l = NEW RED LAYER\n$t = NEW LINEAR TRANSFORM\n"
                             "$x = 1\n") +
                     c.statement);
        // Taken out before the first ASSERT, so that a failing case cannot leave the observer
        // installed for later tests.
        be_step_observer = nullptr;
        ASSERT_EQ(r.result, 0) << c.statement << r.output;
        ASSERT_NE(given, nullptr);
        Transform *want = nullptr;
        // The expected points come from doing the clip by hand on a copy: it is made linear first,
        // as the statement does, and then clipped by the percentage of the case.
        ASSERT_EQ(cp_transform(&want, given), 0); // with its histogram
        ASSERT_NE(want->histogram, nullptr);
        df_transform_noalloc(want, Transform_Linear, 1, 1, 1);
        autoclip_trans(want, c.percent);
        EXPECT_EQ(points(given), points(want)) << c.statement;
        // A plain straight line has two points. More than two proves that the histogram was really
        // used, since equality alone would also hold if neither transform had been clipped.
        EXPECT_GT(points(want).size(), 2u) << c.statement;
        ef_transform(want);
    }
}

TEST_F(BatchColours, FormatRoundsHalvesUpAndDropsTrailingZeros) {
    // Rounding is floor(x * scale + 0.5) / scale, so halves go towards plus infinity: 2.5 gives 3
    // but -2.5 gives floor(-2.0) = -2. With -2 decimals the scale is 0.01: 12.345678 rounds to 12
    // and becomes 1200. Printf treats a negative precision as absent and writes its usual six
    // decimals, which are kept here because zeros are dropped only for a positive count.
    const struct {
        const char *args;
        const char *text;
    } cases[] = {
        {"2.5 0", "3"},
        {"1.23 3", "1.23"},
        {"2.0 2", "2"},
        {"-2.5 0", "-2"},
        {"1234.5678 -2", "1200.000000"},
        {"0.125 2", "0.13"},
    };
    for (const auto &c : cases) {
        const batch_test::Run r = run_text(dir, std::string("$f = FORMAT ") + c.args + "\n");
        ASSERT_EQ(r.result, 0) << c.args << r.output;
        EXPECT_EQ(var("$f"), std::string("s:") + c.text) << c.args;
    }
}

} // namespace
