// List views: rows by columns of texts or cells drawn by the client, with selection modes, column
// widths and headings, on Qt's item views (a table view over a model of the list's own cells).
#include "peer_widget.h"
#include "resource_tree.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <algorithm>

using namespace rovuzu;

namespace {

// The list's cells and column titles as Qt's model; the list view record holds them.
class ListModel : public QAbstractTableModel {
  public:
    // The model copies nothing: each answer is read from the record at the time of the call. Code
    // that changes the record must therefore tell the model, through the reset, insert, remove or
    // changed functions below, or the view goes on showing what it had.
    explicit ListModel(vlistview *l, QObject *parent) : QAbstractTableModel(parent), list(l) {}
    vlistview *list;
    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : list->rows;
    }
    int columnCount(const QModelIndex &parent) const override {
        return parent.isValid() ? 0 : list->columns;
    }
    QVariant data(const QModelIndex &i, int role) const override {
        // Cells lie row by row in one vector: with 3 columns, row 2 and column 1 give 2 * 3 + 1 =
        // 7. The index is used only after the checks that follow, and the size check is left out
        // when cellText supplies the texts, because the vector is empty then.
        std::size_t k = std::size_t(i.row()) * list->columns + i.column();
        if (!i.isValid() || i.row() >= list->rows || i.column() >= list->columns ||
            (!list->cellText && k >= list->cells.size()))
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
            if (role == Qt::ToolTipRole)
                return {};
            if (list->cellText) {
                const char *text = list->cellText(list, i.row(), i.column());
                // QString takes its own copy at once, so the client's text need only last until
                // this call returns.
                return QString::fromUtf8(text ? text : "");
            }
            return QString::fromUtf8(list->cells[k].c_str());
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole ||
            section >= int(list->columnTitles.size()))
            return {};
        return QString::fromUtf8(list->columnTitles[section].c_str());
    }
    Qt::ItemFlags flags(const QModelIndex &i) const override {
        if (!i.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled;
        if (list->selectMode != vlistviewSELECT_NONE)
            f |= Qt::ItemIsSelectable;
        return f;
    }
    // Nothing stands between begin and end because the record has changed already. A reset makes
    // the view drop its selection, so it has to be put back from the record afterwards, as
    // changed() does with to_view().
    void reset() {
        beginResetModel();
        endResetModel();
    }
    void cell_changed(int row, int column) {
        Q_EMIT dataChanged(index(row, column), index(row, column));
    }
    void cells_changed() {
        // Without rows there is no last cell to name, and the range would be built from invalid
        // indexes.
        if (list->rows > 0)
            Q_EMIT dataChanged(index(0, 0), index(list->rows - 1, list->columns - 1));
    }
    void titles_changed() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, list->columns - 1); }
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveRows;
};

// Cells the client draws: the item view's own background and selection, then the client's
// drawing through the drawing state, in the list view's y-up coordinates.
class CellDelegate : public QStyledItemDelegate {
  public:
    // The view is the parent and so deletes the delegate; the list is only pointed to.
    CellDelegate(vlistview *l, QTableView *view) : QStyledItemDelegate(view), list(l), view(view) {}
    vlistview *list;
    QTableView *view;
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        if (!list->cellDraw) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The style then draws the background, selection and focus but no text, which is left to
        // the client.
        o.text.clear();
        QStyle *style = view->style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, view);
        bool selected = o.state & QStyle::State_Selected;
        QColor text = o.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        QPoint offset = view->viewport()->geometry().topLeft();
        p->save();
        // The painter starts in the viewport's coordinates while the client draws in those of the
        // whole view, headings included. With the viewport 24 pixels below the view's top, a cell
        // at viewport y 0 is at view y 24; this shift brings it back to 0, and the rectangle
        // handed to draw_begin_borrowed is moved the other way to match.
        p->translate(-offset);
        vrect cell;
        vlistviewGetCellRect(list, index.row(), index.column(), &cell);
        draw_begin_borrowed(list, view, p, option.rect.translated(offset), text);
        // A vexception from the client's drawing ends here as a warning, so that the borrowed
        // drawing state and the painter are still put back below and Qt's paint code never sees
        // it.
        try {
            list->cellDraw(list, index.row(), index.column(), &cell);
        } catch (const vexception &x) {
            kit_warning("cell draw raised: %s", x.what());
        }
        draw_end_borrowed();
        p->restore();
    }
};

