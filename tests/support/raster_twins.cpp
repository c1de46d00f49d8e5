#include "raster_twins.h"

#include "test_support.h"

#include <cstdint>
#include <cstdlib>

namespace kestrum_test {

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
    const std::string out = work + "/gdal_window.bil";
    command += " '" + raster + "' '" + out + "' 2>&1";
    int status = 0;
    command_output(command, status);
    return status == 0 ? read_file(out) : std::string();
}

} // namespace kestrum_test
