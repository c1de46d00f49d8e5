// The probe's subcommands for a driver that works the windows as a user does (under an X server,
// with xdotool): each opens one window, prints "ready <X window id>" and then serves the
// driver's commands read from stdin, one a line, while the event loop runs:
//   items   prints "size W H" of the dialog, then "item TAG KIND X Y W H" of each shown item
//           (dialog coordinates from the top-left; KIND text, list, button, menu or other), "end"
//   rows TAG  prints "row <text>" of each row of the list view TAG (its first column), "end"
//   quit    ends the subcommand (as does the end of stdin)
// Each change of the keyboard focus within the dialog is printed as "focus TAG" and each answer
// of the dialog as "answer ...".
//
//   serve-getval            the value entry
//   serve-lcb               the line, cell and band entry
//   serve-band              the band chooser over a header of four bands, several at a time
//   serve-datum             the datum chooser
//   serve-splash            the splash window (served from its callback)
//   serve-notice warning|question TEXT
//                           the warning (OK) or the question (OK and Cancel) that shows TEXT
//                           ("\n" a line feed, "\t" a tab), for a picture of what a notice
//                           with that text looks like
#include "probe_windows.h"

#include "choosers_internal.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/help.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "ksmguig/progress.h"
#include "probe.h"

#include <QApplication>
#include <QWidget>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *kind_of(vdialogItem *i) {
    if (dynamic_cast<vtextitem *>(i))
        return "text";
    if (dynamic_cast<vlistview *>(i))
        return "list";
    if (dynamic_cast<vbutton *>(i))
        return "button";
    if (dynamic_cast<voptionmenu *>(i))
        return "menu";
    return "other";
}

void print_items(vdialog *d) {
    const vrect *r = vwindowGetRect(d);
    std::printf("size %d %d\n", r->w, r->h);
    for (vdialogItem *i : vdialogGetAllItems(d)) {
        const char *tag = vobjectGetTag(i);
        if (!tag || !vdialogItemIsShown(i))
            continue;
        vrect ir = vdialogItemGetDialogRect(i); // y-up from the dialog's bottom
        std::printf("item %s %s %d %d %d %d\n", tag, kind_of(i), ir.x, r->h - ir.y - ir.h, ir.w,
                    ir.h);
    }
    std::printf("end\n");
}

// The driver's lines on stdin, read without waiting.
struct Input {
    std::string pending;
    bool closed = false;
    // Takes what stdin holds; true once a whole line (or the end) is there.
    bool ready() {
        while (!closed && pending.find('\n') == std::string::npos) {
            pollfd p{0, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return false;
            char buf[256];
            ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0)
                closed = true;
            else
                pending.append(buf, std::size_t(n));
        }
        return true;
    }
    bool line(std::string *out) {
        std::size_t nl = pending.find('\n');
        if (nl == std::string::npos)
            return false;
        *out = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return true;
    }
};

bool input_ready(void *in) {
    return static_cast<Input *>(in)->ready();
}

int g_answers = 0;

int getval_answer(vdialog *, const char *text, int accepted, void *) {
    std::printf("answer %s %d\n", text ? text : "(null)", accepted);
    ++g_answers;
    return 1;
}

int lcb_answer(vdialog *, int lines, int cells, int bands, int accepted) {
    std::printf("answer %d %d %d %d\n", lines, cells, bands, accepted);
    ++g_answers;
    return 1;
}

int band_answer(vdialog *, const char *bands) {
    std::printf("answer %s\n", bands ? bands : "(null)");
    ++g_answers;
    return 1;
}

int datum_answer(vdialog *, char *datum) {
    std::printf("answer %s\n", datum ? datum : "(null)");
    safe_free(datum);
    ++g_answers;
    return 1;
}

int serve_dialog(vdialog *d) {
    if (!d) {
        std::printf("no dialog\n");
        return 1;
    }
    probe::serve(d);
    return 0;
}

void splash_shown() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::SplashScreen)
            std::printf("splash %llu\n", static_cast<unsigned long long>(w->winId()));
    std::fflush(stdout);
    probe::serve(nullptr);
}