class ListViewWidget : public QTableView {
  public:
    explicit ListViewWidget(vlistview *l) : list(l), model(new ListModel(l, this)) {
        setModel(model);
        setItemDelegate(new CellDelegate(l, this));
        setShowGrid(false);
        setWordWrap(false);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setTabKeyNavigation(false); // Tab moves on to the dialog's next item
        setCornerButtonEnabled(false);
        verticalHeader()->hide();
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setSectionsClickable(false);
        horizontalHeader()->setMinimumSectionSize(1);
        setFocusPolicy(Qt::StrongFocus);
        // Connected after setModel, which gives the view a new selection model; a connection made
        // earlier would be to an object no longer in use.
        QObject::connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                         [this] { from_view(); });
        QObject::connect(this, &QAbstractItemView::doubleClicked, this,
                         [this](const QModelIndex &i) {
                             if (i.isValid())
                                 vdialogItemNotifyCode(list, nullptr, vnotifyDOUBLE_CLICK);
                         });
        apply_settings();
    }
    vlistview *list;
    ListModel *model;
    bool syncing = false;
    int pendingScroll = -1;

    // A rowHeight of 0 means the height follows the font: a font 15 pixels high gives rows of 19.
    int row_height() const {
        return list->rowHeight > 0 ? list->rowHeight : fontMetrics().height() + 4;
    }

    // Selection mode, headings, row height and column widths from the record.
    void apply_settings() {
        bool cells = list->selectMode == vlistviewSELECT_CELL;
        setSelectionBehavior(cells ? SelectItems : SelectRows);
        switch (list->selectMode) {
        case vlistviewSELECT_NONE:
            setSelectionMode(NoSelection);
            break;
        case vlistviewSELECT_MULTIPLE:
            setSelectionMode(MultiSelection);
            break;
        case vlistviewSELECT_EXTENDED:
            setSelectionMode(ExtendedSelection);
            break;
        default:
            setSelectionMode(SingleSelection);
        }
        horizontalHeader()->setVisible(list->headers);
        verticalHeader()->setDefaultSectionSize(row_height());
        verticalHeader()->setMinimumSectionSize(1);
        apply_widths();
    }
    // Columns of width 0 share what the others leave.
    void apply_widths() {
        // With widths 50, 0 and 0 in a viewport of 250, the first column takes 50 and the other
        // two stretch to 100 each. A fixed column stays Interactive, so the user may drag it; the
        // dragged width lives in the header and is not written to columnWidths.
        QHeaderView *h = horizontalHeader();
        for (int c = 0; c < list->columns && c < model->columnCount({}); ++c) {
            int w = c < int(list->columnWidths.size()) ? list->columnWidths[c] : 0;
            if (w > 0) {
                h->setSectionResizeMode(c, QHeaderView::Interactive);
                h->resizeSection(c, w);
            } else {
                h->setSectionResizeMode(c, QHeaderView::Stretch);
            }
        }
    }

    // The record's selection shown by the view.
    void to_view() {
        // The selection calls below make Qt emit selectionChanged, which leads to from_view(). The
        // flag stops it there, since it would otherwise rebuild the record from a half-set view
        // and notify the client of the program's own change.
        syncing = true;
        QItemSelection sel;
        int first = -1;
        for (int r = 0; r < list->rows; ++r)
            if (list->selected[r]) {
                // Outside cell mode -1 stands for the whole row, from the first column to the
                // last. In cell mode row 2 with selectedColumn 1 selects just cell (2, 1), and a
                // selectedColumn of -1 is raised to 0.
                int c = list->selectMode == vlistviewSELECT_CELL
                            ? std::clamp(list->selectedColumn, 0, list->columns - 1)
                            : -1;
                sel.select(model->index(r, c < 0 ? 0 : c),
                           model->index(r, c < 0 ? list->columns - 1 : c));
                if (first < 0)
                    first = r;
            }
        selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
        // Moves the keyboard's starting point to the first selected row; NoUpdate keeps this from
        // altering the selection just made.
        if (first >= 0)
            selectionModel()->setCurrentIndex(
                model->index(first, std::max(0, list->selectedColumn)),
                QItemSelectionModel::NoUpdate);
        syncing = false;
        viewport()->update();
    }

    // A user's selection reaches the record, and the list's notify when it changed.
    void from_view() {
        if (syncing)
            return;
        // The old state is kept for comparison because the flags are rebuilt from nothing. In the
        // row modes each selected row comes back once for every column, so a flag may be set
        // several times, which does no harm.
        std::vector<char> before = list->selected;
        const int columnBefore = list->selectedColumn;
        std::fill(list->selected.begin(), list->selected.end(), 0);
        const QModelIndexList idx = selectionModel()->selectedIndexes();
        for (const QModelIndex &i : idx)
            if (i.row() < list->rows) {
                list->selected[i.row()] = 1;
                if (list->selectMode == vlistviewSELECT_CELL)
                    list->selectedColumn = i.column();
            }
        if (idx.isEmpty() && list->selectMode == vlistviewSELECT_CELL)
            list->selectedColumn = -1;
        // Compared by content, so a signal that leaves the same rows and column selected sends no
        // notify. In cell mode a move within one row changes only selectedColumn, hence the second
        // test.
        if (before != list->selected || columnBefore != list->selectedColumn)
            rovuzu::item_changed(list, vnotifySELECT);
    }

    void scroll_now(int row) {
        if (row >= 0 && row < list->rows)
            scrollTo(model->index(row, 0), EnsureVisible);
    }

  protected:
    // Home and End go to the first and last row, as in a list.
    QModelIndex moveCursor(CursorAction a, Qt::KeyboardModifiers m) override {
        // QTableView takes a plain Home or End as the first or last column of the current row, and
        // with Control as the first or last row. Adding Control gets the latter; in cell mode the
        // plain meaning is kept.
        if (selectionBehavior() == SelectRows && (a == MoveHome || a == MoveEnd))
            m |= Qt::ControlModifier;
        return QTableView::moveCursor(a, m);
    }
    void showEvent(QShowEvent *e) override {
        QTableView::showEvent(e);
        if (pendingScroll >= 0) {
            // Once the window has placed the view: its size decides what is in view.
            int row = pendingScroll;
            QPointer<ListViewWidget> self(this);
            QTimer::singleShot(0, this, [self, row] {
                // The request is dropped if the view has gone or another row has been asked for
                // since. scroll_now() checks the row again, as rows may have been removed while
                // the timer waited.
                if (self && self->pendingScroll == row) {
                    self->scroll_now(row);
                    self->pendingScroll = -1;
                }
            });
            // Scrolls at once as well, leaving pendingScroll set so that the timer repeats it when
            // the layout has settled.
            scroll_now(row);
        }
    }
};

