// Items at work: notify codes of text items, list views, toggles, option menus, notebooks and
// sliders; notices; command spaces and states; drag and drop; choosers.
#include "kit_fixture.h"
#include "kit_qt.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> g_events;

void record(vdialogItem *item, vevent *, int code) {
    g_events.push_back(std::string(item->tag ? item->tag : "?") + ":" + std::to_string(code));
}

struct Opened {
    vdialog *d;
    Opened() {
        kit_test::start();
        d = vdialogLoad(vresourceGet(kit_test::bundle(), "test_dialog"));
        for (vdialogItem *i : vdialogGetAllItems(d))
            vdialogItemSetNotify(i, record);
        vdialogOpen(d);
        QWidget *w = rovuzu_widget_of(d);
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        g_events.clear();
    }
    ~Opened() { vdialogDestroy(d); }
    vdialogItem *item(const char *tag) { return kit_test::item(d, tag); }
    QWidget *widget(const char *tag) { return rovuzu_widget_of(item(tag)); }
};

QPoint qt_point(QWidget *w, int x, int yUp) {
    return QPoint(x, w->height() - 1 - yUp);
}

// Presses where the user would: on the innermost widget under a point of `w` (an item view's
// viewport, say).
void press_at(QWidget *w, QPoint p, Qt::KeyboardModifiers m = {}, bool twice = false) {
    QWidget *target = w->childAt(p);
    if (!target)
        target = w;
    // A double click comes as a click, then the second press as a double click.
    QTest::mouseClick(target, Qt::LeftButton, m, target->mapFrom(w, p));
    if (twice)
        QTest::mouseDClick(target, Qt::LeftButton, m, target->mapFrom(w, p));
}

TEST(Items, TextItemsReportFocusChangesEditsAndCommits) {
    Opened o;
    auto *t = static_cast<vtextitem *>(o.item("name_text"));
    QWidget *w = o.widget("name_text");
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(w, "12.5");
    QTest::keyClick(w, Qt::Key_Return); // commits, then presses the default button
    QTest::keyClick(w, Qt::Key_Tab);    // the focus leaves
    std::vector<std::string> want{"name_text:7", "name_text:4", "name_text:4", "name_text:4",
                                  "name_text:4", "name_text:3", "ok_button:0", "name_text:3"};
    EXPECT_EQ(g_events, want);
    EXPECT_DOUBLE_EQ(vtextitemGetTextAsFloat(t), 12.5);
    vtextitemSetText(t, "12,5"); // no notify for the program's own change
    EXPECT_EQ(g_events.size(), want.size());
    EXPECT_FALSE(vexFrame([&] { vtextitemGetTextAsFloat(t); }));
    vtextitemSetText(t, "h\xc3\xa9llo");
    vtextitemSetSelection(t, 1, 3); // bytes: the two of the accented letter
    long s, e;
    vtextitemGetSelection(t, &s, &e);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 3);
    vtextitemReplaceSelection(t, "e");
    EXPECT_STREQ(vtextitemGetText(t), "hello");
}

