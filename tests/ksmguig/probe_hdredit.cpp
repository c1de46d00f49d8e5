// The probe's header-editor subcommand:
//   hdredit PATH APPLY STEP...   opens the header editor on PATH (apply flag APPLY, with an apply
//                                function that prints "apply: <name>") and runs the steps in turn:
//     set PAGE NAME TEXT         types TEXT into the item NAME of the page and leaves it
//     choose PAGE NAME ENTRY     chooses entry ENTRY (from 0) of the option menu NAME
//     press PAGE NAME            presses the button NAME of the page (its command)
//     answer LABEL               presses the button LABEL of the notice on the screen
//     show PAGE NAME             prints "PAGE NAME: <text>" of a text item or option menu
//     menu PAGE NAME             prints "PAGE NAME: <entry>|<entry>..." and whether it is shown
//     bands                      prints "band <n>: <value> <width>" for every band edited
//     state                      prints "changed <flag> open <0|1>"
//     serve PAGE                 opens the page and serves a driver's commands (probe.h) until
//                                it quits
// Pages: header raster vector fft radar comment coord band extents fft_cspace reg warp_cspace
// warp cell. Every notice is printed as "notice: <text>".
#include "probe_hdredit.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/ksmguig.h"
#include "probe.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const kPages[] = {"header",  "raster",      "vector", "fft",     "radar",
                              "comment", "coord",       "band",   "extents", "fft_cspace",
                              "reg",     "warp_cspace", "warp",   "cell"};

vdialog *page(const char *name) {
    for (int k = 0; k < 14; ++k)
        if (std::strcmp(kPages[k], name) == 0)
            return g_dshdr_ed_dialog(k);
    std::fprintf(stderr, "no page %s\n", name);
    std::exit(64);
}

vdialogItem *item(vdialog *d, const char *name) {
    vdialogItem *i = d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
    if (!i) {
        std::printf("no item %s\n", name);
        std::fflush(stdout);
    }
    return i;
}

bool has_focus(void *d) {
    return vwindowGetFocusWindow() == d;
}

int print_apply(char *name) {
    std::printf("apply: %s\n", name);
    std::fflush(stdout);
    return 0;
}

bool press_notice_button(const char *label) {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowTitle() != QString::fromUtf8(g_get_title()))
            continue;
        if (probe::click_button(w, label))
            return true;
    }
    return false;
}

} // namespace

namespace probe_hdredit {

int run(int argc, char **argv) {
    g_dshdr_set_cached_dshdr_apply_func(&print_apply);
    if (g_edit_dshdr(argv[0], std::atoi(argv[1])) != 0)
        return 1;
    veventProcessFor(50);
    for (int k = 2; k < argc;) {
        const std::string step = argv[k];
        auto need = [&](int n) {
            if (k + n >= argc) {
                std::fprintf(stderr, "%s needs %d words\n", step.c_str(), n);
                std::exit(64);
            }
        };
        if (step == "set") {
            need(3);
            vdialog *d = page(argv[k + 1]);
            vdialogOpen(d);
            veventProcessFor(2000, &has_focus, d);
            auto *t = dynamic_cast<vtextitem *>(item(d, argv[k + 2]));
            if (!t)
                return 2;
            vdialogItemSetFocus(t);
            vtextitemSetText(t, argv[k + 3]);
            vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
            k += 4;
        } else if (step == "choose") {
            need(3);
            auto *o = dynamic_cast<voptionmenu *>(item(page(argv[k + 1]), argv[k + 2]));
            if (!o)
                return 2;
            voptionmenuSetSelection(o, std::atoi(argv[k + 3]));
            vdialogItemNotifyCode(o, nullptr, vnotifyVALUE);
            k += 4;
        } else if (step == "press") {
            need(2);
            vdialogItem *b = item(page(argv[k + 1]), argv[k + 2]);
            if (!b)
                return 2;
            vcommandIssueNamed(b, vnameInternGlobal(argv[k + 2]));
            k += 3;
        } else if (step == "answer") {
            need(1);
            veventProcessFor(100);
            if (!press_notice_button(argv[k + 1])) {
                std::printf("no notice with %s\n", argv[k + 1]);
                return 2;
            }
            k += 2;
        } else if (step == "show" || step == "menu") {
            need(2);
            vdialogItem *i = item(page(argv[k + 1]), argv[k + 2]);
            if (!i)
                return 2;
            std::string text;
            if (auto *t = dynamic_cast<vtextitem *>(i)) {
                text = vtextitemGetText(t);
            } else if (auto *o = dynamic_cast<voptionmenu *>(i)) {
                vmenu *m = voptionmenuGetMenu(o);
                if (step == "menu") {
                    for (int e = 0; m && e < vmenuGetItemCount(m); ++e)
                        text += (e ? "|" : "") + vmenuGetItemAt(m, e)->title;
                    text += vdialogItemIsShown(o) ? " (shown)" : " (hidden)";
                } else {
                    const char *title = voptionmenuGetSelectionTitle(o);
                    text = title ? title : "";
                }
            } else {
                text = vdialogItemGetTitle(i);
            }
            std::printf("%s %s: %s\n", argv[k + 1], argv[k + 2], text.c_str());
            k += 3;
        } else if (step == "bands") {
            const DatasetHeader *h = g_dshdr_ed_edit_copy();
            for (int b = 0; h && h->rasterinfo.bandids && b < h->rasterinfo.NrOfBands; ++b)
                std::printf("band %d: %s %g\n", b + 1,
                            h->rasterinfo.bandids[b].Value ? h->rasterinfo.bandids[b].Value : "",
                            h->rasterinfo.bandids[b].Width);
            ++k;
        } else if (step == "serve") {
            need(1);
            vdialog *d = page(argv[k + 1]);
            vdialogOpen(d);
            probe::serve(d);
            k += 2;
        } else if (step == "state") {
            std::printf("changed %d open %d\n", g_dshdr_ed_changed(), g_dshdr_ed_is_open());
            ++k;
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 64;
        }
        std::fflush(stdout);
        veventProcessFor(30);
    }
    veventProcessFor(100);
    return 0;
}

} // namespace probe_hdredit
