#pragma once
// Which image windows hold algorithms with changes that were never saved. A window's algorithm
// is kept as it reads when it is opened, loaded or saved; it has unsaved changes when it no
// longer reads so. The view (extents, the time of the last write) is no change of the algorithm.
#include <string>

struct DestStruct;

// The window's algorithm, as it stands, counts as saved.
void dest_keep_algorithm(DestStruct *dest);
bool dest_has_unsaved_changes(const DestStruct *dest);
// The paragraph of the exit question that names the windows with unsaved changes; empty when
// there are none.
std::string unsaved_windows_preamble();
