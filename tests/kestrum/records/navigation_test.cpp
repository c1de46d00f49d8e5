// Walking and changing an algorithm's lists: moves, deletion, reversal by groups, the search for
// special layers, layer types against colour modes, band groups and the region list.

#include "kestrum/records/algorithm.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"
#include "records_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using records_test::error_text;
using records_test::read_text;
using records_test::write_text;

namespace {

// An algorithm of surfaces of layers described by name; "type:name" gives a type too.
Algorithm *make(const std::vector<std::vector<std::string>> &surfaces) {
    Algorithm *a = nullptr;
    ea_algorithm(&a);
    Surface *last_surface = nullptr;
    for (const auto &layers : surfaces) {
        Surface *s = nullptr;
        ea_surface(&s);
        s->ColorMode = ColorMode_PSEUDO;
        // The number comes from the count before insertion, plus one, so the surfaces are S1, S2,
        // S3 in list order. Naming after the insertion would start at S2.
        s->Name = strsave(("S" + std::to_string(nr_surfaces_in_alg(a) + 1)).c_str());
        // The previously inserted surface is passed as the neighbour, null for the first, so the
        // list keeps the order of the argument.
        insert_surface_into_alg(a, s, last_surface);
        last_surface = s;
        Stream *last = nullptr;
        for (const std::string &d : layers) {
            Stream *l = nullptr;
            ea_stream(&l);
            l->Type = Stream_Pseudo;
            std::string name = d;
            // The text before the first colon must be a number, as std::stoi throws otherwise. A
            // layer without a prefix stays a pseudo layer.
            if (const size_t colon = d.find(':'); colon != std::string::npos) {
                l->Type = std::stoi(d.substr(0, colon));
                name = d.substr(colon + 1);
            }
            // An empty name leaves the description as ea_stream set it, which gives the tests a
            // layer without a name.
            if (!name.empty())
                l->Description = strsave(name.c_str());
            // The layer list is doubly linked and built by hand here, so both directions must be
            // set: the back link now, the forward link from the layer before or, for the first,
            // from the surface.
            l->previous = last;
            if (last == nullptr)
                s->streams = l;
            else
                last->next = l;
            last = l;
        }
    }
    // The first surface is made current; a test that needs another sets it itself.
    a->current_surface = a->surfaces;
    return a;
}

// Gives the layers as "A,B,C", with "?" for one without a description, and checks on the way that
// each back link matches its forward link. A move that repaired just one direction fails here even
// if the order looks right.
std::string names(const Surface *s) {
    std::string out;
    for (const Stream *l = s->streams; l != nullptr; l = l->next) {
        out += l->Description ? l->Description : "?";
        out += l->next ? "," : "";
        // Both links stay right.
        EXPECT_TRUE(l->next == nullptr || l->next->previous == l);
    }
    return out;
}

// Does for surfaces what names() does for layers, link check included.
std::string surfaces(const Algorithm *a) {
    std::string out;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next) {
        out += std::string(s->Name) + (s->next ? "," : "");
        EXPECT_TRUE(s->next == nullptr || s->next->previous == s);
    }
    return out;
}

// Finds the first layer with exactly this description, case included, searching surface by
// surface. It returns null when there is none, and most callers use the result at once, so the
// name must exist.
Stream *layer(const Algorithm *a, const char *name) {
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            if (l->Description != nullptr && std::string(l->Description) == name)
                return l;
    return nullptr;
}

