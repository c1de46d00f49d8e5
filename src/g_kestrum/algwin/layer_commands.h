#pragma once
// The algorithm window's layer and surface commands. GUI thread only.
#include "rovuzu/rovuzu.h"

// Runs a command of the window's table that changes layers or surfaces.
void layer_commands_run(int command);
// Fills the dynamic-link layer menu of the Compose button.
void layer_commands_fill_link_menu(vmenu *menu);
