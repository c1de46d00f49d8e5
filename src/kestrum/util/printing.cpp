/*
 * Finds printers through CUPS and prints text files on them by first laying the text out as a PDF.
 * The CUPS library is loaded at run time, and each query takes a fresh list of destinations whose
 * entries live only as long as that list. Printing picks the default destination, works out its
 * paper, breaks the text into lines and pages, writes a temporary PDF and hands it to CUPS. The
 * printer lookups leave a message in one shared buffer when they fail, which callers fetch
 * afterwards. Lengths are in hundredths of a millimetre until they are turned into PDF points or
 * printer dots.
 */
#include "kestrum/util/printing.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cups/cups.h>
#include <dlfcn.h>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

// Made by ea_printer_dc or pm_get_dc_and_name with only the printer name set; InitPrinting fills
// in the rest. It must be released with ef_printer_dc, since it is created with new.
struct KsmPrintDC {
    std::string printer;
    std::string document;
    bool started = false;
    int page = 0;
};

namespace {

// Holds the text of the latest failure. A later success does not clear it, so it means something
// only right after a failed call.
char printer_error[512];
ksm_print_dialog_hook print_dialog_hook = nullptr;

// The parts of CUPS used here, bound at run time.
struct Cups {
    // Set last, once the required functions are bound; null means the table must not be used.
    void *lib = nullptr;
    int (*getDests)(cups_dest_t **) = nullptr;
    void (*freeDests)(int, cups_dest_t *) = nullptr;
    const char *(*getOption)(const char *, int, cups_option_t *) = nullptr;
    int (*printFile)(const char *, const char *, const char *, int, cups_option_t *) = nullptr;
    const char *(*lastErrorString)() = nullptr;
    const char *(*server)() = nullptr;
    // From here on the pointers may stay null in a usable table, so they are tested before each
    // use.
    void (*setServer)(const char *) = nullptr;
    cups_dinfo_t *(*copyDestInfo)(http_t *, cups_dest_t *) = nullptr;
    void (*freeDestInfo)(cups_dinfo_t *) = nullptr;
    int (*mediaDefault)(http_t *, cups_dest_t *, cups_dinfo_t *, unsigned, cups_size_t *) = nullptr;
    int (*mediaByName)(http_t *, cups_dest_t *, cups_dinfo_t *, const char *, unsigned,
                       cups_size_t *) = nullptr;
    pwg_media_t *(*mediaForPpd)(const char *) = nullptr;
    pwg_media_t *(*mediaForLegacy)(const char *) = nullptr;
    ipp_attribute_t *(*findDefault)(http_t *, cups_dest_t *, cups_dinfo_t *,
                                    const char *) = nullptr;
    int (*getResolution)(ipp_attribute_t *, int, int *, ipp_res_t *) = nullptr;
    const char *(*getString)(ipp_attribute_t *, int, const char **) = nullptr;
};

// Loads the library on the first call and returns null on this and later calls if that fails; a
// failed load is not tried again.
const Cups *cups() {
    static Cups c;
    static bool tried = false;
    // Held during the whole load, so a second thread waits for the finished table instead of
    // seeing it half filled.
    kestrum::MutexGuard g(csect);
    if (tried)
        return c.lib ? &c : nullptr;
    tried = true;
    void *lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return nullptr;
    // Casts the symbol to the type of the member it is stored in, so the member declarations must
    // match the real CUPS signatures.
    auto bind = [&](auto &f, const char *name) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
        return f != nullptr;
    };
    // Without these functions no printer can be listed or printed on, so one missing name makes
    // the load fail.
    bool ok = bind(c.getDests, "cupsGetDests") && bind(c.freeDests, "cupsFreeDests") &&
              bind(c.getOption, "cupsGetOption") && bind(c.printFile, "cupsPrintFile") &&
              bind(c.lastErrorString, "cupsLastErrorString") && bind(c.server, "cupsServer");
    // The results are ignored on purpose: a library lacking one of these still works, with less
    // known about paper and resolution.
    bind(c.setServer, "cupsSetServer");
    bind(c.copyDestInfo, "cupsCopyDestInfo");
    bind(c.freeDestInfo, "cupsFreeDestInfo");
    bind(c.mediaDefault, "cupsGetDestMediaDefault");
    bind(c.mediaByName, "cupsGetDestMediaByName");
    bind(c.mediaForPpd, "pwgMediaForPPD");
    bind(c.mediaForLegacy, "pwgMediaForLegacy");
    bind(c.findDefault, "cupsFindDestDefault");
    bind(c.getResolution, "ippGetResolution");
    bind(c.getString, "ippGetString");
    if (!ok) {
        // Some members may still point into the closed library, but c.lib is null, so the table is
        // not handed out.
        dlclose(lib);
        return nullptr;
    }
    c.lib = lib;
    return &c;
}

