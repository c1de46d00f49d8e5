// The toolkit's test probe.
//
//   kit_probe dump BUNDLE DIALOG      the dialog's items: "<tag> <class> <x> <y> <w> <h>", one a
//                                     line, rectangles y-up in the dialog's coordinates, nested
//                                     items indented by two blanks a level
//   kit_probe open FILE               opens a resource file and counts its entries
//   kit_probe interact BUNDLE DIALOG PNG
//                                     opens the dialog at a known place, clicks and types into its
//                                     items, prints each notify as "notify <tag> <code>", saves a
//                                     screenshot of the screen and prints the items' rectangles on
//                                     the screen ("screen <tag> <x> <y> <w> <h>", y-up)
//   kit_probe show BUNDLE DIALOG PNG SIZE [dark]
//                                     opens the dialog at its natural size, its minimum size
//                                     ("min") or 1.5 times its natural size ("1.5"), in a dark
//                                     Fusion palette with "dark", and saves a picture of it
//                                     (and one of every other page of each notebook it shows,
//                                     as PNG's name with ".<notebook>.<page>" before ".png")
//   kit_probe list BUNDLE             the bundle's dialog templates, one a line, as the names
//                                     that DIALOG takes ("DICTIONARY/NAME" for one inside a
//                                     dictionary)
//   kit_probe check BUNDLE [DIALOG...]
//                                     opens each dialog (every one of the bundle without names)
//                                     at its natural and its minimum size and prints each item
//                                     that its container cuts off, that is smaller than it needs
//                                     to show itself whole, that overlaps another item or whose
//                                     wrapped text stands in a column too narrow to read, as
//                                     "fault <dialog> <size> <item> <what>"; ends with 1 when
//                                     there is one
// Failures print "error: <kind>: <message>" and end with 2 (bad argument), 3 (not found), 4
// (null result) or 5 (other).
#include "kit_qt.h"
#include "rovuzu/rovuzu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QTabBar>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

int fail(const vexception &e) {
    std::printf("error: %s: %s\n", vexKindName(e.kind()), e.what());
    switch (e.kind()) {
    case vexKind::BadArgument:
        return 2;
    case vexKind::NotFound:
        return 3;
    case vexKind::NullResult:
        return 4;
    default:
        return 5;
    }
}

void dump_items(const vcontainer *c, int depth) {
    for (vdialogItem *i : c->items) {
        vrect r = vdialogItemGetDialogRect(i);
        std::printf("%*s%s %s %d %d %d %d\n", 2 * depth, "", i->tag ? i->tag : "(none)",
                    i->cls->name, r.x, r.y, r.w, r.h);
        if (auto *ic = dynamic_cast<const vcontainer *>(i))
            dump_items(ic, depth + 1);
    }
}

// A template by its name, "DICTIONARY/NAME" inside a dictionary.
vresource *template_of(vresource *root, const std::string &name) {
    vresource *r = root;
    std::size_t from = 0;
    for (std::size_t slash; (slash = name.find('/', from)) != std::string::npos; from = slash + 1)
        r = vresourceGet(r, name.substr(from, slash - from).c_str());
    return vresourceGet(r, name.substr(from).c_str());
}

vdialog *load(const char *bundle, const char *name, vresource **root) {
    *root = vresourceOpenBundle(bundle);
    return vdialogLoad(template_of(*root, name));
}

bool is_dialog_template(vresource *r) {
    if (vresourceGetType(r) != vresourceType::Dict)
        return false;
    // A container template (a row the program fills in) names the box class it is.
    const char *cls = vresourceGetStringOr(r, "Class", nullptr);
    const char *base = vresourceGetStringOr(r, "Base", cls);
    return cls && base && std::strcmp(base, "vdialog") == 0 && std::strcmp(cls, "vbox") != 0;
}

// The dialog templates of a dictionary and of the dictionaries in it that hold no class.
void find_dialogs(vresource *dict, const std::string &prefix, std::vector<std::string> &out) {
    for (std::size_t k = 0; k < vresourceCountComponents(dict); ++k) {
        vresource *r = vresourceGetNthComponent(dict, k);
        if (vresourceGetType(r) != vresourceType::Dict)
            continue;
        std::string name = prefix + vresourceGetNthTag(dict, k);
        if (is_dialog_template(r))
            out.push_back(name);
        else if (!vresourceGetStringOr(r, "Class", nullptr))
            find_dialogs(r, name + "/", out);
    }
}

