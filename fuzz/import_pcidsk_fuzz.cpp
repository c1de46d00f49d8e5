// Any bytes after the first as a PCIDSK file, imported by imp_pcidsk as the program runs: GDAL's
// PCIDSK driver reads the file, and the import makes of what it returns (size, band types,
// colour table, geotransform, spatial reference and datum) the output's cell type, window,
// registration and look-up table, then copies the lines. The first byte chooses the options: a
// table of contents, a window of lines and cells, a band list, a given coordinate space.
#include "imp_pcidsk.h"
#include "import_fuzz.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// An installation of the run's own: links to every entry of KESTRUM's but a folder of look-up
// tables of its own, so that the tables the import writes stay in the scratch directory.
std::string installation(const std::string &dir) {
    namespace fs = std::filesystem;
    const char *real = std::getenv("KESTRUM");
    const std::string own = dir + "/kestrum";
    std::error_code ignored;
    fs::create_directories(own + "/lut", ignored);
    if (real && *real)
        for (const fs::directory_entry &e : fs::directory_iterator(real, ignored))
            if (e.path().filename() != "lut")
                fs::create_symlink(e.path(), own + "/" + e.path().filename().string(), ignored);
    setenv("KESTRUM", own.c_str(), 1);
    return own;
}

const std::vector<std::string> kOptions[] = {
    {},
    {"-t"},
    {"-l", "2-3", "-c", "2-4"},
    {"-b", "2"},
    {"-b", "1,3"},
    {"-P", "NUTM33", "-D", "WGS84"},
    {"-P", "GEODETIC"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    static const std::string dir = fuzz_files::scratch_directory("import_pcidsk_fuzz");
    static const std::string own = installation(dir);
    const std::string in = dir + "/in.pix";
    if (FILE *f = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    std::vector<std::string> args = {"imp_pcidsk", "-w"};
    const std::vector<std::string> &options = kOptions[data[0] % std::size(kOptions)];
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(in);
    if (options.empty() || options[0] != "-t")
        args.push_back(dir + "/out.kss");
    import_fuzz::run_main(kestrum::imp::imp_pcidsk_main, std::move(args));
    std::remove((own + "/lut/out.lut").c_str());
    return 0;
}
