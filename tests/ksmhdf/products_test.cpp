// HDF products written with HDF4: their typing, band lists, coordinate spaces and the lines of
// their bands on the grid of the finest band.

#include "hdf_fixtures.h"
#include "ksmhdf/ksmhdf.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "test_support.h"

#include <hdf/mfhdf.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kestrum_test::TempDir;

// The return value and the code say different things, so tests may need both: an HDF file of no
// known product returns 0 with code -1, while a file for which no product is found returns 169
// with code -1.
int32_t type_of(const std::string &path, int *rc = nullptr) {
    int32_t code = 0;
    const int r = ksm_hdf_get_hdf_product_type(nullptr, path.c_str(), &code);
    if (rc)
        *rc = r;
    return code;
}

// An open product with its band list.
struct Product {
    hdfinfo *info = nullptr;
    // The product code is set before the band list is read, because the split into bands depends
    // on it. The file is opened twice, by SDstart for the data sets and by Hopen for Vdatas and
    // Vgroups, and the V interface must be started on the second before its calls work.
    explicit Product(const std::string &path) {
        ea_hdfinfo(&info);
        info->product_code = type_of(path);
        info->file_name = strsave(path.c_str());
        info->sd_id = SDstart(path.c_str(), DFACC_READ);
        info->file_id = Hopen(path.c_str(), DFACC_READ, 0);
        Vinitialize(info->file_id);
        ksm_hdf_read_band_info(info, nullptr);
    }
    // Things are closed from the inside out: the data sets before SDend, the V interface before
    // Hclose, and the record last because it holds the identifiers the other calls use.
    ~Product() {
        for (int32_t k = 0; k < info->band_count; ++k)
            SDendaccess(info->bands[k]->sds_id);
        Vfinish(info->file_id);
        Hclose(info->file_id);
        SDend(info->sd_id);
        ef_hdfinfo(info);
    }
    std::string name(int k) const { return info->bands[k]->display_name; }
};

TEST(HdfProducts, FilesTypeAsTheirProducts) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_modis(dir.file("modis.hdf")));
    ASSERT_TRUE(hdf_fixtures::write_aster(dir.file("aster.hdf")));
    ASSERT_TRUE(hdf_fixtures::write_aster(dir.file("night.hdf"), true));
    ASSERT_TRUE(hdf_fixtures::write_raster(dir.file("raster.hdf")));
    ASSERT_TRUE(hdf_fixtures::write_landsat(dir.file("l7.hdf"), dir.file("l7.met")));
    // This directory mixes several products, so the searches that start from l7.met have to pass
    // over this text and the HDF files of other products to reach l7.hdf.
    kestrum_test::write_file(dir.file("plain.txt"), "not HDF");
    int rc = -1;
    EXPECT_EQ(type_of(dir.file("modis.hdf"), &rc), 1109);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(type_of(dir.file("aster.hdf")), 1502);
    EXPECT_EQ(type_of(dir.file("night.hdf")), 1529);
    EXPECT_EQ(type_of(dir.file("raster.hdf")), 1000);
    EXPECT_EQ(type_of(dir.file("l7.hdf")), 2003);
    // A file of the product that is not HDF finds the product's HDF file in its directory.
    EXPECT_EQ(type_of(dir.file("l7.met"), &rc), 2003);
    EXPECT_EQ(rc, 0);
    char *found = nullptr;
    int32_t code = 0;
    EXPECT_EQ(ksm_hdf_landsat_get_index_file(nullptr, dir.file("l7.met").c_str(), &found, &code),
              0);
    EXPECT_EQ(kestrum_test::take(found).value_or(""), dir.file("l7.hdf"));
    // A bare name carries no directory, so the files written in the temporary one are not found
    // through it.
    EXPECT_EQ(ksm_hdf_landsat_get_index_file(nullptr, "l7.met", &found, &code), 169);

    TempDir other;
    kestrum_test::write_file(other.file("plain.txt"), "not HDF");
    // This must run in a directory without a Landsat file, and before l0.hdf is written below;
    // otherwise the search beside plain.txt could find a product, as it does for l7.met.
    EXPECT_EQ(type_of(other.file("plain.txt"), &rc), -1);
    EXPECT_EQ(rc, 169);
    ASSERT_TRUE(hdf_fixtures::write_landsat(other.file("l0.hdf"), other.file("l0.met"), "L0R"));
    EXPECT_EQ(type_of(other.file("l0.hdf")), 2001);
    // A third directory keeps l0.hdf from answering for this file. The file is readable HDF of an
    // unknown level, so the call succeeds and only the code says that there is no product.
    TempDir third;
    ASSERT_TRUE(hdf_fixtures::write_landsat(third.file("lx.hdf"), third.file("lx.met"), "LXX"));
    EXPECT_EQ(type_of(third.file("lx.hdf"), &rc), -1);
    EXPECT_EQ(rc, 0);
}

