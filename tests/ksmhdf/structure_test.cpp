// Damaged HDF files are refused before HDF4 reads them, as files that cannot be opened; the files
// HDF4 writes, with compressed, chunked and appended data and attributes on Vdatas and Vgroups,
// are read as before.

#include "hdf_fixtures.h"
#include "ksmhdf/ksmhdf.h"

#include "kestrum/records/lut.h"
#include "test_support.h"

#include <hdf/mfhdf.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using kestrum_test::TempDir;

uint32_t get(const std::string &b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k)
        v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<size_t>(k)));
    return v;
}

void put(std::string &b, size_t at, int bytes, uint32_t v) {
    for (int k = bytes - 1; k >= 0; --k, v >>= 8)
        b.at(at + static_cast<size_t>(k)) = static_cast<char>(v & 0xff);
}

// Where the parts of an HDF file lie: its descriptor blocks, the first descriptor of a Vdata
// header, and the offsets of the first Vdata header, Vgroup header, data set dimension record and
// number type.
struct Layout {
    std::vector<size_t> blocks;
    size_t vdata_dd = 0, vdata = 0, vgroup = 0, dimensions = 0, number_type = 0;
    size_t data_set_group = 0; // the Vgroup of a data set
    explicit Layout(const std::string &b) {
        for (size_t at = 4; at != 0; at = get(b, at + 2, 4)) {
            blocks.push_back(at);
            for (uint32_t k = 0; k < get(b, at, 2); ++k) {
                const size_t dd = at + 6 + 12 * k;
                const uint32_t tag = get(b, dd, 2), offset = get(b, dd + 4, 4);
                if (tag == DFTAG_VH && !vdata)
                    vdata_dd = dd, vdata = offset;
                if (tag == DFTAG_VG && !vgroup)
                    vgroup = offset;
                if (tag == DFTAG_SDD && !dimensions)
                    dimensions = offset;
                if (tag == DFTAG_NT && !number_type)
                    number_type = offset;
                if (tag == DFTAG_VG && !data_set_group && group_class(b, offset) == "Var0.0")
                    data_set_group = offset;
            }
        }
    }
    static std::string group_class(const std::string &b, size_t vgroup) {
        size_t at = vgroup + 2 + 4 * get(b, vgroup, 2);
        at += 2 + get(b, at, 2);
        return b.substr(at + 2, get(b, at, 2));
    }
    // The places of the data descriptors of `tag`, in the blocks as `b` now holds them.
    std::vector<size_t> descriptors(const std::string &b, uint32_t tag) const {
        std::vector<size_t> out;
        for (size_t at : blocks)
            for (uint32_t k = 0; k < get(b, at, 2); ++k)
                if (get(b, at + 6 + 12 * k, 2) == tag)
                    out.push_back(at + 6 + 12 * k);
        return out;
    }
    // The places of the dimension records' tag/reference pairs that the data groups list.
    std::vector<size_t> group_dimensions(const std::string &b) const {
        std::vector<size_t> out;
        for (size_t dd : descriptors(b, DFTAG_NDG)) {
            const size_t group = get(b, dd + 4, 4);
            for (size_t m = 0; m < get(b, dd + 8, 4); m += 4)
                if (get(b, group + m, 2) == DFTAG_SDD)
                    out.push_back(group + m);
        }
        return out;
    }
    // The 16-bit length of the Vdata's name: after the fixed fields and the field names.
    size_t vdata_name(const std::string &b) const {
        const uint32_t fields = get(b, vdata + 8, 2);
        size_t at = vdata + 10 + 8 * fields;
        for (uint32_t k = 0; k < fields; ++k)
            at += 2 + get(b, at, 2);
        return at;
    }
};

// The element of a tag made longer, its data moved to the start of the file where they fit.
void lengthen(std::string &b, const Layout &l, uint32_t tag) {
    for (size_t dd : l.descriptors(b, tag)) {
        put(b, dd + 4, 4, 20);
        put(b, dd + 8, 4, 1000);
    }
}

struct Damage {
    const char *what;
    std::function<void(std::string &, const Layout &)> apply;
};

