// The EPSG table of the geodetic look-ups, read once per folder and kept for the process.

#include "wavelet/wvl_geodetic.h"
#include "wvl_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

struct Row {
    int code;
    std::string projection, datum;
};

// `lock` guards the other fields. `loaded` says that a read was tried for `folder`, `readable`
// whether the file opened.
struct Table {
    std::mutex lock;
    std::string folder; // the folder the rows were read from
    bool loaded = false, readable = false;
    std::vector<Row> rows;
};

Table &table() {
    static auto *t = new Table; // never destroyed: look-ups may come from library destructors
    return *t;
}

std::string default_folder() {
    const char *home = std::getenv("KESTRUM");
    return home && *home ? std::string(home) + "/GDT_DATA" : std::string();
}

bool same_text(const std::string &a, const char *b) {
    const size_t n = a.size();
    // Equal lengths are settled first, so the loop can index `b` without running past its end.
    if (std::strlen(b) != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// "code,projection,datum"; false for a line that is not a row.
bool parse_row(const std::string &line, Row *row) {
    // For "4326,LOCAL,WGS84" a is 4 and b is 10, giving projection "LOCAL" and datum "WGS84".
    // Commas after the second stay in the datum.
    const size_t a = line.find(','), b = a == std::string::npos ? a : line.find(',', a + 1);
    if (b == std::string::npos || a == 0)
        return false;
    char *end = nullptr;
    const long code = std::strtol(line.c_str(), &end, 10);
    // The number must end exactly at the first comma, so "43x6,..." is refused, as are header
    // lines. The upper bound also rejects strtol's overflow result and keeps the cast to int
    // lossless.
    if (end != line.c_str() + a || code <= 0 || code > 999999)
        return false;
    row->code = static_cast<int>(code);
    row->projection = line.substr(a + 1, b - a - 1);
    row->datum = line.substr(b + 1);
    // getline leaves the '\r' of a CRLF file on the last column, where it would defeat the datum
    // comparison.
    while (!row->datum.empty() && std::isspace(static_cast<unsigned char>(row->datum.back())))
        row->datum.pop_back();
    return true;
}

// Under the table's lock: the rows of the process's geodetic folder, read again when it changed.
bool load(Table &t) {
    std::string folder = wavelet::gdt_path();
    if (folder.empty())
        folder = default_folder();
    if (!t.loaded || folder != t.folder) {
        // Set before the file is opened, so a failed open is remembered too: later look-ups return
        // the same result without touching the disk until the folder changes.
        t.loaded = true;
        t.folder = folder;
        t.rows.clear();
        std::ifstream in(t.folder + "/epsg_names.dat");
        t.readable = static_cast<bool>(in);
        std::string line;
        for (Row row; std::getline(in, line);)
            if (parse_row(line, &row))
                t.rows.push_back(row);
    }
    return t.readable;
}

// Allocated with malloc because WVLFree releases it with free; null when memory runs out.
char *copy(const std::string &s) {
    auto *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p != nullptr)
        std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Under the table's lock, `take` of the first row that `wanted` accepts: WVL_ERR_TABLE when the
// table cannot be read, WVL_ERR_NOT_FOUND when it has no such row.
template <class Wanted, class Take> CWVLError take_row(Wanted wanted, Take take) {
    Table &t = table();
    // Held through `take` as well, since the row it receives is a reference into `rows`, which
    // another thread's reload would clear.
    std::lock_guard<std::mutex> g(t.lock);
    if (!load(t))
        return CWVLError(WVL_ERR_TABLE);
    for (const Row &r : t.rows)
        if (wanted(r))
            return take(r);
    return CWVLError(WVL_ERR_NOT_FOUND);
}

} // namespace

// Only stores the folder, without checking that it exists; the next look-up sees the difference in
// load() and reads the table again.
CWVLError CWVLJP2FileView::SetGDTPath(const char *folder) {
    if (folder == nullptr || *folder == '\0')
        return CWVLError(WVL_ERR_ARGUMENT);
    WVLSetGDTPath(folder);
    return CWVLError(WVL_SUCCESS);
}

// On success the caller owns both strings and releases each with WVLFree. Past the argument check,
// any failure leaves both outputs null.
CWVLError CWVLJP2FileView::GetProjectionAndDatum(int epsg, char **projection, char **datum) {
    if (projection == nullptr || datum == nullptr)
        return CWVLError(WVL_ERR_ARGUMENT);
    *projection = *datum = nullptr;
    return take_row([epsg](const Row &r) { return r.code == epsg; },
                    [projection, datum](const Row &r) {
                        char *p = copy(r.projection.empty() ? "LOCAL" : r.projection);
                        char *d = copy(r.datum.empty() ? "WGS84" : r.datum);
                        // The outputs are set together or not at all; free ignores whichever
                        // pointer is null.
                        if (p == nullptr || d == nullptr) {
                            std::free(p);
                            std::free(d);
                            return CWVLError(WVL_ERR_TABLE);
                        }
                        *projection = p;
                        *datum = d;
                        return CWVLError(WVL_SUCCESS);
                    });
}

// Matches both names without regard to case. When several rows share a pair, the first in file
// order gives the code, and `*epsg` is written only on a match.
CWVLError CWVLJP2FileView::GetEPSGCode(const char *projection, const char *datum, int *epsg) {
    if (projection == nullptr || datum == nullptr || epsg == nullptr || *projection == '\0' ||
        *datum == '\0')
        return CWVLError(WVL_ERR_ARGUMENT);
    return take_row(
        [projection, datum](const Row &r) {
            return same_text(r.projection, projection) && same_text(r.datum, datum);
        },
        [epsg](const Row &r) {
            *epsg = r.code;
            return CWVLError(WVL_SUCCESS);
        });
}

extern "C" void WVLFree(void *block) {
    std::free(block);
}
