// Page 2 of the gridding wizard: the data sources.
#include "gridwizard.h"

#include "ksmguig/notices.h"

void grid_sources_init() {}
void grid_sources_enter() {}
int grid_sources_check() {
    grid_sources_enter();
    if (!grid_wizard().data_sources) {
        g_pop_warning(grid_wizard().dialog, "%s", "Please specify a datasource");
        return 1;
    }
    return 0;
}
void grid_sources_refresh(KSMProjectgridlayerinputinfo *) {}
