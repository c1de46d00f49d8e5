// Window icons with a short label drawn on the library's icon picture, pictures of a window's
// contents, and named icon images from the installation's TIFF files or the resources.
#include "ksmguig/icons.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "ksmguig/resources.h"
#include "tif_icon.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char *kLabelFont = "family:helvetica-face:bold-size:";
constexpr int kLabelSize = 12; // at 32 pixels; in proportion at the larger sizes
// The sizes of the dictionary's scalable drawings "ksm_icon_<size>": title bars, task switchers
// and their double-density forms.
constexpr int kIconSizes[] = {32, 16, 24, 48, 64, 96};
// Below this size a label cannot be read: the picture goes without it.
constexpr int kLabelledSize = 32;

// Filled by the first g_set_icon that finds the dictionary (GUI thread only).
struct IconState {
    vresource *dictionary = nullptr;
    vimage *base = nullptr;        // "ksm_icon_32x32", or null
    std::map<int, vimage *> sized; // the drawings by size (those the dictionary has)
    bool ready = false;
} g_icons;

// The dictionary's drawings of the icon by size (those it has).
std::map<int, vimage *> sized_pictures(vresource *dictionary) {
    std::map<int, vimage *> out;
    for (int size : kIconSizes) {
        std::string name = "ksm_icon_" + std::to_string(size);
        vresource *r = nullptr;
        if (vresourceTestGet(dictionary, name.c_str(), &r))
            out[size] = vimageLoad(r);
    }
    return out;
}

bool icons_ready() {
    if (g_icons.ready)
        return true;
    g_ksmguig_init();
    g_icons.dictionary = g_dictionary_plus("ksm_icon_dict", __FILE__, __LINE__);
    if (!g_icons.dictionary)
        return false;
    g_icons.base = g_image_plus(g_icons.dictionary, "ksm_icon_32x32", __FILE__, __LINE__);
    g_icons.sized = sized_pictures(g_icons.dictionary);
    g_icons.ready = true;
    return true;
}

// Draws the label into the picture (already the drawing target); false without the label font.
bool draw_label(vimage *picture, const std::string &label) {
    int pw = vimageGetWidth(picture), ph = vimageGetHeight(picture);
    std::string spec = kLabelFont + std::to_string(kLabelSize * std::max(pw, 32) / 32);
    vfont *font = vfontFindScribed(spec.c_str());
    if (!font)
        return false;
    std::string halo_spec =
        std::string("family:") + vfontGetFamilyName(font) + "-face:" + vfontGetFaceName(font);
    vfont *halo = vfontFindScribed(halo_spec.c_str());
    int step = std::max(1, pw / 32);
    auto show = [&](vfont *f, int dx, int dy) {
        vrect b;
        vfontSizedStringBounds(f, label.c_str(), &b);
        int x = (pw - b.w) / 2 + dx;
        int y = (ph / 5 - b.h) / 2 - 2 * step + dy;
        vdrawSetFont(f);
        vdrawMoveTo(x < 1 ? 1 : x, y < 1 ? 1 : y);
        vdrawShow(label.c_str());
    };
    if (halo) {
        vdrawSetRGBColor(65535, 65535, 65535);
        for (int dx : {-step, step})
            for (int dy : {-step, step})
                show(halo, dx, dy);
    }
    vdrawSetRGBColor(0, 0, 0);
    show(font, 0, 0);
    return true;
}

// A copy of the picture with the label on it (the copy alone when it is too small to read or
// the label is empty); null when the label font is missing.
vimage *labelled(const vimage *base, const std::string &label) {
    vimage *picture = vimageClone(base);
    if (label.empty() || vimageGetWidth(picture) < kLabelledSize)
        return picture;
    bool drawn = false;
    vexFrame([&] {
        vdrawBeginImage(picture);
        vdrawGSave();
        drawn = draw_label(picture, label);
        vdrawGRestore();
        vdrawEnd();
    });
    if (!drawn) {
        vimageDestroy(picture);
        return nullptr;
    }
    return picture;
}

// The label drawn on each size of the icon, largest first; empty without the label font.
std::vector<vimage *> draw_sizes(const std::string &label) {
    std::vector<vimage *> out;
    std::vector<const vimage *> bases;
    if (g_icons.sized.count(32))
        for (auto it = g_icons.sized.rbegin(); it != g_icons.sized.rend(); ++it)
            bases.push_back(it->second);
    else
        bases.push_back(g_icons.base);
    for (const vimage *b : bases) {
        vimage *p = labelled(b, label);
        if (!p) {
            for (vimage *q : out)
                vimageDestroy(q);
            return {};
        }
        out.push_back(p);
    }
    return out;
}

// Gives the window (or the application) the pictures: the 32-pixel one as its icon, the others
// as further sizes of it.
void apply_sizes(vwindow *window, const std::vector<vimage *> &pictures, bool for_application) {
    vimage *main = nullptr;
    for (vimage *p : pictures)
        if (!main || vimageGetWidth(p) == 32)
            main = p;
    for_application ? vapplicationSetIcon(main) : vwindowSetIcon(window, main);
    for (vimage *p : pictures)
        if (p != main)
            for_application ? vapplicationAddIconSize(p) : vwindowAddIconSize(window, p);
}

} // namespace

void g_set_icon(vwindow *window, const char *label, int for_application) {
    if (!window || !label || vwindowGetIcon(window))
        return;
    if (!icons_ready() || !g_icons.base)
        return;
    // Each label is drawn once; dialogs loaded afresh take copies of its pictures.
    static auto *drawn_labels = new std::map<std::string, std::vector<vimage *>>;
    const std::string text = std::string(label).substr(0, 10);
    auto it = drawn_labels->find(text);
    if (it == drawn_labels->end()) {
        std::vector<vimage *> pictures = draw_sizes(text);
        if (pictures.empty())
            return;
        it = drawn_labels->emplace(text, std::move(pictures)).first;
    }
    std::vector<vimage *> copies;
    for (const vimage *p : it->second)
        copies.push_back(vimageClone(p));
    apply_sizes(window, copies, for_application != 0);
}

void g_set_application_icon() {
    // Straight from the library's own resources: the program's resources are looked for when it
    // first asks for one, which may be after it has said where they are.
    vresource *library = nullptr;
    if (g_library_resources(&library) != 0 || !library)
        return;
    vresource *dictionary = nullptr;
    std::map<int, vimage *> pictures;
    if (vresourceTestGet(library, "ksm_icon_dict", &dictionary))
        pictures = sized_pictures(dictionary);
    std::vector<vimage *> all;
    for (const auto &[size, picture] : pictures)
        all.push_back(picture);
    if (!all.empty())
        apply_sizes(nullptr, all, true);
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
    ksm_message_box(kestrum::text::format_text("Icon with name %s does not exist\n", name).c_str(),
                    nullptr, 0);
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
