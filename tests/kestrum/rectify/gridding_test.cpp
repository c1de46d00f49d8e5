// Gridding set-up: data-source entry lists, binding data sources through the test point
// extractor, the output grid, the output name, and reading and triangulating a layer's points.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "kestrum/rectify/tin.h"
#include "rectify_test_util.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exercises gridding set-up from label entries to a triangulated layer. The data-source tests edit
// null-terminated lists of label-plus-value strings. The set-up tests write small point and
// project files to a temporary directory, read the project into a record, and let the set-up calls
// bind an extractor to each data source before points are read. That order matters because a read
// without a bound extractor is refused. Failures are checked twice, by return code and by the
// library's error text, which is read straight after the failing call.
std::vector<std::string> entries(char **spec) {
    std::vector<std::string> out;
    for (char **p = spec; p && *p; ++p)
        out.emplace_back(*p);
    return out;
}

// Releases the strings first and the array last, since the array is what leads to the strings. The
// loop relies on the null terminator, and a null list passes through because both the loop and
// std::free accept it.
void free_spec(char **spec) {
    for (char **p = spec; p && *p; ++p)
        safe_free(*p);
    std::free(spec);
}

// A null text becomes an empty string, because constructing a std::string from a null pointer is
// undefined.
std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

TEST(DataSourceEntries, GetPutReplaceDelete) {
    char **spec = nullptr;
    // The list starts as a null pointer and the first put creates it. The label carries its own
    // equals sign, so "file=" and "a.txt" are simply joined to "file=a.txt".
    ASSERT_EQ(KSMgrid_put_label_value_in_specification(&spec, "file=", "a.txt"), 0);
    ASSERT_EQ(KSMgrid_put_label_value_in_specification(&spec, "band=", "2"), 0);
    char *value = nullptr;
    ASSERT_EQ(KSMgrid_get_value_from_label(spec, "file=", &value), 0);
    EXPECT_EQ(kestrum_test::take(value), "a.txt");
    ASSERT_EQ(KSMgrid_get_value_from_label(spec, "band=", &value), 0);
    EXPECT_EQ(kestrum_test::take(value), "2");

    // Replace rewrites the matching entry in place, so band keeps its position after file.
    ASSERT_EQ(KSMgrid_replace_label_value_in_specification(&spec, "band=", "3"), 0);
    EXPECT_EQ(entries(spec), (std::vector<std::string>{"file=a.txt", "band=3"}));
    // Put does not look for an existing label. It appends, which leaves two band entries in the
    // list.
    ASSERT_EQ(KSMgrid_put_label_value_in_specification(&spec, "band=", "4"), 0);
    EXPECT_EQ(entries(spec), (std::vector<std::string>{"file=a.txt", "band=3", "band=4"}));
    // Delete removes only the first match: "band=3" goes and "band=4" stays.
    ASSERT_EQ(KSMgrid_delete_label_value_from_specification(&spec, "band="), 0);
    EXPECT_EQ(entries(spec), (std::vector<std::string>{"file=a.txt", "band=4"}));
    // Replace without a match appends; delete without a match changes nothing.
    ASSERT_EQ(KSMgrid_replace_label_value_in_specification(&spec, "layer=", "L1"), 0);
    // A missing label counts as success for delete, whereas a get for a missing label returns 12.
    ASSERT_EQ(KSMgrid_delete_label_value_from_specification(&spec, "datum="), 0);
    EXPECT_EQ(entries(spec), (std::vector<std::string>{"file=a.txt", "band=4", "layer=L1"}));
    // Labels compare bytes: case counts.
    EXPECT_EQ(KSMgrid_get_value_from_label(spec, "FILE=", &value), 12);
    for (const char *l : {"file=", "band=", "layer="})
        ASSERT_EQ(KSMgrid_delete_label_value_from_specification(&spec, l), 0);
    // An emptied list reads as no entries whether the pointer is null or leads to a lone
    // terminator, because entries() accepts both.
    EXPECT_EQ(entries(spec), std::vector<std::string>{});
    free_spec(spec);
}