void set_printer_error(const char *first, const char *second, bool system) {
    if (second)
        snprintf(printer_error, sizeof printer_error, "%s\n%s\n", first, second);
    else
        snprintf(printer_error, sizeof printer_error, "%s\n", first);
    // This comes last because it appends to the text just written.
    if (system)
        append_system_error(printer_error, sizeof printer_error);
}

// All destinations, freed on destruction.
struct Dests {
    // The library may be null; the list then stays empty and the lookups return null, so callers
    // can build this before testing the library.
    const Cups *c;
    cups_dest_t *list = nullptr;
    int count = 0;
    explicit Dests(const Cups *cups_lib) : c(cups_lib) {
        if (!c)
            return;
        // The server is taken afresh from the environment and the client settings each time.
        if (c->setServer)
            c->setServer(nullptr);
        count = c->getDests(&list);
    }
    ~Dests() {
        if (c && list)
            c->freeDests(count, list);
    }
    // A copy would free the same list twice.
    Dests(const Dests &) = delete;
    Dests &operator=(const Dests &) = delete;
    // The entry belongs to this object and must not be used after it is gone. Entries with an
    // instance name are passed over, so only the plain queue matches. The name must not be null.
    cups_dest_t *find(const char *name) const {
        for (int i = 0; i < count; ++i)
            if (!list[i].instance && strcmp(list[i].name, name) == 0)
                return &list[i];
        return nullptr;
    }
    cups_dest_t *default_dest() const {
        for (int i = 0; i < count; ++i)
            if (list[i].is_default)
                return &list[i];
        return nullptr;
    }
};

// The copy outlives the destination list, and a missing option becomes an empty string, so
// ef_printer can free the fields alike.
char *option_copy(const Cups *c, cups_dest_t *d, const char *name) {
    const char *v = c->getOption(name, d->num_options, d->options);
    return strsave(v ? v : "");
}

// The paper a destination prints on unless asked for another: the "media" or "PageSize" option
// that the client settings (lpoptions) or the queue keep for it, else the queue's
// "media-default"; empty when none is given.
std::vector<std::string> default_media_names(const Cups *c, cups_dest_t *dest, cups_dinfo_t *info) {
    // The order matters: page_of takes the first name the destination recognises, so the client's
    // and queue's options win over "media-default".
    std::vector<std::string> names;
    for (const char *option : {"media", "PageSize"})
        if (const char *v = c->getOption(option, dest->num_options, dest->options); v && *v)
            names.emplace_back(v);
    if (c->findDefault && c->getString)
        if (ipp_attribute_t *a = c->findDefault(CUPS_HTTP_DEFAULT, dest, info, "media"))
            if (const char *v = c->getString(a, 0, nullptr); v && *v)
                names.emplace_back(v);
    return names;
}

