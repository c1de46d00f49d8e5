// Packs Qt Designer `.ui` dialogs, a named-colour table, images and cursors into a `.vr`
// resource file.
//
//   kit_vrpack -o OUT.vr [--colors FILE] [--image [DICT/]NAME=FILE.png or FILE.svg@SIZE]
//              [--cursor [DICT/]NAME=FILE.png@X,Y] [--values FILE] FILE.ui ...
//
// A values file holds integer arrays, one a line, "DICT/.../NAME = n n n ..." (dictionaries made
// when missing, in the order the file first names them); blank lines and lines starting with
// # are skipped.
//
// Each top-level widget of a `.ui` file becomes a dialog template named after the widget. Qt
// classes map to the toolkit's classes (QPushButton to vbutton, QTabWidget to vnotebook, ...);
// a custom widget keeps its own class name and falls back on the toolkit class of the Qt class
// it extends. Rectangles are converted to the toolkit's y-up convention. Designer layouts
// (grid, form, box layouts and spacers) are kept as the container's "Layout"; widgets inside a
// layout need no geometry. The Designer properties the toolkit shows are kept (texts, titles,
// word wrap, alignment, group boxes, frames, tool tips, buddies, tab order, size policies and
// minimum and maximum sizes, ...); any other property is reported as a warning. Dynamic
// properties of ours:
//   kitClass    the toolkit class to use instead of the mapped one
//   springs     spring connections of the item within its container (see parse_springs)
//   background  "r,g,b" (8-bit values) for the item's background colour
//   exclusive   on a group box: its toggles form an exclusive group
//   cancel      on a button: Escape presses it (the dialog's cancel item)
//   dictionary  on a top-level widget: the dictionary that holds it (made when missing)
//   windowKind  on a top-level widget: "splash" (a splash screen, no frame) or "main" (the
//               program's main window); a QDialog is a dialog window
#include "resource_tree.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The value of one Designer property. The kind is the XML element's name and decides which members
// are filled: rect and size use the numbers, font, iconset, color and sizepolicy use fields, and
// the rest use text. Numbers and booleans stay as text until prop_number or prop_bool reads them.
struct Value {
    std::string kind; // rect, string, number, bool, enum, font, iconset, stringlist, color
    std::string text;
    int x = 0, y = 0, w = 0, h = 0;
    std::map<std::string, std::string> fields;
};

struct LayoutNode;

// One cell of a layout: a widget (by name), a nested layout or a spacer.
struct LayoutItem {
    // A row or column of -1 means that the file gave none, as in a box layout; convert_layout then
    // leaves the key out.
    int row = -1, column = -1, rowSpan = 1, columnSpan = 1;
    std::string alignment;
    // Only the name is held here. The widget's node belongs to the children of the widget that
    // owns the layout, so this name is the link between the two.
    std::string widget;
    std::unique_ptr<LayoutNode> layout;
    bool spacer = false;
    std::map<std::string, Value> spacerProps;
};

// Holds the layout's properties together with the stretch and minimum size attributes, which
// read_layout stores under property names so that convert_layout can treat both alike.
struct LayoutNode {
    std::string cls, name;
    std::map<std::string, Value> props;
    std::vector<LayoutItem> items;
};

// One widget as read from the file, before any conversion. The children include the widgets found
// in its layouts, at whatever depth the layouts nest, so a nested layout adds no level to the
// widget tree.
struct Node {
    std::string cls, name;
    std::map<std::string, Value> props;
    std::map<std::string, Value> attrs;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::string> entries; // combo box and list items
    std::vector<std::string> columns;
    // Table texts by {row, column}. Cells without text in the file have no entry, and convert
    // writes them as empty strings.
    std::map<std::pair<int, int>, std::string> cells;
    int rows = 0;
    std::unique_ptr<LayoutNode> layout;
    bool inLayout = false; // placed by its container's layout
};

// Declared here because pack_ui uses it ahead of its definition.
vresource *place(vresource *root, const std::string &spec, std::string &name);

// Ends the run: main catches the exception, prints the text and returns 1 before the output is
// written. Being noreturn, it also lets parse_springs leave a variable unset on a branch that
// fails.
[[noreturn]] void fail(const std::string &m) {
    throw std::runtime_error(m);
}

// Expects the reader on the start of a property or attribute element and leaves it on that
// element's end, so the caller's loop can go on with the next sibling. An element without a child
// gives an empty kind and text.
Value read_value(QXmlStreamReader &x) {
    Value v;
    while (x.readNextStartElement()) {
        std::string k = x.name().toString().toStdString();
        if (k == "rect") {
            v.kind = "rect";
            while (x.readNextStartElement()) {
                // Reading the text moves the reader to the end tag, which carries the same name,
                // so the name can still be asked for afterwards.
                int n = x.readElementText().toInt();
                auto f = x.name();
                if (f == u"x")
                    v.x = n;
                else if (f == u"y")
                    v.y = n;
                else if (f == u"width")
                    v.w = n;
                else if (f == u"height")
                    v.h = n;
            }
        } else if (k == "size") {
            v.kind = "size";
            while (x.readNextStartElement()) {
                int n = x.readElementText().toInt();
                if (x.name() == u"width")
                    v.w = n;
                else if (x.name() == u"height")
                    v.h = n;
            }
        } else if (k == "font" || k == "iconset" || k == "color" || k == "sizepolicy") {
            v.kind = k;
            // The attributes have to be copied before the loop below moves the reader on. Both
            // sources share one map: a sizepolicy brings hsizetype as an attribute and horstretch
            // as a child element, and convert finds both in fields.
            for (auto &a : x.attributes())
                v.fields[a.name().toString().toStdString()] = a.value().toString().toStdString();
            while (x.readNextStartElement()) {
                std::string f = x.name().toString().toStdString();
                v.fields[f] = x.readElementText().trimmed().toStdString();
            }
        } else {
            v.kind = k;
            // With Qt's default behaviour a child element, such as the strings of a stringlist,
            // would be a read error; here its text is taken into the result.
            v.text = x.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
        }
    }
    return v;
}

// The "text" property inside an <item> or <column> element, which is read to its end.
std::string read_text_property(QXmlStreamReader &x) {
    // Stays empty when there is no text property, so an item without text still takes its place
    // among the entries or columns.
    std::string text;
    while (x.readNextStartElement()) {
        if (x.name() == u"property" && x.attributes().value("name") == u"text")
            text = read_value(x).text;
        else
            x.skipCurrentElement();
    }
    return text;
}

std::unique_ptr<Node> read_widget(QXmlStreamReader &x);

