// Every dialog and container of every installed bundle, loaded through the toolkit: no text is
// wider than its widget (a wrapped label is not taller), every group box and window keeps the
// title of its template, and a dialog is never smaller than its layout; at the natural size, at
// 1.5 times it and at the smallest size the window allows, in the system's font and in a wider
// one.
#include "glue_fixture.h"
#include "ksmguig/icons.h"
#include "ksmguig/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Bundles that only the tests build (never installed).
bool test_only(const std::string &name) {
    for (const char *t : {"kit_test", "glue_test", "glue_test2", "ksmguig_probe", "ksmguig_colors"})
        if (name == t)
            return true;
    return false;
}

// Qt reads an ampersand in a label or button text as the mark of a shortcut key and does not draw
// it, so it must not count towards the width: "&Open" is measured as "Open".
QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// What is wrong with one widget's text, or an empty string.
std::string text_fault(QWidget *w) {
    // isVisibleTo asks whether the widget would show if its window did, so the texts of a dialog
    // that was never opened are checked too, while items hidden within it are passed over.
    if (!w->isVisibleTo(w->window()) || w->width() <= 0)
        return {};
    const QFontMetrics fm = w->fontMetrics();
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().isEmpty() || !l->pixmap().isNull())
            return {};
        // The margin lies inside the contents rectangle on both sides, so a contents width of 100
        // with a margin of 3 leaves 94 for the text.
        const int inner = l->contentsRect().width() - 2 * std::max(0, l->margin());
        if (l->wordWrap()) {
            // A wrapped label fits its width by taking more lines, so its height is what can run
            // out. One pixel of difference is let through.
            if (l->heightForWidth(l->width()) > l->height() + 1)
                return "wrapped text taller than the label";
            return {};
        }
        // Without wrapping, the text breaks at its newlines alone, so the widest single line
        // decides.
        int widest = 0;
        for (const QString &line : plain(l->text()).split(QLatin1Char('\n')))
            widest = std::max(widest, fm.horizontalAdvance(line));
        return widest > inner ? "text wider than the label" : std::string();
    }
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        if (b->text().isEmpty())
            return {};
        QStyleOptionButton o;
        o.initFrom(b);
        o.text = b->text();
        // The style's margins around a text (measured on a text wide enough to pass any
        // smallest button width of the style).
        const int probe = 400;
        // The style is asked how wide a button is around contents 400 wide, and taking the 400 off
        // leaves the margins. If it answers 418, the margins are 18 and a text of 60 needs a
        // button of 78.
        int margins =
            b->style()
                ->sizeFromContents(QStyle::CT_PushButton, &o, QSize(probe, fm.height()), b)
                .width() -
            probe;
        return fm.horizontalAdvance(plain(b->text())) + margins > b->width()
                   ? "text wider than the button"
                   : std::string();
    }
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        // Both classes derive from QAbstractButton, so the cast holds whichever of the two
        // matched. The style keeps separate metrics for them, hence the choice by radio below.
        auto *b = static_cast<QAbstractButton *>(w);
        if (b->text().isEmpty())
            return {};
        bool radio = qobject_cast<QRadioButton *>(w);
        QStyleOptionButton o;
        o.initFrom(b);
        int indicator = b->style()->pixelMetric(
            radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &o, b);
        int gap = b->style()->pixelMetric(
            radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, &o, b);
        // A toggle is drawn as indicator, gap and text in one row: with 13, 6 and 80 it needs 99
        // pixels.
        return indicator + gap + fm.horizontalAdvance(plain(b->text())) > b->width()
                   ? "text wider than the toggle"
                   : std::string();
    }
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        int widest = 0;
        // All the entries are measured, not just the current one, because the user may choose a
        // longer one later. A box with no entries, or with empty ones alone, has nothing to cut
        // off.
        for (int k = 0; k < c->count(); ++k)
            widest = std::max(widest, fm.horizontalAdvance(c->itemText(k)));
        if (!widest)
            return {};
        QStyleOptionComboBox o;
        o.initFrom(c);
        // The style adds its frame and arrow to the widest entry, which gives the width the whole
        // box needs.
        int need = c->style()
                       ->sizeFromContents(QStyle::CT_ComboBox, &o, QSize(widest, fm.height()), c)
                       .width();
        return need > c->width() ? "an entry wider than the combo box" : std::string();
    }
    return {};
}

