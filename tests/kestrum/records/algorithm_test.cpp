// Algorithm files: older forms read and written back in the current version, what reading
// completes and converts, run-time members, copies and defaults, and the layer records.

#include "kestrum/platform/error.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"
#include "records_test_util.h"
#include "test_support.h"

#include <cmath>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <unistd.h>

using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;
using records_test::Alg;
using records_test::error_text;

namespace {

// Takes out the whole line with its newline, because the stamp differs from one write to the next.
// Text without the line comes back unchanged.
std::string without_time(const std::string &text) {
    return std::regex_replace(text, std::regex("\tLastUpdated\t= [^\n]*\n"), "");
}

// A directory holding the files the fixtures name, and a fixture with "@DIR@" replaced by it.
class AlgorithmFiles : public ::testing::Test {
  protected:
    // The named files are left empty: these tests need them to exist, not to hold data. The images
    // folder must be made before the files inside it.
    void SetUp() override {
        std::filesystem::create_directories(dir.file("images"));
        for (const char *f :
             {"images/scene.kss", "roads.ksv", "dem.kss", "classes.kss", "images/shapes.shp"})
            write_file(dir.file(f), "");
    }
    // The folder's path serves as a regex replacement, where a dollar sign has a special meaning,
    // so the path must not contain one.
    std::string fixture(const std::string &name) {
        std::string text = read_file(kestrum_test::data_path("records/alg/" + name));
        return std::regex_replace(text, std::regex("@DIR@"), dir.path());
    }
    // Putting the fixture in the folder that holds the files it names lets its relative paths
    // resolve there. A second call overwrites what a test has written over the first copy.
    std::string install(const std::string &name) {
        const std::string path = dir.file(name);
        write_file(path, fixture(name));
        return path;
    }
    TempDir dir;
};

// Counts from 0. An index past the end gives nullptr, so asking for surface 2 of two is a way to
// check that there is no third.
Surface *nth_surface(const Algorithm *a, int n) {
    Surface *s = a->surfaces;
    while (s != nullptr && n-- > 0)
        s = s->next;
    return s;
}

// A null surface is accepted and gives a null layer.
Stream *nth_layer(const Surface *s, int n) {
    Stream *l = s ? s->streams : nullptr;
    while (l != nullptr && n-- > 0)
        l = l->next;
    return l;
}

// Returns the whole line so that two stamps can be compared as text, or an empty string when no
// stamp was written.
std::string last_updated(const std::string &text) {
    std::smatch m;
    return std::regex_search(text, m, std::regex("\tLastUpdated\t= [^\n]*\n")) ? m.str() : "";
}

TEST_F(AlgorithmFiles, OlderFormsWriteBackInTheCurrentVersionAndThenStayTheSame) {
    for (const char *name : {"older_free_layers", "threed_5_4", "current"}) {
        SCOPED_TRACE(name);
        // Written over the file read, so that the name and the relative paths stay the same;
        // the writer stamps the time of writing, so both writes must fall in one second.
        std::string written, second;
        // Each attempt installs the fixture afresh, since the one before has written over it. If
        // the clock ticks over between the writes in all three attempts, the last pair is compared
        // and the test fails.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string path = install(std::string(name) + ".alg");
            Alg first;
            ASSERT_EQ(eg_algorithm(&first.a, path.c_str()), 0) << error_text();
            ASSERT_EQ(ep_algorithm(first.a, path.c_str()), 0) << error_text();
            // Kept in memory now, because the second write goes to the same path.
            written = read_file(path);
            Alg reread;
            ASSERT_EQ(eg_algorithm(&reread.a, path.c_str()), 0) << error_text();
            ASSERT_EQ(ep_algorithm(reread.a, path.c_str()), 0) << error_text();
            second = read_file(path);
            if (last_updated(second) == last_updated(written))
                break;
        }
        EXPECT_EQ(without_time(written),
                  read_file(kestrum_test::data_path(std::string("records/alg/") + name + ".out")));
        EXPECT_NE(last_updated(written), "");
        // This comparison includes the time stamp, unlike the one with the stored text, and shows
        // that the written form reads back and writes out without further change.
        EXPECT_EQ(second, written);
    }
}

