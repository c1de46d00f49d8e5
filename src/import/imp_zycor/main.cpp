/*
 * Runs the Zycor importer and exits with its status.
 */
#include "zycor_reader.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_zycor_main(argc, argv);
}
