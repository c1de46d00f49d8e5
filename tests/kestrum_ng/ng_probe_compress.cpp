// The compressor commands of ng_probe: drives CKSMJp2kCompressor as the console front end does.
//   ng_probe compress [--stop-at P] ARGUMENTS...
//     SetConsoleOutput, ParseArgs ("kwv_compress" ARGUMENTS...), GetReadyToCompress,
//     OpenCompression, DoCompression and CloseCompression; then "input N", "output N",
//     "ratio R", "seconds S" and, after every thread the run started has ended, "tasks-left N"
//     (the threads of the process beyond its own). With --stop-at another thread asks for a stop
//     when the progress reaches P; after a failed run the partial output is removed
//     (RemoveOutputFile). Exit status 0 when the run went through, 1 otherwise.

#include "kestrum_ng/ksm_compressor.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <vector>

namespace {

int tasks_left() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n - 1;
}

int run_compress(int argc, char **argv) {
    int first = 2;
    int stopAt = -1;
    if (argc > 3 && std::strcmp(argv[2], "--stop-at") == 0) {
        stopAt = std::atoi(argv[3]);
        first = 4;
    }
    std::vector<const char *> args{"kwv_compress"};
    for (int i = first; i < argc; ++i)
        args.push_back(argv[i]);
    int status = 1;
    {
        CKSMJp2kCompressor compressor(false);
        compressor.SetConsoleOutput(true);
        std::atomic<bool> done{false};
        std::thread stopper;
        bool ok = compressor.ParseArgs(static_cast<int>(args.size()), args.data());
        if (ok && !compressor.ShowOnly())
            ok = compressor.GetReadyToCompress() && compressor.OpenCompression();
        if (ok) {
            if (stopAt >= 0)
                stopper = std::thread([&]() {
                    while (!done && compressor.PercenComplete() < stopAt)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    compressor.SetStopStatus(true);
                });
            const bool compressed = compressor.DoCompression();
            done = true;
            if (stopper.joinable())
                stopper.join();
            const bool closed = compressor.CloseCompression(compressed);
            if (!compressed && !compressor.ShowOnly())
                compressor.RemoveOutputFile();
            ok = compressed && closed;
        }
        std::printf("input %lld\noutput %lld\nratio %g\nseconds %g\n",
                    static_cast<long long>(compressor.GetInputSize()),
                    static_cast<long long>(compressor.GetOutputSize()),
                    static_cast<double>(compressor.GetActualRatio()),
                    compressor.GetCompressionSecs());
        status = ok ? 0 : 1;
    }
    std::printf("tasks-left %d\n", tasks_left());
    std::fflush(stdout);
    return status;
}

} // namespace

// -1 when the command is not one of these.
int run_compress_command(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "compress") == 0)
        return run_compress(argc, argv);
    return -1;
}
