#pragma once
// kwv_compress_gui: the compressor's dialog front end. The program's start-up and its passes,
// with hooks that the test probe sets.
#include "rovuzu/rovuzu.h"

#include <string>

namespace kwv_compress_gui {

struct Hooks {
    void (*progress_open)(vdialog *dialog) = nullptr; // the progress dialog is open
    void (*caption)(const char *text) = nullptr;      // the progress dialog's caption changed
    void (*report_shown)() = nullptr;                 // a message box is on the screen
    void (*main_open)(vdialog *dialog) = nullptr;     // the main dialog is open
    void (*question)() = nullptr;                     // a yes/no question is on the screen
};

int kwv_compress_gui_main(int argc, char **argv, const Hooks *hooks);

// A message box with an OK button over the window; returns once it is confirmed.
void message_box(vwindow *parent, const std::string &text, bool success = false);
// A question with Yes and No under the title; true for Yes.
bool ask_yes_no(vwindow *parent, const std::string &text, const char *title);
// A change of an item of the open main dialog, as the user would make it.
void probe_change(vdialogItem *item, int code);

} // namespace kwv_compress_gui