// A destination's page, from the named media when it knows it, else from its default media; A4
// without margins otherwise.
KsmPrintPage page_of(const Cups *c, cups_dest_t *dest, const char *media = nullptr) {
    // The fallback is an A4 sheet, 210 by 297 mm, whose printable area is the whole sheet.
    KsmPrintPage p{21000, 29700, 0, 0, 21000, 29700, 600};
    if (!c || !dest || !c->copyDestInfo || !c->mediaDefault || !c->freeDestInfo)
        return p;
    cups_dinfo_t *info = c->copyDestInfo(CUPS_HTTP_DEFAULT, dest);
    cups_size_t size{};
    // A hit leaves its measurements in size, which the code below reads. A medium with no width or
    // length counts as unknown.
    auto by_name = [&](const char *name) {
        return name && *name && c->mediaByName &&
               c->mediaByName(CUPS_HTTP_DEFAULT, dest, info, name, 0, &size) && size.width > 0 &&
               size.length > 0;
    };
    // A page-size name ("A4", "Letter") is looked up by its PWG name, which every destination
    // knows its media by; a media option may add a source or type after a comma ("A4,Upper").
    auto known = [&](std::string name) {
        // "A4,Upper" is looked up as "A4". The name is tried as it stands first, since it may
        // already be one the destination uses.
        name = name.substr(0, name.find(','));
        const pwg_media_t *pwg = nullptr;
        return by_name(name.c_str()) ||
               (((c->mediaForPpd && (pwg = c->mediaForPpd(name.c_str()))) ||
                 (c->mediaForLegacy && (pwg = c->mediaForLegacy(name.c_str())))) &&
                by_name(pwg->pwg));
    };
    // An unknown medium is not an error: the search goes on with the default paper.
    bool named = info && media && *media && known(media);
    // CUPS's own default falls back to Letter for a queue whose page sizes do not match the PWG
    // sizes exactly (the PDF printer's A4 of 595 by 842 points): the default paper is looked up
    // by its name first.
    if (info && !named)
        for (const std::string &name : default_media_names(c, dest, info))
            if ((named = known(name)))
                break;
    // CUPS is asked for its default only when no name matched, because that call would overwrite
    // size.
    if (named || (info && c->mediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) &&
                  size.width > 0 && size.length > 0)) {
        p.sheet_width = size.width;
        p.sheet_height = size.length;
        p.left = size.left;
        p.bottom = size.bottom;
        // The printable area is the sheet less its margins: a 21000 wide sheet with 500 on each
        // side leaves 20000.
        p.width = size.width - size.left - size.right;
        p.height = size.length - size.top - size.bottom;
    }
    if (info)
        c->freeDestInfo(info);
    return p;
}

