// Fonts from font names, metrics and the installed families.
#include "rovuzu/vfont.h"

#include "kit_private.h"
#include "rovuzu/vexception.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <cmath>
#include <map>
#include <mutex>
#include <string>

struct vfont {
    QFont font;
    std::string spec, family, face;
    int size = 12;
};

namespace {

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    return s;
}

// Splits "family:F-face:G-size:S" (parts in any order, each optional).
void parse_spec(const std::string &spec, std::string &family, std::string &face, int &size) {
    static const char *keys[] = {"family:", "face:", "size:"};
    std::map<std::size_t, int> found;
    for (int k = 0; k < 3; ++k) {
        std::size_t pos = 0;
        while ((pos = spec.find(keys[k], pos)) != std::string::npos) {
            if (pos == 0 || spec[pos - 1] == '-') {
                found[pos] = k;
                break;
            }
            ++pos;
        }
    }
    for (auto it = found.begin(); it != found.end(); ++it) {
        std::size_t start = it->first + std::strlen(keys[it->second]);
        auto next = std::next(it);
        std::size_t end = next == found.end() ? spec.size() : next->first - 1;
        std::string value = trim(spec.substr(start, end > start ? end - start : 0));
        if (it->second == 0)
            family = value;
        else if (it->second == 1)
            face = value;
        else
            size = std::atoi(value.c_str());
    }
    if (found.empty() && !spec.empty())
        family = trim(spec);
}

std::mutex &font_lock() {
    static auto *m = new std::mutex;
    return *m;
}

std::map<std::string, int> &loaded_fonts() {
    static auto *m = new std::map<std::string, int>;
    return *m;
}

} // namespace

vfont *vfontFindScribed(const char *spec) {
    rovuzu::ensure_started();
    std::string s = spec ? spec : "";
    static auto *cache = new std::map<std::string, vfont *>;
    std::lock_guard<std::mutex> g(font_lock());
    auto it = cache->find(s);
    if (it != cache->end())
        return it->second;
    std::string family, face;
    int size = 0;
    parse_spec(s, family, face, size);
    auto *f = new vfont;
    f->font = QGuiApplication::font();
    if (!family.empty())
        f->font.setFamily(QString::fromStdString(family));
    std::string lower;
    for (char c : face)
        lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    f->font.setBold(lower.find("bold") != std::string::npos);
    f->font.setItalic(lower.find("italic") != std::string::npos ||
                      lower.find("oblique") != std::string::npos);
    if (size > 0)
        f->font.setPointSize(size);
    f->size = f->font.pointSize() > 0 ? f->font.pointSize() : size;
    f->family = family.empty() ? f->font.family().toStdString() : family;
    f->face = face.empty() ? "plain" : face;
    f->spec = "family:" + f->family + "-face:" + f->face + "-size:" + std::to_string(f->size);
    cache->emplace(s, f);
    return f;
}

vfont *vfontGetDefault() {
    return vfontFindScribed("");
}
const char *vfontGetSpec(const vfont *f) {
    return f->spec.c_str();
}
const char *vfontGetFamilyName(const vfont *f) {
    return f->family.c_str();
}
const char *vfontGetFaceName(const vfont *f) {
    return f->face.c_str();
}
int vfontGetSize(const vfont *f) {
    return f->size;
}

vfont *vfontResize(const vfont *f, int size) {
    return vfontFindScribed(
        ("family:" + f->family + "-face:" + f->face + "-size:" + std::to_string(size)).c_str());
}

long vfontSizedStringWidth(const vfont *f, const char *s) {
    QFontMetricsF m(f ? f->font : QGuiApplication::font());
    return std::lround(m.horizontalAdvance(QString::fromUtf8(s ? s : "")) * 65536.0);
}

long vfontStringWidth(const vfont *f, const char *s) {
    return (vfontSizedStringWidth(f, s) + 32768) >> 16;
}

void vfontSizedStringBounds(const vfont *f, const char *s, vrect *bounds) {
    QFontMetrics m(f ? f->font : QGuiApplication::font());
    QRect b = m.boundingRect(QString::fromUtf8(s ? s : ""));
    // Qt's box is y-down from the baseline: its top is above the baseline at -top.
    *bounds =
        vrect{short(b.x()), short(-(b.y() + b.height())), short(b.width()), short(b.height())};
}

int vfontGetAscent(const vfont *f) {
    return QFontMetrics(f->font).ascent();
}
int vfontGetDescent(const vfont *f) {
    return QFontMetrics(f->font).descent();
}
int vfontGetHeight(const vfont *f) {
    return QFontMetrics(f->font).height();
}

namespace {
const QStringList &families() {
    static QStringList list = [] {
        rovuzu::ensure_started();
        return QFontDatabase::families();
    }();
    return list;
}
} // namespace

int vfontGetFamilyCount() {
    return int(families().size());
}

const char *vfontGetFamilyAt(int index) {
    if (index < 0 || index >= int(families().size()))
        return nullptr;
    static std::map<int, std::string> names;
    std::string &n = names[index];
    n = families()[index].toStdString();
    return n.c_str();
}

int vfontGetFamilyFaceCount(int family) {
    if (family < 0 || family >= int(families().size()))
        return 0;
    return int(QFontDatabase::styles(families()[family]).size());
}

const char *vfontGetFamilyFaceAt(int family, int face) {
    if (family < 0 || family >= int(families().size()))
        return nullptr;
    QStringList styles = QFontDatabase::styles(families()[family]);
    if (face < 0 || face >= int(styles.size()))
        return nullptr;
    static std::map<std::pair<int, int>, std::string> names;
    std::string &n = names[{family, face}];
    n = styles[face].toStdString();
    return n.c_str();
}

int vfontGetFaceCount() {
    int total = 0;
    for (int k = 0; k < vfontGetFamilyCount(); ++k)
        total += vfontGetFamilyFaceCount(k);
    return total;
}

vbool vfontsysLoadMSW(const char *path) {
    rovuzu::ensure_started();
    if (!path)
        return 0;
    int id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
    if (id < 0)
        return 0;
    loaded_fonts()[path] = id;
    return 1;
}

vbool vfontsysUnloadMSW(const char *path) {
    if (!path)
        return 0;
    auto it = loaded_fonts().find(path);
    if (it == loaded_fonts().end())
        return 0;
    bool ok = QFontDatabase::removeApplicationFont(it->second);
    loaded_fonts().erase(it);
    return ok;
}

namespace rovuzu {
QFont qt_font(const vfont *f) {
    return f ? f->font : QGuiApplication::font();
}
} // namespace rovuzu
