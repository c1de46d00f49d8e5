// List views: rows by columns of texts or cells drawn by the client, with selection modes, a
// vertical scroll bar and column widths.
#include "peer_widget.h"
#include "resource_tree.h"
#include "rovuzu/vdraw.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

using namespace rovuzu;

namespace {

class ListViewWidget : public QWidget {
  public:
    explicit ListViewWidget(vlistview *l) : list(l), bar(new QScrollBar(Qt::Vertical, this)) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        bar->hide();
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this](int) { update(); });
    }
    vlistview *list;
    QScrollBar *bar;
    int anchor = -1;

    int header_height() const { return list->headers ? fontMetrics().height() + 6 : 0; }
    int row_height() const {
        return list->rowHeight > 0 ? list->rowHeight : fontMetrics().height() + 4;
    }
    int visible_rows() const {
        return std::max(1, (height() - header_height()) / std::max(1, row_height()));
    }
    int content_width() const { return width() - (bar->isVisible() ? bar->width() : 0); }
    void update_bar() {
        int extra = list->rows - visible_rows();
        bool show = extra > 0;
        bar->setVisible(show);
        if (show) {
            int bw = bar->sizeHint().width();
            bar->setGeometry(width() - bw, header_height(), bw, height() - header_height());
            bar->setRange(0, extra);
            bar->setPageStep(visible_rows());
        } else {
            bar->setValue(0);
        }
    }
    int top() const { return bar->isVisible() ? bar->value() : 0; }

    // Column x offsets (columns.size() + 1 entries), widths 0 sharing what is left.
    std::vector<int> column_edges() const {
        int n = std::max(1, list->columns);
        std::vector<int> w(n, 0);
        int fixed = 0, shared = 0;
        for (int c = 0; c < n; ++c) {
            w[c] = c < int(list->columnWidths.size()) ? list->columnWidths[c] : 0;
            if (w[c] > 0)
                fixed += w[c];
            else
                ++shared;
        }
        int rest = std::max(0, content_width() - fixed);
        for (int c = 0, k = 0; c < n; ++c)
            if (w[c] <= 0) {
                w[c] = rest / shared + (k < rest % shared ? 1 : 0);
                ++k;
            }
        std::vector<int> edges(n + 1, 0);
        for (int c = 0; c < n; ++c)
            edges[c + 1] = edges[c] + w[c];
        return edges;
    }
    QRect cell_qt(int row, int column) const {
        std::vector<int> e = column_edges();
        int y = header_height() + (row - top()) * row_height();
        if (column < 0)
            return QRect(0, y, content_width(), row_height());
        return QRect(e[column], y, e[column + 1] - e[column], row_height());
    }
    int row_at(int qy) const {
        if (qy < header_height())
            return -1;
        int r = top() + (qy - header_height()) / row_height();
        return r < list->rows ? r : -1;
    }

    int column_at(int qx) const {
        std::vector<int> e = column_edges();
        for (int c = 0; c < list->columns; ++c)
            if (qx >= e[c] && qx < e[c + 1])
                return c;
        return -1;
    }

    void select_click(int row, Qt::KeyboardModifiers mods, int column = -1) {
        std::vector<char> before = list->selected;
        const int column_before = list->selectedColumn;
        switch (list->selectMode) {
        case vlistviewSELECT_NONE:
            return;
        case vlistviewSELECT_CELL:
            if (column < 0)
                column = list->selectedColumn >= 0 ? list->selectedColumn : 0;
            std::fill(list->selected.begin(), list->selected.end(), 0);
            list->selected[row] = 1;
            list->selectedColumn = column;
            break;
        case vlistviewSELECT_SINGLE:
            std::fill(list->selected.begin(), list->selected.end(), 0);
            list->selected[row] = 1;
            break;
        case vlistviewSELECT_MULTIPLE:
            list->selected[row] = !list->selected[row];
            break;
        default:
            if ((mods & Qt::ShiftModifier) && anchor >= 0) {
                std::fill(list->selected.begin(), list->selected.end(), 0);
                for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
                    list->selected[r] = 1;
            } else if (mods & Qt::ControlModifier) {
                list->selected[row] = !list->selected[row];
            } else {
                std::fill(list->selected.begin(), list->selected.end(), 0);
                list->selected[row] = 1;
            }
        }
        if (!(mods & Qt::ShiftModifier))
            anchor = row;
        update();
        if (before != list->selected || column_before != list->selectedColumn)
            rovuzu::item_changed(list, vnotifySELECT);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        update_bar();
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        std::vector<int> e = column_edges();
        int rh = row_height();
        if (list->headers) {
            p.fillRect(QRect(0, 0, width(), header_height()), palette().color(QPalette::Button));
            p.setPen(palette().color(QPalette::ButtonText));
            for (int c = 0; c < list->columns; ++c) {
                const std::string t =
                    c < int(list->columnTitles.size()) ? list->columnTitles[c] : std::string();
                p.drawText(QRect(e[c] + 3, 0, e[c + 1] - e[c] - 6, header_height()),
                           Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(t.c_str()));
            }
        }
        p.setClipRect(QRect(0, header_height(), content_width(), height() - header_height()));
        int last = std::min(list->rows, top() + visible_rows() + 1);
        for (int r = top(); r < last; ++r) {
            QRect row(0, header_height() + (r - top()) * rh, content_width(), rh);
            bool sel = list->selected[r];
            if (sel)
                p.fillRect(list->selectMode == vlistviewSELECT_CELL
                               ? cell_qt(r, std::clamp(list->selectedColumn, 0, list->columns - 1))
                               : row,
                           palette().color(QPalette::Highlight));
            p.setPen(palette().color(sel ? QPalette::HighlightedText : QPalette::Text));
            if (list->cellDraw)
                continue;
            for (int c = 0; c < list->columns; ++c) {
                const std::string &t = list->cells[std::size_t(r) * list->columns + c];
                p.drawText(QRect(e[c] + 3, row.y(), e[c + 1] - e[c] - 6, rh),
                           Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(t.c_str()));
            }
        }
        p.end();
        if (list->cellDraw) {
            // Client-drawn cells: the drawing state targets this list view.
            for (int r = top(); r < last; ++r)
                for (int c = 0; c < list->columns; ++c) {
                    vrect cell;
                    vlistviewGetCellRect(list, r, c, &cell);
                    list->cellDraw(list, r, c, &cell);
                }
        }
    }
    void mousePressEvent(QMouseEvent *e) override {
        setFocus(Qt::MouseFocusReason);
        int r = row_at(int(e->position().y()));
        int c = column_at(int(e->position().x()));
        if (r >= 0 && e->button() == Qt::LeftButton &&
            (c >= 0 || list->selectMode != vlistviewSELECT_CELL))
            select_click(r, e->modifiers(), c);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override {
        int r = row_at(int(e->position().y()));
        if (r >= 0)
            vdialogItemNotifyCode(list, nullptr, vnotifyDOUBLE_CLICK);
    }
    void keyPressEvent(QKeyEvent *e) override {
        if (list->rows == 0 || (e->key() != Qt::Key_Up && e->key() != Qt::Key_Down)) {
            e->ignore();
            return;
        }
        int cur = vlistviewGetSelectedRow(list);
        int next = cur < 0 ? 0 : cur + (e->key() == Qt::Key_Down ? 1 : -1);
        next = std::clamp(next, 0, list->rows - 1);
        select_click(next, e->modifiers() & Qt::ShiftModifier);
        vlistviewScrollToRow(list, next);
    }
    void wheelEvent(QWheelEvent *e) override {
        if (bar->isVisible())
            bar->setValue(bar->value() - e->angleDelta().y() / 40);
    }
    void resizeEvent(QResizeEvent *) override { update_bar(); }
};

