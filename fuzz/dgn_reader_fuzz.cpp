// Feeds arbitrary design files to the DGN reader in each of the program's roles (the import's
// objects, the extents of the map composition's link and its PostScript drawing), and the bytes
// split at line feeds to the link's argument parser.
#include "dgn_link.h"
#include "dgn_objects.h"
#include "dgn_reader.h"

#include "kestrum/records/extents.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace kestrum::imp::dgn;

namespace {

FILE *sink() {
    static FILE *f = [] {
        std::freopen("/dev/null", "w", stdout);
        return std::fopen("/dev/null", "w");
    }();
    return f;
}

void arguments(const uint8_t *data, size_t size) {
    std::vector<std::string> words{"ksmps_dgn"};
    std::string word;
    for (size_t k = 0; k < size; ++k) {
        if (data[k] == '\n') {
            words.push_back(word);
            word.clear();
        } else if (data[k] != 0) {
            word += char(data[k]);
        }
    }
    words.push_back(word);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    Link link;
    parse_link(int(argv.size()), argv.data(), "postscript", link);
    double degrees;
    parse_rotation(word, degrees);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Options options;
    options.element_errors = sink();
    options.debug = size > 0 && (data[0] & 1);
    {
        MemorySource source(data, size);
        Reader reader(source, options);
        Extents extents{};
        ObjectConverter objects(Role::import, 2, options, nullptr, &extents, reader, 1);
        if (reader.first_pass())
            reader.second_pass(objects);
    }
    {
        MemorySource source(data, size);
        Reader reader(source, options);
        Extents extents{};
        ObjectConverter objects(Role::extents, 1, options, nullptr, &extents, reader, 0);
        reader.second_pass(objects);
    }
    {
        MemorySource source(data, size);
        Reader reader(source, options);
        Link link;
        link.tl_x = 0, link.tl_y = 1000, link.br_x = 1000, link.br_y = 0;
        link.x_scale = link.y_scale = 1;
        PostScriptConverter drawing(link, reader, sink());
        if (reader.first_pass())
            reader.second_pass(drawing);
    }
    arguments(data, size);
    return 0;
}
