/*
 * Runs the ASCII line import in its fixed-column contour form.
 */
#include "ascii_lines.h"

int main(int argc, char **argv) {
    return kestrum::imp::imp_ascii_lines_main(argc, argv, kestrum::imp::LineForm::contour);
}
