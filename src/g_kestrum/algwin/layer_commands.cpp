// Layer and surface commands of the algorithm window.
#include "layer_commands.h"

void layer_commands_run(int) {}
void layer_commands_fill_link_menu(vmenu *) {}
