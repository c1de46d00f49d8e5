#pragma once
// The class editor: the classes of a dataset header as a scrolling column of rows (class
// number, name, colour), renamed and coloured one by one or given default colours generated from
// their statistics. One class editor at a time; GUI thread only.
#include "rovuzu/rovuzu.h"

struct DatasetHeader;

// Gives each region of the header except "All" (any case) the colour of its mean in three bands
// (1-based) placed within 2.5 standard deviations of the whole image's mean ("All" of the header,
// or of the dataset its SourceDataset names): 0 at 2.5 below, 65535 at 2.5 above. On failure
// *message is a new string (free with safe_free) and the regions before the failing one keep
// their new colours; else null.
void generate_default_colours(DatasetHeader *header, int red_band, int green_band, int blue_band,
                              char **message);

// Called on OK when a name or colour was changed: the header the editor was opened on, and the
// edited copy (its regions in the same order). Cancel drops the edits.
using g_classedit_done = void (*)(void *data, const DatasetHeader *opened_on,
                                  const DatasetHeader *edited);

// Opens the class editor on a copy of the header; 1, or 0 when the library's dialogs are missing
// (reported on the error stream).
int g_ksm_classedit(const DatasetHeader *header);
int g_ksm_classedit_cont(const DatasetHeader *header, g_classedit_done done, void *data);

// Copies the class names and colours of an edited copy onto a header, region by region in
// order: the number of regions whose name or colour changed, or -1 (nothing changed) when the
// two hold different numbers of regions.
int g_classedit_apply(DatasetHeader *header, const DatasetHeader *edited);