// Reads a layout and hands each widget in it to owner, keeping just the name in the cell. It calls
// read_widget for widgets and itself for nested layouts, and passes the same owner down, so all
// these widgets become direct children of the widget that has the outermost layout.
std::unique_ptr<LayoutNode> read_layout(QXmlStreamReader &x, Node &owner) {
    auto l = std::make_unique<LayoutNode>();
    l->cls = x.attributes().value("class").toString().toStdString();
    l->name = x.attributes().value("name").toString().toStdString();
    // Designer writes stretches and least row heights and column widths as attributes.
    static const std::pair<const char *, const char *> lists[] = {
        {"stretch", "stretch"},
        {"rowstretch", "rowStretch"},
        {"columnstretch", "columnStretch"},
        {"rowminimumheight", "rowMinimumHeight"},
        {"columnminimumwidth", "columnMinimumWidth"}};
    // Attribute names are lower case in the file and are stored under the camel case names that
    // convert_layout tests for. Thus rowstretch="1,0" becomes the property rowStretch with the
    // text "1,0".
    for (const auto &[attr, prop] : lists)
        if (x.attributes().hasAttribute(attr)) {
            Value v;
            v.kind = "string";
            v.text = x.attributes().value(attr).toString().toStdString();
            l->props[prop] = v;
        }
    while (x.readNextStartElement()) {
        if (x.name() == u"property") {
            std::string pn = x.attributes().value("name").toString().toStdString();
            l->props[pn] = read_value(x);
        } else if (x.name() == u"item") {
            LayoutItem it;
            // The cell's position is taken from the attributes now, because reading the cell's
            // content moves the reader away from them.
            auto a = x.attributes();
            if (a.hasAttribute("row"))
                it.row = a.value("row").toInt();
            if (a.hasAttribute("column"))
                it.column = a.value("column").toInt();
            if (a.hasAttribute("rowspan"))
                it.rowSpan = a.value("rowspan").toInt();
            if (a.hasAttribute("colspan"))
                it.columnSpan = a.value("colspan").toInt();
            it.alignment = a.value("alignment").toString().toStdString();
            while (x.readNextStartElement()) {
                if (x.name() == u"widget") {
                    auto w = read_widget(x);
                    // Lets convert accept this widget without a geometry.
                    w->inLayout = true;
                    // The name must be copied before the node is moved into the owner's children.
                    it.widget = w->name;
                    owner.children.push_back(std::move(w));
                } else if (x.name() == u"layout") {
                    it.layout = read_layout(x, owner);
                } else if (x.name() == u"spacer") {
                    it.spacer = true;
                    while (x.readNextStartElement()) {
                        if (x.name() == u"property") {
                            std::string pn = x.attributes().value("name").toString().toStdString();
                            it.spacerProps[pn] = read_value(x);
                        } else {
                            x.skipCurrentElement();
                        }
                    }
                } else {
                    x.skipCurrentElement();
                }
            }
            l->items.push_back(std::move(it));
        } else {
            x.skipCurrentElement();
        }
    }
    return l;
}

// Reads one widget with everything below it and leaves the reader on the widget's end. Unknown
// elements are skipped whole, so their children are not mistaken for children of this widget.
std::unique_ptr<Node> read_widget(QXmlStreamReader &x) {
    auto n = std::make_unique<Node>();
    n->cls = x.attributes().value("class").toString().toStdString();
    n->name = x.attributes().value("name").toString().toStdString();
    while (x.readNextStartElement()) {
        // The name is compared before any branch moves the reader; it refers to the reader's
        // present element.
        auto e = x.name();
        if (e == u"property") {
            std::string pn = x.attributes().value("name").toString().toStdString();
            n->props[pn] = read_value(x);
        } else if (e == u"attribute") {
            std::string an = x.attributes().value("name").toString().toStdString();
            n->attrs[an] = read_value(x);
        } else if (e == u"widget") {
            n->children.push_back(read_widget(x));
        } else if (e == u"layout") {
            // The widgets of a first layout are already among the children, so replacing that
            // layout would leave them with nothing to place them.
            if (n->layout)
                fail(n->name + " has two layouts");
            n->layout = read_layout(x, *n);
        } else if (e == u"item") {
            int row = x.attributes().value("row").toInt();
            int col = x.attributes().value("column").toInt();
            // A missing row attribute converts to 0 just like row="0", so the presence of the
            // attribute tells a table cell from a list or combo box entry. This has to be settled
            // before the text is read.
            bool table = x.attributes().hasAttribute("row");
            std::string text = read_text_property(x);
            if (table)
                n->cells[{row, col}] = text;
            else
                n->entries.push_back(text);
        } else if (e == u"column") {
            n->columns.push_back(read_text_property(x));
        } else if (e == u"row") {
            // Only the number of rows is kept; the row's own header text is skipped.
            ++n->rows;
            x.skipCurrentElement();
        } else {
            x.skipCurrentElement();
        }
    }
    return n;
}

// Several Qt classes share a toolkit class, so where they must differ convert looks at the Qt
// class again: QGroupBox, QFrame and QWidget are all vbox, but just the first gets "GroupBox". An
// editable QComboBox is changed from voptionmenu to vcombobox later, in convert.
const std::map<std::string, std::string> kQtToKit = {
    {"QDialog", "vdialog"},
    {"QMainWindow", "vdialog"},
    {"QPushButton", "vbutton"},
    {"QToolButton", "vimagebutton"},
    {"QLabel", "vlabel"},
    {"QLineEdit", "vtextitem"},
    {"QTextEdit", "vtextview"},
    {"QPlainTextEdit", "vtextview"},
    {"QTextBrowser", "vtextview"},
    {"QCheckBox", "vtoggle"},
    {"QRadioButton", "vradiobutton"},
    {"QGroupBox", "vbox"},
    {"QFrame", "vbox"},
    {"QWidget", "vbox"},
    {"QListWidget", "vlistview"},
    {"QTableWidget", "vlistview"},
    {"QTreeWidget", "vlistview"},
    {"QListView", "vlistview"},
    {"QTableView", "vlistview"},
    {"QTabWidget", "vnotebook"},
    {"QSlider", "vslider"},
    {"QScrollBar", "vscrollbar"},
    {"QComboBox", "voptionmenu"},
    {"QScrollArea", "vscrollContainer"},
    {"QMenuBar", "vmenubar"},
    {"QGraphicsView", "vdomainview"},
    {"QOpenGLWidget", "vcanvas"},
    {"QSpinBox", "vspinner"},
    {"vpalette", "vpalette"},
};

// Cleared and refilled by pack_ui for each file, and read by kit_class, convert and convert_top.
std::map<std::string, std::string> g_extends; // custom widget -> the Qt class it extends
std::string g_uiDir;

// Looks in the table first and then follows the custom widget's base class, repeating until a
// known class is found. A custom class that extends QPushButton gives "vbutton". An empty result
// means unknown, and convert decides whether that is an error.
std::string kit_class(const std::string &qt) {
    auto it = kQtToKit.find(qt);
    if (it != kQtToKit.end())
        return it->second;
    auto ext = g_extends.find(qt);
    if (ext != g_extends.end())
        return kit_class(ext->second);
    return "";
}

// Gives "" both for a missing property and for one with empty text; callers that must tell these
// apart ask has() first.
std::string prop_text(const Node &n, const char *name) {
    auto it = n.props.find(name);
    return it == n.props.end() ? std::string() : it->second.text;
}

bool has(const Node &n, const char *name) {
    return n.props.count(name) != 0;
}

// The default applies just to a missing property. Text that does not start with a number gives 0.
long prop_number(const Node &n, const char *name, long dflt) {
    auto it = n.props.find(name);
    return it == n.props.end() ? dflt : std::atol(it->second.text.c_str());
}

// Exactly "true" counts as true, and the default is used just when the property is missing.
// Callers pass the value that holds when Designer leaves the property out, which is true for
// enabled and false for readOnly.
bool prop_bool(const Node &n, const char *name, bool dflt) {
    auto it = n.props.find(name);
    return it == n.props.end() ? dflt : it->second.text == "true";
}

void set_int(vresource *d, const char *k, long long v) {
    vresourceSetInteger(vresourceMake(d, k, vresourceType::Integer), v);
}
void set_str(vresource *d, const char *k, const std::string &v) {
    vresourceSetString(vresourceMake(d, k, vresourceType::String), v.c_str());
}

