// kwv_compress: compresses a dataset or an algorithm to the wavelet format or JPEG 2000 from the
// command line through the object layer's compressor, with a size report and a completion report.
// Ends with 0 after a compression, -show or -h alone, and 1 after any failure or stop. The
// compressed file is written in a private folder beside the output and takes its place when
// whole; the old output and its header stay as they were after a failure.
#include "reports.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum_ng/ksm_compressor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A kill request: the private folder and the header being written go, and the old output and
// its header stay as they were.
void on_kill(int) {
    kestrum::end_replacements();
    kestrum::end_replaced_files();
    _exit(15);
}

} // namespace

int main(int argc, char **argv) {
    int status = 1;
    // Before any thread exists, so that every thread leaves the kill request to the watcher.
    ksm_signal(15, on_kill);
    {
        CKSMJp2kCompressor compressor(false);
        ksm_no_alloc_console();
        PE_initialise("kwv_compress");
        compressor.SetConsoleOutput(true);
        std::vector<const char *> args(argv, argv + argc);
        if (!compressor.ParseArgs(argc, args.data())) {
            // The usage asked for alone is no failure.
            const bool help_alone =
                argc == 2 &&
                (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "-help") == 0 ||
                 std::strcmp(argv[1], "-?") == 0 || std::strcmp(argv[1], "/h") == 0 ||
                 std::strcmp(argv[1], "/?") == 0);
            std::fflush(stdout);
            return help_alone ? 0 : 1;
        }
        const bool show = compressor.ShowOnly();
        // The output and its header are held until both new ones are in place.
        const std::string output = compressor.GetOutputFilename().GetStdString();
        std::string header = output;
        if (char *h = KSM_replace_ext(output.c_str(), ".kss")) {
            header = h;
            safe_free(h);
        }
        kestrum::ReplacedFiles held;
        kestrum::WriteBeside beside;
        std::string writing;
        if (!show) {
            if (!beside.begin(output)) {
                std::printf("Could not create a file beside %s: %s\n", output.c_str(),
                            std::strerror(errno));
                std::fflush(stdout);
                return 1;
            }
            writing = beside.path();
            compressor.SetWritingFilename(writing);
            held.hold({header, output});
            compressor.GetReadyToCompress();
            if (!compressor.OpenCompression()) {
                beside.remove();
                held.give_up(true);
                std::fflush(stdout);
                return 1;
            }
        }
        const CKSMCompressFileInfo &info = compressor.GetCompressFileInfo();
        kwv_compress::SizeFacts sizes;
        sizes.input_size = compressor.GetInputSize();
        sizes.output_size = compressor.GetOutputSize();
        sizes.cells = info.nCellsPerLine;
        sizes.lines = info.nNrOfLines;
        sizes.bands = info.nNrOfBands;
        sizes.target_ratio = info.nTargetRatio;
        sizes.cell_x = compressor.GetCellIncrementX(true);
        sizes.cell_y = compressor.GetCellIncrementY(true);
        // The input's size, as the input's algorithm holds it.
        if (const CKSMAlgorithm *a = compressor.GetAlgorithm()) {
            sizes.input_cells = static_cast<uint64_t>(a->OutputWidth());
            sizes.input_lines = static_cast<uint64_t>(a->OutputHeight());
        }
        std::fputs(kwv_compress::size_report(sizes).c_str(), stdout);
        if (show) {
            int bits = 8;
            bool is_signed = false;
            double minimum = 0, maximum = 0;
            if (compressor.GetInputNumBitsAndSignage(bits, is_signed, minimum, maximum))
                std::printf("Default bit depth: %s %d\n", is_signed ? "signed" : "unsigned", bits);
        }
        bool compressed = false;
        if (!show)
            compressed = compressor.DoCompression();
        compressed = compressor.CloseCompression(true) && compressed;
        kwv_compress::CompletionFacts done;
        done.compressed = compressed;
        done.percent = compressor.PercenComplete();
        done.input = compressor.GetInputFilename().GetCStr();
        done.output = compressor.GetOutputFilename().GetCStr();
        done.jpeg2000 =
            CKSMImageCompressor::IsJp2FileExtension(compressor.GetOutputFilename(), false);
        done.notice = compressor.GetOutputNotice().GetStdString();
        done.actual_ratio = compressor.GetActualRatio();
        done.target_ratio = info.nTargetRatio;
        done.seconds = compressor.GetCompressionSecs();
        done.mb_per_second = compressor.GetCompressionMBSec();
        std::fputs(kwv_compress::completion_report(done).c_str(), stdout);
        std::fflush(stdout);
        // A stopped compression (below 100 percent) is no success either; a failed one leaves
        // no partial output.
        status = show || (compressed && done.percent >= 100) ? 0 : 1;
        if (!show && status == 0 && !beside.place(output)) {
            std::printf("Could not put %s in place: %s\n", output.c_str(), std::strerror(errno));
            std::fflush(stdout);
            status = 1;
        }
        if (!show) {
            beside.remove();
            if (status != 0) {
                held.give_up(true);
            } else if (!held.keep()) {
                std::printf("Could not put %s in place: %s\n", output.c_str(),
                            std::strerror(errno));
                std::fflush(stdout);
                status = 1;
            }
        }
    }
    return status;
}