std::string unescaped(const char *text) {
    std::string out;
    for (const char *p = text; *p; ++p)
        if (p[0] == '\\' && (p[1] == 'n' || p[1] == 't')) {
            out += p[1] == 'n' ? '\n' : '\t';
            ++p;
        } else
            out += *p;
    return out;
}

int serve_notice(const char *kind, const char *text) {
    const std::string shown = unescaped(text);
    if (std::string(kind) == "question")
        g_ok_cancel(nullptr, shown.c_str(), nullptr);
    else
        g_pop_warning(nullptr, "%s", shown.c_str());
    veventProcessFor(500);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromUtf8(g_get_title()))
            std::printf("ready %llu\n", static_cast<unsigned long long>(w->winId()));
    probe::serve(nullptr);
    return 0;
}

} // namespace

namespace probe {

void serve(vdialog *d) {
    unsigned long id = d ? vwindowGetMSWWindow(d) : 0;
    if (d)
        std::printf("ready %lu\n", id);
    std::fflush(stdout);
    QString last;
    auto print_focus = [d, &last] {
        for (vdialogItem *i : d ? vdialogGetAllItems(d) : std::vector<vdialogItem *>{})
            if (vobjectGetTag(i) && vdialogItemHasFocus(i) &&
                last != QString::fromUtf8(vobjectGetTag(i))) {
                last = QString::fromUtf8(vobjectGetTag(i));
                std::printf("focus %s\n", vobjectGetTag(i));
                std::fflush(stdout);
                return;
            }
    };
    print_focus();
    QMetaObject::Connection focus =
        QObject::connect(qApp, &QApplication::focusChanged, qApp, print_focus);
    Input input;
    for (;;) {
        veventProcessFor(600000, &input_ready, &input);
        std::string line;
        if (!input.line(&line))
            break;
        if (line == "quit")
            break;
        char tag[128];
        if (line == "items" && d) {
            print_items(d);
        } else if (d && std::sscanf(line.c_str(), "rows %127s", tag) == 1) {
            for (vdialogItem *i : vdialogGetAllItems(d))
                if (auto *l = dynamic_cast<vlistview *>(i);
                    l && vobjectGetTag(i) == vnameInternGlobal(tag))
                    for (int r = 0; r < vlistviewGetRowCount(l); ++r)
                        std::printf("row %s\n", vlistviewGetCellText(l, r, 0));
            std::printf("end\n");
        } else {
            std::printf("unknown command %s\n", line.c_str());
        }
        std::fflush(stdout);
    }
    QObject::disconnect(focus);
}

} // namespace probe

namespace probe_windows {

bool command(const std::string &cmd, int n, char **rest, const char *self, int *status) {
    if (cmd.rfind("serve-", 0) != 0)
        return false;
    probe::start_plain(self);
    if (cmd == "serve-getval") {
        g_getval_with_default(nullptr, "Value:", "", &getval_answer, nullptr);
        *status = serve_dialog(g_getval_dialog());
    } else if (cmd == "serve-lcb") {
        g_getlcb(nullptr, &lcb_answer);
        *status = serve_dialog(g_getlcb_dialog());
    } else if (cmd == "serve-band") {
        DatasetHeader *h = nullptr;
        ea_dshdr(&h);
        h->DataType = DataType_Raster;
        h->rasterinfo.NrOfBands = 4;
        h->rasterinfo.bandids = static_cast<BandId *>(calloc(4, sizeof(BandId)));
        g_select_band(nullptr, h, "Band Chooser", 0, 0, &band_answer);
        *status = serve_dialog(ksmguig::band_chooser_dialog());
        ef_dshdr(h);
    } else if (cmd == "serve-datum") {
        g_select_datum(nullptr, &datum_answer);
        *status = serve_dialog(ksmguig::geo_chooser_dialog(0));
    } else if (cmd == "serve-notice" && n >= 2) {
        *status = serve_notice(rest[0], rest[1]);
    } else if (cmd == "serve-splash") {
        *status = g_splash(&splash_shown, nullptr) ? 0 : 1;
        veventProcessFor(300);
    } else {
        std::fprintf(stderr, "unknown subcommand %s\n", cmd.c_str());
        *status = 64;
    }
    return true;
}

} // namespace probe_windows
