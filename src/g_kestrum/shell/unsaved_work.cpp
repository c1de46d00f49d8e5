// Unsaved changes of the image windows' algorithms, found by comparing what the algorithm file
// would hold with what it held when the window's algorithm was last opened or saved.
#include "unsaved_work.h"

#include "records.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

int write_algorithm_text(const void *record, const char *path) {
    return ep_algorithm(const_cast<Algorithm *>(static_cast<const Algorithm *>(record)), path);
}

// The algorithm as its file would read, without what viewing it changes: the extents that zoom,
// roam and resizes move, and the time of writing.
std::string algorithm_text(const Algorithm *a) {
    if (!a)
        return {};
    Algorithm *copy = nullptr;
    if (cp_algorithm(&copy, a) != 0 || !copy)
        return {};
    copy->TopLeftCorner = Dscoord{};
    copy->BottomRightCorner = Dscoord{};
    char *text = nullptr;
    ep_to_buffer(copy, &write_algorithm_text, &text);
    ef_algorithm(copy);
    std::istringstream lines(text ? text : "");
    safe_free(text);
    std::string out, line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 11, "LastUpdated") == 0)
            continue;
        out += line;
        out += '\n';
    }
    return out;
}

} // namespace

void dest_keep_algorithm(DestStruct *dest) {
    if (!dest)
        return;
    free(dest->kept_algorithm);
    dest->kept_algorithm = strsave(algorithm_text(dest->algorithm).c_str());
}

bool dest_has_unsaved_changes(const DestStruct *dest) {
    if (!dest || !dest->algorithm || !dest->kept_algorithm)
        return false;
    return algorithm_text(dest->algorithm) != dest->kept_algorithm;
}

std::string unsaved_windows_preamble() {
    std::string names;
    int count = 0;
    for (DeviceStruct *d = device_list; d; d = d->next)
        for (DestStruct *w = d->first_dest; w; w = w->next)
            if (dest_has_unsaved_changes(w)) {
                names += "    ";
                names += w->title ? w->title : "";
                names += '\n';
                ++count;
            }
    if (count == 0)
        return {};
    return (count == 1 ? "This window holds an algorithm whose changes have not been saved; "
                         "exiting will lose them:\n"
                       : "These windows hold algorithms whose changes have not been saved; "
                         "exiting will lose them:\n") +
           names + "\n";
}
