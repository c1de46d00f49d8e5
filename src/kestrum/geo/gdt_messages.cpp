// Message composition of the geodetic library: "<severity><level>:<text>" passed to the
// handler that the caller installed.

#include "kestrum/geo/coordsys.h"

#include <cstdio>

namespace {

gdt_error_handler handler = nullptr;
bool handler_silenced = false;
int last_level = 3; // the first level-0 message of the process shows level 1
char message[1024];

} // namespace

extern "C" {

int gdt_install_error(gdt_error_handler h) {
    handler = h;
    handler_silenced = false;
    return 0;
}

int gdt_install_error_f(gdt_error_handler h) {
    handler = h;
    handler_silenced = true;
    return 0;
}

int gdt_i_error(const char *text) {
    return handler ? handler(text) : 0;
}

int gdt_f_error(const char *, gdt_error_handler) {
    return 0;
}

void gdt_combine_error(int severity, int level, const char *text) {
    if (!handler)
        return;
    char letter = severity == GDT_SEV_P   ? 'P'
                  : severity == GDT_SEV_S ? 'S'
                  : severity == GDT_SEV_U ? 'U'
                                          : ' ';
    char digit = ' ';
    if (level >= 1 && level <= 3)
        digit = static_cast<char>('0' + level);
    else if (level == 0)
        digit = last_level == 3 ? '1' : '2';
    last_level = level;
    std::snprintf(message, sizeof message, "%c%c:%s", letter, digit, text ? text : "");
    if (handler_silenced)
        gdt_f_error(message, handler);
    else
        gdt_i_error(message);
}

} // extern "C"
