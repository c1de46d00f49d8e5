// Regions written back from vector objects, and statistics attached from a ".stats" file beside
// a header, against the statistics GDAL works out for the same data.

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/algorithms/regions.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"
#include "records_test_util.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

using kestrum_test::read_file;
using kestrum_test::TempDir;
using kestrum_test::write_file;
using records_test::error_text;

namespace {

// A raster header of 100 by 80 cells of 2 metres in a raw space; one class region "Soil".
DatasetHeader *raster(const TempDir &dir) {
    DatasetHeader *h = nullptr;
    // Cells come before lines in this call: 100 cells a line, 80 lines.
    df_raster_dshdr(&h, dir.file("img").c_str(), 100, 80, 1, CellType_Unsigned8BitInteger);
    // Strings put into a header are copies made by strsave(), because ef_dshdr() frees them along
    // with the header.
    h->Name = strsave(dir.file("img.kss").c_str());
    h->DataSetType = DataSetType_KSStorage;
    h->rasterinfo.cellinfo = CellInfo{2, 2, 1, 0, 0, 0};
    // A class region, which must outlive a rewrite of the regions. "Old" below is given no type
    // and must be replaced.
    RegionInfo *soil = nullptr;
    ea_regioninfo(&soil);
    soil->RegionName = strsave("Soil");
    soil->Type = Region_Class;
    soil->ClassNumber = 3;
    h->rasterinfo.regions = soil;
    RegionInfo *old = nullptr;
    ea_regioninfo(&old);
    old->RegionName = strsave("Old");
    // Both regions now hang from the header, so the caller's ef_dshdr() is all that is needed to
    // release them.
    soil->next = old;
    return h;
}

// A list of vector objects made with the vector layer's constructors, in a raw space.
struct Objects {
    VectorObject *first = nullptr;
    VectorObject *last = nullptr;
    std::vector<VectorObject *> loose; // made without joining the list
    // Each object must be in exactly one place, the linked list or loose, or it would be freed
    // twice or not at all.
    ~Objects() {
        ef_ksvec(&last, &first);
        for (VectorObject *o : loose)
            vf_obj(o);
    }
    VectorObject *add(VectorObject *o, const char *name, bool link) {
        // A null name leaves the object without an attribute, which is not the same as an empty
        // one.
        if (name != nullptr)
            v_set_attrib(o, name, 0);
        if (link)
            v_add_obj(nullptr, last, o, &last, &first);
        else
            loose.push_back(o);
        return o;
    }
    // The points come by value because vs_poly_pts() is handed a pointer to them that isn't const.
    VectorObject *polygon(const char *name, std::vector<KSVDPoint> points, bool link = true) {
        VectorObject *o = nullptr;
        vs_polygon(&o);
        vs_poly_pts(o, CoordSys_RAW, static_cast<int>(points.size()), points.data(), 0, 0);
        return add(o, name, link);
    }
    VectorObject *box(const char *name, double x1, double y1, double x2, double y2,
                      bool link = true) {
        VectorObject *o = nullptr;
        vs_box(&o, CoordSys_RAW, x1, y1, x2, y2);
        return add(o, name, link);
    }
    VectorObject *text(const char *name) {
        VectorObject *o = nullptr;
        vs_text(&o, CoordSys_RAW, 1, 1, 2);
        return add(o, name, true);
    }
    // A group of objects made loose, which it then owns.
    VectorObject *group(std::vector<VectorObject *> members) {
        VectorObject *gl = nullptr, *gf = nullptr;
        for (VectorObject *m : members) {
            // The member leaves loose before it joins the group, otherwise the destructor would
            // free it a second time. It must have been made with link = false: find() would return
            // end() for any other object, and that can't be erased.
            loose.erase(std::find(loose.begin(), loose.end(), m));
            v_add_obj(nullptr, gl, m, &gl, &gf);
        }
        VectorObject *o = nullptr;
        // The group takes the last member first and then the first, the same order of arguments as
        // ef_ksvec().
        vs_group(&o, CoordSys_RAW, gl, gf);
        return add(o, nullptr, true);
    }
    // Counts from 0 along the linked objects and does not look for the end, so index must be below
    // their number.
    VectorObject *at(int index) const {
        VectorObject *o = first;
        while (index-- > 0)
            o = o->next;
        return o;
    }
};

// Writes the points in list order as "(15 10)(15 20)". %g drops trailing zeros, so whole cells
// read as integers.
std::string points(const SubRegion *s) {
    std::string out;
    for (const RegionPoint *p = s->points; p != nullptr; p = p->next) {
        char text[64];
        std::snprintf(text, sizeof text, "(%g %g)", p->x, p->y);
        out += text;
    }
    return out;
}

const RegionInfo *region(const DatasetHeader *h, const char *name) {
    // The comparison is exact, upper and lower case included, unlike KSS_find_region() in the
    // statistics test.
    for (const RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next)
        if (std::string(r->RegionName) == name)
            return r;
    return nullptr;
}

int count_subregions(const RegionInfo *r) {
    int n = 0;
    // A null region counts as 0, so a region that is missing fails the expectation and doesn't
    // crash the test.
    for (const SubRegion *s = r ? r->subregions : nullptr; s != nullptr; s = s->next)
        ++n;
    return n;
}

TEST(RegionsFromVectors, PolygonsAndBoxesBecomeRegionsOfTheHeader) {
    TempDir dir;
    DatasetHeader *h = raster(dir);
    Objects o;
    // No name and the text "(null)" are treated alike: all three polygons end up in one region,
    // "Region_0", as three sub-regions.
    for (int i = 0; i < 3; ++i)
        o.polygon(i == 1 ? "(null)" : nullptr, {{0, 0}, {20, 0}, {20, -10}});
    // An attribute of the form "arc 12" gives the region its number, "Region_12".
    o.polygon("arc 12", {{2, -2}, {4, -2}, {4, -4}});
    // "all" is refused as a name with a line in the report, yet the header read back does have a
    // region "All".
    o.polygon("all", {{2, -2}, {4, -2}, {4, -4}});
    // Two points enclose no area. The polygon is dropped, and the report does not mention it.
    o.polygon("Short", {{2, -2}, {4, -2}});
    VectorObject *lake = o.box("Lake", 10, 20, 30, 40);
    v_set_clr(lake, 255, 128, 0);
    // The members are made in the order written, since a braced list is evaluated from left to
    // right; "Field" therefore comes before "Wood" in the report.
    o.group({o.box("Field", 0, 0, 2, -2, false),
             o.polygon("Wood", {{0, 0}, {8, 0}, {8, 8}, {0, 8}}, false)});
    o.text("ignored");
    char *report = nullptr;
    const std::string file = dir.file("img.kss");
    // Handed in from the middle: the list is rewound to its first object.
    ASSERT_EQ(KSS_write_regions(o.at(3), h, file.c_str(), 1, 1, &report), 0) << error_text();
    // The report has one line for each polygon or box taken and one for "all"; the short polygon
    // and the text leave no trace. The group has no line of its own, as its members become
    // separate regions.
    EXPECT_STREQ(report, "Adding new region : \"Region_0\"\n"
                         "Adding a sub-region to region: \"Region_0\"\n"
                         "Adding a sub-region to region: \"Region_0\"\n"
                         "Adding new region : \"Region_12\"\n"
                         "Vector polygon with the name of \"all\" is being ignored\n"
                         "Adding new region : \"Lake\"\n"
                         "Adding new region : \"Field\"\n"
                         "Adding new region : \"Wood\"\n");
    safe_free(report);

    // Read from the file and not taken from h, so the checks below are about what was saved.
    DatasetHeader *back = nullptr;
    ASSERT_EQ(eg_dshdr(&back, file.c_str()), 0) << error_text();
    EXPECT_NE(region(back, "Soil"), nullptr); // class regions survive the replacement
    EXPECT_EQ(region(back, "Old"), nullptr);
    EXPECT_NE(region(back, "All"), nullptr);
    EXPECT_EQ(count_subregions(region(back, "Region_0")), 3);
    EXPECT_NE(region(back, "Region_12"), nullptr);
    EXPECT_EQ(region(back, "Short"), nullptr);
    const RegionInfo *l = region(back, "Lake");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->colour.Red, 65535);
    // The 8-bit colour is stretched to 16 bits: 255 becomes 65535, and 128 becomes 128 * 257 =
    // 32896.
    EXPECT_EQ(l->colour.Green, 128 * 65535 / 255);
    // The box's corners, in cells of 2 metres (y down in a raw space), last corner first.
    EXPECT_EQ(points(l->subregions), "(15 10)(15 20)(5 20)(5 10)");
    // A polygon's vertices in reverse order.
    EXPECT_EQ(points(region(back, "Wood")->subregions), "(0 4)(4 4)(4 0)(0 0)");
    ef_dshdr(back);

