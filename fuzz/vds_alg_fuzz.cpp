// Opens arbitrary algorithm texts as virtual datasets over a small two-band dataset (its header
// "fixture.kss" beside the algorithm) and reads every line. The output is capped at 64 x 64 cells
// so that a run stays short; what the engine refuses must be refused with a message, never a
// crash or an exit.
#include "engine/graph/pe_context.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kCells = 8, kLines = 6;

void write(const std::string &path, const void *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

const std::string &scratch() {
    static const std::string dir = [] {
        const std::string d = fuzz_files::scratch_directory("vds_alg_fuzz");
        setenv("KSMBIN", d.c_str(), 1);
        std::vector<float> cells;
        for (int line = 0; line < kLines; ++line)
            for (int band = 0; band < 2; ++band)
                for (int cell = 0; cell < kCells; ++cell)
                    cells.push_back((line + cell) % 5 == 0
                                        ? -9999.0f
                                        : static_cast<float>(line * 10 + cell + band * 100));
        write(d + "/fixture", cells.data(), cells.size() * sizeof(float));
        const std::string header = "DatasetHeader Begin\n"
                                   "\tVersion\t= \"7.1\"\n"
                                   "\tDataSetType\t= KSStorage\n"
                                   "\tDataType\t= Raster\n"
                                   "\tByteOrder\t= LSBFirst\n"
                                   "\tCoordinateSpace Begin\n"
                                   "\t\tDatum\t= \"RAW\"\n"
                                   "\t\tProjection\t= \"RAW\"\n"
                                   "\t\tCoordinateType\t= RAW\n"
                                   "\tCoordinateSpace End\n"
                                   "\tRasterInfo Begin\n"
                                   "\t\tCellType\t= IEEE4ByteReal\n"
                                   "\t\tNullCellValue\t= -9999\n"
                                   "\t\tCellInfo Begin\n"
                                   "\t\t\tXdimension\t= 1\n"
                                   "\t\t\tYdimension\t= 1\n"
                                   "\t\tCellInfo End\n"
                                   "\t\tNrOfLines\t= 6\n"
                                   "\t\tNrOfCellsPerLine\t= 8\n"
                                   "\t\tNrOfBands\t= 2\n"
                                   "\tRasterInfo End\n"
                                   "DatasetHeader End\n";
        write(d + "/fixture.kss", header.data(), header.size());
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = scratch() + "/fuzz.alg";
    write(path, data, size);
    Algorithm *a = nullptr;
    if (eg_algorithm_with_transients(&a, path.c_str()) != 0 || a == nullptr) {
        ef_algorithm(a);
        return 0;
    }
    if (a->OutputWidth < 0 || a->OutputWidth > 64)
        a->OutputWidth = 64;
    if (a->OutputHeight < 0 || a->OutputHeight > 64)
        a->OutputHeight = 64;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
    if (vds == nullptr) {
        if (error == nullptr)
            __builtin_trap(); // a failed open always says why
        safe_free(error);
        ef_algorithm(a);
        return 0;
    }
    const int32_t cells = vds->context ? vds->context->out_cells : 64;
    const int32_t lines = vds->context ? vds->context->out_lines : 64;
    if (cells > 64 * 64 || lines > 64 * 64)
        __builtin_trap(); // the cap was not kept
    std::vector<std::vector<double>> store(64, std::vector<double>(static_cast<size_t>(cells) + 8));
    std::vector<void *> buffers;
    for (auto &b : store)
        buffers.push_back(b.data());
    std::vector<RasterLineSeg *> segments(64, nullptr);
    int read = 0;
    while (vds_read(vds, buffers.data(), segments.data(), 0) == 0)
        if (++read > lines)
            __builtin_trap(); // more lines than the output has
    vds_close(&vds);
    ef_algorithm(a);
    return 0;
}