int dump(const char *bundle, const char *name) {
    vresource *root = nullptr;
    try {
        vdialog *d = load(bundle, name, &root);
        std::printf("%s %s %d %d %d %d\n", d->tag, d->cls->name, 0, 0, d->rect.w, d->rect.h);
        dump_items(d->root, 1);
        vdialogDestroy(d);
    } catch (const vexception &e) {
        vresourceClose(root);
        return fail(e);
    }
    vresourceClose(root);
    return 0;
}

int open_file(const char *path) {
    try {
        vresource *root = vresourceOpenFile(path);
        std::printf("entries %zu\n", vresourceCountComponents(root));
        vresourceClose(root);
    } catch (const vexception &e) {
        return fail(e);
    }
    return 0;
}

void print_notify(vdialogItem *item, vevent *, int code) {
    std::printf("notify %s %d\n", item->tag, code);
    std::fflush(stdout);
}

QWidget *qw(vdialog *d, const char *tag) {
    return rovuzu_widget_of(vcontainerFindItemRecursive(d->root, vnameInternGlobal(tag)));
}

// A point of an item, y-up from its bottom-left, in the widget's own (y-down) coordinates.
QPoint at(QWidget *w, int x, int yUp) {
    return QPoint(x, w->height() - 1 - yUp);
}

// A click where the user would make it: on the innermost widget under the point.
void click(QWidget *w, QPoint p) {
    QWidget *target = w->childAt(p);
    if (!target)
        target = w;

    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(w, p));
}

int interact(const char *bundle, const char *name, const char *png) {
    vresource *root = nullptr;
    vdialog *d;
    try {
        d = load(bundle, name, &root);
    } catch (const vexception &e) {
        vresourceClose(root);
        return fail(e);
    }
    for (vdialogItem *i : vdialogGetAllItems(d))
        vdialogItemSetNotify(i, print_notify);
    // Bottom-left corner 100 pixels from the screen's left and 150 from its bottom.
    vrect r{100, 150, d->rect.w, d->rect.h};
    vwindowSetRect(d, &r);
    vdialogOpen(d);
    QWidget *top = rovuzu_widget_of(d);
    top->activateWindow();
    if (!QTest::qWaitForWindowExposed(top, 5000) || !QTest::qWaitForWindowActive(top, 5000)) {
        std::printf("error: state: the dialog was not shown\n");
        return 5;
    }
    veventFlushProcessing();

    // List view: press on the second row (rows from the top).
    QWidget *list = qw(d, "item_list");
    vrect cell;
    vlistviewGetCellRect(
        static_cast<vlistview *>(vdialogFindItem(d, vnameInternGlobal("item_list"))), 1, 0, &cell);
    QPoint row = at(list, cell.x + 5, cell.y + cell.h / 2);
    click(list, row);
    QWidget *rows = list->childAt(row); // the item view's viewport
    QTest::mouseDClick(rows, Qt::LeftButton, {}, rows->mapFrom(list, row));
    // Text item: click into it, type, then leave it with Tab.
    QWidget *text = qw(d, "name_text");
    QTest::mouseClick(text, Qt::LeftButton, {}, at(text, 10, 10));
    QTest::keyClicks(text, "abc");
    QTest::keyClick(text, Qt::Key_Tab);
    // Notebook: choose the second tab, then the first again.
    QWidget *pages = qw(d, "pages");
    auto *tabs = pages->findChild<QTabBar *>();
    click(pages, tabs->mapTo(pages, tabs->tabRect(1).center()));
    click(pages, tabs->mapTo(pages, tabs->tabRect(0).center()));
    // Image button.
    QWidget *image = qw(d, "image_button");
    QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
    veventFlushProcessing();

    auto *t = static_cast<vtextitem *>(vdialogFindItem(d, vnameInternGlobal("name_text")));
    auto *l = static_cast<vlistview *>(vdialogFindItem(d, vnameInternGlobal("item_list")));
    std::printf("text %s\n", vtextitemGetText(t));
    std::printf("selected %d\n", vlistviewGetSelectedRow(l));
    // The list keeps its selection; take it off so that its colour is the list's own.
    vlistviewClearSelection(l);
    veventProcessFor(300);

    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap shot = screen->grabWindow(0);
    if (!shot.save(QString::fromUtf8(png), "PNG")) {
        std::printf("error: io: cannot write %s\n", png);
        return 5;
    }
    std::printf("screen_size %d %d\n", shot.width(), shot.height());
    std::printf("screen %s %d %d %d %d\n", d->tag, d->rect.x, d->rect.y, d->rect.w, d->rect.h);
    for (vdialogItem *i : vdialogGetAllItems(d)) {
        vrect ir = vdialogItemGetDialogRect(i);
        std::printf("screen %s %d %d %d %d\n", i->tag, d->rect.x + ir.x, d->rect.y + ir.y, ir.w,
                    ir.h);
    }
    vdialogDestroy(d);
    vresourceClose(root);
    return 0;
}