// A picture file: PNG (or any bitmap Qt reads), or an SVG drawing as "FILE.svg@SIZE", drawn at
// SIZE x SIZE pixels.
vresourceImageData load_png(const std::string &path) {
    QImage q;
    std::string file = path;
    int size = 0;
    if (auto at = file.rfind('@'); at != std::string::npos && file.find(".svg@") == at - 4) {
        // For "a.svg@32" the '@' is at position 5, so size becomes 32 and the file name is cut
        // back to "a.svg". A size that is no number reads as 0 and is refused below.
        size = std::atoi(file.c_str() + at + 1);
        file.resize(at);
        if (size <= 0 || size > 1024)
            fail("bad drawing size in " + path);
    }
    // Paths from a .ui file are relative to that file, not to the working directory; absolute
    // paths are used as they are.
    std::string full =
        !file.empty() && file[0] != '/' && !g_uiDir.empty() ? g_uiDir + "/" + file : file;
    if (size) {
        QSvgRenderer svg(QString::fromStdString(full));
        if (!svg.isValid())
            fail("cannot read drawing " + full);
        q = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it must be cleared or the undrawn parts of the
        // drawing would hold rubbish.
        q.fill(Qt::transparent);
        // The painter ends with this block, before the image it paints on is replaced by the
        // converted one.
        QPainter p(&q);
        svg.render(&p);
    } else if (!q.load(QString::fromStdString(full))) {
        fail("cannot read image " + full);
    }
    // Bitmaps and drawings both end up as 32-bit pixels with colours that are not premultiplied by
    // alpha.
    q = q.convertToFormat(QImage::Format_ARGB32);
    vresourceImageData d;
    d.width = q.width();
    d.height = q.height();
    d.depth = 32;
    // Pixels are written row by row from the top, four bytes each in the order alpha, red, green,
    // blue. A picture of 2 x 1 pixels gives 8 bytes.
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x) {
            QRgb c = q.pixel(x, y);
            d.pixels.push_back(char(qAlpha(c)));
            d.pixels.push_back(char(qRed(c)));
            d.pixels.push_back(char(qGreen(c)));
            d.pixels.push_back(char(qBlue(c)));
        }
    return d;
}

// Reduces an alignment to a horizontal justification, with 0 when neither centre nor right is
// named. The vertical part is ignored: "Qt::AlignRight|Qt::AlignVCenter" gives vfontJUSTIFY_RIGHT.
// The complete flags are stored separately by convert.
int justify(const std::string &align) {
    int j = 0;
    if (align.find("AlignHCenter") != std::string::npos ||
        align.find("AlignCenter") != std::string::npos)
        j = vfontJUSTIFY_CENTER;
    else if (align.find("AlignRight") != std::string::npos)
        j = vfontJUSTIFY_RIGHT;
    return j;
}

// Spring connections: "CONN=TARGET.EDGE:BASE[,natural][,stretch]; ..." where CONN is one of
// left (0), left+ (1), right- (2), right (3), bottom (4), bottom+ (5), top- (6), top (7) or a
// number; "width=BASE..." and "height=BASE..." stand for left+ to the item's own right edge and
// top- to its own bottom edge. TARGET is "parent", "self" or an item of the same container; BASE
// is a number or "natural".
void parse_springs(const std::string &item, const std::string &text, vresource *springs) {
    // Appends one dictionary per connection, in the form load_springs reads. For an item "ok",
    // "left=parent.left:8; width=natural" gives Conn 0, empty Target, Edge 0, Base 8, and then
    // Conn 1, Target "ok", Edge 2, Natural 1, Base 0. Whether a target exists is not tested here;
    // load_springs looks the name up.
    static const std::map<std::string, int> conns = {{"left", 0},  {"left+", 1},  {"right-", 2},
                                                     {"right", 3}, {"bottom", 4}, {"bottom+", 5},
                                                     {"top-", 6},  {"top", 7}};
    // Edge numbers differ from connection numbers for the same word: right is connection 3 but
    // edge 2, and top is connection 7 but edge 6. The two tables must not be exchanged.
    static const std::map<std::string, int> edges = {
        {"left", 0}, {"right", 2}, {"bottom", 4}, {"top", 6}};
    auto trim = [](std::string s) {
        while (!s.empty() && isspace(static_cast<unsigned char>(s.back())))
            s.pop_back();
        while (!s.empty() && isspace(static_cast<unsigned char>(s.front())))
            s.erase(s.begin());
        return s;
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        std::string part =
            trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // Moving one past the end of the text stops the loop after the last part. Empty parts are
        // skipped, so a trailing ';' does no harm.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        if (part.empty())
            continue;
        auto eq = part.find('=');
        if (eq == std::string::npos)
            fail("spring connection without '=' on " + item + ": " + part);
        std::string name = trim(part.substr(0, eq)), rest = trim(part.substr(eq + 1));
        int conn;
        std::string target = item;
        int edge;
        if (name == "width" || name == "height") {
            // These two forms have no target or edge in the text, so everything after '=' is the
            // length, as in "width=120,stretch".
            conn = name == "width" ? 1 : 6;
            edge = name == "width" ? 2 : 4;
        } else {
            auto c = conns.find(name);
            if (c != conns.end())
                conn = c->second;
            else if (name.size() == 1 && name[0] >= '0' && name[0] <= '7')
                conn = name[0] - '0';
            else
                fail("unknown spring connection " + name + " on " + item);
            auto colon = rest.find(':');
            std::string where = trim(rest.substr(0, colon));
            // Without a colon the length is 0, so "left=parent.left" puts no distance between the
            // two. The text in front of the colon is split into target and edge below.
            rest = colon == std::string::npos ? std::string("0") : trim(rest.substr(colon + 1));
            // Searching from the end allows dots in an item's name: "a.b.left" is the edge left of
            // the item "a.b".
            auto dot = where.rfind('.');
            if (dot == std::string::npos)
                fail("spring target without an edge on " + item + ": " + where);
            target = where.substr(0, dot);
            auto e = edges.find(where.substr(dot + 1));
            if (e == edges.end())
                fail("unknown spring edge on " + item + ": " + where);
            edge = e->second;
            // An empty Target stands for the container. The words parent and self are taken before
            // item names, so an item with one of these names cannot be reached by it.
            if (target == "parent")
                target.clear();
            else if (target == "self")
                target = item;
        }
        bool natural = false, stretch = false;
        long base = 0;
        std::size_t p = 0;
        // The words may come in any order, and if several numbers are given the last one counts.
        while (p <= rest.size()) {
            std::size_t comma = rest.find(',', p);
            std::string w =
                trim(rest.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
            p = comma == std::string::npos ? rest.size() + 1 : comma + 1;
            if (w == "natural")
                natural = true;
            else if (w == "stretch")
                stretch = true;
            else if (!w.empty()) {
                char *endp;
                base = std::strtol(w.c_str(), &endp, 10);
                // The whole word has to be a number, so "12px" is refused instead of being read as
                // 12.
                if (*endp)
                    fail("bad spring length on " + item + ": " + w);
            }
        }
        vresource *s = vresourceAppend(springs, vresourceType::Dict);
        set_str(s, "Item", item);
        set_int(s, "Conn", conn);
        set_str(s, "Target", target);
        set_int(s, "Edge", edge);
        set_int(s, "Natural", natural);
        set_int(s, "Base", base);
        set_int(s, "Stretch", stretch);
    }
}

std::string g_uiFile; // the file being packed, for warnings

// Reports on the error stream and lets the packing go on; the exit status does not change.
void warn(const std::string &m) {
    std::fprintf(stderr, "kit_vrpack: warning: %s: %s\n", g_uiFile.c_str(), m.c_str());
}

// Qt's alignment flags of a Designer alignment text ("Qt::AlignLeft|Qt::AlignTop").
int qt_alignment_flags(const std::string &text) {
    // The values are Qt's own alignment bits, so the packed number can be read as a Qt::Alignment.
    // "Qt::AlignLeft|Qt::AlignTop" gives 0x1 | 0x20 = 0x21, and an empty text gives 0. Unlike
    // justify, this refuses a word it does not know.
    static const std::map<std::string, int> flags = {
        {"AlignLeft", 0x1},     {"AlignRight", 0x2},    {"AlignHCenter", 0x4},
        {"AlignJustify", 0x8},  {"AlignTop", 0x20},     {"AlignBottom", 0x40},
        {"AlignVCenter", 0x80}, {"AlignCenter", 0x84},  {"AlignLeading", 0x1},
        {"AlignTrailing", 0x2}, {"AlignAbsolute", 0x10}};
    int f = 0;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t bar = text.find('|', p);
        std::string w = text.substr(p, bar == std::string::npos ? std::string::npos : bar - p);
        p = bar == std::string::npos ? text.size() : bar + 1;
        // Drops any scope in front of the flag, whether it has one level or more.
        auto colon = w.rfind(':');
        if (colon != std::string::npos)
            w = w.substr(colon + 1);
        auto it = flags.find(w);
        if (it == flags.end())
            fail("unknown alignment " + w);
        f |= it->second;
    }
    return f;
}