    // Refusals.
    VectorObject *flagged = o.polygon("x", {{0, 0}, {1, 0}, {1, 1}}, false);
    // One polygon serves three refusals, so each changed field is put back or replaced before the
    // next call. It was made loose and is freed by o.
    flagged->page_flag = 1;
    RegionNameList *names = nullptr;
    EXPECT_EQ(region_process_obj(&h->coordspace, h, flagged, &names, 0, 0, nullptr), 138);
    flagged->page_flag = 0;
    flagged->type = 12;
    EXPECT_EQ(region_process_obj(&h->coordspace, h, flagged, &names, 0, 0, nullptr), 15);
    // The type is still the unsupported 12, so the 30 shows that the missing coordinate space is
    // noticed before the type.
    EXPECT_EQ(region_process_obj(nullptr, h, flagged, &names, 0, 0, nullptr), 30);
    flagged->type = VOBJ_POLYGON; // freed as what it is
    region_free_names(&names);
    // A null list, a null header and a null file name each have a code of their own. The first
    // shares 138 with the flagged object above.
    EXPECT_EQ(KSS_write_regions(nullptr, h, file.c_str(), 0, 0, nullptr), 138);
    EXPECT_EQ(KSS_write_regions(o.first, nullptr, file.c_str(), 0, 0, nullptr), 117);
    EXPECT_EQ(KSS_write_regions(o.first, h, nullptr, 0, 0, nullptr), 9);
    ef_dshdr(h);
}

