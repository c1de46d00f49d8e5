// Layer collection of an open: which layers take part, their types, names, shading, formula
// information and neighbourhood margins, the layers dropped with their dataset inputs, the grouping
// by surface and type; the output bands a window of a virtual dataset keeps, the buffers an open
// fills and the pruning of an algorithm for the display engine.

#include "engine/graph/dsinput.h"
#include "engine/graph/init_alg.h"
#include "engine/graph/layers.h"
#include "engine/graph/pe_context.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"
#include "raw_space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kestrum_test::raw_header;

// Builds small algorithms in memory and checks what an open makes of them: which layers are kept,
// how they are grouped, the margins they need and the chain they may use. A Rig owns the algorithm
// and the context; a test adds surfaces and layers, changes them, and then calls collect(), which
// fills the group lists that grouped() and info() search. Changes have to come before collect(),
// since the lists are built from the layers as they stand then. Band selection, the 3-D size and
// the pruning work on the algorithm alone and skip that step.
Kernel *kernel(int rows, int cols, bool subsampled_ok = true) {
    Kernel *k = nullptr;
    ea_kernel(&k);
    k->Rows = rows;
    k->Columns = cols;
    k->OKOnSubsampledData = subsampled_ok;
    return k;
}

// An algorithm over a raw space of 100 x 50 output cells, one unit each, and a context set up as
// the open sets it before the layers are collected.
struct Rig {
    pe_context c{};
    Algorithm *a = nullptr;

    Rig() {
        a = kestrum_test::raw_algorithm();
        c.algorithm = a;
        c.out_cells = 100;
        c.out_lines = 50;
        c.out_cell_type = CellType_Unsigned8BitInteger;
        c.out_header = raw_header(100, 50);
    }
    // The grouped layers are reached through the context and point at the algorithm's streams, so
    // their formulas and the dataset inputs go first, the pool after them and the algorithm last.
    ~Rig() {
        kestrum::engine::free_layer_formulas(&c);
        close_dsinputs(c.dsinputs);
        ef_dshdr(c.out_header);
        kestrum::engine::release_segments(&c);
        kestrum::engine::release_pool(&c);
        ef_algorithm(a);
    }

    Surface *surface(int colour_mode) {
        auto *s = static_cast<Surface *>(malloc_or_die(sizeof(Surface)));
        // Only the mode and the links to earlier surfaces are set. The list walk stops at a null
        // next, so this relies on malloc_or_die returning zeroed memory.
        s->ColorMode = colour_mode;
        Surface **end = &a->surfaces;
        while (*end != nullptr) {
            // Overwritten at each step, so it ends as the last surface in the list; the first
            // surface of all never enters the loop and keeps null.
            s->previous = *end;
            end = &(*end)->next;
        }
        *end = s;
        return s;
    }

    // A layer whose header (cached on the layer) is `h`, with `inputs` stream inputs bound to
    // band 1.
    Stream *layer(Surface *s, int type, const char *description = "", const char *formula = "I1",
                  DatasetHeader *h = nullptr, const char *dataset = "/d/a.kss", int inputs = 1) {
        // Appends to the surface's list, so layers stand in the order in which a test adds them.
        // The strings are copies because tests free and replace them.
        auto *l = static_cast<Stream *>(malloc_or_die(sizeof(Stream)));
        l->Type = type;
        l->Description = strsave(description);
        l->Dataset = strsave(dataset);
        // A link layer reads no raster: it gets no header, formula or inputs, and so ends up
        // without a dataset input.
        if (type != Stream_DynamicLink) {
            // Without a header of its own the layer covers the output exactly, 100 x 50 cells of
            // one unit, so nothing is magnified and no margin is available around it.
            l->dshdr = h ? h : raw_header(100, 50);
            l->formula.text = strsave(formula);
            l->formula.nr_args = inputs;
            // Room for at least one argument is taken, so a layer with no inputs does not ask for
            // zero bytes.
            l->formula.args = static_cast<FormulaArg *>(
                malloc_or_die(sizeof(FormulaArg) * (inputs ? inputs : 1)));
            StreamInput **tail = &l->inputs;
            for (int i = 0; i < inputs; ++i) {
                // Argument i and stream input i carry the same number, counted from 1. With two
                // inputs, the second argument names stream input 2, whose StreamInputID is 2.
                l->formula.args[i].StreamInput = i + 1;
                l->formula.args[i].BandNumber = strsave("1");
                auto *in = static_cast<StreamInput *>(malloc_or_die(sizeof(StreamInput)));
                in->StreamInputID = i + 1;
                *tail = in;
                tail = &in->next;
            }
        }
        Stream **end = &s->streams;
        while (*end != nullptr) {
            l->previous = *end;
            end = &(*end)->next;
        }
        *end = l;
        return l;
    }

