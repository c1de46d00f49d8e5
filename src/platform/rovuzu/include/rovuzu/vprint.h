#pragma once
// The page set-up dialog of a printer (Qt Print Support over CUPS).
#include "rovuzu/vbase.h"

#include <string>

// Shows the page set-up dialog of the printer (orientation and paper), modal over the parent
// window (null: none), opened on the given orientation (1 portrait, 2 landscape) and paper (a
// CUPS media or page-size name, "" for the printer's default). On OK: 1 with the chosen
// orientation and paper (the page size's name, such as "A4"); on Cancel 0, the values untouched.
int vprintPageSetup(vwindow *parent, const char *printer, int *orientation, std::string *paper);