TEST_F(AlgorithmFiles, FreeLayersOfOlderFilesGoToTheSurfaceTheyName) {
    Alg a;
    ASSERT_EQ(eg_algorithm(&a.a, install("older_free_layers.alg").c_str()), 0) << error_text();
    ASSERT_NE(a->surfaces, nullptr);
    EXPECT_EQ(a->surfaces->next, nullptr);
    EXPECT_EQ(a->surfaces->ColorMode, ColorMode_PSEUDO); // COLORDRAPE
    EXPECT_STREQ(a->surfaces->LookupTable, "greyscale");
    // Scaled by the cell size kept in the older coordinate space.
    EXPECT_EQ(a->TopLeftCorner.x, 30.0);
    EXPECT_EQ(a->TopLeftCorner.y, 50.0);
    EXPECT_EQ(a->BottomRightCorner.x, 3000.0);
    EXPECT_EQ(a->BottomRightCorner.y, 1250.0);
    EXPECT_EQ(a->AdjustedBottomRight.x, 3000.0);
    Stream *brightness = nth_layer(a->surfaces, 0), *grid = nth_layer(a->surfaces, 1),
           *roads = nth_layer(a->surfaces, 2);
    // A third layer implies the two before it, so this one check covers all three pointers.
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(nth_layer(a->surfaces, 3), nullptr); // its surface 2 does not exist
    EXPECT_EQ(brightness->Type, Stream_Intensity);
    // The reader splits the name: Dataset holds the full path without its extension, and
    // FileExtent holds the extension.
    EXPECT_EQ(std::string(brightness->Dataset), dir.file("images/scene"));
    EXPECT_STREQ(brightness->FileExtent, ".kss");
    EXPECT_EQ(brightness->formula.Name, dir.file("double.frm"));
    EXPECT_EQ(grid->Type, Stream_DynamicLink);
    EXPECT_STREQ(grid->FilterProgramName, "ksmps_ll_tgrid");
    EXPECT_STREQ(grid->Dataset, "Variable");
    EXPECT_EQ(roads->Type, Stream_DynamicLink);
    EXPECT_STREQ(roads->FilterProgramName, "ksmps_ksvec");
    EXPECT_EQ(roads->LinkType, LinkType_TrueColour);
    EXPECT_EQ(roads->colours[0], 65279);
    // These compare addresses. The current surface, layer and transform are the very elements in
    // the lists, not copies, so code that removes an element must also move these pointers.
    EXPECT_EQ(a->current_surface, a->surfaces);
    EXPECT_EQ(a->current_layer, brightness);
    EXPECT_EQ(a->current_transform, brightness->transforms);
}

TEST_F(AlgorithmFiles, OlderThreeDimensionalViewsRescaleTheirHeights) {
    Alg a;
    ASSERT_EQ(eg_algorithm(&a.a, install("threed_5_4.alg").c_str()), 0) << error_text();
    EXPECT_EQ(a->ViewMode, ViewMode_Flythrough);
    EXPECT_EQ(a->threed.DegenMode, 0);
    EXPECT_EQ(a->threed.WindowAspectRatio, 1.0);
    Surface *first = nth_surface(a.a, 0), *second = nth_surface(a.a, 1);
    // If the second surface is there, the first is too.
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->Name, "Surface 1");
    EXPECT_STREQ(first->LookupTable, "pseudocolor");
    EXPECT_EQ(first->current, 1);
    EXPECT_EQ(second->current, 0);
    EXPECT_EQ(second->ColorMode, ColorMode_PSEUDO); // SHADE
    // 0.5 x 100, then x (1/3) / ((t / m) x 85 / dx) with the corners 2550 m apart east-west.
    EXPECT_NEAR(first->ZScale, 50.0 / 3.0 * 2550.0 / 85.0, 1e-9);
    EXPECT_EQ(first->ZOffset, 0.0);
    // The height works out at 50 / 3 x 30 = 500, so the limits are 450 and 550, 50 on either side.
    EXPECT_EQ(first->ZScaleLower, first->ZScale - 50.0);
    EXPECT_EQ(first->ZScaleUpper, first->ZScale + 50.0);
    EXPECT_EQ(first->ZOffsetLower, -1000.0);
    EXPECT_EQ(first->ZOffsetUpper, 1000.0);
    // Without a z scale nothing more is worked out for a surface.
    EXPECT_TRUE(std::isnan(second->ZScale));
    // The first surface got -1000 here, so 0 shows that the limits were left alone. A missing z
    // scale is NaN, which equals nothing, itself included, and so has to be tested with isnan.
    EXPECT_EQ(second->ZOffsetLower, 0.0);
}

