// Opens each dataset header named on the command line through the core's header read, as any
// program of the suite opens one, and prints "NAME: ok" or "NAME: " and the library's error.
// Ends with 0 once all were tried.

#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        DatasetHeader *header = nullptr;
        if (eg_dshdr(&header, argv[i]) == 0)
            std::printf("%s: ok\n", argv[i]);
        else
            std::printf("%s: %s\n", argv[i], KSS_error_text());
        if (header)
            ef_dshdr(header);
    }
    return 0;
}
