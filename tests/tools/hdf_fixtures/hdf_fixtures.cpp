// Writes the test products with HDF4's SD, V, VS and GR interfaces.

#include "hdf_fixtures.h"

#include <hdf/mfhdf.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace hdf_fixtures {

namespace {

// Each write method builds one small HDF4 file from nothing and fills its data sets from a formula
// of line and cell, which tests can call or work out again. The local helpers write the text
// attributes and two-dimensional data sets; data_set hands back a reference number, by which a
// Vgroup can point at the data set. An interface must be ended and the file closed before the file
// is opened again through another, so the steps run in passes. Nothing is shared between products.
bool text_attribute(int32 id, const char *name, const std::string &text) {
    return SDsetattr(id, name, DFNT_CHAR8, static_cast<int32>(text.size() + 1), text.c_str()) !=
           FAIL;
}

// A 2-D data set written whole; its reference, or -1.
template <class T>
int32 data_set(int32 sd, const char *name, int32 nt, int lines, int cells, T (*value)(int, int),
               int32 *sds_out = nullptr) {
    // Lines come first, as the slowest-varying dimension, so the file's layout matches the
    // row-major buffer below.
    int32 dims[2] = {lines, cells};
    const int32 sds = SDcreate(sd, name, nt, 2, dims);
    if (sds == FAIL)
        return -1;
    std::vector<T> data(static_cast<size_t>(lines) * static_cast<size_t>(cells));
    for (int l = 0; l < lines; ++l)
        for (int c = 0; c < cells; ++c)
            data[static_cast<size_t>(l * cells + c)] = value(l, c);
    // The null stride means neighbouring cells, and dims serves again as the edge lengths, so one
    // call covers the whole array.
    int32 start[2] = {0, 0};
    if (SDwritedata(sds, start, nullptr, dims, data.data()) == FAIL)
        return -1;
    // The reference must be asked for while the data set is still open. A caller that passes
    // sds_out gets the open id to add attributes and must end the access itself; on failure
    // sds_out is left as it was.
    const int32 ref = SDidtoref(sds);
    if (sds_out)
        *sds_out = sds;
    else
        SDendaccess(sds);
    return ref;
}

// The text has no closing END: callers add it, after further objects where they have some.
std::string odl_short_name(const char *name) {
    return std::string("GROUP = INVENTORYMETADATA\n  OBJECT = COLLECTIONDESCRIPTIONCLASS\n"
                       "    OBJECT = SHORTNAME\n      NUM_VAL = 1\n      VALUE = \"") +
           name + "\"\n    END_OBJECT = SHORTNAME\n  END_OBJECT = COLLECTIONDESCRIPTIONCLASS\n";
}

} // namespace

int16_t modis_b01(int line, int cell) {
    return static_cast<int16_t>(100 * line + cell - 300);
}
uint32_t modis_qc(int line, int cell) {
    if (line == 0 && cell == 0)
        return 0x80000001u;
    if (line == 0 && cell == 1)
        return 0x3Cu;
    return static_cast<uint32_t>(line) * 1000003u + static_cast<uint32_t>(cell);
}
uint16_t modis_coarse(int line, int cell) {
    return static_cast<uint16_t>(7 * line + cell);
}

// Three passes: the empty Vgroups, then the data sets, then the links between them. The links come
// last because the reference numbers exist only once the data sets are made.
bool write_modis(const std::string &path) {
    const int32 file = Hopen(path.c_str(), DFACC_CREATE, 0);
    if (file == FAIL)
        return false;
    Vstart(file);
    // The grid Vgroup comes first in the file, with its "Data Fields" inside.
    const int32 grid = Vattach(file, -1, "w");
    Vsetname(grid, "MOD_Grid_500m_Surface_Reflectance");
    // No HDF-EOS class names: GDAL would then look for the grid's structure metadata.
    const int32 fields = Vattach(file, -1, "w");
    Vsetname(fields, "Data Fields");
    // The inner group is linked while both are attached; detaching comes after.
    Vinsert(grid, fields);
    Vdetach(fields);
    Vdetach(grid);
    Vend(file);
    Hclose(file);

    // DFACC_WRITE keeps the Vgroups already in the file; DFACC_CREATE would start it afresh.
    const int32 sd = SDstart(path.c_str(), DFACC_WRITE);
    if (sd == FAIL)
        return false;
    text_attribute(sd, "CoreMetadata.0", odl_short_name("MOD09A1") + "END\n");
    // These receive the open ids, so that the scales can be set before the access is ended.
    int32 b01 = -1, coarse = -1;
    const int32 r1 = data_set<int16_t>(sd, "sur_refl_b01", DFNT_INT16, 20, 24, modis_b01, &b01);
    const double scale = 0.0001, offset = 0.5;
    SDsetattr(b01, "scale_factor", DFNT_FLOAT64, 1, &scale);
    SDsetattr(b01, "add_offset", DFNT_FLOAT64, 1, &offset);
    SDendaccess(b01);
    const int32 r2 = data_set<uint32_t>(sd, "SUR_REFL_QC_500M", DFNT_UINT32, 20, 24, modis_qc);
    const int32 r3 =
        data_set<uint16_t>(sd, "coarse_band", DFNT_UINT16, 10, 12, modis_coarse, &coarse);
    // Kept as a 32-bit float on purpose of type: sur_refl_b01 has its scale as a 64-bit one.
    const float scale32 = 2.0f;
    SDsetattr(coarse, "scale_factor", DFNT_FLOAT32, 1, &scale32);
    SDendaccess(coarse);
    SDend(sd);
    // Tested only after SDend, so the file is closed on failure too.
    if (r1 < 0 || r2 < 0 || r3 < 0)
        return false;

    const int32 again = Hopen(path.c_str(), DFACC_WRITE, 0);
    Vstart(again);
    // The group is found again by its name, since the ids of the first pass ended with it.
    const int32 fields_ref = Vfind(again, "Data Fields");
    const int32 fv = Vattach(again, fields_ref, "w");
    // SDidtoref gives the reference of a numeric data group, hence the tag DFTAG_NDG beside it.
    for (int32 ref : {r1, r2, r3})
        Vaddtagref(fv, DFTAG_NDG, ref);
    Vdetach(fv);
    Vend(again);
    return Hclose(again) != FAIL;
}