const Damage kDamages[] = {
    {"a descriptor block's count runs past the end of the file",
     [](std::string &b, const Layout &l) { put(b, l.blocks.back(), 2, 0x7fff); }},
    {"the file ends inside a descriptor block",
     [](std::string &b, const Layout &l) { b.resize(l.blocks.back() + 6 + 12 * 3); }},
    {"a negative descriptor count",
     [](std::string &b, const Layout &l) { put(b, l.blocks.front(), 2, 0x8001); }},
    {"the next block lies past the end of the file",
     [](std::string &b, const Layout &l) {
         put(b, l.blocks.front() + 2, 4, static_cast<uint32_t>(b.size()) + 100);
     }},
    {"the last block leads back to the first",
     [](std::string &b, const Layout &l) { put(b, l.blocks.back() + 2, 4, 4); }},
    {"a block leads to itself",
     [](std::string &b, const Layout &l) {
         put(b, l.blocks[1] + 2, 4, static_cast<uint32_t>(l.blocks[1]));
     }},
    {"an element's offset past the end of the file",
     [](std::string &b, const Layout &l) {
         put(b, l.vdata_dd + 4, 4, static_cast<uint32_t>(b.size()) + 16);
     }},
    {"an element's data run past the end of the file",
     [](std::string &b, const Layout &l) {
         put(b, l.vdata_dd + 8, 4, static_cast<uint32_t>(b.size()));
     }},
    {"a library version longer than Hopen's buffer",
     [](std::string &b, const Layout &l) {
         for (size_t dd : l.descriptors(b, DFTAG_VERSION))
             put(b, dd + 8, 4, 124);
     }},
    {"a negative element length",
     [](std::string &b, const Layout &l) { put(b, l.vdata_dd + 8, 4, 0xfffffffe); }},
    {"a Vdata header's fields run past it",
     [](std::string &b, const Layout &l) { put(b, l.vdata + 8, 2, 0x7fff); }},
    {"a Vdata counts more records than its data hold",
     [](std::string &b, const Layout &l) { put(b, l.vdata + 2, 4, 0x7000000); }},
    {"a Vdata field larger than its record",
     [](std::string &b, const Layout &l) {
         put(b, l.vdata + 10 + 2 * get(b, l.vdata + 8, 2), 2, 0x100);
     }},
    {"a Vdata name runs past its header",
     [](std::string &b, const Layout &l) { put(b, l.vdata_name(b), 2, 40); }},
    {"a Vgroup's elements run past its header",
     [](std::string &b, const Layout &l) { put(b, l.vgroup, 2, 0x4000); }},
    {"a data set's number type is not in the file",
     [](std::string &b, const Layout &l) {
         put(b, l.dimensions + 2 + 4 * get(b, l.dimensions, 2) + 2, 2, 0x7777);
     }},
    {"a number type HDF4 does not know",
     [](std::string &b, const Layout &l) { put(b, l.number_type + 1, 1, 53); }},
    {"a data set's Vgroup lists an element the file lacks",
     [](std::string &b, const Layout &l) {
         put(b, l.data_set_group + 2 + 2 * get(b, l.data_set_group, 2), 2, 0x7777);
     }},
    {"a number type longer than its four bytes",
     [](std::string &b, const Layout &l) {
         for (size_t dd : l.descriptors(b, DFTAG_NT))
             put(b, dd + 8, 4, 64);
     }},
    {"a Vdata counts records it has no data for",
     [](std::string &b, const Layout &l) {
         for (size_t dd : l.descriptors(b, DFTAG_VS))
             put(b, dd, 2, 0x7777);
     }},
    {"an empty number type",
     [](std::string &b, const Layout &l) {
         for (size_t dd : l.descriptors(b, DFTAG_NT))
             put(b, dd + 8, 4, 0);
     }},
    {"a data group lists a dimension record the file lacks",
     [](std::string &b, const Layout &l) {
         for (size_t at : l.group_dimensions(b))
             put(b, at + 2, 2, 0x7777);
     }},
    {"a number type of a class HDF4 does not read",
     [](std::string &b, const Layout &l) { put(b, l.number_type + 3, 1, 3); }},
    {"a number type of a class HDF4 does not read, in data sets read from their data groups",
     [](std::string &b, const Layout &l) {
         // Without the data descriptors of their empty Vdatas, HDF4 reads the data sets from their
         // data groups, and an SDstart after the failed one freed a block twice.
         put(b, l.number_type + 3, 1, 3);
         for (size_t dd : l.descriptors(b, DFTAG_VS))
             if (get(b, dd + 4, 4) == 0xffffffff)
                 put(b, dd, 2, 1931);
     }},
    {"a data group without its dimension record, read as the file's data sets",
     [](std::string &b, const Layout &l) {
         // Where the file's Vgroup is not of the SD interface's class, HDF4 reads the data sets
         // from their data groups, and SDstart freed a block twice on one without its dimensions.
         b.at(b.find("CDF0.0") + 3) = '5';
         for (size_t at : l.group_dimensions(b))
             put(b, at, 2, 0x0800);
     }},
    {"a Vgroup lists one of its Vgroups twice",
     [](std::string &b, const Layout &l) {
         const size_t refs = l.vgroup + 2 + 2 * get(b, l.vgroup, 2);
         put(b, l.vgroup + 2, 2, DFTAG_VG);
         put(b, l.vgroup + 4, 2, DFTAG_VG);
         put(b, refs + 2, 2, get(b, refs, 2));
     }},
};