// Another window coming to the front leaves a text item as it is (no commit): the item keeps the
// focus of its window and has it back when the window is active again; moving on within the
// window commits it.
TEST(Items, TextItemsCommitWhenTheFocusMovesOnNotWhenTheirWindowIsLeft) {
    Opened o;
    QWidget *w = o.widget("name_text");
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(w, "7");
    vnotice *other = vnoticeCreate();
    vnoticeSetText(other, "another window");
    vnoticeOpen(other);
    for (QWidget *front : {rovuzu_widget_of(other), rovuzu_widget_of(o.d)}) {
        front->activateWindow();
        ASSERT_TRUE(kit_test::wait_for([&] { return QApplication::activeWindow() == front; }));
    }
    auto commits = [] { return std::count(g_events.begin(), g_events.end(), "name_text:3"); };
    EXPECT_EQ(commits(), 0);
    EXPECT_TRUE(vdialogItemHasFocus(o.item("name_text")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(commits(), 1);
    vnoticeDestroy(other);
}

TEST(Items, ListViewsSelectByModeAndPlaceCellsYUp) {
    Opened o;
    auto *l = static_cast<vlistview *>(o.item("item_list"));
    QWidget *w = o.widget("item_list");
    ASSERT_EQ(vlistviewGetRowCount(l), 4);
    vrect c0, c3;
    vlistviewGetCellRect(l, 0, 0, &c0);
    vlistviewGetCellRect(l, 3, 0, &c3);
    int rh = vlistviewGetRowHeight(l);
    const int frame = static_cast<QFrame *>(w)->frameWidth();
    EXPECT_EQ(c0.x, frame);
    EXPECT_EQ(c0.y + c0.h, l->rect.h - frame); // the first row at the top
    EXPECT_EQ(c0.y - c3.y, 3 * rh);
    int row, col;
    ASSERT_TRUE(vlistviewCellAtPoint(l, 3, short(c3.y + 1), &row, &col));
    EXPECT_EQ(row, 3);
    auto click = [&](int r, Qt::KeyboardModifiers m = {}) {
        vrect c;
        vlistviewGetCellRect(l, r, 0, &c);
        press_at(w, qt_point(w, c.x + 2, c.y + c.h / 2), m);
    };
    click(2);
    EXPECT_EQ(vlistviewGetSelectedRow(l), 2);
    click(2); // the same row again: no change, no notify
    EXPECT_EQ(g_events, std::vector<std::string>{"item_list:2"});
    vlistviewSetSelectMode(l, vlistviewSELECT_EXTENDED);
    click(0);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(vlistviewGetSelectedCount(l), 4);
    click(1, Qt::ControlModifier);
    EXPECT_FALSE(vlistviewIsRowSelected(l, 1));
    vlistviewSetSelectMode(l, vlistviewSELECT_MULTIPLE);
    vlistviewClearSelection(l);
    click(0);
    click(2);
    EXPECT_EQ(vlistviewGetSelectedCount(l), 2);
    g_events.clear();
    vrect c;
    vlistviewGetCellRect(l, 1, 0, &c);
    press_at(w, qt_point(w, 4, c.y + 2), {}, true);
    EXPECT_EQ(g_events.back(), "item_list:5");
    // Columns: fixed widths first, the rest shared; rows inserted keep their data.
    vlistviewSetDimensions(l, 30, 2);
    vlistviewSetColumnWidth(l, 0, 60);
    EXPECT_EQ(vlistviewGetColumnWidth(l, 0), 60);
    int rest = vlistviewGetColumnWidth(l, 1);
    EXPECT_GT(rest, 60); // what the scroll bar leaves of the width
    EXPECT_LE(60 + rest, w->width());
    vlistviewSetRowData(l, 5, &rh);
    vlistviewInsertRow(l, 0);
    EXPECT_EQ(vlistviewGetRowData(l, 6), &rh);
    EXPECT_STREQ(vlistviewGetCellText(l, 4, 0), "delta");
    vlistviewScrollToRow(l, 29);
    EXPECT_GT(vlistviewGetTopRow(l), 0);
    vlistviewGetCellRect(l, 29, 0, &c);
    EXPECT_GE(c.y, 0); // scrolled into view
    EXPECT_FALSE(vexFrame([&] { vlistviewGetCellText(l, 31, 0); }));
}

TEST(Items, ListViewsAskATextProcForTheTextsTheyShow) {
    // With a text proc the list keeps no texts: the view and vlistviewGetCellText ask the proc,
    // drawing asks for the cells in view only, a change shows them again; without the proc the
    // texts are the list's own again, empty at first.
    Opened o;
    auto *l = static_cast<vlistview *>(o.item("item_list"));
    auto *view = dynamic_cast<QAbstractItemView *>(o.widget("item_list"));
    ASSERT_NE(view, nullptr);
    static std::string suffix;
    static int asked;
    suffix = "a";
    vlistviewSetCellTextProc(l, [](const vlistview *, int row, int column) -> const char * {
        static std::string text;
        ++asked;
        text = std::to_string(row) + "," + std::to_string(column) + suffix;
        return text.c_str();
    });
    vlistviewSetDimensions(l, 200000, 3);
    EXPECT_TRUE(l->cells.empty());
    EXPECT_STREQ(vlistviewGetCellText(l, 199999, 2), "199999,2a");
    vlistviewSetCellText(l, 1, 1, "not kept");
    EXPECT_STREQ(vlistviewGetCellText(l, 1, 1), "1,1a");
    QAbstractItemModel *model = view->model();
    EXPECT_EQ(model->data(model->index(5, 1)).toString(), "5,1a");
    asked = 0;
    view->viewport()->repaint();
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 3000);
    int changes = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changes; });
    suffix = "b";
    vlistviewCellTextsChanged(l);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->data(model->index(5, 1)).toString(), "5,1b");
    vlistviewInsertRow(l, 0);
    vlistviewRemoveRow(l, 7);
    EXPECT_EQ(vlistviewGetRowCount(l), 200000);
    EXPECT_TRUE(l->cells.empty());
    vlistviewSetCellTextProc(l, nullptr);
    EXPECT_STREQ(vlistviewGetCellText(l, 5, 1), "");
    vlistviewSetCellText(l, 5, 1, "own");
    EXPECT_STREQ(vlistviewGetCellText(l, 5, 1), "own");
    EXPECT_EQ(model->data(model->index(5, 1)).toString(), "own");
}

TEST(Items, ListViewsSelectOneCellByClickAndByCall) {
    Opened o;
    auto *l = static_cast<vlistview *>(o.item("item_list"));
    QWidget *w = o.widget("item_list");
    vlistviewSetDimensions(l, 4, 3);
    EXPECT_FALSE(vexFrame([&] { vlistviewSelectCell(l, 1, 1); })); // not in cell mode
    vlistviewSetSelectMode(l, vlistviewSELECT_CELL);
    int row = 0, column = 0;
    vlistviewGetSelectedCell(l, &row, &column);
    EXPECT_EQ(std::pair(row, column), std::pair(-1, -1));
    g_events.clear();
    vrect c;
    vlistviewGetCellRect(l, 2, 1, &c);
    press_at(w, qt_point(w, c.x + 2, c.y + c.h / 2));
    vlistviewGetSelectedCell(l, &row, &column);
    EXPECT_EQ(std::pair(row, column), std::pair(2, 1));
    vlistviewGetCellRect(l, 2, 2, &c); // the same row, another column: a new selection
    press_at(w, qt_point(w, c.x + 2, c.y + c.h / 2));
    vlistviewGetSelectedCell(l, &row, &column);
    EXPECT_EQ(std::pair(row, column), std::pair(2, 2));
    EXPECT_EQ(g_events, (std::vector<std::string>{"item_list:2", "item_list:2"}));
    vlistviewSelectCell(l, 0, 1);
    EXPECT_EQ(vlistviewGetSelectedCount(l), 1);
    EXPECT_TRUE(vlistviewIsRowSelected(l, 0));
    EXPECT_FALSE(vexFrame([&] { vlistviewSelectCell(l, 0, 3); }));
    vlistviewClearSelection(l);
    vlistviewGetSelectedCell(l, &row, &column);
    EXPECT_EQ(std::pair(row, column), std::pair(-1, -1));
}

