// Helpers of the coverage tests (declared in coverage_fixture.h).
#include "coverage_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace arcinfo_test {

// Keys are relative to `dir`, so the snapshots of two directories can be compared directly. Only
// regular files are recorded; an empty directory leaves no trace.
std::map<std::string, std::string> snapshot(const std::string &dir) {
    std::map<std::string, std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), dir).string()] =
                kestrum_test::read_file(e.path().string());
    return files;
}

std::string ogr_layer(const std::string &report, const std::string &layer) {
    // The line end belongs to the mark, so that layer "ARC" does not match a layer "ARC2".
    const std::string mark = "Layer name: " + layer + "\n";
    size_t at = report.find(mark);
    if (at == std::string::npos)
        return "";
    // The search starts behind the mark, or it would find this layer's own heading again.
    size_t end = report.find("Layer name: ", at + mark.size());
    return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<double> ogr_coordinates(const std::string &report) {
    std::vector<double> out;
    size_t at = 0;
    while ((at = report.find(" (", at)) != std::string::npos) {
        // On the first line rfind() gives npos, and npos + 1 wraps to 0, so the word still starts
        // at the beginning of the report.
        const size_t line = report.rfind('\n', at);
        const std::string word = report.substr(line + 1, at - line - 1);
        // Moves past the match before the `continue`, or the same " (" would be found for ever.
        at += 2;
        if (word.find("LINESTRING") == std::string::npos &&
            word.find("POINT") == std::string::npos && word.find("POLYGON") == std::string::npos)
            continue;
        while (report[at] == '(') // a polygon's ring
            ++at;
        const size_t end = report.find(')', at);
        std::string list = report.substr(at, end - at);
        // strtod() stops at a comma but skips blanks: "1 2,3 4" becomes 1, 2, 3, 4.
        for (char &c : list)
            if (c == ',')
                c = ' ';
        const char *p = list.c_str();
        char *q = nullptr;
        // When nothing more can be converted, strtod() sets q to p, which ends the loop.
        for (double v = strtod(p, &q); q != p; v = strtod(p, &q)) {
            out.push_back(v);
            p = q;
        }
    }
    return out;
}

std::string gdal_view(const std::string &ws, const std::string &view, const std::string &cover,
                      const std::string &suffix) {
    // The renames are done in the copy, so `ws` keeps its own names. A missing file makes rename()
    // throw.
    std::filesystem::copy(ws, view, std::filesystem::copy_options::recursive);
    const std::string dir = view + "/" + cover + "/";
    std::filesystem::rename(dir + "pff" + suffix, dir + "pal" + suffix);
    std::filesystem::rename(dir + "pfx" + suffix, dir + "pax" + suffix);
    return view + "/" + cover;
}

} // namespace arcinfo_test
