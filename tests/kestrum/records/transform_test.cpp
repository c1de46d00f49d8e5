// Look-up transforms, their curve definitions and histograms: identifiers, defaults, the
// scaled coefficients, validation after reading, writing, copies and histogram lists.

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"
#include "records_test_util.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using records_test::error_text;
using records_test::read_text;
using records_test::write_text;

namespace {

// Reads a Transform block from memory; the read's result and the record (freed by the caller).
int read_transform(const std::string &text, Transform **t) {
    // A record comes back even when the read fails with 7 or 141, so the failure tests below free
    // it as well.
    return read_text(text, t, eg_transform);
}

std::string transform_block(const std::string &members) {
    return "Transform Begin\n" + members + "Transform End\n";
}

// The count is fixed at 3, so points must hold six numbers as x y pairs. It stands before the list
// because the reader measures the list against it.
std::string linear_points(const char *points) {
    return std::string("\tLinearDef Begin\n\t\tNumberOfPoints = 3\n\t\tPoints = {") + points +
           "}\n\tLinearDef End\n";
}

// Runs the test binary again with one test and an environment variable that lets it run.
TEST(TransformId, TheFirstTransformOfAProcessIsZeroAndIdsFollowOneAnother) {
    // Ids count up through the life of a process, and other tests may have taken some already, so
    // "the first is zero" can only be checked in a fresh process. The path is built from this
    // process's own id because /proc/self/exe would be looked up by the shell that starts the
    // command and would name the shell.
    int status = 0;
    std::string out = kestrum_test::command_output(
        "KESTRUM_FIRST_TRANSFORM_CHILD=1 /proc/" + std::to_string(getpid()) +
            "/exe --gtest_filter=TransformId.FirstInProcessChild 2>&1",
        status);
    EXPECT_EQ(status, 0) << out;
    // A skipped test, or a filter that matches nothing, also ends with status 0. Only the count of
    // passed tests proves that the child really ran.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(TransformId, FirstInProcessChild) {
    if (getenv("KESTRUM_FIRST_TRANSFORM_CHILD") == nullptr)
        GTEST_SKIP() << "run by the test above in a process of its own";
    Transform *a = nullptr, *b = nullptr, *c = nullptr;
    // The three ways to get a transform, by bare allocation, by defaults and by reading, draw from
    // one counter, so their ids are 0, 1 and 2 in the order of these calls.
    ea_transform(&a);
    df_transform(&b, Transform_Linear);
    ASSERT_EQ(read_transform(transform_block("\tType = Null\n"), &c), 0);
    EXPECT_EQ(a->Id, 0);
    EXPECT_EQ(b->Id, 1);
    EXPECT_EQ(c->Id, 2);
    ef_transform(a);
    ef_transform(b);
    ef_transform(c);
}

TEST(TransformId, AnIdInTheFileIsKeptOnlyWithTransients) {
    const std::string text = transform_block("\tId = 4711\n\tType = Null\n");
    Transform *fresh = nullptr;
    // Takes the next free id as a reference point. If it gets n, the plain read must get n + 1 and
    // not the 4711 in the file.
    ea_transform(&fresh);
    Transform *plain = nullptr;
    ASSERT_EQ(read_transform(text, &plain), 0);
    EXPECT_EQ(plain->Id, fresh->Id + 1);
    read_transients = 1;
    Transform *kept = nullptr;
    int rc = read_transform(text, &kept);
    // Switched off before the ASSERT, which leaves the function when it fails. Otherwise later
    // tests would keep the ids found in their texts.
    read_transients = 0;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(kept->Id, 4711);
    ef_transform(fresh);
    ef_transform(plain);
    ef_transform(kept);
}

TEST(TransformId, PartialCopyKeepsTheIdDeepCopyTakesNewOnes) {
    Transform *t = nullptr;
    df_transform(&t, Transform_Logarithmic);
    // Set by hand to a known value, so the partial copy can be seen to carry it over. Both copies
    // are made after the chained transform, histogram and carried value are in place, so whatever
    // is missing from a copy was left out by the copying.
    t->Id = 7;
    df_transform(&t->chained, Transform_Linear);
    ea_histogram(&t->histogram);
    t->carried = 99;
    Transform *partial = nullptr, *deep = nullptr;
    cp_transform_partial(&partial, t);
    cp_transform(&deep, t);
    EXPECT_EQ(partial->Id, 7);
    EXPECT_EQ(partial->histogram, nullptr);
    EXPECT_EQ(partial->chained, nullptr);
    // Even the partial copy has a definition of its own with the same coefficients, since each
    // transform frees its definition.
    EXPECT_NE(partial->definition, t->definition);
    EXPECT_EQ(transform_logdef(partial)->A, 0.004116);
    EXPECT_NE(deep->Id, 7);
    ASSERT_NE(deep->chained, nullptr);
    // The new ids reach down the chain: the chained transform is copied as a separate record with
    // an id of its own.
    EXPECT_NE(deep->chained->Id, t->chained->Id);
    EXPECT_EQ(deep->chained->Type, Transform_Linear);
    ASSERT_NE(deep->histogram, nullptr);
    EXPECT_NE(deep->histogram, t->histogram);
    EXPECT_EQ(deep->carried, 99);
    ef_transform(t); // the copies own their definitions and histograms
    EXPECT_EQ(transform_logdef(deep)->B, 0.181922);
    EXPECT_EQ(transform_lineardef(deep->chained)->Points[1].y, 1.0);
    ef_transform(partial);
    ef_transform(deep);
}

TEST(TransformCopy, TheSavedRealtimeCopyIsOwnedAndNeverCopied) {
    // Freed with its transform (ASan reports a leak otherwise), and neither copy shares it (a
    // shared one would be freed twice).
    Transform *t = nullptr;
    df_transform(&t, Transform_Linear);
    // The transform is the source of a copy that is stored in one of its own fields. From here on
    // t owns that copy.
    cp_transform_partial(&t->realtime_copy, t);
    Transform *partial = nullptr, *deep = nullptr;
    cp_transform_partial(&partial, t);
    cp_transform(&deep, t);
    EXPECT_EQ(partial->realtime_copy, nullptr);
    EXPECT_EQ(deep->realtime_copy, nullptr);
    ef_transform(partial);
    ef_transform(deep);
    ef_transform(t);
}

TEST(TransformCopy, InPlaceCopyReplacesValuesAndKeepsIdAndLinks) {
    Transform *source = nullptr, *destination = nullptr;
    df_transform(&source, Transform_Exponential);
    // The source differs from the destination in type, input limit and histogram, so each value
    // checked below can only have come from the copy.
    source->MaximumInputValue = 1000.0;
    ea_histogram(&source->histogram);
    source->histogram->NrOfCells = 12;
    df_transform(&destination, Transform_Linear);
    // Serves only as an address to be found again in the link; it is never filled in.
    Transform neighbour{};
    destination->next = &neighbour;
    const int32_t id = destination->Id;
    // Copies into an existing record. The type, limits, definition and histogram come from the
    // source, while the id and the place in the list stay those of the destination. The linear
    // definition has to give way to an exponential one of its own, not a shared pointer.
    cp_transform_noalloc(destination, source);
    EXPECT_EQ(destination->Id, id);
    EXPECT_EQ(destination->next, &neighbour);
    EXPECT_EQ(destination->Type, Transform_Exponential);
    EXPECT_EQ(destination->MaximumInputValue, 1000.0);
    ASSERT_NE(transform_expdef(destination), nullptr);
    EXPECT_NE(destination->definition, source->definition);
    EXPECT_EQ(destination->histogram->NrOfCells, 12);
    // The neighbour is on the stack, so it is unlinked before the heap record is freed.
    destination->next = nullptr;
    ef_transform(source);
    ef_transform(destination);
}

// The curve in fractions of the ranges and the scaled curve over the limits are one curve.
TEST(TransformDefault, CurvesRunFromZeroToOneAndScaleToTheLimits) {
    for (int32_t type : {Transform_Exponential, Transform_Logarithmic}) {
        Transform *t = nullptr;
        ASSERT_EQ(df_transform(&t, type), 0);
        EXPECT_EQ(t->MinimumInputValue, 0.0);
        EXPECT_EQ(t->MaximumOutputValue, 255.0);
        // The curve over the fraction u of the input range, from 0 to 1. transform_expdef gives
        // null for a logarithmic transform, and that is what selects the branch.
        auto unscaled = [&](double u) {
            if (ExpDef *e = transform_expdef(t))
                return e->B * std::exp(e->A * u) + e->C;
            LogDef *l = transform_logdef(t);
            return l->B * std::log(u + l->A) + l->C;
        };
        // The ends need to meet 0 and 1 only within a thousandth. The comparison further down is
        // far tighter, because it sets two forms of the same curve against each other and only
        // rounding may part them.
        EXPECT_NEAR(unscaled(0.0), 0.0, 1e-3) << type;
        EXPECT_NEAR(unscaled(1.0), 1.0, 1e-3) << type;
        // Other limits: the scaled coefficients map v to outMin + outRange * curve(t).
        t->MinimumInputValue = 100.0;
        t->MaximumInputValue = 1100.0;
        t->MinimumOutputValue = -50.0;
        t->MaximumOutputValue = 150.0;
        // Setting the limits does not touch the scaled coefficients, so they have to be calculated
        // again before they are used.
        calc_scaled_any(t);
        // At v = 350 the fraction is (350 - 100) / 1000 = 0.25 and the output range is 150 - (-50)
        // = 200, so the scaled curve must give -50 + 200 * curve(0.25). The other two values are
        // the ends of the input range.
        for (double v : {100.0, 350.0, 1100.0}) {
            double scaled = 0.0;
            if (ExpDef *e = transform_expdef(t))
                scaled = e->BScaled * std::exp(e->AScaled * v) + e->CScaled;
            else if (LogDef *l = transform_logdef(t))
                scaled = l->BScaled * std::log(v + l->AScaled) + l->CScaled;
            EXPECT_NEAR(scaled, -50.0 + 200.0 * unscaled((v - 100.0) / 1000.0), 1e-9)
                << type << " at " << v;
        }
        ef_transform(t);
    }
    Transform *linear = nullptr;
    df_transform(&linear, Transform_Linear);
    LinearDef *d = transform_lineardef(linear);
    ASSERT_NE(d, nullptr);
    // A default linear transform has just two points, with x starting at 0 and y ending at 1. The
    // count is asserted first because Points[1] is read below.
    ASSERT_EQ(d->NumberOfPoints, 2);
    EXPECT_EQ(d->Points[0].x, 0.0);
    EXPECT_EQ(d->Points[1].y, 1.0);
    ef_transform(linear);
}

TEST(TransformDefault, InvalidTypeChangesNothingOtherFlagsKeepLimitsAndLinks) {
    Transform *t = nullptr;
    df_transform(&t, Transform_Linear);
    // Differs from the default of 255, so it shows whether a later call reset the limits or kept
    // them.
    t->MaximumInputValue = 4095.0;
    Transform neighbour{};
    t->prev = &neighbour;
    // The type has to be checked before anything is dropped: after return value 20 the old type
    // and its points are still there.
    for (int32_t bad : {0, 1, 7}) {
        EXPECT_EQ(df_transform_noalloc(t, bad, 1, 0, 0), 20);
        EXPECT_EQ(error_text(), "Invalid transform type");
        EXPECT_EQ(t->Type, Transform_Linear);
        EXPECT_NE(transform_lineardef(t), nullptr);
    }
    // With the last two flags at 1 the limits and links survive, and only the definition goes,
    // since a histogram-only transform has no curve.
    EXPECT_EQ(df_transform_noalloc(t, Transform_HistogramOnly, 1, 1, 1), 0);
    EXPECT_EQ(t->definition, nullptr);
    EXPECT_EQ(t->MaximumInputValue, 4095.0);
    EXPECT_EQ(t->prev, &neighbour);
    // With the same two flags at 0 the maximum goes back to 255 and the link to the neighbour is
    // cleared.
    EXPECT_EQ(df_transform_noalloc(t, Transform_Null, 1, 0, 0), 0);
    EXPECT_EQ(t->MaximumInputValue, 255.0);
    EXPECT_EQ(t->prev, nullptr);
    ef_transform(t);
}

// Limits that pass the range tests, so a case built on them can fail only through its definition.
const char *const kLimits = "\tMinimumInputValue = 0\n\tMaximumInputValue = 255\n"
                            "\tMinimumOutputValue = 0\n\tMaximumOutputValue = 255\n";

// Which tests apply depends on the type. Null passes with a minimum of 9 over a maximum of 1, and
// HistogramOnly passes with both output limits at 5, while Linear with the same output limits is
// refused. For the curve types, checking goes on after the first failure, and the texts are joined
// without a separator, input range first, then output range, then intervals.
TEST(TransformRead, ValidationGivesTheTextsOfEveryFailedTest) {
    struct Case {
        std::string members;
        const char *why; // null: valid
    } cases[] = {
        {"\tType = Null\n\tMinimumInputValue = 9\n\tMaximumInputValue = 1\n", nullptr},
        {"\tType = HistogramOnly\n\tMinimumInputValue = 0\n\tMaximumInputValue = 1\n"
         "\tMinimumOutputValue = 5\n\tMaximumOutputValue = 5\n",
         nullptr},
        {"\tType = Linear\n\tMinimumInputValue = 0\n\tMaximumInputValue = 1\n"
         "\tMinimumOutputValue = 5\n\tMaximumOutputValue = 5\n" +
             linear_points("0 0 0.5 0.5 1 1"),
         "Minimum y >= maximum y"},
        {"\tType = Linear\n" + std::string(kLimits) + linear_points("0 0 0.5 0.2 0.999 1"),
         "Last interval does not end with x = 1.0"},
        {"\tType = Linear\n" + std::string(kLimits) + linear_points("0.001 0 0.5 0.2 1 1"),
         "First interval does not start with x = 0.0"},
        {"\tType = Linear\n" + std::string(kLimits), "Piecewise linear intervals not defined"},
        {"\tType = Exponential\n\tMinimumInputValue = 3\n\tMaximumInputValue = 3\n"
         "\tMinimumOutputValue = 9\n\tMaximumOutputValue = 1\n"
         "\tExpDef Begin\n\t\tA = 1\n\t\tB = 1\n\t\tC = 0\n\tExpDef End\n",
         "Minimum x >= maximum xMinimum y >= maximum y"},
        {"\tType = Linear\n\tMinimumInputValue = 3\n\tMaximumInputValue = 3\n"
         "\tMinimumOutputValue = 0\n\tMaximumOutputValue = 1\n" +
             linear_points("0.5 0 0.6 0.2 0.7 1"),
         "Minimum x >= maximum xFirst interval does not start with x = 0.0"
         "Last interval does not end with x = 1.0"},
        // A definition of another kind than the type is not the type's definition.
        {"\tType = Linear\n" + std::string(kLimits) +
             "\tExpDef Begin\n\t\tA = 1\n\t\tB = 1\n\t\tC = 0\n\tExpDef End\n",
         "Piecewise linear intervals not defined"},
    };
    for (const Case &c : cases) {
        Transform *t = nullptr;
        int rc = read_transform(transform_block(c.members), &t);
        if (c.why == nullptr) {
            EXPECT_EQ(rc, 0) << c.members << error_text();
        } else {
            // The result is 141 however many tests failed, so only the text tells them apart. It
            // is compared as a whole, so an extra or missing reason fails too.
            EXPECT_EQ(rc, 141) << c.members;
            EXPECT_EQ(error_text(), std::string("Invalid transform: ") + c.why) << c.members;
        }
        // An invalid transform is still handed over, and the caller has to free it.
        ASSERT_NE(t, nullptr);
        ef_transform(t);
    }
}

// NumberOfPoints must come before Points and must be half the length of the list. With a count of
// 2 the list needs 4 numbers, so 3 are refused, and 4 numbers ahead of any count are refused as
// well.
TEST(TransformRead, MalformedListsFailTheRead) {
    struct Case {
        std::string text;
        const char *message;
    } cases[] = {
        {transform_block("\tType = Linear\n\tLinearDef Begin\n\t\tPoints = {0 0 1 1}\n"
                         "\t\tNumberOfPoints = 2\n\tLinearDef End\n"),
         "LinearDef array size != 2 * NrEntries"},
        {transform_block("\tType = Linear\n\tLinearDef Begin\n\t\tNumberOfPoints = 2\n"
                         "\t\tPoints = {0 0 1}\n\tLinearDef End\n"),
         "LinearDef array size != 2 * NrEntries"},
        // A count changed after the points would no longer describe them.
        {transform_block("\tType = Linear\n\tLinearDef Begin\n\t\tNumberOfPoints = 2\n"
                         "\t\tPoints = {0 0 1 1}\n\t\tNumberOfPoints = 5\n\tLinearDef End\n"),
         "LinearDef array size != 2 * NrEntries"},
    };
    for (const Case &c : cases) {
        Transform *t = nullptr;
        // The result is 7 and not 141 because the list fails while it is being read, before the
        // finished transform is validated.
        EXPECT_EQ(read_transform(c.text, &t), 7) << c.text;
        EXPECT_NE(error_text().find(c.message), std::string::npos) << error_text();
        ef_transform(t);
    }
    // One bin too few and one too many: a histogram has exactly 256 bins, so a short list is not
    // padded and a long one is not cut off.
    for (int bins : {255, 257}) {
        std::string list;
        for (int i = 0; i < bins; ++i)
            list += " 1";
        Histogram *h = nullptr;
        EXPECT_EQ(read_text("Histogram Begin\n\tBins = {" + list + "}\nHistogram End\n", &h,
                            eg_histogram),
                  7);
        EXPECT_NE(error_text().find("Histogram array size != 256"), std::string::npos)
            << error_text();
        ef_histogram(h);
    }
}

// Bins rise by 3, so a list shifted by one place would show, and first_bin tells histograms apart
// by Bins[0]. The two limits are exact in binary and survive a trip through text unchanged. The
// caller owns the result, unless it is hung on a transform or a list that frees it.
Histogram *histogram_with(int32_t id, int32_t first_bin) {
    Histogram *h = nullptr;
    ea_histogram(&h);
    h->TransformID = id;
    h->MinimumValue = -3.5;
    h->MaximumValue = 1234.25;
    for (int i = 0; i < KSM_HISTOGRAM_BINS; ++i)
        h->Bins[i] = first_bin + i * 3;
    h->CellsBelowMin = 4;
    h->CellsAboveMax = 5;
    h->NrOfCells = 100000;
    return h;
}

TEST(TransformWrite, NullAndUnsetLimitsAndOutOfDateHistograms) {
    Transform *t = nullptr;
    df_transform(&t, Transform_Null);
    // A Null transform is written as its type alone, although the record still holds limits.
    EXPECT_EQ(write_text(t, ep_transform), "Transform Begin\n\tType\t\t= Null\nTransform End\n");
    df_transform_noalloc(t, Transform_HistogramOnly, 1, 0, 0);
    // NaN stands for a limit that was not set. The writer puts out the default range of 0 to 255
    // in its place, so no NaN gets into the text.
    t->MinimumInputValue = t->MaximumInputValue = std::nan("");
    t->MinimumOutputValue = t->MaximumOutputValue = std::nan("");
    t->histogram = histogram_with(t->Id, 0);
    // Marked out of date, the histogram is left out of the transform's own block, as the exact
    // text below shows.
    t->histogram->out_of_date = 1;
    EXPECT_EQ(write_text(t, ep_transform),
              "Transform Begin\n\tType\t\t= HistogramOnly\n\tMinimumInputValue\t= 0\n"
              "\tMaximumInputValue\t= 255\n\tMinimumOutputValue\t= 0\n"
              "\tMaximumOutputValue\t= 255\n\tDoInRealtime\t= No\nTransform End\n");
    // The list writer keeps it, with its transform's id.
    const std::string list = write_text(t->histogram, ep_histlist);
    EXPECT_NE(list.find("\tHistogram Begin\n\t\tTransformID\t= " + std::to_string(t->Id)),
              std::string::npos)
        << list;
    ef_transform(t);
}

// A transform with its histogram, and a histogram list, written, read and written again.
TEST(TransformWrite, TransformsWithHistogramsAndHistogramListsRoundTrip) {
    Transform *t = nullptr;
    df_transform(&t, Transform_Linear);
    LinearDef *d = transform_lineardef(t);
    // The two default points are replaced by three. The new array comes from the heap because the
    // transform frees it, and the count must change with it, since together they describe the
    // list.
    safe_free(d->Points);
    d->NumberOfPoints = 3;
    d->Points = static_cast<TransformPoint *>(malloc_or_die(3 * sizeof(TransformPoint)));
    // Points are written with six decimals, so these values are ones that lose nothing by it. A
    // value with more digits would make the second text differ.
    d->Points[0] = {0.0, 0.0};
    d->Points[1] = {0.25, 0.75};
    d->Points[2] = {1.0, 1.0};
    t->MinimumInputValue = -1.5;
    t->MaximumInputValue = 2048.0;
    t->DoInRealtime = 1;
    t->histogram = histogram_with(t->Id, 7);
    const std::string first = write_text(t, ep_transform);
    EXPECT_NE(first.find("\t\tPoints\t\t= {\n\t\t\t0.000000\t0.000000\t\n"
                         "\t\t\t0.250000\t0.750000\t\n\t\t\t1.000000\t1.000000\t\n\t\t}\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("\t\tBins\t\t= {\n\t\t\t7\t10\t13\t"), std::string::npos) << first;
    // Inside a transform's block the owner is clear, so no id is written. The reader fills in the
    // id of the new transform, as checked below.
    EXPECT_EQ(first.find("TransformID"), std::string::npos) << first;
    Transform *again = nullptr;
    ASSERT_EQ(read_transform(first, &again), 0) << error_text();
    EXPECT_EQ(again->histogram->TransformID, again->Id);
    // Bin 255 is 7 + 255 * 3 = 772, which shows that the list was read to its last place.
    EXPECT_EQ(again->histogram->Bins[255], 7 + 255 * 3);
    EXPECT_EQ(write_text(again, ep_transform), first);

    // The list form does carry ids, here including a negative one, and it keeps the second
    // histogram although that is out of date.
    Histogram *list = histogram_with(17, 1);
    list->next = histogram_with(-4, 2);
    list->next->out_of_date = 1;
    const std::string list_text = write_text(list, ep_histlist);
    Histogram *read_list = nullptr;
    ASSERT_EQ(read_text(list_text, &read_list, eg_histlist), 0) << error_text();
    ASSERT_NE(read_list->next, nullptr);
    EXPECT_EQ(read_list->TransformID, 17);
    EXPECT_EQ(read_list->next->TransformID, -4);
    EXPECT_EQ(read_list->next->next, nullptr);
    EXPECT_EQ(write_text(read_list, ep_histlist), list_text);
    // Reading or writing a list must leave both switches off. With read_transients still on, later
    // transforms would take their ids from the text.
    EXPECT_EQ(read_transients, 0);
    EXPECT_EQ(write_transients, 0);
    // Frees every histogram on the list, so the linked second one needs no call of its own.
    ef_histlist(list);
    ef_histlist(read_list);
    ef_transform(t);
    ef_transform(again);
}

TEST(TransformWrite, ExpAndLogWriteOnlyTheUnscaledCoefficients) {
    Transform *t = nullptr;
    df_transform(&t, Transform_Exponential);
    const std::string text = write_text(t, ep_transform);
    // The coefficient is written with 17 significant digits, enough to give back exactly the same
    // double. That is what lets the check below ask for equality and not just nearness.
    EXPECT_NE(text.find("\tExpDef Begin\n\t\tA\t\t\t= 5.4968779999999997\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Scaled"), std::string::npos) << text;
    Transform *again = nullptr;
    ASSERT_EQ(read_transform(text, &again), 0);
    // The scaled values are not in the text. The read works them out again from the coefficients
    // and the limits, and must arrive at the same number.
    EXPECT_EQ(transform_expdef(again)->BScaled, transform_expdef(t)->BScaled);
    ef_transform(t);
    ef_transform(again);
}

TEST(HistogramCopy, CopiesEverythingButTheLink) {
    Histogram *source = histogram_with(3, 9);
    source->out_of_date = 1;
    // A stack record used only to give the source a link that the copy must not take over.
    Histogram other{};
    source->next = &other;
    Histogram *copy = nullptr;
    cp_histogram(&copy, source);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->out_of_date, 1);
    EXPECT_EQ(copy->Bins[100], source->Bins[100]);
    EXPECT_EQ(copy->CellsAboveMax, 5);
    // A second pointer to the copy. Copying from null sets the given pointer to null without
    // freeing what it pointed to, so the histogram is still reachable through copy and is freed at
    // the end.
    Histogram *none = copy;
    cp_histogram(&none, nullptr);
    EXPECT_EQ(none, nullptr);
    // Unlinked first, as the linked record is not from the heap.
    source->next = nullptr;
    ef_histogram(source);
    ef_histogram(copy);
}

// Two algorithms built in memory: surfaces of layers with inputs, each holding transforms.
class AlgorithmShape {
  public:
    // layers[s][l] = {transforms of each input..., the layer's own transforms}
    explicit AlgorithmShape(const std::vector<std::vector<std::vector<int>>> &layers) {
        // Each tail points to the place where the next link belongs, first the head of the list
        // and then the next field of the last item. This way the first item needs no special case,
        // and the order of the input is kept.
        Surface **surface_tail = &algorithm_.surfaces;
        for (const auto &surface_layers : layers) {
            // Each record is allocated separately, so its address stays the same when the vector
            // grows. The raw links between the records depend on that.
            surfaces_.push_back(std::make_unique<Surface>());
            Surface *s = surfaces_.back().get();
            *surface_tail = s;
            surface_tail = &s->next;
            Stream **layer_tail = &s->streams;
            for (const auto &counts : surface_layers) {
                streams_.push_back(std::make_unique<Stream>());
                Stream *l = streams_.back().get();
                *layer_tail = l;
                layer_tail = &l->next;
                StreamInput **input_tail = &l->inputs;
                // All counts but the last are inputs: {2, 1, 1} gives two inputs with 2 and 1
                // transforms, and {2} gives none.
                for (size_t i = 0; i + 1 < counts.size(); ++i) {
                    inputs_.push_back(std::make_unique<StreamInput>());
                    StreamInput *in = inputs_.back().get();
                    *input_tail = in;
                    input_tail = &in->next;
                    in->transforms = chain(counts[i]);
                }
                // The last count is the layer's own, so each layer needs at least one number, even
                // if it is 0. Its transforms are made after those of the inputs, which fixes their
                // order in all_.
                l->transforms = chain(counts.back());
            }
        }
    }
    ~AlgorithmShape() {
        // Each transform is freed singly from the flat list, although they are also chained
        // through next. This relies on ef_transform not following that link, or the later ones
        // would be freed twice.
        for (Transform *t : all_)
            ef_transform(t);
    }
    // A copy would free the same transforms a second time, and its links would still lead into the
    // first object's records.
    AlgorithmShape(const AlgorithmShape &) = delete;
    AlgorithmShape &operator=(const AlgorithmShape &) = delete;
    Algorithm *algorithm() { return &algorithm_; }
    // The transforms in the order the algorithm is walked.
    const std::vector<Transform *> &transforms() const { return all_; }

  private:
    // Makes count linear transforms with default values, linked in order and also recorded in all_
    // for the destructor. A count of 0 gives a null chain.
    Transform *chain(int count) {
        Transform *first = nullptr;
        Transform **tail = &first;
        for (int i = 0; i < count; ++i) {
            df_transform(tail, Transform_Linear);
            all_.push_back(*tail);
            tail = &(*tail)->next;
        }
        return first;
    }
    Algorithm algorithm_{};
    std::vector<std::unique_ptr<Surface>> surfaces_;
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<std::unique_ptr<StreamInput>> inputs_;
    std::vector<Transform *> all_;
};

TEST(TransformIds, ClonedWhereBothAlgorithmsHaveATransform) {
    // Source: one surface with two layers; the first layer has inputs of 2 and 1 transforms and
    // 1 of its own, the second 0 inputs and 2 of its own.
    AlgorithmShape source({{{2, 1, 1}, {2}}});
    // Destination: the first layer has inputs of 1 and 2 transforms and 2 of its own, a second
    // layer with 1, and a second surface the source lacks.
    AlgorithmShape destination({{{1, 2, 2}, {1}}, {{3}}});
    // The ids are noted before the call because cloning overwrites them, and the transforms
    // without a partner must still have theirs afterwards.
    std::vector<int32_t> before;
    for (Transform *t : destination.transforms())
        before.push_back(t->Id);
    // In walking order, s[0] and s[1] are in the first input, s[2] in the second, s[3] is the
    // first layer's own, and s[4] and s[5] belong to the second layer. The destination has d[0] in
    // the first input, d[1] and d[2] in the second, d[3] and d[4] as its own, d[5] in the second
    // layer and d[6] to d[8] on the extra surface.
    const auto &s = source.transforms();
    ASSERT_EQ(clone_transform_ids(destination.algorithm(), source.algorithm()), 0);
    const auto &d = destination.transforms();
    // Input 1: first transform; input 2: first transform only; own: the first; second layer:
    // the first; the second surface keeps its own.
    const int32_t expected[] = {s[0]->Id, s[2]->Id,  before[2], s[3]->Id, before[4],
                                s[4]->Id, before[6], before[7], before[8]};
    // Checked first because the loop indexes expected by the size of d.
    ASSERT_EQ(d.size(), std::size(expected));
    for (size_t i = 0; i < d.size(); ++i)
        EXPECT_EQ(d[i]->Id, expected[i]) << i;
    // With either algorithm missing there is nothing to pair up, and that counts as success.
    EXPECT_EQ(clone_transform_ids(nullptr, source.algorithm()), 0);
    EXPECT_EQ(clone_transform_ids(destination.algorithm(), nullptr), 0);
}

TEST(TransformIds, HistogramsFindTheirTransformsById) {
    // In walking order t[0] is in the input, t[1] and t[2] are the layer's own, and t[3] is on the
    // second surface.
    AlgorithmShape shape({{{1, 2}}, {{1}}});
    const auto &t = shape.transforms();
    t[1]->histogram = histogram_with(-1, 0); // one the list has none for: kept
    // Already has a histogram, whose first bin is 0. The one from the list starts at 20, so
    // Bins[0] tells whether it was replaced.
    t[2]->histogram = histogram_with(t[2]->Id, 0);
    // The list starts with the histogram for the last transform, so matching by position instead
    // of by id would give wrong bins.
    Histogram *list = histogram_with(t[3]->Id, 30);
    list->next = histogram_with(t[2]->Id, 20);
    list->next->next = histogram_with(t[2]->Id, 99); // a later match is not taken
    ASSERT_EQ(KSM_copy_histograms_to_alg(shape.algorithm(), list), 0);
    EXPECT_EQ(t[0]->histogram, nullptr);
    EXPECT_EQ(t[1]->histogram->TransformID, -1);
    ASSERT_NE(t[2]->histogram, nullptr);
    EXPECT_EQ(t[2]->histogram->Bins[0], 20);
    EXPECT_EQ(t[2]->histogram->next, nullptr);
    // The transform gets a copy cut loose from the list, not the list's own record. Both sides
    // free what they hold, the list in the last line and the shape in its destructor.
    EXPECT_NE(t[2]->histogram, list->next);
    EXPECT_EQ(t[3]->histogram->Bins[0], 30);
    EXPECT_EQ(t[3]->histogram->MinimumValue, -3.5); // the lower end stays the lower end
    ef_histlist(list);
}

} // namespace
