// Gridding project files: the written form, defaults applied on reading, relative and absolute
// names, and the list operations of layers and data sources.

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/rectify/gridproject.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Checks gridding project records in memory and as text. Records are built with the df_ calls,
// written with ep_ and compared with the exact expected text, then read back with eg_ to see how
// names are resolved and defaults filled in. Layers and data sources form doubly linked lists
// whose owner may point at any element, so the list tests check both the links and where that
// pointer ends up. The copy test separates members that are duplicated, shared or reset. What the
// df_, eg_ and cp_ calls create is released with the ef_ calls.
char **spec_of(std::initializer_list<const char *> entries) {
    // The extra slot is for the null terminator, which is the only mark of the list's end. The
    // array comes from malloc and the strings from strsave because the list is handed to a record
    // that is freed by the library.
    auto **spec = static_cast<char **>(std::malloc((entries.size() + 1) * sizeof(char *)));
    size_t i = 0;
    for (const char *e : entries)
        spec[i++] = strsave(e);
    spec[i] = nullptr;
    return spec;
}

// Copies the list into a vector so that a whole list can be compared at once. A null list gives an
// empty vector.
std::vector<std::string> entries(char **spec) {
    std::vector<std::string> out;
    for (char **p = spec; p && *p; ++p)
        out.emplace_back(*p);
    return out;
}

// Frees the record when the test ends, including through a failed ASSERT. It can be filled
// directly from a function that returns a record, but copying it would free the record twice.
struct Project {
    KSMProjectinfo *p = nullptr;
    ~Project() { ef_KSMProjectinfo(p); }
};

// A project of one default grid, layer and data source.
KSMProjectinfo *default_project(const std::string &data_file) {
    KSMProjectinfo *p = nullptr;
    df_KSMProjectinfo(&p);
    // Each df_ call stores its new record in a member of the one made just before, so the chain
    // has to be built from the project downwards.
    df_KSMProjectgridinfo(&p->grids);
    df_KSMProjectgridlayerinfo(&p->grids->layers);
    df_KSMProjectgridlayerinputinfo(&p->grids->layers->inputs);
    // The joined string lives only until the end of this statement. That is enough because spec_of
    // copies every entry.
    p->grids->layers->inputs->DataSourceSpecification =
        spec_of({("file=" + data_file).c_str(), "band=2"});
    return p;
}

