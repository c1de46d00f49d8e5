// ksm_envinfo: shows the environment that the core library derives at load from the
// installation directory, and the site variables of the installation's site file.
#include "kestrum/console.h"

#include <cstdlib>

int main(int argc, char **argv) {
    progname = argc > 0 ? argv[0] : "ksm_envinfo";
    static const char *const names[] = {"KSM_MACHINE_TYPE", "KESTRUM", "KSMBIN", "KSMDSDIR",
                                        "KSMSCRIPTS", "KSMTMP", "GSHOME", "GS_LIB"};
    for (const char *n : names) {
        const char *v = getenv(n);
        ksm_printf("%-18s %s\n", n, v ? v : "(unset)");
    }
    return 0;
}
