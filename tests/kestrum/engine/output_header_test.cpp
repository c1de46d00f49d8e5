// The header of a dataset saved from an algorithm: its grid and bands from the open virtual
// dataset, the regions of the datasets read (each dataset once, moved into the output's cells),
// "All" over the whole output, class regions of the Classification layers, and its refusals.

#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/output_header.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/numbers.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kestrum_test::EnvGuard;
using kestrum_test::TempDir;
using Points = std::vector<std::pair<double, double>>;

// A 6 x 4 dataset of bytes in unit cells of a RAW space, with the region blocks given.
std::string write_dataset(const TempDir &dir, const std::string &name, const std::string &regions,
                          const std::string &source = "") {
    // The data file has the name itself and the header the same name with .kss added. The 24 bytes
    // are one byte for each of 6 x 4 cells, all 5, so none equals the null value 0 of the header.
    const std::string path = dir.file(name);
    kestrum_test::write_file(path, std::string(24, '\x05'));
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n" +
            (source.empty() ? "" : "\tSourceDataset\t= \"" + source + "\"\n") +
            "\tDataSetType\t= KSStorage\n"
            "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
            "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
            "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
            "\t\tNullCellValue\t= 0\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 1\n"
            "\t\t\tYdimension\t= 1\n\t\tCellInfo End\n\t\tNrOfLines\t= 4\n"
            "\t\tNrOfCellsPerLine\t= 6\n\t\tNrOfBands\t= 1\n" +
            regions + "\tRasterInfo End\nDatasetHeader End\n");
    return path + ".kss";
}

// Gives one polygon block to be placed inside RasterInfo. The points are x and y in turn, in cells
// of the dataset, so "1 1 5 1 5 3" is a triangle.
std::string region(const char *name, const char *points) {
    return std::string("\t\tRegionInfo Begin\n\t\t\tType = Polygon\n\t\t\tRegionName = \"") + name +
           "\"\n\t\t\tSubRegion = { " + points + " }\n\t\tRegionInfo End\n";
}

// One layer of the algorithm text. The description matters to the results: it becomes the band's
// name for a Pseudo layer and the class region's name for a Classification layer.
struct Layer {
    const char *type, *description;
    std::string dataset;
};

// An algorithm over the 6 x 4 cells, put out as 3 x 2 cells of bytes into out.kss.
Algorithm *algorithm(const TempDir &dir, const std::vector<Layer> &layers) {
    std::string text = "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"saved\"\n"
                       "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
                       "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
                       "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n"
                       "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= 6\n"
                       "\t\tMetersY\t= 4\n\tBottomRightCorner End\n"
                       "\tOutputType\t= Unsigned8BitInteger\n\tNullValue\t= 0\n"
                       "\tSurface Begin\n\t\tName\t= \"values\"\n\t\tColorMode\t= DATASET\n";
    // The layers differ only in type, description and dataset. Each reads band 1 unchanged and has
    // the same colour, whose blue part 768 turns up later in the class regions.
    for (const Layer &l : layers)
        text += std::string("\t\tStream Begin\n\t\t\tType\t= ") + l.type +
                "\n\t\t\tDescription\t= \"" + l.description + "\"\n\t\t\tDataset\t= \"" +
                l.dataset +
                "\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
                "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
                "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                "\t\t\t\t\tBandNumber\t= 1\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n"
                "\t\t\tRGBcolour Begin\n\t\t\t\tRed\t= 256\n\t\t\t\tGreen\t= 512\n"
                "\t\t\t\tBlue\t= 768\n\t\t\tRGBcolour End\n\t\tStream End\n";
    text += "\tSurface End\nAlgorithm End\n";
    const std::string path = dir.file("saved.alg");
    kestrum_test::write_file(path, text);
    Algorithm *a = nullptr;
    // A failed read is recorded here, and the null check keeps the lines below from using a
    // missing algorithm; callers still have to test the result.
    EXPECT_EQ(eg_algorithm_with_transients(&a, path.c_str()), 0) << KSS_error_text();
    if (a == nullptr)
        return nullptr;
    // Half the dataset's size each way, so one output cell covers 2 x 2 dataset cells. Canvas and
    // output are equal.
    a->OutputWidth = a->CanvasWidth = 3;
    a->OutputHeight = a->CanvasHeight = 2;
    // The name is a copy of its own because the algorithm owns it: Refusals frees it with
    // safe_free.
    a->OutputFile = strsave(dir.file("out.kss").c_str());
    return a;
}

