// Reference-spectrum files of the cell profile: read whole as a file and line by line, the two
// agree; every point read is a line's first two numbers, and a comment line gives none.
#include "cell_profile_data.h"
#include "scratch_directory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string path = fuzz_files::scratch_directory("refspec") + "/spectrum.txt";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    RefSpectrumStruct spectrum;
    const int read = profile_read_reference_file(&spectrum, path.c_str());
    if (read != (spectrum.points.empty() ? 0 : 1))
        abort();
    // The same lines one by one: those without a NUL and shorter than a read of the file.
    if (text.find('\0') != std::string::npos)
        return 0;
    std::vector<ReferencePoint> expected;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (line.size() >= 2047)
            return 0;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        double x = 0, y = 0;
        if (line[0] != '#' && profile_parse_reference_line(line.c_str(), &x, &y))
            expected.push_back({x, y});
    }
    if (expected.size() != spectrum.points.size())
        abort();
    for (size_t i = 0; i < expected.size(); i++) {
        const ReferencePoint &a = expected[i], &b = spectrum.points[i];
        if (!(a.x == b.x || (a.x != a.x && b.x != b.x)) ||
            !(a.y == b.y || (a.y != a.y && b.y != b.y)))
            abort();
    }
    return 0;
}