// The list view's widget: events go through the toolkit's classes; painting is the view's own.
class RoutedList : public Routed<ListViewWidget> {
  public:
    RoutedList(vpeer *p, vlistview *l) : Routed<ListViewWidget>(p, l) {}

  protected:
    void paintEvent(QPaintEvent *e) override { ListViewWidget::paintEvent(e); }
};

// Gives null when the list has no peer or its widget is of another type. Functions that change the
// list update the record first or alongside and use this to decide whether there is a view to
// tell.
ListViewWidget *lw(const vlistview *l) {
    return l && l->peer ? dynamic_cast<ListViewWidget *>(l->peer->widget) : nullptr;
}

// The rows, columns, widths or titles changed: the view starts again from the record.
void changed(vlistview *l) {
    if (ListViewWidget *w = lw(l)) {
        // The order counts: the reset makes the view read the new row and column counts, the
        // widths can then be set on headers that have those columns, and the selection comes last
        // because the reset dropped it.
        w->model->reset();
        w->apply_settings();
        w->to_view();
    }
}

// For changes to the selection alone: the model is not reset, and the client gets no
// vnotifySELECT, because to_view() holds from_view() off.
void selection_changed(vlistview *l) {
    if (ListViewWidget *w = lw(l))
        w->to_view();
}

