#pragma once
// Printing and saving the text of the batch windows, and the hardcopy information of a script.
// These run on the GUI thread; each answers the warning to show, empty when all went well.

#include <string>

struct Hardcopyinfo;

// Prints the text on the line printer of the current configuration through a private temporary
// file that is removed afterwards.
std::string be_print_text(const char *text);

// Saves the text to the file.
std::string be_save_text(const char *path, const char *text);

// The hardcopy information for a script: with `pc_printing` the program's printer is described
// by `printer` (null: none chosen); otherwise the hardcopy control file `control_file` (its
// extension made ".hc", relative names under `directory`) is read. Null when there is none.
Hardcopyinfo *be_hardcopy_info_build(int pc_printing, Hardcopyinfo *(*printer)(),
                                     const char *control_file, const char *directory);

// The hardcopy information of a CUPS queue: its description as the name, the queue name as the
// comments, its default resolution and printable dots. Null when the queue is not known.
Hardcopyinfo *be_printer_hardcopyinfo(const char *queue, const char *description);

// The hardcopy information request (GUI thread): frees the record of the previous request, builds
// a new one from the preferences "Default PC Printing Flag" and "Default Hardcopy Control File"
// of the main program (a relative control file under the installation's hardcopy directory) and,
// when there is one, stores it in the script's variable BE_HARDCOPY_INFO. The record is the
// request's own until the next request or be_hardcopy_request_release.
void be_hardcopy_request();
// The same record without storing it: the waiting script stores it itself.
struct Hardcopyinfo;
Hardcopyinfo *be_hardcopy_request_build();
void be_hardcopy_request_release();