int aster_cell(int band, int line, int cell) {
    if (band >= 10)
        return 1000 * band + 10 * line + cell;
    return (line + 2 * cell + band) % 251;
}

bool write_aster(const std::string &path, bool night) {
    const int32 sd = SDstart(path.c_str(), DFACC_CREATE);
    if (sd == FAIL)
        return false;
    text_attribute(sd, "coremetadata.0",
                   odl_short_name("ASTL1B") +
                       "OBJECT = MAPPROJECTIONNAME\n NUM_VAL = 1\n VALUE = \"Universal "
                       "Transverse Mercator\"\nEND_OBJECT = MAPPROJECTIONNAME\nEND\n");
    text_attribute(sd, "productmetadata.0",
                   "OBJECT = SCENEFOURCORNERS\n OBJECT = UPPERLEFT\n NUM_VAL = 2\n VALUE = "
                   "(-20.0, 138.0)\n END_OBJECT = UPPERLEFT\n OBJECT = LOWERRIGHT\n NUM_VAL = 2\n"
                   " VALUE = (-20.1, 138.1)\n END_OBJECT = LOWERRIGHT\nEND_OBJECT = "
                   "SCENEFOURCORNERS\nOBJECT = SCENECENTER\n NUM_VAL = 2\n VALUE = (-20.05, "
                   "138.05)\nEND_OBJECT = SCENECENTER\nOBJECT = SCENEORIENTATIONANGLE\n NUM_VAL = "
                   "1\n VALUE = 9.5\nEND_OBJECT = SCENEORIENTATIONANGLE\nEND\n");
    // By day the zone stands in the "v" and the "s" block is a bare END; by night there is no "v"
    // block and the zone moves to "s".
    const std::string zone = "OBJECT = UTMZONECODE1\n NUM_VAL = 1\n VALUE = 54\nEND_OBJECT = "
                             "UTMZONECODE1\nEND\n";
    if (!night)
        text_attribute(sd, "productmetadata.v", zone);
    text_attribute(sd, "productmetadata.s", night ? zone : std::string("END\n"));
    text_attribute(sd, "productmetadata.t", "END\n");
    // The index is the row and not the number in the name: 3N and 3B take rows 2 and 3, so
    // ImageData4 is row 4 and ImageData10 row 10.
    static const char *const kNames[15] = {
        "ImageData1",  "ImageData2",  "ImageData3N", "ImageData3B", "ImageData4",
        "ImageData5",  "ImageData6",  "ImageData7",  "ImageData8",  "ImageData9",
        "ImageData10", "ImageData11", "ImageData12", "ImageData13", "ImageData14"};
    bool ok = true;
    for (int b = 0; b < 15; ++b) {
        if (b != 0 && b != 4 && b != 10)
            continue; // one band of each telescope
        // The sizes follow the telescopes' 15, 30 and 90 m cells, so each band spans the same 900
        // m of ground.
        const int size = b < 3 ? 60 : b < 10 ? 30 : 10;
        int32 dims[2] = {size, size};
        const bool tir = b >= 10;
        const int32 sds = SDcreate(sd, kNames[b], tir ? DFNT_UINT16 : DFNT_UINT8, 2, dims);
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> words;
        for (int l = 0; l < size; ++l)
            for (int c = 0; c < size; ++c) {
                if (tir)
                    words.push_back(static_cast<uint16_t>(aster_cell(b, l, c)));
                else
                    bytes.push_back(static_cast<uint8_t>(aster_cell(b, l, c)));
            }
        int32 start[2] = {0, 0};
        // Once a band has failed, ok stays false and the later bands are created but not written.
        ok = ok && sds != FAIL &&
             SDwritedata(sds, start, nullptr, dims,
                         tir ? static_cast<void *>(words.data()) : bytes.data()) != FAIL;
        SDendaccess(sds);
    }
    SDend(sd);
    return ok;
}