// Walks a bundle's resources, loads its templates and measures the results. Faults are collected
// instead of asserted, so one run reports them all. The counters add up over all bundles and both
// fonts, and widgets grows on each call of texts: three times for a dialog's item, once for an
// item of a container.
struct Checker {
    int windows = 0, widgets = 0, groups = 0;
    std::vector<std::string> faults;

    void fault(const std::string &where, const std::string &what) {
        faults.push_back(where + ": " + what);
    }

    void texts(const std::string &where, vdialog *d) {
        for (vdialogItem *i : vdialogGetAllItems(d)) {
            QWidget *w = rovuzu_widget_of(i);
            // An item may have no widget of its own; it is neither measured nor counted.
            if (!w)
                continue;
            ++widgets;
            std::string f = text_fault(w);
            if (!f.empty())
                fault(where + "/" + (i->tag ? i->tag : "?"), f);
        }
    }

    // Goes down through nested containers, so a group box inside another is found as well. An
    // empty title is a fault even when the item's own title is empty too, since the two would then
    // agree without showing anything.
    void titles(const std::string &where, vcontainer *c) {
        for (vdialogItem *i : c->items) {
            if (auto *g = dynamic_cast<QGroupBox *>(rovuzu_widget_of(i))) {
                ++groups;
                if (g->title() != QString::fromUtf8(i->title.c_str()) || g->title().isEmpty())
                    fault(where + "/" + (i->tag ? i->tag : "?"), "group box without its title");
            }
            if (auto *ic = dynamic_cast<vcontainer *>(i))
                titles(where, ic);
        }
    }

    void dialog(const std::string &where, vdialog *d) {
        ++windows;
        QWidget *top = rovuzu_widget_of(d);
        if (top->windowTitle() != QString::fromUtf8(d->title.c_str()))
            fault(where, "window without the title of its template");
        // A copy, taken before the first resize, so that each size starts from the natural one and
        // not from the size before it. A dialog of 400 by 300 is tried at 400 by 300, 600 by 450
        // and 1 by 1.
        vrect natural = *vwindowGetRect(d);
        const char *sizes[] = {"natural", "1.5x", "minimum"};
        for (int k = 0; k < 3; ++k) {
            vrect r = natural;
            if (k == 1) {
                r.w = short(natural.w * 3 / 2);
                r.h = short(natural.h * 3 / 2);
            } else if (k == 2) {
                // One pixel is less than a dialog can take, so the window has to stop at its own
                // minimum. The two checks below tell whether that minimum leaves room for the
                // layout.
                r.w = r.h = 1;
            }
            vwindowSetRect(d, &r);
            std::string at = where + " (" + sizes[k] + ")";
            if (QLayout *l = top->layout(); l && (top->width() < l->totalMinimumSize().width() ||
                                                  top->height() < l->totalMinimumSize().height()))
                fault(at, "smaller than its layout");
            // Looks at the limit itself, which can be too low even while the present size is large
            // enough.
            if (QLayout *l = top->layout();
                l && !(top->minimumSize().width() >= l->totalMinimumSize().width() &&
                       top->minimumSize().height() >= l->totalMinimumSize().height()))
                fault(at, "its minimum size is below its layout's");
            texts(at, d);
        }
        // Titles do not change with the size, so they are checked once, after the three sizes.
        titles(where, d->root);
    }