// A dark palette on the Fusion style, as a user's desktop may have it.
void use_dark_palette() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(50, 50, 52));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(55, 55, 58));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(38, 79, 120));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    QApplication::setPalette(p);
}

int show(const char *bundle, const char *name, const char *png, const std::string &size,
         bool dark) {
    if (dark)
        use_dark_palette();
    vresource *root = nullptr;
    vdialog *d;
    try {
        d = load(bundle, name, &root);
    } catch (const vexception &e) {
        vresourceClose(root);
        return fail(e);
    }
    vdialogOpen(d);
    QWidget *top = rovuzu_widget_of(d);
    (void)QTest::qWaitForWindowExposed(top, 5000);
    veventProcessFor(100);
    vrect r = *vwindowGetRect(d);
    if (size == "min") {
        r.w = 1;
        r.h = 1;
    } else if (size == "1.5") {
        r.w = short(r.w * 3 / 2);
        r.h = short(r.h * 3 / 2);
    }
    vwindowSetRect(d, &r);
    veventProcessFor(200);
    if (!top->grab().save(QString::fromUtf8(png), "PNG")) {
        std::printf("error: io: cannot write %s\n", png);
        return 5;
    }
    // The other pages of each notebook, one picture a page: NAME.png's page k as NAME.TAG.k.png.
    std::string stem = png;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".png") == 0)
        stem.resize(stem.size() - 4);
    for (vdialogItem *i : vdialogGetAllItems(d)) {
        auto *book = dynamic_cast<vnotebook *>(i);
        if (!book || !rovuzu_widget_of(book)->isVisibleTo(top))
            continue;
        vnotebookPage *first = vnotebookGetCurrentPage(book);
        for (int k = 0; k < vnotebookGetPageCount(book); ++k) {
            vnotebookPage *page = vnotebookGetPageAt(book, k);
            if (page == first)
                continue;
            vnotebookSetCurrentPage(book, page);
            veventProcessFor(100);
            std::string file =
                stem + "." + (i->tag ? i->tag : "notebook") + "." + std::to_string(k) + ".png";
            if (!top->grab().save(QString::fromStdString(file), "PNG")) {
                std::printf("error: io: cannot write %s\n", file.c_str());
                return 5;
            }
        }
        vnotebookSetCurrentPage(book, first);
    }
    std::printf("%s %d %d\n", d->tag, d->rect.w, d->rect.h);
    dump_items(d->root, 1);
    vdialogDestroy(d);
    vresourceClose(root);
    return 0;
}

int list(const char *bundle) {
    try {
        vresource *root = vresourceOpenBundle(bundle);
        std::vector<std::string> names;
        find_dialogs(root, "", names);
        for (const auto &n : names)
            std::printf("%s\n", n.c_str());
        vresourceClose(root);
    } catch (const vexception &e) {
        return fail(e);
    }
    return 0;
}

// The tags of a template's containers whose class the probe does not have (a class of a program,
// which arranges its items itself).
void foreign_containers(vresource *templ, std::set<std::string> &out) {
    vresource *items;
    if (!vresourceTestGet(templ, "Items", &items))
        return;
    for (std::size_t k = 0; k < vresourceCountComponents(items); ++k) {
        vresource *item = vresourceGetNthComponent(items, k);
        const char *cls = vresourceGetStringOr(item, "Class", nullptr);
        const char *tag = vresourceGetStringOr(item, "Tag", nullptr);
        if (cls && tag && !vclassFindByName(cls))
            out.insert(tag);
        foreign_containers(item, out);
    }
}

bool inside_foreign(const vdialogItem *i, const std::set<std::string> &foreign) {
    for (const vcontainer *c = i->container; c; c = c->container)
        if (c->tag && foreign.count(c->tag))
            return true;
    return false;
}