// Only regular files are opened as possible HDF files: a named pipe beside a product's file, or
// given as the file, is passed over rather than waited on for a writer.
TEST(HdfProducts, NamedPipesAreNeverOpened) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_landsat(dir.file("l7.hdf"), dir.file("l7.met")));
    const std::string pipe = dir.file("a_pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading blocks until a writer comes, so the typing runs on another
    // thread, where a wait shows as a timeout. It tries the pipe as the file itself and then as a
    // neighbour of l7.met.
    auto typed = std::async(std::launch::async, [&] {
        int rc = -1;
        const int32_t on_pipe = type_of(pipe, &rc);
        return std::pair{on_pipe, type_of(dir.file("l7.met"))};
    });
    // The verdict is taken before the loop below releases a blocked thread, so the rescue cannot
    // hide a failure. Without that loop, the destructor of the future would wait forever.
    const bool quick = typed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A writer coming and going lets each waiting open, then its read, end.
    while (typed.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
    EXPECT_TRUE(quick) << "a named pipe was opened";
    // The pipe itself types as 2003 too: like any file that is not HDF, it leads to the product's
    // HDF file beside it.
    EXPECT_EQ(typed.get(), std::pair(int32_t{2003}, int32_t{2003}));
}

TEST(HdfProducts, ModisTileListsItsQualityFieldsAsBands) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_modis(dir.file("modis.hdf")));
    Product p(dir.file("modis.hdf"));
    // One reflectance band, ten bit fields of the quality data set and one coarse band make 12.
    ASSERT_EQ(p.info->band_count, 12);
    EXPECT_EQ(p.name(0), "sur_refl_b01");
    EXPECT_EQ(p.name(1), "SUR_REFL_QC_500M_Adjacency_Correction_Performed");
    EXPECT_EQ(p.name(10), "SUR_REFL_QC_500M_Modland_Qa_Bits");
    EXPECT_EQ(p.name(11), "coarse_band");
    EXPECT_EQ(p.info->bands[0]->scale, 0.0001);
    EXPECT_EQ(p.info->bands[0]->offset, 0.5);
    EXPECT_EQ(p.info->bands[11]->scale, 1.0); // a 32-bit scale is not taken
    EXPECT_EQ(p.info->bands[1]->cell_type, CellType_Unsigned32BitInteger);
    // A double holds every unsigned 32-bit quality value exactly as well as the scaled
    // reflectances.
    EXPECT_EQ(p.info->common_cell_type, CellType_IEEE8ByteReal);
    EXPECT_EQ(p.info->common_cell_size, 8);
    EXPECT_EQ(p.info->largest_width, 24);
    EXPECT_EQ(p.info->largest_height, 20);
    EXPECT_EQ(p.info->smallest_width, 12);
    EXPECT_EQ(p.info->smallest_height, 10);

    // The coarse band on the fine grid, from odd and even first cells: cell i of a window from
    // f is the band's cell (f + i) / 2.
    std::vector<unsigned char> scratch;
    for (int first : {0, 3, 17}) {
        double out[8];
        // From cell 17 only seven cells are left in the 24 of the fine grid.
        const int cells = std::min(8, 24 - first);
        ASSERT_EQ(ksmhdf::read_band_cells(p.info, 11, 5, 2.0, 2.0, first, cells,
                                          CellType_IEEE8ByteReal, out, &scratch),
                  0);
        for (int i = 0; i < cells; ++i)
            EXPECT_EQ(out[i], hdf_fixtures::modis_coarse(2, (first + i) / 2))
                << "first " << first << " cell " << i;
    }
    double qc[2];
    ASSERT_EQ(
        ksmhdf::read_band_cells(p.info, 3, 0, 1.0, 1.0, 0, 2, CellType_IEEE8ByteReal, qc, &scratch),
        0);
    EXPECT_EQ(qc[1], 15); // band 7's four bits of 0x3C
    double b01[3];
    // Cells 21 to 23 are the last of the line, so the window ends exactly at the edge.
    ASSERT_EQ(ksmhdf::read_band_cells(p.info, 0, 4, 1.0, 1.0, 21, 3, CellType_IEEE8ByteReal, b01,
                                      &scratch),
              0);
    // Calibration subtracts the offset first and then multiplies by the scale.
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(b01[i], (hdf_fixtures::modis_b01(4, 21 + i) - 0.5) * 0.0001);
    // Lines beyond a coarse band read as zeros.
    double beyond[4] = {1, 1, 1, 1};
    ASSERT_EQ(ksmhdf::read_band_cells(p.info, 11, 20, 2.0, 2.0, 0, 4, CellType_IEEE8ByteReal,
                                      beyond, &scratch),
              0);
    EXPECT_EQ(beyond[0] + beyond[3], 0);

    // Read ahead in strips, every line and window reads the same as line by line, also after a
    // window of other cells or lines out of order.
    for (int band : {0, 1, 11}) {
        const double ratio = band == 11 ? 2.0 : 1.0;
        for (int line : {0, 1, 7, 19, 2, 0}) {
            for (int first : {0, 3, 17}) {
                double ahead[24], alone[24];
                const int cells = 24 - first;
                ASSERT_EQ(ksmhdf::read_band_cells_ahead(p.info, band, line, ratio, ratio, first,
                                                        cells, CellType_IEEE8ByteReal, ahead,
                                                        &scratch),
                          0);
                ASSERT_EQ(ksmhdf::read_band_cells(p.info, band, line, ratio, ratio, first, cells,
                                                  CellType_IEEE8ByteReal, alone, &scratch),
                          0);
                for (int i = 0; i < cells; ++i)
                    EXPECT_EQ(ahead[i], alone[i])
                        << "band " << band << " line " << line << " from " << first;
            }
        }
    }
}

