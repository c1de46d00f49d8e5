#pragma once
// Registering the INFO tables of a saved workstation coverage in its workspace's INFO directory.
#include "kestrum/arcinfo/arc_coverage.h"

#include <string>

namespace arcinfo {

// Writes the TIC, BND, AAT and PAT tables of the coverage (definition and data files) and appends
// their records to the table list, holding an exclusive lock on the list from the choice of the
// table numbers to the last append. False after recording the failure.
bool register_info_tables(const std::string &workspace, const char *cover, bool ext_naming,
                          bool big, bool dbl, const ArcCoverage *c, int tic_records);

// Records a failure to save a coverage: the message (a format with at most one %s, filled from
// arg) after the saving function's name. Returns 1.
int save_failed(const char *format, const std::string &arg = std::string());

} // namespace arcinfo