void list_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *l = static_cast<vlistview *>(obj);
    int rows = int(vresourceGetIntegerOr(templ, "Rows", 0));
    int cols = int(vresourceGetIntegerOr(templ, "Columns", 1));
    // The dimensions come first because they size the cells, widths and titles filled in below.
    // Raising the numbers to at least 0 rows and 1 column keeps vlistviewSetDimensions from
    // refusing them.
    vlistviewSetDimensions(l, std::max(0, rows), std::max(1, cols));
    l->selectMode = int(vresourceGetIntegerOr(templ, "SelectMode", vlistviewSELECT_SINGLE));
    l->rowHeight = int(vresourceGetIntegerOr(templ, "RowHeight", 0));
    l->headers = vresourceGetIntegerOr(templ, "Headers", 0) != 0;
    vresource *r;
    if (vresourceTestGet(templ, "Cells", &r)) {
        std::size_t n = vresourceCountComponents(r);
        // Both counts limit the loop, so the template may hold too many or too few texts: 2 rows
        // of 3 take the first six of eight, and with only four the last two cells stay as they
        // were. With a cellText procedure the vector is empty and nothing is read.
        for (std::size_t k = 0; k < n && k < l->cells.size(); ++k)
            l->cells[k] = vresourceGetString(vresourceGetNthComponent(r, k));
    }
    if (vresourceTestGet(templ, "ColumnWidths", &r)) {
        std::size_t n = vresourceCountComponents(r);
        for (std::size_t k = 0; k < n && int(k) < l->columns; ++k)
            l->columnWidths[k] = int(vresourceGetInteger(vresourceGetNthComponent(r, k)));
    }
    if (vresourceTestGet(templ, "ColumnTitles", &r)) {
        std::size_t n = vresourceCountComponents(r);
        for (std::size_t k = 0; k < n && int(k) < l->columns; ++k)
            l->columnTitles[k] = vresourceGetString(vresourceGetNthComponent(r, k));
    }
    changed(l);
}

void list_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *l = static_cast<vlistview *>(obj);
    vresourceSetInteger(vresourceMake(templ, "Rows", vresourceType::Integer), l->rows);
    vresourceSetInteger(vresourceMake(templ, "Columns", vresourceType::Integer), l->columns);
    vresourceSetInteger(vresourceMake(templ, "SelectMode", vresourceType::Integer), l->selectMode);
    // Row height and headings are left out when 0, which is what loading assumes for them. Cells
    // are written as one flat array, row by row, so they can be read back only with the same
    // Columns. Selection, row data and the client's procedures are not stored.
    if (l->rowHeight)
        vresourceSetInteger(vresourceMake(templ, "RowHeight", vresourceType::Integer),
                            l->rowHeight);
    if (l->headers)
        vresourceSetInteger(vresourceMake(templ, "Headers", vresourceType::Integer), 1);
    vresource *cells = vresourceMake(templ, "Cells", vresourceType::Array);
    for (const auto &c : l->cells)
        vresourceSetString(vresourceAppend(cells, vresourceType::String), c.c_str());
    vresource *widths = vresourceMake(templ, "ColumnWidths", vresourceType::Array);
    for (int w : l->columnWidths)
        vresourceSetInteger(vresourceAppend(widths, vresourceType::Integer), w);
    vresource *titles = vresourceMake(templ, "ColumnTitles", vresourceType::Array);
    for (const auto &t : l->columnTitles)
        vresourceSetString(vresourceAppend(titles, vresourceType::String), t.c_str());
}

void list_copy(vobject *src, vobject *dst) {
    item_base_copy(src, dst);
    auto *s = static_cast<vlistview *>(src);
    auto *d = static_cast<vlistview *>(dst);
    d->rows = s->rows;
    d->columns = s->columns;
    d->cells = s->cells;
    // Only the pointers are copied, so both lists then refer to the same client data.
    d->rowData = s->rowData;
    d->columnWidths = s->columnWidths;
    d->columnTitles = s->columnTitles;
    d->selected = s->selected;
    d->selectMode = s->selectMode;
    d->selectedColumn = s->selectedColumn;
    d->rowHeight = s->rowHeight;
    d->cellDraw = s->cellDraw;
    d->cellText = s->cellText;
    d->headers = s->headers;
    changed(d);
}

// Raises for a null list too, so code after it may use the list freely. check_cell relies on this
// by calling it before reading the columns.
void check_row(const vlistview *l, int row) {
    if (!l || row < 0 || row >= l->rows)
        vexRaise(vexKind::BadArgument, "no such list row");
}
void check_cell(const vlistview *l, int row, int column) {
    check_row(l, row);
    if (column < 0 || column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
}

} // namespace