void add_link(Algorithm *a) {
    auto *link = static_cast<Stream *>(malloc_or_die(sizeof(Stream)));
    link->Type = Stream_DynamicLink;
    link->Description = strsave("grid");
    link->FilterProgramName = strsave("ksmps_grid");
    link->Dataset = strsave("grid 5");
    // The link goes behind the last layer, so the surface must have at least one stream already.
    Stream *last = a->surfaces->streams;
    while (last->next != nullptr)
        last = last->next;
    // The list is linked both ways, so both pointers have to be set.
    last->next = link;
    link->previous = last;
}

// Takes the first subregion only, and gives an empty list when the region has none.
Points points_of(const RegionInfo *r) {
    Points out;
    for (const RegionPoint *p = r->subregions ? r->subregions->points : nullptr; p; p = p->next)
        out.emplace_back(p->x, p->y);
    return out;
}

// Starts the engine for each test and holds its temporary directory. KSMBIN is guarded by a
// member, so it is set before SetUp runs and stays set through the test body.
class OutputHeader : public ::testing::Test {
  protected:
    void SetUp() override {
        // This guard is local, so the machine type holds only while the engine starts.
        EnvGuard machine("KSM_MACHINE_TYPE", "linux");
        ASSERT_EQ(PE_initialise("output_header_test"), 0);
    }
    // The header of the algorithm opened for dataset output.
    DatasetHeader *header_of(Algorithm *a, std::string *error = nullptr) {
        // Opens the algorithm, asks for the output header and closes the dataset again. The header
        // outlives the close and belongs to the caller, who frees it with ef_dshdr; it is null on
        // a refusal.
        char *text = nullptr;
        VDataset *vds = vds_open_alg_tods(a, &text, nullptr, nullptr);
        // An expectation and not an assertion, as gtest allows fatal assertions only in functions
        // that return void.
        EXPECT_NE(vds, nullptr) << (text ? text : "");
        safe_free(text);
        DatasetHeader *h = nullptr;
        char *message = nullptr;
        const int ok = PE_setup_output_dsh(vds, &h, &message);
        if (error != nullptr)
            *error = message ? message : "";
        // Success is 1 and comes without a message, and a refusal is 0 and comes with one; any
        // other pairing fails the test.
        EXPECT_EQ(ok, message == nullptr ? 1 : 0);
        safe_free(message);
        vds_close(&vds);
        return h;
    }
    TempDir tmp;
    EnvGuard ksmbin{"KSMBIN", kestrum_test::linkmgr_bin_dir().c_str()};
};

