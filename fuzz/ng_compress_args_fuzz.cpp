// The compressor's command line on arbitrary argument vectors over a small native dataset of
// three byte bands: ParseArgs, and for a command line it accepts, a whole run into the scratch
// folder (GetReadyToCompress, OpenCompression, DoCompression, CloseCompression), whose output is
// then removed. Input: the words after the program name, separated by NUL bytes; "@in" stands
// for the dataset. Runs whose output lies outside the scratch folder, or whose size exceeds 4,096
// cells, are not compressed.

#include "kestrum_ng/ksm_compressor.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;
std::string g_input;

void set_up() {
    g_dir = fuzz_files::scratch_directory("ng_compress_args_", std::getenv("KSMTMP"));
    (void)chdir(g_dir.c_str());
    g_input = g_dir + "/img.kss";
    std::ofstream d(g_dir + "/img", std::ios::binary);
    for (int y = 0; y < 6; ++y)
        for (int b = 0; b < 3; ++b)
            for (int x = 0; x < 8; ++x)
                d.put(static_cast<char>(x * 30 + y * 7 + b * 50));
    d.close();
    std::ofstream h(g_input);
    h << "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
         "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
         "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
         "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
         "\t\tNrOfLines\t= 6\n\t\tNrOfCellsPerLine\t= 8\n\t\tNrOfBands\t= 3\n"
         "\tRasterInfo End\nDatasetHeader End\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (g_dir.empty())
        set_up();
    std::vector<std::string> words{"kwv_compress"};
    std::string word;
    for (size_t i = 0; i <= size && words.size() < 40; ++i) {
        if (i == size || data[i] == 0) {
            words.push_back(word == "@in" ? g_input : word);
            word.clear();
        } else if (word.size() < 300) {
            word += static_cast<char>(data[i]);
        }
    }
    std::vector<const char *> argv;
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    CKSMJp2kCompressor c;
    if (!c.ParseArgs(static_cast<int>(argv.size()), argv.data()) || c.ShowOnly())
        return 0;
    const std::string out = c.GetOutputFilename().GetStdString();
    if (out.rfind(g_dir + "/", 0) != 0 && out.find('/') != std::string::npos)
        return 0;
    if (!c.GetReadyToCompress() ||
        static_cast<uint64_t>(c.GetInOutSizeX()) * c.GetInOutSizeY() > 4096)
        return 0;
    if (c.OpenCompression()) {
        const bool done = c.DoCompression();
        c.CloseCompression(done);
        c.RemoveOutputFile();
        std::remove((out.substr(0, out.rfind('.')) + ".kss").c_str());
    }
    return 0;
}