// The dimension record of an image or of its palette longer than its 20 bytes: GRstart read it
// past the end of its stack buffer.
const Damage kImageDamages[] = {
    {"an image's dimension record longer than its fields",
     [](std::string &b, const Layout &l) { lengthen(b, l, DFTAG_ID); }},
    {"a palette's dimension record longer than its fields",
     [](std::string &b, const Layout &l) { lengthen(b, l, DFTAG_LD); }},
};

// Each damage done to a copy of `whole`, the file is refused by every test of its type and by the
// opening.
template <size_t N>
void expect_refused(const TempDir &dir, const std::string &whole, const Damage (&damages)[N]) {
    const Layout layout(whole);
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        std::string bytes = whole;
        d.apply(bytes, layout);
        ASSERT_NE(bytes, whole);
        const std::string path = dir.file("damaged.hdf");
        kestrum_test::write_file(path, bytes);
        EXPECT_FALSE(ksmhdf::structure_is_sound(path.c_str()));
        int32_t code = 0;
        EXPECT_EQ(ksm_hdf_get_hdf_product_type(nullptr, path.c_str(), &code), 1);
        EXPECT_EQ(code, HDF_PRODUCT_NONE);
        EXPECT_FALSE(ksm_hdf_is_basic_raster(path.c_str()));
        EXPECT_EQ(ksm_hdf_get_landsat_type(nullptr, path.c_str(), &code), 169);
        // Opening it as the product it was is refused too.
        hdfinfo *info = nullptr;
        ea_hdfinfo(&info);
        info->product_code = 1109;
        EXPECT_EQ(ksmhdf::open_interfaces(info, path.c_str(), nullptr), 1);
        ksmhdf::end_interfaces(info);
        ef_hdfinfo(info);
    }
}

TEST(HdfStructure, DamagedFilesAreRefusedAsFilesThatCannotBeOpened) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_modis(dir.file("modis.hdf")));
    const std::string whole = kestrum_test::read_file(dir.file("modis.hdf"));
    const Layout layout(whole);
    ASSERT_GE(layout.blocks.size(), 2u);
    ASSERT_TRUE(layout.vdata && layout.vgroup && layout.dimensions && layout.number_type &&
                layout.data_set_group);
    expect_refused(dir, whole, kDamages);
    ASSERT_TRUE(hdf_fixtures::write_raster(dir.file("raster.hdf")));
    expect_refused(dir, kestrum_test::read_file(dir.file("raster.hdf")), kImageDamages);
}

// A palette whose element is longer than its entries is no palette: HDF4 reads the whole element
// into the buffer sized for the entries.
TEST(HdfStructure, PaletteLongerThanItsEntriesIsNotRead) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_raster(dir.file("raster.hdf")));
    const std::string whole = kestrum_test::read_file(dir.file("raster.hdf"));
    std::string longer = whole;
    const Layout layout(whole);
    for (size_t dd : layout.descriptors(whole, DFTAG_LUT))
        put(longer, dd + 8, 4, get(whole, dd + 8, 4) + 64);
    ASSERT_NE(longer, whole);
    kestrum_test::write_file(dir.file("longer.hdf"), longer);
    for (const char *name : {"raster.hdf", "longer.hdf"}) {
        SCOPED_TRACE(name);
        hdfinfo *info = nullptr;
        ea_hdfinfo(&info);
        info->product_code = HDF_PRODUCT_RASTER;
        ASSERT_EQ(ksmhdf::open_interfaces(info, dir.file(name).c_str(), nullptr), 0);
        LookUpTable *lut = ksmhdf::palette_lut(info);
        EXPECT_EQ(lut != nullptr, std::string(name) == "raster.hdf");
        ef_lut(lut);
        ksmhdf::end_interfaces(info);
        ef_hdfinfo(info);
    }
}

