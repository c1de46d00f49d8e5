// Page 5 of the gridding wizard: the output, its extents and coordinate space, and the run.
#include "gridwizard.h"

void grid_output_page_init() {}
void grid_output_page_enter() {}
void grid_run_start() {}
const char *grid_run_temp_project() {
    return nullptr;
}
