#pragma once
// The process's current printer set-up: a CUPS destination with its device mode (orientation,
// media and the destination's other options, see kestrum/hardcopy/printer_device_mode.h), its
// device names, name, description and print target. It is handed to the hardcopy engine through
// the printer device file PRNDEV and kept between sessions in the preference store. The first
// set-up also installs the core library's print-dialog hook. GUI thread only.
#include "rovuzu/rovuzu.h"

#include <cstdint>

struct KsmPrintDC;

// Set-up types:
//   0 the default destination, without a dialog     1 as 0, then the device file is written
//   2 the page set-up dialog (orientation and paper) over the parent, then the device file
//   3 back to the set-up kept before the last type 2, then the device file
//   4 the set-up of the device file (type 0 when it cannot be read)
//   5 the set-up written to the preferences (result 0)
//   6 the set-up of the preferences (type 0 when none is stored)
// Results: 1 when a set-up was made or a dialog cancelled, 0 when there is none (no default
// destination, or a print target that could not be made); other types 0.
int g_win32_printer_setup(int type, vwindow *parent);
// The current set-up's destination name, its description ("printer-info", else the name) and
// print target; each first takes the default destination when no set-up was made. The strings
// and the target belong to the module.
const char *g_win32_printer_name();
const char *g_win32_printer_desc();
KsmPrintDC *g_win32_printer_dc();
// The paper the current print target prints on: the CUPS media or page-size name of the set-up
// it was made from ("A4", "iso_a4_210x297mm"); "" for the destination's default media.
const char *g_win32_printer_media();
// Writes the device file from a device mode and a name; with a null device mode from the
// current set-up (0 when there is none). 1 on success, 0 on failure.
int save_printer_setup_to_file(const void *device_mode, std::uint32_t size, const char *name);
void g_win32_psetup_cleanup(); // nothing to do