// QSizePolicy::Policy of a Designer size type name.
int size_policy(const std::string &name) {
    // The numbers are those of the Qt enumeration, not a count of this table.
    // "QSizePolicy::Expanding" and "Expanding" both give 7.
    static const std::map<std::string, int> p = {
        {"Fixed", 0},     {"Minimum", 1}, {"Maximum", 4}, {"Preferred", 5}, {"MinimumExpanding", 3},
        {"Expanding", 7}, {"Ignored", 13}};
    std::string n = name;
    auto colon = n.rfind(':');
    if (colon != std::string::npos)
        n = n.substr(colon + 1);
    auto it = p.find(n);
    if (it == p.end())
        fail("unknown size policy " + name);
    return it->second;
}

void set_ints(vresource *d, const char *k, std::initializer_list<long long> v) {
    vresource *a = vresourceMake(d, k, vresourceType::Array);
    for (long long i : v)
        vresourceSetInteger(vresourceAppend(a, vresourceType::Integer), i);
}

// "1,0,2" as integers.
void set_int_list(vresource *d, const char *k, const std::string &text) {
    // An empty text makes an empty array. Otherwise each piece between commas gives one number,
    // and an empty piece counts as 0, so "1," gives 1 and 0 and the positions of later columns or
    // rows do not shift.
    vresource *a = vresourceMake(d, k, vresourceType::Array);
    std::size_t p = 0;
    while (p <= text.size() && !text.empty()) {
        std::size_t c = text.find(',', p);
        vresourceSetInteger(
            vresourceAppend(a, vresourceType::Integer),
            std::atol(text.substr(p, c == std::string::npos ? std::string::npos : c - p).c_str()));
        if (c == std::string::npos)
            break;
        p = c + 1;
    }
}

// A Designer layout as the toolkit's "Layout" dictionary.
void convert_layout(const LayoutNode &l, vresource *out) {
    // Writes one layout and calls itself for a layout inside a cell, so the packed dictionaries
    // nest as the layouts do. Widgets are written by name alone, because convert_children puts
    // their templates into the container's own "Items".
    static const std::map<std::string, std::string> kinds = {{"QGridLayout", "grid"},
                                                             {"QFormLayout", "form"},
                                                             {"QHBoxLayout", "hbox"},
                                                             {"QVBoxLayout", "vbox"}};
    auto k = kinds.find(l.cls);
    if (k == kinds.end())
        fail("unknown layout class " + l.cls);
    set_str(out, "Kind", k->second);
    // A side that is not given stays -1, in the order left, top, right, bottom.
    long margins[4] = {-1, -1, -1, -1};
    const char *sides[4] = {"leftMargin", "topMargin", "rightMargin", "bottomMargin"};
    for (const auto &[name, v] : l.props) {
        // Worked out for each property, although it has a meaning just for the plain number ones;
        // lists and enumerations read v.text again in their branches.
        long n = std::atol(v.text.c_str());
        if (name == "margin") {
            for (long &m : margins)
                m = n;
        } else if (name == "spacing") {
            set_int(out, "Spacing", n);
        } else if (name == "horizontalSpacing") {
            set_int(out, "HSpacing", n);
        } else if (name == "verticalSpacing") {
            set_int(out, "VSpacing", n);
        } else if (name == "stretch") {
            set_int_list(out, "Stretch", v.text);
        } else if (name == "rowStretch") {
            set_int_list(out, "RowStretch", v.text);
        } else if (name == "columnStretch") {
            set_int_list(out, "ColumnStretch", v.text);
        } else if (name == "rowMinimumHeight") {
            set_int_list(out, "RowMinimumHeight", v.text);
        } else if (name == "columnMinimumWidth") {
            set_int_list(out, "ColumnMinimumWidth", v.text);
        } else if (name == "sizeConstraint") {
            static const std::map<std::string, int> c = {
                {"SetDefaultConstraint", 0}, {"SetNoConstraint", 1}, {"SetMinimumSize", 2},
                {"SetFixedSize", 3},         {"SetMaximumSize", 4},  {"SetMinAndMaxSize", 5}};
            // Takes what follows the last colon, so "QLayout::SetFixedSize" and "SetFixedSize"
            // both give 3. The same is done for the field growth policy.
            std::string t =
                v.text.substr(v.text.rfind(':') == std::string::npos ? 0 : v.text.rfind(':') + 1);
            if (!c.count(t))
                fail("unknown size constraint " + v.text);
            set_int(out, "SizeConstraint", c.at(t));
        } else if (name == "labelAlignment") {
            set_int(out, "LabelAlign", qt_alignment_flags(v.text));
        } else if (name == "fieldGrowthPolicy") {
            static const std::map<std::string, int> g = {{"FieldsStayAtSizeHint", 0},
                                                         {"ExpandingFieldsGrow", 1},
                                                         {"AllNonFixedFieldsGrow", 2}};
            std::string t =
                v.text.substr(v.text.rfind(':') == std::string::npos ? 0 : v.text.rfind(':') + 1);
            if (!g.count(t))
                fail("unknown field growth policy " + v.text);
            set_int(out, "FieldGrowth", g.at(t));
        } else {
            bool side = false;
            for (int s = 0; s < 4; ++s)
                if (name == sides[s]) {
                    margins[s] = n;
                    side = true;
                }
            if (!side)
                warn("layout " + l.name + ": property " + name + " is not kept");
        }
    }
    // One given side is enough to write all four. With a left margin of 9 alone the array is 9,
    // -1, -1, -1, where -1 still means not given.
    if (margins[0] >= 0 || margins[1] >= 0 || margins[2] >= 0 || margins[3] >= 0)
        set_ints(out, "Margins", {margins[0], margins[1], margins[2], margins[3]});
    vresource *items = vresourceMake(out, "Items", vresourceType::Array);
    for (const auto &it : l.items) {
        vresource *d = vresourceAppend(items, vresourceType::Dict);
        // Keys with their default value are left out: no Row or Column means that the file gave
        // none, and no RowSpan or ColumnSpan means 1.
        if (it.row >= 0)
            set_int(d, "Row", it.row);
        if (it.column >= 0)
            set_int(d, "Column", it.column);
        if (it.rowSpan != 1)
            set_int(d, "RowSpan", it.rowSpan);
        if (it.columnSpan != 1)
            set_int(d, "ColumnSpan", it.columnSpan);
        if (!it.alignment.empty())
            set_int(d, "Align", qt_alignment_flags(it.alignment));
        // A cell is written as one kind of content, with the widget first, then the nested layout,
        // then the spacer. A cell with none of them keeps its place in the array with its position
        // alone.
        if (!it.widget.empty()) {
            set_str(d, "Item", it.widget);
        } else if (it.layout) {
            convert_layout(*it.layout, vresourceMake(d, "Layout", vresourceType::Dict));
        } else if (it.spacer) {
            vresource *sp = vresourceMake(d, "Spacer", vresourceType::Dict);
            // These values hold for a spacer whose file leaves the properties out: horizontal, no
            // size hint, and expanding.
            int w = 0, h = 0;
            bool vertical = false;
            int policy = 7; // Expanding
            for (const auto &[name, v] : it.spacerProps) {
                if (name == "orientation")
                    vertical = v.text.find("Vertical") != std::string::npos;
                else if (name == "sizeHint")
                    w = v.w, h = v.h;
                else if (name == "sizeType")
                    policy = size_policy(v.text);
                else
                    warn("a spacer's property " + name + " is not kept");
            }
            set_int(sp, "Vertical", vertical);
            set_int(sp, "W", w);
            set_int(sp, "H", h);
            set_int(sp, "Policy", policy);
        }
    }
}

