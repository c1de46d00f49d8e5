#include "eps_box.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kestrum::dlinks {

bool eps_box_values(const char *line, int values[4]) {
    // At least one character before the colon, as the scan's "%*[^:]" asks.
    const char *colon = std::strchr(line, ':');
    if (colon == nullptr || colon == line)
        return false;
    const char *at = colon + 1;
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        errno = 0;
        const long v = std::strtol(at, &end, 10);
        // The scan's %d would store a value beyond int's range wrapped round (4294967296 as 0).
        if (end == at || errno == ERANGE || v < INT_MIN || v > INT_MAX)
            return false;
        values[i] = static_cast<int>(v);
        at = end;
    }
    return true;
}

void eps_bounding_box(std::FILE *file, int box[4]) {
    char line[512];
    box[0] = box[1] = 0, box[2] = box[3] = 1000;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strstr(line, "%%BoundingBox") == nullptr)
            continue;
        int v[4] = {0, 0, 0, 0};
        if (eps_box_values(line, v) && (v[0] != 0 || v[1] != 0 || v[2] != 0 || v[3] != 0))
            std::memcpy(box, v, sizeof v);
        else
            box[0] = box[1] = 0, box[2] = box[3] = 1000;
    }
}

} // namespace kestrum::dlinks