TEST_F(AlgorithmFiles, CurrentFilesKeepTheirLayersAndBindings) {
    Alg a;
    ASSERT_EQ(eg_algorithm(&a.a, install("current.alg").c_str()), 0) << error_text();
    EXPECT_EQ(a->StippleColour24[0], 255); // a black background
    Surface *s = a->surfaces;
    Stream *ndvi = nth_layer(s, 0), *classes = nth_layer(s, 1), *water = nth_layer(s, 2),
           *shapes = nth_layer(s, 3), *annotation = nth_layer(s, 4);
    // The fifth layer stands for all five: if it exists, so do the others.
    ASSERT_NE(annotation, nullptr);
    // Inputs and the formula's bindings.
    ASSERT_EQ(ndvi->formula.nr_args, 2);
    // The two arguments are bound in different ways, the first by a band number and the second by
    // a band's value, "Red".
    EXPECT_STREQ(ndvi->formula.args[0].BandNumber, "4");
    EXPECT_STREQ(ndvi->formula.args[1].bandid.Value, "Red");
    ASSERT_EQ(ndvi->formula.nr_variables, 1);
    EXPECT_STREQ(ndvi->formula.variables[0].VariableName, "gain");
    EXPECT_EQ(ndvi->formula.variables[0].Value, 1.5);
    // The formula's text carries the dataset's full path in single quotes, so a name inside a
    // formula is completed as a layer's Dataset is.
    EXPECT_NE(std::string(ndvi->formula.text).find("'" + dir.file("images/scene.kss") + "'"),
              std::string::npos);
    ASSERT_NE(ndvi->inputs, nullptr);
    ASSERT_NE(ndvi->inputs->kernels, nullptr);
    EXPECT_EQ(ndvi->inputs->kernels->Rows, 3);
    // Inputs are linked both ways, and a reader that sets only next would fail here.
    EXPECT_EQ(ndvi->inputs->next->previous, ndvi->inputs);
    // Colours: a list padded to whole triples, its 24-bit form from the high bytes.
    ASSERT_EQ(classes->colour_count, 3);
    // Colours lie flat, three bytes each, at 3 x colour + channel: 0 is the first colour's red, 4
    // the second's green and 8 the third's blue. The count is of colours, so 3 means nine bytes.
    EXPECT_EQ(classes->colours24[0], 255);
    EXPECT_EQ(classes->colours24[4], 255);
    EXPECT_EQ(classes->colours24[8], 0);
    EXPECT_EQ(water->colours[0], 65279);
    // 65279 is 254 x 256 + 255, and its high byte is 254.
    EXPECT_EQ(water->colours24[0], 254);
    EXPECT_EQ(shapes->LinkType, LinkType_TrueColour);
    // Only the path after "file=" is a file name. The layer part behind the bar must come through
    // untouched.
    EXPECT_EQ(std::string(shapes->Dataset), "file=" + dir.file("images/shapes.shp") + "|layer=1");
    // A vector link without a dataset is switched off and never written.
    EXPECT_EQ(annotation->TurnedOff, 1);
    EXPECT_EQ(annotation->LinkType, LinkType_TrueColour);
}

