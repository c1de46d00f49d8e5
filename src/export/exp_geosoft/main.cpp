/*
 * Runs the Geosoft export and returns its status as the exit code.
 */
#include "exp_geosoft.h"

int main(int argc, char **argv) {
    return kestrum::exp::exp_geosoft_main(argc, argv);
}