TEST(HdfProducts, AsterSceneIsInItsUtmZone) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_aster(dir.file("aster.hdf")));
    Product p(dir.file("aster.hdf"));
    ASSERT_EQ(p.info->band_count, 3);
    EXPECT_EQ(p.name(0), "VNIR_Band1 0.52 - 0.60 (15m)");
    // The band number is the product's own, not the place in the list: the second band here is
    // band 4.
    EXPECT_EQ(p.info->bands[1]->band_number, 4);
    EXPECT_EQ(p.name(2), "TIR_Band10 8.125 - 8.475 (90m)");
    EXPECT_EQ(p.info->common_cell_type, CellType_Unsigned16BitInteger);
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    // The origin is first stored as longitude and latitude in degrees. The next call reads the
    // zone's position from it and replaces it with metres, so the order of the two calls matters.
    ksm_hdf_aster_get_origin(p.info, h);
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.x, 138.0);
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.y, -20.0);
    ksm_hdf_aster_setup_cspace(p.info, h);
    // Longitude 138 gives zone (138 + 180) / 6 + 1 = 54, and the negative latitude makes it a
    // southern zone.
    EXPECT_STREQ(h->coordspace.projection, "SUTM54");
    EXPECT_STREQ(h->coordspace.datum, "WGS84");
    // Level 1B: the scene orientation angle with its sign reversed.
    EXPECT_NEAR(h->coordspace.rotation, -9.5 * M_PI / 180, 1e-12);
    EXPECT_GT(h->rasterinfo.RegistrationCoord.x, 100000);
    // Southern northings count down from 10,000,000 at the equator; 20 degrees south is about
    // 2,200,000 less, well above this bound.
    EXPECT_GT(h->rasterinfo.RegistrationCoord.y, 7000000);
    ef_dshdr(h);
}