namespace rovuzu {
void make_list_peer(vdialogItem *item) {
    auto *l = static_cast<vlistview *>(item);
    new RoutedList(item->peer, l);
    // Empty widths mark a record that has not been given dimensions, since vlistviewSetDimensions
    // leaves at least one entry. Such a list starts with no rows and one column.
    if (l->columnWidths.empty())
        vlistviewSetDimensions(l, 0, 1);
}
} // namespace rovuzu

const vclass *vlistviewGetDefaultClass() {
    static const vclass *c = [] {
        vclass *k = builtin_class("vlistview", vdialogGetDefaultItemClass(), vobjectKind::ListView);
        vclassSet(k, vobjectLOAD, &list_load);
        vclassSet(k, vobjectSTORE, &list_store);
        vclassSet(k, vobjectCOPY, &list_copy);
        return k;
    }();
    return c;
}

vlistview *vlistviewCreate() {
    return static_cast<vlistview *>(vdialogItemCreate(vlistviewGetDefaultClass()));
}

// Raises before the record is touched. Texts in the part common to the old and new grid are kept,
// the rest are dropped or start empty; row data and selection flags stay with their row numbers.
void vlistviewSetDimensions(vlistview *l, int rows, int columns) {
    if (rows < 0 || columns < 1)
        vexRaise(vexKind::BadArgument, "a list view has no negative rows and one column or more");
    std::vector<std::string> cells(l->cellText ? 0 : std::size_t(rows) * columns);
    // Each text is moved by row and column because the row length may change: going from 3 columns
    // to 2, the text of row 1, column 0 moves from index 3 to index 2. A plain resize would mix up
    // the rows.
    for (int r = 0; r < std::min(rows, l->rows) && !l->cellText; ++r)
        for (int c = 0; c < std::min(columns, l->columns); ++c)
            cells[std::size_t(r) * columns + c] = l->cells[std::size_t(r) * l->columns + c];
    l->cells.swap(cells);
    l->rows = rows;
    l->columns = columns;
    l->rowData.resize(rows, nullptr);
    l->selected.resize(rows, 0);
    // Clears when the selected column is gone or no selected row is left, so that selectedColumn
    // does not point outside the new grid. The row test needs l->rows and the flags to be resized
    // already.
    if (l->selectedColumn >= columns || vlistviewGetSelectedRow(l) < 0)
        vlistviewClearSelection(l);
    l->columnWidths.resize(columns, 0);
    l->columnTitles.resize(columns);
    changed(l);
}

int vlistviewGetRowCount(const vlistview *l) {
    return l ? l->rows : 0;
}
int vlistviewGetColumnCount(const vlistview *l) {
    return l ? l->columns : 0;
}

void vlistviewSetCellText(vlistview *l, int row, int column, const char *text) {
    check_cell(l, row, column);
    // With a cellText procedure the client owns the texts and the vector is empty, so there is no
    // place to write to.
    if (l->cellText)
        return;
    l->cells[std::size_t(row) * l->columns + column] = text ? text : "";
    if (ListViewWidget *w = lw(l))
        w->model->cell_changed(row, column);
}

// A stored text is returned as a pointer into the record, good only until that cell or the grid
// changes; a text from cellText is the client's own pointer, with null turned into an empty
// string.
const char *vlistviewGetCellText(const vlistview *l, int row, int column) {
    check_cell(l, row, column);
    if (l->cellText) {
        const char *text = l->cellText(l, row, column);
        return text ? text : "";
    }
    return l->cells[std::size_t(row) * l->columns + column].c_str();
}

// A before equal to the row count appends. Cells, row data and flags all move together: with 3
// columns and before 2, three empty texts go in at index 6, and later rows keep their data and
// selection.
void vlistviewInsertRow(vlistview *l, int before) {
    if (before < 0 || before > l->rows)
        vexRaise(vexKind::BadArgument, "no such list row");
    if (!l->cellText)
        l->cells.insert(l->cells.begin() + std::ptrdiff_t(before) * l->columns, l->columns,
                        std::string());
    ListViewWidget *w = lw(l);
    if (w)
        w->model->beginInsertRows({}, before, before);
    l->rowData.insert(l->rowData.begin() + before, nullptr);
    l->selected.insert(l->selected.begin() + before, 0);
    ++l->rows;
    if (w) {
        w->model->endInsertRows();
        w->to_view();
    }
}

