/*
 * Starts the ground-truth import in its geographic form, with angles.
 */
#include "ground_truth.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_groundtruth_main(argc, argv, true);
}