// The properties convert() reads, by Qt class ("" for every class).
bool known_property(const std::string &kit, const std::string &cls, const std::string &name,
                    bool topLevel) {
    static const std::vector<std::string> common = {
        "geometry",    "enabled",     "visible",    "font",       "toolTip",  "sizePolicy",
        "minimumSize", "maximumSize", "springs",    "background", "kitClass", "exclusive",
        "dictionary",  "name",        "objectName", "focusPolicy"};
    for (const auto &c : common)
        if (name == c)
            return true;
    // These names are settings of a window, so on an inner widget they are reported as not kept.
    if (topLevel && (name == "windowTitle" || name == "modal" || name == "windowKind"))
        return true;
    static const std::map<std::string, std::vector<std::string>> byKit = {
        {"vlabel", {"text", "alignment", "wordWrap", "buddy", "frameShape", "frameShadow"}},
        {"vbutton", {"text", "default", "autoDefault", "icon", "cancel"}},
        {"vimagebutton", {"text", "default", "autoDefault", "icon", "cancel", "autoRaise"}},
        {"vtextitem", {"text", "readOnly", "alignment", "plainText", "frame"}},
        {"vtextview", {"plainText", "text", "readOnly"}},
        {"vtoggle", {"text", "checked"}},
        {"vradiobutton", {"text", "checked"}},
        {"vbox", {"title", "flat", "checkable", "checked", "frameShape", "frameShadow"}},
        {"vslider",
         {"minimum", "maximum", "value", "singleStep", "pageStep", "orientation",
          "invertedAppearance"}},
        {"vscrollbar",
         {"minimum", "maximum", "value", "singleStep", "pageStep", "orientation",
          "invertedAppearance"}},
        {"vspinner", {"minimum", "maximum", "value", "singleStep", "wrapping"}},
        {"voptionmenu", {"editable", "currentText", "currentIndex"}},
        {"vlistview", {"columnCount", "rowCount", "selectionMode", "selectionBehavior"}},
        {"vnotebook", {"currentIndex"}},
        {"vscrollContainer", {"widgetResizable", "frameShape", "frameShadow"}},
        {"vdomainview", {"frameShape", "frameShadow"}},
    };
    auto it = byKit.find(kit);
    if (it != byKit.end())
        for (const auto &p : it->second)
            if (p == name)
                return true;
    (void)cls;
    return false;
}

void convert(const Node &n, vresource *out, int parentH, bool topLevel,
             const std::string &forceClass);

// Writes the child widgets of a container and gathers their spring connections. innerH is the
// height the children's y positions are measured against. "Items" and "Springs" are made at the
// first need, so a widget without children gets neither.
void convert_children(const Node &n, vresource *out, int innerH) {
    vresource *items = nullptr;
    vresource *springs = nullptr;
    for (const auto &c : n.children) {
        // An unnamed menu bar is left out, as convert would stop at its missing name.
        if (c->cls == "QMenuBar" && c->name.empty())
            continue;
        if (!items)
            items = vresourceMake(out, "Items", vresourceType::Array);
        convert(*c, vresourceAppend(items, vresourceType::Dict), innerH, false, "");
        // The springs property is written on the item but stored with the container, because
        // load_springs looks for "Springs" in the container's template.
        std::string sp = prop_text(*c, "springs");
        if (!sp.empty()) {
            if (!springs)
                springs = vresourceMake(out, "Springs", vresourceType::Array);
            parse_springs(c->name, sp, springs);
        }
    }
}

