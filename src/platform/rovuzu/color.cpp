// Colour values, interned colours and the named-colour dictionary.
#include "rovuzu/vcolor.h"

#include "kit_private.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vresource.h"
#include "rovuzu/vservices.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

std::mutex &colour_lock() {
    static auto *m = new std::mutex;
    return *m;
}

void hls_to_rgb(const unsigned short in[3], unsigned short out[3]) {
    double h = in[0] / 65535.0 * 360.0, l = in[1] / 65535.0, s = in[2] / 65535.0;
    double c = (1 - std::fabs(2 * l - 1)) * s;
    double hp = std::fmod(h / 60.0, 6.0);
    double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1)
        r = c, g = x;
    else if (hp < 2)
        r = x, g = c;
    else if (hp < 3)
        g = c, b = x;
    else if (hp < 4)
        g = x, b = c;
    else if (hp < 5)
        r = x, b = c;
    else
        r = c, b = x;
    double m = l - c / 2;
    auto cv = [&](double v) {
        return static_cast<unsigned short>(std::clamp(std::lround((v + m) * 65535.0), 0L, 65535L));
    };
    out[0] = cv(r);
    out[1] = cv(g);
    out[2] = cv(b);
}

void rgb_to_hls(const unsigned short in[3], unsigned short out[3]) {
    double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, h = 0, s = 0, d = mx - mn;
    if (d > 0) {
        s = d / (1 - std::fabs(2 * l - 1));
        if (mx == r)
            h = 60 * std::fmod((g - b) / d, 6.0);
        else if (mx == g)
            h = 60 * ((b - r) / d + 2);
        else
            h = 60 * ((r - g) / d + 4);
        if (h < 0)
            h += 360;
    }
    out[0] = static_cast<unsigned short>(std::lround(h / 360.0 * 65535.0) % 65536);
    out[1] = static_cast<unsigned short>(std::lround(l * 65535.0));
    out[2] = static_cast<unsigned short>(std::lround(std::clamp(s, 0.0, 1.0) * 65535.0));
}

void to_rgb(const vcolorSpec *s, unsigned short out[3]) {
    switch (s->model) {
    case vcolorMODEL_HLS:
        hls_to_rgb(s->c, out);
        break;
    case vcolorMODEL_HSV: {
        QColor q = QColor::fromHsvF(s->c[0] / 65535.0, s->c[1] / 65535.0, s->c[2] / 65535.0);
        out[0] = static_cast<unsigned short>(q.red() * 257);
        out[1] = static_cast<unsigned short>(q.green() * 257);
        out[2] = static_cast<unsigned short>(q.blue() * 257);
        break;
    }
    case vcolorMODEL_GRAY:
        out[0] = out[1] = out[2] = s->c[0];
        break;
    default:
        out[0] = s->c[0];
        out[1] = s->c[1];
        out[2] = s->c[2];
    }
}

struct Named {
    std::string name;
    vcolorSpec spec;
};

const std::vector<Named> &named_table() {
    static std::vector<Named> *table = [] {
        auto *t = new std::vector<Named>;
        const vresourceDescriptor *d = vprefGetDefaultsDescriptor();
        if (!d)
            return t;
        vexFrame([&] {
            vresource *root = vresourceOpenDescriptor(d);
            try {
                vresource *prefs = vresourceGet(root, "Preferences");
                vresource *dict = vresourceGet(prefs, "namedcolordict");
                std::size_t n = vresourceCountComponents(dict);
                for (std::size_t k = 0; k < n; ++k) {
                    vresource *e = vresourceGetNthComponent(dict, k);
                    Named row;
                    row.name = vresourceGetNthTag(dict, k);
                    vresourceGetColor(e, &row.spec.model, row.spec.c);
                    t->push_back(row);
                }
            } catch (...) {
                vresourceClose(root);
                throw;
            }
            vresourceClose(root);
        });
        return t;
    }();
    return *table;
}

} // namespace

vcolorSpec *vcolorCreateSpec() {
    return new vcolorSpec;
}
void vcolorInitSpec(vcolorSpec *s) {
    *s = vcolorSpec{};
}
void vcolorDestroySpec(vcolorSpec *s) {
    delete s;
}
void vcolorCopySpec(const vcolorSpec *from, vcolorSpec *to) {
    *to = *from;
}

void vcolorSetSpecRGB(vcolorSpec *s, unsigned short r, unsigned short g, unsigned short b) {
    s->model = vcolorMODEL_RGB;
    s->c[0] = r;
    s->c[1] = g;
    s->c[2] = b;
}

