// Opens dataset headers through the core's header read, as any program of the suite opens one,
// for as long as its standard input asks: each line is a folder and the headers to open there,
// separated by tabs. For each header it prints a line, "NAME: ok" or "NAME: " and the library's
// error, then an empty line once the line's headers were all tried. Ends with 0 at the end of
// its input. One process serves all of a campaign's reads: starting a sanitized program for
// each read cost more than the reads.

#include "../../support/tab_fields.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void open_headers(const std::vector<std::string> &request) {
    if (chdir(request[0].c_str()) != 0) {
        std::printf("%s: %s\n", request[0].c_str(), std::strerror(errno));
        return;
    }
    for (std::size_t i = 1; i < request.size(); ++i) {
        const char *name = request[i].c_str();
        DatasetHeader *header = nullptr;
        if (eg_dshdr(&header, name) == 0)
            std::printf("%s: ok\n", name);
        else {
            // On one line: an empty one ends the answer.
            std::string error = KSS_error_text();
            std::replace(error.begin(), error.end(), '\n', ' ');
            std::printf("%s: %s\n", name, error.c_str());
        }
        if (header)
            ef_dshdr(header);
    }
}

} // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        open_headers(tab_fields::split(line));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
