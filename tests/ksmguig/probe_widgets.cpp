// The probe's subcommands of icons and progress dialogs:
//   tif-icon FILE.tif OUT.ppm [NAME]   read a TIFF icon (NAME: the icon dictionary's fallback)
//                                      and write it as a binary PPM
//   icon-image NAME OUT.ppm            the named icon of the installation or the dictionary
//   progress-shot PERCENT OUT.png      open a progress dialog, update it, take a screenshot of
//                                      the screen and print the gauge box's screen rectangle
//   tips [NEXT]                        open the tip of the day, press Next Tip NEXT times, print
//                                      each tip shown and whether Next Tip is enabled, press OK
//                                      and print the stored tip number
//   help FILE TOPIC | web ADDRESS      open a help page ("-" for none) or a web address
#include "probe_widgets.h"

#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/prefs.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "probe.h"
#include "rovuzu/rovuzu.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace probe_widgets {
namespace {

bool write_ppm(const vimage *img, const char *path) {
    if (!img)
        return false;
    int w = vimageGetWidth(img), h = vimageGetHeight(img);
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = h - 1; y >= 0; --y) // the toolkit counts rows from the bottom
        for (int x = 0; x < w; ++x) {
            unsigned char px[3];
            vimageGetPixel(img, x, y, &px[0], &px[1], &px[2]);
            std::fwrite(px, 1, 3, f);
        }
    return std::fclose(f) == 0;
}

vresource *icon_dictionary() {
    return g_dictionary_plus("ksm_icon_dict", __FILE__, __LINE__);
}

int tif_icon(int argc, char **argv) {
    vimage *img = g_tif_icon_image(icon_dictionary(), argv[0], argc > 2 ? argv[2] : nullptr);
    bool ok = write_ppm(img, argv[1]);
    vimageDestroy(img);
    return ok ? 0 : 1;
}

int icon_image(char **argv) {
    vimage *img = g_icon_image(icon_dictionary(), argv[0]);
    bool ok = write_ppm(img, argv[1]);
    vimageDestroy(img);
    return ok ? 0 : 1;
}

int progress_shot(char **argv) {
    g_ksmguig_init();
    vdialog *d = g_progress_create("Polynomial Rectification", 0);
    if (!d)
        return 1;
    g_progress_open(d);
    g_progress_update(d, unsigned(std::atoi(argv[0])));
    vdialogItem *box = g_progress_gauge_box(d);
    veventProcessFor(500);
    // Screen rectangles are y-up from the screen's bottom, as the toolkit gives them.
    vrect r = vdialogItemGetDialogRect(box);
    std::printf("gauge %d %d %d %d\n", d->rect.x + r.x, d->rect.y + r.y, r.w, r.h);
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    bool ok = shot.save(QString::fromUtf8(argv[1]), "PNG");
    std::printf("screen %d %d\n", shot.width(), shot.height());
    g_progress_destroy(d);
    return ok ? 0 : 1;
}

void print_tip(vdialog *d) {
    auto *text = static_cast<vtextitem *>(vdialogFindItem(d, vnameInternGlobal("tip_text_item")));
    vdialogItem *next = vdialogFindItem(d, vnameInternGlobal("tip_next_tip"));
    const char *tip = vtextitemGetText(text);
    std::printf("tip %s next %s\n", probe::escaped(tip, std::strlen(tip)).c_str(),
                vdialogItemIsEnabled(next) ? "enabled" : "disabled");
}

int tips(int argc, char **argv) {
    g_tip_of_the_day_open_dialog();
    vdialog *d = g_tip_of_the_day_dialog();
    if (!d) {
        std::printf("no tip dialog\n");
        return 0;
    }
    print_tip(d);
    int presses = argc > 0 ? std::atoi(argv[0]) : 0;
    for (int k = 0; k < presses; ++k) {
        vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal("tip_next_tip"))));
        print_tip(d);
    }
    vbuttonPress(static_cast<vbutton *>(vdialogFindItem(d, vnameInternGlobal("tip_ok"))));
    std::printf("open %d stored %d\n", int(vwindowIsOpen(d)),
                g_load_int_pref("Tip of the day number", -1));
    return 0;
}

} // namespace

bool command(const std::string &cmd, int argc, char **argv, const char *self, int *status) {
    auto need = [&](int k) { probe::need_args(cmd, argc, k); };
    if (cmd == "tif-icon") {
        need(2);
        probe::start_plain(self);
        *status = tif_icon(argc, argv);
    } else if (cmd == "icon-image") {
        need(2);
        probe::start_plain(self);
        *status = icon_image(argv);
    } else if (cmd == "progress-shot") {
        need(2);
        probe::start_plain(self);
        *status = progress_shot(argv);
    } else if (cmd == "tips") {
        probe::start_plain(self);
        *status = tips(argc, argv);
    } else if (cmd == "help") {
        need(2);
        probe::start_plain(self);
        const char *file = std::string(argv[0]) == "-" ? nullptr : argv[0];
        const char *topic = std::string(argv[1]) == "-" ? nullptr : argv[1];
        std::printf("help %d\n", g_ksm_help(file, topic));
    } else if (cmd == "web") {
        probe::start_plain(self);
        std::printf("web %d\n", g_ksm_open_web_browser(argc > 0 ? argv[0] : nullptr));
    } else {
        return false;
    }
    return true;
}

} // namespace probe_widgets