TEST(DataSourceEntries, Refusals) {
    // An entry holding only its label never matches.
    char **bare = nullptr;
    // Two zeroed slots give one entry and the null terminator. The list is built by hand because
    // put refuses an empty value, so it could not produce a bare "file=".
    bare = static_cast<char **>(std::calloc(2, sizeof(char *)));
    bare[0] = strsave("file=");
    char *value = nullptr;
    EXPECT_EQ(KSMgrid_get_value_from_label(bare, "file=", &value), 12);
    EXPECT_EQ(error_text(), "Internal error: \"Could not find label file=\"");
    // The output pointer is still null after the failed lookup, so a caller is not handed a stray
    // string.
    EXPECT_EQ(value, nullptr);

    struct Case {
        // The calls have different signatures, so each is wrapped in a lambda taking no arguments.
        // The lambdas capture bare and value by reference and must run while both are in scope.
        std::function<int()> call;
        const char *text;
    };
    const Case cases[] = {
        {[&] { return KSMgrid_get_value_from_label(nullptr, "file=", &value); }, "No Datasource."},
        {[&] { return KSMgrid_get_value_from_label(bare, "", &value); }, "No label name given."},
        {[&] { return KSMgrid_put_label_value_in_specification(&bare, nullptr, "x"); },
         "No label name given."},
        {[&] { return KSMgrid_put_label_value_in_specification(&bare, "band=", ""); },
         "No label value given."},
        {[&] { return KSMgrid_replace_label_value_in_specification(&bare, "", "x"); },
         "No label name given."},
        {[&] { return KSMgrid_replace_label_value_in_specification(&bare, "b=", nullptr); },
         "No label value given."},
        {[&] { return KSMgrid_delete_label_value_from_specification(&bare, ""); },
         "No label name given."},
    };
    for (const Case &c : cases) {
        // All argument errors share code 12, so only the text tells them apart. The streamed text
        // identifies the failing row of the table.
        EXPECT_EQ(c.call(), 12) << c.text;
        // The table holds the inner message only. "No Datasource." is expected back as Internal
        // error: "No Datasource." with its quotes.
        EXPECT_EQ(error_text(), std::string("Internal error: \"") + c.text + "\"");
    }
    char **none = nullptr;
    // Delete needs an existing list and refuses a null one, unlike put, which creates it.
    EXPECT_EQ(KSMgrid_delete_label_value_from_specification(&none, "file="), 12);
    EXPECT_EQ(error_text(), "Internal error: \"No specification given.\"");
    // The refused put, replace and delete calls must have left the single entry as it was.
    EXPECT_EQ(entries(bare), std::vector<std::string>{"file="});
    free_spec(bare);
}

// Owns a project record and frees it in the destructor, so a failed ASSERT that returns early
// still releases it. It must not be copied, since both copies would free the same record.
struct Project {
    KSMProjectinfo *p = nullptr;
    ~Project() { ef_KSMProjectinfo(p); }
};

// The example of two data sources in a space of eastings and northings in metres.
std::string example_project(const std::string &dir, const char *grid_extras = "") {
    // The points of a.xyz span x 0 to 50 and y 0 to 100. Those of b.xyz span x 40 to 90 and y 10
    // to 120, so neither file alone gives the extents of the grid.
    kestrum_test::write_file(dir + "/a.xyz", "0 0 1\n50 100 2\n25 50 3\n10 90 4\n");
    // This file also covers a comment line and comma separators, next to the blank-separated form.
    kestrum_test::write_file(dir + "/b.xyz", "# second survey\n40 10 5\n90,120,6\n60 60 7\n");
    const std::string labels = "\t\t\t\t\"cstype=EN\"\n\t\t\t\t\"datum=WGS84\"\n"
                               "\t\t\t\t\"projection=NUTM33\"\n";
    std::string text = "ProjectInfo Begin\n"
                       "\tGridInfo Begin\n"
                       "\t\tOutput = \"out.kss\"\n"
                       "\t\tCellInfo Begin\n\t\t\tXdimension = 10\n\t\t\tYdimension = 10\n"
                       "\t\tCellInfo End\n"
                       "\t\tCellType = IEEE4ByteReal\n";
    // The extras land inside GridInfo ahead of the layer, so they must bring their own tabs and
    // line ends. Without them the project names no coordinate space or extents, and set-up has to
    // derive both.
    text += grid_extras;
    text += "\t\tLayerInfo Begin\n"
            "\t\t\tDataSourceSpecification = {\n\t\t\t\t\"file=a.xyz\"\n" +
            labels + "\t\t\t}\n\t\t\tDataSourceSpecification = {\n\t\t\t\t\"file=b.xyz\"\n" +
            labels + "\t\t\t}\n\t\tLayerInfo End\n\tGridInfo End\nProjectInfo End\n";
    kestrum_test::write_file(dir + "/p.kgp", text);
    return dir + "/p.kgp";
}