TEST(Items, TogglesInExclusiveGroupsAllowOneOn) {
    kit_test::start();
    vdialog *d = vdialogCreate();
    vcontainer *group = vexclusiveCreate();
    vdialogAppendItem(d, group);
    vtoggle *t[3];
    for (auto &x : t) {
        x = vtoggleCreate();
        vcontainerAppendItem(group, x);
    }
    vbuttonPress(t[0]);
    vbuttonPress(t[2]);
    EXPECT_EQ(vtoggleGetValue(t[0]), 0);
    EXPECT_EQ(vtoggleGetValue(t[2]), 1);
    EXPECT_EQ(vexclusiveGetSelected(group), t[2]);
    vdialogDestroy(d);
}

TEST(Items, OptionMenusNotebooksAndSliders) {
    Opened o;
    auto *m = static_cast<voptionmenu *>(o.item("mode_menu"));
    EXPECT_EQ(vmenuGetItemCount(voptionmenuGetMenu(m)), 2);
    voptionmenuSetSelection(m, 1);
    EXPECT_STREQ(voptionmenuGetSelectionTitle(m), "Eastings/Northings");
    auto *n = static_cast<vnotebook *>(o.item("pages"));
    EXPECT_EQ(vnotebookGetCurrentIndex(n), 0);
    vnotebookSetCurrentPage(n, vnotebookGetPageAt(n, 1));
    EXPECT_EQ(g_events.back(), "pages:8");
    EXPECT_TRUE(rovuzu_widget_of(vnotebookGetPageAt(n, 1))->isVisible());
    EXPECT_FALSE(rovuzu_widget_of(vnotebookGetPageAt(n, 0))->isVisible());
    // A tab widget whose current page fills its page area, the page's rectangle with it.
    auto *tabs = qobject_cast<QTabWidget *>(o.widget("pages"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(tabs->tabText(1).toStdString(), vnotebookGetPageAt(n, 1)->title);
    QWidget *page = tabs->currentWidget();
    EXPECT_EQ(page, rovuzu_widget_of(vnotebookGetPageAt(n, 1)));
    EXPECT_EQ(page->size(),
              QSize(vnotebookGetPageAt(n, 1)->rect.w, vnotebookGetPageAt(n, 1)->rect.h));
    tabs->setCurrentIndex(0);
    EXPECT_EQ(vnotebookGetCurrentIndex(n), 0);
    auto *s = static_cast<vcontrol *>(o.item("level_slider"));
    vcontrolSetValue(s, 50); // clamped to the maximum of 10
    EXPECT_EQ(vcontrolGetValue(s), 10);
    QWidget *sw = o.widget("level_slider");
    vcontrolSetValue(s, 0);
    QTest::keyClick(sw, Qt::Key_Right);
    EXPECT_EQ(vcontrolGetValue(s), 1);
    EXPECT_EQ(g_events.back(), "level_slider:1");
}

// A disabled entry of an option menu is disabled in the list its widget shows, and a key passes
// over it; enabled again, the key chooses it.
TEST(Items, AnOptionMenusDisabledEntryCannotBeChosen) {
    Opened o;
    auto *m = static_cast<voptionmenu *>(o.item("mode_menu"));
    vmenuItem *second = vmenuGetItemAt(voptionmenuGetMenu(m), 1);
    vmenuItemEnable(second, 0);
    voptionmenuSetSelection(m, 0);
    auto *combo = qobject_cast<QComboBox *>(o.widget("mode_menu"));
    ASSERT_NE(combo, nullptr);
    auto enabled = [&](int row) {
        return (combo->model()->flags(combo->model()->index(row, 0)) & Qt::ItemIsEnabled) != 0;
    };
    EXPECT_TRUE(enabled(0));
    EXPECT_FALSE(enabled(1));
    g_events.clear();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(voptionmenuGetSelection(m), 0);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(g_events.empty());
    vmenuItemEnable(second, 1);
    voptionmenuSetSelection(m, 0);
    EXPECT_TRUE(enabled(1));
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(voptionmenuGetSelection(m), 1);
    EXPECT_EQ(g_events, std::vector<std::string>{"mode_menu:1"});
}

// Ctrl+Tab and Ctrl+Shift+Tab turn a notebook's pages from the item that has the focus, as in
// any tabbed dialog: the focus moves to the new page's item and the notebook tells of each change
// once. (On the way Qt lends the focus to the next item outside the page, as for any tab widget.)
TEST(Items, ControlTabTurnsTheNotebooksPages) {
    Opened o;
    auto *n = static_cast<vnotebook *>(o.item("pages"));
    QWidget *toggle = o.widget("verbose_toggle");
    toggle->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->hasFocus(); }));
    g_events.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(vnotebookGetCurrentIndex(n), 1);
    EXPECT_EQ(QApplication::focusWidget(), o.widget("level_slider"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vnotebookGetCurrentIndex(n), 0);
    EXPECT_EQ(QApplication::focusWidget(), toggle);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "pages:8"), 2);
}

int g_hook = 0;

TEST(Items, NoticesAnswerThroughTheirHooks) {
    kit_test::start();
    vnotice *n = vnoticeCreate();
    vnoticeSetText(n, "Really exit from\nKestrum?");
    vnoticeShowNo(n, 1);
    vnoticeShowCancel(n, 1);
    vnoticeSetOkHook(n, [](vnotice *, vevent *) -> vbool {
        g_hook = vnoticeOK;
        return 0; // stays open
    });
    vnoticeSetNoHook(n, [](vnotice *, vevent *) -> vbool {
        g_hook = vnoticeNO;
        return 1;
    });
    vnoticeOpen(n);
    EXPECT_TRUE(vwindowIsOpen(n));
    QTest::mouseClick(rovuzu_widget_of(vdialogFindItem(n, vnameInternGlobal("notice_ok"))),
                      Qt::LeftButton);
    EXPECT_EQ(g_hook, vnoticeOK);
    EXPECT_TRUE(vwindowIsOpen(n));
    vnoticeAnswer(n, vnoticeNO);
    EXPECT_EQ(g_hook, vnoticeNO);
    EXPECT_FALSE(vwindowIsOpen(n));
    EXPECT_EQ(vnoticeGetAnswer(n), vnoticeNO);
    vnoticeDestroy(n);
}

