#pragma once
// The traverse window: raster values of one or more bands along the selected annotation line,
// drawn as curves and saved as a text file at a chosen number of points. GUI thread only.
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct DatasetHeader;

void extract_traverse_cb(vobject *item);
void traverse_close();
// The 0-based band indices of a band-list text such as "2-3,1" for a dataset of `bands` bands:
// true when the text was valid; otherwise the indices are band 0 alone.
bool traverse_band_indices(const char *text, int bands, std::vector<int> *indices);
// The graph's legend text of the band at `position` in the band list (`band` its 0-based number):
// "2 : Red" with the band's description, "2 :" when the header gives none.
std::string traverse_legend_label(const DatasetHeader *header, int band, int position);
// The band chooser's answer: the band list, then a new extraction.
void traverse_set_band_list(const char *text);
// Writes the traverse at `points` points to the file: 0, or -1 after the notice.
int traverse_save_write(const char *name, int points);
// The dialogs once they were opened (for tests).
vdialog *traverse_dialog();
vdialog *traverse_save_dialog();
