#pragma once
// The algorithm window's algorithm page (datum, projection and rotation of the algorithm's
// coordinate space) and its 3-D view settings with the terrain-detail read-out. GUI thread only.
#include "rovuzu/rovuzu.h"

void alg_pages_setup(vdialog *dialog);
void alg_page_update();
// Commits a typed rotation that has not been entered yet.
void alg_rotation_commit();
void alg_datum_button();

void terrain_items_setup(vdialog *dialog);
void terrain_items_update();
void terrain_command(int command);