    // The kind is read from Base, or from Class where there is no Base, so a template of a derived
    // class is still recognised by the toolkit class it builds on. Templates of other kinds, such
    // as single items, are passed over without being loaded.
    void entry(const std::string &where, vresource *templ) {
        const char *cls = vresourceGetStringOr(templ, "Class", "");
        const char *base = vresourceGetStringOr(templ, "Base", cls);
        std::string kit = base;
        bool dialog = kit == "vdialog";
        bool container = kit == "vbox" || kit == "vcontainer";
        if (!dialog && !container)
            return;
        vobject *o = nullptr;
        // An error caught by the frame and a null object both count as a template that does not
        // load. The walk then goes on with the next one.
        if (!vexFrame([&] { o = vobjectLoad(templ); }) || !o) {
            fault(where, "does not load");
            return;
        }
        if (auto *d = dynamic_cast<vdialog *>(o)) {
            dialog_of(where, d);
        } else if (auto *c = dynamic_cast<vcontainer *>(o)) {
            // A container shows in a dialog of its own size.
            vdialog *d = vdialogCreate();
            vrect r{0, 0, c->rect.w, c->rect.h};
            vwindowSetRect(d, &r);
            vdialogAppendItem(d, c);
            vrect at{0, 0, c->rect.w, c->rect.h};
            vdialogItemSetRect(c, &at);
            ++windows;
            texts(where, d);
            titles(where, d->root);
            // The container was appended to this dialog and goes with it, so the return must skip
            // the vobjectDestroy below, which would destroy it a second time.
            vdialogDestroy(d);
            return;
        }
        vobjectDestroy(o);
    }

    // In entry, the local flag named dialog hides the method of that name, so the method is
    // reached through this one.
    void dialog_of(const std::string &where, vdialog *d) { dialog(where, d); }

    // A dictionary with a Class is a template and goes to entry; one without is a group of further
    // resources and is searched in turn. Components of other types are skipped. The name grows
    // with each level, as in "bundle/group/tag", so a fault tells where its template lies.
    void dictionary(const std::string &where, vresource *dict) {
        for (std::size_t k = 0; k < vresourceCountComponents(dict); ++k) {
            vresource *e = vresourceGetNthComponent(dict, k);
            if (vresourceGetType(e) != vresourceType::Dict)
                continue;
            std::string name = where + "/" + vresourceGetNthTag(dict, k);
            if (vresourceGetStringOr(e, "Class", nullptr))
                entry(name, e);
            else
                dictionary(name, e);
        }
    }
};

TEST(DialogFit, EveryDialogAndContainerOfEveryInstalledBundleShowsItsTextsAndTitles) {
    glue_test::start();
    g_ksmguig_init();
    const char *home = std::getenv("KESTRUM");
    ASSERT_TRUE(home);
    QDir lib(QString::fromUtf8(home) + "/bin/lib");
    Checker check;
    int bundles = 0;
    // In the font the system gives and in a wider one, as a user's font settings may choose.
    const QFont system_font = QApplication::font();
    QFont wide(QStringLiteral("DejaVu Serif"));
    // The same point size as the system's font, so the two passes differ by the typeface and not
    // by a larger setting.
    wide.setPointSizeF(system_font.pointSizeF());
    // QFont accepts the name of a family that is not installed and quietly uses another. QFontInfo
    // gives the family really used, so a missing font fails here instead of the second pass
    // measuring a substitute.
    ASSERT_EQ(QFontInfo(wide).family(), QStringLiteral("DejaVu Serif"));
    for (const QFont &font : {system_font, wide}) {
        // Set before the bundles are opened, so the widgets loaded from them are made in this
        // font.
        QApplication::setFont(font);
        const std::string in = " in " + QFontInfo(font).family().toStdString();
        for (const QString &f : lib.entryList({"*.vr"}, QDir::Files, QDir::Name)) {
            // Takes off ".vr": "kit_test.vr" becomes "kit_test", the form test_only compares.
            std::string name = f.chopped(3).toStdString();
            if (test_only(name))
                continue;
            vresource *root = vresourceOpenFile(lib.filePath(f).toUtf8().constData());
            ASSERT_TRUE(root) << name;
            ++bundles;
            check.dictionary(name + in, root);
            vresourceClose(root);
        }
    }
    // The font belongs to the whole application, so later tests in the same process would
    // otherwise run in the wide one.
    QApplication::setFont(system_font);
    std::printf("checked %d bundles in two fonts: %d windows and containers, %d group boxes, %d "
                "widgets at three sizes each\n",
                bundles / 2, check.windows, check.groups, check.widgets);
    // With no templates found there would be no faults either, and the test would pass without
    // checking anything; these lower bounds prevent that. Both fonts are counted, so 20 templates
    // loaded twice give 40 and are enough.
    EXPECT_GE(check.windows, 39);
    EXPECT_GE(check.groups, 1);
    for (const auto &f : check.faults)
        ADD_FAILURE() << f;
}

