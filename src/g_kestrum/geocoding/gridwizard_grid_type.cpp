// Page 4 of the gridding wizard: the gridding method of each band.
#include "gridwizard.h"

void grid_type_init() {}
void grid_type_enter() {}
