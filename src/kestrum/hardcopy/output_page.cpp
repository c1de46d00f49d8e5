/*
 * Hands a print's page number from the engine to an output program through one environment entry
 * and turns it into a file name. output_page_entry writes the entry, output_page reads it back,
 * and output_page_file applies the result.
 */
#include "kestrum/hardcopy/output_page.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace kestrum {

std::string output_page_entry(int page, int pages) {
    return std::string(kOutputPageVariable) + "=" + std::to_string(page) + "/" +
           std::to_string(pages);
}

OutputPage output_page() {
    const char *value = std::getenv(kOutputPageVariable);
    int page = 0, pages = 0;
    char rest = 0;
    // The trailing %c catches leftover characters: "2/5" converts two items and passes, "2/5x"
    // converts three and is refused.
    if (value == nullptr || std::sscanf(value, "%d/%d%c", &page, &pages, &rest) != 2 || pages < 2 ||
        page < 1 || page > pages)
        return {};
    return {page, pages};
}

std::string output_page_file(const std::string &name, const OutputPage &page) {
    struct stat st {};
    if (page.page < 1 || (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
        return name;
    const size_t slash = name.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // A dot that only begins the last component ("~/.eps") starts no extension.
    if (dot == std::string::npos || dot <= base)
        dot = name.size();
    return name.substr(0, dot) + "_" + std::to_string(page.page) + name.substr(dot);
}

} // namespace kestrum