TEST(HdfProducts, LandsatProductReadsItsMetadataRecord) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_landsat(dir.file("l7.hdf"), dir.file("l7.met")));
    Product p(dir.file("l7.hdf"));
    ASSERT_EQ(p.info->band_count, 2);
    EXPECT_EQ(p.name(0), "band1 0.45 - 0.515 (30m)");
    EXPECT_EQ(p.name(1), "band2 0.525 - 0.605 (30m)");
    EXPECT_EQ(kestrum_test::take(
                  ksm_hdf_class_read_meta_object(p.info->file_id, "LPGS_Metadata", "ZONE_NUMBER"))
                  .value_or(""),
              "-33");
    EXPECT_EQ(ksm_hdf_class_read_meta_object(p.info->file_id, "NoSuchClass", "ZONE_NUMBER"),
              nullptr);
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    ksm_hdf_landsat_setup_cspace(p.info, h);
    // The sign of the zone number carries the hemisphere: -33 becomes southern zone 33.
    EXPECT_STREQ(h->coordspace.projection, "SUTM33");
    EXPECT_STREQ(h->coordspace.datum, "WGS84");
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.x, 500015);
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.y, 7999985);
    // The coordinate belongs to the middle of a cell, not to its corner; with 30 m cells the
    // difference is 15 m.
    EXPECT_EQ(h->rasterinfo.RegistrationCellX, 0.5);
    // The product code alone now selects the other treatment, as the file is unchanged. The header
    // still holds the UTM result, so the second call must overwrite both the projection and the
    // coordinate.
    p.info->product_code = HDF_PRODUCT_L7_L1R;
    ksm_hdf_landsat_setup_cspace(p.info, h);
    EXPECT_STREQ(h->coordspace.projection, "LOCAL");
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.x, 0);
    ef_dshdr(h);
}

// A plain HDF file of data sets of every number type the direct reads take, a data set of three
// planes, data sets that HDF4 keeps otherwise (compressed, chunked, in an external file) and one
// stored little-endian. Values differ per data set, line and cell and use
// every byte.
constexpr int kW = 37, kH = 9;

double stored_value(int set, int plane, int line, int cell) {
    return (set * 7919 + plane * 104729 + line * 613 + cell * 97) % 65521 - 30000.5;
}

template <class T> std::vector<T> cells_of(int set, int plane) {
    std::vector<T> v(size_t{kW} * kH);
    for (int l = 0; l < kH; ++l)
        for (int c = 0; c < kW; ++c) {
            const double x = stored_value(set, plane, l, c);
            if constexpr (std::is_floating_point_v<T>)
                v[size_t(l) * kW + size_t(c)] = static_cast<T>(x * 1.0001);
            else
                v[size_t(l) * kW + size_t(c)] = static_cast<T>(static_cast<int64_t>(x * 131071));
        }
    return v;
}

struct StoredSet {
    const char *name;
    int32 nt;
    int kind; // 0 plain, 1 deflated, 2 chunked, 3 external, 4 three planes
};