void vlistviewRemoveRow(vlistview *l, int row) {
    check_row(l, row);
    ListViewWidget *w = lw(l);
    // Qt must hear of the removal while the row is still there and again once it is gone, so the
    // record is cut down between the begin and end calls.
    if (w)
        w->model->beginRemoveRows({}, row, row);
    if (!l->cellText) {
        auto first = l->cells.begin() + std::ptrdiff_t(row) * l->columns;
        l->cells.erase(first, first + l->columns);
    }
    // The pointer is dropped with its row and what it leads to is not freed; that stays with the
    // client.
    l->rowData.erase(l->rowData.begin() + row);
    l->selected.erase(l->selected.begin() + row);
    --l->rows;
    if (w) {
        w->model->endRemoveRows();
        w->to_view();
    }
}

void vlistviewSetRowData(vlistview *l, int row, void *data) {
    check_row(l, row);
    l->rowData[row] = data;
}
void *vlistviewGetRowData(const vlistview *l, int row) {
    check_row(l, row);
    return l->rowData[row];
}

void vlistviewSetSelectMode(vlistview *l, int mode) {
    if (mode < vlistviewSELECT_NONE || mode > vlistviewSELECT_CELL)
        vexRaise(vexKind::BadArgument, "no such selection mode");
    // Worked out before selectMode is overwritten, as it needs the old mode too. Cell mode uses
    // selectedColumn and the other modes do not, so a selection is not carried across in either
    // direction.
    const bool cells = mode == vlistviewSELECT_CELL || l->selectMode == vlistviewSELECT_CELL;
    l->selectMode = mode;
    if (ListViewWidget *w = lw(l))
        w->apply_settings();
    if (mode == vlistviewSELECT_NONE || cells)
        vlistviewClearSelection(l);
}

void vlistviewSelectRow(vlistview *l, int row, vbool on) {
    check_row(l, row);
    // In cell mode a row stands for one cell in it: turning it on selects the column last
    // selected, or column 0, and turning it off clears the selection only if that row holds it.
    if (l->selectMode == vlistviewSELECT_CELL) {
        if (on)
            vlistviewSelectCell(l, row, l->selectedColumn >= 0 ? l->selectedColumn : 0);
        else if (l->selected[row])
            vlistviewClearSelection(l);
        return;
    }
    // Single mode drops the other rows first, while the multiple and extended modes add to them.
    // Without a selection mode the flags are left alone.
    if (on && l->selectMode == vlistviewSELECT_SINGLE)
        std::fill(l->selected.begin(), l->selected.end(), 0);
    if (l->selectMode != vlistviewSELECT_NONE)
        l->selected[row] = on ? 1 : 0;
    selection_changed(l);
}

void vlistviewClearSelection(vlistview *l) {
    std::fill(l->selected.begin(), l->selected.end(), 0);
    l->selectedColumn = -1;
    selection_changed(l);
}

void vlistviewSelectCell(vlistview *l, int row, int column) {
    if (l->selectMode != vlistviewSELECT_CELL)
        vexRaise(vexKind::BadArgument, "the list view does not select cells");
    check_cell(l, row, column);
    // All flags are cleared first, so cell mode has at most one selected row and selectedColumn
    // belongs to it.
    std::fill(l->selected.begin(), l->selected.end(), 0);
    l->selected[row] = 1;
    l->selectedColumn = column;
    selection_changed(l);
}

void vlistviewGetSelectedCell(const vlistview *l, int *row, int *column) {
    // Both results are -1 for a null list, outside cell mode, or when nothing is selected.
    const int r = l && l->selectMode == vlistviewSELECT_CELL ? vlistviewGetSelectedRow(l) : -1;
    *row = r;
    *column = r >= 0 ? l->selectedColumn : -1;
}

vbool vlistviewIsRowSelected(const vlistview *l, int row) {
    return l && row >= 0 && row < l->rows && l->selected[row];
}

int vlistviewGetSelectedRow(const vlistview *l) {
    for (int r = 0; r < l->rows; ++r)
        if (l->selected[r])
            return r;
    return -1;
}

int vlistviewGetSelectedCount(const vlistview *l) {
    // Counts flags equal to 1, so code that sets them must store exactly 0 or 1, as
    // vlistviewSelectRow does by turning its argument into one of the two.
    return int(std::count(l->selected.begin(), l->selected.end(), 1));
}

