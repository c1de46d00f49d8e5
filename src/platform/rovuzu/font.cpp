// Fonts from font names, metrics and the installed families.
#include "rovuzu/vfont.h"

#include "kestrum/vector/font_configuration.h"
#include "kit_private.h"
#include "rovuzu/vexception.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QXmlStreamReader>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Made by vfontFindScribed() and shared by everyone who asks for the same spec, so callers must
// not delete or alter it. `truetype` is -1 until find_file() has run, then 1 for a TrueType file
// and 0 otherwise.
struct vfont {
    QFont font;
    std::string spec, family, face;
    int size = 12;
    std::string found_family, file; // worked out on first use
    int truetype = -1;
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
    // Keyed by position, so the parts are walked in the order they stand in the text and each one
    // ends where the next begins.
    std::map<std::size_t, int> found;
    for (int k = 0; k < 3; ++k) {
        std::size_t pos = 0;
        while ((pos = spec.find(keys[k], pos)) != std::string::npos) {
            // A key counts only at the start or right after a dash, so "size:" in the middle of a
            // word stays part of the value.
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
        // The 1 drops the dash before the next key. In "family:Foo-face:bold-size:12" the family
        // starts at 7 and the face key at 11, so the value is the three characters from 7 up to
        // 10, "Foo".
        std::size_t end = next == found.end() ? spec.size() : next->first - 1;
        std::string value = trim(spec.substr(start, end > start ? end - start : 0));
        if (it->second == 0)
            family = value;
        else if (it->second == 1)
            face = value;
        else
            size = std::atoi(value.c_str());
    }
    // Without any key the whole text is the family name; face and size keep the caller's values.
    if (found.empty() && !spec.empty())
        family = trim(spec);
}

// Guards the font cache and the fields that find_file() fills in.
std::mutex &font_lock() {
    static auto *m = new std::mutex;
    return *m;
}

std::map<std::string, int> &loaded_fonts() {
    static auto *m = new std::map<std::string, int>;
    return *m;
}

// Gives an empty path when KESTRUM is unset or empty; read_aliases() then cannot open a file and
// finds no aliases.
std::string font_configuration_path() {
    const char *k = std::getenv("KESTRUM");
    return k && *k ? std::string(k) + "/win32_fonts/fonts.conf" : std::string();
}

// The aliases of the font configuration: each <alias> with its family and the first family it
// prefers, accepts or defaults to.
std::vector<std::pair<std::string, std::string>> read_aliases() {
    std::vector<std::pair<std::string, std::string>> found;
    QFile file(QString::fromStdString(font_configuration_path()));
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&file);
    std::string alias, target;
    int depth = 0, alias_depth = -1;
    bool in_choice = false;
    // atEnd() also turns true on a parse error, so a damaged file still yields the aliases
    // completed before the damage.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const auto name = xml.name();
            if (name == u"alias") {
                alias_depth = depth;
                alias.clear(), target.clear();
            } else if (alias_depth > 0 &&
                       (name == u"prefer" || name == u"accept" || name == u"default")) {
                in_choice = true;
            } else if (alias_depth > 0 && name == u"family") {
                const std::string text = xml.readElementText().trimmed().toStdString();
                // readElementText() has consumed the end tag too, so the level counted on entry is
                // taken back here; otherwise the closing alias tag would no longer match
                // alias_depth.
                --depth;
                // Outside a choice the first family is the alias, inside one it is the target, and
                // later ones are ignored. An alias "Foo" that prefers "Bar" and then "Baz" gives
                // the pair Foo, Bar.
                if (!in_choice && alias.empty())
                    alias = text;
                else if (in_choice && target.empty())
                    target = text;
            }
        } else if (xml.isEndElement()) {
            const auto name = xml.name();
            if (name == u"prefer" || name == u"accept" || name == u"default")
                in_choice = false;
            // An alias that lacks either its own name or a target is dropped.
            if (name == u"alias" && depth == alias_depth) {
                if (!alias.empty() && !target.empty())
                    found.emplace_back(alias, target);
                alias_depth = -1;
            }
            --depth;
        }
    }
    return found;
}