// T must be the memory type of d.nt, because SDwritedata takes the cells as untyped bytes.
template <class T> bool write_set(int32 sd, const StoredSet &d, int set, const std::string &dir) {
    const bool planes = d.kind == 4;
    int32 dims3[3] = {kH, 3, kW}, dims2[2] = {kH, kW};
    const int32 sds = SDcreate(sd, d.name, d.nt, planes ? 3 : 2, planes ? dims3 : dims2);
    if (sds == FAIL)
        return false;
    // How a data set is stored has to be chosen before its first cells are written.
    if (d.kind == 1) {
        comp_info c{};
        c.deflate.level = 6;
        if (SDsetcompress(sds, COMP_CODE_DEFLATE, &c) == FAIL)
            return false;
    } else if (d.kind == 2) {
        HDF_CHUNK_DEF chunk{};
        // Chunks of 4 x 8 do not divide 9 x 37, so the chunks at the edges are only partly filled.
        chunk.chunk_lengths[0] = 4;
        chunk.chunk_lengths[1] = 8;
        if (SDsetchunk(sds, chunk, HDF_CHUNK) == FAIL)
            return false;
    } else if (d.kind == 3) {
        if (SDsetexternalfile(sds, (dir + "/outside.dat").c_str(), 0) == FAIL)
            return false;
    }
    std::vector<T> all(planes ? size_t{kW} * kH * 3 : size_t{kW} * kH);
    for (int p = 0; p < (planes ? 3 : 1); ++p) {
        const std::vector<T> one = cells_of<T>(set, p);
        for (int l = 0; l < kH; ++l)
            for (int c = 0; c < kW; ++c)
                all[planes ? (size_t(l) * 3 + size_t(p)) * kW + size_t(c)
                           : size_t(l) * kW + size_t(c)] = one[size_t(l) * kW + size_t(c)];
    }
    int32 start[3] = {0, 0, 0};
    const bool ok = SDwritedata(sds, start, nullptr, planes ? dims3 : dims2, all.data()) != FAIL;
    SDendaccess(sds);
    return ok;
}

double cell_value_of(int32_t type, const unsigned char *cell) {
    // Other types are reported as failures, and the NAN returned equals nothing, so the caller's
    // comparison fails as well.
    if (type == CellType_IEEE8ByteReal) {
        double v;
        std::memcpy(&v, cell, sizeof v);
        return v;
    }
    ADD_FAILURE() << "common cell type " << type;
    return NAN;
}

// An entry's position is the set number that seeds its values. Entries before the little-endian
// one also have that position as their band index; later ones do not, since it gives no band.
const StoredSet kStored[] = {
    {"int8", DFNT_INT8, 0},
    {"uint8", DFNT_UINT8, 0},
    {"int16", DFNT_INT16, 0},
    {"uint16", DFNT_UINT16, 0},
    {"int32", DFNT_INT32, 0},
    {"uint32", DFNT_UINT32, 0},
    {"float32", DFNT_FLOAT32, 0},
    {"float64", DFNT_FLOAT64, 0},
    // Stored little-endian: a number type the band list does not know; no band.
    {"uint16_little", DFNT_UINT16 | DFNT_LITEND, 0},
    {"int16_planes", DFNT_INT16, 4},
    {"int32_deflated", DFNT_INT32, 1},
    {"uint16_chunked", DFNT_UINT16, 2},
    {"int16_outside", DFNT_INT16, 3},
};

bool write_stored_sets(const std::string &path, const std::string &dir) {
    const int32 sd = SDstart(path.c_str(), DFACC_CREATE);
    if (sd == FAIL)
        return false;
    bool ok = true;
    int set = 0;
    for (const StoredSet &d : kStored) {
        // The byte order flag concerns only the file. In memory the cells are in machine order, so
        // the flag is masked off to find the C++ type.
        switch (d.nt & ~DFNT_LITEND) {
        case DFNT_INT8:
            ok = ok && write_set<int8_t>(sd, d, set, dir);
            break;
        case DFNT_UINT8:
            ok = ok && write_set<uint8_t>(sd, d, set, dir);
            break;
        case DFNT_INT16:
            ok = ok && write_set<int16_t>(sd, d, set, dir);
            break;
        case DFNT_UINT16:
            ok = ok && write_set<uint16_t>(sd, d, set, dir);
            break;
        case DFNT_INT32:
            ok = ok && write_set<int32_t>(sd, d, set, dir);
            break;
        case DFNT_UINT32:
            ok = ok && write_set<uint32_t>(sd, d, set, dir);
            break;
        case DFNT_FLOAT32:
            ok = ok && write_set<float>(sd, d, set, dir);
            break;
        default:
            ok = ok && write_set<double>(sd, d, set, dir);
            break;
        }
        ++set;
    }
    // SDend comes first in the condition so that the file is closed even after a failed write.
    return SDend(sd) != FAIL && ok;
}

