#pragma once
// Running record readers and writers over texts in memory, in the coordinate spaces the texts
// are written in.

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/coordspace.h"

#include <string>

namespace records_test {

// A space over literal texts, for readers and writers that only look at the space they are given.
constexpr CoordSpace literal_space(const char *datum, const char *projection, int32_t type,
                                   const char *units) {
    return CoordSpace{const_cast<char *>(datum),
                      const_cast<char *>(projection),
                      type,
                      const_cast<char *>(units),
                      0.0,
                      1.0};
}

inline constexpr CoordSpace raw_space = literal_space("RAW", "RAW", CoordSys_RAW, "METERS");
inline constexpr CoordSpace utm55_space = literal_space("WGS84", "NUTM55", CoordSys_EN, "natural");
inline constexpr CoordSpace geodetic_space =
    literal_space("WGS84", "GEODETIC", CoordSys_LL, "natural");

// Runs reader(record, NULL) over text; the reader's result.
template <class R>
int read_text(const std::string &text, R *record, int (*reader)(R *, const char *)) {
    struct Call {
        static int run(void *out, const char *path) {
            auto *c = static_cast<Call *>(out);
            return c->reader(c->record, path);
        }
        R *record;
        int (*reader)(R *, const char *);
    } call{record, reader};
    return eg_from_buffer(text.c_str(), &Call::run, &call);
}

// Runs writer(record, NULL) into a text; "<error N>" when the writer fails.
template <class R> std::string write_text(R *record, int (*writer)(R *, const char *)) {
    struct Call {
        static int run(const void *in, const char *path) {
            auto *c = static_cast<const Call *>(in);
            return c->writer(c->record, path);
        }
        R *record;
        int (*writer)(R *, const char *);
    } call{record, writer};
    char *text = nullptr;
    int rc = ep_to_buffer(&call, &Call::run, &text);
    std::string out = rc != 0 ? "<error " + std::to_string(rc) + ">" : text ? text : "";
    safe_free(text);
    return out;
}

// The first of lines that text does not hold at or after where the one before it was found;
// null when text holds them all in that order.
template <size_t N>
const char *first_out_of_order(const std::string &text, const char *(&lines)[N]) {
    size_t at = 0;
    for (const char *line : lines) {
        size_t found = text.find(line, at);
        if (found == std::string::npos)
            return line;
        at = found;
    }
    return nullptr;
}

inline std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

// An algorithm freed with its holder.
struct Alg {
    Algorithm *a = nullptr;
    Alg() = default;
    Alg(const Alg &) = delete;
    Alg &operator=(const Alg &) = delete;
    ~Alg() { ef_algorithm(a); }
    Algorithm *operator->() const { return a; }
};

} // namespace records_test
