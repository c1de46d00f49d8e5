// Band lists as users give them ("1,3,5-7", "All"), turned into zero-based band indexes.

#include "kestrum/engine/band_list.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Parses a comma-separated list of one-based bands and ranges into a flag per band, then writes
// the flagged bands out as zero-based indexes. Going through flags makes the result ascending and
// free of duplicates whatever the order given: with 8 bands, "5-7,1,6" yields 0, 4, 5, 6. A list
// that names no band selects all of them.
std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// A band number: digits only, 1 to the number of bands.
bool band_number(const std::string &text, int bands, int *value) {
    // Nine digits at most keep the value within an int for atoi.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (!isdigit(static_cast<unsigned char>(c)))
            return false;
    int v = atoi(text.c_str());
    if (v < 1 || v > bands)
        return false;
    *value = v;
    return true;
}

} // namespace

extern "C" {

// On success the caller owns the array in `*indexes`; on failure neither output is written. "All"
// is matched in any case but only as the whole list, so "1,All" fails.
bool bandlist_to_bindex_array(const char *text, const DatasetHeader *header, int32_t **indexes,
                              int32_t *count) {
    if (!header || !indexes || !count)
        return false;
    const int bands = header->rasterinfo.NrOfBands;
    std::vector<bool> chosen(static_cast<size_t>(bands > 0 ? bands : 0), false);
    std::string list = trimmed(text ? text : "");
    if (!list.empty() && strcasecmp(list.c_str(), "All") != 0) {
        size_t start = 0;
        // `<=` lets a trailing comma give one last empty item, which is skipped; `start` then
        // passes the size and the loop ends.
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            std::string item = trimmed(list.substr(start, end - start));
            start = end + 1;
            if (item.empty())
                continue;
            // Splits at the first dash, so "1-2-3" fails on its second half "2-3", and "-3" on its
            // empty first half.
            size_t dash = item.find('-');
            int first = 0, last = 0;
            if (dash == std::string::npos) {
                if (!band_number(item, bands, &first))
                    return false;
                last = first;
            } else if (!band_number(trimmed(item.substr(0, dash)), bands, &first) ||
                       !band_number(trimmed(item.substr(dash + 1)), bands, &last) || last < first) {
                return false;
            }
            for (int b = first; b <= last; ++b)
                chosen[static_cast<size_t>(b - 1)] = true;
        }
    }
    int32_t n = 0;
    for (bool c : chosen)
        n += c ? 1 : 0;
    bool every = n == 0;
    if (every)
        n = bands > 0 ? bands : 0;
    // One spare element keeps the allocation non-empty when there are no bands.
    auto *out =
        static_cast<int32_t *>(malloc_or_die(static_cast<uint32_t>(n + 1) * sizeof(int32_t)));
    int32_t k = 0;
    for (int b = 0; b < bands; ++b)
        if (every || chosen[static_cast<size_t>(b)])
            out[k++] = b;
    *indexes = out;
    *count = n;
    return true;
}

} // extern "C"