// Text of a line for a PDF string: bytes outside printable ASCII become octal escapes, read
// as WinAnsi (Latin-1 for the letters).
std::string pdf_string(const std::string &s) {
    std::string out;
    // The unsigned type keeps bytes above 127 positive; a negative value would break both the
    // range test and the octal text.
    for (unsigned char ch : s) {
        if (ch == '(' || ch == ')' || ch == '\\') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch < 32 || ch > 126) {
            char oct[8];
            // Three digits are written even for small values, so a digit that follows in the text
            // is not read as part of the escape. Byte 233 becomes \351.
            snprintf(oct, sizeof oct, "\\%03o", ch);
            out += oct;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

std::string expand_tabs(const std::string &line) {
    std::string out;
    for (char ch : line) {
        if (ch == '\t') {
            // Fills up to the next multiple of 8 columns, adding at least one space: "ab" and a
            // tab give 8 columns, and a tab already at column 8 moves on to 16.
            do
                out += ' ';
            while (out.size() % 8 != 0);
        } else {
            out += ch;
        }
    }
    return out;
}

// Collects the drawing commands of each page as text and puts the file together only in write.
// begin_page must come before the first text call, which adds to the last page.
class PdfWriter {
  public:
    explicit PdfWriter(const KsmPrintPage &page) : page_(page) {}

    void begin_page() { pages_.emplace_back(); }
    // Draws a line whose top lies at y (hundredths of a millimetre, y up from the bottom of
    // the printable area).
    void text(int x, int top, int em, const std::string &line) {
        // There are 72 points and 2540 hundredths of a millimetre to the inch.
        double scale = 72.0 / 2540.0;
        double size = em * scale;
        double px = (page_.left + x) * scale;
        // The baseline lies the font's ascent below the top of the line: about 0.8 em for a
        // Courier cell, as the device font measures it.
        double py = (page_.bottom + top) * scale - 0.8 * size;
        char head[160];
        snprintf(head, sizeof head, "BT /F1 %.3f Tf %.3f %.3f Td (", size, px, py);
        pages_.back() += head + pdf_string(line) + ") Tj ET\n";
    }
    int page_count() const { return static_cast<int>(pages_.size()); }

    bool write(const char *file, const char *title) const {
        std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        std::vector<size_t> offsets;
        // Numbers objects in call order and notes where each one starts before adding it. The
        // references below are fixed numbers, so moving or inserting a call would make them point
        // at the wrong object.
        auto object = [&](const std::string &body) {
            offsets.push_back(pdf.size());
            pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
        };
        size_t n = pages_.size();
        // 1 catalogue, 2 page tree, 3 font, 4 information, then a page and its contents each.
        object("<< /Type /Catalog /Pages 2 0 R >>");
        std::string kids;
        // Page i is object 5 + 2i and its contents 6 + 2i, so the second page uses 7 and 8. The
        // loop that writes them must keep that order.
        for (size_t i = 0; i < n; ++i)
            kids += std::to_string(5 + 2 * i) + " 0 R ";
        // An A4 sheet of 21000 by 29700 comes to 595.28 by 841.89 points. The box is set on the
        // page tree, from which the pages inherit it.
        double w = page_.sheet_width * 72.0 / 2540.0, h = page_.sheet_height * 72.0 / 2540.0;
        char box[96];
        snprintf(box, sizeof box, "[0 0 %.2f %.2f]", w, h);
        object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " /MediaBox " +
               box + " >>");
        object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
        object("<< /Title (" + pdf_string(title ? title : "") + ") /Producer (Kestrum) >>");
        for (size_t i = 0; i < n; ++i) {
            object("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " +
                   std::to_string(6 + 2 * i) + " 0 R >>");
            // The length counts the bytes after escaping, the final newline of the commands
            // included, and must match what is written.
            object("<< /Length " + std::to_string(pages_[i].size()) + " >>\nstream\n" + pages_[i] +
                   "endstream");
        }
        const size_t xref = pdf.size();
        char line[96];
        // One more than the objects, for the free entry numbered 0.
        snprintf(line, sizeof line, "xref\n0 %zu\n0000000000 65535 f \n", offsets.size() + 1);
        pdf += line;
        for (size_t o : offsets) {
            // Readers find entries by position, so each must be exactly 20 bytes long; the space
            // before the newline is part of that.
            snprintf(line, sizeof line, "%010zu 00000 n \n", o);
            pdf += line;
        }
        snprintf(line, sizeof line,
                 "trailer\n<< /Size %zu /Root 1 0 R /Info 4 0 R >>\nstartxref\n%zu\n%%%%EOF\n",
                 offsets.size() + 1, xref);
        pdf += line;
        return kestrum::replace_file(file, pdf) == kestrum::ReplaceStep::none;
    }

  private:
    KsmPrintPage page_;
    std::vector<std::string> pages_;
};

} // namespace