// An image whose dimension record gives it no lines or no cells (only a damaged file does) has no
// bands, so no header of negative size reaches the translator's callers.
TEST(HdfStructure, ImageOfNoLinesOrCellsHasNoBands) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_raster(dir.file("raster.hdf")));
    const std::string whole = kestrum_test::read_file(dir.file("raster.hdf"));
    const Layout layout(whole);
    size_t image_dims = 0;
    for (size_t dd : layout.descriptors(whole, DFTAG_ID))
        image_dims = get(whole, dd + 4, 4);
    ASSERT_NE(image_dims, 0u);
    const struct {
        const char *name;
        size_t at;      // the width's place (0) or the height's (4)
        uint32_t value; // big-endian, as the record holds it
        int32_t bands;
    } cases[] = {{"raster.hdf", 0, 0, 1},
                 {"no_lines.hdf", 4, static_cast<uint32_t>(-773), 0},
                 {"no_cells.hdf", 0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) != "raster.hdf") {
            std::string damaged = whole;
            put(damaged, image_dims + c.at, 4, c.value);
            kestrum_test::write_file(dir.file(c.name), damaged);
        }
        hdfinfo *info = nullptr;
        ea_hdfinfo(&info);
        info->product_code = HDF_PRODUCT_RASTER;
        ASSERT_EQ(ksmhdf::open_interfaces(info, dir.file(c.name).c_str(), nullptr), 0);
        EXPECT_EQ(info->band_count, c.bands);
        ksmhdf::end_interfaces(info);
        ef_hdfinfo(info);
    }
}

