#pragma once
// What stands behind the selected tree row: the Algorithm Properties window for a surface, the
// dataset information window or a notice for a layer; and the hook that hands new comments of
// an algorithm file to the image windows showing it. GUI thread only.
#include "rovuzu/rovuzu.h"

void algtree_show_properties();
void alg_properties_open();
void alg_properties_close();
void alg_properties_fill();
vdialog *alg_properties_dialog();
int notify_dests_of_comments(int kind, const char *file_name, const char *comments);