// The aliases whose target is installed, in the file's order.
const std::vector<std::pair<std::string, std::string>> &aliases() {
    // Built once, on the first call, so fonts added later do not change which aliases are kept.
    static const auto list = [] {
        std::vector<std::pair<std::string, std::string>> kept;
        // Families of several foundries are listed as "<family> [<foundry>]".
        QStringList installed;
        for (const QString &f : QFontDatabase::families()) {
            const qsizetype bracket = f.indexOf(QStringLiteral(" ["));
            installed.append(bracket < 0 ? f : f.left(bracket));
        }
        // The target must be installed under exactly that name. An alias whose own name is
        // installed, in any letter case, is left out so that it cannot hide the real family.
        for (const auto &[alias, target] : read_aliases())
            if (installed.contains(QString::fromStdString(target)) &&
                !installed.contains(QString::fromStdString(alias), Qt::CaseInsensitive))
                kept.emplace_back(alias, target);
        return kept;
    }();
    return list;
}

// Ignores letter case and returns the first match, or null. The pointer goes into the static list
// and stays valid.
const std::pair<std::string, std::string> *alias_of(const std::string &family) {
    for (const auto &a : aliases())
        if (QString::fromStdString(a.first).compare(QString::fromStdString(family),
                                                    Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

} // namespace

void rovuzu::load_font_configuration() {
    kestrum::load_font_configuration(font_configuration_path().c_str());
}

vfont *vfontFindScribed(const char *spec) {
    rovuzu::ensure_started();
    std::string s = spec ? spec : "";
    // Keyed by the spec as written, so two spellings of one font give two objects. Entries are not
    // removed, which is why the returned pointers can be kept.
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
    const auto *alias = alias_of(family);
    // An empty family leaves the application's default font in place.
    if (!family.empty())
        f->font.setFamily(QString::fromStdString(alias ? alias->second : family));
    // Set in advance, so find_file() keeps it and the alias, not its target, is reported as the
    // found family.
    if (alias)
        f->found_family = alias->first;
    std::string lower;
    // The cast matters: tolower() is undefined for a negative char, which bytes of UTF-8 text can
    // be.
    for (char c : face)
        lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    // A substring test, so "Bold Italic" sets both flags and "semibold" counts as bold.
    f->font.setBold(lower.find("bold") != std::string::npos);
    f->font.setItalic(lower.find("italic") != std::string::npos ||
                      lower.find("oblique") != std::string::npos);
    if (size > 0)
        f->font.setPointSize(size);
    // pointSize() is -1 for a font sized in pixels. If no size was asked for either, this stores
    // 0, which parse_spec() reads back as no size given.
    f->size = f->font.pointSize() > 0 ? f->font.pointSize() : size;
    // Keeps the name as requested, even for an alias, so a spec built from it resolves through the
    // same alias again.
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

// Rebuilds the spec with the new size and looks it up, so `f` is unchanged and equal requests
// share one font. A size of 0 or less selects the default font's size.
vfont *vfontResize(const vfont *f, int size) {
    return vfontFindScribed(
        ("family:" + f->family + "-face:" + f->face + "-size:" + std::to_string(size)).c_str());
}

long vfontSizedStringWidth(const vfont *f, const char *s) {
    return rovuzu::sized_width(rovuzu::qt_font(f), QString::fromUtf8(s ? s : ""));
}

// Rounds the 16.16 width to whole pixels: 10.5 is 688128, and adding 32768 before the shift gives
// 11.
long vfontStringWidth(const vfont *f, const char *s) {
    return (vfontSizedStringWidth(f, s) + 32768) >> 16;
}

void vfontSizedStringBounds(const vfont *f, const char *s, vrect *bounds) {
    QFontMetrics m(f ? f->font : QGuiApplication::font());
    // With y up, the box's lower edge becomes its origin: a top of -10 and a height of 13 give y =
    // -3, three below the baseline.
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
    // Fixed on first use, so an index keeps its meaning even when fonts are loaded later. Aliases
    // follow the installed families.
    static QStringList list = [] {
        rovuzu::ensure_started();
        QStringList all = QFontDatabase::families();
        for (const auto &a : aliases())
            all.append(QString::fromStdString(a.first));
        return all;
    }();
    return list;
}

// The installed family whose styles a listed family has (an alias's target).
QString styles_family(int index) {
    const std::string name = families()[index].toStdString();
    const auto *alias = alias_of(name);
    return QString::fromStdString(alias ? alias->second : name);
}
} // namespace

int vfontGetFamilyCount() {
    return int(families().size());
}

const char *vfontGetFamilyAt(int index) {
    if (index < 0 || index >= int(families().size()))
        return nullptr;
    // Holds the text so that the returned pointer outlives the call; adding entries to a map does
    // not move the existing ones.
    static std::map<int, std::string> names;
    std::string &n = names[index];
    n = families()[index].toStdString();
    return n.c_str();
}

int vfontGetFamilyFaceCount(int family) {
    if (family < 0 || family >= int(families().size()))
        return 0;
    return int(QFontDatabase::styles(styles_family(family)).size());
}

const char *vfontGetFamilyFaceAt(int family, int face) {
    if (family < 0 || family >= int(families().size()))
        return nullptr;
    // Styles are asked for on each call, so the face index is checked against the current list.
    QStringList styles = QFontDatabase::styles(styles_family(family));
    if (face < 0 || face >= int(styles.size()))
        return nullptr;
    static std::map<std::pair<int, int>, std::string> names;
    std::string &n = names[{family, face}];
    n = styles[face].toStdString();
    return n.c_str();
}

// An alias contributes its target's styles again, so the total can exceed the number of distinct
// installed faces.
int vfontGetFaceCount() {
    int total = 0;
    for (int k = 0; k < vfontGetFamilyCount(); ++k)
        total += vfontGetFamilyFaceCount(k);
    return total;
}

namespace {
// The file fontconfig gives for the font's family and style, and its format.
void find_file(vfont *f) {
    // Callers hold font_lock(). The result is marked as known before the search, so a failed
    // search is remembered as "no file, not TrueType" and not repeated.
    if (f->truetype >= 0)
        return;
    f->truetype = 0;
    // QFontInfo describes the font Qt really uses, which may be a substitute for the one
    // requested.
    const QFontInfo info(f->font);
    QString found = info.family();
    // "<family> [<foundry>]" when several foundries make the family.
    const qsizetype bracket = found.indexOf(QStringLiteral(" ["));
    const std::string family = (bracket < 0 ? found : found.left(bracket)).toStdString();
    if (f->found_family.empty())
        f->found_family = family;
    FcPattern *p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(p, FC_WEIGHT, info.bold() ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, info.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must come before FcFontMatch(): the first applies the configuration's
    // rules, the second fills in what the pattern leaves open.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    if (FcPattern *m = FcFontMatch(nullptr, p, &result)) {
        FcChar8 *file = nullptr, *format = nullptr;
        // The returned strings belong to `m`, so the path is copied and the format compared before
        // the pattern is destroyed.
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file)
            f->file = reinterpret_cast<const char *>(file);
        if (FcPatternGetString(m, FC_FONTFORMAT, 0, &format) == FcResultMatch && format)
            f->truetype = std::strcmp(reinterpret_cast<const char *>(format), "TrueType") == 0;
        FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
}
} // namespace

const char *vfontGetFoundFamilyName(const vfont *f) {
    std::lock_guard<std::mutex> g(font_lock());
    // The const is dropped only to fill in the fields worked out on demand. Later calls leave them
    // alone, so the returned pointer stays valid.
    find_file(const_cast<vfont *>(f));
    return f->found_family.c_str();
}

const char *vfontGetFile(const vfont *f) {
    std::lock_guard<std::mutex> g(font_lock());
    find_file(const_cast<vfont *>(f));
    return f->file.c_str();
}

vbool vfontIsTrueType(const vfont *f) {
    if (!f)
        return 0;
    std::lock_guard<std::mutex> g(font_lock());
    find_file(const_cast<vfont *>(f));
    return f->truetype == 1;
}

vbool vfontsysLoadMSW(const char *path) {
    rovuzu::ensure_started();
    if (!path)
        return 0;
    int id = QFontDatabase::addApplicationFont(QString::fromUtf8(path));
    if (id < 0)
        return 0;
    // The id is what Qt needs to remove the font again; vfontsysUnloadMSW() finds it by the same
    // path text.
    loaded_fonts()[path] = id;
    return 1;
}

// Only paths loaded through vfontsysLoadMSW() are known here. The entry goes even if Qt refuses
// the removal, so a second call for that path returns 0.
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

// Width in 1/65536 pixel, rounded to the nearest unit: an advance of 10.5 gives 688128.
long sized_width(const QFont &font, const QString &text) {
    return std::lround(QFontMetricsF(font).horizontalAdvance(text) * 65536.0);
}
} // namespace rovuzu