// For layers, up means towards the tail of the list: A in A,B,C moves to B,A,C. First is the tail
// itself and last the head. A step beyond either end changes nothing, as with A down and C up.
TEST(Navigation, MovingLayersAndSurfaces) {
    struct Case {
        int (*move)(Algorithm *, Stream *);
        const char *which;
        const char *after;
    } cases[] = {
        {move_stream_up, "A", "B,A,C"},   {move_stream_first, "A", "B,C,A"},
        {move_stream_last, "C", "C,A,B"}, {move_stream_down, "A", "A,B,C"},
        {move_stream_down, "C", "A,C,B"}, {move_stream_up, "C", "A,B,C"},
    };
    for (const Case &c : cases) {
        Algorithm *a = make({{"A", "B", "C"}});
        c.move(a, layer(a, c.which));
        EXPECT_EQ(names(a->surfaces), c.after) << c.which;
        ef_algorithm(a);
    }
    // Single steps of surfaces run opposite to those of layers: down takes S1 towards the tail,
    // giving S2,S1,S3, and up takes S3 towards the head. First and last still mean tail and head.
    struct SurfaceCase {
        int (*move)(Algorithm *, Surface *);
        int which;
        const char *after;
    } surface_cases[] = {
        {move_surface_down, 0, "S2,S1,S3"},  {move_surface_up, 2, "S1,S3,S2"},
        {move_surface_first, 0, "S2,S3,S1"}, {move_surface_last, 2, "S3,S1,S2"},
        {move_surface_up, 0, "S1,S2,S3"},
    };
    for (const SurfaceCase &c : surface_cases) {
        Algorithm *a = make({{}, {}, {}});
        Surface *s = a->surfaces;
        for (int i = 0; i < c.which; ++i)
            s = s->next;
        c.move(a, s);
        EXPECT_EQ(surfaces(a), c.after);
        ef_algorithm(a);
    }
}

// The only surface of an algorithm can't be deleted: the call returns 1 and the list stays as it
// was.
TEST(Navigation, DeletingSurfaces) {
    Algorithm *a = make({{"x"}});
    EXPECT_EQ(delete_surface(a, a->surfaces), 1);
    EXPECT_EQ(nr_surfaces_in_alg(a), 1);
    ef_algorithm(a);
    a = make({{"a"}, {"b"}, {"c"}});
    Surface *last = a->surfaces->next->next;
    // The surface to be deleted is made current, so the deletion must choose a new one. There is
    // no surface after it, so the one before becomes current, and that surface's layer b becomes
    // the current layer.
    a->current_surface = last;
    EXPECT_EQ(delete_surface(a, last), 0);
    EXPECT_EQ(surfaces(a), "S1,S2");
    EXPECT_EQ(a->current_surface, a->surfaces->next);
    EXPECT_EQ(a->current_layer, layer(a, "b"));
    // Deleting the head must also move the algorithm's own pointer to the list.
    EXPECT_EQ(delete_surface(a, a->surfaces), 0);
    EXPECT_EQ(surfaces(a), "S2");
    // The copy is linked in directly after its source and brings its layer along, which makes two
    // layers in all.
    Surface *copy = cp_surface_in_alg(a, a->surfaces);
    EXPECT_EQ(copy, a->surfaces->next);
    EXPECT_EQ(nr_streams_in_alg(a), 2);
    ef_algorithm(a);
}

TEST(Navigation, ReversingByGroups) {
    const std::string classification = std::to_string(Stream_Classification) + ":";
    const std::string link = std::to_string(Stream_DynamicLink) + ":";
    const std::string display = std::to_string(Stream_ClassificationDisplay) + ":";
    // Groups change places while some keep their inner order. Mosaic and mosaic, alike but for
    // case, stay in order behind Top. Dynamic links gather at the end as L1,L2, where plain
    // reversal would put L2 first. The FFT layers pair up by band, real before imaginary, and the
    // b2 pair then precedes the b1 pair. In the last case "lone" and "x" don't match, so no pair
    // forms and the order is simply reversed.
    struct Case {
        std::vector<std::string> layers;
        const char *after;
    } cases[] = {
        {{"Red", "Green", "Blue", classification + "Classification", "Other"},
         "Other,Blue,Green,Red,Classification"},
        {{"Mosaic", "mosaic", "Top"}, "Top,Mosaic,mosaic"},
        {{link + "L1", display + "D", "Base", link + "L2"}, "Base,D,L1,L2"},
        {{"(Re) FFT - b1", "(Re) FFT - b2", "(Im) FFT - b1", "(Im) FFT - b2"},
         "(Re) FFT - b2,(Im) FFT - b2,(Re) FFT - b1,(Im) FFT - b1"},
        {{"(Im) FFT - lone", "(Re) FFT - x", "plain"}, "plain,(Re) FFT - x,(Im) FFT - lone"},
    };
    for (const Case &c : cases) {
        Algorithm *a = make({c.layers});
        reverse_alg_stack(a);
        EXPECT_EQ(names(a->surfaces), c.after);
        ef_algorithm(a);
    }
    Algorithm *a = make({{"A", "B", "C"}});
    // This function knows no groups and turns the list round layer by layer. Its 1 accompanies a
    // completed change, whereas delete_surface returns 1 when it refuses.
    EXPECT_EQ(reverse_streams_in_alg(a), 1);
    EXPECT_EQ(names(a->surfaces), "C,B,A");
    ef_algorithm(a);
}

