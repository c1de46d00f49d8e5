#pragma once
// Small HDF4 products written with HDF4's own interfaces, laid out as the agencies lay them out:
// a MODIS surface-reflectance tile, an ASTER Level 1B scene, a raster image with a palette and a
// Landsat 7 L1G product with its ".met" file. Their cells follow fixed formulae (below) so that
// tests can compute what a reader must deliver.

#include <cstdint>
#include <string>

namespace hdf_fixtures {

// MOD09A1: "sur_refl_b01" INT16 24 x 20 (value 100 * line + cell - 300, scale 0.0001, offset 0.5),
// "SUR_REFL_QC_500M" UINT32 24 x 20 (cell 0 0x80000001, cell 1 0x3C, else line * 1000003 + cell),
// "coarse_band" UINT16 12 x 10 (value 7 * line + cell, a 32-bit float scale 2 that readers
// ignore). Returns false when HDF4 fails.
bool write_modis(const std::string &path);
int16_t modis_b01(int line, int cell);
uint32_t modis_qc(int line, int cell);
uint16_t modis_coarse(int line, int cell);

// ASTER Level 1B: VNIR ImageData1 60 x 60 UINT8 (row b: (line + 2 * cell + b) % 251), SWIR
// ImageData4 30 x 30 UINT8 (the same), TIR ImageData10 10 x 10 UINT16 (1000 * b + 10 * line +
// cell); UPPERLEFT (-20, 138), UTMZONECODE1 54, SCENEORIENTATIONANGLE
// 9.5. With night set the scene is a night-time one (no "productmetadata.v").
bool write_aster(const std::string &path, bool night = false);
int aster_cell(int band, int line, int cell); // band: the ASTER row, 0 to 14

// A GR raster image of 16 x 8 unsigned bytes (line * 16 + cell) with a palette (entry i: i, 255 -
// i, i / 2).
bool write_raster(const std::string &path);

// Landsat 7 L1G: "LPGS_Metadata" (UTM zone -33, WGS84, corner 500015, 7999985), Scene_Data_Ref
// with "band1" and "band2" 16 x 12 UINT8 (band b: 10 * b + line + cell); its ".met" file beside
// (same stem). type: "L1G", "L1R" or anything else.
bool write_landsat(const std::string &hdf_path, const std::string &met_path,
                   const char *type = "L1G");

} // namespace hdf_fixtures
