// The raster exporters' switches, line and cell ranges and band lists, and the switches of the
// ARC/INFO exports, over arbitrary command lines: the first line is also given to the band-list
// reader alone, the others are the words.
#include "exp_arcbil.h"
#include "exp_arccover.h"
#include "export_framework.h"

#include "kestrum/util/options.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check_bands(const kestrum::exp::ExportState &state) {
    const auto &b = state.band_numbers;
    if (b.size() > size_t{kestrum::exp::kMaxBands} || b.size() != state.band_texts.size())
        abort();
    for (size_t i = 0; i < b.size(); ++i)
        if (state.band_texts[i] != std::to_string(b[i]))
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> words{"exp_fuzz"};
    size_t start = 0;
    for (;;) {
        size_t nl = input.find('\n', start);
        words.push_back(input.substr(start, nl == std::string::npos ? nl : nl - start).c_str());
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    {
        kestrum::exp::ExportState state;
        state.command = "exp_fuzz";
        if (kestrum::exp::export_parse_bands(state, words[1].c_str()) == 0) {
            check_bands(state);
            // An accepted list is strictly ascending.
            for (size_t i = 1; i < state.band_numbers.size(); ++i)
                if (state.band_numbers[i] <= state.band_numbers[i - 1])
                    abort();
        }
    }
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    kestrum::exp::ExportState state;
    state.command = "exp_fuzz";
    ksm_optind = 1;
    ksm_opterr = 0;
    const int rc = kestrum::exp::export_parse_switches(state, argc, argv.data());
    check_bands(state);
    if (rc == 0 && (state.input_name.empty() || (!state.toc && !state.has_export_name)))
        abort();
    // The same words through the ARC/INFO exports' switch readers.
    kestrum::exp::ArcBilSwitches bil;
    if (kestrum::exp::exp_arcbil_parse(argc, argv.data(), &bil) == -1 &&
        (!bil.input || std::string(bil.input).size() <= 2))
        abort();
    kestrum::exp::ArcCoverSettings cover;
    if (kestrum::exp::exp_arccover_parse(argc, argv.data(), &cover) == -1 &&
        (!cover.input || std::string(cover.input).size() < 3 || !cover.output))
        abort();
    return 0;
}
