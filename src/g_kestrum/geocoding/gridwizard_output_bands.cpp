// Page 3 of the gridding wizard: the output bands.
#include "gridwizard.h"

void grid_bands_create() {}
void grid_bands_enter(int) {}
void grid_bands_refresh() {}
void grid_bands_reset_mode() {}
