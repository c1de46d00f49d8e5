// Any bytes as an HDF file, read by the HDF translator and imported by imp_hdf: the product typed
// (raster image, MODIS, ASTER, Landsat 7, other data sets), its band list and coordinate space as
// a dataset header, every line of every band read whole and over a window, single cells read at
// the corners, then the whole import into a native dataset (of a product the translator read). Each
// step succeeds or fails with an error; a damaged file is refused before HDF4 reads it.
#include "imp_hdf.h"
#include "import_fuzz.h"
#include "scratch_directory.h"
#include "translator_reading.h"

#include "kestrum/engine/raster.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

extern "C" int TranslatorGetDatasetHeader(DatasetHeader *header, const char *file);
extern "C" int TranslatorOpenDatasetRead(RasterHandle *handle, DatasetHeader *header);
extern "C" int TranslatorReadLines(RasterHandle *handle, void **buffers, int32_t first, int32_t n);
extern "C" int TranslatorReadPoint(RasterHandle *handle, void **values, int32_t line, int32_t cell);
extern "C" int TranslatorCloseDataset(RasterHandle *handle);

namespace {

constexpr int32_t kMaxBands = 16;
constexpr int64_t kMaxCells = 1 << 16;

// Whether the input's header was read and small enough to read and import.
bool readable = false;

// The cell of every band at the four corners and one past the last line and cell.
void read_points(DatasetHeader *h) {
    readable = true;
    const RasterInfo &r = h->rasterinfo;
    const int32_t size = celltypesize(r.CellType);
    if (r.NrOfBands < 1 || size < 1)
        return;
    fuzz_reading::BandLines values(r.NrOfBands, 1, size);
    RasterHandle handle = values.handle(h, h->DataFile, 1, 1, size);
    if (TranslatorOpenDatasetRead(&handle, h) == 0) {
        const int32_t last_line = r.NrOfLines - 1, last_cell = r.NrOfCellsPerLine - 1;
        const int32_t at[][2] = {{0, 0},
                                 {0, last_cell},
                                 {last_line, 0},
                                 {last_line, last_cell},
                                 {last_line + 1, last_cell + 1}};
        for (const auto &p : at)
            TranslatorReadPoint(&handle, values.buffers.data(), p[0], p[1]);
    }
    TranslatorCloseDataset(&handle);
}

void import(const std::string &dir, const std::string &input) {
    import_fuzz::run_main(kestrum::imp::imp_hdf_main, {"imp_hdf", "-w", input, dir + "/out.kss"});
}

// The translator and the import write a raster image's palette as a look-up table into the
// installation: the runs use an installation of their own in `dir`, every folder of the real one
// linked but the look-up tables'. The import's messages and progress go nowhere.
void set_up(const std::string &dir) {
    namespace fs = std::filesystem;
    const char *real = std::getenv("KESTRUM");
    const std::string own = dir + "/kestrum";
    std::error_code ignored;
    fs::create_directories(own + "/lut", ignored);
    if (real)
        for (const fs::directory_entry &e : fs::directory_iterator(real, ignored))
            if (e.path().filename() != "lut")
                fs::create_symlink(e.path(), own + "/" + e.path().filename().string(), ignored);
    setenv("KESTRUM", own.c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, ksm_ReturnStdOutFd());
    dup2(null, ksm_ReturnStdErrFd());
    close(null);
}

} // namespace

// HDF4 fails to start its V interface on some damaged files that pass the structure check (a
// Vdata header whose reserved fields are not 0, for one), and on that path it leaves an element of
// the file attached, so that Hclose fails too: everything it allocated for the file stays
// allocated. A program that only opens the file, starts and ends the interface and closes the
// file shows the same, so leaks allocated inside HDF4 are left out of this target's leak check;
// the library's own tests check its use of HDF4 on well-formed files with the leak check whole.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdfalt.so\n"
           "leak:libmfhdfalt.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = [] {
        std::string d = fuzz_files::scratch_directory("hdf_translator_fuzz");
        set_up(d);
        return d;
    }();
    // A file of its own for every run: HDF4 keeps a file whose interface it failed to start open
    // (see above) and would take a later file of the same name for it, with its old descriptors.
    static uint64_t run = 0;
    const std::string path = dir + "/input" + std::to_string(run++) + ".hdf";
    const fuzz_reading::Reader reader{TranslatorOpenDatasetRead, TranslatorReadLines,
                                      TranslatorCloseDataset};
    readable = false;
    fuzz_reading::read_dataset(path, data, size, TranslatorGetDatasetHeader, reader, kMaxBands,
                               kMaxCells, read_points);
    // The import builds the same grid as the translator's header: a product too large to read is
    // left alone.
    if (readable)
        import(dir, path);
    std::remove(path.c_str());
    return 0;
}