void vcolorSetSpecHLS(vcolorSpec *s, unsigned short h, unsigned short l, unsigned short sat) {
    s->model = vcolorMODEL_HLS;
    s->c[0] = h;
    s->c[1] = l;
    s->c[2] = sat;
}

void vcolorSetSpecMatchDistance(vcolorSpec *s, int distance) {
    s->matchDistance = distance;
}
int vcolorGetSpecModel(const vcolorSpec *s) {
    return s->model;
}

void vcolorConvertSpec(vcolorSpec *s, int model) {
    if (s->model == model)
        return;
    unsigned short rgb[3];
    to_rgb(s, rgb);
    switch (model) {
    case vcolorMODEL_RGB:
        vcolorSetSpecRGB(s, rgb[0], rgb[1], rgb[2]);
        break;
    case vcolorMODEL_HLS:
        rgb_to_hls(rgb, s->c);
        s->model = vcolorMODEL_HLS;
        break;
    case vcolorMODEL_HSV: {
        QColor q = QColor::fromRgbF(rgb[0] / 65535.0f, rgb[1] / 65535.0f, rgb[2] / 65535.0f);
        s->c[0] = static_cast<unsigned short>(std::max(0.0f, q.hsvHueF()) * 65535);
        s->c[1] = static_cast<unsigned short>(q.hsvSaturationF() * 65535);
        s->c[2] = static_cast<unsigned short>(q.valueF() * 65535);
        s->model = vcolorMODEL_HSV;
        break;
    }
    case vcolorMODEL_GRAY:
        s->c[0] = s->c[1] = s->c[2] =
            static_cast<unsigned short>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) / 256);
        s->model = vcolorMODEL_GRAY;
        break;
    default:
        vexRaise(vexKind::BadArgument, "no such colour model");
    }
}

unsigned short vcolorGetSpecRGBRed(const vcolorSpec *s) {
    unsigned short rgb[3];
    to_rgb(s, rgb);
    return rgb[0];
}
unsigned short vcolorGetSpecRGBGreen(const vcolorSpec *s) {
    unsigned short rgb[3];
    to_rgb(s, rgb);
    return rgb[1];
}
unsigned short vcolorGetSpecRGBBlue(const vcolorSpec *s) {
    unsigned short rgb[3];
    to_rgb(s, rgb);
    return rgb[2];
}

const vcolor *vcolorInternRGB(unsigned short r, unsigned short g, unsigned short b) {
    static auto *table = new std::map<std::uint64_t, vcolor *>;
    std::uint64_t key = (std::uint64_t(r) << 32) | (std::uint64_t(g) << 16) | b;
    std::lock_guard<std::mutex> lock(colour_lock());
    auto it = table->find(key);
    if (it != table->end())
        return it->second;
    auto *c = new vcolor{r, g, b};
    table->emplace(key, c);
    return c;
}

const vcolor *vcolorInternSpec(const vcolorSpec *s) {
    unsigned short rgb[3];
    to_rgb(s, rgb);
    return vcolorInternRGB(rgb[0], rgb[1], rgb[2]);
}

void vcolorGetSpec(const vcolor *c, vcolorSpec *s) {
    vcolorSetSpecRGB(s, c->r, c->g, c->b);
}
void vcolorDestroy(const vcolor *) {}
const vcolor *vcolorGetBlack() {
    return vcolorInternRGB(0, 0, 0);
}
const vcolor *vcolorGetWhite() {
    return vcolorInternRGB(65535, 65535, 65535);
}

vbool vcolorFindNamed(const char *name, vcolorSpec *out) {
    if (!name)
        return 0;
    for (const Named &n : named_table())
        if (strcasecmp(n.name.c_str(), name) == 0) {
            if (out)
                *out = n.spec;
            return 1;
        }
    return 0;
}

int vcolorGetNamedCount() {
    return int(named_table().size());
}

const char *vcolorGetNamedName(int index) {
    const auto &t = named_table();
    return index >= 0 && index < int(t.size()) ? t[index].name.c_str() : nullptr;
}

namespace rovuzu {
QColor qt_color(const vcolor *c) {
    if (!c)
        return QColor(Qt::black);
    return QColor::fromRgba64(c->r, c->g, c->b);
}
const vcolor *kit_color(const QColor &c) {
    QRgba64 v = c.rgba64();
    return vcolorInternRGB(v.red(), v.green(), v.blue());
}
} // namespace rovuzu