TEST(Navigation, SpecialLayersAndTypesOfColourModes) {
    // The first surface has no layers, so each search over the whole algorithm has to step across
    // it to reach p.
    Algorithm *a = make({{}, {"p", "q"}});
    EXPECT_EQ(first_rtshade_stream_in_alg(a), layer(a, "p"));
    // The search for a shading layer goes by type: p was found as a pseudo layer, and once the two
    // are Height and Intensity nothing is found.
    layer(a, "p")->Type = Stream_Height;
    layer(a, "q")->Type = Stream_Intensity;
    EXPECT_EQ(first_rtshade_stream_in_alg(a), nullptr);
    EXPECT_EQ(got_active_intensity_stream_in_alg(a), 1);
    // A layer that is turned off stays in the list but is no longer active: last_stream_in_alg
    // still returns q, while the search for an active layer after p finds none.
    layer(a, "q")->TurnedOff = 1;
    EXPECT_EQ(got_active_intensity_stream_in_alg(a), 0);
    EXPECT_EQ(first_active_stream_in_alg(a), layer(a, "p"));
    EXPECT_EQ(next_active_stream_in_alg(a, layer(a, "p")), nullptr);
    EXPECT_EQ(last_stream_in_alg(a), layer(a, "q"));
    // Numbers start at 1. With the first surface empty, q is second both in its surface and in the
    // algorithm.
    EXPECT_EQ(stream_id(layer(a, "q")), 2);
    EXPECT_EQ(surface_of_stream(a, layer(a, "q")), a->surfaces->next);
    layer(a, "q")->BeingAnnotated = 1;
    EXPECT_EQ(get_annot_edit_stream(a), layer(a, "q"));
    ef_algorithm(a);

    // The order matters: position m here belongs to digit m of each allowed string below.
    const int32_t modes[] = {ColorMode_RGB,     ColorMode_HSI,     ColorMode_PSEUDO,
                             ColorMode_RTSHADE, ColorMode_DATASET, ColorMode_Unknown};
    // "100110" for Red means allowed in RGB, RTSHADE and DATASET, refused in HSI, PSEUDO and
    // Unknown. The last digit is 0 in each row, so an unknown mode accepts no type listed here.
    struct Case {
        int32_t type;
        const char *allowed; // per mode RGB HSI PSEUDO RTSHADE DATASET Unknown
    } cases[] = {
        {Stream_Red, "100110"},
        {Stream_Saturation, "010110"},
        {Stream_Intensity, "111110"},
        {Stream_Pseudo, "001110"},
        {Stream_Classification, "111110"},
        {Stream_DatasetVector, "111110"},
        {Stream_DatasetBand, "000000"},
        {Stream_Unknown, "000000"},
    };
    for (const Case &c : cases)
        for (int m = 0; m < 6; ++m) {
            // Only the type is set and all else is zero, so the answer can't rest on a name or on
            // a surface.
            Stream l{};
            l.Type = c.type;
            // The comparison yields 1 or 0, so the check must return exactly 1 for an allowed
            // type, not just something other than zero.
            EXPECT_EQ(check_stream_type(modes[m], &l), c.allowed[m] == '1')
                << c.type << " in " << modes[m];
        }
}

TEST(BandGroups, LayersOfOneNameFormOneGroup) {
    const std::string link = std::to_string(Stream_DynamicLink) + ":";
    Algorithm *a = make({{"Red", "red", link + "x", "", link + "y"}, {"Red"}});
    MsInfo *groups = nullptr;
    KSS_setup_msinfo(&groups, a);
    std::string s;
    for (MsInfo *g = groups; g != nullptr; g = g->next)
        s += std::string(g->name) + "=" + std::to_string(g->count) + " ";
    // Red and red count as one group under the first spelling. The two links form Vector=2
    // although a nameless layer lies between them, and that layer is grouped under its type,
    // Pseudo. The Red of the second surface makes a group of its own, so groups don't cross
    // surfaces.
    EXPECT_EQ(s, "Red=2 Vector=2 Pseudo=1 Red=1 ");
    KSS_free_msinfos(&groups);
    EXPECT_EQ(groups, nullptr);
    ef_algorithm(a);
}