// The Cell Profile window, made without a saved place, has its layout before it is first shown:
// the window's size and the places of its sections and of the plot are those it keeps once shown
// and painted.
TEST(DialogFit, CellProfileIsLaidOutBeforeItIsFirstShown) {
    glue_test::start();
    g_ksmguig_init();
    g_split_containerGetDefaultClass();
    const char *home = std::getenv("KESTRUM");
    ASSERT_TRUE(home);
    vresource *root = vresourceOpenFile((std::string(home) + "/bin/lib/g_kestrum.vr").c_str());
    ASSERT_TRUE(root);
    // A std::function, because the lambda calls itself by name. It searches depth first and
    // returns the first match; dictionaries with a Class are compared by tag but not entered.
    std::function<vresource *(vresource *)> find = [&](vresource *dict) -> vresource * {
        for (std::size_t k = 0; k < vresourceCountComponents(dict); ++k) {
            vresource *e = vresourceGetNthComponent(dict, k);
            if (vresourceGetType(e) != vresourceType::Dict)
                continue;
            if (std::string(vresourceGetNthTag(dict, k)) == "cell_text_dialog")
                return e;
            if (!vresourceGetStringOr(e, "Class", nullptr))
                if (vresource *found = find(e))
                    return found;
        }
        return nullptr;
    };
    vresource *templ = find(root);
    ASSERT_TRUE(templ);
    auto *d = dynamic_cast<vdialog *>(vobjectLoad(templ));
    ASSERT_TRUE(d);
    const char *names[] = {"split_container", "signature_container", "profile_dv",
                           "values_container", "neighbors_container"};
    // The rectangles are copied by value, since those held by the items may change when the window
    // is shown.
    std::vector<vrect> before;
    for (const char *n : names) {
        vdialogItem *i = vcontainerFindItemRecursive(d->root, vnameInternGlobal(n));
        ASSERT_TRUE(i) << n;
        before.push_back(*vdialogItemGetRect(i));
        EXPECT_GT(before.back().w, 0) << n;
        EXPECT_GT(before.back().h, 0) << n;
    }
    const vrect window_before = *vwindowGetRect(d);
    vwindowOpen(d);
    QWidget *top = rovuzu_widget_of(d);
    ASSERT_TRUE(glue_test::wait_for([&] { return top->isVisible(); }));
    // Painting and running the event loop give any delayed layout the chance to move things before
    // the places are compared.
    top->repaint();
    glue_test::pump(50);
    // Width and height alone are compared, as the place of a shown window may be up to the
    // desktop.
    EXPECT_EQ(vwindowGetRect(d)->w, window_before.w);
    EXPECT_EQ(vwindowGetRect(d)->h, window_before.h);
    for (std::size_t k = 0; k < before.size(); ++k) {
        const vrect *r =
            vdialogItemGetRect(vcontainerFindItemRecursive(d->root, vnameInternGlobal(names[k])));
        EXPECT_EQ(r->x, before[k].x) << names[k];
        EXPECT_EQ(r->y, before[k].y) << names[k];
        EXPECT_EQ(r->w, before[k].w) << names[k];
        EXPECT_EQ(r->h, before[k].h) << names[k];
    }
    vdialogDestroy(d);
    vresourceClose(root);
}

} // namespace
