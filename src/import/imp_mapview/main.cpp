/*
 * Passes the command line to the MapView import and returns its status.
 */
#include "mapview_records.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_mapview_main(argc, argv);
}