TEST_F(AlgorithmFiles, RunTimeMembersPassOnlyWhenAsked) {
    const std::string path = install("current.alg");
    Alg plain;
    ASSERT_EQ(eg_algorithm(&plain.a, path.c_str()), 0) << error_text();
    // The file does give a width, but a plain read leaves the member at 0 without reporting an
    // error.
    EXPECT_EQ(plain->OutputWidth, 0);
    Alg with;
    ASSERT_EQ(eg_algorithm_with_transients(&with.a, path.c_str()), 0) << error_text();
    EXPECT_EQ(with->OutputWidth, 640);
    // The switch is global, so it has to be back at 0 after the call. Left on, it would let the
    // next plain read take in run-time members too.
    EXPECT_EQ(read_transients, 0);

    with->NullValue = -9999.0;
    with->reserved_colour_count = 2;
    // Allocated rather than pointed at a local array, because the algorithm owns its members. The
    // count set above must match the number of bytes.
    with->ReservedColours = static_cast<uint8_t *>(malloc_or_die(2));
    with->ReservedColours[0] = 7;
    with->ReservedColours[1] = 9;
    Stream *ndvi = with->surfaces->streams;
    ndvi->MultipleCoordspaces = 1;
    ndvi->BottomRightCorner = Dscoord{64, 48, 0};
    const std::string out = dir.file("transients.alg");
    ASSERT_EQ(ep_algorithm_with_transients(with.a, out.c_str()), 0) << error_text();
    const std::string text = read_file(out);
    EXPECT_NE(text.find("\tOutputWidth\t= 640\n"), std::string::npos);
    EXPECT_NE(text.find("\tReservedColours\t= {\n\t\t7\n\t\t9\n\t}\n"), std::string::npos);
    Alg back;
    ASSERT_EQ(eg_algorithm_with_transients(&back.a, out.c_str()), 0) << error_text();
    EXPECT_EQ(back->NullValue, -9999.0);
    EXPECT_EQ(back->reserved_colour_count, 2);
    EXPECT_EQ(back->ReservedColours[1], 9);
    EXPECT_EQ(back->surfaces->streams->BottomRightCorner.x, 64.0);
    // Written without them, none of the run-time members appear.
    ASSERT_EQ(ep_algorithm(back.a, out.c_str()), 0);
    // The algorithm in memory still holds these values, so their absence from the text is the
    // writer's choice and not a lack of data.
    const std::string plain_text = read_file(out);
    for (const char *member : {"OutputWidth", "ReservedColours", "NullValue", "CanvasTopLeft",
                               "MultipleCoordspaces", "DotsPerInchAcross"})
        EXPECT_EQ(plain_text.find(member), std::string::npos) << member;
}