TEST(GridProject, WrittenRelativeAndReadBackAbsolute) {
    kestrum_test::TempDir dir;
    // Both files sit in the same directory, so a relative name is just the file name.
    const std::string data = dir.file("points.txt"), kgp = dir.file("project.kgp");
    kestrum_test::write_file(data, "1 2 3\n");
    Project out{default_project(data)};
    // The default version string belongs to the record and is released before being replaced.
    safe_free(out.p->version);
    out.p->version = strsave("5.0"); // always written as 7.1
    out.p->grids->output = strsave(dir.file("grid.kss").c_str());
    ASSERT_EQ(ep_KSMProjectinfo(out.p, kgp.c_str()), 0);

    const std::string text = kestrum_test::read_file(kgp);
    // The whole text is compared, which pins the order of keys, the tabs and also what is left
    // out: members that are not set, such as comments, name, coordinate space and extents, produce
    // no line.
    EXPECT_EQ(text, "ProjectInfo Begin\n"
                    "\tVersion\t\t= \"7.1\"\n"
                    "\tDescription\t= \"No Description\"\n"
                    "\tAuthor\t\t= \"Kestrum\"\n"
                    "\tGridInfo Begin\n"
                    "\t\tOutput\t\t= \"grid.kss\"\n"
                    "\t\tCellInfo Begin\n"
                    "\t\t\tXdimension\t= 50\n"
                    "\t\t\tYdimension\t= 50\n"
                    "\t\tCellInfo End\n"
                    "\t\tCellType\t= IEEE4ByteReal\n"
                    "\t\tNullCellValue\t= -50000\n"
                    "\t\tLayerInfo Begin\n"
                    "\t\t\tBand\t\t= \"Gridded Data:\"\n"
                    "\t\t\tInterpolation\t= Triangle\n"
                    "\t\t\tDataSourceSpecification\t= {\n"
                    "\t\t\t\t\"file=points.txt\"\n"
                    "\t\t\t\t\"band=2\"\n"
                    "\t\t\t}\n"
                    "\t\tLayerInfo End\n"
                    "\tGridInfo End\n"
                    "ProjectInfo End\n");
    // The record keeps its absolute name.
    EXPECT_EQ(entries(out.p->grids->layers->inputs->DataSourceSpecification)[0], "file=" + data);

    Project in;
    ASSERT_EQ(eg_KSMProjectinfo(&in.p, kgp.c_str()), 0);
    EXPECT_STREQ(in.p->version, "7.1");
    EXPECT_STREQ(in.p->description, "No Description");
    EXPECT_STREQ(in.p->author, "Kestrum");
    // Comments had no line in the file and come back as null, not as an empty string.
    EXPECT_EQ(in.p->comments, nullptr);
    const KSMProjectgridinfo *g = in.p->grids;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->next, nullptr);
    EXPECT_EQ(std::string(g->output), dir.file("grid.kss")); // need not exist
    EXPECT_EQ(g->cellinfo.Xdimension, 50.0);
    EXPECT_EQ(g->cell_type, CellType_IEEE4ByteReal);
    EXPECT_EQ(g->null_cell_value, -50000.0);
    ASSERT_NE(g->layers, nullptr);
    EXPECT_STREQ(g->layers->band, "Gridded Data:");
    ASSERT_NE(g->layers->inputs, nullptr);
    // The data source's name is absolute again, while "band=2" passes through unchanged because it
    // is not a file name.
    EXPECT_EQ(entries(g->layers->inputs->DataSourceSpecification),
              (std::vector<std::string>{"file=" + data, "band=2"}));

    // With absolute names forced the entry is written as it is.
    KSM_set_fspecs_abs(1);
    ASSERT_EQ(ep_KSMProjectinfo(out.p, kgp.c_str()), 0);
    KSM_set_fspecs_abs(0);
    // The quotes are part of the search, so the absolute name must be the complete entry.
    EXPECT_NE(kestrum_test::read_file(kgp).find("\"file=" + data + "\""), std::string::npos);
}