TEST(GriddingSetup, ExampleProjectThroughTheTestExtractor) {
    kestrum_test::TempDir dir;
    Project project;
    ASSERT_EQ(eg_KSMProjectinfo(&project.p, example_project(dir.path()).c_str()), 0);
    KSMProjectgridinfo *grid = project.p->grids;
    // One call binds both data sources and works out the space, extents and size of the grid. The
    // checks and reads below depend on it.
    ASSERT_EQ(KSMgrid_setup_output(project.p, grid), 0) << error_text();
    // Each data source is bound and described by the extractor.
    const KSMProjectgridlayerinputinfo *a = grid->layers->inputs, *b = a->next;
    ASSERT_NE(a->extractor, nullptr);
    EXPECT_STREQ(a->extractor->library_file_name, "xyz_text.so");
    EXPECT_STREQ(a->description, "XYZ Text");
    EXPECT_EQ(
        std::vector<double>({a->extents->TopLeftCorner.x, a->extents->TopLeftCorner.y,
                             a->extents->BottomRightCorner.x, a->extents->BottomRightCorner.y}),
        std::vector<double>({0, 100, 50, 0}));
    // The top left corner carries the largest northing, here from the comma-separated point
    // 90,120,6.
    EXPECT_EQ(b->extents->TopLeftCorner.y, 120);
    // The grid takes the first data source's space; its extents are the union widened by half
    // a cell on every side.
    ASSERT_NE(grid->coordspace, nullptr);
    EXPECT_STREQ(grid->coordspace->projection, "NUTM33");
    const Extents &e = *grid->output_extents;
    // The union of the two sources is x 0 to 90 and y 0 to 120. Half of a 10 metre cell on every
    // side gives -5 to 95 and -5 to 125.
    EXPECT_EQ(std::vector<double>({e.TopLeftCorner.x, e.TopLeftCorner.y, e.BottomRightCorner.x,
                                   e.BottomRightCorner.y}),
              std::vector<double>({-5, 125, 95, -5}));
    // The width 95 - (-5) = 100 over cells of 10 gives 10 across, and the height 125 - (-5) = 130
    // gives 13 lines.
    EXPECT_EQ(grid->cells_across, 10);
    EXPECT_EQ(grid->lines_down, 13);
    EXPECT_EQ(grid->number_of_layers, 1);
    EXPECT_EQ(grid->layer_index, 0);
    // The size is in bytes: 4 for each IEEE4ByteReal cell, times 130 cells, times one layer, which
    // is 520.
    EXPECT_EQ(grid->output_size, 4.0 * 10 * 13);
    EXPECT_EQ(KSMgrid_check_grid_output_filename(grid), 0);

    // The layer's points, both data sources, then triangulated.
    ASSERT_EQ(KSMgrid_get_layer_xyz(project.p, grid, grid->layers), 0) << error_text();
    EXPECT_EQ(grid->layers->point_count, 7);
    // Points are stored as x, y, z triples, so index 3 * 4 + 2 = 14 is the height of the fifth
    // point.
    EXPECT_EQ(grid->layers->points[3 * 4 + 2], 5.0); // b's first point follows a's four
    // After the merge the points belong to the layer, and the data source no longer holds an array
    // of its own.
    EXPECT_EQ(a->points, nullptr);
    TinTriangle *triangles = nullptr;
    int32_t count = 0;
    // Triangulating uses up the layer's points: the array is gone afterwards and only
    // input_point_count still tells how many there were. The triangle array passes to the caller,
    // who frees it.
    ASSERT_EQ(KSMgrid_build_tin(project.p, grid, grid->layers, &triangles, &count), 0);
    EXPECT_GT(count, 4);
    EXPECT_EQ(grid->layers->input_point_count, 7);
    EXPECT_EQ(grid->layers->points_in_runs, 0);
    EXPECT_EQ(grid->layers->points, nullptr);
    std::free(triangles);
}