// Writes the template of one widget and everything below it. The general keys come first, then
// those of the toolkit class, then the children through convert_children or, for notebook pages,
// through convert itself. parentH is used to turn y upwards; forceClass is set for notebook pages,
// whose Qt class does not say what they are.
void convert(const Node &n, vresource *out, int parentH, bool topLevel,
             const std::string &forceClass) {
    if (n.name.empty())
        fail("a widget of class " + n.cls + " has no name");
    // Three names are kept apart: kit selects the properties converted below, own is the class
    // asked for by kitClass, and cls is what is written. For a custom class "Foo" that extends
    // QPushButton, "Class" is Foo and "Base" is vbutton.
    std::string kit = forceClass.empty() ? kit_class(n.cls) : forceClass;
    std::string own = prop_text(n, "kitClass");
    bool custom = g_extends.count(n.cls) != 0;
    // A plain QWidget is a vbox inside a dialog but a window at the top of a file. A top-level
    // class that is unknown is also taken as a dialog.
    if (topLevel && forceClass.empty() && (kit.empty() || kit == "vbox"))
        kit = "vdialog";
    // An unknown Qt class is accepted when kitClass names the toolkit class. kit then stays empty,
    // so none of the class-specific steps apply and no "Base" is written.
    if (kit.empty() && own.empty())
        fail("no toolkit class for " + n.cls + " (" + n.name + ")");
    std::string cls = !own.empty() ? own : custom ? n.cls : kit;
    set_str(out, "Class", cls);
    if (cls != kit && !kit.empty())
        set_str(out, "Base", kit);
    set_str(out, "Tag", n.name);
    auto geo = n.props.find("geometry");
    int w = geo != n.props.end() ? geo->second.w : 0;
    int h = geo != n.props.end() ? geo->second.h : 0;
    // Something has to place each inner widget: its own geometry, a layout, or the notebook in the
    // case of a page.
    if (geo == n.props.end() && forceClass != "vnotebookPage" && !topLevel && !n.inLayout)
        fail(n.name + " has no geometry and no layout places it");
    vrect r{0, 0, short(w), short(h)};
    // Designer measures y down from the top and the toolkit measures it up from the bottom. In a
    // parent 200 high, a widget at y 10 with height 30 gets 200 - 10 - 30 = 160. A top-level
    // widget keeps its size but starts at 0, 0.
    if (!topLevel && geo != n.props.end())
        r = vrect{short(geo->second.x), short(parentH - geo->second.y - h), short(w), short(h)};
    // A widget placed by a layout and without geometry gets no "Rect".
    if (geo != n.props.end() || topLevel)
        vresourceSetRect(vresourceMake(out, "Rect", vresourceType::Rect), &r);
    std::string title = has(n, "windowTitle") ? prop_text(n, "windowTitle")
                        : has(n, "title")     ? prop_text(n, "title")
                                              : prop_text(n, "text");
    // The title attribute is the tab label that Designer gives to a notebook page, and it wins
    // over the properties.
    auto attr = n.attrs.find("title");
    if (attr != n.attrs.end())
        title = attr->second.text;
    if (kit == "vtextitem" || kit == "vtextview") {
        // Presence is tested, not content, so an empty plainText is still used in preference to
        // text.
        std::string text = has(n, "plainText") ? prop_text(n, "plainText") : prop_text(n, "text");
        set_str(out, "Text", text);
        if (prop_bool(n, "readOnly", false))
            set_int(out, "Editable", 0);
        if (kit == "vtextview")
            set_int(out, "MultiLine", 1);
    } else if (!title.empty()) {
        set_str(out, "Title", title);
    }
    if (!prop_bool(n, "enabled", true))
        set_int(out, "Enabled", 0);
    if (!prop_bool(n, "visible", true))
        set_int(out, "Shown", 0);
    if (has(n, "alignment")) {
        // The alignment is stored twice: "Justify" with the horizontal part alone and "Alignment"
        // with all of Qt's flags.
        set_int(out, "Justify", justify(prop_text(n, "alignment")));
        set_int(out, "Alignment", qt_alignment_flags(prop_text(n, "alignment")));
    }
    // kit is still voptionmenu here for an editable combo box, which is the name that
    // known_property has in its table.
    for (const auto &[name, v] : n.props)
        if (!known_property(kit, n.cls, name, topLevel))
            warn(n.name + ": property " + name + " is not kept");
    if (prop_bool(n, "wordWrap", false))
        set_int(out, "WordWrap", 1);
    if (has(n, "focusPolicy")) {
        // Only "no focus" is kept: an item that shows something and takes no Tab stop.
        if (prop_text(n, "focusPolicy") != "Qt::NoFocus")
            fail(n.name + ": only Qt::NoFocus is kept of focusPolicy");
        set_int(out, "NoFocus", 1);
    }
    if (has(n, "toolTip"))
        set_str(out, "ToolTip", prop_text(n, "toolTip"));
    if (has(n, "buddy"))
        set_str(out, "Buddy", prop_text(n, "buddy"));
    if (auto sp = n.props.find("sizePolicy"); sp != n.props.end()) {
        // The order is horizontal policy, vertical policy, horizontal stretch, vertical stretch. A
        // missing policy counts as Preferred and a missing stretch as 0, so an empty sizepolicy
        // gives 5, 5, 0, 0.
        const auto &f = sp->second.fields;
        auto num = [&](const char *k) { return f.count(k) ? std::atol(f.at(k).c_str()) : 0L; };
        set_ints(out, "SizePolicy",
                 {size_policy(f.count("hsizetype") ? f.at("hsizetype") : "Preferred"),
                  size_policy(f.count("vsizetype") ? f.at("vsizetype") : "Preferred"),
                  num("horstretch"), num("verstretch")});
    }
    if (auto m = n.props.find("minimumSize"); m != n.props.end())
        set_ints(out, "MinSize", {m->second.w, m->second.h});
    if (auto m = n.props.find("maximumSize"); m != n.props.end())
        set_ints(out, "MaxSize", {m->second.w, m->second.h});
    // The Qt class is asked because kit is vbox for frames and plain widgets too. The custom test
    // comes first so that at() is called just for a class that is in the map.
    if (n.cls == "QGroupBox" || (custom && g_extends.at(n.cls) == "QGroupBox")) {
        set_int(out, "GroupBox", 1);
        if (prop_bool(n, "flat", false))
            set_int(out, "Flat", 1);
        if (prop_bool(n, "checkable", false)) {
            set_int(out, "Checkable", 1);
            // A checkable group box starts checked unless the file says otherwise, the opposite of
            // the default for toggles further down.
            set_int(out, "Checked", prop_bool(n, "checked", true) ? 1 : 0);
        }
    }
    if (has(n, "frameShape") || has(n, "frameShadow")) {
        // The numbers are those of QFrame's Shape and Shadow enumerations.
        static const std::map<std::string, int> shapes = {
            {"NoFrame", 0}, {"Box", 1},   {"Panel", 2},      {"WinPanel", 3},
            {"HLine", 4},   {"VLine", 5}, {"StyledPanel", 6}};
        static const std::map<std::string, int> shadows = {
            {"Plain", 0x10}, {"Raised", 0x20}, {"Sunken", 0x30}};
        auto last = [](const std::string &t) {
            auto c = t.rfind(':');
            return c == std::string::npos ? t : t.substr(c + 1);
        };
        std::string shape = last(prop_text(n, "frameShape"));
        std::string shadow = last(prop_text(n, "frameShadow"));
        if (!shape.empty() && !shapes.count(shape))
            fail("unknown frame shape " + shape + " on " + n.name);
        if (!shadow.empty() && !shadows.count(shadow))
            fail("unknown frame shadow " + shadow + " on " + n.name);
        // One of the two properties is enough to write both keys. The missing one is filled in: no
        // frame for a QLabel and a styled panel for other classes, with a plain shadow.
        set_int(out, "FrameShape", shape.empty() ? (n.cls == "QLabel" ? 0 : 6) : shapes.at(shape));
        set_int(out, "FrameShadow", shadow.empty() ? 0x10 : shadows.at(shadow));
    }
    if (auto f = n.props.find("font"); f != n.props.end()) {
        const auto &fl = f->second.fields;
        std::string face;
        if (fl.count("bold") && fl.at("bold") == "true")
            face = "bold";
        if (fl.count("italic") && fl.at("italic") == "true")
            face += face.empty() ? "italic" : " italic";
        // Parts are joined by '-' and left out when not given. Family Sans, bold, italic and 10
        // points give "family:Sans-face:bold italic-size:10".
        std::string spec;
        if (fl.count("family"))
            spec += "family:" + fl.at("family");
        if (!face.empty())
            spec += (spec.empty() ? "" : "-") + std::string("face:") + face;
        if (fl.count("pointsize"))
            spec += (spec.empty() ? "" : "-") + std::string("size:") + fl.at("pointsize");
        set_str(out, "Font", spec);
    }
    if (auto bg = prop_text(n, "background"); !bg.empty()) {
        int rr = 0, gg = 0, bb = 0;
        if (std::sscanf(bg.c_str(), "%d,%d,%d", &rr, &gg, &bb) != 3)
            fail("background of " + n.name + " is not r,g,b");
        // Multiplying by 257 spreads 8 bits over 16 so that both ends meet: 0 stays 0, 128 becomes
        // 32896 and 255 becomes 65535.
        unsigned short c[3] = {static_cast<unsigned short>(rr * 257),
                               static_cast<unsigned short>(gg * 257),
                               static_cast<unsigned short>(bb * 257)};
        vresourceSetColor(vresourceMake(out, "Background", vresourceType::Color), 0, c);
    }
    // The picture's pixels are put into the template itself, so the file is needed just while
    // packing. An icon without a normaloff file and without text adds no "Image".
    if (auto icon = n.props.find("icon"); icon != n.props.end()) {
        const auto &fl = icon->second.fields;
        std::string file = fl.count("normaloff") ? fl.at("normaloff") : icon->second.text;
        if (!file.empty())
            vresourceSetImage(vresourceMake(out, "Image", vresourceType::Image), load_png(file));
    }
    if (kit == "vbutton" || kit == "vimagebutton") {
        if (prop_bool(n, "default", false))
            set_int(out, "Default", 1);
        // A button counts as autoDefault unless the file says false, so just that exception is
        // written.
        if (!prop_bool(n, "autoDefault", true))
            set_int(out, "AutoDefault", 0);
    }
    if (kit == "vtoggle" || kit == "vradiobutton")
        set_int(out, "Value", prop_bool(n, "checked", false) ? 1 : 0);
    if (kit == "vslider" || kit == "vscrollbar") {
        // Designer leaves out properties that have their default value, so the fallbacks here are
        // Qt's defaults for sliders and the full range is written each time.
        set_int(out, "Min", prop_number(n, "minimum", 0));
        set_int(out, "Max", prop_number(n, "maximum", 99));
        set_int(out, "Value", prop_number(n, "value", 0));
        set_int(out, "Step", prop_number(n, "singleStep", 1));
        set_int(out, "Page", prop_number(n, "pageStep", 10));
        if (prop_text(n, "orientation").find("Vertical") != std::string::npos)
            set_int(out, "Vertical", 1);
        if (prop_bool(n, "invertedAppearance", false))
            set_int(out, "Inverted", 1);
    }
    if (kit == "vspinner") {
        set_int(out, "Min", prop_number(n, "minimum", 0));
        set_int(out, "Max", prop_number(n, "maximum", 99));
        set_int(out, "Value", prop_number(n, "value", 0));
        set_int(out, "Step", prop_number(n, "singleStep", 1));
        if (prop_bool(n, "wrapping", false))
            set_int(out, "Wraps", 1);
    }
    // An editable combo box is another toolkit class. Changing kit here also keeps the voptionmenu
    // step below from running, and "Class" is written again with the new name unless a custom
    // class or kitClass has fixed it.
    if (kit == "voptionmenu" && prop_bool(n, "editable", false)) {
        kit = "vcombobox";
        set_str(out, "Class", own.empty() && !custom ? kit : cls);
        set_str(out, "Text", prop_text(n, "currentText"));
        vresource *e = vresourceMake(out, "Entries", vresourceType::Array);
        for (const auto &s : n.entries)
            vresourceSetString(vresourceAppend(e, vresourceType::String), s.c_str());
    }
    if (kit == "voptionmenu") {
        vresource *e = vresourceMake(out, "Entries", vresourceType::Array);
        for (const auto &s : n.entries)
            vresourceSetString(vresourceAppend(e, vresourceType::String), s.c_str());
        set_int(out, "Selection", prop_number(n, "currentIndex", 0));
    }
    if (kit == "vlistview") {
        // At least one column is needed for the plain entries of a list. An explicit columnCount
        // or rowCount goes before the numbers counted from the file.
        int cols = int(std::max<std::size_t>(1, n.columns.size()));
        cols = int(prop_number(n, "columnCount", cols));
        int rows = n.rows ? n.rows : int(n.entries.size());
        rows = int(prop_number(n, "rowCount", rows));
        set_int(out, "Rows", rows);
        set_int(out, "Columns", cols);
        std::string mode = prop_text(n, "selectionMode");
        // Single selection, 1, is the result for a missing property and for each mode not named
        // here.
        int sm = mode.find("NoSelection") != std::string::npos         ? 0
                 : mode.find("MultiSelection") != std::string::npos    ? 2
                 : mode.find("ExtendedSelection") != std::string::npos ? 3
                                                                       : 1;
        set_int(out, "SelectMode", sm);
        // Each of the rows x columns cells is written, row by row, so the position alone tells the
        // cell: with 3 columns, row 1 and column 2 is entry 5. Missing texts become "". Entries
        // that are not table cells fill column 0.
        vresource *cells = vresourceMake(out, "Cells", vresourceType::Array);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < cols; ++col) {
                std::string t;
                auto it = n.cells.find({row, col});
                if (it != n.cells.end())
                    t = it->second;
                else if (col == 0 && row < int(n.entries.size()))
                    t = n.entries[row];
                vresourceSetString(vresourceAppend(cells, vresourceType::String), t.c_str());
            }
        if (!n.columns.empty()) {
            set_int(out, "Headers", 1);
            vresource *titles = vresourceMake(out, "ColumnTitles", vresourceType::Array);
            for (const auto &c : n.columns)
                vresourceSetString(vresourceAppend(titles, vresourceType::String), c.c_str());
        }
    }
    if (prop_bool(n, "exclusive", false))
        set_int(out, "Exclusive", 1);
    if (topLevel && prop_text(n, "modal") == "true")
        set_int(out, "Modal", 1);
    // Children.
    if (kit == "vnotebook") {
        vresource *items = vresourceMake(out, "Items", vresourceType::Array);
        // Pages are as high as the notebook without its tab strip, and the y positions of their
        // widgets are turned with this height.
        int pageH = h - vnotebookTAB_HEIGHT;
        for (const auto &c : n.children)
            convert(*c, vresourceAppend(items, vresourceType::Dict), pageH, false, "vnotebookPage");
        set_int(out, "Current", prop_number(n, "currentIndex", 0));
        // Pages have no geometry of their own: they fill the notebook below the tabs.
        for (std::size_t k = 0; k < vresourceCountComponents(items); ++k) {
            // Written after the pages are converted, so that it holds for each page whether or not
            // the file gave it a geometry.
            vrect pr{0, 0, short(w), short(pageH)};
            vresourceSetRect(
                vresourceMake(vresourceGetNthComponent(items, k), "Rect", vresourceType::Rect),
                &pr);
        }
        return;
    }
    // A page normally has no geometry, so its own h would be 0; parentH, which holds the page
    // height here, is used for its children instead.
    if (forceClass == "vnotebookPage") {
        convert_children(n, out, parentH);
        if (n.layout)
            convert_layout(*n.layout, vresourceMake(out, "Layout", vresourceType::Dict));
        return;
    }
    // The widget inside a scroll area gets no template of its own. Its size becomes "ContentW" and
    // "ContentH", and its children, springs and layout are attached to the scroll container
    // directly. Without a geometry the content takes the scroll area's own size.
    if (kit == "vscrollContainer") {
        for (const auto &c : n.children) {
            auto cg = c->props.find("geometry");
            int ch = cg != c->props.end() ? cg->second.h : h;
            int cw = cg != c->props.end() ? cg->second.w : w;
            set_int(out, "ContentW", cw);
            set_int(out, "ContentH", ch);
            convert_children(*c, out, ch);
            if (c->layout)
                convert_layout(*c->layout, vresourceMake(out, "Layout", vresourceType::Dict));
        }
        return;
    }
    convert_children(n, out, h);
    if (n.layout)
        convert_layout(*n.layout, vresourceMake(out, "Layout", vresourceType::Dict));
}

