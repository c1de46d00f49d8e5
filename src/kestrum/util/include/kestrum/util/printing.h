#pragma once
// Printing through CUPS: printers found by exact name, the default destination, and text
// files laid out in a fixed-pitch font on pages and sent as PDF. CUPS is loaded when first
// needed, so that programs run on machines without it.

#include "kestrum/util/dib.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {

// A printer's description; free with ef_printer.
struct KsmPrinterInfo {
    char *server;   // the CUPS server
    char *printer;  // the destination's name
    char *share;    // empty: CUPS queues are not shared by name
    char *port;     // the device URI
    char *driver;   // make and model
    char *comment;  // printer-info
    char *location; // printer-location
    int32_t status; // printer-state (3 idle, 4 processing, 5 stopped), 0 when unknown
    int32_t is_default;
};

// A print target: the destination and the state of the document being started.
struct KsmPrintDC;

KsmPrinterInfo *ea_printer(const char *name);
void ef_printer(KsmPrinterInfo *info);
KsmPrintDC *ea_printer_dc(const char *name);
void ef_printer_dc(KsmPrintDC *dc);
// The destination of a print target.
const char *ksm_printer_dc_name(const KsmPrintDC *dc);
int pm_get_dc_and_name(void *owner, KsmPrintDC **dc, char **device_name);
int InitPrinting(ksm_hdib dib, KsmPrintDC *dc);
const char *get_printer_error(void);
int win32_print_file(const char *document, const char *file, int point_size);

// The print dialog belongs to the window toolkit, which installs it here; it returns 1 with a
// new destination name when the user chose one.
typedef int (*ksm_print_dialog_hook)(void *owner, char **destination);
ksm_print_dialog_hook ksm_set_print_dialog_hook(ksm_print_dialog_hook hook);

// Page geometry in hundredths of a millimetre: the whole sheet and its printable area.
struct KsmPrintPage {
    int32_t sheet_width;
    int32_t sheet_height;
    int32_t left;   // printable area's offset from the sheet's left edge
    int32_t bottom; // and from its bottom edge
    int32_t width;  // printable width
    int32_t height; // printable height
    int32_t dpi;    // device resolution, used for the font height
};
// The text-file layout of win32_print_file, written as PDF: 1 on success, with the number of
// pages; 0 when the input cannot be read or the output not written.
// What a destination prints: its default resolution (dots per inch across and down; 300 when it
// states none) and the printable area of its default media, also in dots. The default media is
// the "media" or "PageSize" that the client settings (lpoptions) or the queue keep for it, else
// the queue's "media-default". 1, or 0 with the printer error set when there is no such
// destination.
struct KsmPrinterCaps {
    double dpi_across;
    double dpi_down;
    int32_t width_dots;
    int32_t height_dots;
    KsmPrintPage page;
};
int ksm_printer_capabilities(const char *name, KsmPrinterCaps *caps);
// The same for a paper the destination is asked for by name (a CUPS media or page-size name,
// "A4", "iso_a4_210x297mm"); a null or empty name, or one the destination does not know, gives
// its default media.
int ksm_printer_capabilities_for_media(const char *name, const char *media, KsmPrinterCaps *caps);

int ksm_print_text_to_pdf(const char *text_file, const char *pdf_file, const char *title,
                          int point_size, const KsmPrintPage *page, int *pages);

} // extern "C"

// The options CUPS keeps for a destination (media, orientation-requested, sides, ...), without
// its attributes that describe the printer (printer-*, marker-*, device-uri); false, with the
// printer error set, when there is no such destination.
bool ksm_printer_options(const char *name,
                         std::vector<std::pair<std::string, std::string>> &options);