// A link layer's PostScript cache file is written over and deleted by the engines that draw it:
// a cache name read from a file is kept only when it names a file directly inside the user's
// private temporary directory, where the engines make every cache name.
TEST_F(AlgorithmFiles, CacheNamesFromFilesStayInThePrivateTemporaryDirectory) {
    const std::string own = kestrum_test::take(KSM_get_private_temp_dir()).value_or("");
    ASSERT_FALSE(own.empty());
    // This name belongs to a file outside the test's own folder, so it has to be deleted
    // separately at the end.
    const std::string placeholder = kestrum_test::take(KSM_tempname(nullptr, "decps")).value();
    write_file(dir.file("thesis.tex"), "the user's own file");
    // The link leads from inside images back to the test folder, so images/up/thesis.tex is
    // another name for thesis.tex.
    std::filesystem::create_directory_symlink(dir.path(), dir.file("images/up"));
    // Comparing the start of the name is not enough to decide: the one with ".." begins with the
    // private directory and still lies outside it. The file need not exist, as the second case
    // shows, and the directory's own name does not count as a file in it.
    const struct {
        const char *what;
        std::string name;
        bool kept;
    } cases[] = {
        {"a cache file of the private directory", placeholder, true},
        {"a name of the private directory not made yet", own + "/decps_next", true},
        {"a file elsewhere", dir.file("thesis.tex"), false},
        {"a name relative to the algorithm", "thesis.tex", false},
        {"out of the private directory by \"..\"", own + "/../thesis.tex", false},
        {"through a linked directory", dir.file("images/up/thesis.tex"), false},
        {"the private directory itself", own, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("link.alg");
        // One surface with one link layer is enough. Only the cache name differs between the
        // cases, so the result depends on it alone.
        write_file(path, "Algorithm Begin\n\tVersion\t\t= \"7.1\"\n\tCoordinateSpace Begin\n"
                         "\t\tDatum\t\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
                         "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
                         "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n"
                         "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= 8\n"
                         "\t\tMetersY\t= 6\n\tBottomRightCorner End\n\tSurface Begin\n"
                         "\t\tName\t\t= \"s\"\n\t\tColorMode\t= RGB\n\t\tStream Begin\n"
                         "\t\t\tType\t\t= DynamicLink\n\t\t\tDataset\t\t= \"roads.ksv\"\n"
                         "\t\t\tFilterProgramName\t= \"ksmps_ksvec\"\n"
                         "\t\t\tFileExtent\t= \".ksv\"\n\t\t\tPostScriptFilename\t= \"" +
                             c.name + "\"\n\t\tStream End\n\tSurface End\nAlgorithm End\n");
        // Run-time members are read only when asked for (as ksm_runalg asks).
        Alg a;
        // Reading succeeds in each case. A name that is not accepted is dropped, and the rest of
        // the algorithm is kept.
        ASSERT_EQ(eg_algorithm_with_transients(&a.a, path.c_str()), 0) << error_text();
        const Stream *link = a->surfaces ? a->surfaces->streams : nullptr;
        ASSERT_NE(link, nullptr);
        if (c.kept) {
            ASSERT_NE(link->PostScriptFilename, nullptr);
            EXPECT_EQ(std::string(link->PostScriptFilename), c.name);
        } else {
            // The name is streamed only if the check fails, and then it is not null.
            EXPECT_EQ(link->PostScriptFilename, nullptr) << link->PostScriptFilename;
        }
    }
    unlink(placeholder.c_str());
}

TEST_F(AlgorithmFiles, ReadingFailures) {
    // A missing corner gives 25 whichever one it is. The third case gets as far as its formula
    // because its corner blocks, though empty, are present. The fourth has no corners, yet it
    // returns 7 for the unknown colour mode, so a bad value is reported before missing corners
    // are.
    struct Case {
        const char *text;
        int code;
        const char *message;
    } cases[] = {
        {"Algorithm Begin\n\tBottomRightCorner Begin\n\tBottomRightCorner End\nAlgorithm End\n", 25,
         "Coordinate missing in algorithm: topleft"},
        {"Algorithm Begin\n\tTopLeftCorner Begin\n\tTopLeftCorner End\nAlgorithm End\n", 25,
         "Coordinate missing in algorithm: bottomright"},
        {"Algorithm Begin\n\tTopLeftCorner Begin\n\tTopLeftCorner End\n\tBottomRightCorner "
         "Begin\n\tBottomRightCorner End\n\tSurface Begin\n\t\tStream Begin\n\t\t\tFormula "
         "Begin\n\t\t\t\tFormula = \"I1 + I3\"\n\t\t\tFormula End\n\t\tStream End\n\tSurface "
         "End\nAlgorithm End\n",
         87,
         "Syntax error in generic formula:  Missing input(s) before I3.  (Inputs must start "
         "with 1 and be consecutive.)"},
        {"Algorithm Begin\n\tSurface Begin\n\t\tColorMode = Purple\n\tSurface End\nAlgorithm "
         "End\n",
         7, nullptr},
    };
    for (const Case &c : cases) {
        const std::string path = dir.file("broken.alg");
        write_file(path, c.text);
        Alg a;
        EXPECT_EQ(eg_algorithm(&a.a, path.c_str()), c.code) << c.text;
        // A failed read still hands back an algorithm, so a caller that frees only after success
        // would leak it.
        EXPECT_NE(a.a, nullptr); // the caller frees what was read
        // Without a message in the case, only the code is checked.
        if (c.message != nullptr)
            EXPECT_EQ(error_text(), c.message);
    }
}

TEST(Algorithm, DefaultsAndDeepCopies) {
    Alg a;
    df_algorithm(&a.a);
    EXPECT_STREQ(a->Version, "7.1");
    EXPECT_STREQ(a->Description, "No Description");
    EXPECT_STREQ(a->Author, "Kestrum");
    EXPECT_EQ(a->BottomRightCorner.x, 1000.0);
    // Coordinates that have not been set are NaN, not 0, so test them with isnan.
    EXPECT_TRUE(std::isnan(a->TopLeftCorner.z));
    EXPECT_TRUE(std::isnan(a->threed.EyeXYZ[0]));
    EXPECT_EQ(a->StippleColour24[2], 255);
    EXPECT_EQ(a->pagesize.PageWidth, 8.5); // the page check's default page
    ASSERT_NE(a->surfaces, nullptr);
    EXPECT_STREQ(a->surfaces->Name, "Default Surface");
    Stream *l = a->surfaces->streams;
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Type, Stream_Pseudo);
    EXPECT_EQ(l->TurnedOff, 1);
    EXPECT_STREQ(l->Description, "Pseudo Layer");
    EXPECT_EQ(l->SunAzimuth, 45.0);
    ASSERT_NE(l->transforms, nullptr);
    EXPECT_EQ(l->transforms->Type, Transform_Linear);
    EXPECT_EQ(a->current_layer, l);
    EXPECT_EQ(a->current_transform, l->transforms);

    // A second layer whose second input holds a transform that is current: the copy's current
    // elements stand at the same places.
    Stream *second = nullptr;
    df_stream(&second, Stream_Height);
    // Layers are linked both ways, and both links are set by hand here.
    second->previous = l;
    l->next = second;
    StreamInput *in = nullptr;
    ea_streaminput(&in);
    in->StreamInputID = 2;
    df_transform(&in->transforms, Transform_Logarithmic);
    in->previous = second->inputs;
    // A default layer already has one input, so the new one is hung behind it.
    second->inputs->next = in;
    a->current_layer = second;
    a->current_transform = in->transforms;
    // The transform belongs to an input and not to the layer itself, so the input has to be
    // recorded along with it.
    a->current_transform_input = in;
    Alg c;
    cp_algorithm(&c.a, a.a);
    Stream *copied = c->surfaces->streams->next;
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, second);
    EXPECT_EQ(copied->previous, c->surfaces->streams);
    // The copy's pointers must lead into its own lists. Copied as plain addresses, they would
    // still point into the first algorithm and dangle once that is freed.
    EXPECT_EQ(c->current_layer, copied);
    EXPECT_EQ(c->current_transform_input, copied->inputs->next);
    EXPECT_EQ(c->current_transform, copied->inputs->next->transforms);
    // The copied transform gets an Id of its own, while its type carries over.
    EXPECT_NE(c->current_transform->Id, in->transforms->Id);
    EXPECT_EQ(c->current_transform->Type, Transform_Logarithmic);
}