// ---- Statistics against GDAL ----

constexpr int kLines = 10, kCells = 20, kBands = 3;

double gdal_figure(const std::string &info, int band, const char *figure) {
    // "Band n ... Minimum=a, Maximum=b, Mean=c, StdDev=d"
    const size_t at = info.find("Band " + std::to_string(band) + " ");
    // The search starts at the band's own heading, so the same figure of an earlier band isn't
    // picked up. Both the heading and the figure must be in the text, as find() is not checked
    // here.
    const size_t line = info.find(std::string(figure) + "=", at);
    // Skips the name and the "=", and strtod() stops at the comma or line end after the number.
    return std::strtod(info.c_str() + line + std::strlen(figure) + 1, nullptr);
}

TEST(RegionStatistics, AttachedFromTheStatisticsFileAndAgreeingWithGdal) {
    TempDir dir;
    // A band-interleaved 8-bit image: band b, line l, cell c holds (7l + 13c + 50b) mod 251.
    std::string data;
    for (int l = 0; l < kLines; ++l)
        for (int b = 0; b < kBands; ++b)
            for (int c = 0; c < kCells; ++c)
                data.push_back(static_cast<char>((7 * l + 13 * c + 50 * b) % 251));
    write_file(dir.file("img"), data);
    write_file(dir.file("img.kss"),
               "DatasetHeader Begin\n\tDataFile = \"img\"\n\tDataSetType = KSStorage\n"
               "\tDataType = Raster\n\tByteOrder = LSBFirst\n\tRasterInfo Begin\n"
               "\t\tCellType = Unsigned8BitInteger\n\t\tNrOfLines = 10\n"
               "\t\tNrOfCellsPerLine = 20\n\t\tNrOfBands = 3\n\tRasterInfo End\nDatasetHeader "
               "End\n");
    // The same layout described for GDAL, which does not read the .kss header.
    write_file(dir.file("img.hdr"), "ENVI\nsamples = 20\nlines = 10\nbands = 3\nheader offset = "
                                    "0\nfile type = ENVI Standard\ndata type = 1\ninterleave = "
                                    "bil\nbyte order = 0\n");
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, dir.file("img.kss").c_str()), 0) << error_text();

    // Our figures from the mapped data file, kept in a statistics file beside the header.
    char *error = nullptr;
    MappedDataset *m = mmap_dataset(h, &error, "r");
    ASSERT_NE(m, nullptr) << (error ? error : "");
    Stats *s = nullptr;
    // The arrays of s are made for three bands, so b below must stay under kBands.
    ea_msstats_spec(&s, kBands);
    const auto *bytes = static_cast<const uint8_t *>(m->view);
    for (int b = 0; b < kBands; ++b) {
        // Minimum and maximum start at the opposite ends of the 8-bit range, so the first cell
        // replaces both unless it holds such a value itself.
        double sum = 0, lo = 255, hi = 0;
        for (int l = 0; l < kLines; ++l)
            for (int c = 0; c < kCells; ++c) {
                // The data begins at the first byte of the file, so no header offset is added.
                const double v = bytes[l * m->line_size + b * m->band_line_size + c];
                sum += v;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        s->MinimumValue[b] = lo;
        s->MaximumValue[b] = hi;
        s->MeanValue[b] = sum / (kLines * kCells);
        s->NumberOfNonNullCells[b] = kLines * kCells;
    }
    EXPECT_EQ(munmap_dataset(&m, &error), 1);
    // Unmapping also clears the caller's pointer, so m can't be used by mistake afterwards.
    EXPECT_EQ(m, nullptr);
    StatsFile *file = nullptr;
    ea_statsfile(&file);
    ea_regioninfo(&file->regions);
    file->regions->RegionName = strsave("Everything");
    // From here the statistics belong to the region and the region to the file, so ef_statsfile()
    // releases all of it and s is not freed on its own.
    file->regions->stats = s;
    ASSERT_EQ(ep_statsfile(file, dir.file("img.stats").c_str()), 0);
    ef_statsfile(file);
    // Only the header is passed. The statistics file is found because it has the name of the
    // header with ".stats" in place of ".kss".
    ASSERT_EQ(KSS_attach_statsfile(h), 0) << error_text();
    RegionInfo *everything = nullptr;
    // The region was stored as "Everything"; the lookup ignores case.
    ASSERT_EQ(KSS_find_region(&everything, h, "everything"), 0);
    ASSERT_NE(everything->stats, nullptr);

    int status = 0;
    const std::string info = kestrum_test::command_output(
        "gdalinfo -stats " + kestrum_test::shell_quote(dir.file("img")) + " 2>&1", status);
    ASSERT_EQ(status, 0) << info;
    for (int b = 0; b < kBands; ++b) {
        // Minimum and maximum are whole numbers, which survive GDAL's printed decimals unchanged,
        // so they can be compared exactly.
        EXPECT_EQ(everything->stats->MinimumValue[b], gdal_figure(info, b + 1, "Minimum")) << b;
        EXPECT_EQ(everything->stats->MaximumValue[b], gdal_figure(info, b + 1, "Maximum")) << b;
        // The mean is printed with three decimals, which may be off by up to half of the last one,
        // 0.0005.
        EXPECT_NEAR(everything->stats->MeanValue[b], gdal_figure(info, b + 1, "Mean"), 5e-4) << b;
    }
    ef_dshdr(h);

    // A data file shorter than the header says is refused.
    write_file(dir.file("img"), data.substr(0, 100));
    // Reading the header still succeeds, because the size of the data file is checked only when it
    // is mapped.
    ASSERT_EQ(eg_dshdr(&h, dir.file("img.kss").c_str()), 0);
    EXPECT_EQ(mmap_dataset(h, &error, "r"), nullptr);
    // 600 is 10 lines * 20 cells * 3 bands of one byte. The message is handed to the caller, who
    // frees it.
    EXPECT_STREQ(error, "Dataset size (100) < expected size (600).");
    safe_free(error);
    ef_dshdr(h);
}

} // namespace