TEST(GridProject, DefaultsAppliedOnReading) {
    kestrum_test::TempDir dir;
    const std::string kgp = dir.file("p.kgp");
    // Three grids in one file cover three cases: a cell type alone, a null value ahead of the cell
    // type, and an empty block.
    kestrum_test::write_file(kgp, "ProjectInfo Begin\n"
                                  "\tGridInfo Begin\n"
                                  "\t\tCellType = Signed16BitInteger\n"
                                  "\t\tLayerInfo Begin\n"
                                  "\t\t\tInterpolation = Mincurve\n"
                                  "\t\t\tDataSourceSpecification = {\n"
                                  "\t\t\t\t\"band=1\"\n"
                                  "\t\t\t}\n"
                                  "\t\tLayerInfo End\n"
                                  "\tGridInfo End\n"
                                  "\tGridInfo Begin\n"
                                  "\t\tNullCellValue = 7\n"
                                  "\t\tCellType = Unsigned8BitInteger\n"
                                  "\tGridInfo End\n"
                                  "\tGridInfo Begin\n"
                                  "\tGridInfo End\n"
                                  "ProjectInfo End\n");
    Project in;
    ASSERT_EQ(eg_KSMProjectinfo(&in.p, kgp.c_str()), 0);
    EXPECT_EQ(in.p->version, nullptr); // no defaults for the project itself
    const KSMProjectgridinfo *g1 = in.p->grids;
    ASSERT_NE(g1, nullptr);
    const KSMProjectgridinfo *g2 = g1->next;
    ASSERT_NE(g2, nullptr);
    const KSMProjectgridinfo *g3 = g2->next;
    ASSERT_NE(g3, nullptr);
    // Grids are linked in file order, and the back links must agree with the forward ones.
    EXPECT_EQ(g2->prev, g1);
    EXPECT_EQ(g3->prev, g2);

    // A cell type without a null value gives the type's smallest value; one read before the
    // cell type is overridden by it.
    EXPECT_EQ(g1->cell_type, CellType_Signed16BitInteger);
    // The smallest signed 16-bit value is -2^15 = -32768.
    EXPECT_EQ(g1->null_cell_value, -32768.0);
    // The file gives 7 first and the unsigned 8-bit type after it, so the type's minimum of 0
    // replaces the 7. An explicit null value survives only when it follows the cell type, the
    // order in which the writer puts them.
    EXPECT_EQ(g2->null_cell_value, 0.0);
    // No CellType and no CellInfo: IEEE8ByteReal with cell sizes 1.
    EXPECT_EQ(g3->cell_type, CellType_IEEE8ByteReal);
    EXPECT_EQ(g3->cellinfo.Xdimension, 1.0);
    EXPECT_EQ(g3->cellinfo.Ydimension, 1.0);
    EXPECT_EQ(g3->cellinfo.Zdimension, 1.0);

    // Minimum-curvature parameters missing: defaults, tensions stay 0.
    const KSMProjectgridlayerinfo *l = g1->layers;
    ASSERT_NE(l, nullptr);
    // The layer names Mincurve but has no MinCurveParams block, so these values can only come from
    // the reader.
    EXPECT_EQ(l->convergence, 0.1);
    EXPECT_EQ(l->over_relaxation, 1.4);
    EXPECT_EQ(l->iterations, 255);
    EXPECT_EQ(l->aspect_ratio, 1.0);
    EXPECT_EQ(l->interior_tension, 0.0);
    EXPECT_EQ(l->boundary_tension, 0.0);
    ASSERT_NE(l->inputs, nullptr);
    EXPECT_EQ(l->inputs->next, nullptr);
    // A specification without a file entry is accepted and gets nothing added.
    EXPECT_EQ(entries(l->inputs->DataSourceSpecification), (std::vector<std::string>{"band=1"}));
}