bool write_raster(const std::string &path) {
    const int32 file = Hopen(path.c_str(), DFACC_CREATE, 0);
    if (file == FAIL)
        return false;
    const int32 gr = GRstart(file);
    // GR takes the width first, the reverse of SD: 16 cells by 8 lines. The buffer is still filled
    // line by line.
    int32 dims[2] = {16, 8};
    const int32 ri = GRcreate(gr, "image", 1, DFNT_UINT8, MFGR_INTERLACE_PIXEL, dims);
    std::vector<uint8_t> cells(16 * 8);
    for (int l = 0; l < 8; ++l)
        for (int c = 0; c < 16; ++c)
            cells[static_cast<size_t>(l * 16 + c)] = static_cast<uint8_t>(l * 16 + c);
    int32 start[2] = {0, 0};
    bool ok = GRwriteimage(ri, start, nullptr, dims, cells.data()) != FAIL;
    uint8_t palette[256 * 3];
    // Three bytes an entry, pixel-interlaced: entry 200 is 200, 55, 100.
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i);
        palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        palette[3 * i + 2] = static_cast<uint8_t>(i / 2);
    }
    const int32 lut = GRgetlutid(ri, 0);
    ok = ok && GRwritelut(lut, 3, DFNT_UINT8, MFGR_INTERLACE_PIXEL, 256, palette) != FAIL;
    GRendaccess(ri);
    GRend(gr);
    // Hclose stands first so that the file is closed even when a write has failed.
    return Hclose(file) != FAIL && ok;
}

bool write_landsat(const std::string &hdf_path, const std::string &met_path, const char *type) {
    // One text serves both the ".met" file and the Vdata inside the HDF file, so the two agree.
    const std::string metadata = std::string("GROUP = L1_METADATA_FILE\nPRODUCT_TYPE = \"") + type +
                                 "\"\nPRODUCT_UL_CORNER_MAPX = 500015.000\n"
                                 "PRODUCT_UL_CORNER_MAPY = 7999985.000\nMAP_PROJECTION = \"UTM\"\n"
                                 "ZONE_NUMBER = -33\nREFERENCE_DATUM = \"WGS84\"\n"
                                 "END_GROUP = L1_METADATA_FILE\nEND\n";
    if (FILE *met = std::fopen(met_path.c_str(), "w")) {
        std::fputs(metadata.c_str(), met);
        std::fclose(met);
    } else {
        return false;
    }
    const int32 sd = SDstart(hdf_path.c_str(), DFACC_CREATE);
    if (sd == FAIL)
        return false;
    int32 refs[2];
    // The explicit uint8_t lets the lambda convert to a function pointer; the type could not be
    // deduced from a lambda.
    refs[0] = data_set<uint8_t>(sd, "band1", DFNT_UINT8, 12, 16,
                                [](int l, int c) { return static_cast<uint8_t>(10 + l + c); });
    refs[1] = data_set<uint8_t>(sd, "band2", DFNT_UINT8, 12, 16,
                                [](int l, int c) { return static_cast<uint8_t>(20 + l + c); });
    SDend(sd);
    const int32 file = Hopen(hdf_path.c_str(), DFACC_WRITE, 0);
    Vstart(file);
    const int32 ref = Vattach(file, -1, "w");
    Vsetname(ref, "Scene_Data_Ref");
    for (int32 r : refs)
        Vaddtagref(ref, DFTAG_NDG, r);
    Vdetach(ref);
    const int32 vs = VSattach(file, -1, "w");
    VSsetname(vs, "LPGS_Metadata");
    VSsetclass(vs, "LPGS_Metadata");
    const int32 size = static_cast<int32>(metadata.size());
    // The whole text is one field of size characters, so the Vdata holds a single record and
    // VSwrite must report 1. The record carries no terminating zero.
    VSfdefine(vs, "Metadata", DFNT_CHAR8, size);
    VSsetfields(vs, "Metadata");
    std::vector<uint8> record(metadata.begin(), metadata.end());
    const bool ok = VSwrite(vs, record.data(), 1, FULL_INTERLACE) == 1;
    VSdetach(vs);
    Vend(file);
    return Hclose(file) != FAIL && ok && refs[0] > 0 && refs[1] > 0;
}

} // namespace hdf_fixtures
