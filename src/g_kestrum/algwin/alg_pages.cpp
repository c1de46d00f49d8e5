// The algorithm page and the 3-D settings of the algorithm window.
#include "alg_pages.h"

void alg_pages_setup(vdialog *) {}
void alg_page_update() {}
void alg_rotation_commit() {}
void alg_datum_button() {}
void terrain_items_setup(vdialog *) {}
void terrain_items_update() {}
void terrain_command(int) {}