ListViewWidget *lw(const vlistview *l) {
    return l && l->peer ? dynamic_cast<ListViewWidget *>(l->peer->widget) : nullptr;
}

void list_load(vobject *obj, vresource *templ) {
    item_base_load(obj, templ);
    auto *l = static_cast<vlistview *>(obj);
    int rows = int(vresourceGetIntegerOr(templ, "Rows", 0));
    int cols = int(vresourceGetIntegerOr(templ, "Columns", 1));
    vlistviewSetDimensions(l, std::max(0, rows), std::max(1, cols));
    l->selectMode = int(vresourceGetIntegerOr(templ, "SelectMode", vlistviewSELECT_SINGLE));
    l->rowHeight = int(vresourceGetIntegerOr(templ, "RowHeight", 0));
    l->headers = vresourceGetIntegerOr(templ, "Headers", 0) != 0;
    vresource *r;
    if (vresourceTestGet(templ, "Cells", &r)) {
        std::size_t n = vresourceCountComponents(r);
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
}

void list_store(vobject *obj, vresource *templ) {
    item_base_store(obj, templ);
    auto *l = static_cast<vlistview *>(obj);
    vresourceSetInteger(vresourceMake(templ, "Rows", vresourceType::Integer), l->rows);
    vresourceSetInteger(vresourceMake(templ, "Columns", vresourceType::Integer), l->columns);
    vresourceSetInteger(vresourceMake(templ, "SelectMode", vresourceType::Integer), l->selectMode);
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
    d->rowData = s->rowData;
    d->columnWidths = s->columnWidths;
    d->columnTitles = s->columnTitles;
    d->selected = s->selected;
    d->selectMode = s->selectMode;
    d->selectedColumn = s->selectedColumn;
    d->rowHeight = s->rowHeight;
    d->cellDraw = s->cellDraw;
    d->headers = s->headers;
}

void check_row(const vlistview *l, int row) {
    if (!l || row < 0 || row >= l->rows)
        vexRaise(vexKind::BadArgument, "no such list row");
}
void check_cell(const vlistview *l, int row, int column) {
    check_row(l, row);
    if (column < 0 || column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
}
void changed(vlistview *l) {
    if (ListViewWidget *w = lw(l)) {
        w->update_bar();
        w->update();
    }
}

} // namespace

namespace rovuzu {
void make_list_peer(vdialogItem *item) {
    auto *l = static_cast<vlistview *>(item);
    new Routed<ListViewWidget>(item->peer, l);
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

void vlistviewSetDimensions(vlistview *l, int rows, int columns) {
    if (rows < 0 || columns < 1)
        vexRaise(vexKind::BadArgument, "a list view has no negative rows and one column or more");
    std::vector<std::string> cells(std::size_t(rows) * columns);
    for (int r = 0; r < std::min(rows, l->rows); ++r)
        for (int c = 0; c < std::min(columns, l->columns); ++c)
            cells[std::size_t(r) * columns + c] = l->cells[std::size_t(r) * l->columns + c];
    l->cells.swap(cells);
    l->rows = rows;
    l->columns = columns;
    l->rowData.resize(rows, nullptr);
    l->selected.resize(rows, 0);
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
    l->cells[std::size_t(row) * l->columns + column] = text ? text : "";
    changed(l);
}

const char *vlistviewGetCellText(const vlistview *l, int row, int column) {
    check_cell(l, row, column);
    return l->cells[std::size_t(row) * l->columns + column].c_str();
}

void vlistviewInsertRow(vlistview *l, int before) {
    if (before < 0 || before > l->rows)
        vexRaise(vexKind::BadArgument, "no such list row");
    l->cells.insert(l->cells.begin() + std::ptrdiff_t(before) * l->columns, l->columns,
                    std::string());
    l->rowData.insert(l->rowData.begin() + before, nullptr);
    l->selected.insert(l->selected.begin() + before, 0);
    ++l->rows;
    changed(l);
}

void vlistviewRemoveRow(vlistview *l, int row) {
    check_row(l, row);
    auto first = l->cells.begin() + std::ptrdiff_t(row) * l->columns;
    l->cells.erase(first, first + l->columns);
    l->rowData.erase(l->rowData.begin() + row);
    l->selected.erase(l->selected.begin() + row);
    --l->rows;
    changed(l);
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
    const bool cells = mode == vlistviewSELECT_CELL || l->selectMode == vlistviewSELECT_CELL;
    l->selectMode = mode;
    if (mode == vlistviewSELECT_NONE || cells)
        vlistviewClearSelection(l);
}

void vlistviewSelectRow(vlistview *l, int row, vbool on) {
    check_row(l, row);
    if (l->selectMode == vlistviewSELECT_CELL) {
        if (on)
            vlistviewSelectCell(l, row, l->selectedColumn >= 0 ? l->selectedColumn : 0);
        else if (l->selected[row])
            vlistviewClearSelection(l);
        return;
    }
    if (on && l->selectMode == vlistviewSELECT_SINGLE)
        std::fill(l->selected.begin(), l->selected.end(), 0);
    if (l->selectMode != vlistviewSELECT_NONE)
        l->selected[row] = on ? 1 : 0;
    changed(l);
}

void vlistviewClearSelection(vlistview *l) {
    std::fill(l->selected.begin(), l->selected.end(), 0);
    l->selectedColumn = -1;
    changed(l);
}

void vlistviewSelectCell(vlistview *l, int row, int column) {
    if (l->selectMode != vlistviewSELECT_CELL)
        vexRaise(vexKind::BadArgument, "the list view does not select cells");
    check_cell(l, row, column);
    std::fill(l->selected.begin(), l->selected.end(), 0);
    l->selected[row] = 1;
    l->selectedColumn = column;
    changed(l);
}

void vlistviewGetSelectedCell(const vlistview *l, int *row, int *column) {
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
    return int(std::count(l->selected.begin(), l->selected.end(), 1));
}

void vlistviewSetColumnWidth(vlistview *l, int column, int width) {
    if (column < 0 || column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
    l->columnWidths[column] = width < 0 ? 0 : width;
    changed(l);
}

int vlistviewGetColumnWidth(const vlistview *l, int column) {
    if (column < 0 || column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
    if (ListViewWidget *w = lw(l)) {
        std::vector<int> e = w->column_edges();
        return e[column + 1] - e[column];
    }
    return l->columnWidths[column];
}

void vlistviewSetColumnTitle(vlistview *l, int column, const char *title) {
    if (column < 0 || column >= l->columns)
        vexRaise(vexKind::BadArgument, "no such list column");
    l->columnTitles[column] = title ? title : "";
    changed(l);
}

void vlistviewSetRowHeight(vlistview *l, int height) {
    l->rowHeight = height < 0 ? 0 : height;
    changed(l);
}

int vlistviewGetRowHeight(const vlistview *l) {
    ListViewWidget *w = lw(l);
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
    w->update_bar();
    *r = from_qt(w->cell_qt(row, column), w->height());
}

vbool vlistviewCellAtPoint(const vlistview *l, short x, short y, int *row, int *column) {
    ListViewWidget *w = lw(l);
    if (!w)
        return 0;
    int qy = w->height() - 1 - y;
    int r = w->row_at(qy);
    if (r < 0 || x < 0 || x >= w->content_width())
        return 0;
    std::vector<int> e = w->column_edges();
    for (int c = 0; c < l->columns; ++c)
        if (x >= e[c] && x < e[c + 1]) {
            *row = r;
            *column = c;
            return 1;
        }
    return 0;
}

void vlistviewSetCellDrawProc(vlistview *l, vlistviewCellDrawProc proc) {
    l->cellDraw = proc;
    changed(l);
}

void vlistviewScrollToRow(vlistview *l, int row) {
    check_row(l, row);
    ListViewWidget *w = lw(l);
    if (!w)
        return;
    w->update_bar();
    if (!w->bar->isVisible())
        return;
    int top = w->bar->value();
    int vis = w->visible_rows();
    if (row < top)
        w->bar->setValue(row);
    else if (row >= top + vis)
        w->bar->setValue(row - vis + 1);
}

int vlistviewGetTopRow(const vlistview *l) {
    ListViewWidget *w = lw(l);
    return w ? w->top() : 0;
}
