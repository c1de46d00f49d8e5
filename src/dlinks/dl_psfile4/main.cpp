// dl_psfile4: scales a PostScript page of 8.5 x 5.666666 inches, the file the parameter string
// names, into the item's box and draws it in the item's PSColor. Exit 1 with a message when the
// file cannot be read.
#include "dlinks/ps_file.h"

int main(int argc, char **argv) {
    return dlinks::copy_ps_page(argc, argv, dlinks::PsPage::short_in_colour);
}
