#pragma once
// kwv_compress_gui: the compressor's dialog front end. The program's start-up and its passes,
// with hooks that the test probe sets.
#include "rovuzu/rovuzu.h"

namespace kwv_compress_gui {

struct Hooks {
    void (*progress_open)(vdialog *dialog) = nullptr; // the progress dialog is open
    void (*caption)(const char *text) = nullptr;      // the progress dialog's caption changed
    void (*report_shown)() = nullptr;                 // the completion report is on the screen
};

int kwv_compress_gui_main(int argc, char **argv, const Hooks *hooks);

} // namespace kwv_compress_gui
