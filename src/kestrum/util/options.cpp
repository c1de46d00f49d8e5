// The switch reader of the console programs and the debugging printer.
#include "kestrum/util/options.h"

#include "kestrum/platform/memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Where the next call reads: inside argument `position_index` of `position_argv`, `position`
// characters in; 0 means "start at the next argument". Only the offset is kept, never a pointer
// into the vector: a caller that starts over (ksm_optind set back, or another vector, as a
// program that stopped in a cluster after a usage error and reads switches again) may have
// freed the old one. Another vector or index starts afresh at the new argument.
size_t position = 0;
char *const *position_argv = nullptr;
int position_index = 0;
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
    if (position != 0 &&
        (argv != position_argv || ksm_optind != position_index || ksm_optind < 1 ||
         ksm_optind >= argc || !argv[ksm_optind] || strlen(argv[ksm_optind]) <= position))
        position = 0;
    if (position == 0) {
        if (ksm_optind < 1 || ksm_optind >= argc || !argv[ksm_optind] ||
            argv[ksm_optind][0] != '-' || argv[ksm_optind][1] == '\0')
            return -1;
        if (strcmp(argv[ksm_optind], "--") == 0) {
            ++ksm_optind;
            return -1;
        }
        position = 1;
        position_argv = argv;
        position_index = ksm_optind;
    }
    const char *here = argv[ksm_optind] + position;
    ksm_optopt = static_cast<unsigned char>(*here++);
    ++position;
    const bool used_up = *here == '\0';
    const char *spec = ksm_optopt == ':' ? nullptr : strchr(options, ksm_optopt);
    if (!spec) {
        if (used_up) {
            ++ksm_optind;
            position = 0;
        }
        if (ksm_opterr)
            fprintf(stderr, "%s: illegal option -- %c\n", base_name(argv[0]), ksm_optopt);
        return '?';
    }
    if (spec[1] != ':') {
        ksm_optarg = nullptr;
        if (used_up) {
            ++ksm_optind;
            position = 0;
        }
        return ksm_optopt;
    }
    position = 0;
    if (!used_up) {
        ksm_optarg = const_cast<char *>(here);
        ++ksm_optind;
    } else if (ksm_optind + 1 < argc) {
        ksm_optarg = argv[ksm_optind + 1];
        ksm_optind += 2;
    } else {
        ++ksm_optind;
        ksm_optarg = nullptr;
        if (ksm_opterr)
            fprintf(stderr, "%s: option requires an argument -- %c\n", base_name(argv[0]),
                    ksm_optopt);
        return '?';
    }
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
