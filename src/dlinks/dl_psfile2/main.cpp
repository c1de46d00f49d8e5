// dl_psfile2: scales a PostScript page of 8.5 x 11 inches, the file the parameter string names,
// into the item's box. Exit 1 with a message when the file cannot be read.
#include "dlinks/ps_file.h"

int main(int argc, char **argv) {
    return dlinks::copy_ps_page(argc, argv, dlinks::PsPage::letter);
}