TEST(HdfProducts, BandsReadStraightFromTheFileEqualHdf4sReading) {
    // Read ahead, plain data sets come straight from the file (their numbers put into the
    // machine's order here); the others through HDF4. Every band, line and window must read
    // as HDF4's own line-by-line reading of the same cells.
    TempDir dir;
    const std::string path = dir.file("stored.hdf");
    ASSERT_TRUE(write_stored_sets(path, dir.path()));
    hdfinfo *info = nullptr;
    ea_hdfinfo(&info);
    info->product_code = type_of(path);
    info->file_name = strsave(path.c_str());
    ASSERT_EQ(ksmhdf::open_interfaces(info, path.c_str(), nullptr), 0);
    ASSERT_GE(info->data_fd, 0);
    // Three planes give three bands; the little-endian data set none.
    ASSERT_EQ(info->band_count, 14);
    std::vector<unsigned char> scratch;
    const int32_t out = info->common_cell_type;
    const int size = info->common_cell_size;
    ASSERT_GT(size, 0);
    int direct = 0, through_hdf4 = 0;
    for (int band = 0; band < info->band_count; ++band) {
        SCOPED_TRACE(info->bands[band]->source_name);
        for (int line : {0, 1, 8, 3, 0}) {
            for (int first : {0, 3, 36}) {
                const int cells = kW - first;
                // The two buffers start with different bytes, so a cell that either call leaves
                // unwritten shows up as a difference.
                std::vector<unsigned char> ahead(size_t(cells) * size, 0xAA),
                    alone(size_t(cells) * size, 0x55);
                ASSERT_EQ(ksmhdf::read_band_cells_ahead(info, band, line, 1.0, 1.0, first, cells,
                                                        out, ahead.data(), &scratch),
                          0);
                ASSERT_EQ(ksmhdf::read_band_cells(info, band, line, 1.0, 1.0, first, cells, out,
                                                  alone.data(), &scratch),
                          0);
                EXPECT_EQ(ahead, alone) << "line " << line << " from " << first;
            }
        }
        const std::string name = info->bands[band]->source_name;
        const bool plain = name.find("deflated") == std::string::npos &&
                           name.find("chunked") == std::string::npos &&
                           name.find("outside") == std::string::npos;
        EXPECT_EQ(info->strips[band].direct, plain ? 1 : -1);
        (info->strips[band].direct == 1 ? direct : through_hdf4)++;
    }
    // Eight plain data sets and three planes are read directly; the deflated, chunked and external
    // ones are left to HDF4.
    EXPECT_EQ(direct, 11);
    EXPECT_EQ(through_hdf4, 3);
    // One value checked against the writer: HDF4's own reading is not read back in error.
    const int i16 = 2;
    ASSERT_STREQ(info->bands[i16]->source_name, "int16");
    std::vector<unsigned char> cell(static_cast<size_t>(size));
    ASSERT_EQ(
        ksmhdf::read_band_cells_ahead(info, i16, 4, 1.0, 1.0, 5, 1, out, cell.data(), &scratch), 0);
    // Index 4 * 37 + 5 = 153 holds 11226, which a double represents exactly.
    EXPECT_EQ(cell_value_of(out, cell.data()), cells_of<int16_t>(i16, 0)[4 * kW + 5]);
    ksmhdf::end_interfaces(info);
    EXPECT_EQ(info->data_fd, -1);
    ef_hdfinfo(info);
}

} // namespace
