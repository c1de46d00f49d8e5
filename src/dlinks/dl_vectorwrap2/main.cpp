// dl_vectorwrap2: runs ksmps_ksvec from KSMBIN with the link's fifteen arguments between "GS"
// and "GR". Exit 1 with a message when the file is missing or the drawing fails.
#include "dlinks/child_link.h"

int main(int argc, char **argv) {
    return dlinks::wrap_vector_link(argc, argv, "invalid", "GS\n");
}