// A notice reads as a message box: the icon of its kind at the top left, its text beside it
// wide enough for its tab-indented lines, and the buttons shown in a row at the bottom right.
TEST(Items, NoticesAreLaidOutAsMessageBoxes) {
    kit_test::start();
    const std::string text = "Cannot read the header:\n\tline 12:\tan unknown keyword";
    struct Case {
        bool no, cancel;
        QStyle::StandardPixmap icon;
        std::vector<const char *> buttons; // left to right
    } cases[] = {
        {false, false, QStyle::SP_MessageBoxWarning, {"notice_ok"}},
        {true, false, QStyle::SP_MessageBoxQuestion, {"notice_ok", "notice_no"}},
        {true, true, QStyle::SP_MessageBoxQuestion, {"notice_ok", "notice_no", "notice_cancel"}},
        {false, true, QStyle::SP_MessageBoxQuestion, {"notice_ok", "notice_cancel"}},
    };
    for (const Case &c : cases) {
        vnotice *n = vnoticeCreate();
        vnoticeSetText(n, text.c_str());
        vnoticeShowNo(n, c.no);
        vnoticeShowCancel(n, c.cancel);
        vnoticeOpen(n);
        QWidget *top = rovuzu_widget_of(n);
        auto at = [&](const char *tag) {
            QWidget *w = rovuzu_widget_of(vdialogFindItem(n, vnameInternGlobal(tag)));
            return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
        };
        auto *icon = qobject_cast<QLabel *>(
            rovuzu_widget_of(vdialogFindItem(n, vnameInternGlobal("notice_icon"))));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->property("notice_icon_kind").toInt(), int(c.icon)) << c.buttons.size();
        EXPECT_FALSE(icon->pixmap().isNull());
        QRect t = at("notice_text");
        EXPECT_LT(at("notice_icon").right(), t.left());
        // The text, its tabs expanded as the label draws them and wrapped at the label's width,
        // fits the label.
        QFontMetrics fm(
            rovuzu_widget_of(vdialogFindItem(n, vnameInternGlobal("notice_text")))->font());
        QRect need =
            fm.boundingRect(QRect(0, 0, t.width(), 4000), Qt::TextExpandTabs | Qt::TextWordWrap,
                            QString::fromStdString(text));
        EXPECT_LE(need.width(), t.width());
        EXPECT_LE(need.height(), t.height());
        int left = -1;
        for (const char *tag : c.buttons) {
            QRect b = at(tag);
            EXPECT_TRUE(vdialogItemIsShown(vdialogFindItem(n, vnameInternGlobal(tag)))) << tag;
            EXPECT_GT(b.top(), t.bottom()) << tag;
            EXPECT_GT(b.left(), left) << tag;
            left = b.right();
        }
        EXPECT_GE(left, top->width() - 30);
        for (const char *tag : {"notice_ok", "notice_no", "notice_cancel"})
            EXPECT_EQ(rovuzu_widget_of(vdialogFindItem(n, vnameInternGlobal(tag)))->isHidden(),
                      std::find(c.buttons.begin(), c.buttons.end(), std::string_view(tag)) ==
                          c.buttons.end())
                << tag;
        EXPECT_GE(top->width(), top->minimumWidth());
        EXPECT_GE(top->height(), top->minimumHeight());
        vnoticeDestroy(n);
    }
}

// As in a message box, a notice wraps its text only where a line is wider than half the screen
// (at most 500 pixels), and then at that width; enlarged, the text stays at the top beside the
// icon.
TEST(Items, NoticesWrapOnlyLongLinesAndKeepTheirTextAtTheTop) {
    kit_test::start();
    struct Case {
        std::string text;
        bool wrapped;
    } cases[] = {
        {"Could not open the dataset:\n\t/data/images/landsat_scene_1999.kss", false},
        {std::string("A line much longer than a message box is wide: ") + std::string(60, 'x') +
             " and more words after it that go on",
         true},
    };
    for (const Case &c : cases) {
        vnotice *n = vnoticeCreate();
        vnoticeSetText(n, c.text.c_str());
        vnoticeOpen(n);
        QWidget *top = rovuzu_widget_of(n);
        QWidget *label = rovuzu_widget_of(vdialogFindItem(n, vnameInternGlobal("notice_text")));
        const int soft = std::min(top->screen()->availableGeometry().width() / 2, 500);
        QFontMetrics fm(label->font());
        const int line = fm.boundingRect(QRect(0, 0, 4000, 4000), Qt::TextExpandTabs,
                                         QString::fromStdString(c.text))
                             .width();
        EXPECT_EQ(line > soft, c.wrapped) << c.text;
        if (c.wrapped)
            EXPECT_LE(label->width(), soft) << c.text;
        else
            EXPECT_GE(label->width(), line) << c.text; // one line of the text a line on screen
        top->resize(top->size() * 3 / 2);
        kit_test::wait_for([&] { return false; }, 50);
        QImage shot = label->grab().toImage();
        const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
        int first = -1;
        for (int y = 0; y < shot.height() && first < 0; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) != background) {
                    first = y;
                    break;
                }
        EXPECT_GE(first, 0) << c.text;
        EXPECT_LT(first, fm.height()) << c.text; // the first line at the top, not centred
        vnoticeDestroy(n);
    }
}

