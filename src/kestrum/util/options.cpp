// The switch reader of the console programs and the debugging printer.
#include "kestrum/util/options.h"

#include "kestrum/platform/memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Position inside the current argument; "" means "start at the next argument". It is reset as
// soon as an argument is used up so that it never points into an argument vector that is gone.
const char *position = "";
char *dbprintf_name = nullptr;

const char *base_name(const char *path) {
    if (!path)
        return "";
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

extern "C" {

char *ksm_optarg = nullptr;
int ksm_optind = 1;
int ksm_opterr = 1;
int ksm_optopt = 0;

int ksm_getopt(int argc, char *const argv[], const char *options) {
    if (!options)
        options = "";
    if (*position == '\0') {
        if (ksm_optind < 1 || ksm_optind >= argc || !argv[ksm_optind] ||
            argv[ksm_optind][0] != '-' || argv[ksm_optind][1] == '\0')
            return -1;
        if (strcmp(argv[ksm_optind], "--") == 0) {
            ++ksm_optind;
            return -1;
        }
        position = argv[ksm_optind] + 1;
    }
    ksm_optopt = static_cast<unsigned char>(*position++);
    const char *spec = ksm_optopt == ':' ? nullptr : strchr(options, ksm_optopt);
    if (!spec) {
        if (*position == '\0') {
            ++ksm_optind;
            position = "";
        }
        if (ksm_opterr)
            fprintf(stderr, "%s: illegal option -- %c\n", base_name(argv[0]), ksm_optopt);
        return '?';
    }
    if (spec[1] != ':') {
        ksm_optarg = nullptr;
        if (*position == '\0') {
            ++ksm_optind;
            position = "";
        }
        return ksm_optopt;
    }
    if (*position != '\0') {
        ksm_optarg = const_cast<char *>(position);
        ++ksm_optind;
    } else if (ksm_optind + 1 < argc) {
        ksm_optarg = argv[ksm_optind + 1];
        ksm_optind += 2;
    } else {
        ++ksm_optind;
        position = "";
        ksm_optarg = nullptr;
        if (ksm_opterr)
            fprintf(stderr, "%s: option requires an argument -- %c\n", base_name(argv[0]),
                    ksm_optopt);
        return '?';
    }
    position = "";
    return ksm_optopt;
}

void init_dbprintf_progname(const char *name) {
    if (!name)
        return;
    safe_free(dbprintf_name);
    dbprintf_name = strsave(name);
}

void dbprintf(const char *format, ...) {
    if (!format)
        return;
    if (dbprintf_name)
        fprintf(stderr, "%s: ", dbprintf_name);
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    fflush(stderr);
}

} // extern "C"