// The faults of a dialog's shown items at its present size: an item that reaches outside its
// container, one smaller than the least size it needs to show itself whole (its text, its
// frame), and items of one container that overlap. The items of a container of a program's
// class are left out: the program arranges them.
void find_faults(vdialog *d, const std::set<std::string> &foreign, const char *size,
                 std::vector<std::string> &out) {
    QWidget *top = rovuzu_widget_of(d);
    std::vector<std::pair<vdialogItem *, QWidget *>> shown;
    for (vdialogItem *i : vdialogGetAllItems(d)) {
        QWidget *w = rovuzu_widget_of(i);
        if (w && w->parentWidget() && w->isVisibleTo(top) && !inside_foreign(i, foreign))
            shown.emplace_back(i, w);
    }
    auto fault = [&](vdialogItem *i, const QString &what) {
        out.push_back(std::string(d->tag) + " " + size + " " + (i->tag ? i->tag : "(none)") + " " +
                      what.toStdString());
    };
    auto text = [](const QRect &r) {
        return QString("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    for (auto [i, w] : shown) {
        QWidget *parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry()))
            fault(i, QString("is cut off: %1 in %2x%3")
                         .arg(text(w->geometry()))
                         .arg(parent->width())
                         .arg(parent->height()));
        // What a layout gives it at the least: its minimum size, else its hint, within its
        // maximum size.
        QSize need = w->minimumSizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
        if (w->minimumWidth() > 0)
            need.setWidth(w->minimumWidth());
        if (w->minimumHeight() > 0)
            need.setHeight(w->minimumHeight());
        QSizePolicy p = w->sizePolicy();
        bool wide = p.horizontalPolicy() == QSizePolicy::Ignored || w->width() >= need.width();
        bool high = p.verticalPolicy() == QSizePolicy::Ignored || w->height() >= need.height();
        // A wrapped text stands in lines of a readable length: a column narrower than 200
        // pixels (some thirty characters) is too narrow to read, unless the text is shorter.
        if (auto *l = qobject_cast<QLabel *>(w); l && l->wordWrap() && !l->text().isEmpty()) {
            int readable = std::min(200, w->fontMetrics().horizontalAdvance(l->text()));
            if (w->width() < readable)
                fault(i, QString("wraps its text into a column %1 wide, needs %2")
                             .arg(w->width())
                             .arg(readable));
        }
        if (!wide || !high)
            fault(i, QString("is smaller than it needs: %1x%2, needs %3x%4")
                         .arg(w->width())
                         .arg(w->height())
                         .arg(need.width())
                         .arg(need.height()));
    }
    for (std::size_t a = 0; a < shown.size(); ++a)
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
            QWidget *wa = shown[a].second, *wb = shown[b].second;
            QRect both = wa->geometry() & wb->geometry();
            if (wa->parentWidget() == wb->parentWidget() && both.width() > 1 && both.height() > 1)
                fault(shown[a].first, QString("overlaps %1: %2 and %3")
                                          .arg(shown[b].first->tag)
                                          .arg(text(wa->geometry()))
                                          .arg(text(wb->geometry())));
        }
}

int check(const char *bundle, std::vector<std::string> names) {
    vresource *root = nullptr;
    std::vector<std::string> faults;
    try {
        root = vresourceOpenBundle(bundle);
        if (names.empty())
            find_dialogs(root, "", names);
        for (const auto &name : names) {
            vresource *templ = template_of(root, name);
            std::set<std::string> foreign;
            foreign_containers(templ, foreign);
            vdialog *d = vdialogLoad(templ);
            vdialogOpen(d);
            QWidget *top = rovuzu_widget_of(d);
            (void)QTest::qWaitForWindowExposed(top, 5000);
            veventProcessFor(50);
            find_faults(d, foreign, "natural", faults);
            vrect r = *vwindowGetRect(d);
            r.w = 1;
            r.h = 1;
            vwindowSetRect(d, &r);
            veventProcessFor(50);
            find_faults(d, foreign, "minimum", faults);
            vdialogDestroy(d);
        }
    } catch (const vexception &e) {
        vresourceClose(root);
        return fail(e);
    }
    vresourceClose(root);
    for (const auto &f : faults)
        std::printf("fault %s\n", f.c_str());
    std::printf("%zu dialogs, %zu faults\n", names.size(), faults.size());
    return faults.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kit_probe dump BUNDLE DIALOG | open FILE | "
                             "interact BUNDLE DIALOG PNG | show BUNDLE DIALOG PNG SIZE [dark] | "
                             "list BUNDLE | check BUNDLE [DIALOG...]\n");
        return 1;
    }
    try {
        vstartup(argc, argv);
    } catch (const vexception &e) {
        return fail(e);
    }
    std::string cmd = argv[1];
    if (cmd == "dump" && argc == 4)
        return dump(argv[2], argv[3]);
    if (cmd == "open" && argc == 3)
        return open_file(argv[2]);
    if (cmd == "interact" && argc == 5)
        return interact(argv[2], argv[3], argv[4]);
    if (cmd == "show" && (argc == 6 || argc == 7))
        return show(argv[2], argv[3], argv[4], argv[5],
                    argc == 7 && std::strcmp(argv[6], "dark") == 0);
    if (cmd == "list" && argc == 3)
        return list(argv[2]);
    if (cmd == "check")
        return check(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    std::fprintf(stderr, "kit_probe: bad arguments\n");
    return 1;
}