// A window's icon and the application's carry each size they are given; a window without an
// icon takes no further sizes.
TEST(Items, IconsCarryEverySize) {
    kit_test::start();
    vdialog *d = vdialogCreate();
    vwindowAddIconSize(d, vimageCreate(16, 16));
    EXPECT_TRUE(rovuzu_widget_of(d)->windowIcon().isNull());
    vwindowSetIcon(d, vimageCreate(32, 32));
    for (int s : {16, 24, 48, 64, 96})
        vwindowAddIconSize(d, vimageCreate(s, s));
    QList<QSize> sizes = rovuzu_widget_of(d)->windowIcon().availableSizes();
    for (int s : {16, 24, 32, 48, 64, 96})
        EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
    EXPECT_EQ(vimageGetWidth(vwindowGetIcon(d)), 32);
    vdialogDestroy(d);
    vapplicationSetIcon(vimageCreate(32, 32));
    vapplicationAddIconSize(vimageCreate(64, 64));
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(64, 64)));
    vapplicationSetIcon(nullptr);
}

// A dialog built in code, its buttons made before its fields: Tab runs in reading order (the
// fields from the top, then the buttons from the left), and the first field has the focus as the
// dialog opens.
TEST(Items, TabRunsInReadingOrderFromTheFirstItem) {
    kit_test::start();
    vdialog *d = vdialogCreate();
    vrect r{100, 100, 300, 200};
    vwindowSetRect(d, &r);
    struct Place {
        vdialogItem *item;
        vrect rect; // y-up
    } places[] = {{vbuttonCreate(), {200, 10, 80, 24}},
                  {vbuttonCreate(), {110, 10, 80, 24}},
                  {vtextitemCreate(), {10, 120, 200, 24}},
                  {vtextitemCreate(), {10, 160, 200, 24}}};
    const char *tags[] = {"cancel", "ok", "second", "first"};
    for (int k = 0; k < 4; ++k) {
        places[k].item->tag = vnameInternGlobal(tags[k]);
        vdialogItemSetRect(places[k].item, &places[k].rect);
        vdialogAppendItem(d, places[k].item);
    }
    vdialogOpen(d);
    QWidget *w = rovuzu_widget_of(d);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    auto focused = [&]() -> std::string {
        for (const Place &p : places)
            if (vdialogItemHasFocus(p.item))
                return p.item->tag;
        return "(none)";
    };
    std::vector<std::string> seen{focused()};
    for (int k = 0; k < 4; ++k) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(focused());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "ok", "cancel", "first"}));
    vdialogDestroy(d);
}

// Dialogs built in code with notebooks, each item placed by its distance from its parent's top;
// the tab order goes page by page: a notebook's tabs, then each page's items in reading order, the
// pages one after the other, and the whole notebook in its place among the items around it.
struct Part {
    const char *tag;
    char kind;          // 'f' a text field, 'b' a button, 'n' a notebook, 'p' a notebook's page
    const char *parent; // nullptr: the dialog
    int x, top, w, h;   // y down from the parent's top
};

std::vector<std::string> tab_chain(std::vector<Part> parts, int width, int height) {
    vdialog *d = vdialogCreate();
    vrect r{100, 100, short(width), short(height)};
    vwindowSetRect(d, &r);
    std::vector<std::pair<std::string, vdialogItem *>> made;
    auto find = [&](const char *tag) -> vdialogItem * {
        for (auto &[t, i] : made)
            if (t == tag)
                return i;
        return nullptr;
    };
    for (const Part &p : parts) {
        vdialogItem *i = p.kind == 'f'   ? static_cast<vdialogItem *>(vtextitemCreate())
                         : p.kind == 'b' ? static_cast<vdialogItem *>(vbuttonCreate())
                         : p.kind == 'n' ? static_cast<vdialogItem *>(vnotebookCreate())
                                         : static_cast<vdialogItem *>(vnotebookPageCreate());
        i->tag = vnameInternGlobal(p.tag);
        vdialogItem *parent = p.parent ? find(p.parent) : nullptr;
        if (p.kind == 'p') {
            i->title = p.tag;
            vnotebookAppendPage(static_cast<vnotebook *>(parent), static_cast<vnotebookPage *>(i));
        } else {
            int ph = parent ? parent->rect.h : height;
            vrect ir{short(p.x), short(ph - p.top - p.h), short(p.w), short(p.h)};
            vdialogItemSetRect(i, &ir);
            if (parent)
                vcontainerAppendItem(static_cast<vcontainer *>(parent), i);
            else
                vdialogAppendItem(d, i);
        }
        made.emplace_back(p.tag, i);
    }
    vdialogOpen(d);
    std::vector<std::string> order;
    QWidget *top = rovuzu_widget_of(d);
    for (QWidget *w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain())
        for (auto &[t, i] : made) {
            QWidget *iw = rovuzu_widget_of(i);
            if (iw->focusProxy())
                iw = iw->focusProxy();
            if (iw == w && !dynamic_cast<vnotebookPage *>(i))
                order.push_back(t);
        }
    vdialogDestroy(d);
    return order;
}