// Files of every kind HDF4 writes pass: the products, and data sets deflated, chunked and of an
// unlimited dimension, of every number type, Vdatas with many fields, attributes and appended
// records, Vgroups with attributes, a file with nothing in it.
TEST(HdfStructure, FilesHdf4WritesAreSound) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_modis(dir.file("modis.hdf")));
    ASSERT_TRUE(hdf_fixtures::write_aster(dir.file("aster.hdf")));
    ASSERT_TRUE(hdf_fixtures::write_raster(dir.file("raster.hdf")));
    ASSERT_TRUE(hdf_fixtures::write_landsat(dir.file("l7.hdf"), dir.file("l7.met")));

    const std::string sets = dir.file("sets.hdf");
    const int32 sd = SDstart(sets.c_str(), DFACC_CREATE);
    ASSERT_NE(sd, FAIL);
    int32 dims[2] = {20, 30}, start[2] = {0, 0};
    std::vector<int16> cells(600, 7);
    comp_info deflate{};
    deflate.deflate.level = 6;
    const int32 packed = SDcreate(sd, "deflated", DFNT_INT16, 2, dims);
    SDsetcompress(packed, COMP_CODE_DEFLATE, &deflate);
    SDwritedata(packed, start, nullptr, dims, cells.data());
    SDendaccess(packed);
    HDF_CHUNK_DEF chunk{};
    chunk.chunk_lengths[0] = chunk.chunk_lengths[1] = 10;
    const int32 chunked = SDcreate(sd, "chunked", DFNT_INT16, 2, dims);
    SDsetchunk(chunked, chunk, HDF_CHUNK);
    SDwritedata(chunked, start, nullptr, dims, cells.data());
    SDendaccess(chunked);
    int32 open_dims[2] = {SD_UNLIMITED, 30}, some[2] = {5, 30};
    const int32 growing = SDcreate(sd, "unlimited", DFNT_INT16, 2, open_dims);
    SDwritedata(growing, start, nullptr, some, cells.data());
    SDendaccess(growing);
    SDendaccess(SDcreate(sd, "never_written", DFNT_INT32, 2, dims));
    SDend(sd);

    // Data sets and dimension scales of every number type, big-endian, little-endian and native,
    // and the same through the old single-data-set interface.
    const std::string types = dir.file("types.hdf"), old_style = dir.file("old_style.hdf");
    const int32 typed = SDstart(types.c_str(), DFACC_CREATE);
    ASSERT_NE(typed, FAIL);
    int32 four[2] = {2, 2};
    std::vector<float64> any(4, 1.0);
    std::vector<int32> scale = {1, 2};
    for (const int32 type : {DFNT_CHAR8, DFNT_UCHAR8, DFNT_INT8, DFNT_UINT8, DFNT_INT16,
                             DFNT_UINT16, DFNT_INT32, DFNT_UINT32, DFNT_FLOAT32, DFNT_FLOAT64})
        for (const int32 order : {0, DFNT_LITEND, DFNT_NATIVE}) {
            const std::string name = "type_" + std::to_string(type | order);
            const int32 set = SDcreate(typed, name.c_str(), type | order, 2, four);
            ASSERT_NE(set, FAIL) << name;
            EXPECT_NE(SDwritedata(set, start, nullptr, four, any.data()), FAIL);
            EXPECT_NE(SDsetdimscale(SDgetdimid(set, 0), 2, DFNT_INT32 | order, scale.data()), FAIL);
            SDendaccess(set);
            DFSDsetNT(type | order);
            EXPECT_NE(DFSDadddata(old_style.c_str(), 2, four, any.data()), FAIL);
        }
    SDend(typed);

    const std::string tables = dir.file("tables.hdf");
    const int32 f = Hopen(tables.c_str(), DFACC_CREATE, 0);
    ASSERT_NE(f, FAIL);
    Vstart(f);
    const int32 vs = VSattach(f, -1, "w");
    VSsetname(vs, "records");
    std::string names;
    for (int k = 0; k < 100; ++k) {
        const std::string name = "a_rather_long_field_name_" + std::to_string(k);
        VSfdefine(vs, name.c_str(), DFNT_INT8, 1);
        names += (k ? "," : "") + name;
    }
    VSsetfields(vs, names.c_str());
    std::vector<uint8> records(100 * 4, 1);
    VSwrite(vs, records.data(), 4, FULL_INTERLACE);
    int16 value = 5;
    VSsetattr(vs, _HDF_VDATA, "on_vdata", DFNT_INT16, 1, &value);
    VSsetattr(vs, 1, "on_field", DFNT_INT16, 1, &value);
    VSdetach(vs);
    const int32 appended = VSattach(f, -1, "w");
    VSsetname(appended, "appended");
    VSfdefine(appended, "X", DFNT_INT32, 1);
    VSsetfields(appended, "X");
    VSsetblocksize(appended, 64);
    std::vector<int32> xs(10, 2);
    VSwrite(appended, reinterpret_cast<uint8 *>(xs.data()), 10, FULL_INTERLACE);
    const int32 ref = VSQueryref(appended);
    VSdetach(appended);
    for (int k = 1; k < 4; ++k) {
        const int32 again = VSattach(f, ref, "w");
        VSseek(again, 10 * k);
        VSwrite(again, reinterpret_cast<uint8 *>(xs.data()), 10, FULL_INTERLACE);
        VSdetach(again);
    }
    const int32 vg = Vattach(f, -1, "w");
    Vsetname(vg, "group");
    Vsetclass(vg, "class");
    for (int k = 0; k < 40; ++k) {
        const int32 child = Vattach(f, -1, "w");
        Vinsert(vg, child);
        Vdetach(child);
    }
    Vsetattr(vg, "on_group", DFNT_INT16, 1, &value);
    Vdetach(vg);
    Vend(f);
    Hclose(f);

    const std::string empty = dir.file("empty.hdf");
    Hclose(Hopen(empty.c_str(), DFACC_CREATE, 0));

    for (const char *name : {"modis.hdf", "aster.hdf", "raster.hdf", "l7.hdf", "sets.hdf",
                             "types.hdf", "old_style.hdf", "tables.hdf", "empty.hdf"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(ksmhdf::structure_is_sound(dir.file(name).c_str()));
    }
    int32_t code = 0;
    EXPECT_EQ(ksm_hdf_get_hdf_product_type(nullptr, sets.c_str(), &code), 0);
    EXPECT_EQ(code, HDF_PRODUCT_GENERIC);
    EXPECT_EQ(ksm_hdf_get_hdf_product_type(nullptr, dir.file("raster.hdf").c_str(), &code), 0);
    EXPECT_EQ(code, HDF_PRODUCT_RASTER);
    // Not HDF at all, or not there: not sound either.
    kestrum_test::write_file(dir.file("plain.txt"), "not HDF, and longer than a block header");
    EXPECT_FALSE(ksmhdf::structure_is_sound(dir.file("plain.txt").c_str()));
    EXPECT_FALSE(ksmhdf::structure_is_sound(dir.file("missing.hdf").c_str()));
}

} // namespace
