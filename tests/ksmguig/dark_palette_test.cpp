// Texts drawn by the library stay readable in Fusion with a dark palette: the symbol chooser's
// glyphs on the grid and the file chooser's "Files of Type" box (white by the program's choice)
// differ in luminance from their background on the captured pixels.
#include "chsr_internal.h"
#include "glue_fixture.h"
#include "ksmguig/chsr.h"
#include "ksmguig/symbol_chooser.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <map>

namespace {

// Fusion with a dark palette while it lives; the style and palette before it come back after.
class DarkFusion {
  public:
    DarkFusion() : palette_(QApplication::palette()), style_(QApplication::style()->name()) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QPalette p;
        const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230);
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::AlternateBase, window);
        p.setColor(QPalette::Text, text);
        p.setColor(QPalette::Button, window);
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(QPalette::HighlightedText, Qt::white);
        QApplication::setPalette(p);
    }
    ~DarkFusion() {
        QApplication::setStyle(QStyleFactory::create(style_));
        QApplication::setPalette(palette_);
    }
    DarkFusion(const DarkFusion &) = delete;
    DarkFusion &operator=(const DarkFusion &) = delete;

  private:
    QPalette palette_;
    QString style_;
};

int luminance(QRgb c) {
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// The background is the commonest luminance of the area; the contrast is how far the pixel
// farthest from it lies.
int contrast(const QImage &img, const QRect &area) {
    std::map<int, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[luminance(img.pixel(x, y))];
    int background = std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
                         return a.second < b.second;
                     })->first;
    int most = 0;
    for (const auto &[l, n] : counts)
        most = std::max(most, std::abs(l - background));
    return most;
}

TEST(DarkPalette, SymbolGlyphsStandOutFromTheGrid) {
    glue_test::start();
    DarkFusion dark;
    vdialog *chooser = g_symbol_chooser_create(nullptr, nullptr);
    ASSERT_TRUE(chooser);
    vdialogOpen(chooser);
    auto *grid =
        dynamic_cast<vlistview *>(g_item_recurse_plus(chooser, "symbol_view", __FILE__, __LINE__));
    ASSERT_TRUE(grid);
    vlistviewClearSelection(grid);
    auto *view = qobject_cast<QAbstractItemView *>(rovuzu_widget_of(grid));
    ASSERT_NE(view, nullptr);
    glue_test::pump(50);
    QImage shot = view->viewport()->grab().toImage();
    // "A", "W" and Latin-1's e acute.
    for (auto [row, column] : {std::pair{2, 21}, {3, 21}, {10, 13}}) {
        QRect cell = view->visualRect(view->model()->index(row, column)).adjusted(2, 2, -2, -2);
        EXPECT_GT(contrast(shot, cell), 80) << row << "," << column;
    }
    g_symbol_chooser_destroy(chooser);
    glue_test::pump(20);
}

int ignore(g_chsr_info *, const char *, void *, int) {
    return 1;
}

// The chooser is made in the palette of the start and shown in the dark one too, as when the
// user switches to a dark desktop while the program runs.
TEST(DarkPalette, FilesOfTypeTextStandsOutFromItsBox) {
    glue_test::start();
    glue_test::PrivateStore store;
    g_chsr_info *r = g_chsr_create_info(1, nullptr, nullptr, &ignore, nullptr);
    g_chsr_open(r);
    glue_test::pump(50);
    auto *box = qobject_cast<QComboBox *>(rovuzu_widget_of(vcontainerFindItemRecursive(
        vdialogGetItemList(ksmguig::chsr_dialog()), g_kit_name(KN_files_of_type))));
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->currentText().isEmpty());
    auto text_contrast = [&] {
        glue_test::pump(50);
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                   QStyle::SC_ComboBoxEditField, box);
        return contrast(box->grab().toImage(), field.adjusted(1, 1, -1, -1));
    };
    EXPECT_GT(text_contrast(), 80) << "the palette of the start";
    {
        DarkFusion dark;
        EXPECT_GT(text_contrast(), 80) << "dark";
    }
    g_chsr_close();
    g_chsr_free_info(r);
}

} // namespace
