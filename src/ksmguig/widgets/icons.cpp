// Window icons with a short label drawn on the library's icon picture, pictures of a window's
// contents, and named icon images from the installation's TIFF files or the resources.
#include "ksmguig/icons.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "tif_icon.h"

#include <map>
#include <string>

namespace {

constexpr const char *kLabelFont = "family:helvetica-face:bold-size:12";

// Filled by the first g_set_icon that finds the dictionary (GUI thread only).
struct IconState {
    vresource *dictionary = nullptr;
    vimage *base = nullptr; // "ksm_icon_32x32", or null
    bool ready = false;
} g_icons;

bool icons_ready() {
    if (g_icons.ready)
        return true;
    g_ksmguig_init();
    g_icons.dictionary = g_dictionary_plus("ksm_icon_dict", __FILE__, __LINE__);
    if (!g_icons.dictionary)
        return false;
    g_icons.base = g_image_plus(g_icons.dictionary, "ksm_icon_32x32", __FILE__, __LINE__);
    g_icons.ready = true;
    return true;
}

// Draws the label into the picture (already the drawing target); false without the label font.
bool draw_label(vimage *picture, const std::string &label) {
    vfont *font = vfontFindScribed(kLabelFont);
    if (!font)
        return false;
    std::string halo_spec =
        std::string("family:") + vfontGetFamilyName(font) + "-face:" + vfontGetFaceName(font);
    vfont *halo = vfontFindScribed(halo_spec.c_str());
    int pw = vimageGetWidth(picture), ph = vimageGetHeight(picture);
    auto show = [&](vfont *f, int dx, int dy) {
        vrect b;
        vfontSizedStringBounds(f, label.c_str(), &b);
        int x = (pw - b.w) / 2 + dx;
        int y = (ph / 5 - b.h) / 2 - 2 + dy;
        vdrawSetFont(f);
        vdrawMoveTo(x < 1 ? 1 : x, y < 1 ? 1 : y);
        vdrawShow(label.c_str());
    };
    if (halo) {
        vdrawSetRGBColor(65535, 65535, 65535);
        for (int dx : {-1, 1})
            for (int dy : {-1, 1})
                show(halo, dx, dy);
    }
    vdrawSetRGBColor(0, 0, 0);
    show(font, 0, 0);
    return true;
}

} // namespace

void g_set_icon(vwindow *window, const char *label, int for_application) {
    if (!window || !label || vwindowGetIcon(window))
        return;
    if (!icons_ready() || !g_icons.base)
        return;
    // Each label is drawn once; dialogs loaded afresh take a copy of its picture.
    static auto *drawn_labels = new std::map<std::string, vimage *>;
    const std::string text = std::string(label).substr(0, 10);
    vimage *picture = nullptr;
    if (auto it = drawn_labels->find(text); it != drawn_labels->end()) {
        picture = vimageClone(it->second);
    } else {
        picture = vimageClone(g_icons.base);
        bool drawn = false;
        vexFrame([&] {
            vdrawBeginImage(picture);
            vdrawGSave();
            drawn = draw_label(picture, text);
            vdrawGRestore();
            vdrawEnd();
        });
        if (!drawn) {
            vimageDestroy(picture);
            return;
        }
        (*drawn_labels)[text] = vimageClone(picture);
    }
    if (for_application)
        vapplicationSetIcon(picture);
    else
        vwindowSetIcon(window, picture);
}

void g_update_dest_icon(vwindow *window) {
    if (!window || !g_icons.base)
        return;
    vimage *shot = vwindowCreateSnapshot(window);
    if (!shot)
        return;
    vimage *picture = vimageClone(g_icons.base);
    // The window's contents reduced to the picture's size.
    vrect r{0, 0, short(vimageGetWidth(picture)), short(vimageGetHeight(picture))};
    vexFrame([&] {
        vdrawBeginImage(picture);
        vdrawRectImage(shot, &r);
        vdrawEnd();
    });
    vimageDestroy(shot);
    vwindowSetIcon(window, picture);
}

vimage *g_icon_image(vresource *dictionary, const char *name) {
    if (!name)
        return nullptr;
    char *dir = KSM_get_kestrum_dir();
    std::string path = std::string(dir ? dir : "") + "/icons/" + name + ".tif";
    safe_free(dir);
    if (fileexists(path.c_str()))
        if (vimage *img = g_tif_icon_image(nullptr, path.c_str(), name))
            return img;
    if (vimage *img = g_image_plus(dictionary, name, __FILE__, __LINE__))
        return img;
    g_pop_warning(nullptr, "Icon with name %s does not exist\n", name);
    return g_image_plus(dictionary, "default", __FILE__, __LINE__);
}

vimage *g_tif_icon_image(vresource *dictionary, const char *path, const char *name) {
    ksmguig::TifIconPixels icon;
    if (!path || !ksmguig::tif_icon_read(path, icon, ksm_ReturnStdErr()))
        return dictionary && name ? g_image_plus(dictionary, name, __FILE__, __LINE__) : nullptr;
    vimage *img = nullptr;
    // An image the toolkit cannot hold is not read either.
    if (!vexFrame(
            [&] { img = vimageCreateFromPixels(icon.width, icon.height, icon.pixels.data()); }))
        return dictionary && name ? g_image_plus(dictionary, name, __FILE__, __LINE__) : nullptr;
    return img;
}
