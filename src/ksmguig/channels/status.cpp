// Progress lines of back ends and the status text of their parents.
#include "ksmguig/status.h"

#include "ksmguig/vcomm.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kPrefix[] = "COMPLETE:";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr long kTrimAbove = 4096;
constexpr long kTrimBlock = 1024;

std::atomic<int> g_last_percent{-1};
vtextitem *g_status_view = nullptr;

} // namespace

void g_status_update_gauge(int percent) {
    if (g_last_percent.exchange(percent) != percent)
        g_vcomm_printf("%s %d\n", kPrefix, percent);
}

int g_status_is_percent_complete(const char *text) {
    return text && std::strncmp(text, kPrefix, kPrefixLength) == 0 ? 1 : 0;
}

int g_status_extract_percent_complete(const char *text) {
    if (!text || std::strlen(text) < kPrefixLength)
        return 0;
    // As atoi reads it, but a number beyond an int stops at the bound instead of wrapping (a
    // child's 4294967396 would read as 100, finished).
    long v = std::strtol(text + kPrefixLength, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

void g_status_init(vtextitem *view) {
    g_status_view = view;
    vtextitemSetText(view, "");
    vtextitemSetSelection(view, 0, 0);
}

void g_status_append_text(const char *text) {
    vtextitem *v = g_status_view;
    if (long(std::strlen(vtextitemGetText(v))) > kTrimAbove) {
        vtextitemSetSelection(v, 0, kTrimBlock);
        vtextitemReplaceSelection(v, "");
    }
    long end = long(std::strlen(vtextitemGetText(v)));
    vtextitemSetSelection(v, end, end);
    vtextitemReplaceSelection(v, text ? text : "");
    end = long(std::strlen(vtextitemGetText(v)));
    vtextitemSetSelection(v, end, end);
}