TEST(GridProject, RoundTripOfEveryMember) {
    // The text is laid out just as the writer produces it, so one string serves as input and as
    // expected output. A change to the writer's tabs, key order or number format has to be made
    // here too. The null value -9999 follows its cell type and so is not replaced by the type's
    // minimum.
    const std::string text = "ProjectInfo Begin\n"
                             "\tVersion\t\t= \"7.1\"\n"
                             "\tDescription\t= \"Survey\"\n"
                             "\tAuthor\t\t= \"A. N. Other\"\n"
                             "\tComments\t= \"two grids\"\n"
                             "\tGridInfo Begin\n"
                             "\t\tOutput\t\t= \"out/heights.kss\"\n"
                             "\t\tName\t\t= \"heights\"\n"
                             "\t\tCellInfo Begin\n"
                             "\t\t\tXdimension\t= 25\n"
                             "\t\t\tYdimension\t= 12.5\n"
                             "\t\tCellInfo End\n"
                             "\t\tCellType\t= Signed32BitInteger\n"
                             "\t\tNullCellValue\t= -9999\n"
                             "\t\tCoordinateSpace Begin\n"
                             "\t\t\tDatum\t\t= \"WGS84\"\n"
                             "\t\t\tProjection\t= \"NUTM55\"\n"
                             "\t\t\tCoordinateType\t= EN\n"
                             "\t\t\tRotation\t= 0:0:0.0\n"
                             "\t\tCoordinateSpace End\n"
                             "\t\tOutputExtents Begin\n"
                             "\t\t\tTopLeftCorner Begin\n"
                             "\t\t\t\tEastings\t= 100\n"
                             "\t\t\t\tNorthings\t= 200\n"
                             "\t\t\tTopLeftCorner End\n"
                             "\t\t\tBottomRightCorner Begin\n"
                             "\t\t\t\tEastings\t= 300\n"
                             "\t\t\t\tNorthings\t= 50\n"
                             "\t\t\tBottomRightCorner End\n"
                             "\t\tOutputExtents End\n"
                             "\t\tLayerInfo Begin\n"
                             "\t\t\tBand\t\t= \"surface\"\n"
                             "\t\t\tInterpolation\t= Mincurve\n"
                             "\t\t\tMinCurveParams Begin\n"
                             "\t\t\t\tInteriorTension\t= 0.25\n"
                             "\t\t\t\tBoundTension\t= 0.5\n"
                             "\t\t\t\tConvergence\t= 0.01\n"
                             "\t\t\t\tOverRelaxation\t= 1.8\n"
                             "\t\t\t\tNrIterations\t= 100\n"
                             "\t\t\t\tAspectRatio\t= 2\n"
                             "\t\t\tMinCurveParams End\n"
                             "\t\t\tDataSourceSpecification\t= {\n"
                             "\t\t\t\t\"file=in/a.dxf\"\n"
                             "\t\t\t\t\"layer=CONTOURS\"\n"
                             "\t\t\t}\n"
                             "\t\t\tDataSourceSpecification\t= {\n"
                             "\t\t\t\t\"file=in/b.txt\"\n"
                             "\t\t\t}\n"
                             "\t\tLayerInfo End\n"
                             "\t\tLayerInfo Begin\n"
                             "\t\t\tInterpolation\t= Akima\n"
                             "\t\tLayerInfo End\n"
                             "\tGridInfo End\n"
                             "ProjectInfo End\n";
    // Names relative to the project file's directory read back absolute (data sources must
    // exist for that, an output need not) and are written relative again.
    kestrum_test::TempDir dir;
    // Only the directory of the data sources is made. The output's directory "out" is absent on
    // purpose, as an output name is resolved without it.
    std::filesystem::create_directory(dir.file("in"));
    // Empty files are enough, because reading a project resolves the names and does not look at
    // the points.
    kestrum_test::write_file(dir.file("in/a.dxf"), "");
    kestrum_test::write_file(dir.file("in/b.txt"), "");
    kestrum_test::write_file(dir.file("in.kgp"), text);
    Project p;
    ASSERT_EQ(eg_KSMProjectinfo(&p.p, dir.file("in.kgp").c_str()), 0);
    const KSMProjectgridlayerinfo *l = p.p->grids->layers;
    EXPECT_EQ(l->interior_tension, 0.25);
    EXPECT_EQ(l->iterations, 100);
    // The second layer has no band, parameters or data sources, which shows that a nearly empty
    // layer keeps its place in the list.
    EXPECT_EQ(l->next->interpolation, Interpolation_Akima);
    EXPECT_EQ(p.p->grids->output_extents->TopLeftCorner.y, 200.0);
    EXPECT_EQ(std::string(p.p->grids->output), dir.file("out/heights.kss"));
    // The second data source is checked too, so resolving names is not limited to the first
    // element of the list.
    EXPECT_STREQ(l->inputs->next->DataSourceSpecification[0],
                 ("file=" + dir.file("in/b.txt")).c_str());
    // The new project goes into the same directory, because the relative names would come out
    // differently from any other place.
    ASSERT_EQ(ep_KSMProjectinfo(p.p, dir.file("out.kgp").c_str()), 0);
    EXPECT_EQ(kestrum_test::read_file(dir.file("out.kgp")), text);
}

// Layers and data sources built from labels, for the list operations.
KSMProjectgridlayerinputinfo *source(const char *label) {
    // Makes an unlinked data source whose only entry is its label, so the tests can recognise it
    // by that text. The caller links it into a list or frees it.
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    s->DataSourceSpecification = spec_of({label});
    return s;
}

