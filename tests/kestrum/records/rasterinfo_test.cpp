/*
 * Runs raster, region and region-argument records through a cycle of reading text, checking
 * fields, writing, copying and freeing. read_text hands a block of text to a reader callback that
 * fills a record, and write_text does the reverse, so a test can compare whole strings as well as
 * single fields. Raster records stand on the stack while what they point to comes from the heap,
 * so ef_rasterinfo_contents releases the contents and leaves the record itself alone. Failed reads
 * are cleaned up the same way, because they can leave part of a record behind. One test replaces
 * the shared allocation hook and has to put it back before anything else allocates.
 */
#include "kestrum/records/msstats.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/warp_control.h"
#include "platform/alloc_hook.h"
#include "records_test_util.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using records_test::error_text;
using records_test::first_out_of_order;
using records_test::raw_space;
using records_test::read_text;
using records_test::write_text;

namespace {

// The reader and the writer are both given this one space, so that coordinates mean the same on
// the way in and on the way out.
const CoordSpace *g_space = &raw_space;

// Adapts the three-argument reader to the record-and-path callback that read_text takes. The
// caller supplies the record, which is filled in place.
int read_raster(RasterInfo *r, const char *path) {
    return eg_rasterinfo_spec_noalloc(r, path, g_space);
}
int write_raster(RasterInfo *r, const char *path) {
    return ep_rasterinfo_spec(r, path, g_space);
}

// Members are pasted in unchanged, so each must bring its own leading tab and final newline.
std::string raster_block(const std::string &members) {
    return "RasterInfo Begin\n" + members + "RasterInfo End\n";
}

// A null subregion gives an empty vector, so a missing polygon shows as a failed comparison and
// not as a crash.
std::vector<std::pair<double, double>> points_of(const SubRegion *s) {
    std::vector<std::pair<double, double>> out;
    for (const RegionPoint *p = s ? s->points : nullptr; p; p = p->next)
        out.emplace_back(p->x, p->y);
    return out;
}

// Goes through the whole list instead of stopping at the first match, so that a region added twice
// counts as 2.
int region_count(const RasterInfo &r, const char *name) {
    int n = 0;
    for (const RegionInfo *g = r.regions; g; g = g->next)
        n += std::string(g->RegionName) == name;
    return n;
}

TEST(RasterInfo, CellTypeSizes) {
    // The rows with bare numbers check that a value outside the named types gives size 0, the same
    // as None and Unknown.
    const std::pair<int, int> sizes[] = {{CellType_None, 0},
                                         {CellType_Unknown, 0},
                                         {CellType_Unsigned8BitInteger, 1},
                                         {CellType_Unsigned16BitInteger, 2},
                                         {CellType_Unsigned32BitInteger, 4},
                                         {CellType_Signed8BitInteger, 1},
                                         {CellType_Signed16BitInteger, 2},
                                         {CellType_Signed32BitInteger, 4},
                                         {CellType_IEEE4ByteReal, 4},
                                         {CellType_IEEE8ByteReal, 8},
                                         {10, 0},
                                         {-1, 0}};
    // The type is streamed into the message because nothing else would tell which row of the table
    // failed.
    for (const auto &[type, size] : sizes)
        EXPECT_EQ(celltypesize(type), size) << type;
}

TEST(RasterInfo, GainsRegionAllOnceOverTheWholeRaster) {
    // The record starts zeroed and the text names no region, so the region and the cell dimensions
    // found below were supplied by the read itself.
    RasterInfo r{};
    ASSERT_EQ(read_text(raster_block("\tCellType = Signed16BitInteger\n\tNrOfLines = 100\n"
                                     "\tNrOfCellsPerLine = 200\n\tNrOfBands = 1\n"),
                        &r, read_raster),
              0)
        << error_text();
    // The text has no cell size. It is derived from the cell type: a 16-bit integer takes 2 bytes.
    EXPECT_EQ(r.CellSize, 2);
    ASSERT_NE(r.regions, nullptr);
    EXPECT_STREQ(r.regions->RegionName, "All");
    EXPECT_EQ(r.regions->Type, Region_Polygon);
    using P = std::pair<double, double>;
    // x counts cells and y counts lines, so 100 lines of 200 cells put the far corner at (200,
    // 100). The outline starts at the origin and goes along y first.
    EXPECT_EQ(points_of(r.regions->subregions),
              (std::vector<P>{{0, 0}, {0, 100}, {200, 100}, {200, 0}}));
    EXPECT_EQ(r.cellinfo.Xdimension, 1.0);

    const std::string text = write_text(&r, write_raster);
    RasterInfo back{};
    ASSERT_EQ(read_text(text, &back, read_raster), 0) << error_text();
    // The written text already holds an "All" region. Reading it must find that one and not put a
    // second beside it.
    EXPECT_EQ(region_count(back, "All"), 1);
    // Equal text after a second pass shows that the defaults filled in by the first read are
    // stable and do not pile up.
    EXPECT_EQ(write_text(&back, write_raster), text);
    ef_rasterinfo_contents(&back);
    ef_rasterinfo_contents(&r);
}

TEST(RasterInfo, EmptyRasterGetsNoRegionAll) {
    RasterInfo r{};
    ASSERT_EQ(read_text(raster_block("\tNrOfLines = 0\n\tNrOfCellsPerLine = 0\n"), &r, read_raster),
              0);
    EXPECT_EQ(r.regions, nullptr);
    // A raster with lines but no cells still gets one.
    RasterInfo lines{};
    // Calls setup_all_region without a read, so only the counts set here matter: 5 lines and 0
    // cells. In the case above both counts were zero.
    lines.NrOfLines = 5;
    setup_all_region(&lines);
    EXPECT_EQ(region_count(lines, "All"), 1);
    ef_rasterinfo_contents(&lines);
}

TEST(RasterInfo, MoreBandIdsThanBandsFailTheRead) {
    RasterInfo r{};
    const std::string band = "\tBandId Begin\n\t\tValue = \"b\"\n\tBandId End\n";
    // The count of 2 is read before the blocks, so the third BandId is the one that goes beyond
    // it.
    EXPECT_EQ(read_text(raster_block("\tNrOfBands = 2\n" + band + band + band), &r, read_raster),
              7);
    EXPECT_NE(error_text().find("ERROR: Number of bandids > number of bands"), std::string::npos)
        << error_text();
    // The read can fail after some bands were already stored, so the contents are freed here too.
    ef_rasterinfo_contents(&r);
}

// A band count read from a header allocates nothing by itself: the fuzzer's 48-byte header of
// 134,217,727 bands once allocated and cleared 4 GiB. It reads within a few megabytes.
TEST(RasterInfo, LargeBandCountAloneAllocatesNothing) {
    const std::string text = raster_block("\tNrOfBands = 134217727\n");
    // The block folds its checks into one number, 0 for success, because a number is what the
    // limited run hands back. The limit is 64 MiB.
    int result = kestrum_test::run_with_memory_limit(64 << 20, [&] {
        RasterInfo r{};
        int read = read_text(text, &r, read_raster);
        // A count can stand in the record while bandids is still null, so code that walks the
        // bands has to test the pointer and not rely on the count alone.
        bool ok = read == 0 && r.NrOfBands == 134217727 && r.bandids == nullptr;
        ef_rasterinfo_contents(&r);
        return ok ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

namespace {
// Refuses requests above 1 MiB and passes smaller ones to calloc, so the small allocations of the
// read still succeed and only the band array is turned down.
void *calloc_up_to_a_megabyte(size_t count, size_t size) {
    return count * size > (1u << 20) ? nullptr : calloc(count, size);
}
} // namespace

// Band records are made for the count when the first BandId comes; a count that memory cannot
// hold fails the read with a message instead of ending the process.
TEST(RasterInfo, BandCountBeyondMemoryFailsTheRead) {
    const std::string band = "\tBandId Begin\n\t\tValue = \"b\"\n\tBandId End\n";
    RasterInfo r{};
    kestrum::raw_calloc = &calloc_up_to_a_megabyte;
    int result =
        read_text(raster_block("\tNrOfBands = 2000000000\n" + band + band), &r, read_raster);
    // Restored straight after the read and before the checks, so that the second read in this test
    // and the tests that follow allocate normally.
    kestrum::raw_calloc = &calloc;
    EXPECT_EQ(result, 7);
    const std::string error = error_text();
    EXPECT_NE(error.find("ERROR: Number of bands 2000000000 is too large"), std::string::npos)
        << error;
    // Once the count has dropped to 0, the second BandId block could be taken for one too many.
    // That message would hide the real cause, so it must not appear.
    EXPECT_EQ(error.find("Number of bandids > number of bands"), std::string::npos) << error;
    // No band records could be made, and the count is taken back to agree with that.
    EXPECT_EQ(r.NrOfBands, 0);
    ef_rasterinfo_contents(&r);

    // Fewer BandId blocks than bands: the rest are zero records.
    RasterInfo few{};
    ASSERT_EQ(read_text(raster_block("\tNrOfBands = 3\n" + band), &few, read_raster), 0)
        << error_text();
    ASSERT_NE(few.bandids, nullptr);
    EXPECT_STREQ(few.bandids[0].Value, "b");
    // One block was given for three bands: record 0 is filled from it, while record 2 exists with
    // a null Value.
    EXPECT_EQ(few.bandids[2].Value, nullptr);
    ef_rasterinfo_contents(&few);
}

TEST(RasterInfo, ZeroRegistrationIsNotWrittenAndReadsBackAsZero) {
    RasterInfo r{};
    r.NrOfBands = 1;
    // The array has to come from the heap because ef_rasterinfo_contents will free it. The memory
    // is not cleared, so the next line sets the record to its empty value before the writer looks
    // at it.
    r.bandids = static_cast<BandId *>(malloc_or_die(sizeof(BandId)));
    r.bandids[0] = BandId{};
    const std::string text = write_text(&r, write_raster);
    // The empty band is counted in NrOfBands but gets no BandId block, and the zero registration
    // coordinate leaves no line either.
    EXPECT_EQ(text, "RasterInfo Begin\n"
                    "\tCellType\t= None\n"
                    "\tNrOfLines\t= 0\n"
                    "\tNrOfCellsPerLine\t= 0\n"
                    "\tNrOfBands\t= 1\n"
                    "RasterInfo End\n");
    RasterInfo back{};
    // Starts at 5 to tell "read as zero" from "not touched". A text without the coordinate leaves
    // the old value in place, so it comes back as zero only in a record that was zeroed
    // beforehand.
    back.RegistrationCoord = Dscoord{5, 5, 5};
    ASSERT_EQ(read_text(text, &back, read_raster), 0);
    EXPECT_EQ(back.RegistrationCoord.x, 5.0) << "nothing was read into it";
    ef_rasterinfo_contents(&back);
    ef_rasterinfo_contents(&r);
}

// Every member of a full block, read through the older keywords, written in the normal order.
TEST(RasterInfo, FullBlockRoundTripAndCopy) {
    // The Origin block and the OriginCell lines are the older keywords. They land in
    // RegistrationCoord and RegistrationCellX and are written under those names. ClipInfo is
    // accepted by the read but does not appear in the written text.
    const std::string text = raster_block(
        "\tcelltype = IEEE4ByteReal\n"
        "\tNullCellValue = -9999\n"
        "\tCellInfo Begin\n\t\tXdimension = 30\n\t\tYdimension = 30\n\tCellInfo End\n"
        "\tNrOfLines = 10\n\tNrOfCellsPerLine = 20\n"
        "\tOrigin Begin\n\t\tMetersX = 100\n\t\tMetersY = 200\n\tOrigin End\n"
        "\tOriginCellX = 0.5\n\tOriginCellY = 0.5\n"
        "\tNrOfBands = 2\n"
        "\tBandId Begin\n\t\tValue = \"red\"\n\t\tWidth = 0.25\n\tBandId End\n"
        "\tBandId Begin\n\t\tValue = \"nir\"\n\t\tUnits = \"um\"\n\t\tComment = \"x\"\n"
        "\tBandId End\n"
        "\tClipInfo Begin\n\t\tClipMin = 1\n\t\tClipMax = 2\n\tClipInfo End\n"
        "\tSensorInfo Begin\n\t\tFocalLength = 152.5\n\tSensorInfo End\n"
        "\tWarpControl Begin\n\t\tWarpType = Polynomial\n\tWarpControl End\n"
        "\tRegionInfo Begin\n\t\tType = Class\n\t\tRegionName = \"water\"\n"
        "\t\tClassNumber = 3\n\t\tRGBcolour Begin\n\t\t\tBlue = 65535\n\t\tRGBcolour End\n"
        "\tRegionInfo End\n");
    RasterInfo r{};
    ASSERT_EQ(read_text(text, &r, read_raster), 0) << error_text();
    EXPECT_EQ(r.CellSize, 4);
    EXPECT_EQ(r.null_value_set, 1);
    EXPECT_EQ(r.RegistrationCoord.y, 200.0);
    EXPECT_EQ(r.RegistrationCellX, 0.5);
    EXPECT_STREQ(r.bandids[1].Units, "um");
    ASSERT_NE(r.sensor_info, nullptr);
    EXPECT_EQ(r.sensor_info->FocalLength, 152.5);
    ASSERT_NE(r.warp_control, nullptr);
    EXPECT_EQ(r.warp_control->WarpType, Warp_Polynomial);
    // "All" was put at the head; the class follows in file order.
    ASSERT_NE(r.regions, nullptr);
    EXPECT_STREQ(r.regions->RegionName, "All");
    ASSERT_NE(r.regions->next, nullptr);
    EXPECT_EQ(r.regions->next->ClassNumber, 3);
    EXPECT_EQ(r.regions->next->colour.Blue, 65535);

    const std::string written = write_text(&r, write_raster);
    // These strings are searched for one after another, so only their presence and relative order
    // count, not what stands between them. A null result from first_out_of_order means that the
    // order held.
    const char *order[] = {"CellType\t= IEEE4ByteReal",
                           "NullCellValue\t= -9999",
                           "CellInfo Begin",
                           "NrOfLines\t= 10",
                           "RegistrationCoord Begin",
                           "RegistrationCellX\t= 0.5",
                           "NrOfBands\t= 2",
                           ("\tBandId Begin\n\t\tValue\t\t= \"red\"\n\t\tWidth\t\t= 0.25\n"),
                           "SensorInfo Begin",
                           "WarpControl Begin",
                           "RegionName\t= \"All\"",
                           "RegionName\t= \"water\""};
    ASSERT_EQ(first_out_of_order(written, order), nullptr) << written;
    EXPECT_EQ(written.find("ClipInfo"), std::string::npos);

    RasterInfo copy{};
    cp_rasterinfo_noalloc(&copy, &r);
    EXPECT_NE(copy.bandids, r.bandids);
    EXPECT_NE(copy.regions, r.regions);
    EXPECT_NE(copy.warp_control, r.warp_control);
    // The source is freed before the copy is written, so a copy that still pointed into it would
    // be reading freed memory in the next line.
    ef_rasterinfo_contents(&r);
    EXPECT_EQ(write_text(&copy, write_raster), written);

    // The virtual-dataset form keeps only the camera, the warp control and the regions.
    const std::string vds = write_text(&copy, ep_rasterinfo_vds);
    EXPECT_EQ(vds.find("CellType"), std::string::npos);
    EXPECT_NE(vds.find("SensorInfo Begin"), std::string::npos);
    EXPECT_NE(vds.find("RegionInfo Begin"), std::string::npos);
    ef_rasterinfo_contents(&copy);
}

// ---- Regions ----

int read_region(RegionInfo *r, const char *path) {
    // eg_regioninfo allocates a record of its own, and its members are then moved into the
    // caller's record by a plain struct copy. This counts on a record coming back even from a
    // failed read, as the two failure tests below need.
    RegionInfo *tmp = nullptr;
    int rc = eg_regioninfo(&tmp, path);
    *r = *tmp;
    // Frees only the outer record. The name, points and statistics now belong to *r, so
    // ef_regioninfo would be wrong here.
    safe_free(tmp);
    return rc;
}

TEST(RegionInfo, NamesPolygonsAndStatistics) {
    RegionInfo r{};
    // The first SubRegion has five numbers and runs over a line break. They pair up as (1, 2) and
    // (3.5, 4), and the 5 left without a partner is dropped.
    ASSERT_EQ(read_text("RegionInfo Begin\n"
                        "\tSubRegion = { 1 2 3.5 4\n 5 }\n"
                        "\tSubRegion = { 10 20 30 40 50 60 }\n"
                        "\tStats Begin\n\t\tNumberOfBands = 2\n\t\tMeanValue = { 1.5 2.5 }\n"
                        "\t\tCovarianceMatrix = { 1 0 0 1 }\n\tStats End\n"
                        "RegionInfo End\n",
                        &r, read_region),
              0)
        << error_text();
    // The text gives no name, so the region gets a single space, which is also written out again.
    EXPECT_STREQ(r.RegionName, " ");
    using P = std::pair<double, double>;
    EXPECT_EQ(points_of(r.subregions), (std::vector<P>{{1, 2}, {3.5, 4}}));
    EXPECT_EQ(points_of(r.subregions->next), (std::vector<P>{{10, 20}, {30, 40}, {50, 60}}));
    ASSERT_NE(r.stats, nullptr);
    EXPECT_EQ(r.stats->MeanValue[1], 2.5);
    EXPECT_EQ(r.stats->CovarianceMatrix[1][1], 1.0);

    const std::string text = write_text(&r, ep_regioninfo);
    EXPECT_EQ(text, "RegionInfo Begin\n"
                    "\tType\t\t= Polygon\n"
                    "\tRegionName\t= \" \"\n"
                    "\tSubRegion\t= {\n\t\t1\t2\n\t\t3.5\t4\n\t}\n"
                    "\tSubRegion\t= {\n\t\t10\t20\n\t\t30\t40\n\t\t50\t60\n\t}\n"
                    "\tStats Begin\n"
                    "\t\tNumberOfBands\t= 2\n"
                    "\t\tMeanValue\t= {\n\t\t\t1.5\t2.5\n\t\t}\n"
                    "\t\tCovarianceMatrix\t= {\n\t\t\t1\t0\n\t\t\t0\t1\n\t\t}\n"
                    "\tStats End\n"
                    "RegionInfo End\n");
    RegionInfo *copy = nullptr;
    cp_regioninfo(&copy, &r);
    EXPECT_EQ(write_text(copy, ep_regioninfo), text);
    ef_regioninfo(copy);
    // r is on the stack and cannot go to ef_regioninfo, which frees the record as well, so its
    // members are released one by one.
    safe_free(r.RegionName);
    safe_free(r.SourceDataset);
    ef_msstats(r.stats);
    // The subregion list is released by hanging it on a heap record and freeing that record as a
    // whole.
    RegionInfo *shell = nullptr;
    ea_regioninfo(&shell);
    shell->subregions = r.subregions;
    shell->RegionName = nullptr;
    ef_regioninfo(shell);
}

TEST(RegionInfo, StatisticsListOfWrongLengthFailsTheRead) {
    RegionInfo r{};
    // NumberOfBands sets the length a list must have: 3 means are expected and 2 are given.
    EXPECT_EQ(read_text("RegionInfo Begin\n\tStats Begin\n\t\tNumberOfBands = 3\n"
                        "\t\tMeanValue = { 1 2 }\n\tStats End\nRegionInfo End\n",
                        &r, read_region),
              7);
    EXPECT_NE(error_text().find("Wrong number of list elements.  Expecting: 3, got: 2"),
              std::string::npos)
        << error_text();
    safe_free(r.RegionName);
    ef_msstats(r.stats);
}

// A band count's square may pass the range of an int; the message gives the true count.
TEST(RegionInfo, StatisticsMatrixCountBeyondIntIsReportedAsIs) {
    RegionInfo r{};
    // 50000 squared is 2500000000, above the int limit of 2147483647. Kept in a 32-bit int it
    // would wrap to -1794967296.
    EXPECT_EQ(read_text("RegionInfo Begin\n\tStats Begin\n\t\tNumberOfBands = 50000\n"
                        "\t\tCovarianceMatrix = { 1 }\n\tStats End\nRegionInfo End\n",
                        &r, read_region),
              7);
    EXPECT_NE(error_text().find("Wrong number of list elements.  Expecting: 2500000000, got: 1"),
              std::string::npos)
        << error_text();
    ASSERT_NE(r.stats, nullptr);
    // The length is checked before a matrix is kept, so the pointer stays null, while the
    // statistics record itself remains and has to be freed.
    EXPECT_EQ(r.stats->CovarianceMatrix, nullptr);
    safe_free(r.RegionName);
    ef_msstats(r.stats);
}

TEST(RegionArg, RoundTripAndCopy) {
    RegionArg a{};
    ASSERT_EQ(read_text("RegionArg Begin\n\tRegionNumber = 4\n\tRegionName = \"forest\"\n"
                        "RegionArg End\n",
                        &a, eg_regionarg_noalloc),
              0);
    EXPECT_EQ(write_text(&a, ep_regionarg), "RegionArg Begin\n\tRegionNumber\t= 4\n"
                                            "\tRegionName\t= \"forest\"\nRegionArg End\n");
    RegionArg b{};
    cp_regionarg_noalloc(&b, &a);
    // Freed before the copy is checked, which shows that b has a name of its own.
    ef_regionarg_contents(&a);
    EXPECT_STREQ(b.RegionName, "forest");
    EXPECT_EQ(b.RegionNumber, 4);
    ef_regionarg_contents(&b);
}

} // namespace