    // Collects and groups; the set-up messages ("" when it went through).
    std::string collect() {
        int result = 0;
        c.guard = 0;
        // The comma expression gives the lambda an int to return. That result is not looked at:
        // tests judge a set-up by the text left in c.messages.
        kestrum::engine::guarded(
            &c, [&] { return kestrum::engine::collect_and_group_layers(&c, a), 0; }, &result);
        return c.messages;
    }

    // Every grouped layer of every group list, in order.
    std::vector<streaminfo *> grouped() const {
        // The order is by kind of list first, then surface, group and layer, so it can differ from
        // the algorithm's order. A list array that is still null is skipped, which lets this run
        // before anything was collected.
        std::vector<streaminfo *> out;
        for (streamgroup **groups :
             {c.raster_groups, c.class_groups, c.classdisplay_groups, c.link_groups})
            for (int s = 0; groups != nullptr && s < c.surface_count; ++s)
                for (streamgroup *g = groups[s]; g != nullptr; g = g->next)
                    for (streaminfo *si = g->layers; si != nullptr; si = si->next)
                        out.push_back(si);
        return out;
    }
    // Finds a layer by the address of its Stream. Null means that the layer was not grouped, which
    // is how a dropped layer shows.
    streaminfo *info(const Stream *l) const {
        for (streaminfo *si : grouped())
            if (si->stream == l)
                return si;
        return nullptr;
    }
};

// A copy of what identifies a group, so that whole lists can be compared with == and printed when
// they differ. A null name becomes "(none)", since a std::string cannot be made from null.
struct GroupView {
    int type;
    std::string name;
    int count;
    bool operator==(const GroupView &) const = default;
};

