// ksmhe: prints an algorithm strip by strip through a hardcopy control file's filter and output
// programs, or on a CUPS printer; with -x or -S its set-up dialog.

#include "print_dialog.h"

int main(int argc, char **argv) {
    return ksmhe::engine_main(argc, argv, nullptr);
}