TEST(GriddingSetup, OutputSizesAndChecks) {
    kestrum_test::TempDir dir;
    // Fixes the space and an area 15 wide and 30 high, so the cell counts follow from these
    // numbers and not from the data points.
    const char *fixed = "\t\tCoordinateSpace Begin\n\t\t\tDatum = \"WGS84\"\n"
                        "\t\t\tProjection = \"NUTM33\"\n\t\t\tCoordinateType = EN\n"
                        "\t\tCoordinateSpace End\n"
                        "\t\tOutputExtents Begin\n"
                        "\t\t\tTopLeftCorner Begin\n\t\t\t\tEastings = 0\n\t\t\t\tNorthings = 30\n"
                        "\t\t\tTopLeftCorner End\n"
                        "\t\t\tBottomRightCorner Begin\n\t\t\t\tEastings = 15\n"
                        "\t\t\t\tNorthings = 0\n\t\t\tBottomRightCorner End\n"
                        "\t\tOutputExtents End\n";
    Project project;
    ASSERT_EQ(eg_KSMProjectinfo(&project.p, example_project(dir.path(), fixed).c_str()), 0);
    KSMProjectgridinfo *grid = project.p->grids;
    ASSERT_EQ(KSMgrid_setup_output(project.p, grid), 0) << error_text();
    EXPECT_EQ(grid->cells_across, 2); // 1.5 rounds away from zero
    EXPECT_EQ(grid->lines_down, 3);
    grid->cellinfo.Xdimension = 20; // 0.75 rounds to 1
    // One cell across is refused, with code 49 instead of the 12 used for internal errors. The
    // height would still give 3 lines, so the X size alone causes this.
    EXPECT_EQ(KSMgrid_setup_output(project.p, grid), 49);
    EXPECT_EQ(error_text(), "With this cell size X, output dataset would be 1 or less cells "
                            "across.Please decrease cell size X.");
    grid->cellinfo.Xdimension = 0;
    // A zero size has a message of its own and is not reported as too few cells.
    EXPECT_EQ(KSMgrid_setup_output(project.p, grid), 12);
    EXPECT_EQ(error_text(), "Internal error: \"Cell size X must be larger than 0.0\"");

    // The output name: the same as a data source's in other letter case; missing; in a
    // directory that does not exist.
    const std::string original = grid->output;
    safe_free(grid->output);
    // The name differs from a.xyz in letter case only. It is refused even though a case-sensitive
    // file system would keep the two files apart.
    grid->output = strsave(dir.file("A.XYZ").c_str());
    EXPECT_EQ(KSMgrid_check_grid_output_filename(grid), 12);
    EXPECT_EQ(error_text(), "Internal error: \"FROM and TO datasets have same name - this is not "
                            "allowed.\nPlease choose a different output filename.\"");
    safe_free(grid->output);
    grid->output = nullptr;
    // A missing name or directory returns 24, a problem the user can correct, while the name clash
    // and a null grid return 12.
    EXPECT_EQ(KSMgrid_check_grid_output_filename(grid), 24);
    EXPECT_EQ(error_text(), "Please specify an output file.");
    // The message names the directory part only, not the whole output path.
    grid->output = strsave(dir.file("missing/out.kss").c_str());
    EXPECT_EQ(KSMgrid_check_grid_output_filename(grid), 24);
    EXPECT_EQ(error_text(), "Output directory " + dir.file("missing") + " does not exist.");
    EXPECT_EQ(KSMgrid_check_grid_output_filename(nullptr), 12);
}

TEST(GriddingSetup, NoExtractorAcceptsTheData) {
    kestrum_test::TempDir dir;
    // Refused by every installed extractor, the text ones included.
    kestrum_test::write_file(dir.file("c.xyz"), "# heights\nthis is not a point\n");
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    KSMgrid_put_label_value_in_specification(&s->DataSourceSpecification,
                                             "file=", dir.file("c.xyz").c_str());
    KSMProjectgridinfo *grid = nullptr;
    df_KSMProjectgridinfo(&grid);
    // The data source and the grid are made by hand and not linked to each other, and no project
    // is passed. That is why both are freed separately at the end.
    EXPECT_EQ(KSMgrid_setup_input_translator(nullptr, grid, nullptr, s), 24);
    // Every library of the installation is named; the test extractor with its own reason.
    const std::string text = error_text();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The next check searches the whole text, so it does not depend on the order of the libraries.
    EXPECT_EQ(text.rfind("\nCould not initialise file\nError message from ", 0), 0u) << text;
    EXPECT_NE(text.find("Error message from xyz_text.so: \n" + dir.file("c.xyz") +
                        ": line 2 is not an x y z point\n"),
              std::string::npos)
        << text;
    // A failed binding leaves no extractor behind.
    EXPECT_EQ(s->extractor, nullptr);
    ef_KSMProjectgridlayerinputinfo(s);
    ef_KSMProjectgridinfo(grid);
}