std::vector<GroupView> view(streamgroup *g) {
    std::vector<GroupView> out;
    for (; g != nullptr; g = g->next)
        out.push_back({g->type, g->name ? g->name : "(none)", g->count});
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GroupView.
void PrintTo(const GroupView &g, std::ostream *os) {
    *os << "{" << g.type << ", " << g.name << ", " << g.count << "}";
}

// The layer types are interleaved on purpose: the second red layer comes after a green one and
// must still join the first red group rather than open a third.
TEST(LayerSetup, LayersGroupBySurfaceAndType) {
    Rig s;
    Surface *rgb = s.surface(ColorMode_RGB);
    s.layer(rgb, Stream_Red);
    s.layer(rgb, Stream_Green);
    s.layer(rgb, Stream_Red);
    s.layer(rgb, Stream_Classification);
    s.layer(rgb, Stream_DynamicLink);
    Surface *pseudo = s.surface(ColorMode_PSEUDO);
    s.layer(pseudo, Stream_Pseudo);
    s.layer(pseudo, Stream_ClassificationDisplay);
    ASSERT_EQ(s.collect(), "");
    ASSERT_EQ(s.c.surface_count, 2);
    EXPECT_EQ(s.c.surface_modes[1], ColorMode_PSEUDO);
    // Groups stand in the order in which their type first appears, here red with 2 layers and then
    // green with 1. Outside dataset surfaces they carry no name.
    EXPECT_EQ(view(s.c.raster_groups[0]),
              (std::vector<GroupView>{{Stream_Red, "(none)", 2}, {Stream_Green, "(none)", 1}}));
    EXPECT_EQ(s.c.raster_group_count[0], 2);
    EXPECT_EQ(view(s.c.class_groups[0]),
              (std::vector<GroupView>{{Stream_Classification, "(none)", 1}}));
    EXPECT_EQ(s.c.class_group_count[0], 1);
    EXPECT_EQ(view(s.c.link_groups[0]),
              (std::vector<GroupView>{{Stream_DynamicLink, "(none)", 1}}));
    EXPECT_EQ(s.c.link_group_count[0], 1);
    EXPECT_EQ(view(s.c.raster_groups[1]), (std::vector<GroupView>{{Stream_Pseudo, "(none)", 1}}));
    EXPECT_EQ(s.c.raster_group_count[1], 1);
    EXPECT_EQ(view(s.c.classdisplay_groups[1]),
              (std::vector<GroupView>{{Stream_ClassificationDisplay, "(none)", 1}}));
    EXPECT_EQ(s.c.classdisplay_group_count[1], 1);
    // Layers keep their order inside a group; the two red layers read one dataset input.
    streaminfo *red = s.c.raster_groups[0]->layers;
    EXPECT_EQ(red->stream, rgb->streams);
    // The third layer of the surface, behind the green one, is the second of the red group.
    EXPECT_EQ(red->next->stream, rgb->streams->next->next);
    EXPECT_EQ(red->ds_input, red->next->ds_input);
    EXPECT_EQ(s.info(rgb->streams->next->next->next->next)->ds_input, nullptr); // the link
}

// Dataset surfaces all group into slot 0; bands join by name, letter case ignored, only within
// the first surface.
TEST(LayerSetup, DatasetBandsJoinByNameInTheFirstSurfaceOnly) {
    // Raster layers of a dataset surface all become Stream_DatasetBand, so a pseudo and a red
    // layer can share a band when their descriptions match. "Elevation" and "ELEVATION" give one
    // group of 2, named after the first.
    Rig s;
    Surface *first = s.surface(ColorMode_DATASET);
    s.layer(first, Stream_Pseudo, "Elevation");
    s.layer(first, Stream_Red, "ELEVATION");
    // With no description the band takes the name of its layer type.
    s.layer(first, Stream_Green);
    Stream *classes = s.layer(first, Stream_Classification);
    Stream *link = s.layer(first, Stream_DynamicLink);
    Surface *second = s.surface(ColorMode_DATASET);
    s.layer(second, Stream_Pseudo, "Slope");
    // The same pair of spellings that joined in the first surface stays apart here and gives two
    // groups of one.
    s.layer(second, Stream_Pseudo, "slope");
    // Replaces the 8-bit output type that the Rig starts with.
    s.a->OutputType = CellType_IEEE4ByteReal;
    ASSERT_EQ(s.collect(), "");
    EXPECT_EQ(s.c.out_cell_type, CellType_IEEE4ByteReal);
    EXPECT_EQ(view(s.c.raster_groups[0]),
              (std::vector<GroupView>{{Stream_DatasetBand, "Elevation", 2},
                                      {Stream_DatasetBand, stream_type_name(Stream_Green), 1},
                                      {Stream_DatasetBand, "Slope", 1},
                                      {Stream_DatasetBand, "slope", 1}}));
    EXPECT_EQ(s.c.raster_group_count[0], 4);
    EXPECT_EQ(s.c.raster_groups[1], nullptr);
    EXPECT_EQ(s.c.raster_group_count[1], 0);
    // Holds for the two slope bands as well, although their layers sit on the second surface.
    for (streamgroup *g = s.c.raster_groups[0]; g != nullptr; g = g->next)
        EXPECT_EQ(g->surface_index, 0);
    ASSERT_NE(s.info(classes), nullptr);
    // Classification layers of a dataset surface keep their own type and get no band name; a link
    // layer is named "Vector".
    EXPECT_EQ(s.info(classes)->type, Stream_Classification);
    EXPECT_EQ(s.info(classes)->name, nullptr);
    EXPECT_STREQ(s.info(link)->name, "Vector");
}

TEST(LayerSetup, WhoTakesPart) {
    // `change` edits a working layer just before it is collected. `messages` is only the start of
    // the expected text, because a formula error goes on with details.
    struct Case {
        const char *what;
        void (*change)(Surface *, Stream *);
        const char *messages;
        int layers;
    } cases[] = {
        {"on", [](Surface *, Stream *) {}, "", 1},
        {"layer off", [](Surface *, Stream *l) { l->TurnedOff = 1; },
         "All overlays are turned off\n", 0},
        {"surface off", [](Surface *s, Stream *) { s->TurnedOff = 1; },
         "All overlays are turned off\n", 0},
        {"wrong mode", [](Surface *s, Stream *) { s->ColorMode = ColorMode_RGB; },
         "All overlays are turned off\n", 0},
        // A layer being annotated takes no part but keeps the set-up going.
        {"annotated", [](Surface *, Stream *l) { l->BeingAnnotated = 1; }, "", 0},
        {"bad formula",
         [](Surface *, Stream *l) {
             // The layer owns its formula text, so the old string is freed before a new copy takes
             // its place.
             safe_free(l->formula.text);
             l->formula.text = strsave("I1 +");
         },
         "Error in formula: ", 0},
    };
    for (const Case &c : cases) {
        Rig s;
        Surface *sf = s.surface(ColorMode_PSEUDO);
        c.change(sf, s.layer(sf, Stream_Pseudo));
        const std::string messages = s.collect();
        // rfind with position 0 matches only at the start. An empty prefix matches any text, so
        // the next check is needed to catch an unexpected message.
        EXPECT_EQ(messages.rfind(c.messages, 0), 0u) << c.what << ": " << messages;
        EXPECT_EQ(messages.empty(), *c.messages == '\0') << c.what;
        EXPECT_EQ(static_cast<int>(s.grouped().size()), c.layers) << c.what;
    }
}

// A layer whose dataset lies wholly outside the output is dropped, and its dataset input closed.
TEST(LayerSetup, LayersOutsideTheOutputGoWithTheirInputs) {
    Rig s;
    Surface *sf = s.surface(ColorMode_RGB);
    Stream *inside = s.layer(sf, Stream_Red, "", "I1 * 2", raw_header(100, 50), "/d/in.kss");
    // Starts at 500, 500 while the output spans 100 x 50 from the origin. Its own dataset name
    // gives it a separate input, so the closing of that input can be seen.
    s.layer(sf, Stream_Green, "", "I1 * 3", raw_header(100, 50, 1, 500, 500), "/d/out.kss");
    ASSERT_EQ(s.collect(), "");
    ASSERT_NE(s.c.dsinputs, nullptr);
    EXPECT_STREQ(s.c.dsinputs->name, "/d/in.kss");
    // One entry left in the list means the input of the dropped layer was unlinked too.
    EXPECT_EQ(s.c.dsinputs->next, nullptr);
    ASSERT_EQ(s.grouped().size(), 1u);
    EXPECT_EQ(s.grouped()[0]->stream, inside);
}

TEST(LayerSetup, FormulaInformation) {
    struct Case {
        // `tree` tells whether a parsed formula is kept: a bare I1 needs none. `no_input` is true
        // only for the formulas made of constants; CELLX() and INREGION(R1) name no input either
        // but do not count as such. An IF makes a formula null-sensitive even when it has no NULL
        // branch.
        const char *text;
        bool tree, no_input, null_sensitive;
    } cases[] = {
        {"I1", false, false, false},
        {"i2 + I1", true, false, false},
        {"3 * 4", true, true, false},
        {"CELLX() + 1", true, false, false},
        {"INREGION(R1)", true, false, false},
        {"IF I1 > 0 THEN I1 ELSE NULL", true, false, true},
        {"IF 1 > 0 THEN 2 ELSE 3", true, true, true},
    };
    for (const Case &c : cases) {
        Rig s;
        Stream *l = s.layer(s.surface(ColorMode_PSEUDO), Stream_Pseudo, "", c.text);
        streaminfo si{};
        si.stream = l;
        // Called on a hand-made streaminfo rather than through collect(), so the context never
        // learns of the tree and the test has to free it. For a bare I1 the pointer freed is null.
        get_formula_info(&s.c, &si);
        EXPECT_EQ(si.formula != nullptr, c.tree) << c.text;
        EXPECT_EQ(si.no_input, c.no_input) << c.text;
        EXPECT_EQ(si.null_sensitive, c.null_sensitive) << c.text;
        free_ExprNode(si.formula);
    }
}

TEST(LayerSetup, ShadingAndBilinearMagnification) {
    // The first five flags are the inputs of a case and the last five the results. `header` is a
    // function, so each case makes a fresh header, which then belongs to its layer.
    struct Case {
        const char *what;
        int mode, type;
        bool do_static_shade, colour24, intensity_on, bilinear;
        DatasetHeader *(*header)();
        bool static_shade, realtime_shade, cells, lines, shade_after;
    } cases[] = {
        {"pseudo, static shade", ColorMode_PSEUDO, Stream_Pseudo, true, false, false, false,
         [] { return raw_header(100, 50); }, true, false, false, false, false},
        {"rtshade, 24-bit static", ColorMode_RTSHADE, Stream_Pseudo, true, true, false, false,
         [] { return raw_header(100, 50); }, true, false, false, false, false},
        {"rtshade, 8-bit", ColorMode_RTSHADE, Stream_Pseudo, true, false, false, false,
         [] { return raw_header(100, 50); }, false, true, false, false, false},
        {"rtshade height beside intensity", ColorMode_RTSHADE, Stream_Height, false, false, true,
         false, [] { return raw_header(100, 50); }, false, false, false, false, false},
        {"rtshade height alone", ColorMode_RTSHADE, Stream_Height, false, false, false, false,
         [] { return raw_header(100, 50); }, false, true, false, false, false},
        // 50 x 25 cells of two units over the 100 x 50 output: both ways magnified.
        {"bilinear, realtime", ColorMode_RTSHADE, Stream_Pseudo, false, false, false, true,
         [] { return raw_header(50, 25, 2); }, false, true, true, true, true},
        // 100 x 25 cells of one by two units: only the lines.
        {"bilinear lines", ColorMode_PSEUDO, Stream_Pseudo, false, false, false, true,
         [] {
             DatasetHeader *h = raw_header(100, 25);
             // 25 lines of two units fill the 50 output lines, so lines are magnified by 2, while
             // the 100 cells match the output one to one.
             h->rasterinfo.cellinfo.Ydimension = 2;
             return h;
         },
         false, false, false, true, false},
        // Half the output at full resolution is not magnified.
        {"bilinear, half covered", ColorMode_PSEUDO, Stream_Pseudo, false, false, false, true,
         [] { return raw_header(50, 25, 1, 50, 25); }, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        Rig s;
        Surface *sf = s.surface(c.mode);
        Stream *l = s.layer(sf, c.type, "", "I1", c.header());
        l->DoStaticShade = c.do_static_shade;
        s.a->Colour24Flag = c.colour24;
        s.a->SuperSampling = c.bilinear ? SuperSampling_Bilinear : SuperSampling_NearestNeighbour;
        // The intensity layer sits on another surface and still changes the result: a height layer
        // beside it gets no real-time shading, while one alone does.
        if (c.intensity_on)
            s.layer(s.surface(ColorMode_HSI), Stream_Intensity);
        ASSERT_EQ(s.collect(), "") << c.what;
        const streaminfo *si = s.info(l);
        ASSERT_NE(si, nullptr) << c.what;
        EXPECT_EQ(si->static_shade, c.static_shade) << c.what;
        EXPECT_EQ(si->realtime_shade, c.realtime_shade) << c.what;
        EXPECT_EQ(si->bilinear_cells, c.cells) << c.what;
        EXPECT_EQ(si->bilinear_lines, c.lines) << c.what;
        // Set only in the case that has both real-time shading and bilinear magnification.
        EXPECT_EQ(si->shade_after_supersample, c.shade_after) << c.what;
    }
}

TEST(LayerSetup, NeighbourhoodMarginsAndWhatTheDatasetSupplies) {
    // `avail` counts margin cells or lines that the dataset can supply beyond the output,
    // `missing` those it cannot. On each side avail, missing and shift add up to half the window:
    // for 5 columns with one cell to spare on the left, 1 + 1 = 2 there and 0 + 2 = 2 on the
    // right. The working size is the output plus what is available, so 100 + 1 + 0 = 101 cells.
    struct Want {
        int rows, cols, left_avail, right_avail, top_avail, bottom_avail;
        int left_missing, right_missing, top_missing, bottom_missing, top_shift, bottom_shift;
        int work_cells, work_lines;
        bool operator==(const Want &) const = default;
    };
    struct Case {
        const char *what;
        const char *formula;
        // Kernels on a layer and on its input act one after the other, so their reach adds up: 3
        // and 5 need a window of 3 + 5 - 1 = 7. In the null-sensitive case half of 7 is 3 lines,
        // of which (5 - 1) / 2 = 2 are shifted and 1 stays missing.
        int layer_kernel, input_kernel; // square sizes, 0 for none
        DatasetHeader *(*header)();
        Want want;
    } cases[] = {
        {"dataset is the output",
         "I1",
         3,
         0,
         [] { return raw_header(100, 50); },
         {3, 3, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 100, 50}},
        {"dataset around the output",
         "I1",
         3,
         0,
         [] { return raw_header(120, 70, 1, -10, -10); },
         {3, 3, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 102, 52}},
        // One cell more on the left only: the right stays missing.
        {"dataset one cell left",
         "I1",
         5,
         0,
         [] { return raw_header(101, 50, 1, -1); },
         {5, 5, 1, 0, 0, 0, 1, 2, 2, 2, 0, 0, 101, 50}},
        {"no input reads no dataset",
         "7",
         3,
         0,
         [] { return raw_header(100, 50); },
         {3, 3, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 102, 52}},
        // A null-sensitive formula evaluates (input rows - 1) / 2 missing lines itself.
        {"null sensitive",
         "IF I1 > 0 THEN I1 ELSE NULL",
         3,
         5,
         [] { return raw_header(100, 50); },
         {7, 7, 0, 0, 0, 0, 3, 3, 1, 1, 2, 2, 100, 50}},
    };
    for (const Case &c : cases) {
        Rig s;
        Stream *l = s.layer(s.surface(ColorMode_PSEUDO), Stream_Pseudo, "", c.formula, c.header());
        if (c.layer_kernel)
            l->kernels = kernel(c.layer_kernel, c.layer_kernel);
        if (c.input_kernel)
            l->inputs->kernels = kernel(c.input_kernel, c.input_kernel);
        ASSERT_EQ(s.collect(), "") << c.what;
        const streaminfo *si = s.info(l);
        ASSERT_NE(si, nullptr) << c.what;
        // The values are matched by position, so this list has to follow the order of the fields
        // in Want.
        const Want got{si->rows,        si->cols,           si->left_avail,   si->right_avail,
                       si->top_avail,   si->bottom_avail,   si->left_missing, si->right_missing,
                       si->top_missing, si->bottom_missing, si->top_shift,    si->bottom_shift,
                       si->work_cells,  si->work_lines};
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(si->half_rows, (c.want.rows - 1) / 2) << c.what;
        const dsinput *d = si->ds_input;
        // At least the window, since the line ring of an input must hold all the lines that one
        // output line is computed from.
        EXPECT_GE(d->cache_rows, si->rows) << c.what;
        EXPECT_EQ(d->delivered_cells, d->margin_left + d->in_cells + d->margin_right) << c.what;
        EXPECT_EQ(d->margin_left, si->left_avail) << c.what;
        EXPECT_EQ(d->margin_bottom, si->bottom_avail) << c.what;
        // The layer's own count leaves out the margins, which the input's delivered_cells
        // includes.
        EXPECT_EQ(si->delivered_cells, d->in_cells) << c.what;
    }
}

// Two layers share an input: its margins are the larger of theirs, its line ring the taller.
TEST(LayerSetup, ASharedInputTakesTheLargestMargins) {
    Rig s;
    Surface *sf = s.surface(ColorMode_RGB);
    Stream *small = s.layer(sf, Stream_Red, "", "I1", raw_header(120, 70, 1, -10, -10));
    Stream *big = s.layer(sf, Stream_Green, "", "I1", raw_header(120, 70, 1, -10, -10));
    // The dataset reaches 10 cells past the output on all sides, so both kernels get their full
    // margins: 1 for the 3 x 3, and 3 lines and 2 cells for the 7 x 5.
    small->kernels = kernel(3, 3);
    big->kernels = kernel(7, 5);
    ASSERT_EQ(s.collect(), "");
    const dsinput *d = s.info(small)->ds_input;
    // Both layers use the same dataset name, so they share an input although each has a header of
    // its own.
    ASSERT_EQ(d, s.info(big)->ds_input);
    EXPECT_EQ(d->margin_left, 2);
    EXPECT_EQ(d->margin_top, 3);
    EXPECT_EQ(d->cache_rows, 7);
    // 2 + 100 + 2 cells and 3 + 50 + 3 lines, both from the larger kernel.
    EXPECT_EQ(d->delivered_cells, 104);
    EXPECT_EQ(d->delivered_lines, 56);
    // The shared input delivers 104 cells, but this layer still works on its own 1 + 100 + 1.
    EXPECT_EQ(s.info(small)->work_cells, 102);
}

// The short chain (input, one folded table, magnification) only for a lone plain 8-bit
// pseudo-colour input with nothing else to do.
TEST(LayerSetup, FastPathOfALonePseudoColourInput) {
    // Each case changes one thing in a set-up that qualifies, so a false result can be put down to
    // that change.
    struct Case {
        const char *what;
        void (*change)(Rig &, Surface *, Stream *);
        bool want;
    } cases[] = {
        {"plain", [](Rig &, Surface *, Stream *) {}, true},
        {"lower case", [](Rig &, Surface *, Stream *l) { l->formula.text[0] = 'i'; }, true},
        {"one transform", [](Rig &, Surface *, Stream *l) { ea_transform(&l->transforms); }, true},
        {"formula",
         [](Rig &, Surface *, Stream *l) {
             // Adding 0 changes no value, yet the text is no longer a bare input and the short
             // chain is refused.
             safe_free(l->formula.text);
             l->formula.text = strsave("I1 + 0");
         },
         false},
        {"not optimised", [](Rig &r, Surface *, Stream *) { r.a->DoOptimisation = 0; }, false},
        {"24-bit", [](Rig &r, Surface *, Stream *) { r.a->Colour24Flag = 1; }, false},
        {"two layers", [](Rig &r, Surface *s, Stream *) { r.layer(s, Stream_Pseudo); }, false},
        {"intensity", [](Rig &r, Surface *s, Stream *) { r.layer(s, Stream_Intensity); }, false},
        {"16-bit",
         [](Rig &, Surface *, Stream *l) {
             // Type and size describe the same cells, so both have to change together.
             l->dshdr->rasterinfo.CellType = CellType_Signed16BitInteger;
             l->dshdr->rasterinfo.CellSize = 2;
         },
         false},
        {"kernel", [](Rig &, Surface *, Stream *l) { l->kernels = kernel(3, 3); }, false},
        {"input kernel", [](Rig &, Surface *, Stream *l) { l->inputs->kernels = kernel(1, 3); },
         false},
        {"two transforms",
         [](Rig &, Surface *, Stream *l) {
             // One transform is still allowed, as the case above shows; the second one rules the
             // short chain out.
             ea_transform(&l->transforms);
             ea_transform(&l->transforms->next);
         },
         false},
        {"shaded", [](Rig &, Surface *, Stream *l) { l->DoStaticShade = 1; }, false},
        // Another layer widens the shared input beyond this layer's margins.
        {"wider input",
         [](Rig &r, Surface *, Stream *l) {
             // The default header ends at the output's edge and has no margin to give. The larger
             // one lets the 3 x 3 kernel of the other layer widen the shared input by a cell on
             // each side.
             ef_dshdr(l->dshdr);
             l->dshdr = raw_header(120, 70, 1, -10, -10);
             Stream *other = r.layer(r.surface(ColorMode_PSEUDO), Stream_Pseudo, "", "I1",
                                     raw_header(120, 70, 1, -10, -10));
             other->kernels = kernel(3, 3);
         },
         false},
    };
    for (const Case &c : cases) {
        Rig r;
        // Set before the change runs, so that the "not optimised" case can clear it again.
        r.a->DoOptimisation = 1;
        Surface *s = r.surface(ColorMode_PSEUDO);
        Stream *l = r.layer(s, Stream_Pseudo);
        c.change(r, s, l);
        ASSERT_EQ(r.collect(), "") << c.what;
        streaminfo *si = r.info(l);
        ASSERT_NE(si, nullptr) << c.what;
        const streamgroup *group = r.c.raster_groups[0];
        // Some cases add groups of other types to the same surface, so the pseudo-colour group is
        // searched for rather than taken as the first.
        while (group != nullptr && group->type != Stream_Pseudo)
            group = group->next;
        ASSERT_NE(group, nullptr) << c.what;
        EXPECT_EQ(kestrum::engine::uses_fast_path(&r.c, r.c.raster_groups[0], group, si), c.want)
            << c.what;
    }
}

// Output bands of a window of a virtual dataset: kept in the algorithm's order, whatever the
// order of the list.
TEST(LayerSetup, WindowsKeepTheBandsAskedFor) {
    // `list` false passes a null list, which means the first `count` bands. `off` gives the
    // expected TurnedOff of A, B and C.
    struct Case {
        std::vector<int32_t> bands;
        int count;
        bool list;
        std::vector<int> off;
    } cases[] = {
        {{2, 0}, 2, true, {0, 1, 0}},
        {{}, 2, false, {0, 0, 1}},
        {{}, 0, false, {1, 1, 1}},
        {{5}, 1, true, {1, 1, 1}},
    };
    for (const Case &c : cases) {
        Rig s;
        Surface *sf = s.surface(ColorMode_DATASET);
        Stream *a = s.layer(sf, Stream_Pseudo, "A");
        Stream *b = s.layer(sf, Stream_Pseudo, "B");
        // Repeats band A in another letter case, so it takes no number of its own: C is band 2,
        // and {2, 0} keeps A and C and turns B off. Asking for band 5, which does not exist, turns
        // all of them off.
        Stream *a2 = s.layer(sf, Stream_Pseudo, "a");
        Stream *cc = s.layer(sf, Stream_Pseudo, "C");
        kestrum::engine::keep_output_bands(s.a, c.list ? c.bands.data() : nullptr, c.count);
        EXPECT_EQ((std::vector<int>{a->TurnedOff, b->TurnedOff, cc->TurnedOff}), c.off);
        EXPECT_EQ(a2->TurnedOff, a->TurnedOff); // the same band
    }
}

TEST(LayerSetup, BuffersAnOpenFills) {
    Rig s;
    Surface *rgb = s.surface(ColorMode_RGB);
    s.layer(rgb, Stream_Green);
    s.layer(rgb, Stream_Height);
    Surface *hsi = s.surface(ColorMode_HSI);
    s.layer(hsi, Stream_Saturation);
    s.layer(hsi, Stream_Classification);
    s.layer(hsi, Stream_DynamicLink);
    ASSERT_EQ(s.collect(), "");
    VDataset vds{};
    // The dataset record only borrows the context, which stays with the Rig.
    vds.context = &s.c;
    uint8_t flags[24];
    // Filled with a value that is no flag, so a byte left unwritten would fail the comparison.
    std::memset(flags, 7, sizeof flags);
    // Twelve flags for each of the two surfaces, in surface order.
    ASSERT_EQ(vds_buffers_needed(&vds, flags), 24);
    // The first three flags are set together although green is the only colour layer here; the
    // second surface does the same for a lone saturation layer.
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 12),
              (std::vector<uint8_t>{1, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(flags + 12, flags + 24),
              (std::vector<uint8_t>{1, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1}));
}

TEST(LayerSetup, ThreeDimensionalOutputSize) {
    Rig s;
    DatasetHeader *h = raw_header(200, 100);
    s.a->TopLeftCorner = {10, 20, 0};
    s.a->BottomRightCorner = {90, 50, 0};
    s.a->threed.WindowAspectRatio = 1.5;
    // Both start at -1, which is no possible size, so a call that writes nothing can be told from
    // one that does.
    double size = -1, lines = -1;
    EXPECT_EQ(vds_calc_3d_alg_output_size(s.a, h, &size, &lines), 0);
    EXPECT_EQ(size, -1); // a 2-D view writes nothing
    s.a->ViewMode = ViewMode_Perspective3D;
    // Without a header there is nothing to measure: the call succeeds and leaves both values
    // alone.
    EXPECT_EQ(vds_calc_3d_alg_output_size(s.a, nullptr, &size, &lines), 0);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(vds_calc_3d_alg_output_size(s.a, h, &size, &lines), 0);
    // The corners are 50 - 20 = 30 units apart down the view, so 30 lines. The width follows from
    // the window's aspect ratio, 30 x 1.5 = 45, and not from the 80 units across.
    EXPECT_DOUBLE_EQ(lines, 30);
    EXPECT_DOUBLE_EQ(size, 45);
    h->DataType = 0; // neither raster nor vector: no cells
    // A failed conversion comes back as a non-zero code, with the reason left in the error text.
    EXPECT_EQ(vds_calc_3d_alg_output_size(s.a, h, &size, &lines), 12);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"cvt_coord_to_cell() failed on TL coord\"");
    // This header was never attached to a layer or the context, so the Rig does not free it.
    ef_dshdr(h);
}

// The display engine's pruning: unusable layers go, or are turned off when alone; turned-off
// surfaces of perspective views go; a lone intensity layer of a 3-D view becomes its height.
TEST(LayerSetup, AlgorithmsPrunedForTheDisplayEngine) {
    // One list of layer types per surface, with the sign turned for layers that are off. A layer
    // that was removed and one that was only turned off therefore give different results.
    auto types = [](const Algorithm *a) {
        std::vector<std::vector<int>> out;
        for (const Surface *s = a->surfaces; s != nullptr; s = s->next) {
            out.emplace_back();
            for (const Stream *l = s->streams; l != nullptr; l = l->next)
                out.back().push_back(l->TurnedOff ? -l->Type : l->Type);
        }
        return out;
    };
    {
        Rig s;
        Surface *rgb = s.surface(ColorMode_RGB);
        s.layer(rgb, Stream_Red);
        Stream *pseudo = s.layer(rgb, Stream_Pseudo); // not allowed in RGB
        s.layer(rgb, Stream_Height);                  // no heights in a plain 2-D view
        Stream *off = s.layer(rgb, Stream_Blue);
        off->TurnedOff = 1;
        s.a->current_surface = rgb;
        // Points at a layer that is about to be removed, to see that the algorithm is not left
        // with a dangling current layer.
        s.a->current_layer = pseudo;
        Surface *alone = s.surface(ColorMode_PSEUDO);
        // The only layer of its surface, and turned off. The surface is gone from the result, not
        // left behind empty.
        s.layer(alone, Stream_Red)->TurnedOff = 1;
        vds_setup_alg_for_de(s.a);
        // The blue layer is allowed in RGB but turned off, and it goes as well.
        EXPECT_EQ(types(s.a), (std::vector<std::vector<int>>{{Stream_Red}}));
        EXPECT_EQ(s.a->current_layer, rgb->streams); // the previous layer of the one that went
    }
    {
        Rig s;
        s.a->ViewMode = ViewMode_Perspective3D;
        Surface *hsi = s.surface(ColorMode_PSEUDO);
        Stream *intensity = s.layer(hsi, Stream_Intensity);
        intensity->DoStaticShade = 1;
        s.layer(hsi, Stream_Pseudo);
        Surface *off = s.surface(ColorMode_RGB);
        // The red layer on it is still on; the surface's own switch is enough to have both
        // removed.
        off->TurnedOff = 1;
        s.layer(off, Stream_Red);
        vds_setup_alg_for_de(s.a);
        // The intensity layer changes its type in place: it stays first, ahead of the pseudo
        // layer.
        EXPECT_EQ(types(s.a), (std::vector<std::vector<int>>{{Stream_Height, Stream_Pseudo}}));
        // The static shading asked for on the intensity layer is cleared when it becomes a height.
        EXPECT_EQ(intensity->DoStaticShade, 0);
    }
}

} // namespace