TEST(Items, TabRunsPageByPageThroughNotebooks) {
    kit_test::start();
    struct Case {
        const char *name;
        int width, height;
        std::vector<Part> parts;
        std::vector<std::string> order;
    } cases[] = {
        {"two pages whose rows interleave, a tall field on the second, items above and below",
         400,
         360,
         {{"cancel", 'b', nullptr, 300, 320, 80, 24},
          {"ok", 'b', nullptr, 200, 320, 80, 24},
          {"book", 'n', nullptr, 10, 50, 380, 250},
          {"above", 'f', nullptr, 10, 10, 200, 24},
          {"one", 'p', "book", 0, 0, 0, 0},
          {"two", 'p', "book", 0, 0, 0, 0},
          {"tall", 'f', "two", 10, 10, 100, 150},
          {"b1", 'f', "two", 150, 40, 150, 24},
          {"b2", 'f', "two", 150, 100, 150, 24},
          {"a3", 'f', "one", 10, 130, 150, 24},
          {"a1", 'f', "one", 10, 10, 150, 24},
          {"a2", 'f', "one", 10, 70, 150, 24}},
         {"above", "book", "a1", "a2", "a3", "tall", "b1", "b2", "ok", "cancel"}},
        {"a notebook on a notebook's page, a field beside the outer one",
         520,
         420,
         {{"outer", 'n', nullptr, 10, 50, 380, 320},
          {"ok", 'b', nullptr, 300, 385, 80, 24},
          {"top", 'f', nullptr, 10, 10, 200, 24},
          {"side", 'f', nullptr, 400, 60, 110, 24},
          {"o1", 'p', "outer", 0, 0, 0, 0},
          {"o2", 'p', "outer", 0, 0, 0, 0},
          {"o2_only", 'f', "o2", 10, 20, 200, 24},
          {"o1_last", 'f', "o1", 10, 230, 200, 24},
          {"inner", 'n', "o1", 10, 50, 340, 160},
          {"o1_first", 'f', "o1", 10, 10, 200, 24},
          {"i1", 'p', "inner", 0, 0, 0, 0},
          {"i2", 'p', "inner", 0, 0, 0, 0},
          {"i2_a", 'f', "i2", 10, 30, 150, 24},
          {"i1_b", 'f', "i1", 10, 55, 150, 24},
          {"i1_a", 'f', "i1", 10, 5, 150, 24},
          {"i2_b", 'f', "i2", 10, 80, 150, 24}},
         {"top", "outer", "o1_first", "inner", "i1_a", "i1_b", "i2_a", "i2_b", "o1_last", "o2_only",
          "side", "ok"}},
        {"no notebook: rows from the top, a tall field sharing its row with the one beside it",
         400,
         300,
         {{"ok", 'b', nullptr, 300, 250, 80, 24},
          {"below", 'f', nullptr, 10, 150, 200, 24},
          {"right2", 'f', nullptr, 150, 70, 200, 24},
          {"tall", 'f', nullptr, 10, 10, 100, 100},
          {"right1", 'f', nullptr, 150, 20, 200, 24}},
         {"tall", "right1", "right2", "below", "ok"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tab_chain(c.parts, c.width, c.height), c.order) << c.name;
}

// A dialog destroyed while it is on the screen with the focus in a text field: its items go
// without the focus passing to or from them, so none of them notifies (no commit of the field
// after the dialog's own code has ended with it).
TEST(Items, DestroyingAShownDialogNotifiesNothing) {
    kit_test::start();
    vdialog *d = vdialogLoad(vresourceGet(kit_test::bundle(), "test_dialog"));
    for (vdialogItem *i : vdialogGetAllItems(d))
        vdialogItemSetNotify(i, record);
    vdialogOpen(d);
    QWidget *w = rovuzu_widget_of(d);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    rovuzu_widget_of(kit_test::item(d, "name_text"))->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    g_events.clear();
    vdialogDestroy(d);
    QApplication::processEvents();
    EXPECT_EQ(g_events, std::vector<std::string>{});
}

int g_issued = -1;
int handler(vcommand *c, vobject *) {
    g_issued = vcommandGetSelector(c);
    return 1;
}

TEST(Items, CommandsComeFromKeysButtonsAndMenusUnlessDisabled) {
    Opened o;
    vclass *cls = vclassSpawn(vcommandGetDefaultClass());
    vcommandSetClassHandler(cls, handler);
    vdict *cmds = vdictCreate();
    vdict *keys = vdictCreate();
    vcommand *go = vcommandCreate(cls);
    vcommandSetSelector(go, 11);
    vdictStore(cmds, vnameInternGlobal("ok_button"), go);
    vkeyBinding *kb = vkeyBindingCreate();
    vkeyBindingAddStroke(kb, vkeyStroke('g', vkeyCOMMAND));
    vdictStore(keys, vnameInternGlobal("ok_button"), kb);
    vcommandSpace *space = vcommandSpaceCreate();
    vcommandSpaceAddDict(space, vname_Command, cmds);
    vcommandSpaceAddDict(space, vname_Key, keys);
    vwindowSetSpace(o.d, space);

    g_issued = -1;
    QTest::keyClick(o.widget("name_text"), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(g_issued, 11);
    g_issued = -1;
    QTest::mouseClick(o.widget("ok_button"), Qt::LeftButton);
    EXPECT_EQ(g_issued, 11);
    // Disabled by state: the button greys out and the key does nothing.
    vobjectPropagateChange(o.d, vname_State, vnameInternGlobal("ok_button"), vname_Disabled);
    EXPECT_FALSE(vdialogItemIsEnabled(o.item("ok_button")));
    g_issued = -1;
    QTest::keyClick(o.widget("name_text"), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(g_issued, -1);
    vobjectPropagateChange(o.d, vname_State, vnameInternGlobal("ok_button"), vname_Enabled);
    EXPECT_TRUE(vdialogItemIsEnabled(o.item("ok_button")));
    // A menu entry tagged with the command issues it from its owner window.
    vmenu *menu = vmenuCreate();
    menu->owner = o.d;
    vmenuItem *entry = vmenuItemCreate("Go");
    entry->tag = vnameInternGlobal("ok_button");
    vmenuAppendItem(menu, entry);
    g_issued = -1;
    vmenuChoose(menu, entry);
    EXPECT_EQ(g_issued, 11);
    vmenuDestroy(menu);
    vwindowSetSpace(o.d, nullptr); // the space and its commands go before their class
    vclassDestroy(cls);
}

std::vector<std::string> g_drag;

TEST(Items, DragsReportTheItemsUnderThePointerAndTheDrop) {
    Opened o;
    vdrag *d = vdragCreate();
    vdragSetImage(d, vimageCreate(8, 8));
    vdragSetHotSpot(d, 4, 4);
    vdragSetDetailProc(d, [](vdrag *dr, vwindow *, vwindow *to, vevent *) {
        vdialogItem *i = vdragGetTargetItem(dr);
        g_drag.push_back(std::string("over ") + (i && i->tag ? i->tag : to ? "window" : "none"));
    });
    vdragSetDropProc(d, [](vdrag *dr, vwindow *from, vwindow *to, vevent *ev) {
        vdialogItem *i = vdragGetTargetItem(dr);
        g_drag.push_back(std::string("drop ") + (i ? i->tag : "none") + " " +
                         std::to_string(ev->x) + "," + std::to_string(ev->y) +
                         (from == to ? " same" : ""));
    });
    vdragStart(d, o.item("item_list"), nullptr);
    // Screen points (y-up) inside the text item and then 7,5 inside the list.
    vrect win = *vwindowGetRect(o.d);
    vrect text = vdialogItemGetDialogRect(o.item("name_text"));
    vrect list = vdialogItemGetDialogRect(o.item("item_list"));
    vdragMoveTo(d, short(win.x + text.x + 5), short(win.y + text.y + 5));
    vdragDropAt(d, short(win.x + list.x + 7), short(win.y + list.y + 5));
    std::vector<std::string> want{"over name_text", "drop item_list 7,5 same"};
    EXPECT_EQ(g_drag, want);
    EXPECT_EQ(vdragGetActive(), nullptr);
}

TEST(Items, ChoosersAnswerThroughTheirApplyFunctions) {
    kit_test::start();
    static std::string chosen;
    vfilechsr *f = vfilechsrCreate();
    vfilechsrAddFilter(f, "Algorithms", "*.alg");
    vfilechsrSetApply(f, [](vfilechsr *, const char *path) -> vbool {
        chosen = path;
        return 1;
    });
    vfilechsrOpen(f);
    EXPECT_TRUE(vwindowIsOpen(f));
    vfilechsrChoose(f, "/tmp/some dir/view.alg");
    EXPECT_EQ(chosen, "/tmp/some dir/view.alg");
    EXPECT_STREQ(vfilechsrGetDirectory(f), "/tmp/some dir");
    EXPECT_STREQ(vfilechsrGetFileName(f), "view.alg");
    EXPECT_FALSE(vwindowIsOpen(f));
    vfilechsrDestroy(f);

    static unsigned short red = 0;
    vcolorchsr *c = vcolorchsrCreate();
    vcolorchsrSetApply(c, [](vcolorchsr *, const vcolorSpec *s) { red = vcolorGetSpecRGBRed(s); });
    vcolorSpec s;
    vcolorSetSpecRGB(&s, 1234, 0, 0);
    vcolorchsrSetColor(c, &s);
    vcolorchsrOpen(c);
    vcolorchsrChoose(c, &s);
    EXPECT_EQ(red, 1234);
    vcolorchsrDestroy(c);
}

TEST(Items, FilesDroppedFromOtherProgramsReachOnlyAWindowWithADropHook) {
    kit_test::start();
    static std::vector<std::string> dropped;
    dropped.clear();
    vdialog *d = vdialogCreate();
    vdialogOpen(d);
    QWidget *w = rovuzu_widget_of(d);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile("/tmp/a b.alg"), QUrl("https://example.org/x.alg"),
                  QUrl::fromLocalFile("/tmp/c.tif")});
    auto drop = [&] {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
        return enter.isAccepted();
    };
    EXPECT_FALSE(drop());
    EXPECT_TRUE(dropped.empty());
    vwindowSetDropHook(d,
                       [](vwindow *, const std::vector<std::string> &paths) { dropped = paths; });
    EXPECT_TRUE(drop());
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a b.alg", "/tmp/c.tif"}));
    vdialogDestroy(d);
}

// A double click on any item, or on a dialog's background, reaches the object's pointer method
// once, as one press of two clicks, and Qt's own handling of it goes on as Qt's: a button takes
// the second press of a double click for a press, a palette counts it as the second click of its
// entry.
TEST(Items, ADoubleClickReachesEachItemKindOnceAndQtHandlesItAsAPress) {
    kit_test::start();
    struct Seen {
        int presses = 0, doubles = 0, clicks = 0;
    };
    static std::map<const vobject *, Seen> seen;
    seen.clear();
    auto counted = [](const vclass *base) {
        vclass *cls = vclassSpawn(base);
        vclassSet(
            cls, vobjectBUTTON_DOWN, +[](vobject *obj, vevent *ev) {
                Seen &s = seen[obj];
                if (ev->type == veventDOUBLE_CLICK) {
                    ++s.doubles;
                    s.clicks = ev->clicks;
                } else {
                    ++s.presses;
                }
                return vclassSuper<vobjectEventMethod>(obj->cls, vobjectBUTTON_DOWN)(obj, ev);
            });
        return cls;
    };
    struct Kind {
        const char *name;
        const vclass *base;
    } kinds[] = {
        {"label", vlabelGetDefaultClass()},
        {"button", vbuttonGetDefaultClass()},
        {"image button", vbuttonGetImageClass()},
        {"toggle", vtoggleGetDefaultClass()},
        {"radio", vtoggleGetRadioClass()},
        {"text", vtextitemGetDefaultClass()},
        {"text view", vtextviewGetDefaultClass()},
        {"list view", vlistviewGetDefaultClass()},
        {"notebook", vnotebookGetDefaultClass()},
        {"slider", vsliderGetDefaultClass()},
        {"scroll bar", vscrollbarGetDefaultClass()},
        {"container", vcontainerGetDefaultClass()},
        {"box", vboxGetDefaultClass()},
        {"exclusive", vexclusiveGetDefaultClass()},
        {"scroll container", vscrollContainerGetDefaultClass()},
        {"option menu", voptionmenuGetDefaultClass()},
        {"palette", vpaletteGetDefaultClass()},
        {"canvas", vcanvasGetDefaultClass()},
        {"spinner", vspinnerGetDefaultClass()},
        {"combo box", vcomboboxGetDefaultClass()},
        {"pop-down combo box", vcomboboxGetPopdownClass()},
        {"domain view", vdomainviewGetDefaultClass()},
    };
    std::vector<vclass *> classes;
    vclass *dialog_class = counted(vdialogGetDefaultClass());
    classes.push_back(dialog_class);
    auto *d = static_cast<vdialog *>(vobjectCreate(dialog_class));
    vrect dr{0, 0, 480, 360};
    vwindowSetRect(d, &dr);
    std::vector<vdialogItem *> items;
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        classes.push_back(counted(kinds[k].base));
        vdialogItem *item = vdialogItemCreate(classes.back());
        vrect r{short(10 + k % 5 * 90), short(290 - k / 5 * 60), 80, 50};
        vdialogItemSetRect(item, &r);
        vdialogAppendItem(d, item);
        items.push_back(item);
    }
    auto item_of = [&](std::string_view name) {
        auto at = std::find_if(std::begin(kinds), std::end(kinds),
                               [&](const Kind &k) { return k.name == name; });
        return items[std::size_t(at - std::begin(kinds))];
    };
    static int pressed = 0;
    pressed = 0;
    vdialogItemSetNotify(item_of("button"), [](vdialogItem *, vevent *, int code) {
        if (code == vnotifyACTIVATE)
            ++pressed;
    });
    auto *palette = static_cast<vpalette *>(item_of("palette"));
    vimage *img = vimageCreateSpecific(16, 16, 24);
    vpaletteAddImage(palette, vnameInternGlobal("entry"), img);
    static std::vector<int> clicks;
    clicks.clear();
    vdialogItemSetNotify(palette, [](vdialogItem *, vevent *ev, int code) {
        if (code == vnotifyVALUE)
            clicks.push_back(ev ? ev->clicks : -1);
    });
    vdialogOpen(d);
    QWidget *w = rovuzu_widget_of(d);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto twice = [](QWidget *target, QPoint at) { // as the window system reports one
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    };
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(kinds[k].name);
        // An item view hears of the pointer through its viewport.
        QWidget *target = rovuzu_widget_of(items[k]);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(target))
            target = area->viewport();
        twice(target, target->rect().center());
        const Seen &s = seen[items[k]];
        EXPECT_EQ(s.doubles, 1);
        EXPECT_EQ(s.clicks, 2);
        EXPECT_EQ(s.presses, 1);
    }
    // The background, with no item under the pointer: the dialog hears of it once.
    QPoint ground(470, 5);
    ASSERT_EQ(w->childAt(ground), rovuzu_widget_of(d->root));
    const Seen before = seen[d];
    twice(rovuzu_widget_of(d->root), ground);
    EXPECT_EQ(seen[d].doubles, before.doubles + 1);
    EXPECT_EQ(seen[d].clicks, 2);
    // The button was pressed by the click and again by the double click.
    EXPECT_EQ(pressed, 2);
    twice(rovuzu_widget_of(vpaletteGetEntry(palette, 0)), QPoint(5, 5));
    EXPECT_EQ(clicks, (std::vector<int>{1, 2}));
    vdialogDestroy(d);
    vimageDestroy(img);
    for (vclass *c : classes)
        vclassDestroy(c);
}

