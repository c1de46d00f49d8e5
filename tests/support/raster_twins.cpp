/*
 * Has a script write raster files into a temporary directory that a whole test suite shares, then
 * reads a window of a raster along two routes, through GDAL and through the library's own reader.
 * Both routes return the window as one string, band line after band line within each raster line,
 * so a test can compare the bytes directly. The expected value of a single cell comes from a
 * formula. The directory has to exist before a path or header is asked for.
 */
#include "raster_twins.h"

#include "test_support.h"

#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <cstdlib>

namespace kestrum_test {

// Null outside the suite's run; path() dereferences it untested, and header() goes through path().
TempDir *TwinRasters::dir_ = nullptr;

void TwinRasters::SetUpTestSuite() {
    dir_ = new TempDir;
    ASSERT_TRUE(make_test_rasters(dir_->path()));
}

void TwinRasters::TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
}

std::string TwinRasters::path(const std::string &name) {
    return dir_->file(name);
}

// A failed read is reported without ending the test, which then gets whatever eg_dshdr left in h.
DatasetHeader *TwinRasters::header(const std::string &name) {
    DatasetHeader *h = nullptr;
    EXPECT_EQ(eg_dshdr(&h, path(name + ".kss").c_str()), 0) << name << KSS_error_text();
    return h;
}

double twin_value(const std::string &code, int band, int line, int cell) {
    const int64_t n = int64_t{band} * 7919 + int64_t{line} * 131 + int64_t{cell} * 17;
    if (code == "u8")
        return static_cast<double>(n % 256);
    if (code == "s8")
        return static_cast<double>(n % 256 - 128);
    if (code == "u16")
        return static_cast<double>((n * 37) % 65536);
    if (code == "s16")
        return static_cast<double>((n * 37) % 65536 - 32768);
    if (code == "u32")
        return static_cast<double>((n * 2654435761LL) % 4294967296LL);
    if (code == "s32")
        return static_cast<double>((n * 2654435761LL) % 4294967296LL - 2147483648LL);
    return static_cast<double>(n - 5000) * 0.375;
}

bool make_test_rasters(const std::string &directory) {
    const char *source = getenv("KESTRUM_SOURCE_DIR");
    int status = 0;
    command_output(std::string("python3 '") + (source ? source : ".") +
                       "/scripts/make_test_rasters.py' '" + directory + "' 2>&1",
                   status);
    return status == 0;
}

std::string gdal_bil_window(const std::string &raster, int first_cell, int first_line, int cells,
                            int lines, const std::vector<int> &bands, const std::string &work) {
    std::string command = "gdal_translate -q -of ENVI -co INTERLEAVE=BIL -srcwin " +
                          std::to_string(first_cell) + " " + std::to_string(first_line) + " " +
                          std::to_string(cells) + " " + std::to_string(lines);
    for (int b : bands)
        command += " -b " + std::to_string(b);
    // The name is fixed, so a second call with the same work directory replaces the first one's
    // file.
    const std::string out = work + "/gdal_window.bil";
    command += " '" + raster + "' '" + out + "' 2>&1";
    int status = 0;
    command_output(command, status);
    return status == 0 ? read_file(out) : std::string();
}

std::string vds_window(DatasetHeader *header, int first_cell, int first_line, int cells, int lines,
                       const std::vector<int> &bands, int *lines_read) {
    std::vector<std::string> names;
    for (int b : bands)
        names.push_back(std::to_string(b));
    // Pointers are taken in a second pass, once names has stopped growing: a push_back that moves
    // the strings would leave earlier pointers dangling.
    std::vector<char *> texts;
    for (std::string &n : names)
        texts.push_back(n.data());
    char *error = nullptr;
    VDataset *vds = vds_open(header, first_line, lines, first_cell, cells, texts.data(),
                             static_cast<int32_t>(texts.size()), &error);
    safe_free(error);
    if (lines_read != nullptr)
        *lines_read = 0;
    if (vds == nullptr)
        return "";
    const size_t bytes = static_cast<size_t>(cells) * celltypesize(header->rasterinfo.CellType);
    std::vector<std::string> band_lines(bands.size(), std::string(bytes, '\0'));
    std::vector<void *> buffers;
    for (std::string &s : band_lines)
        buffers.push_back(s.data());
    std::string out;
    while (vds_read(vds, buffers.data(), nullptr, 0) == 0) {
        for (const std::string &s : band_lines)
            out += s;
        if (lines_read != nullptr)
            ++*lines_read;
    }
    // A read after the last line gives -1 again.
    const bool ended = vds_read(vds, buffers.data(), nullptr, 0) == -1;
    vds_close(&vds);
    return ended ? out : std::string();
}

} // namespace kestrum_test
