// Preloaded into a program under test (LD_PRELOAD), this library hears every dataset header the
// program reads through the core library's read hook and appends the name, one a line, to the
// file that KESTRUM_HEADER_READS names. Without that variable it does nothing. The programs the
// program starts are not preloaded.
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <cstdlib>

namespace {

FILE *reads = nullptr;

void heard(const char *path) {
    std::fprintf(reads, "%s\n", path);
    std::fflush(reads);
}

[[gnu::constructor]] void listen() {
    const char *file = std::getenv("KESTRUM_HEADER_READS");
    if (!file || !*file)
        return;
    unsetenv("LD_PRELOAD");
    reads = std::fopen(file, "a");
    if (reads)
        KSS_set_dshdr_read_hook(&heard);
}

} // namespace