TEST(Items, FileChooserReportsAChangeOfFileTypeAndEditsTheTypedName) {
    kit_test::start();
    static std::vector<int> changes;
    changes.clear();
    vfilechsr *f = vfilechsrCreate();
    vfilechsrSetMode(f, vfilechsrSAVE);
    vfilechsrAddFilter(f, "JPEG 2000", "*.jp2");
    vfilechsrAddFilter(f, "Wavelet", "*.kwv");
    vfilechsrSetFilterNotify(f, [](vfilechsr *c, int index) {
        changes.push_back(index);
        vfilechsrSetTypedName(c, index == 1 ? "out.kwv" : "out.jp2");
    });
    vfilechsrSetFileName(f, "out.jp2");
    vfilechsrOpen(f);
    EXPECT_EQ(vfilechsrGetTypedName(f), "out.jp2");
    // The file type box as the user changes it.
    auto *types = rovuzu_widget_of(f)->findChild<QComboBox *>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    types->setCurrentIndex(1);
    Q_EMIT types->activated(1);
    Q_EMIT types->textActivated(types->itemText(1));
    EXPECT_EQ(changes, std::vector<int>{1});
    EXPECT_EQ(f->filter, 1);
    EXPECT_EQ(vfilechsrGetTypedName(f), "out.kwv");
    vfilechsrSelectFilter(f, 0);
    EXPECT_EQ(changes, (std::vector<int>{1, 0}));
    EXPECT_EQ(vfilechsrGetTypedName(f), "out.jp2");
    vfilechsrSelectFilter(f, 5); // no such type
    EXPECT_EQ(changes.size(), 2u);
    vfilechsrDestroy(f);
}

} // namespace