TEST(RegionLists, FindAddDeleteAndTheStatisticsFile) {
    kestrum_test::TempDir dir;
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, dir.file("img").c_str(), 4, 4, 3, CellType_Unsigned8BitInteger);
    // The attach call below receives nothing but the header, so this name is what leads it from
    // img.kss to img.stats.
    h->Name = strsave(dir.file("img.kss").c_str());
    RegionInfo *water = nullptr;
    ea_regioninfo(&water);
    water->RegionName = strsave("Water");
    water->Type = Region_Class;
    water->ClassNumber = 4;
    // Once added, the region belongs to the header and goes with it in ef_dshdr, so the test never
    // frees it itself.
    ASSERT_EQ(KSS_add_region(h, water), 0);
    RegionInfo *again = nullptr;
    ea_regioninfo(&again);
    again->RegionName = strsave("water");
    // Names are compared without regard to case, so water clashes with Water. A refused region
    // stays the caller's and is freed here.
    EXPECT_EQ(KSS_add_region(h, again), 36);
    EXPECT_EQ(error_text(), "Region \"water\" already exists");
    ef_regioninfo(again);
    EXPECT_STREQ(KSS_find_class_name(h, 4), "Water");
    EXPECT_EQ(KSS_find_class_name(h, 5), nullptr);
    RegionInfo *found = nullptr;
    EXPECT_EQ(KSS_find_region(&found, h, "WATER"), 0);
    // The search hands out the header's own record, not a copy, so the pointer must not be freed.
    EXPECT_EQ(found, water);
    // A failed search clears the output, which until now pointed at Water.
    EXPECT_EQ(KSS_find_region(&found, h, "land"), 32);
    EXPECT_EQ(found, nullptr);

    // A statistics file beside the header: its regions are appended.
    StatsFile *file = nullptr;
    ea_statsfile(&file);
    ea_regioninfo(&file->regions);
    file->regions->RegionName = strsave("Forest");
    // Three bands, as in the header; index 2 is thus the last band, and its mean is the value
    // looked for after the file has been read back.
    ea_msstats_spec(&file->regions->stats, 3);
    file->regions->stats->MeanValue[2] = 12.5;
    // The file must be on disk before it is attached. The record in memory is freed straight
    // after, so what the header gains can only have come from the file.
    ASSERT_EQ(ep_statsfile(file, dir.file("img.stats").c_str()), 0);
    ef_statsfile(file);
    ASSERT_EQ(KSS_attach_statsfile(h), 0) << error_text();
    char **names = nullptr;
    int32_t count = 0;
    KSS_get_rname_array(&names, &count, h);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "Water");
    EXPECT_STREQ(names[1], "Forest");
    // The array ends with a null pointer after its count names, so it can be walked with or
    // without the count.
    EXPECT_EQ(names[2], nullptr);
    KSS_free_rname_array(&names);
    EXPECT_EQ(names, nullptr);
    ASSERT_EQ(KSS_find_region(&found, h, "forest"), 0);
    ASSERT_NE(found->stats, nullptr);
    EXPECT_EQ(found->stats->MeanValue[2], 12.5);
    // Deletion ignores case as the search does. The second call finds nothing left and returns the
    // search's code for an unknown region.
    EXPECT_EQ(KSS_delete_region(h, "FOREST"), 0);
    EXPECT_EQ(KSS_delete_region(h, "forest"), 32);
    ef_dshdr(h);

    // A header without regions still gives a real array, holding just the closing null, and it is
    // freed like any other. The count goes from 2 to 0, so it is written in this case too.
    DatasetHeader *vector = nullptr;
    df_vector_dshdr(&vector, "/tmp/v");
    KSS_get_rname_array(&names, &count, vector);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names[0], nullptr);
    KSS_free_rname_array(&names);
    ef_dshdr(vector);
}

} // namespace