// The buttons of a dialog (at any depth) with a true boolean property.
void find_flagged(const Node &n, const char *property, std::vector<std::string> &out) {
    for (const auto &c : n.children) {
        if (prop_bool(*c, property, false))
            out.push_back(c->name);
        find_flagged(*c, property, out);
    }
}

// A dialog's own settings: the default and cancel items, the tab order and its window type.
void convert_top(const Node &n, vresource *out, const std::vector<std::string> &tabstops) {
    std::vector<std::string> def, cancel;
    find_flagged(n, "default", def);
    find_flagged(n, "cancel", cancel);
    // The keys below hold a single name, so a second button with the same flag is an error and not
    // silently dropped.
    if (def.size() > 1 || cancel.size() > 1)
        fail(n.name + " has more than one default or cancel button");
    if (!def.empty())
        set_str(out, "DefaultItem", def[0]);
    if (!cancel.empty())
        set_str(out, "CancelItem", cancel[0]);
    if (!tabstops.empty()) {
        vresource *t = vresourceMake(out, "TabStops", vresourceType::Array);
        for (const auto &name : tabstops)
            vresourceSetString(vresourceAppend(t, vresourceType::String), name.c_str());
    }
    // Designer's dialogs are dialog windows; a main window or a plain widget is a main window.
    std::string kind = prop_text(n, "windowKind");
    if (!kind.empty() && kind != "splash" && kind != "main" && kind != "dialog")
        fail(n.name + ": unknown window kind " + kind);
    // The key is left out for a dialog. A QDialog, or a custom class that directly extends it,
    // needs no windowKind, while another class becomes "main" unless windowKind says "dialog",
    // which also writes no key.
    if (kind.empty() && n.cls != "QDialog" &&
        !(g_extends.count(n.cls) && g_extends.at(n.cls) == "QDialog"))
        kind = "main";
    if (!kind.empty() && kind != "dialog")
        set_str(out, "WindowKind", kind);
}

// Works in two steps: the whole file is read into nodes first and converted afterwards. The order
// matters because Designer writes the custom widget list after the widgets, and kit_class needs
// that list complete.
void pack_ui(const std::string &path, vresource *root) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot read " + path);
    // This directory, the class map and the file name are shared with the functions above and have
    // to be set anew for each file, or the custom classes of one file would be known in the next.
    g_uiDir = QFileInfo(f).absolutePath().toStdString();
    QXmlStreamReader x(&f);
    std::vector<std::unique_ptr<Node>> tops;
    std::vector<std::string> tabstops;
    g_extends.clear();
    g_uiFile = path;
    if (!x.readNextStartElement() || x.name() != u"ui")
        fail(path + " is not a Designer file");
    while (x.readNextStartElement()) {
        if (x.name() == u"widget") {
            tops.push_back(read_widget(x));
        } else if (x.name() == u"tabstops") {
            while (x.readNextStartElement())
                tabstops.push_back(x.readElementText().trimmed().toStdString());
        } else if (x.name() == u"customwidgets") {
            while (x.readNextStartElement()) {
                std::string cls, ext;
                while (x.readNextStartElement()) {
                    if (x.name() == u"class")
                        cls = x.readElementText().trimmed().toStdString();
                    else if (x.name() == u"extends")
                        ext = x.readElementText().trimmed().toStdString();
                    else
                        x.skipCurrentElement();
                }
                if (!cls.empty())
                    g_extends[cls] = ext;
            }
        } else {
            x.skipCurrentElement();
        }
    }
    // The reading loops simply end at malformed XML, so the error must be looked for before a
    // half-read tree is converted.
    if (x.hasError())
        fail(path + ": " + x.errorString().toStdString());
    for (const auto &t : tops) {
        // A template with the property "dictionary" is an entry of that dictionary.
        vresource *parent = root;
        if (auto p = t->props.find("dictionary"); p != t->props.end()) {
            std::string name;
            // The widget's name is added to make the "DICT/NAME" form that place expects. Only the
            // returned dictionary is needed; the name it splits off again is not used.
            parent = place(root, p->second.text + "/" + t->name, name);
        }
        vresource *d;
        // Tested before the new entry is made, so a name already taken in the same dictionary,
        // even by another file or an image, stops the run.
        if (vresourceTestGet(parent, t->name.c_str(), &d))
            fail("two resources named " + t->name);
        vresource *top = vresourceMake(parent, t->name.c_str(), vresourceType::Dict);
        convert(*t, top, 0, true, "");
        // The tab order of a file belongs to its first top-level widget.
        std::string kit = vresourceGetStringOr(top, "Base", vresourceGetStringOr(top, "Class", ""));
        if (kit == "vdialog")
            convert_top(*t, top, &t == &tops.front() ? tabstops : std::vector<std::string>());
    }
}