TEST(Layers, DefaultsNamesAndValidity) {
    Stream *l = nullptr;
    // A refused type leaves the pointer null, so there is nothing to free.
    EXPECT_EQ(df_stream(&l, Stream_DatasetVector), 22);
    EXPECT_EQ(l, nullptr);
    ASSERT_EQ(df_stream(&l, Stream_DynamicLink), 0);
    EXPECT_EQ(l->Description, nullptr);
    EXPECT_EQ(l->formula.text, nullptr);
    EXPECT_EQ(l->colour_count, 1);
    ef_stream(l);
    ASSERT_EQ(df_stream(&l, Stream_ClassificationDisplay), 0);
    EXPECT_EQ(l->transforms->Type, Transform_HistogramOnly);
    safe_free(l->Description);
    l->Description = strsave("copy of something");
    // The stored description gives way to the default for the layer's type, and the string is
    // replaced in place.
    check_for_default_layer_desc(l);
    EXPECT_STREQ(l->Description, "Class Display Layer");
    ef_stream(l);

    EXPECT_STREQ(stream_type_name(Stream_Intensity), "Intensity");
    // A number that is no layer type gives nullptr, so check the result before printing it.
    EXPECT_EQ(stream_type_name(50), nullptr);
    const int32_t modes[] = {ColorMode_RGB, ColorMode_HSI, ColorMode_PSEUDO, ColorMode_RTSHADE,
                             ColorMode_DATASET};
    // Each digit belongs to the mode at the same place in modes: "10011" makes a red layer valid
    // in RGB, RTSHADE and DATASET. Reordering one list means reordering the other.
    struct Case {
        int32_t type;
        const char *valid; // per mode RGB HSI PSEUDO RTSHADE DATASET
    } cases[] = {
        {Stream_Red, "10011"},           {Stream_Hue, "01011"},     {Stream_Intensity, "11111"},
        {Stream_Pseudo, "00111"},        {Stream_Height, "11111"},  {Stream_DynamicLink, "11111"},
        {Stream_DatasetVector, "00000"}, {Stream_Unknown, "00000"},
    };
    for (const Case &c : cases)
        for (int m = 0; m < 5; ++m) {
            // Everything but the type is zero, so the answer comes from the type and the mode
            // alone.
            Stream layer{};
            layer.Type = c.type;
            EXPECT_EQ(stream_is_valid(&layer, modes[m]), c.valid[m] == '1')
                << c.type << " in mode " << modes[m];
        }
    // The caller owns the returned text. df_stream left the description of this same layer type
    // null, so the default name has to be asked for here.
    char *text = get_default_layer_description(Stream_DynamicLink, 0);
    EXPECT_STREQ(text, "Annotation");
    safe_free(text);
}

