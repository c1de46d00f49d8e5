// The hardcopy engine's control-file commands and switch values over arbitrary text: the first
// line as a filter command through the "sh '...'" unwrapping, the cut into stages, the word
// splitting and the check of each word after a stage's program (an allowed name never climbs out
// of the print's folder nor names another folder); every line as the value of -b, -d, -t, -D, -G
// and -Z, and the values through the geometry and the gamma tables they feed.
#include "command.h"
#include "geometry.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An allowed word's path, "." and repeated slashes taken out: never a ".." part, and when
// absolute inside the folder.
bool stays_inside(const std::string &word, const std::string &folder) {
    std::string path = "/";
    for (size_t from = 0; from <= word.size();) {
        size_t slash = word.find('/', from);
        if (slash == std::string::npos)
            slash = word.size();
        const std::string part = word.substr(from, slash - from);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            path += part + "/";
        from = slash + 1;
    }
    return word[0] != '/' || path.rfind(folder + "/", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string first = input.substr(0, input.find('\n'));
    const std::string pipeline = ksmhe::unwrap_sh(first);
    if (pipeline.size() > first.size())
        abort();
    size_t total = 0;
    for (const std::string &stage : ksmhe::cut_stages(pipeline)) {
        total += stage.size() + 1;
        std::vector<std::string> words;
        if (ksmhe::stage_words(stage, words) && words.empty())
            abort();
        for (size_t i = 1; i < words.size(); ++i) {
            const std::string &w = words[i];
            if (!ksmhe::refused_word(w, {"/print/here"}).empty() || w.empty())
                continue;
            if (w[0] == '-' ? w.find('/') != std::string::npos || w.find("..") != std::string::npos
                            : !stays_inside(w, "/print/here"))
                abort();
        }
    }
    if (total != pipeline.size() + 1)
        abort();
    ksmhe::names_no_program(first.c_str());

    size_t start = 0;
    for (;;) {
        const size_t nl = input.find('\n', start);
        const std::string line = input.substr(start, nl == std::string::npos ? nl : nl - start);
        int ints[3] = {}, pair[2] = {1, 1}, flag = 0;
        double doubles[2] = {}, z = 0.0;
        float floats[3] = {};
        if (ksmhe::parse_ints(line.c_str(), ints))
            for (int v : ints)
                ksmhe::background_component(v);
        if (ksmhe::parse_pair_doubles(line.c_str(), doubles)) {
            ksmhe::SizeRequest q;
            q.extent_w = 320;
            q.extent_h = 256;
            q.dpi_across = doubles[0];
            q.dpi_down = doubles[1];
            q.output_inches = 1;
            q.forced_across = ksmhe::clamp_dots(doubles[0]);
            q.forced_down = ksmhe::clamp_dots(doubles[1]);
            ksmhe::Geometry g;
            if (ksmhe::compute_geometry(q, g) && (g.dots_across < 1 || g.dots_down < 1))
                abort();
        }
        if (ksmhe::parse_pair_ints(line.c_str(), pair)) {
            const auto grid = ksmhe::strip_grid(600, 480, pair[0], pair[1], false);
            if (grid.across < 1 || grid.down < 1 || grid.full_width < 1 || grid.full_height < 1)
                abort();
        }
        if (ksmhe::parse_floats(line.c_str(), floats)) {
            const auto t = ksmhe::build_gamma({floats[0], floats[1], floats[2]});
            uint32_t px = 0x12345678u;
            ksmhe::apply_gamma(t, &px, 1);
        }
        if (ksmhe::parse_stereo(line.c_str(), flag, z)) {
            ksmhe::Pass passes[2];
            const int n = ksmhe::passes_of(flag, passes);
            uint32_t src[8] = {0xFF000001u, 0x01000002u, 0x80FFFFFFu, 0, 0x7F000000u, 3, 4, 5};
            uint32_t out[8] = {};
            const float zs = static_cast<float>(z > 1e30 ? 1e30 : z < -1e30 ? -1e30 : z);
            for (int i = 0; i < n; ++i)
                ksmhe::stereo_shift(passes[i], src, out, 8, zs, pair[0] == 0 ? 1 : pair[0]);
        }
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return 0;
}
