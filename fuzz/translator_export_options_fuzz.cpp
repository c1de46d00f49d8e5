// exp_translator's command line and output size rules: any words, any natural size. The sizes
// are at least 1 and nothing divides by zero or overflows (UBSan watches).
#include "translator_options.h"

#include "kestrum/util/options.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 24)
        return 0;
    // The first 24 bytes: the natural size and cell sizes.
    std::int32_t w0 = 0, h0 = 0;
    double cx = 0, cy = 0;
    std::memcpy(&w0, data, 4);
    std::memcpy(&h0, data + 4, 4);
    std::memcpy(&cx, data + 8, 8);
    std::memcpy(&cy, data + 16, 8);
    // The rest: words separated by zero bytes.
    std::vector<std::string> words{"exp_translator"};
    std::string word;
    for (std::size_t i = 24; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    words.push_back(word);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    kestrum::exp::TranslatorOptions o;
    const int rc = kestrum::exp::parse_translator_options(static_cast<int>(words.size()),
                                                          argv.data(), "/work", &o);
    // The reader keeps its place inside a cluster between calls: end on a whole one.
    char reset0[] = "exp_translator", reset1[] = "-a";
    char *reset[] = {reset0, reset1, nullptr};
    ksm_optind = 1;
    while (ksm_getopt(2, reset, "a") != -1) {
    }
    const kestrum::exp::OutputLayout l = kestrum::exp::output_layout(o, w0, h0, cx, cy);
    if (l.width < 1 || l.height < 1)
        std::abort();
    if (rc == 0) {
        if (o.target.empty() || o.target[0] != '.')
            std::abort();
        const std::vector<std::string> a = kestrum::exp::compressor_arguments(o, "kwv_compress");
        if (a.size() < 6 || a[1] != o.input || a[3] != o.output)
            std::abort();
    }
    int mode = 0, cell_type = o.cell_type;
    kestrum::exp::colour_mode_and_cell_type(o.output_type, o.target, o.target == ".KSS", false,
                                            &mode, &cell_type);
    if (mode < 1 || mode > 4 || cell_type < 2 || cell_type > 9)
        std::abort();
    std::string targets, inputs;
    kestrum::exp::extension_lists({{word, static_cast<int>(size % 4)}}, &targets, &inputs);
    if (targets.find('.') != std::string::npos || targets.size() > 511)
        std::abort();
    return 0;
}