TEST(Layers, WritingAddsTheExtensionAndReadingKeepsTheDirectory) {
    TempDir dir;
    write_file(dir.file("x.kss"), "");
    Stream *l = nullptr;
    df_stream(&l, Stream_Pseudo);
    safe_free(l->Dataset);
    // The name goes in as a full path without an extension. The writer adds FileExtent and drops
    // the folder it shares with the layer file, which leaves "x.kss".
    l->Dataset = strsave(dir.file("x").c_str());
    l->FileExtent = strsave(".kss");
    const std::string path = dir.file("layer.txt");
    ASSERT_EQ(ep_stream(l, path.c_str()), 0);
    EXPECT_NE(read_file(path).find("\tDataset\t\t= \"x.kss\"\n"), std::string::npos);
    Stream *back = nullptr;
    ASSERT_EQ(eg_stream(&back, path.c_str()), 0) << error_text();
    // The folder comes back and the extension stays on the name. This differs from reading a whole
    // algorithm, where Dataset ends up without it.
    EXPECT_EQ(std::string(back->Dataset), dir.file("x.kss"));
    EXPECT_STREQ(back->FileExtent, ".kss");
    Stream *copy = nullptr;
    // Set to something other than 0 so that the check below can tell a reset from a value that was
    // 0 all along: a copied layer does not keep its surface number.
    back->StreamSurfaceId = 3;
    cp_stream(&copy, back);
    EXPECT_EQ(copy->StreamSurfaceId, 0);
    EXPECT_STREQ(copy->formula.text, "INPUT1");
    ef_stream(copy);
    ef_stream(back);
    ef_stream(l);
}

} // namespace