TEST_F(OutputHeader, GridBandsAndRegions) {
    // The installation's KSMBIN is taken once per process: the manager's is this test's own.
    kestrum_test::in_fresh_process([&] {
        const std::string bytes = write_dataset(tmp, "bytes", region("field", "1 1 5 1 5 3"));
        // This dataset has an "All" of its own, a small one, to show that it is not carried over
        // in place of the output's.
        const std::string classes = write_dataset(
            tmp, "classes", region("water", "0 0 2 0 2 2") + region("All", "0 0 1 1"));
        Algorithm *a = algorithm(tmp, {{"Pseudo", "band1", bytes},
                                       {"Pseudo", "band2", bytes},
                                       {"Classification", "water", classes},
                                       {"Classification", "forest", classes}});
        ASSERT_NE(a, nullptr);
        // Added after the layers; the link is what gives the output its last band, "Vector".
        add_link(a);
        DatasetHeader *h = header_of(a);
        ASSERT_NE(h, nullptr);
        // The data file is the output file's name without .kss.
        EXPECT_EQ(std::string(h->DataFile), tmp.file("out"));
        EXPECT_EQ(h->DataType, DataType_Raster);
        EXPECT_EQ(h->DataSetType, DataSetType_KSStorage);
        EXPECT_EQ(h->ByteOrder, byteorder());
        EXPECT_STREQ(h->coordspace.datum, "RAW");
        const RasterInfo &r = h->rasterinfo;
        EXPECT_EQ(r.CellType, CellType_Unsigned8BitInteger);
        EXPECT_EQ(r.CellSize, 1);
        // The flag tells a null value that was given as 0 from one that was not given.
        EXPECT_EQ(r.null_value_set, 1);
        EXPECT_EQ(r.NullCellValue, 0.0);
        EXPECT_EQ(r.NrOfCellsPerLine, 3);
        EXPECT_EQ(r.NrOfLines, 2);
        // The extent of 6 by 4 spread over 3 x 2 cells gives cells of 2 by 2.
        EXPECT_EQ(r.cellinfo.Xdimension, 2.0);
        EXPECT_EQ(r.cellinfo.Ydimension, 2.0);
        EXPECT_EQ(r.RegistrationCoord.x, 0.0);
        EXPECT_EQ(r.RegistrationCoord.y, 0.0);
        std::vector<std::string> bands;
        for (int i = 0; i < r.NrOfBands; ++i)
            bands.emplace_back(r.bandids[i].Value);
        // Each Pseudo layer gives a band named by its description, while the two Classification
        // layers share the single band "Classified".
        EXPECT_EQ(bands, (std::vector<std::string>{"band1", "band2", "Classified", "Vector"}));
        // "All" of the output first; "field" once though two layers read its dataset, in the
        // output's cells; "water" a class region of the first Classification layer; "forest"
        // appended.
        std::vector<std::string> names;
        for (const RegionInfo *g = r.regions; g != nullptr; g = g->next)
            names.emplace_back(g->RegionName);
        ASSERT_EQ(names, (std::vector<std::string>{"All", "field", "water", "forest"}));
        const RegionInfo *all = r.regions, *field = all->next, *water = field->next,
                         *forest = water->next;
        // The corners of the whole output in its own cells, 3 wide and 2 high.
        EXPECT_EQ(points_of(all), (Points{{0, 0}, {0, 2}, {3, 2}, {3, 0}}));
        EXPECT_EQ(all->SourceDataset, nullptr); // a classified algorithm names no class dataset
        EXPECT_EQ(all->colour.Red, 0xffff);
        // The dataset's points are halved, as an output cell is two dataset cells wide and high:
        // (5, 3) becomes (2.5, 1.5).
        EXPECT_EQ(points_of(field), (Points{{0.5, 0.5}, {2.5, 0.5}, {2.5, 1.5}}));
        EXPECT_EQ(field->Type, Region_Polygon);
        struct Class {
            const RegionInfo *region;
            int number;
        } class_regions[] = {{water, 1}, {forest, 2}};
        // Class numbers follow the order of the Classification layers from 1. "water" was a
        // polygon in its dataset and is a class region here; "forest" had no region there, yet it
        // names the same source dataset and carries its layer's colour too.
        for (const Class &k : class_regions) {
            EXPECT_EQ(k.region->Type, Region_Class) << k.region->RegionName;
            EXPECT_EQ(k.region->ClassNumber, k.number) << k.region->RegionName;
            EXPECT_STREQ(k.region->SourceDataset, classes.c_str());
            EXPECT_EQ(k.region->colour.Blue, 768);
        }
        ef_dshdr(h);
        ef_algorithm(a);
    });
}

TEST_F(OutputHeader, DatasetsWithoutRegionsLeaveOnlyAll) {
    const std::string plain = write_dataset(tmp, "plain", "");
    Algorithm *a = algorithm(tmp, {{"Pseudo", "value", plain}});
    ASSERT_NE(a, nullptr);
    DatasetHeader *h = header_of(a);
    ASSERT_NE(h, nullptr);
    const RegionInfo *all = h->rasterinfo.regions;
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->next, nullptr);
    EXPECT_STREQ(all->RegionName, "All");
    // Without classes "All" names the output's own data file as its source, where the classified
    // output above leaves it null.
    EXPECT_STREQ(all->SourceDataset, tmp.file("out").c_str());
    EXPECT_EQ(h->rasterinfo.NrOfBands, 1);
    ef_dshdr(h);
    ef_algorithm(a);
}

