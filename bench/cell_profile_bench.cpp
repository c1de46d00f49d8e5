// The cell profile's reading against GDAL in the same run: 10^5 profiled cells along a pointer
// path over a 4-band Int16 dataset of 2000 x 2000 cells, each profile being every band of the
// cell and the 3 x 3 neighbours of one band (the band changing now and then, as the band menu
// does). Ours reads through the profile's reader (the core library's point reads and their list
// of recent cells, the reader staying open as the profile window keeps it); GDAL reads the ENVI
// twin of the same file with GDALDatasetRasterIO, one call for the cell's bands and one for the 3 x
// 3 window, with the anchors' 64 MiB block cache. Both sides' values are compared first; "ratio
// gdal/ours = X" is printed at the end (above 1: we are faster).
#include "bench_support.h"
#include "cell_profile_data.h"
#include "gdal_anchor.h"

#include "kestrum/records/dshdr.h"

#include <benchmark/benchmark.h>
#include <gdal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 2000, kBands = 4, kProfiles = 100000;

struct Data {
    std::string path;
    std::vector<int> x, y, band; // the pointer path: cell, line and neighbours band of each
    DatasetHeader *header = nullptr;
    ProfileReader reader; // open for the run, as the profile window keeps it
    GDALDatasetH gdal = nullptr;
};

Data &data() {
    static Data d;
    return d;
}

int16_t value(int line, int cell, int band) {
    return static_cast<int16_t>((line * 31 + cell * 17 + band * 1000) % 30000 - 15000);
}

bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return false;
    Data &d = data();
    d.path = kestrum_bench::scratch_directory("cellprofile") + "/bands4";
    {
        std::ofstream out(d.path, std::ios::binary);
        std::vector<int16_t> row(kSide);
        for (int l = 0; l < kSide; l++)
            for (int b = 0; b < kBands; b++) {
                for (int c = 0; c < kSide; c++)
                    row[size_t(c)] = value(l, c, b);
                out.write(reinterpret_cast<const char *>(row.data()),
                          std::streamsize(row.size() * sizeof(int16_t)));
            }
    }
    std::ofstream(d.path + ".hdr")
        << "ENVI\nsamples = " << kSide << "\nlines = " << kSide << "\nbands = " << kBands
        << "\nheader offset = 0\nfile type = ENVI Standard\n"
           "data type = 2\ninterleave = bil\nbyte order = 0\n";
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, d.path.c_str(), kSide, kSide, kBands, CellType_Signed16BitInteger);
    h->ByteOrder = ByteOrder_LSBFirst;
    if (ep_dshdr(h, (d.path + ".kss").c_str()) != 0)
        return false;
    ef_dshdr(h);
    if (eg_dshdr(&d.header, (d.path + ".kss").c_str()) != 0)
        return false;
    // A pointer wandering a few cells at a time, kept one cell inside the edges.
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    int x = kSide / 2, y = kSide / 2, band = 0;
    for (int i = 0; i < kProfiles; i++) {
        x = std::clamp(x + int(next() >> 29) - 3, 1, kSide - 2);
        y = std::clamp(y + int(next() >> 29) - 3, 1, kSide - 2);
        if (next() % 5000 == 0)
            band = (band + 1) % kBands;
        d.x.push_back(x);
        d.y.push_back(y);
        d.band.push_back(band);
    }
    if (profile_reader_open(&d.reader, d.header) != 0)
        return false;
    kestrum_bench::start_gdal_anchor();
    d.gdal = GDALOpen(d.path.c_str(), GA_ReadOnly);
    return d.gdal != nullptr;
}

// Every profile's values: the cell's bands, then its nine neighbours (line by line).
bool ours(std::vector<double> &out) {
    Data &d = data();
    out.resize(size_t(kProfiles) * (kBands + 9));
    ProfileReader &reader = d.reader;
    double *v = out.data();
    uint8_t null_flag = 0;
    for (int i = 0; i < kProfiles; i++) {
        if (profile_reader_read(&reader, d.y[size_t(i)], d.x[size_t(i)], &null_flag) != 0)
            return false;
        for (int b = 0; b < kBands; b++)
            *v++ = profile_reader_value(reader, b);
        for (int r = -1; r <= 1; r++)
            for (int c = -1; c <= 1; c++) {
                profile_reader_read(&reader, d.y[size_t(i)] + r, d.x[size_t(i)] + c, &null_flag);
                *v++ = profile_reader_value(reader, d.band[size_t(i)]);
            }
    }
    return true;
}

bool gdal(std::vector<double> &out) {
    Data &d = data();
    out.resize(size_t(kProfiles) * (kBands + 9));
    double *v = out.data();
    for (int i = 0; i < kProfiles; i++) {
        const int x = d.x[size_t(i)], y = d.y[size_t(i)];
        if (GDALDatasetRasterIO(d.gdal, GF_Read, x, y, 1, 1, v, 1, 1, GDT_Float64, kBands, nullptr,
                                0, 0, sizeof(double)) != CE_None)
            return false;
        v += kBands;
        int band = d.band[size_t(i)] + 1;
        if (GDALDatasetRasterIO(d.gdal, GF_Read, x - 1, y - 1, 3, 3, v, 3, 3, GDT_Float64, 1, &band,
                                0, 0, 0) != CE_None)
            return false;
        v += 9;
    }
    return true;
}

bool agree() {
    std::vector<double> a, b;
    if (!ours(a) || !gdal(b))
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) {
            std::printf("value %zu: ours %g, GDAL %g\n", i, a[i], b[i]);
            return false;
        }
    std::printf("all %zu values equal GDAL's\n", a.size());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "cell_profile_bench: cannot set up the dataset (KESTRUM)\n");
        return 1;
    }
    if (!agree()) {
        std::fprintf(stderr, "cell_profile_bench: the values differ from GDAL's\n");
        return 1;
    }
    kestrum_bench::register_read_pair("profile", "GDAL", ours, "read failed", gdal, "read failed");
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double o = reporter.time_of("Kestrum/profile");
    const double g = reporter.time_of("GDAL/profile");
    if (o > 0 && g > 0)
        std::printf("cell profile, 10^5 cells: ratio gdal/ours = %.2f\n", g / o);
    GDALClose(data().gdal);
    profile_reader_close(&data().reader);
    ef_dshdr(data().header);
    std::remove((data().path + ".kss").c_str());
    std::remove((data().path + ".hdr").c_str());
    std::remove(data().path.c_str());
    benchmark::Shutdown();
    return 0;
}
