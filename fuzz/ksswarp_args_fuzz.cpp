// The rectification program's command line over arbitrary words (one a line): switches, their
// value words and the extent texts that the set-up reads as numbers or deg:min:sec.
#include "warp_run.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> words{"ksswarp"};
    size_t start = 0;
    for (size_t nl; (nl = input.find('\n', start)) != std::string::npos; start = nl + 1)
        words.push_back(input.substr(start, nl - start).c_str());
    words.push_back(input.substr(start).c_str());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    ksswarp::WarpRun run;
    if (ksswarp::parse_options(run, static_cast<int>(words.size()), argv.data()) != 0)
        return 0;
    if (run.sampling < 0 || run.sampling > 3 || run.warp_type < 0 || run.warp_type > 6 ||
        run.poly_order < 0 || run.poly_order > 2 || run.output_kind < 0 || run.output_kind > 2)
        abort();
    // Dataset words lead to files; only the extent texts of a run without them are read here.
    if (!run.from_path.empty())
        return 0;
    run.dialog_mode = 1;
    if (ksswarp::prepare_warp(run) != 0)
        abort();
    return 0;
}