std::vector<std::string> labels(const KSMProjectgridlayerinputinfo *list) {
    // The list pointer may be on any element, so the walk first goes back to the start. Without
    // this, elements ahead of the pointer would be missed.
    while (list && list->prev)
        list = list->prev;
    std::vector<std::string> out;
    for (; list; list = list->next) {
        out.emplace_back(list->DataSourceSpecification[0]);
        // Also checks that each back link matches its forward link. It uses EXPECT because ASSERT
        // returns without a value and cannot be used in a function that returns one.
        if (list->next)
            EXPECT_EQ(list->next->prev, list);
    }
    return out;
}

TEST(GridProject, InsertAndDelete) {
    KSMProjectgridlayerinfo *layer = nullptr;
    df_KSMProjectgridlayerinfo(&layer);
    KSMProjectgridlayerinputinfo *a = source("a"), *b = source("b");
    insert_KSMProjectgridlayerinputinfo(a, &layer->inputs); // an empty list receives it
    EXPECT_EQ(layer->inputs, a);
    // A new element goes after the one the list pointer is on, and the pointer then moves to it.
    insert_KSMProjectgridlayerinputinfo(b, &layer->inputs);
    EXPECT_EQ(layer->inputs, b);
    // Puts the pointer back on the first of two elements, so that the next insertion lands between
    // them and not at the end.
    layer->inputs = a;

    // A chain of three copies after the first of two: first, the copies, second; the list
    // pointer on the third copy.
    KSMProjectgridlayerinputinfo *chain = nullptr;
    // Each insertion follows the previous one, so the order is c1, c2, c3 and the chain pointer
    // ends on c3.
    for (const char *name : {"c1", "c2", "c3"})
        insert_KSMProjectgridlayerinputinfo(source(name), &chain);
    KSMProjectgridlayerinputinfo *c3 = chain;
    // The previous element is c2, the middle of the chain. All three elements are inserted, not
    // just c2 and what follows it.
    insert_KSMProjectgridlayerinputinfo(chain->prev, &layer->inputs); // any element of the chain
    EXPECT_EQ(labels(layer->inputs), (std::vector<std::string>{"a", "c1", "c2", "c3", "b"}));
    EXPECT_EQ(layer->inputs, c3);

    // Deleting the designated element moves the pointer to its previous element, or to the
    // next when it was the first.
    delete_KSMProjectgridlayerinputinfo(c3, &layer->inputs);
    EXPECT_STREQ(layer->inputs->DataSourceSpecification[0], "c2");
    // Here the first element goes while the pointer is on c2, so only the links change.
    delete_KSMProjectgridlayerinputinfo(a, &layer->inputs); // not designated: pointer stays
    EXPECT_STREQ(layer->inputs->DataSourceSpecification[0], "c2");
    layer->inputs = layer->inputs->prev; // c1, now the first
    // With c1 first there is no previous element, so the pointer moves forward to c2.
    delete_KSMProjectgridlayerinputinfo(layer->inputs, &layer->inputs);
    EXPECT_STREQ(layer->inputs->DataSourceSpecification[0], "c2");
    EXPECT_EQ(labels(layer->inputs), (std::vector<std::string>{"c2", "b"}));
    // Deletes b, the last element, while the pointer stays on c2. That leaves c2 alone for the
    // next step.
    delete_KSMProjectgridlayerinputinfo(layer->inputs->next, &layer->inputs);
    delete_KSMProjectgridlayerinputinfo(layer->inputs, &layer->inputs); // the only element
    // Deleting the only element leaves a null pointer, the state of an empty list that insert
    // accepts again.
    EXPECT_EQ(layer->inputs, nullptr);

    // Layers: the same rules; freeing a list whose pointer is on a later element frees it all.
    KSMProjectgridinfo *grid = nullptr;
    df_KSMProjectgridinfo(&grid);
    for (int i = 0; i < 3; ++i) {
        KSMProjectgridlayerinfo *l = nullptr;
        df_KSMProjectgridlayerinfo(&l);
        // Each layer gets a data source, so freeing the grid has to go through nested lists.
        l->inputs = source("x");
        insert_KSMProjectgridlayerinfo(l, &grid->layers);
    }
    EXPECT_EQ(grid->layers->next, nullptr);
    // The pointer was on the third layer and moves to the second. It then has no next element but
    // still has a previous one, which the two checks below confirm.
    delete_KSMProjectgridlayerinfo(grid->layers, &grid->layers);
    EXPECT_EQ(grid->layers->next, nullptr);
    EXPECT_NE(grid->layers->prev, nullptr);
    // The pointer is on the second of the two remaining layers, so freeing has to reach back to
    // the first as well.
    ef_KSMProjectgridinfo(grid);
    ef_KSMProjectgridlayerinfo(layer);
}