void vlistviewSetColumnWidth(vlistview *l, int column, int width) {
    if (column < 0 || column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
    // A negative width becomes 0, which makes the column share the space left over.
    l->columnWidths[column] = width < 0 ? 0 : width;
    if (ListViewWidget *w = lw(l))
        w->apply_widths();
}

int vlistviewGetColumnWidth(const vlistview *l, int column) {
    if (column < 0 || column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
    // With a view this is the width on screen, including a stretched or dragged one. Without a
    // view it is the record's number, where 0 means a sharing column.
    if (ListViewWidget *w = lw(l))
        return w->horizontalHeader()->sectionSize(column);
    return l->columnWidths[column];
}

void vlistviewSetColumnTitle(vlistview *l, int column, const char *title) {
    if (column < 0 || column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
    l->columnTitles[column] = title ? title : "";
    if (ListViewWidget *w = lw(l))
        w->model->titles_changed();
}

void vlistviewSetRowHeight(vlistview *l, int height) {
    l->rowHeight = height < 0 ? 0 : height;
    if (ListViewWidget *w = lw(l))
        w->apply_settings();
}

int vlistviewGetRowHeight(const vlistview *l) {
    ListViewWidget *w = lw(l);
    // Without a view there is no font to measure, so 18 stands in for an unset height.
    return w ? w->row_height() : (l->rowHeight > 0 ? l->rowHeight : 18);
}

void vlistviewGetCellRect(const vlistview *l, int row, int column, vrect *r) {
    check_row(l, row);
    if (column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
    ListViewWidget *w = lw(l);
    if (!w) {
        *r = vrect{0, 0, 0, 0};
        return;
    }
    // A negative column asks for the whole row, measured through column 0 and then widened to the
    // viewport. The rectangle is moved from the viewport to the whole view, and from_qt gets the
    // view's height to turn it y-up. A row scrolled out of sight gives a rectangle outside the
    // visible part.
    QRect v = w->visualRect(w->model->index(row, std::max(0, column)));
    QRect vp = w->viewport()->geometry();
    if (column < 0)
        v = QRect(0, v.y(), vp.width(), v.height());
    *r = from_qt(v.translated(vp.topLeft()), w->height());
}

vbool vlistviewCellAtPoint(const vlistview *l, short x, short y, int *row, int *column) {
    ListViewWidget *w = lw(l);
    if (!w)
        return 0;
    // The way back from vlistviewGetCellRect: in a view 200 high, y 10 is 189 from the top, and
    // with the viewport starting at 24 it is 165 inside it. Points on the headings or scroll bars
    // fall outside the viewport and give 0, leaving row and column unset.
    QPoint p = QPoint(x, w->height() - 1 - y) - w->viewport()->geometry().topLeft();
    if (!w->viewport()->rect().contains(p))
        return 0;
    QModelIndex i = w->indexAt(p);
    if (!i.isValid())
        return 0;
    *row = i.row();
    *column = i.column();
    return 1;
}

void vlistviewSetCellDrawProc(vlistview *l, vlistviewCellDrawProc proc) {
    l->cellDraw = proc;
    changed(l);
}

void vlistviewSetCellTextProc(vlistview *l, vlistviewCellTextProc proc) {
    l->cellText = proc;
    // Keeps the rule that cells holds rows * columns texts without a procedure and none with one.
    // Setting a procedure thus discards the stored texts, and taking it away leaves a grid of
    // empty ones.
    l->cells.assign(proc ? 0 : std::size_t(l->rows) * l->columns, std::string());
    changed(l);
}

// The client has to call this when the texts its procedure returns change, since the model cannot
// notice that. Only the cells are redrawn; rows, widths and selection stay.
void vlistviewCellTextsChanged(vlistview *l) {
    if (ListViewWidget *w = lw(l))
        w->model->cells_changed();
}

void vlistviewScrollToRow(vlistview *l, int row) {
    check_row(l, row);
    ListViewWidget *w = lw(l);
    if (!w)
        return;
    // A view not shown yet has no size to scroll in: the row comes into view when it is shown.
    if (w->isVisible())
        w->scroll_now(row);
    else
        w->pendingScroll = row;
}

int vlistviewGetTopRow(const vlistview *l) {
    ListViewWidget *w = lw(l);
    if (!w)
        return 0;
    // rowAt gives -1 when no row lies at the top, as in an empty list, which is reported as 0.
    int r = w->rowAt(0);
    return r < 0 ? 0 : r;
}