// A dataset that carries an algorithm and has no regions of its own gives those of the datasets
// its algorithm reads; a line reader of such a dataset gives the header of its inner open.
TEST_F(OutputHeader, RegionsThroughAlgorithmsAndLineReaders) {
    const std::string bytes = write_dataset(tmp, "bytes", region("field", "1 1 5 1 5 3"));
    Algorithm *inner = algorithm(tmp, {{"Pseudo", "value", bytes}});
    ASSERT_NE(inner, nullptr);
    // The inner algorithm needs a file of its own, because algorithm() writes saved.alg each time
    // and the outer one would overwrite it.
    const std::string inner_path = tmp.file("inner.alg");
    ASSERT_EQ(ep_algorithm(inner, inner_path.c_str()), 0) << KSS_error_text();
    ef_algorithm(inner);
    // The algorithm file stands where a dataset would, so "field" can only be found by following
    // it to the dataset it reads.
    Algorithm *a = algorithm(tmp, {{"Pseudo", "through", inner_path}});
    ASSERT_NE(a, nullptr);
    DatasetHeader *h = header_of(a);
    ASSERT_NE(h, nullptr);
    std::vector<std::string> names;
    for (const RegionInfo *g = h->rasterinfo.regions; g != nullptr; g = g->next)
        names.emplace_back(g->RegionName);
    ASSERT_EQ(names, (std::vector<std::string>{"All", "field"}));
    // The points are halved once, as in the direct case, and not once for each algorithm on the
    // way.
    EXPECT_EQ(points_of(h->rasterinfo.regions->next), (Points{{0.5, 0.5}, {2.5, 0.5}, {2.5, 1.5}}));
    ef_dshdr(h);
    ef_algorithm(a);

    DatasetHeader *virtual_header = nullptr;
    // Reading the header of an algorithm file gives one that carries the algorithm, which the
    // reader then opens inside.
    ASSERT_EQ(eg_dshdr(&virtual_header, inner_path.c_str()), 0) << KSS_error_text();
    ASSERT_NE(virtual_header->algorithm, nullptr);
    // The output's data file is named after this, so it has to be set before the header is asked
    // for.
    virtual_header->algorithm->OutputFile = strsave(tmp.file("copy.kss").c_str());
    MmVDataset *reader = nullptr;
    ASSERT_EQ(vds_mmopen(&reader, virtual_header, 0, 4, 0, 6, nullptr, 1, CellType_IEEE8ByteReal),
              0)
        << KSS_error_text();
    char *message = nullptr;
    DatasetHeader *through = nullptr;
    EXPECT_EQ(PE_setup_output_dsh_mm(reader, &through, &message), 1) << (message ? message : "");
    safe_free(message);
    if (through != nullptr) {
        EXPECT_STREQ(through->DataFile, tmp.file("copy").c_str());
        EXPECT_EQ(through->rasterinfo.NrOfBands, 1);
        EXPECT_STREQ(through->rasterinfo.bandids[0].Value, "value");
    }
    ef_dshdr(through);
    // The reader was opened on virtual_header, so it is closed before that header is freed.
    vds_mmclose(&reader);
    ef_dshdr(virtual_header);
}

// The source dataset of the first class-display layer's classes becomes the output's.
TEST_F(OutputHeader, SourceDatasetOfTheClassDisplay) {
    const std::string plain = write_dataset(tmp, "plain", "");
    // Only this dataset names a source. For plain the argument is left out, and write_dataset then
    // writes no SourceDataset line.
    const std::string classes = write_dataset(tmp, "classes", "", "/data/scene.kss");
    Algorithm *a =
        algorithm(tmp, {{"Pseudo", "value", plain}, {"ClassificationDisplay", "classes", classes}});
    ASSERT_NE(a, nullptr);
    DatasetHeader *h = header_of(a);
    ASSERT_NE(h, nullptr);
    // The output takes the source named inside the class dataset's header and not the path of the
    // class dataset.
    EXPECT_STREQ(h->SourceDataset, "/data/scene.kss");
    ef_dshdr(h);
    ef_algorithm(a);
}

TEST_F(OutputHeader, Refusals) {
    const std::string plain = write_dataset(tmp, "plain", "");
    Algorithm *a = algorithm(tmp, {{"Pseudo", "value", plain}});
    ASSERT_NE(a, nullptr);
    safe_free(a->OutputFile);
    // Clearing the pointer after the free keeps ef_algorithm at the end from freeing the same name
    // again.
    a->OutputFile = nullptr;
    std::string error;
    // The dataset itself still opens without an output file; the refusal comes only when the
    // header is set up, and it leaves the header null.
    EXPECT_EQ(header_of(a, &error), nullptr);
    EXPECT_EQ(error, "Algorithm output dataset header file specification is NULL");
    DatasetHeader *h = nullptr;
    char *message = nullptr;
    // With no open dataset the call must fail cleanly: it returns 0, leaves the header null and
    // gives some message, whose wording is not fixed here.
    EXPECT_EQ(PE_setup_output_dsh(nullptr, &h, &message), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(kestrum_test::take(message).value_or(""), "");
    ef_algorithm(a);
}

} // namespace