extern "C" {

// The caller owns the result and releases it with ef_printer. On failure it gets null and the
// reason is in get_printer_error; a null name is reported as not found.
KsmPrinterInfo *ea_printer(const char *name) {
    const Cups *c = cups();
    Dests dests(c);
    if (!c || dests.count == 0) {
        set_printer_error("Cannot access printer information\n",
                          "Make sure a printer has been created from the PrintManager", true);
        return nullptr;
    }
    cups_dest_t *d = name ? dests.find(name) : nullptr;
    if (!d) {
        set_printer_error("Could not find a printer with matching name", nullptr, false);
        return nullptr;
    }
    auto *info = static_cast<KsmPrinterInfo *>(malloc_or_die(sizeof(KsmPrinterInfo)));
    const char *server = c->server();
    info->server = strsave(server ? server : "");
    info->printer = strsave(d->name);
    info->share = strsave("");
    info->port = option_copy(c, d, "device-uri");
    info->driver = option_copy(c, d, "printer-make-and-model");
    info->comment = option_copy(c, d, "printer-info");
    info->location = option_copy(c, d, "printer-location");
    const char *state = c->getOption("printer-state", d->num_options, d->options);
    // A queue that gives no state is reported as 0.
    info->status = state ? atoi(state) : 0;
    info->is_default = d->is_default;
    return info;
}

void ef_printer(KsmPrinterInfo *info) {
    if (!info)
        return;
    for (char *s : {info->server, info->printer, info->share, info->port, info->driver,
                    info->comment, info->location})
        safe_free(s);
    safe_free(info);
}

// Going through ea_printer checks that the printer exists and sets the error text if it does not;
// only the name is kept.
KsmPrintDC *ea_printer_dc(const char *name) {
    KsmPrinterInfo *info = ea_printer(name);
    if (!info)
        return nullptr;
    auto *dc = new KsmPrintDC;
    dc->printer = info->printer;
    ef_printer(info);
    return dc;
}

void ef_printer_dc(KsmPrintDC *dc) {
    delete dc;
}

const char *ksm_printer_dc_name(const KsmPrintDC *dc) {
    return dc ? dc->printer.c_str() : "";
}

// With an owner the dialog hook chooses the printer, without one the default destination is taken.
// On a return of 0 neither output has been touched.
int pm_get_dc_and_name(void *owner, KsmPrintDC **dc, char **device_name) {
    std::string chosen;
    if (owner) {
        char *name = nullptr;
        if (!print_dialog_hook || !print_dialog_hook(owner, &name) || !name)
            return 0;
        chosen = name;
        // The hook hands its string over, so it must come from the allocator that safe_free
        // belongs to.
        safe_free(name);
    } else {
        Dests dests(cups());
        cups_dest_t *d = dests.default_dest();
        if (!d)
            return 0;
        // Copied because the destination list is freed at the end of this block.
        chosen = d->name;
    }
    if (dc) {
        *dc = new KsmPrintDC;
        (*dc)->printer = chosen;
    }
    if (device_name) {
        // The old string is freed first, so the caller must pass in null or a string it owns, not
        // an uninitialised pointer.
        safe_free(*device_name);
        *device_name = strsave(chosen.c_str());
    }
    return 1;
}

// The bitmap is only tested for null; nothing is sent to the printer here.
int InitPrinting(ksm_hdib dib, KsmPrintDC *dc) {
    if (!dib || !dc || dc->printer.empty())
        return 0;
    dc->document = "KESTRUM PRINT";
    dc->started = true;
    dc->page = 1;
    return 1;
}

const char *get_printer_error(void) {
    return printer_error;
}

// Returns the previous hook so that a caller can put it back. With no hook set, pm_get_dc_and_name
// fails for calls with an owner.
ksm_print_dialog_hook ksm_set_print_dialog_hook(ksm_print_dialog_hook hook) {
    ksm_print_dialog_hook old = print_dialog_hook;
    print_dialog_hook = hook;
    return old;
}

int ksm_print_text_to_pdf(const char *text_file, const char *pdf_file, const char *title,
                          int point_size, const KsmPrintPage *page, int *pages) {
    if (pages)
        *pages = 0;
    // The layout keeps 500 free on the left and right and 1000 at the bottom, so a smaller area
    // would leave no room for text.
    if (!text_file || !pdf_file || !page || page->width <= 1000 || page->height <= 1000)
        return 0;
    FILE *in = fopen(text_file, "rbe");
    if (!in)
        return 0;
    int dpi = page->dpi > 0 ? page->dpi : 600;
    // The font height in hundredths of a millimetre, computed as the device does it.
    float device =
        std::trunc(static_cast<float>(dpi) * static_cast<float>(point_size) / 72.0f * -9.0f);
    // At 600 dpi and 12 points, device is 600 * 12 / 72 * -9 = -900, which makes em 450, or 4.5
    // mm.
    int em = static_cast<int>(std::fabs(std::trunc(device * 300.0f / static_cast<float>(dpi))));
    if (em <= 0)
        em = 1;
    const int line_height = em;
    const double char_width = 0.6 * em; // Courier's advance
    const int limit = page->width - 1000;
    // With em 450 a character is 270 wide, so a limit of 20000 takes 74 of them. At least 1 is
    // kept so that breaking a line always makes progress.
    const auto fit = static_cast<size_t>(std::max(1.0, std::floor(limit / char_width)));

    PdfWriter pdf(*page);
    pdf.begin_page();
    int top = page->height;
    // Runs after a line is drawn and sets the top of the next one, starting a page when it would
    // lie too low.
    auto advance = [&] {
        // A line is never placed within 10 mm of the bottom edge.
        if (top - line_height <= 1000) {
            pdf.begin_page();
            top = page->height;
        } else {
            top -= line_height;
        }
    };
    auto draw = [&](std::string line) {
        // Tabs are expanded before measuring, since the width is counted in characters.
        line = expand_tabs(line);
        if (line.empty())
            line = " ";
        while (static_cast<double>(line.size()) * char_width > limit) {
            size_t cut = fit;
            // Breaks at the last blank that fits. A blank at position 0 is not used, as it would
            // cut off nothing and loop for ever; a 100-character word with 74 to a line is split
            // into 74 and 26.
            size_t blank = line.rfind(' ', fit - 1);
            if (blank != std::string::npos && blank > 0)
                cut = blank;
            pdf.text(500, top, em, line.substr(0, cut));
            line.erase(0, cut);
            // Drops the blank at the break so that the next piece starts at the margin.
            if (!line.empty() && line[0] == ' ')
                line.erase(0, 1);
            advance();
        }
        pdf.text(500, top, em, line);
        advance();
    };
    std::string line;
    // True while line holds characters not yet drawn, so a last line without a newline is printed
    // and a file ending in one gets no extra line.
    bool pending = false;
    int ch;
    while ((ch = fgetc(in)) != EOF) {
        // Lines ending in CR LF thus read the same as those ending in LF.
        if (ch == '\r')
            continue;
        if (ch == '\n') {
            draw(line);
            line.clear();
            pending = false;
            continue;
        }
        line += static_cast<char>(ch);
        pending = true;
        // Very long lines are drawn in pieces of 1023 bytes, counted before tabs are expanded.
        if (line.size() == 1023) {
            draw(line);
            line.clear();
            pending = false;
        }
    }
    // Asked before fclose, after which the stream may not be used. A read error means no PDF is
    // written, rather than a shortened one.
    bool read_ok = !ferror(in);
    fclose(in);
    if (pending)
        draw(line);
    if (!read_ok || !pdf.write(pdf_file, title))
        return 0;
    if (pages)
        *pages = pdf.page_count();
    return 1;
}

// Prints on the default destination and returns 1 once CUPS has accepted the job, which does not
// mean that it has been printed.
int win32_print_file(const char *document, const char *file, int point_size) {
    const Cups *c = cups();
    if (!c || !file)
        return 0;
    Dests dests(c);
    cups_dest_t *dest = dests.default_dest();
    if (!dest)
        return 0;
    // A file that cannot be read is a failure, not an empty print job.
    if (access(file, R_OK) != 0)
        return 0;
    KsmPrintPage page = page_of(c, dest);
    char *pdf = KSM_tempname(nullptr, "ksmprt");
    if (!pdf)
        return 0;
    int pages = 0;
    int ok = ksm_print_text_to_pdf(file, pdf, document, point_size, &page, &pages);
    if (ok) {
        cups_option_t format{const_cast<char *>("document-format"),
                             const_cast<char *>("application/pdf")};
        // A job number above 0 means success. Without a document name the file name becomes the
        // job title.
        ok = c->printFile(dest->name, pdf, document ? document : file, 1, &format) > 0 ? 1 : 0;
    }
    // cupsPrintFile has already sent the contents, so the temporary file can go, whether or not
    // the job was accepted.
    unlink(pdf);
    safe_free(pdf);
    return ok;
}

int ksm_printer_capabilities(const char *name, KsmPrinterCaps *caps) {
    return ksm_printer_capabilities_for_media(name, nullptr, caps);
}

// A null medium means the destination's default paper. The caps are cleared before the lookup, so
// a failed call leaves no old values in them.
int ksm_printer_capabilities_for_media(const char *name, const char *media, KsmPrinterCaps *caps) {
    if (!caps)
        return 0;
    *caps = KsmPrinterCaps{};
    const Cups *c = cups();
    Dests dests(c);
    cups_dest_t *d = c && name ? dests.find(name) : nullptr;
    if (!d) {
        set_printer_error("Could not find a printer with matching name", nullptr, false);
        return 0;
    }
    caps->page = page_of(c, d, media);
    double x = 0.0, y = 0.0;
    if (c->copyDestInfo && c->findDefault && c->getResolution && c->freeDestInfo) {
        cups_dinfo_t *info = c->copyDestInfo(CUPS_HTTP_DEFAULT, d);
        ipp_attribute_t *a =
            info ? c->findDefault(CUPS_HTTP_DEFAULT, d, info, "printer-resolution") : nullptr;
        if (a) {
            int yres = 0;
            ipp_res_t units = IPP_RES_PER_INCH;
            const int xres = c->getResolution(a, 0, &yres, &units);
            // Resolutions per centimetre are turned into dots per inch: 118 becomes 299.72.
            const double factor = units == IPP_RES_PER_CM ? 2.54 : 1.0;
            x = xres * factor;
            y = yres * factor;
        }
        if (info)
            c->freeDestInfo(info);
    }
    // A destination that states no resolution prints at the PDF and PostScript default.
    caps->dpi_across = x > 0.0 ? x : 300.0;
    // A missing vertical resolution is taken to equal the horizontal one.
    caps->dpi_down = y > 0.0 ? y : caps->dpi_across;
    caps->page.dpi = static_cast<int32_t>(caps->dpi_across);
    // Uses the unrounded resolution and the printable width, not the sheet: 20000 at 300 dpi gives
    // 2362 dots, the fraction being cut off.
    caps->width_dots = static_cast<int32_t>(caps->page.width * caps->dpi_across / 2540.0);
    caps->height_dots = static_cast<int32_t>(caps->page.height * caps->dpi_down / 2540.0);
    return 1;
}

} // extern "C"

// Lists the print options kept for a queue as copies that outlive the destination list. True with
// an empty vector means the printer exists but has none to show; on false the vector is empty too.
bool ksm_printer_options(const char *name,
                         std::vector<std::pair<std::string, std::string>> &options) {
    options.clear();
    const Cups *c = cups();
    Dests dests(c);
    cups_dest_t *d = c && name ? dests.find(name) : nullptr;
    if (!d) {
        set_printer_error("Could not find a printer with matching name", nullptr, false);
        return false;
    }
    for (int k = 0; k < d->num_options; ++k) {
        const std::string n = d->options[k].name ? d->options[k].name : "";
        // Names starting with "printer-" or "marker-" and the device address describe the queue
        // rather than how to print, so they are left out.
        if (n.empty() || n.rfind("printer-", 0) == 0 || n.rfind("marker-", 0) == 0 ||
            n == "device-uri")
            continue;
        options.emplace_back(n, d->options[k].value ? d->options[k].value : "");
    }
    return true;
}