TEST(GridProject, DeepCopies) {
    KSMProjectgridlayerinfo *layer = nullptr;
    df_KSMProjectgridlayerinfo(&layer);
    layer->interpolation = Interpolation_Mincurve;
    layer->iterations = 17;
    layer->point_count = 5; // run-time: not copied
    KSMProjectgridlayerinputinfo *s1 = source("file=a"), *s2 = source("file=b");
    ea_coordspace(&s2->coordspace);
    s2->coordspace->datum = strsave("WGS84");
    ea_extents(&s2->extents);
    s2->extents->TopLeftCorner.x = 3;
    // Any pointer that is not null would do. It only has to be recognisable as absent from the
    // copy.
    s2->private_state = s2;
    s2->null_height = -1;
    s2->extractor = reinterpret_cast<point_extractor *>(s1);
    insert_KSMProjectgridlayerinputinfo(s1, &layer->inputs);
    // The list pointer is left on the second data source, so a copy that started from the pointer
    // would lose the first.
    insert_KSMProjectgridlayerinputinfo(s2, &layer->inputs); // list pointer on the second

    KSMProjectgridlayerinfo *copy = nullptr;
    ASSERT_EQ(cp_KSMprojectgridlayerinfo(&copy, layer), 0);
    EXPECT_STREQ(copy->band, "Gridded Data:");
    EXPECT_EQ(copy->iterations, 17);
    // The layer's count of 5 belongs to points in memory that the copy does not have, so the copy
    // starts at 0.
    EXPECT_EQ(copy->point_count, 0);
    EXPECT_EQ(labels(copy->inputs), (std::vector<std::string>{"file=a", "file=b"}));
    EXPECT_EQ(copy->inputs->prev, nullptr); // on the first
    const KSMProjectgridlayerinputinfo *c2 = copy->inputs->next;
    // Equal text with different addresses shows that the copy owns its strings. Freeing both
    // records at the end relies on this.
    EXPECT_NE(c2->DataSourceSpecification, s2->DataSourceSpecification);
    EXPECT_STREQ(copy->inputs->description, ""); // a null description becomes empty
    EXPECT_STREQ(c2->coordspace->datum, "WGS84");
    EXPECT_NE(c2->coordspace, s2->coordspace);
    EXPECT_EQ(c2->extents->TopLeftCorner.x, 3.0);
    EXPECT_EQ(c2->private_state, nullptr);
    // The null height of -1 is not carried over, so code that copies a data source has to set it
    // again.
    EXPECT_EQ(c2->null_height, 0.0);
    // The extractor is the exception to the deep copy: both records share the same pointer.
    EXPECT_EQ(c2->extractor, s2->extractor);

    // The target starts as a second pointer to the layer, so the result shows it was set to null.
    // The layer itself has to survive the call, since it is freed below.
    KSMProjectgridlayerinfo *none = layer;
    cp_KSMprojectgridlayerinfo(&none, nullptr);
    EXPECT_EQ(none, nullptr);
    ef_KSMProjectgridlayerinfo(copy);
    ef_KSMProjectgridlayerinfo(layer);
}

} // namespace
