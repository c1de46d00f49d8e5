#pragma once
// The test rasters of raster access (scripts/make_test_rasters.py): datasets of every layout and
// cell type with ENVI twins over the same bytes, and GDAL's reading of a twin to judge ours.

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct DatasetHeader;

namespace kestrum_test {

// A test suite over the test rasters, written once into a temporary directory for the suite.
class TwinRasters : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static std::string path(const std::string &name);
    // The header of a test raster (owned by the test).
    static DatasetHeader *header(const std::string &name);

  private:
    static TempDir *dir_;
};

// The script's geometry and cell values.
constexpr int kTwinLines = 23, kTwinCells = 37, kTwinBands = 3, kTwinHeaderOffset = 64;
constexpr int kIfutCells = 100;
// The value of a cell of a raster of type `code` ("u8", "s16", ...), as the script computes it.
double twin_value(const std::string &code, int band, int line, int cell);

// Writes the test rasters into the directory; false when the script failed.
bool make_test_rasters(const std::string &directory);

// The window of a raster (1-based bands) as GDAL reads its ENVI twin: gdal_translate to an ENVI
// file interleaved by line, whose bytes are returned (empty on failure).
std::string gdal_bil_window(const std::string &raster, int first_cell, int first_line, int cells,
                            int lines, const std::vector<int> &bands, const std::string &work);

// Every line of a window (1-based band numbers) through vds_open and vds_read, band lines one
// after another; `lines_read` gets the number of lines delivered. Empty when the open fails or a
// read after the last line does not give -1 again.
std::string vds_window(DatasetHeader *header, int first_cell, int first_line, int cells, int lines,
                       const std::vector<int> &bands, int *lines_read = nullptr);

} // namespace kestrum_test
