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

#include <cmath>
#include <fstream>

namespace {

using kestrum_test::TempDir;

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
    explicit Product(const std::string &path) {
        ea_hdfinfo(&info);
        info->product_code = type_of(path);
        info->file_name = strsave(path.c_str());
        info->sd_id = SDstart(path.c_str(), DFACC_READ);
        info->file_id = Hopen(path.c_str(), DFACC_READ, 0);
        Vinitialize(info->file_id);
        ksm_hdf_read_band_info(info, nullptr);
    }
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
    EXPECT_EQ(ksm_hdf_landsat_get_index_file(nullptr, "l7.met", &found, &code), 169);

    TempDir other;
    kestrum_test::write_file(other.file("plain.txt"), "not HDF");
    EXPECT_EQ(type_of(other.file("plain.txt"), &rc), -1);
    EXPECT_EQ(rc, 169);
    ASSERT_TRUE(hdf_fixtures::write_landsat(other.file("l0.hdf"), other.file("l0.met"), "L0R"));
    EXPECT_EQ(type_of(other.file("l0.hdf")), 2001);
    TempDir third;
    ASSERT_TRUE(hdf_fixtures::write_landsat(third.file("lx.hdf"), third.file("lx.met"), "LXX"));
    EXPECT_EQ(type_of(third.file("lx.hdf"), &rc), -1);
    EXPECT_EQ(rc, 0);
}

TEST(HdfProducts, ModisTileListsItsQualityFieldsAsBands) {
    TempDir dir;
    ASSERT_TRUE(hdf_fixtures::write_modis(dir.file("modis.hdf")));
    Product p(dir.file("modis.hdf"));
    ASSERT_EQ(p.info->band_count, 12);
    EXPECT_EQ(p.name(0), "sur_refl_b01");
    EXPECT_EQ(p.name(1), "SUR_REFL_QC_500M_Adjacency_Correction_Performed");
    EXPECT_EQ(p.name(10), "SUR_REFL_QC_500M_Modland_Qa_Bits");
    EXPECT_EQ(p.name(11), "coarse_band");
    EXPECT_EQ(p.info->bands[0]->scale, 0.0001);
    EXPECT_EQ(p.info->bands[0]->offset, 0.5);
    EXPECT_EQ(p.info->bands[11]->scale, 1.0); // a 32-bit scale is not taken
    EXPECT_EQ(p.info->bands[1]->cell_type, CellType_Unsigned32BitInteger);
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
    ASSERT_EQ(ksmhdf::read_band_cells(p.info, 0, 4, 1.0, 1.0, 21, 3, CellType_IEEE8ByteReal, b01,
                                      &scratch),
              0);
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
    EXPECT_EQ(p.info->bands[1]->band_number, 4);
    EXPECT_EQ(p.name(2), "TIR_Band10 8.125 - 8.475 (90m)");
    EXPECT_EQ(p.info->common_cell_type, CellType_Unsigned16BitInteger);
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    ksm_hdf_aster_get_origin(p.info, h);
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.x, 138.0);
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.y, -20.0);
    ksm_hdf_aster_setup_cspace(p.info, h);
    EXPECT_STREQ(h->coordspace.projection, "SUTM54");
    EXPECT_STREQ(h->coordspace.datum, "WGS84");
    // Level 1B: the scene orientation angle with its sign reversed.
    EXPECT_NEAR(h->coordspace.rotation, -9.5 * M_PI / 180, 1e-12);
    EXPECT_GT(h->rasterinfo.RegistrationCoord.x, 100000);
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
    EXPECT_STREQ(h->coordspace.projection, "SUTM33");
    EXPECT_STREQ(h->coordspace.datum, "WGS84");
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.x, 500015);
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.y, 7999985);
    EXPECT_EQ(h->rasterinfo.RegistrationCellX, 0.5);
    p.info->product_code = HDF_PRODUCT_L7_L1R;
    ksm_hdf_landsat_setup_cspace(p.info, h);
    EXPECT_STREQ(h->coordspace.projection, "LOCAL");
    EXPECT_EQ(h->rasterinfo.RegistrationCoord.x, 0);
    ef_dshdr(h);
}

} // namespace