// Reads lines of the form NAME, tab, then red, green and blue as 16-bit numbers. The name is
// everything in front of the first tab and may contain spaces. Empty lines and lines starting with
// # are skipped.
void pack_colors(const std::string &path, vresource *root) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        fail("cannot read " + path);
    vresource *prefs;
    // An existing "Preferences" dictionary is used again, so that entries put there by an earlier
    // argument stay.
    if (!vresourceTestGet(root, "Preferences", &prefs))
        prefs = vresourceMake(root, "Preferences", vresourceType::Dict);
    vresource *dict = vresourceMake(prefs, "namedcolordict", vresourceType::Dict);
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        if (s.empty() || s[0] == '#')
            continue;
        auto tab = s.find('\t');
        unsigned r, g, b;
        // The range is tested while the numbers are still wide; after the change to unsigned short
        // a value such as 65536 would look like 0.
        if (tab == std::string::npos ||
            std::sscanf(s.c_str() + tab + 1, "%u %u %u", &r, &g, &b) != 3 || r > 65535 ||
            g > 65535 || b > 65535)
            fail("bad colour line in " + path + ": " + s);
        unsigned short c[3] = {static_cast<unsigned short>(r), static_cast<unsigned short>(g),
                               static_cast<unsigned short>(b)};
        vresourceSetColor(vresourceMake(dict, s.substr(0, tab).c_str(), vresourceType::Color), 0,
                          c);
    }
    std::fclose(f);
}

// Splits at the first '/' and makes the dictionary if it is not there. "Icons/open" returns the
// dictionary Icons and sets name to "open"; a spec without '/' returns root and is itself the
// name.
vresource *place(vresource *root, const std::string &spec, std::string &name) {
    auto slash = spec.find('/');
    if (slash == std::string::npos) {
        name = spec;
        return root;
    }
    std::string dict = spec.substr(0, slash);
    name = spec.substr(slash + 1);
    vresource *d;
    if (!vresourceTestGet(root, dict.c_str(), &d))
        d = vresourceMake(root, dict.c_str(), vresourceType::Dict);
    return d;
}

void pack_values(const std::string &path, vresource *root) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        fail("cannot read " + path);
    char line[4096];
    int number = 0;
    while (std::fgets(line, sizeof line, f)) {
        // Skipped lines are counted too, so that the number in a message is the line in the file.
        ++number;
        std::string l(line);
        while (!l.empty() && isspace(static_cast<unsigned char>(l.back())))
            l.pop_back();
        std::size_t start = l.find_first_not_of(" \t");
        if (start == std::string::npos || l[start] == '#')
            continue;
        const std::size_t eq = l.find('=');
        if (eq == std::string::npos) {
            // fail() does not return, so the file has to be closed first.
            std::fclose(f);
            fail(path + ":" + std::to_string(number) + ": no '='");
        }
        std::string spec = l.substr(start, eq - start);
        while (!spec.empty() && isspace(static_cast<unsigned char>(spec.back())))
            spec.pop_back();
        vresource *d = root;
        std::size_t from = 0, slash;
        // Goes down one dictionary for each '/'. For "A/B/N" it passes through A and B, and from
        // ends at 4, which leaves "N" as the array's name.
        while ((slash = spec.find('/', from)) != std::string::npos) {
            const std::string part = spec.substr(from, slash - from);
            vresource *next;
            if (!vresourceTestGet(d, part.c_str(), &next))
                next = vresourceMake(d, part.c_str(), vresourceType::Dict);
            d = next;
            from = slash + 1;
        }
        vresource *a = vresourceMake(d, spec.substr(from).c_str(), vresourceType::Array);
        const char *p = l.c_str() + eq + 1;
        char *end = nullptr;
        // The loop ends when strtoll uses up no characters. Base 0 accepts the C notations: 0x10
        // is 16 and 010 is 8. A line with nothing after '=' makes an empty array.
        for (long long v = std::strtoll(p, &end, 0); end != p; v = std::strtoll(p, &end, 0)) {
            vresourceSetInteger(vresourceAppend(a, vresourceType::Integer), v);
            p = end;
        }
        // Skips to the first character that was not read, so that the message starts with the
        // offending word.
        while (*p && isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p) {
            std::fclose(f);
            fail(path + ":" + std::to_string(number) + ": not a number: " + p);
        }
    }
    std::fclose(f);
}

} // namespace

// Arguments are handled from left to right and all add to one resource tree, which is written once
// at the end. An error in an argument therefore stops the run before the output file is touched.
// The tree is closed on both ways out.
int main(int argc, char **argv) {
    std::string out;
    vresource *root = vresourceCreateRoot();
    try {
        for (int k = 1; k < argc; ++k) {
            std::string a = argv[k];
            auto next = [&]() -> std::string {
                if (k + 1 >= argc)
                    fail(a + " needs a value");
                // Moves k on, so that the loop does not take the value for an argument of its own.
                return argv[++k];
            };
            if (a == "-o") {
                out = next();
            } else if (a == "--colors") {
                pack_colors(next(), root);
            } else if (a == "--values") {
                pack_values(next(), root);
            } else if (a == "--image" || a == "--cursor") {
                std::string spec = next();
                auto eq = spec.find('=');
                if (eq == std::string::npos)
                    fail(a + " takes NAME=FILE");
                std::string name, file = spec.substr(eq + 1);
                vresource *d = place(root, spec.substr(0, eq), name);
                // A .ui file earlier on the command line has left its directory here; without
                // this, a relative path would be looked for there instead of in the working
                // directory.
                g_uiDir.clear();
                if (a == "--image") {
                    vresourceSetImage(vresourceMake(d, name.c_str(), vresourceType::Image),
                                      load_png(file));
                } else {
                    // The hot spot is taken from the last '@', so a drawing can have both a size
                    // and a hot spot: "a.svg@32@3,5" sets 3 and 5 and passes "a.svg@32" on to
                    // load_png.
                    auto at = file.rfind('@');
                    int hx = 0, hy = 0;
                    if (at != std::string::npos &&
                        std::sscanf(file.c_str() + at + 1, "%d,%d", &hx, &hy) == 2)
                        file = file.substr(0, at);
                    vresourceImageData img = load_png(file);
                    img.hotX = hx;
                    img.hotY = hy;
                    vresource *c = vresourceMake(d, name.c_str(), vresourceType::Cursor);
                    vresourceSetImage(c, img);
                }
            } else if (a.size() > 3 && a.substr(a.size() - 3) == ".ui") {
                pack_ui(a, root);
            } else {
                fail("unknown argument " + a);
            }
        }
        if (out.empty())
            fail("no output file (-o)");
        // A build product: written whole or removed, so that the build stops and tries again.
        std::string bytes = vresourceSerialize(root);
        std::FILE *f = std::fopen(out.c_str(), "wb");
        bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose comes before ok in the condition so that the file is closed even after a failed
        // write. Its result counts as well, because buffered data may fail to reach the disk just
        // at this point.
        ok = f && std::fclose(f) == 0 && ok;
        if (!ok) {
            std::remove(out.c_str());
            fail("cannot write " + out);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kit_vrpack: %s\n", e.what());
        vresourceClose(root);
        return 1;
    }
    vresourceClose(root);
    return 0;
}