TEST(GriddingSetup, ReadingInOtherSpacesAndFailures) {
    kestrum_test::TempDir dir;
    // Geographic points (degrees in the file) read into a UTM grid, bounded by input extents;
    // a point at the null height is left out.
    kestrum_test::write_file(dir.file("ll.xyz"), "15 45 10\n15.01 45.01 -1\n17 47 12\n");
    Project project;
    df_KSMProjectinfo(&project.p);
    df_KSMProjectgridinfo(&project.p->grids);
    KSMProjectgridinfo *grid = project.p->grids;
    ea_coordspace(&grid->coordspace);
    rectify_test::set_space(grid->coordspace, "WGS84", "NUTM33", CoordSys_EN);
    df_KSMProjectgridlayerinfo(&grid->layers);
    df_KSMProjectgridlayerinputinfo(&grid->layers->inputs);
    KSMProjectgridlayerinputinfo *s = grid->layers->inputs;
    // Each entry is split after its equals sign: in "cstype=LL" the sign is at 6, so eq is 7, the
    // label is "cstype=" and the value is "LL". The put stores the list through the pointer, and
    // the lambda returns that same list for the assignment.
    for (const char *e : {"cstype=LL", "datum=WGS84", "projection=GEODETIC"})
        s->DataSourceSpecification = [&] {
            std::string entry = e;
            const size_t eq = entry.find('=') + 1;
            KSMgrid_put_label_value_in_specification(
                &s->DataSourceSpecification, entry.substr(0, eq).c_str(), entry.substr(eq).c_str());
            return s->DataSourceSpecification;
        }();
    KSMgrid_put_label_value_in_specification(&s->DataSourceSpecification,
                                             "file=", dir.file("ll.xyz").c_str());
    // The second point has height -1 and is dropped for that reason alone.
    s->null_height = -1;
    ea_extents(&grid->input_extents);
    // Longitude 15 is the central meridian of UTM zone 33 and has easting 500000, so the first
    // point falls in the middle of this range. The point at 17, 47 lies too far east and north.
    grid->input_extents->TopLeftCorner = {400000, 5100000, 0};
    grid->input_extents->BottomRightCorner = {600000, 4900000, 0};
    ASSERT_EQ(KSMgrid_setup_inputs(project.p, grid), 0) << error_text();
    // Reading one data source leaves the points on that source, not on the layer.
    ASSERT_EQ(KSMgrid_get_layer_input_xyz(project.p, grid, grid->layers, s), 0) << error_text();
    ASSERT_EQ(s->point_count, 1); // (17, 47) lies outside, (15.01, 45.01) at the null height
    int status = 0;
    // The expected position comes from the separate cs2cs program, so the library's conversion is
    // not compared with itself. The tolerance below is a millimetre.
    std::istringstream cs2cs(kestrum_test::command_output(
        "echo '15 45 10' | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=33 "
        "+datum=WGS84",
        status));
    double x, y;
    cs2cs >> x >> y;
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(s->points[0], x, 1e-3);
    EXPECT_NEAR(s->points[1], y, 1e-3);
    EXPECT_EQ(s->private_state, nullptr); // closed

    // Input extents that cannot be carried into the data source's space: the opened data source
    // is closed again.
    rectify_test::set_space(grid->coordspace, "RAW", "RAW", CoordSys_RAW);
    EXPECT_EQ(KSMgrid_get_layer_input_xyz(project.p, grid, grid->layers, s), 12);
    EXPECT_EQ(error_text(),
              "Internal error: \"Input and output coordinate spaces are incompatible\"");
    EXPECT_EQ(s->private_state, nullptr);
    // Without a bound extractor.
    s->extractor = nullptr;
    EXPECT_EQ(KSMgrid_get_layer_input_xyz(project.p, grid, grid->layers, s), 12);
    EXPECT_EQ(error_text(), "Internal error: \"Error loading point extractor\"");
}

} // namespace
