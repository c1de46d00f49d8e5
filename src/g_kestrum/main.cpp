// g_kestrum: the suite's interactive program.
#include "startup.h"

int main(int argc, char **argv) {
    return shell_main(argc, argv, ShellOptions{});
}
